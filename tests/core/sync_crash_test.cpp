// A local change made while synchronisation runs is never lost for the other
// installations, wherever the program dies: a child installation makes one
// journal, expense or master-data change and is killed after each statement
// of it in turn (the commit included, before the engine has the command).
// After the restart the change is either not saved at all, or saved with its
// outbox row, and the engine gets it.
#include "core/db.h"
#include "core/syncglue.h"
#include "restart_fixture.h"
#include "support/demodb.h"
#include "support/fakeengine.h"

#include <QDir>
#include <QScopeGuard>

#include <csignal>
#include <cstdio>
#include <functional>
#include <ostream>

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <unistd.h>

namespace hl::test {
namespace {

    const QString kMail = QStringLiteral("anna@example.org");
    constexpr int kDay = 46100;

    struct TWriteCase {
        const char* Name;
        TSynchOp Op;
        // The change, as the user makes it.
        std::function<bool(TDataStores&)> Write;
        // The change is in the database.
        std::function<bool(TDatabase&)> Saved;
    };

    void PrintTo(const TWriteCase& c, std::ostream* os) { *os << c.Name; }

    int FirstId(TDatabase& db, const char* table, const char* id)
    {
        return db
            .scalar(QStringLiteral("SELECT MIN(%1) FROM %2 WHERE COALESCE(SyncID, '') <> ''")
                        .arg(QLatin1String(id), QLatin1String(table)))
            ->toInt();
    }

    const TWriteCase kCases[] = {
        { "journal", soInsertJournal,
            [](TDataStores& s) {
                TDatabase& db = s.DataMain().Db();
                return s.Journal().InsertInJournal(FirstId(db, "Pers", "PersId"), FirstId(db, "Cost", "CostId"), kDay,
                    230000, 235000, QStringLiteral("late call"), kMail, -1, uaCloudSynch);
            },
            [](TDatabase& db) {
                return db
                    .scalar(QStringLiteral("SELECT 1 FROM Journal WHERE ActDate = ? AND StartTime = 230000"), { kDay })
                    .has_value();
            } },
        { "expense", soInsertOrUpdateExpense,
            [](TDataStores& s) {
                TDatabase& db = s.DataMain().Db();
                return s.Journal().InsertOrUpdateExpense(kDay, 0, FirstId(db, "Pers", "PersId"),
                    FirstId(db, "Cost", "CostId"), 4711, QStringLiteral("taxi"), 2350, 0, 0, 0.0, QString(), kMail,
                    uaCloudSynch);
            },
            [](TDatabase& db) {
                return db.scalar(QStringLiteral("SELECT 1 FROM Expense WHERE BelegNo = 4711")).has_value();
            } },
        { "category", soInsertOrUpdateCat,
            [](TDataStores& s) {
                return s.Master().InsertOrUpdateCat(
                    QStringLiteral("CSKILL"), QStringLiteral("Killed"), QStringLiteral("KX"), 977, kMail, uaCloudSynch);
            },
            [](TDatabase& db) {
                return db.scalar(QStringLiteral("SELECT 1 FROM Cat WHERE CatId = 977")).has_value();
            } },
    };

    // Kills the process when the statement of that number has run.
    int TraceStatement(unsigned, void* context, void*, void*)
    {
        auto* left = static_cast<int*>(context);
        if (--*left == 0)
            ::kill(::getpid(), SIGKILL);
        return 0;
    }

    std::unique_ptr<TSyncGlue> StartGlue(TDataMain& dm, TDataStores& stores, TFakeEngine*& engine)
    {
        TSyncGlueDeps deps;
        deps.EngineFactory = FakeEngineFactory(engine);
        auto glue = std::make_unique<TSyncGlue>(dm, stores, deps);
        glue->StartCloudSync(kMail, QStringLiteral("pw"));
        return glue;
    }

