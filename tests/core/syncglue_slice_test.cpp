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
        TDatabase& db = demo.DM().Db();
        TSyncTable table(db);
        // In this run the last row is a change's own, which tells the glue.
        const auto append = [&](bool lastRun) {
            TTransaction tr(db);
            AppendRows(table, lastRun ? kRows : kRows - 1);
            if (!lastRun) {
                ASSERT_TRUE(demo.Stores().Master().InsertOrUpdateCat(
                    QStringLiteral("CS1"), QStringLiteral("Cat 1"), QStringLiteral("K1"), 901, kMail, uaCloudSynch));
            }
            tr.commit();
        };
        if (GetParam())
            append(true);
        auto glue = MakeGlue(3600 * 1000, true);
        glue->StartCloudSync(kMail, QStringLiteral("pw"));
        ASSERT_NE(engine, nullptr);
        if (!GetParam())
            append(false);
        ASSERT_TRUE(QTest::qWaitFor([&] { return RowIds().size() < kRows - TSyncGlue::kFlushSlice + 1; }, 120000))
            << RowIds().size();
        EXPECT_GE(engine->Confirmed, TSyncGlue::kFlushSlice);
    }

    INSTANTIATE_TEST_SUITE_P(Rows, SyncGlueSliceTest, ::testing::Values(true, false),
        [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "OfTheLastRun" : "OfOneCommit"; });

} // namespace
} // namespace hl::test
