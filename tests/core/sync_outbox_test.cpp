// The outbox as the glue keeps it: a change's document id is fixed when it is
// queued and survives a crash in its row; the engine gets commands read back
// from the rows, never more than a bound at a time, so a large import holds
// no command per line in memory; committed rows leave in slices.
#include "core/syncglue.h"

#include "core/datastores.h"
#include "core/db.h"
#include "core/syncstore.h"
#include "dm_fakes.h"
#include "md_fixture.h"
#include "support/demodb.h"
#include "support/fakeengine.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    const QString kMail = QStringLiteral("anna@example.org");

    class SyncOutboxTest : public ::testing::Test {
    protected:
        SyncOutboxTest()
        {
            demo.Stores().SetMainWindow(&mainWindow, &views);
            demo.Ini().WriteString(QStringLiteral("AccountID"), QStringLiteral("acc-1"));
        }

        std::unique_ptr<TSyncGlue> StartGlue()
        {
            TSyncGlueDeps deps;
            deps.EngineFactory = [this](const TSyncEngineParams&) -> std::unique_ptr<ISyncEngine> {
                auto e = std::make_unique<TFakeEngine>();
                e->GivesIds = true;
                e->LastId = lastId;
                engine = e.get();
                return e;
            };
            deps.DelayedUpdateMs = 20;
            deps.CommittedFlushMs = 20;
            auto glue = std::make_unique<TSyncGlue>(demo.DM(), demo.Stores(), deps);
            glue->StartCloudSync(kMail, QStringLiteral("pw"));
            return glue;
        }
        bool LocalChange(int n)
        {
            return demo.Stores().Master().InsertOrUpdateCat(QStringLiteral("CS%1").arg(n),
                QStringLiteral("Cat %1").arg(n), QStringLiteral("K%1").arg(n), 900 + n, kMail, uaCloudSynch);
        }
        int SyncRows() { return demo.DM().Db().scalar(QStringLiteral("SELECT COUNT(*) FROM Sync"))->toInt(); }
        static bool WaitFor(const std::function<bool()>& done)
        {
            for (int i = 0; i < 2000 && !done(); ++i)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            return done();
        }

        TDemoData demo;
        TFakeMainWindow mainWindow;
        TMdViews views;
        TFakeEngine* engine = nullptr;
        int lastId = 0;
    };

    TEST_F(SyncOutboxTest, AChangeKeepsItsDocumentIdAcrossACrash)
    {
        {
            auto glue = StartGlue();
            ASSERT_TRUE(LocalChange(1));
            ASSERT_TRUE(LocalChange(2));
            ASSERT_EQ(engine->Queue.size(), 2);
            EXPECT_EQ(engine->Queue[0].DocID, "D000001");
            EXPECT_EQ(engine->Queue[1].DocID, "D000002");
            lastId = engine->LastId;
            // killed: nothing handed back, the rows stay
        }
        ASSERT_EQ(SyncRows(), 2);
        auto glue = StartGlue();
        ASSERT_EQ(engine->Queue.size(), 2);
        EXPECT_EQ(engine->Queue[0].DocID, "D000001");
        EXPECT_EQ(engine->Queue[1].DocID, "D000002");
        ASSERT_TRUE(LocalChange(3));
        EXPECT_EQ(engine->Queue.last().DocID, "D000003");
        // a clean stop stores them again with the same documents
        demo.DM().Db().exec(QStringLiteral("DELETE FROM Sync"));
        glue->ClearSyncs();
        EXPECT_EQ(glue->StopAndStoreUnsent(), 3);
        TSyncTable table(demo.DM().Db());
        const QList<TStoredSync> rows = table.LoadSyncs();
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows[0].Cmd.DocID, "D000001");
        EXPECT_EQ(rows[2].Cmd.DocID, "D000003");
    }

    // A clean close keeps what is unsent; the next run sends it and the table
    // empties; the changes made after that are new to the engine whatever
    // ids the emptied table would have offered, and a clean close keeps them.
    TEST_F(SyncOutboxTest, ChangesMadeAfterTheOutboxOfTheLastRunDrainedAreSentAndKept)
    {
        const auto close = [](TSyncGlue& glue) {
            glue.ClearSyncs();
            return glue.StopAndStoreUnsent();
        };
        {
            auto glue = StartGlue();
            for (int n = 1; n <= 3; ++n)
                ASSERT_TRUE(LocalChange(n));
            lastId = engine->LastId;
            EXPECT_EQ(close(*glue), 3);
        }
        {
            auto glue = StartGlue();
            ASSERT_EQ(engine->Queue.size(), 3);
            engine->Commit(3);
            ASSERT_TRUE(WaitFor([&] { return SyncRows() == 0; }));
            for (int n = 4; n <= 5; ++n)
                ASSERT_TRUE(LocalChange(n));
            ASSERT_EQ(engine->Queue.size(), 2);
            EXPECT_EQ(engine->Queue[0].PS[0], "Cat 4");
            EXPECT_FALSE(engine->Queue[0].SentBefore);
            EXPECT_GT(engine->Queue[0].OutboxNo, 3);
            lastId = engine->LastId;
            EXPECT_EQ(close(*glue), 2);
        }
        auto glue = StartGlue();
        ASSERT_EQ(engine->Queue.size(), 2);
        EXPECT_EQ(engine->Queue[0].PS[0], "Cat 4");
        EXPECT_EQ(engine->Queue[1].PS[0], "Cat 5");
        EXPECT_TRUE(engine->Queue[1].SentBefore);
        engine->Commit(2);
        ASSERT_TRUE(WaitFor([&] { return SyncRows() == 0; }));
        EXPECT_EQ(close(*glue), 0);
    }

    // Row ids go on growing over an emptied table, in a later run too; a
    // database of an older program has no kept id.
    TEST_F(SyncOutboxTest, OutboxIdsOnlyGrowForTheLifeOfTheDatabase)
    {
        TDatabase& db = demo.DM().Db();
        const auto append = [&] {
            return TSyncTable(db).AppendSync(SyncCmd::DoControl(QStringLiteral("S"), QStringLiteral("u"), {}));
        };
        std::int64_t last = 0;
        {
            TSyncTable table(db);
            for (int n = 0; n < 3; ++n)
                last = table.AppendSync(SyncCmd::DoControl(QStringLiteral("S"), QStringLiteral("u"), {}));
            EXPECT_EQ(last, 3);
            table.RemoveSyncs({ 1, 2, 3 });
            EXPECT_EQ(table.CountSyncs(), 0);
        }
        EXPECT_EQ(append(), 4);
        TSyncTable(db).RemoveSyncs({ 4 });
        EXPECT_EQ(append(), 5);
        {
            // removed together with the next row: one commit
            TSyncTable table(db);
            EXPECT_EQ(table.AppendSync(SyncCmd::DoControl(QStringLiteral("S"), QStringLiteral("u"), {}), { 5 }), 6);
            table.RemoveSyncs({ 6 });
        }
        EXPECT_EQ(append(), 7);
        // an older program's rows and no kept id: above the highest row
        db.exec(QStringLiteral("DELETE FROM Control WHERE CtrlName = 'Synch.LastSyncID'"));
        db.exec(QStringLiteral("INSERT INTO Sync (SyncID, SyncOp, PS5) VALUES (20, 0, 'old')"));
        EXPECT_EQ(append(), 21);
    }

    // Committed ids leave whether they come in runs, alone, out of order or
    // twice, and no other row leaves with them.
    TEST_F(SyncOutboxTest, RemovedIdsLeaveExactlyTheirRows)
    {
        struct TCase {
            QList<std::int64_t> Removed;
            QList<std::int64_t> Left;
        };
        const QList<TCase> cases = {
            { { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12 }, {} },
            { { 2, 3, 4, 5, 6, 9, 10, 11, 12 }, { 1, 7, 8 } },
            { { 12, 11, 10, 9, 1, 3, 5 }, { 2, 4, 6, 7, 8 } },
            { { 4, 5, 5, 6, 7, 7, 8, 40, 41 }, { 1, 2, 3, 9, 10, 11, 12 } },
            { { 2, 3, 4 }, { 1, 5, 6, 7, 8, 9, 10, 11, 12 } },
        };
        TDatabase& db = demo.DM().Db();
        for (const TCase& c : cases) {
            db.exec(QStringLiteral("DELETE FROM Sync"));
            for (int id = 1; id <= 12; ++id)
                db.exec(QStringLiteral("INSERT INTO Sync (SyncID, SyncOp, PS5) VALUES (?, 0, 'r')"), { id });
            TSyncTable(db).RemoveSyncs(c.Removed);
            QList<std::int64_t> left;
            for (const TStoredSync& row : TSyncTable(db).LoadSyncs())
                left << row.Id;
            EXPECT_EQ(left, c.Left) << c.Removed.size();
        }
    }

    // A run without synchronisation sends nothing and keeps what an earlier
    // run left unsent for a later one.
    TEST_F(SyncOutboxTest, ACloseWithoutAnEngineKeepsTheRowsOfAnEarlierRun)
    {
        {
            auto glue = StartGlue();
            ASSERT_TRUE(LocalChange(1));
            lastId = engine->LastId;
            glue->ClearSyncs();
            EXPECT_EQ(glue->StopAndStoreUnsent(), 1);
        }
        TSyncGlueDeps deps;
        deps.EngineFactory = [](const TSyncEngineParams&) -> std::unique_ptr<ISyncEngine> { return nullptr; };
        TSyncGlue glue(demo.DM(), demo.Stores(), deps);
        glue.StartCloudSync(QStringLiteral("ANNA"), QStringLiteral("pw"));
        ASSERT_FALSE(glue.IsCloudSynchActive());
        demo.DM().DataModuleDestroy();
        EXPECT_EQ(SyncRows(), 1);
        auto next = StartGlue();
        ASSERT_EQ(engine->Queue.size(), 1);
        EXPECT_EQ(engine->Queue[0].PS[0], "Cat 1");
    }

    TEST_F(SyncOutboxTest, ABulkOfCommandsReachesTheEngineAfterItsCommitInBoundedBatches)
    {
        auto glue = StartGlue();
        ISyncOutbox* outbox = demo.Stores().Context().Outbox;
        ASSERT_NE(outbox, nullptr);
        constexpr int kCommands = 1300;
        {
            TTransaction tr(demo.DM().Db());
            outbox->BeginBulk();
            for (int i = 0; i < kCommands; ++i)
                outbox->SendCommand(SyncCmd::DoControl(QStringLiteral("S"), QStringLiteral("u"), QString::number(i)));
            outbox->EndBulk(ISyncOutbox::TBulkEnd::Commit);
            QCoreApplication::processEvents();
            // nothing leaves before the commit
            EXPECT_TRUE(engine->Queue.isEmpty());
            tr.commit();
        }
        ASSERT_EQ(SyncRows(), kCommands);
        const int first = static_cast<int>(engine->Queue.size());
        EXPECT_GT(first, 0);
        EXPECT_LE(first, 500);
        // the engine gets more as it commits, in their order, each once
        QStringList seen;
        while (seen.size() < kCommands) {
            ASSERT_TRUE(WaitFor([&] { return !engine->Queue.isEmpty(); })) << seen.size();
            ASSERT_LE(engine->Queue.size(), 500);
            for (const TSyncPayload& p : engine->Queue)
                seen << p.PS[2];
            engine->Commit(static_cast<int>(engine->Queue.size()));
        }
        for (int i = 0; i < kCommands; ++i)
            ASSERT_EQ(seen[i], QString::number(i));
        EXPECT_TRUE(WaitFor([&] { return SyncRows() == 0; }));
        glue->ClearSyncs();
        EXPECT_EQ(glue->StopAndStoreUnsent(), 0);
    }

    // Rows of an older program carry no document id: each gets one when the
    // engine is first told of it, and goes out with that very id, whether
    // the glue still holds the row as it noted it or reads it again.
    TEST_F(SyncOutboxTest, ARowOfAnOlderProgramGoesOutWithTheIdItWasNotedWith)
    {
        struct TNotingEngine : TFakeEngine {
            void NoteLocalChange(const TSyncPayload& cmd) override { Noted.insert(cmd.OutboxNo, cmd.DocID); }
            QHash<std::int64_t, QString> Noted;
        };
        // More than the glue keeps of what it noted.
        constexpr int kStored = 4500;
        {
            TSyncTable table(demo.DM().Db());
            TTransaction tr(demo.DM().Db());
            for (int n = 0; n < kStored; ++n)
                table.AppendSync(SyncCmd::DoControl(QStringLiteral("S"), QStringLiteral("u"), QString::number(n)));
            tr.commit();
        }
        TNotingEngine* noting = nullptr;
        TSyncGlueDeps deps;
        deps.EngineFactory = [&noting](const TSyncEngineParams&) -> std::unique_ptr<ISyncEngine> {
            auto e = std::make_unique<TNotingEngine>();
            e->GivesIds = true;
            noting = e.get();
            return e;
        };
        deps.CommittedFlushMs = 20;
        auto glue = std::make_unique<TSyncGlue>(demo.DM(), demo.Stores(), deps);
        glue->StartCloudSync(kMail, QStringLiteral("pw"));
        ASSERT_NE(noting, nullptr);
        int sent = 0;
        while (sent < kStored) {
            ASSERT_TRUE(WaitFor([&] { return !noting->Queue.isEmpty(); })) << sent;
            for (const TSyncPayload& p : noting->Queue) {
                ASSERT_FALSE(p.DocID.isEmpty()) << p.OutboxNo;
                ASSERT_EQ(p.DocID, noting->Noted.value(p.OutboxNo)) << p.OutboxNo;
                ASSERT_EQ(p.PS[2], QString::number(sent));
                ++sent;
            }
            noting->Commit(static_cast<int>(noting->Queue.size()));
        }
        EXPECT_EQ(noting->LastId, kStored);
        EXPECT_TRUE(WaitFor([&] { return SyncRows() == 0; }));
        glue->ClearSyncs();
        EXPECT_EQ(glue->StopAndStoreUnsent(), 0);
    }

    TEST_F(SyncOutboxTest, ARolledBackBulkSendsNothingAndLaterChangesStillLeave)
    {
        auto glue = StartGlue();
        ISyncOutbox* outbox = demo.Stores().Context().Outbox;
        // Whether its rows were written before the rollback or dropped by it.
        for (const auto end : { ISyncOutbox::TBulkEnd::Commit, ISyncOutbox::TBulkEnd::Rollback }) {
            {
                TTransaction tr(demo.DM().Db());
                outbox->BeginBulk();
                for (int i = 0; i < 300; ++i)
                    outbox->SendCommand(
                        SyncCmd::DoControl(QStringLiteral("S"), QStringLiteral("u"), QString::number(i)));
                outbox->EndBulk(end);
            }
            QCoreApplication::processEvents();
            EXPECT_TRUE(engine->Queue.isEmpty());
            EXPECT_EQ(SyncRows(), 0);
        }
        ASSERT_TRUE(LocalChange(1));
        ASSERT_EQ(engine->Queue.size(), 1);
        EXPECT_EQ(engine->Queue[0].SyncOp, soInsertOrUpdateCat);
        glue->ClearSyncs();
        glue->StopAndStoreUnsent();
    }

} // namespace
} // namespace hl::test
