#include "core/datamain.h"

#include "platform/process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

namespace hl {
namespace {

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
        TServiceRunner runner(10, 60000);
        QElapsedTimer t;
        t.start();
        runner.WaitForServiceWork(Db(), QDateTime::currentDateTime());
        EXPECT_LT(t.elapsed(), 1000);
    }

    TEST_F(ServiceRunnerTest, WaitsUntilTheSwapMovedTheTemporaryDatabase)
    {
        const QDateTime started = QDateTime::currentDateTime();
        Touch(Temp());
        TServiceRunner runner(10, 60000);
        ExecProgram("/bin/sh", { "-c", "sleep 0.3; mv \"$0\" \"$1\"", Temp(), Db() });
        runner.WaitForServiceWork(Db(), started);
        EXPECT_FALSE(QFile::exists(Temp()));
        EXPECT_TRUE(QFile::exists(Db()));
    }

    TEST_F(ServiceRunnerTest, FreshRenameLogEndsTheWait)
    {
        Touch(Temp());
        const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
        Touch(dir.filePath("Rename.Log"));
        TServiceRunner runner(10, 60000);
        QElapsedTimer t;
        t.start();
        runner.WaitForServiceWork(Db(), started);
        EXPECT_LT(t.elapsed(), 1000);
    }

    // The bound is measured on the runner's clock: here every look at it is a
    // minute later, so two minutes are over after a few checks.
    class TSteppingClock : public IClock {
    public:
        QDateTime Now() const override
        {
            ++Reads;
            return QDateTime(QDate(2026, 3, 17), QTime(10, 0)).addSecs(60LL * Reads);
        }
        mutable int Reads = 0;
    };

    TEST_F(ServiceRunnerTest, WaitHasAnUpperBound)
    {
        const QDateTime started = QDateTime::currentDateTime();
        Touch(Temp());
        TSteppingClock clock;
        TServiceRunner runner(1, 120000, &clock);
        QElapsedTimer t;
        t.start();
        runner.WaitForServiceWork(Db(), started);
        EXPECT_LT(t.elapsed(), 5000);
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
        TServiceRunner runner(10, 60000);
        QElapsedTimer t;
        t.start();
        runner.WaitForServiceWork(Db(), QDateTime::currentDateTime());
        EXPECT_LT(t.elapsed(), 1000);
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
        EXPECT_LT(t.elapsed(), 5000);
        EXPECT_EQ(ticks, 3);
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