    // Run only as the child of the next test: makes the change of HL_CRASH_CASE
    // and dies after statement HL_CRASH_AT (0: never; it then prints how many ran).
    TEST(SyncCrashChild, DISABLED_ChildMakesOneChange)
    {
        if (qEnvironmentVariableIsEmpty("HL_CRASH_CASE"))
            GTEST_SKIP();
        const QByteArray name = qgetenv("HL_CRASH_CASE");
        const TWriteCase* c = nullptr;
        for (const TWriteCase& w : kCases)
            if (name == w.Name)
                c = &w;
        ASSERT_NE(c, nullptr);
        TDemoData demo;
        demo.Ini().WriteString(QStringLiteral("AccountID"), QStringLiteral("acc-1"));
        TFakeEngine* engine = nullptr;
        auto glue = StartGlue(demo.DM(), demo.Stores(), engine);
        ASSERT_NE(engine, nullptr);
        std::printf("FOLDER=%s\n", qPrintable(demo.Folder()));
        std::fflush(stdout);

        const int at = qEnvironmentVariableIntValue("HL_CRASH_AT");
        int left = at > 0 ? at : -1;
        sqlite3_trace_v2(demo.DM().Db().handle(), SQLITE_TRACE_PROFILE, &TraceStatement, &left);
        ASSERT_TRUE(c->Write(demo.Stores()));
        sqlite3_trace_v2(demo.DM().Db().handle(), 0, nullptr, nullptr);
        std::printf("STATEMENTS=%d SENT=%d\n", -1 - left, static_cast<int>(engine->Queue.size()));
        std::fflush(stdout);
    }

    class SyncCrashTest : public ::testing::TestWithParam<TWriteCase> { };

    TEST_P(SyncCrashTest, AKilledInstallationLosesNoChange)
    {
        const TWriteCase& c = GetParam();
        const QString child = QStringLiteral("SyncCrashChild.DISABLED_ChildMakesOneChange");
        const auto env = [&](int at) {
            return QList<QPair<QString, QString>> { { QStringLiteral("HL_CRASH_CASE"), QString::fromLatin1(c.Name) },
                { QStringLiteral("HL_CRASH_AT"), QString::number(at) } };
        };
        // A run without a kill counts the statements of the change.
        const TChildRun whole = RunChild(child, env(0));
        ASSERT_EQ(whole.Status, QProcess::NormalExit) << whole.Output.toStdString();
        const qsizetype mark = whole.Output.indexOf("STATEMENTS=");
        ASSERT_GE(mark, 0) << whole.Output.toStdString();
        const int statements = whole.Output.mid(mark + 11).split(' ').first().toInt();
        ASSERT_GT(statements, 2);
        EXPECT_TRUE(whole.Output.contains("SENT=1")) << whole.Output.toStdString();

        TFixedClock clock;
        int saved = 0;
        for (int at = 1; at <= statements; ++at) {
            SCOPED_TRACE(testing::Message() << "killed after statement " << at << " of " << statements);
            const TChildRun run = RunChild(child, env(at));
            ASSERT_FALSE(run.Folder.isEmpty()) << run.Output.toStdString();
            const auto cleanUp = qScopeGuard([&] { QDir(run.Folder + QStringLiteral("/..")).removeRecursively(); });
            ASSERT_EQ(run.Status, QProcess::CrashExit) << run.Output.toStdString();

            TRestartedInstallation restart(run.Folder, clock);
            ASSERT_FALSE(restart.DM().ApplicationTerminated);
            const bool isSaved = c.Saved(restart.DM().Db());
            TFakeEngine* engine = nullptr;
            auto glue = StartGlue(restart.DM(), restart.Stores(), engine);
            ASSERT_NE(engine, nullptr);
            int sent = 0;
            for (const TSyncPayload& p : engine->Queue)
                sent += p.SyncOp == c.Op ? 1 : 0;
            // Saved means sent, exactly once; not saved means nothing to send.
            EXPECT_EQ(sent, isSaved ? 1 : 0);
            saved += isSaved ? 1 : 0;
            glue.reset();
        }
        // The last statement is the commit: from there on the change is kept.
        EXPECT_GE(saved, 1);
    }

    INSTANTIATE_TEST_SUITE_P(Writes, SyncCrashTest, ::testing::ValuesIn(kCases),
        [](const testing::TestParamInfo<TWriteCase>& info) { return std::string(info.param.Name); });

} // namespace
} // namespace hl::test
