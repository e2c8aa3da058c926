// The glue tells the engine of a great many unsent rows a slice per
// event-loop turn, in the outbox order, each row once, and hands none on
// before it is noted.
#include "core/syncglue.h"

#include "core/datastores.h"
#include "core/syncstore.h"
#include "dm_fakes.h"
#include "platform/inifile.h"
#include "support/demodb.h"
#include "support/fakeengine.h"

#include <QSet>
#include <QTest>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    const QString kMail = QStringLiteral("anna@example.org");

    // Remembers what it was told of, and whether each command it was sent
    // had been noted before.
    class TNotingEngine : public TFakeEngine {
    public:
        void NoteLocalChange(const TSyncPayload& cmd) override { Noted << cmd.OutboxNo; }
        void SendCommand(const TSyncPayload& cmd) override
        {
            if (!Noted.contains(cmd.OutboxNo))
                ++SentUnnoted;
            TFakeEngine::SendCommand(cmd);
        }
        QList<std::int64_t> Noted;
        int SentUnnoted = 0;
    };

    class SyncGlueSliceTest : public ::testing::TestWithParam<bool> {
    protected:
        SyncGlueSliceTest() { demo.Ini().WriteString(QStringLiteral("AccountID"), QStringLiteral("acc-1")); }

        // confirmAtOnce: a cloud that commits every command as it comes.
        std::unique_ptr<TSyncGlue> MakeGlue(int committedFlushMs = 1000, bool confirmAtOnce = false)
        {
            TSyncGlueDeps deps;
            deps.CommittedFlushMs = committedFlushMs;
            deps.EngineFactory = [this, confirmAtOnce](const TSyncEngineParams&) -> std::unique_ptr<ISyncEngine> {
                auto e = std::make_unique<TNotingEngine>();
                e->ConfirmAtOnce = confirmAtOnce;
                engine = e.get();
                return e;
            };
            deps.StartUpdateCheck = [](std::shared_ptr<IFirebaseAuthentication>) {};
            return std::make_unique<TSyncGlue>(demo.DM(), demo.Stores(), deps);
        }
        // Outbox rows written straight into the table, in one commit.
        void AppendRows(TSyncTable& table, int count)
        {
            for (int n = 1; n <= count; ++n) {
                TSyncPayload p = SyncCmd::DoControl(QStringLiteral("S"), QStringLiteral("u"), QString::number(n));
                p.DocID = QStringLiteral("D%1").arg(n, 7, 10, QLatin1Char('0'));
                table.AppendSync(p);
            }
        }
        // count rows as the last run left them, or (lastRun false) as one
        // commit of this run writes them: its last row is a change's own,
        // which tells the glue.
        void AppendCommitted(TSyncTable& table, int count, bool lastRun)
        {
            TDatabase& db = demo.DM().Db();
            TTransaction tr(db);
            AppendRows(table, lastRun ? count : count - 1);
            if (!lastRun) {
                const int cat = ++fCats;
                ASSERT_TRUE(demo.Stores().Master().InsertOrUpdateCat(QStringLiteral("CS%1").arg(cat),
                    QStringLiteral("Cat %1").arg(cat), QStringLiteral("K%1").arg(cat), 900 + cat, kMail, uaCloudSynch));
            }
            tr.commit();
        }
        QList<std::int64_t> RowIds()
        {
            QList<std::int64_t> ids;
            TStatement st(demo.DM().Db(), QStringLiteral("SELECT SyncID FROM Sync ORDER BY SyncID"));
            while (st.step())
                ids << st.integer(0);
            return ids;
        }

        TDemoData demo;
        TNotingEngine* engine = nullptr;

    private:
        int fCats = 0;
    };

    // Rows left by the last run, or written by one commit of this run (as a
    // bulk import writes them).
    TEST_P(SyncGlueSliceTest, ManyUnsentRowsAreNotedASlicePerTurn)
    {
        const bool lastRun = GetParam();
        constexpr int kRows = 3 * TSyncGlue::kFeedSlice + 7;
        TDatabase& db = demo.DM().Db();
        TSyncTable table(db);
        if (lastRun) {
            TTransaction tr(db);
            AppendRows(table, kRows);
            tr.commit();
        }
        auto glue = MakeGlue();
        glue->StartCloudSync(kMail, QStringLiteral("pw"));
        ASSERT_NE(engine, nullptr);
        if (!lastRun) {
            ASSERT_TRUE(engine->Noted.isEmpty());
            TTransaction tr(db);
            AppendRows(table, kRows - 1);
            ASSERT_TRUE(demo.Stores().Master().InsertOrUpdateCat(
                QStringLiteral("CS1"), QStringLiteral("Cat 1"), QStringLiteral("K1"), 901, kMail, uaCloudSynch));
            tr.commit();
        }
        // The turn of the start, or of the commit, notes one slice.
        EXPECT_GT(engine->Noted.size(), 0);
        EXPECT_LE(engine->Noted.size(), TSyncGlue::kFeedSlice);
        ASSERT_TRUE(QTest::qWaitFor([&] { return engine->Noted.size() >= kRows; }, 120000)) << engine->Noted.size();
        const QList<std::int64_t> ids = RowIds();
        ASSERT_EQ(ids.size(), kRows);
        EXPECT_EQ(engine->Noted, ids);
        EXPECT_EQ(engine->SentUnnoted, 0);
        EXPECT_FALSE(engine->Queue.isEmpty());
    }

    // A drain of a great many rows does not wait for the idle time before
    // the committed ones leave: their ids would pile up meanwhile.
    TEST_P(SyncGlueSliceTest, ASliceOfCommittedRowsLeavesWithoutWaitingForTheIdleTime)
    {
        constexpr int kRows = TSyncGlue::kFlushSlice + 7;
        TSyncTable table(demo.DM().Db());
        if (GetParam())
            AppendCommitted(table, kRows, true);
        auto glue = MakeGlue(3600 * 1000, true);
        glue->StartCloudSync(kMail, QStringLiteral("pw"));
        ASSERT_NE(engine, nullptr);
        if (!GetParam())
            AppendCommitted(table, kRows, false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return RowIds().size() < kRows - TSyncGlue::kFlushSlice + 1; }, 120000))
            << RowIds().size();
        EXPECT_GE(engine->Confirmed, TSyncGlue::kFlushSlice);
    }

    // Once everything sent is committed and nothing more waits to be sent,
    // the committed rows leave without the idle time: more than a change
    // takes with it would need a commit of their own anyway. Fewer wait for
    // the next change (or the idle time), as after a change of a form.
    TEST_P(SyncGlueSliceTest, TheEndOfADrainRemovesItsRowsWithoutWaitingForTheIdleTime)
    {
        const struct {
            const char* Name;
            int Rows;
            bool ConfirmAtOnce;
            bool Leave;
        } cases[] = {
            { "more than a change takes, committed as they come", TSyncGlue::kRemovedWithChange + 1, true, true },
            { "more than a change takes, committed later", TSyncGlue::kRemovedWithChange + 1, false, true },
            { "as many as a change takes", TSyncGlue::kRemovedWithChange, true, false },
        };
        TSyncTable table(demo.DM().Db());
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            demo.DM().Db().exec(QStringLiteral("DELETE FROM Sync"));
            if (GetParam())
                AppendCommitted(table, c.Rows, true);
            auto glue = MakeGlue(3600 * 1000, c.ConfirmAtOnce);
            glue->StartCloudSync(kMail, QStringLiteral("pw"));
            ASSERT_NE(engine, nullptr);
            if (!GetParam())
                AppendCommitted(table, c.Rows, false);
            if (!c.ConfirmAtOnce) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return engine->Queue.size() == c.Rows; }, 120000))
                    << engine->Queue.size();
                engine->Commit(c.Rows);
            }
            if (c.Leave) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return RowIds().isEmpty(); }, 120000)) << RowIds().size();
            } else {
                ASSERT_TRUE(QTest::qWaitFor([&] { return engine->Confirmed == c.Rows; }, 120000)) << engine->Confirmed;
                // What a turn of the event loop would remove is gone by now.
                QCoreApplication::processEvents();
                QCoreApplication::processEvents();
                EXPECT_EQ(RowIds().size(), c.Rows);
            }
            glue.reset();
        }
    }

    INSTANTIATE_TEST_SUITE_P(Rows, SyncGlueSliceTest, ::testing::Values(true, false),
        [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "OfTheLastRun" : "OfOneCommit"; });

} // namespace
} // namespace hl::test
