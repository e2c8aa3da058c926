#include "core/datamain.h"

#include "platform/process.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <tuple>

namespace hl {
namespace {

    // The bound is measured on the runner's clock: here every look at it is a
    // minute later, so two minutes are over after a few checks. A runner that
    // does not wait looks once, for its deadline.
    class TSteppingClock : public IClock {
    public:
        QDateTime Now() const override
        {
            ++Reads;
            return QDateTime(QDate(2026, 3, 17), QTime(10, 0)).addSecs(60LL * Reads);
        }
        mutable int Reads = 0;
    };

    class ServiceRunnerTest : public ::testing::Test {
    protected:
        QTemporaryDir dir;
        QString Db() const { return dir.filePath("Horalog.sdb"); }
        QString Temp() const { return dir.filePath("TempHL.sdb"); }
        void Touch(const QString& f)
        {
            QFile file(f);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    };

    TEST_F(ServiceRunnerTest, NoTemporaryDatabaseMeansNothingToWaitFor)
    {
        TSteppingClock clock;
        TServiceRunner runner(10, 60000, &clock);
        runner.WaitForServiceWork(Db(), QDateTime::currentDateTime());
        EXPECT_EQ(clock.Reads, 1);
    }

    TEST_F(ServiceRunnerTest, WaitsUntilTheSwapMovedTheTemporaryDatabase)
    {
        const QDateTime started = QDateTime::currentDateTime();
        Touch(Temp());
        // The swap, another process, starts once the runner waits: its first
        // look at the clock after finding the temporary database.
        class TSwapOnSecondLook : public IClock {
        public:
            explicit TSwapOnSecondLook(QStringList swap)
                : fSwap(std::move(swap))
            {
            }
            QDateTime Now() const override
            {
                if (++Reads == 2)
                    ExecProgram("/bin/mv", fSwap);
                return QDateTime::currentDateTime();
            }
            mutable int Reads = 0;

        private:
            QStringList fSwap;
        } clock({ Temp(), Db() });
        TServiceRunner runner(10, 60000, &clock);
        runner.WaitForServiceWork(Db(), started);
        EXPECT_GT(clock.Reads, 1);
        EXPECT_FALSE(QFile::exists(Temp()));
        EXPECT_TRUE(QFile::exists(Db()));
    }

    TEST_F(ServiceRunnerTest, FreshRenameLogEndsTheWait)
    {
        Touch(Temp());
        const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
        Touch(dir.filePath("Rename.Log"));
        TSteppingClock clock;
        TServiceRunner runner(10, 60000, &clock);
        runner.WaitForServiceWork(Db(), started);
        EXPECT_EQ(clock.Reads, 1);
    }

    TEST_F(ServiceRunnerTest, WaitHasAnUpperBound)
    {
        const QDateTime started = QDateTime::currentDateTime();
        Touch(Temp());
        TSteppingClock clock;
        TServiceRunner runner(1, 120000, &clock);
        QElapsedTimer t;
        t.start();
        runner.WaitForServiceWork(Db(), started);
        EXPECT_LT(t.elapsed(), 60000); // not the two minutes of real time
        EXPECT_EQ(clock.Reads, 3); // the deadline, then the checks one and two minutes later
        EXPECT_TRUE(QFile::exists(Temp()));
    }

    // A TempHL.sdb kept from an earlier failed rebuild is never swapped: waiting
    // for it would only freeze the start.
    TEST_F(ServiceRunnerTest, LeftoverTemporaryDatabaseIsNotWaitedFor)
    {
        Touch(Temp());
        QFile temp(Temp());
        ASSERT_TRUE(temp.open(QIODevice::ReadWrite));
        ASSERT_TRUE(temp.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        temp.close();
        TSteppingClock clock;
        TServiceRunner runner(10, 60000, &clock);
        runner.WaitForServiceWork(Db(), QDateTime::currentDateTime());
        EXPECT_EQ(clock.Reads, 1);
    }

    // Events run during the wait: here the event itself ends it, which a wait
    // that sleeps would never see before its bound.
    TEST_F(ServiceRunnerTest, EventsRunWhileWaiting)
    {
        const QDateTime started = QDateTime::currentDateTime();
        Touch(Temp());
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (++ticks == 3)
                QFile::remove(Temp());
        });
        ticker.start(20);
        TServiceRunner runner(10, 60000);
        QElapsedTimer t;
        t.start();
        runner.WaitForServiceWork(Db(), started);
        EXPECT_LT(t.elapsed(), 30000); // not the minute of the bound
        EXPECT_EQ(ticks, 3);
    }

    // Only a log written by this run counts, the newest of them, and of it
    // only the last lines.
    TEST_F(ServiceRunnerTest, TheFailureNamesTheExitCodeAndTheEndOfTheNewestLog)
    {
        const QDateTime started = QDateTime::currentDateTime();
        const auto write = [&](const QString& name, const QByteArray& text, int secondsBefore) {
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(text);
            ASSERT_TRUE(f.flush()); // a later flush would stamp the file again
            ASSERT_TRUE(f.setFileTime(started.addSecs(-secondsBefore), QFileDevice::FileModificationTime));
        };
        struct TCase {
            const char* Name;
            QList<std::tuple<QString, QByteArray, int>> Logs;
            QStringList Expected; // after the first line
        };
        QByteArray many;
        for (int i = 1; i <= 25; ++i)
            many += "line " + QByteArray::number(i) + "\r\n";
        const QList<TCase> cases = {
            { "no log", {}, {} },
            { "only an old log", { { "Reorg.Log", "old\n", 3600 } }, {} },
            { "the fresh one of two", { { "Reorg.Log", "old\n", 3600 }, { "Install.Log", "Start...\nfailed\n\n", 0 } },
                { "The last lines of " + QDir::toNativeSeparators(dir.filePath("Install.Log")) + ":", "Start...",
                    "failed" } },
            { "the newest of two fresh ones", { { "Install.Log", "first\n", 1 }, { "Migrate.Log", many, 0 } },
                QStringList { "The last lines of " + QDir::toNativeSeparators(dir.filePath("Migrate.Log")) + ":" }
                    + QStringList { "line 16", "line 17", "line 18", "line 19", "line 20", "line 21", "line 22",
                        "line 23", "line 24", "line 25" } },
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            for (const QString& f : QDir(dir.path()).entryList({ "*.Log" }, QDir::Files))
                QFile::remove(dir.filePath(f));
            for (const auto& [name, text, before] : c.Logs)
                write(name, text, before);
            const QStringList lines = ServiceFailureText(3, Db(), started).split('\n');
            EXPECT_EQ(lines.value(0), "The service program ended with exit code 3.");
            EXPECT_EQ(lines.mid(1), c.Expected);
        }
    }

    TEST_F(ServiceRunnerTest, MissingProgramRaises)
    {
        TServiceRunner runner;
        EXPECT_THROW(runner.ExecAndWait(dir.filePath("hlservice"), { "Migrate", Db() }), EOSError);
        EXPECT_FALSE(runner.FileExists(dir.filePath("hlservice")));
        EXPECT_TRUE(runner.ServiceExeFileName().endsWith("/hlservice"));
    }

} // namespace
} // namespace hl
