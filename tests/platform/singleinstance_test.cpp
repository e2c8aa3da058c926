/*
 * Tests that TSingleInstance lets one claimant per folder hold the lock. Claim returns true for
 * the first instance. A later Claim in the same folder returns false after contacting the holder,
 * which emits ActivationRequested. The lock ends when the holder is destroyed. A leftover file at
 * the server name does not block a new holder, and instances in different folders never meet. The
 * later claims run on another thread so the holder can answer from this thread's event loop.
 */
#include "platform/singleinstance.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace hl {
namespace {

    // The later start blocks while it asks; it runs on its own thread so that the
    // running instance can answer from this thread's event loop.
    bool ClaimOnOtherThread(const QString& folder, int waitMs)
    {
        std::atomic<bool> result { true };
        std::atomic<bool> done { false };
        std::thread later([&] {
            TSingleInstance second(QStringLiteral("Horalog2EXE"), folder);
            result = second.Claim(waitMs);
            done = true;
        });
        // Pumping this thread's events in 20 ms steps lets the first instance, which lives on this
        // thread, accept the connection and emit its signal while the other thread is blocked in
        // Claim.
        while (!done)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        later.join();
        return result;
    }

    TEST(SingleInstance, LaterStartAsksTheRunningOneToComeToTheFrontAndGivesWay)
    {
        QTemporaryDir dir;
        TSingleInstance first(QStringLiteral("Horalog2EXE"), dir.path());
        ASSERT_TRUE(first.Claim());
        QSignalSpy activations(&first, &TSingleInstance::ActivationRequested);

        EXPECT_FALSE(ClaimOnOtherThread(dir.path(), 5000));
        EXPECT_EQ(activations.count(), 1);
        // A second later start is answered too, so the holder keeps serving after its first
        // request.
        EXPECT_FALSE(ClaimOnOtherThread(dir.path(), 5000));
        EXPECT_EQ(activations.count(), 2);
    }

    TEST(SingleInstance, TheLockEndsWithTheInstance)
    {
        QTemporaryDir dir;
        {
            TSingleInstance first(QStringLiteral("Horalog2EXE"), dir.path());
            ASSERT_TRUE(first.Claim());
            // While the lock is held, it exists as a file at LockFileName.
            EXPECT_TRUE(QFile::exists(first.LockFileName()));
        }
        TSingleInstance next(QStringLiteral("Horalog2EXE"), dir.path());
        // Claim succeeds again once the first instance has gone out of scope.
        EXPECT_TRUE(next.Claim());
    }

    TEST(SingleInstance, ASocketLeftByARunThatDiedDoesNotStopTheNextStart)
    {
        QTemporaryDir dir;
        TSingleInstance probe(QStringLiteral("Horalog2EXE"), dir.path());
        // An empty plain file is put at the path the server would use, as a run that ended without
        // cleanup might leave it.
        QFile stale(probe.ServerName());
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.close();

        TSingleInstance first(QStringLiteral("Horalog2EXE"), dir.path());
        // Claim still succeeds and the server works: the later start below is answered.
        ASSERT_TRUE(first.Claim());
        QSignalSpy activations(&first, &TSingleInstance::ActivationRequested);
        EXPECT_FALSE(ClaimOnOtherThread(dir.path(), 5000));
        EXPECT_EQ(activations.count(), 1);
    }

    TEST(SingleInstance, InstancesOfDifferentUsersDoNotMeet)
    {
        QTemporaryDir userA;
        QTemporaryDir userB;
        TSingleInstance a(QStringLiteral("Horalog2EXE"), userA.path());
        TSingleInstance b(QStringLiteral("Horalog2EXE"), userB.path());
        EXPECT_TRUE(a.Claim());
        EXPECT_TRUE(b.Claim());
    }

} // namespace
} // namespace hl
