// One job per database at a time, with real hlservice processes: a job that
// finds another at work on the folder, or Horalog with the database open, is
// turned away at once with a failed exit, names what holds the folder, and
// touches no file (its own log included, which would replace the running
// job's); a crashed job leaves no lock behind.
#include "core/db.h"
#include "hlserviceprocess.h"
#include "platform/folderlock.h"
#include "servicefiles.h"

#include <QDir>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace hl {
namespace {

    using namespace test;

    class JobLock : public HLServiceProcess {
    protected:
        void SetUp() override
        {
            HLServiceProcess::SetUp();
            dir = root + QStringLiteral("db/");
            ASSERT_TRUE(QDir().mkpath(dir));
            live = dir + QStringLiteral("Horalog.sdb");
            WriteDatabase(live, QStringLiteral("live"));
            TDatabase db;
            db.open(live);
            TTransaction tr(db);
            for (int i = 0; i < 500; ++i)
                db.exec(QStringLiteral("INSERT INTO Journal(ActDate, StartTime, PersId, CostId, EndTime, "
                                       "Time100Min, Text, CatId) VALUES(?, 80000, 1, 1, 90000, 10000, 'x', 1)"),
                    { 45000 + i });
            tr.commit();
        }

        void TearDown() override
        {
            if (fWaiting) {
                fWaiting->kill();
                fWaiting->waitForFinished(60000);
            }
        }

        static bool FolderHeldByJob(const QString& folder)
        {
            TFolderLock probe;
            return probe.LockShared(folder) == TFolderLockResult::HeldByJob;
        }

        // A reorganisation as a user starts it: its wizard waits for the user,
        // and the job holds the folder all the while.
        void StartWaitingReorg()
        {
            fWaiting = std::make_unique<QProcess>();
            QProcessEnvironment env = Environment();
            env.remove(QStringLiteral("HLSERVICE_UNATTENDED"));
            fWaiting->setProcessEnvironment(env);
            fWaiting->setProcessChannelMode(QProcess::ForwardedChannels);
            fWaiting->start(Program(), { QStringLiteral("Reorg"), live });
            ASSERT_TRUE(fWaiting->waitForStarted(60000));
            ASSERT_TRUE(QTest::qWaitFor([&] { return FolderHeldByJob(dir); }, 120000));
        }

        int JournalRows() const
        {
            TDatabase db;
            db.open(live, TDatabase::OpenMode::ReadOnly);
            return db.scalar(QStringLiteral("SELECT COUNT(*) FROM Journal"))->toInt();
        }

        QString dir;
        QString live;
        std::unique_ptr<QProcess> fWaiting;
    };

    TEST_F(JobLock, ASecondJobIsTurnedAwayAtOnceAndNamesTheRunningOne)
    {
        StartWaitingReorg();
        const auto before = Snapshot();
        const QList<QStringList> jobs = {
            { QStringLiteral("Reorg"), live },
            { QStringLiteral("Migrate"), live },
            { QStringLiteral("Rename"), dir },
            { QStringLiteral("InstallHoralog"), dir },
            { QStringLiteral("InstallDemoHoralog"), live },
        };
        for (const QStringList& args : jobs) {
            SCOPED_TRACE(args.join(u' ').toStdString());
            const TRun r = Run(args);
            ASSERT_TRUE(r.Finished);
            EXPECT_EQ(r.ExitCode, 3) << r.StdErr.toStdString();
            EXPECT_TRUE(r.StdErr.contains(QStringLiteral("Another job is working on the database in %1 (hlservice "
                                                         "Reorg %2, process %3). This job has not been started.")
                                              .arg(dir, live)
                                              .arg(fWaiting->processId())))
                << r.StdErr.toStdString();
            EXPECT_EQ(Snapshot(), before);
        }
        // A crash of the running job frees the folder for the next.
        fWaiting->kill();
        ASSERT_TRUE(fWaiting->waitForFinished(60000));
        const TRun r = Run({ QStringLiteral("Reorg"), live });
        ASSERT_TRUE(r.Finished);
        EXPECT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
        EXPECT_EQ(JournalRows(), 500);
        EXPECT_EQ(QDir(dir).entryList({ QStringLiteral("TempHL*") }), QStringList());
    }

    TEST_F(JobLock, AJobWaitsForHoralogToCloseTheDatabaseAndGivesUpInTime)
    {
        TFolderLock horalog; // as Horalog holds the folder while the database is open
        ASSERT_EQ(horalog.LockShared(dir), TFolderLockResult::Taken);
        const auto before = Snapshot();
        {
            // The environment of the runs is this process's.
            qputenv("HLSERVICE_HORALOG_WAIT_MS", "300");
            const TRun r = Run({ QStringLiteral("Reorg"), live });
            qunsetenv("HLSERVICE_HORALOG_WAIT_MS");
            ASSERT_TRUE(r.Finished);
            EXPECT_EQ(r.ExitCode, 3) << r.StdErr.toStdString();
            EXPECT_TRUE(r.StdErr.contains(QStringLiteral("Horalog has the database in %1 open. Please end Horalog "
                                                         "first; this job has not been started.")
                                              .arg(dir)))
                << r.StdErr.toStdString();
            EXPECT_EQ(Snapshot(), before);
        }

        // Horalog ends (as it does after starting a reorganisation): the job
        // that waited goes on.
        QProcess job;
        job.setProcessEnvironment(Environment());
        const QString errFile = root + QStringLiteral("stderr.txt");
        job.setStandardErrorFile(errFile);
        job.start(Program(), { QStringLiteral("Reorg"), live });
        ASSERT_TRUE(job.waitForStarted(60000));
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                return ReadFile(errFile).contains("Horalog has the database in " + dir.toUtf8() + " open: waiting");
            },
            120000));
        EXPECT_EQ(JournalRows(), 500);
        horalog.Release();
        ASSERT_TRUE(job.waitForFinished(180000));
        EXPECT_EQ(job.exitCode(), 0) << ReadFile(errFile).toStdString();
        EXPECT_TRUE(ReadFile(errFile).contains("Horalog has closed the database"));
        EXPECT_EQ(QDir(dir).entryList({ QStringLiteral("Back_*_HL.sdb") }).size(), 1);
        EXPECT_EQ(JournalRows(), 500);
    }

} // namespace
} // namespace hl
