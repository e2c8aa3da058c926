#include "platform/folderlock.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace hl {
namespace {

    class FolderLock : public ::testing::Test {
    protected:
        void SetUp() override { ASSERT_TRUE(fDir.isValid()); }
        QString Folder() const { return fDir.path(); }

        // A program of the system that holds the folder as a job does, until
        // it is killed; null when the system lacks it.
        std::unique_ptr<QProcess> ForeignJob()
        {
            const QString flock = QStandardPaths::findExecutable(QStringLiteral("flock"));
            if (flock.isEmpty())
                return nullptr;
            auto job = std::make_unique<QProcess>();
            // -o: the command run under the lock does not hold it; flock does.
            job->start(flock, { QStringLiteral("-o"), QStringLiteral("-x"), Folder(), QStringLiteral("cat") });
            if (!job->waitForStarted(60000))
                return nullptr;
            // Until it holds the folder, a probe could take it.
            TFolderLock probe;
            const bool held = QTest::qWaitFor(
                [&] {
                    const bool busy = probe.LockShared(Folder()) == TFolderLockResult::HeldByJob;
                    probe.Release();
                    return busy;
                },
                120000);
            return held ? std::move(job) : nullptr;
        }

        QTemporaryDir fDir;
    };

    TEST_F(FolderLock, OneJobAtATimeAndNoJobWhileTheDatabaseIsOpen)
    {
        TFolderLock job;
        ASSERT_EQ(job.LockExclusive(Folder()), TFolderLockResult::Taken);
        TFolderLock second;
        EXPECT_EQ(second.LockExclusive(Folder()), TFolderLockResult::HeldByJob);
        TFolderLock reader;
        EXPECT_EQ(reader.LockShared(Folder()), TFolderLockResult::HeldByJob);
        job.Release();

        ASSERT_EQ(reader.LockShared(Folder()), TFolderLockResult::Taken);
        TFolderLock otherReader;
        EXPECT_EQ(otherReader.LockShared(Folder()), TFolderLockResult::Taken);
        EXPECT_EQ(second.LockExclusive(Folder()), TFolderLockResult::HeldByReaders);
        reader.Release();
        EXPECT_EQ(second.LockExclusive(Folder()), TFolderLockResult::HeldByReaders);
        otherReader.Release();
        EXPECT_EQ(second.LockExclusive(Folder()), TFolderLockResult::Taken);
    }

    TEST_F(FolderLock, AMissingFolderFailsWithTheSystemsReason)
    {
        TFolderLock lock;
        QString error;
        EXPECT_EQ(lock.LockExclusive(Folder() + QStringLiteral("/missing"), &error), TFolderLockResult::Failed);
        EXPECT_EQ(error, QStringLiteral("No such file or directory"));
        EXPECT_FALSE(lock.IsHeld());
    }

    // The lock dies with the process that holds it: a job killed half-way
    // never leaves the folder locked, and while it lives it is named.
    TEST_F(FolderLock, AKilledHolderFreesTheFolderAndALivingOneIsNamed)
    {
        auto foreign = ForeignJob();
        if (!foreign)
            GTEST_SKIP() << "the flock program is needed here";
        TFolderLock lock;
        EXPECT_EQ(lock.LockExclusive(Folder()), TFolderLockResult::HeldByJob);
        const QString holder = FolderLockHolder(Folder());
        EXPECT_EQ(holder, QStringLiteral("flock -o -x %1 cat, process %2").arg(Folder()).arg(foreign->processId()))
            << holder.toStdString();
        foreign->kill();
        ASSERT_TRUE(foreign->waitForFinished(60000));
        foreign->closeWriteChannel(); // the command ends too
        // flock's forked command shares the locked descriptor until it closes
        // it just before it starts; on a busy machine the kill can come first,
        // and the folder is free only once that command has run that far.
        EXPECT_TRUE(QTest::qWaitFor([&] { return lock.LockExclusive(Folder()) == TFolderLockResult::Taken; }, 120000));
        EXPECT_EQ(FolderLockHolder(Folder()).isEmpty(), false); // now this process
    }

    // A job that starts a second program to finish its work hands the lock
    // on: the child keeps it after the parent let go, until it ends.
    TEST_F(FolderLock, AHandedOnLockStaysWithTheChildAfterTheParentLetsGo)
    {
        TFolderLock parent;
        ASSERT_EQ(parent.LockExclusive(Folder()), TFolderLockResult::Taken);
        ASSERT_TRUE(parent.BeginHandOver());
        QProcess child;
        child.start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), QStringLiteral("read line") });
        ASSERT_TRUE(child.waitForStarted(60000));
        parent.EndHandOver();
        parent.Release();
        TFolderLock other;
        EXPECT_EQ(other.LockExclusive(Folder()), TFolderLockResult::HeldByJob);
        child.write("done\n");
        child.closeWriteChannel();
        ASSERT_TRUE(child.waitForFinished(60000));
        EXPECT_EQ(other.LockExclusive(Folder()), TFolderLockResult::Taken);
    }

    // Without the hand-over a started program gets nothing of the lock.
    TEST_F(FolderLock, AProgramStartedWithoutTheHandOverHoldsNothing)
    {
        TFolderLock parent;
        ASSERT_EQ(parent.LockExclusive(Folder()), TFolderLockResult::Taken);
        QProcess child;
        child.start(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), QStringLiteral("read line") });
        ASSERT_TRUE(child.waitForStarted(60000));
        parent.Release();
        TFolderLock other;
        EXPECT_EQ(other.LockExclusive(Folder()), TFolderLockResult::Taken);
        child.write("done\n");
        child.closeWriteChannel();
        ASSERT_TRUE(child.waitForFinished(60000));
    }

    // A descriptor named in the environment counts only when it is this
    // folder's and its lock is already the child's own.
    TEST_F(FolderLock, ATakeOverTakesOnlyTheFoldersOwnHandedLock)
    {
        QTemporaryDir otherDir;
        ASSERT_TRUE(otherDir.isValid());
        TFolderLock elsewhere;
        ASSERT_EQ(elsewhere.LockExclusive(otherDir.path()), TFolderLockResult::Taken);
        qputenv(TFolderLock::kHandOverVariable, QByteArray::number(elsewhere.Descriptor()));
        TFolderLock child;
        EXPECT_EQ(child.TakeOverOrLockExclusive(Folder()), TFolderLockResult::Taken);
        EXPECT_NE(child.Descriptor(), elsewhere.Descriptor());
        EXPECT_FALSE(qEnvironmentVariableIsSet(TFolderLock::kHandOverVariable));
        child.Release();

        // Another holder's lock on this folder is not taken over by naming
        // a descriptor of the folder that does not hold it.
        TFolderLock holder;
        ASSERT_EQ(holder.LockExclusive(Folder()), TFolderLockResult::Taken);
        qputenv(TFolderLock::kHandOverVariable, QByteArray::number(holder.Descriptor() + 1000));
        EXPECT_EQ(child.TakeOverOrLockExclusive(Folder()), TFolderLockResult::HeldByJob);
        qputenv(TFolderLock::kHandOverVariable, QByteArrayLiteral("0"));
        EXPECT_EQ(child.TakeOverOrLockExclusive(Folder()), TFolderLockResult::HeldByJob);
    }

} // namespace
} // namespace hl
