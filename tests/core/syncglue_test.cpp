// The synchronisation glue of the data module against a scripted engine: the
// start rules, the outbox that survives a crash, the shut-down hand-back, the
// received changes and the delayed view update.
#include "core/syncglue.h"

#include "core/datastores.h"
#include "core/syncengine.h"
#include "core/syncstore.h"
#include "crypto/symcrypto.h"
#include "dm_fakes.h"
#include "md_fixture.h"
#include "platform/inifile.h"
#include "restart_fixture.h"
#include "support/demodb.h"
#include "support/fakeengine.h"
#include "support/qt_printers.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QLocale>
#include <QProcess>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>

#include <csignal>
#include <cstdio>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    const QString kMail = QStringLiteral("anna@example.org");
    // This is the project id the scripted engine reports; on a first start it is expected to be
    // stored unchanged under Synch.FBID.
    const QString kProject = TFakeEngine::kProject;

    // The scripted engine, holding what the glue gives it to keep new document ids.
    class TRenewingEngine : public TFakeEngine {
    public:
        // The callback is kept rather than called, so a test can call it itself, both inside and
        // outside an open transaction.
        void SetOnRenewed(TOnSyncRenewed onRenewed) override { OnRenewed = std::move(onRenewed); }
        TOnSyncRenewed OnRenewed;
    };

    // Each test builds its own demo installation. Through the hooks set in MakeGlue, the fixture
    // records every engine built, every update check and every new-version caption.
    class SyncGlueTest : public ::testing::Test {
    protected:
        // The glue's delayed view refresh ends up in these fakes, whose Calls lists the refresh
        // test counts.
        SyncGlueTest() { demo.Stores().SetMainWindow(&mainWindow, &views); }

        // Builds a glue whose factory records each engine's licence, database and system id as
        // "a|b|c" and stores the engine in both pointers. Both pointers therefore always name the
        // newest engine, and a second glue replaces them.
        std::unique_ptr<TSyncGlue> MakeGlue()
        {
            TSyncGlueDeps deps;
            deps.EngineFactory = [this](const TSyncEngineParams& params) -> std::unique_ptr<ISyncEngine> {
                made << params.LicIdWithoutPrefix + QLatin1Char('|') + params.DatabaseID + QLatin1Char('|')
                        + params.SystemID;
                auto e = std::make_unique<TRenewingEngine>();
                engine = e.get();
                renewing = e.get();
                return e;
            };
            deps.Prompt = &demo.Prompt;
            deps.StartUpdateCheck = [this](std::shared_ptr<IFirebaseAuthentication>) { ++updateChecks; };
            deps.ShowNewVersion = [this](const QString& caption) { captions << caption; };
            // A fixed random day keeps the next check day after a failed version check the same on
            // every run; the error test expects today plus 3.
            deps.RandomDay = [] { return 1; };
            // Both timers are short, so tests can wait in milliseconds for the delayed view update
            // and for committed rows to be removed.
            deps.DelayedUpdateMs = 20;
            deps.CommittedFlushMs = 20;
            return std::make_unique<TSyncGlue>(demo.DM(), demo.Stores(), deps);
        }
        // Always writes the account id. The account key is written only when one is given; with an
        // empty key the ini keeps whatever key it already had.
        void WithAccount(const QString& key = {})
        {
            demo.Ini().WriteString(QStringLiteral("AccountID"), QStringLiteral("acc-1"));
            if (!key.isEmpty())
                demo.Ini().WriteString(QStringLiteral("AccountKey"), key);
        }
        // Messages come in insertion order (rowid), so last() is the most recent entry.
        QStringList AuditMessages()
        {
            QStringList msgs;
            TStatement st(demo.DM().Db(), QStringLiteral("SELECT Message FROM AuditTrail ORDER BY rowid"));
            while (st.step())
                msgs << st.text(0);
            return msgs;
        }
        // Sync rows as "id:op:first text".
        QStringList SyncRows()
        {
            QStringList rows;
            // Ordered by SyncID, which is also the outbox number handed to the engine; one test
            // compares the two directly.
            TStatement st(demo.DM().Db(), QStringLiteral("SELECT SyncID, SyncOp, PS1 FROM Sync ORDER BY SyncID"));
            while (st.step())
                rows << QStringLiteral("%1:%2:%3").arg(st.integer(0)).arg(st.integer(1)).arg(st.text(2));
            return rows;
        }
        // A local change of shared data: a category, sent as soon as it is written.
        bool LocalChange(int n)
        {
            // The category id is 900 + n, so change 1 lands at CatId 901, which the rollback and
            // failure tests look for. With uaCloudSynch, the outbox row is written with it, and it
            // reads back as "row:6:Cat n".
            return demo.Stores().Master().InsertOrUpdateCat(QStringLiteral("CS%1").arg(n),
                QStringLiteral("Cat %1").arg(n), QStringLiteral("K%1").arg(n), 900 + n, kMail, uaCloudSynch);
        }

        TDemoData demo;
        TFakeMainWindow mainWindow;
        TMdViews views;
        // Both pointers name the same newest engine; renewing is the one that also exposes the
        // kept renewal callback.
        TFakeEngine* engine = nullptr;
        TRenewingEngine* renewing = nullptr;
        // Holds one "licence|database|system" entry per engine the factory built. An empty list
        // means the glue never got as far as building an engine.
        QStringList made;
        QStringList captions;
        int updateChecks = 0;
    };

    TEST_F(SyncGlueTest, WithoutAnEngineTheUpdateCheckRuns)
    {
        struct {
            const char* Name;
            QString User;
            bool Account;
            QString State;
        } cases[] = {
            { "no e-mail", QStringLiteral("ANNA"), true, QStringLiteral("No valid user name") },
            { "no account id", kMail, false, QStringLiteral("Error in cloud synchronization") },
        };
        // Each case writes the account id (or an empty one) before building a new glue, so the
        // second case really starts without an account id.
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Name);
            demo.Ini().WriteString(QStringLiteral("AccountID"), c.Account ? QStringLiteral("acc-1") : QString());
            auto glue = MakeGlue();
            // The counter is reset after MakeGlue, so the check below counts only what
            // StartCloudSync does.
            updateChecks = 0;
            glue->StartCloudSync(c.User, QStringLiteral("pw"));
            // In both cases no engine is built, and no outbox is set in the store context. The
            // update check still runs exactly once.
            EXPECT_TRUE(made.isEmpty());
            EXPECT_FALSE(glue->IsCloudSynchActive());
            EXPECT_EQ(updateChecks, 1);
            EXPECT_EQ(glue->GetCloudStateStr(), c.State);
            EXPECT_EQ(demo.Stores().Context().Outbox, nullptr);
        }
    }

    TEST_F(SyncGlueTest, AMalformedAccountKeyStartsNothing)
    {
        // The key is not a generated key-and-IV text. Unlike the cases without an engine, this
        // start shows a prompt and writes an audit entry, and it runs no update check.
        WithAccount(QStringLiteral("not-a-key"));
        auto glue = MakeGlue();
        glue->StartCloudSync(kMail, QStringLiteral("pw"));
        EXPECT_TRUE(made.isEmpty());
        EXPECT_EQ(demo.Prompt.Messages, QStringList { SyncGlueTexts::InvalidAccountKey });
        EXPECT_TRUE(AuditMessages().contains(SyncGlueTexts::InvalidAccountKey));
        EXPECT_EQ(updateChecks, 0);
    }

    TEST_F(SyncGlueTest, FirstStartStoresTheProjectAndSignsIn)
    {
        // A real 256-bit AES key and IV is used as the account key; after the start, the
        // process-wide crypto singleton must hold the same key.
        TSymmetricCrypto keys;
        keys.GenerateAESKeyAndIV(256);
        WithAccount(keys.KeyAndIV());
        auto glue = MakeGlue();
        glue->StartCloudSync(kMail, QStringLiteral("secret"));
        ASSERT_EQ(made.size(), 1);
        EXPECT_EQ(made[0], QStringLiteral("acc-1|%1|%2").arg(demo.DM().DBID, demo.DM().SystemID));
        EXPECT_EQ(engine->Logins, QStringList { kMail + QStringLiteral("/secret") });
        EXPECT_EQ(TSymmetricCrypto::GetSingleton().KeyAndIV(), keys.KeyAndIV());
        EXPECT_EQ(demo.DM().Control().ReadControlString(QStringLiteral("Synch"), QStringLiteral("FBID"), {}, csAll),
            kProject);
        EXPECT_TRUE(AuditMessages().contains(SyncGlueTexts::FBIDStored));
        EXPECT_NE(engine->Receiver, nullptr);
        EXPECT_EQ(glue->GetCloudStateStr(), QStringLiteral("Connecting"));
        // The state is read from the engine on every call: the text says Connecting and the glue
        // is not running until the engine reports asLoggedIn, set directly below.
        EXPECT_FALSE(glue->IsCloudSynchRunning());

        engine->State = asLoggedIn;
        EXPECT_TRUE(glue->IsCloudSynchRunning());
        EXPECT_EQ(glue->GetCloudStateStr(), QStringLiteral("Connected with Production"));
        EXPECT_EQ(glue->GetCloudUser(), QStringLiteral("Anna"));
        // In debug mode, the user text also carries the uid, after a CR LF and a tab.
        demo.DM().DebugMode = true;
        EXPECT_EQ(glue->GetCloudUser(), QStringLiteral("Anna\r\n\tuid-1"));
        engine->State = asFailed;
        EXPECT_EQ(glue->GetCloudStateStr(), QStringLiteral("No connection"));
    }

    TEST_F(SyncGlueTest, AnotherStoredProjectLeavesAnEngineThatNeverSignsIn)
    {
        WithAccount();
        // A stored project id that differs from the engine's keeps the engine active and queuing
        // changes, but no login takes place. The mismatch is reported once as a prompt and once in
        // the audit trail.
        demo.DM().Control().WriteControlString(
            QStringLiteral("Synch"), QStringLiteral("FBID"), QStringLiteral("other-project"), csAll);
        auto glue = MakeGlue();
        glue->StartCloudSync(kMail, QStringLiteral("pw"));
        ASSERT_NE(engine, nullptr);
        EXPECT_TRUE(engine->Logins.isEmpty());
        EXPECT_EQ(demo.Prompt.Messages, QStringList { SyncGlueTexts::MismatchFBID });
        EXPECT_TRUE(AuditMessages().contains(SyncGlueTexts::MismatchFBID));
        EXPECT_TRUE(glue->IsCloudSynchActive());
        ASSERT_TRUE(LocalChange(1));
        EXPECT_EQ(engine->Queue.size(), 1);
    }

    TEST_F(SyncGlueTest, EachSentChangeIsKeptUntilTheCloudCommitsIt)
    {
        WithAccount();
        {
            auto glue = MakeGlue();
            glue->StartCloudSync(kMail, QStringLiteral("pw"));
            // Each change commits on its own, so each reaches the engine at once, with outbox
            // numbers 1 to 4 in write order.
            for (int n = 1; n <= 4; ++n)
                ASSERT_TRUE(LocalChange(n));
            ASSERT_EQ(engine->Queue.size(), 4);
            EXPECT_EQ(engine->Queue[0].OutboxNo, 1);
            EXPECT_EQ(engine->Queue[3].OutboxNo, 4);
            // Committed rows leave after a short idle time...
            QSignalSpy flushed(&glue->CommittedFlushTimer(), &QTimer::timeout);
            // Confirming a row does not remove it straight away; all four rows stay until the
            // flush timer fires.
            engine->Commit(1);
            EXPECT_EQ(SyncRows().size(), 4);
            ASSERT_TRUE(flushed.wait(5000));
            EXPECT_EQ(SyncRows(),
                (QStringList {
                    QStringLiteral("2:6:Cat 2"), QStringLiteral("3:6:Cat 3"), QStringLiteral("4:6:Cat 4") }));
            // A crash: the glue goes without a shut-down, the rows stay.
            demo.Stores().SetSyncOutbox(nullptr);
        }
        made.clear();
        // The new glue reads the same database. The three open rows go first in row order, keep
        // their numbers and are not appended a second time.
        auto glue = MakeGlue();
        glue->StartCloudSync(kMail, QStringLiteral("pw"));
        // The rows of the last run go first, in order, and are not stored twice.
        ASSERT_EQ(engine->Queue.size(), 3);
        EXPECT_EQ(engine->Queue[0].OutboxNo, 2);
        EXPECT_EQ(engine->Queue[0].PS[0], QStringLiteral("Cat 2"));
        EXPECT_EQ(engine->Queue[2].OutboxNo, 4);
        EXPECT_EQ(SyncRows().size(), 3);
        EXPECT_TRUE(AuditMessages().contains(QStringLiteral("3 loaded synchronizations")));
        // ...or together with the next change sent.
        engine->Commit(2);
        // Rows 2 and 3 are confirmed now. Writing change 5 removes them in its own commit, without
        // waiting for the timer, so rows 4 and 5 are left.
        ASSERT_TRUE(LocalChange(5));
        EXPECT_EQ(engine->Queue.last().OutboxNo, 5);
        EXPECT_EQ(SyncRows(), (QStringList { QStringLiteral("4:6:Cat 4"), QStringLiteral("5:6:Cat 5") }));
        // After the last two are confirmed there is no change to take them along, so only the
        // flush timer removes them.
        engine->Commit(2);
        QSignalSpy flushed(&glue->CommittedFlushTimer(), &QTimer::timeout);
        ASSERT_TRUE(flushed.wait(5000));
        EXPECT_TRUE(SyncRows().isEmpty());
    }

    // A large outbox of an earlier run (an import made offline) is read and
    // handed to the engine in slices as it commits them, never all at once,
    // in its order and ahead of the changes made since; each of them counts
    // as sent before.
    TEST_F(SyncGlueTest, ALargeOutboxOfTheLastRunGoesOutInSlices)
    {
        // This is more than one slice: the first hand-over must be smaller than it, and every
        // later queue no larger than the first.
        constexpr int kStored = 1300;
        {
            TSyncTable table(demo.DM().Db());
            TTransaction tr(demo.DM().Db());
            for (int n = 1; n <= kStored; ++n) {
                TSyncPayload p = SyncCmd::DoControl(QStringLiteral("S"), QStringLiteral("u"), QString::number(n));
                p.DocID = QStringLiteral("D%1").arg(n, 6, 10, QLatin1Char('0'));
                table.AppendSync(p);
            }
            tr.commit();
        }
        WithAccount();
        auto glue = MakeGlue();
        glue->StartCloudSync(kMail, QStringLiteral("pw"));
        EXPECT_TRUE(AuditMessages().contains(QStringLiteral("%1 loaded synchronizations").arg(kStored)));
        ASSERT_NE(engine, nullptr);
        ASSERT_GT(engine->Queue.size(), 0);
        // The size of the first slice, used as the upper limit for each queue the loop sees.
        int bound = static_cast<int>(engine->Queue.size());
        EXPECT_LT(bound, kStored);
        // A change made after the start must arrive after all stored rows, not mixed in among
        // them.
        ASSERT_TRUE(LocalChange(1));
        QStringList handed;
        bool sentBefore = true;
        // Each round records the queued commands' texts, confirms all of them, and then waits
        // until the glue, on a later event-loop turn, queues commands again.
        while (handed.size() < kStored + 1) {
            const qsizetype before = engine->Queue.size();
            ASSERT_GT(before, 0) << handed.size();
            ASSERT_LE(static_cast<int>(before), bound);
            for (const TSyncPayload& p : engine->Queue) {
                // For control rows the number n is the third string; for the new category it is
                // its text.
                handed << (p.SyncOp == soUpdateControl ? p.PS[2] : p.PS[0]);
                // SentBefore must be true exactly for the stored rows and false for the new
                // change; a single mismatch turns the flag false for good.
                sentBefore = sentBefore && (p.SentBefore == (handed.size() <= kStored));
            }
            engine->Commit(static_cast<int>(before));
            if (handed.size() < kStored + 1) {
                ASSERT_TRUE(QTest::qWaitFor([&] { return !engine->Queue.isEmpty(); }, 10000)) << handed.size();
            }
        }
        EXPECT_TRUE(sentBefore);
        QStringList want;
        for (int n = 1; n <= kStored; ++n)
            want << QString::number(n);
        want << QStringLiteral("Cat 1");
        EXPECT_EQ(handed, want);
    }

    // A change, its audit entry and its outbox row are one commit: the engine
    // gets the change only once the caller's transaction commits, and nothing of
    // a change that is rolled back.
    TEST_F(SyncGlueTest, AChangeLeavesWithTheCommitOfTheOutermostTransaction)
    {
        WithAccount();
        auto glue = MakeGlue();
        glue->StartCloudSync(kMail, QStringLiteral("pw"));
        TDatabase& db = demo.DM().Db();
        // Only the test's own categories are counted (ids above 900), so the demo's categories do
        // not affect the count.
        const auto catRows
            = [&] { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM Cat WHERE CatId > 900"))->toInt(); };
        // The rolled-back round comes first; it must leave no category, no Sync row and no engine
        // command, so the committed round finds exactly one of each.
        for (const bool commit : { false, true }) {
            SCOPED_TRACE(commit ? "committed" : "rolled back");
            {
                TTransaction tr(db);
                ASSERT_TRUE(LocalChange(1));
                // While the caller's transaction is open, nothing is queued, even though the
                // insert itself succeeded.
                EXPECT_TRUE(engine->Queue.isEmpty());
                if (commit)
                    tr.commit();
            }
            EXPECT_EQ(catRows(), commit ? 1 : 0);
            EXPECT_EQ(SyncRows().size(), commit ? 1 : 0);
            ASSERT_EQ(engine->Queue.size(), commit ? 1 : 0);
        }
        // The handed command's outbox number equals its row's SyncID, which is the first field of
        // "id:op:text".
        EXPECT_EQ(engine->Queue[0].OutboxNo, SyncRows().first().section(QLatin1Char(':'), 0, 0).toLongLong());
    }

    // An outbox row that cannot be written takes the change back: saved but
    // never sent, it would leave the other installations behind for good.
    TEST_F(SyncGlueTest, AChangeWhoseOutboxRowFailsIsNotSaved)
    {
        WithAccount();
        auto glue = MakeGlue();
        glue->StartCloudSync(kMail, QStringLiteral("pw"));
        TDatabase& db = demo.DM().Db();
        // The temporary trigger makes every insert into Sync abort with 'disk full'; being TEMP,
        // it exists only on this connection.
        db.execScript(QStringLiteral("CREATE TEMP TRIGGER NoOutbox BEFORE INSERT ON Sync BEGIN "
                                     "SELECT RAISE(ABORT, 'disk full'); END"));
        // The count is taken beforehand, so the check below can show that exactly one entry, the
        // failure, was added.
        const int auditRows = db.scalar(QStringLiteral("SELECT COUNT(*) FROM AuditTrail"))->toInt();
        // The category is rolled back together with its failed outbox row: there is no CatId 901
        // and nothing is queued.
        EXPECT_FALSE(LocalChange(1));
        EXPECT_FALSE(db.scalar(QStringLiteral("SELECT 1 FROM Cat WHERE CatId = 901")).has_value());
        EXPECT_TRUE(engine->Queue.isEmpty());
        // Only the failure is in the trail, not the change.
        const QStringList msgs = AuditMessages();
        EXPECT_EQ(msgs.size(), auditRows + 1);
        EXPECT_TRUE(msgs.last().contains(QStringLiteral("disk full"))) << msgs.last().toStdString();
    }

    // The unsent rows stay as they are, ids and all; the committed ones leave.
    TEST_F(SyncGlueTest, ACleanShutDownKeepsTheUnsentRowsAndTheLastTimeAsIso)
    {
        WithAccount();
        auto glue = MakeGlue();
        glue->StartCloudSync(kMail, QStringLiteral("pw"));
        for (int n = 1; n <= 5; ++n)
            ASSERT_TRUE(LocalChange(n));
        // Rows 1 and 2 are confirmed and 3 to 5 are still open. The time and document ids set here
        // are expected to survive the shut-down.
        engine->Commit(2);
        engine->SetLastUTCSynch(QDateTime(QDate(2025, 1, 2), QTime(7, 30, 0, 123), Qt::UTC));
        engine->SetLastUTCSynchIDs({ QStringLiteral("docA"), QStringLiteral("docB") });

        // Destroying the data module performs the glue's hand-back. Confirmed rows leave, unsent
        // rows keep their numbers, the context loses its outbox, and the time is stored as ISO UTC
        // with milliseconds.
        demo.DM().DataModuleDestroy();
        EXPECT_EQ(SyncRows(),
            (QStringList { QStringLiteral("3:6:Cat 3"), QStringLiteral("4:6:Cat 4"), QStringLiteral("5:6:Cat 5") }));
        EXPECT_FALSE(glue->IsCloudSynchActive());
        EXPECT_EQ(demo.Stores().Context().Outbox, nullptr);
        TControlStore& control = demo.DM().Control();
        EXPECT_EQ(control.ReadControlString(QStringLiteral("Synch"), QStringLiteral("LastJournalId"), {}, csAll),
            QStringLiteral("2025-01-02T07:30:00.123Z"));
        EXPECT_TRUE(AuditMessages().contains(QStringLiteral("3 stored synchronizations")));

        // The next start hands the time and the ids of its documents back.
        auto next = MakeGlue();
        // A second glue on the same database hands the stored time and document ids back to its
        // engine, and queues the three kept rows first.
        next->StartCloudSync(kMail, QStringLiteral("pw"));
        EXPECT_EQ(engine->LastUTCSynch(), QDateTime(QDate(2025, 1, 2), QTime(7, 30, 0, 123), Qt::UTC));
        EXPECT_EQ(engine->LastUTCSynchIDs(), (QStringList { QStringLiteral("docA"), QStringLiteral("docB") }));
        ASSERT_EQ(engine->Queue.size(), 3);
        EXPECT_EQ(engine->Queue[0].PS[0], QStringLiteral("Cat 3"));
    }

    // The engine sends a command under a new id only once its row holds it,
    // committed: never inside another write's transaction, whose rollback
    // would take it along.
    TEST_F(SyncGlueTest, ANewDocumentIdIsCommittedInItsRowBeforeTheEngineSendsIt)
    {
        WithAccount();
        auto glue = MakeGlue();
        glue->StartCloudSync(kMail, QStringLiteral("pw"));
        engine->GivesIds = true;
        ASSERT_TRUE(LocalChange(1));
        ASSERT_TRUE(LocalChange(2));
        // rows[1] is the second change; it is renewed under a new document id.
        const QList<TStoredSync> rows = glue->Syncs().LoadSyncs();
        ASSERT_EQ(rows.size(), 2);
        TSyncPayload renewed = rows[1].Cmd;
        renewed.DocID = QStringLiteral("D-renewed");
        ASSERT_TRUE(renewing->OnRenewed);
        {
            // While another transaction is open, the callback refuses (returns false), and the row
            // keeps its old id.
            TTransaction other(demo.DM().Db());
            EXPECT_FALSE(renewing->OnRenewed({ renewed }));
        }
        EXPECT_EQ(glue->Syncs().LoadSyncs()[1].Cmd.DocID, rows[1].Cmd.DocID);
        // With no transaction open, the same renewal succeeds.
        EXPECT_TRUE(renewing->OnRenewed({ renewed }));

        // A separate connection sees only committed data. The new id read there therefore shows it
        // was committed, and the command's strings are unchanged.
        TDatabase reader;
        reader.open(demo.DBFile());
        const QList<TStoredSync> stored = TSyncTable(reader).LoadSyncs();
        ASSERT_EQ(stored.size(), 2);
        EXPECT_EQ(stored[0].Cmd.DocID, rows[0].Cmd.DocID);
        EXPECT_EQ(stored[1].Cmd.DocID, QStringLiteral("D-renewed"));
        EXPECT_EQ(stored[1].Cmd.PS, rows[1].Cmd.PS);
    }

    // Run only as the child of the next test: three changes that the cloud never
    // committed, then it waits to be killed.
    TEST_F(SyncGlueTest, DISABLED_ChildMakesThreeUnsentChanges)
    {
        // The test runs only when HL_SYNC_CHILD is set, so running the disabled tests alone does
        // not start it.
        if (qEnvironmentVariableIsEmpty("HL_SYNC_CHILD"))
            GTEST_SKIP();
        WithAccount();
        auto glue = MakeGlue();
        glue->StartCloudSync(kMail, QStringLiteral("pw"));
        for (int n = 1; n <= 3; ++n)
            ASSERT_TRUE(LocalChange(n));
        // Flushed at once, so the parent can read the folder of the child's database before
        // killing it.
        std::printf("FOLDER=%s\n", qPrintable(demo.Folder()));
        std::fflush(stdout);
        // Until the kill.
        QEventLoop untilKilled;
        // This loop is never quit; the process ends only through SIGKILL, with no shut-down, so
        // the three rows stay unsent.
        untilKilled.exec();
    }

    TEST_F(SyncGlueTest, ChangesOfAKilledProcessAreSentAfterTheRestart)
    {
        QProcess child;
        StartChild(child, QStringLiteral("SyncGlueTest.DISABLED_ChildMakesThreeUnsentChanges"),
            { { QStringLiteral("HL_SYNC_CHILD"), QStringLiteral("1") } });
        ASSERT_TRUE(child.waitForStarted(10000));
        QString folder;
        QByteArray out;
        // Reading stops when the folder line has arrived, when the child has stopped, or when 30
        // seconds pass with no output.
        while (folder.isEmpty() && child.state() == QProcess::Running && child.waitForReadyRead(30000)) {
            out += child.readAllStandardOutput();
            folder = ChildFolder(out);
        }
        ASSERT_FALSE(folder.isEmpty()) << out.toStdString() << child.readAllStandardError().toStdString();
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        ASSERT_TRUE(child.waitForFinished(10000));
        EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
        // The child's temporary folder outlives it; removed at the end.
        const auto cleanUp = qScopeGuard([&] { QDir(folder + QStringLiteral("/..")).removeRecursively(); });

        // Opens the child's folder as a restarted installation sharing this fixture's clock; if it
        // terminates, the prompts it showed are printed.
        TRestartedInstallation restart(folder, demo.Clock);
        ASSERT_FALSE(restart.DM().ApplicationTerminated)
            << restart.Prompt.Messages.join(QLatin1Char('\n')).toStdString();
        TSyncGlueDeps deps;
        deps.EngineFactory = FakeEngineFactory(engine);
        TSyncGlue glue(restart.DM(), restart.Stores(), deps);
        glue.StartCloudSync(kMail, QStringLiteral("pw"));
        ASSERT_NE(engine, nullptr);
        QStringList sent;
        for (const TSyncPayload& p : engine->Queue)
            sent << QStringLiteral("%1:%2").arg(p.OutboxNo).arg(p.PS[0]);
        // The restarted glue must hand over the child's three rows, numbered 1 to 3 and in write
        // order.
        EXPECT_EQ(
            sent, (QStringList { QStringLiteral("1:Cat 1"), QStringLiteral("2:Cat 2"), QStringLiteral("3:Cat 3") }));
    }

    TEST(LastJournalIdText, IsoIsWrittenAndOlderLocaleTextsAreStillRead)
    {
        const QDateTime t(QDate(2025, 1, 2), QTime(7, 30, 0, 123), Qt::UTC);
        // Written as ISO with milliseconds and Z; an invalid time gives empty text.
        EXPECT_EQ(LastJournalIdToText(t), QStringLiteral("2025-01-02T07:30:00.123Z"));
        EXPECT_EQ(LastJournalIdToText(QDateTime()), QString());
        // Setting the default locale affects the whole process, so the previous default is
        // restored at the end.
        const QLocale previous;
        for (const char* name : { "en_US", "de_DE", "fr_FR" }) {
            SCOPED_TRACE(name);
            // In every locale, ISO text is read the same way. The old text, in the locale's short
            // date and long time formats, is read as UTC with its seconds kept. Nonsense and empty
            // text give an invalid time.
            QLocale::setDefault(QLocale(QString::fromLatin1(name)));
            EXPECT_EQ(LastJournalIdFromText(QStringLiteral("2025-01-02T07:30:00.123Z")), t);
            const QLocale locale;
            const QString old = locale.toString(QDateTime(QDate(2025, 1, 2), QTime(7, 30, 5)),
                locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') + locale.timeFormat(QLocale::LongFormat));
            EXPECT_EQ(LastJournalIdFromText(old), QDateTime(QDate(2025, 1, 2), QTime(7, 30, 5), Qt::UTC))
                << old.toStdString();
            EXPECT_FALSE(LastJournalIdFromText(QStringLiteral("garbage")).isValid());
            EXPECT_FALSE(LastJournalIdFromText(QString()).isValid());
        }
        QLocale::setDefault(previous);
    }

    TEST_F(SyncGlueTest, ABurstOfReceivedChangesRefreshesTheViewsOnce)
    {
        WithAccount();
        auto glue = MakeGlue();
        glue->StartCloudSync(kMail, QStringLiteral("pw"));
        ASSERT_NE(engine->Receiver, nullptr);
        ISyncReceiver& r = *engine->Receiver;
        const int before = demo.Stores().Master().CountCat();
        // Both changes are applied at once with uaGUIDelayed. The views wait for the delayed
        // timer, and the pending flags collect category and date.
        EXPECT_TRUE(
            r.OnReceived(TCategoryChange { QStringLiteral("RC1"), QStringLiteral("One"), QStringLiteral("O"), 801 },
                QStringLiteral("doc1"), uaGUIDelayed));
        EXPECT_TRUE(
            r.OnReceived(TCategoryChange { QStringLiteral("RC2"), QStringLiteral("Two"), QStringLiteral("T"), 802 },
                QStringLiteral("doc2"), uaGUIDelayed));
        EXPECT_EQ(demo.Stores().Master().CountCat(), before + 2);
        EXPECT_TRUE(glue->DelayedUpdateTimer().isActive());
        EXPECT_EQ(glue->PendingGUIUpdate(), DelayedSet(duCat) | DelayedSet(duDate));
        EXPECT_FALSE(mainWindow.Calls.contains(QStringLiteral("ActualiseDate")));

        QSignalSpy fired(&glue->DelayedUpdateTimer(), &QTimer::timeout);
        ASSERT_TRUE(fired.wait(5000));
        // One timer run serves both changes: the date is refreshed once, the category table once,
        // and the pending flags are cleared.
        EXPECT_EQ(mainWindow.Calls.count(QStringLiteral("ActualiseDate")), 1);
        EXPECT_EQ(views.Calls.count(QStringLiteral("CatTable")), 1);
        EXPECT_EQ(glue->PendingGUIUpdate(), 0u);
        // Received changes are never sent back.
        EXPECT_TRUE(engine->Queue.isEmpty());
        EXPECT_TRUE(SyncRows().isEmpty());
        // A received setting of the synchronisation itself is refused.
        EXPECT_FALSE(r.OnReceived(TControlChange { QStringLiteral("Synch.FBID"), QString(), QStringLiteral("evil") },
            QStringLiteral("doc3"), uaGUI));
    }

    TEST_F(SyncGlueTest, ErrorsAndVersionChecksEndInTheAuditTrail)
    {
        auto glue = MakeGlue();
        // No start is needed here. OnError gives a warning text, OnStop an error naming its
        // category, and a failed version check sets the next check day and shows no caption.
        glue->OnSyncError(TSyncOpCategory::OnError, QStringLiteral("slow"));
        glue->OnSyncError(TSyncOpCategory::OnStop, QStringLiteral("gone"));
        glue->OnVersionCheck(false, QStringLiteral("?"), QStringLiteral("no route"));
        const QStringList msgs = AuditMessages();
        EXPECT_TRUE(msgs.contains(QStringLiteral("Warning while cloud synchronization slow")));
        EXPECT_TRUE(msgs.contains(QStringLiteral("Error while cloud synchronization at OnStop: gone")));
        EXPECT_TRUE(msgs.contains(QStringLiteral("Error while cloud version check: no route")));
        TControlStore& control = demo.DM().Control();
        EXPECT_EQ(control.ReadControlInteger(QStringLiteral("VersionCheck"), QStringLiteral("NextCheck"), 0, csAll),
            demo.Clock.Today() + 3);
        EXPECT_TRUE(captions.isEmpty());

        // A successful check stores the version and shows its caption.
        glue->OnVersionCheck(true, QStringLiteral("2.5.1"));
        EXPECT_EQ(captions, QStringList { QStringLiteral("New Version 2.5.1") });
        EXPECT_EQ(control.ReadControlString(QStringLiteral("VersionCheck"), QStringLiteral("NewVersion"), {}, csAll),
            QStringLiteral("2.5.1"));
        // Authentication shows the caption a second time.
        glue->OnAuthenticated(nullptr);
        EXPECT_EQ(captions.size(), 2);
        // Downloading clears the stored new version.
        glue->DownloadNewHLVersion();
        EXPECT_EQ(control.ReadControlString(QStringLiteral("VersionCheck"), QStringLiteral("NewVersion"), {}, csAll),
            QString());
    }

} // namespace
} // namespace hl::test
