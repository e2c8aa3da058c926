/*
 * Tests TSingleInstance on a POSIX system. A first Claim wins, and a later one in the same folder
 * gives way and makes the first emit ActivationRequested. The lock ends with the object, a
 * leftover file at the server name does not block a start, and separate folders never meet.
 * FallbackFolder must return the per-user path under a base only when it is missing or is a real
 * 0700 directory of the caller, and must leave it with mode 0700. With a foreign runtime folder
 * and a symlinked fallback, Claim still succeeds and writes nothing through the link.
 */
#include "desktop/app/singleinstance.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <QDir>

#include <atomic>
#include <functional>
#include <iostream>
#include <optional>
#include <thread>
#include <vector>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hl {
namespace {

    // The later start blocks while it asks; it runs on its own thread so that the
    // running instance can answer from this thread's event loop.
    bool ClaimOnOtherThread(const QString& folder, int waitMs)
    {
        std::atomic<bool> result { true };
        std::atomic<bool> done { false };
        // The second instance is created, claims and is destroyed on the worker thread.
        std::thread later([&] {
            TSingleInstance second(QStringLiteral("Horalog2EXE"), folder);
            result = second.Claim(waitMs);
            done = true;
        });
        // Pumps this thread's event loop in slices of up to 20 ms so the first instance can answer
        // while the second waits; a bare join would leave it unable to answer.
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

        // Two later starts give one activation each, so the first instance keeps answering after
        // its first request.
        EXPECT_FALSE(ClaimOnOtherThread(dir.path(), 5000));
        EXPECT_EQ(activations.count(), 1);
        EXPECT_FALSE(ClaimOnOtherThread(dir.path(), 5000));
        EXPECT_EQ(activations.count(), 2);
    }

    TEST(SingleInstance, TheLockEndsWithTheInstance)
    {
        QTemporaryDir dir;
        {
            TSingleInstance first(QStringLiteral("Horalog2EXE"), dir.path());
            ASSERT_TRUE(first.Claim());
            // The lock file exists while the instance lives; once it is gone, a new instance in
            // the same folder claims again.
            EXPECT_TRUE(QFile::exists(first.LockFileName()));
        }
        TSingleInstance next(QStringLiteral("Horalog2EXE"), dir.path());
        EXPECT_TRUE(next.Claim());
    }

    TEST(SingleInstance, ASocketLeftByARunThatDiedDoesNotStopTheNextStart)
    {
        QTemporaryDir dir;
        TSingleInstance probe(QStringLiteral("Horalog2EXE"), dir.path());
        // An empty regular file at the server name, as a dead run would leave, is created before
        // any claim; the first must still claim and answer.
        QFile stale(probe.ServerName());
        ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
        stale.close();

        TSingleInstance first(QStringLiteral("Horalog2EXE"), dir.path());
        ASSERT_TRUE(first.Claim());
        QSignalSpy activations(&first, &TSingleInstance::ActivationRequested);
        EXPECT_FALSE(ClaimOnOtherThread(dir.path(), 5000));
        EXPECT_EQ(activations.count(), 1);
    }

    TEST(SingleInstance, InstancesOfDifferentUsersDoNotMeet)
    {
        QTemporaryDir userA;
        QTemporaryDir userB;
        // Each instance has its own folder, so both claims succeed.
        TSingleInstance a(QStringLiteral("Horalog2EXE"), userA.path());
        TSingleInstance b(QStringLiteral("Horalog2EXE"), userB.path());
        EXPECT_TRUE(a.Claim());
        EXPECT_TRUE(b.Claim());
    }

    // Returns nullopt only when unset, so RestoreEnv can tell unset from set-to-empty and put back
    // the exact state.
    std::optional<QByteArray> Env(const char* name)
    {
        return qEnvironmentVariableIsSet(name) ? std::optional<QByteArray>(qgetenv(name)) : std::nullopt;
    }

    void RestoreEnv(const char* name, const std::optional<QByteArray>& value)
    {
        if (value)
            qputenv(name, *value);
        else
            qunsetenv(name);
    }

    // The expected fallback path: the base plus a fixed prefix and the numeric uid, e.g. uid 1000
    // gives a name ending in "-1000".
    QString Fallback(const QTemporaryDir& tmp) { return tmp.path() + QStringLiteral("/horalog-%1").arg(::getuid()); }

    TEST(SingleInstance, TheFallbackFolderIsMadePrivateAndTakenOnlyWhenPrivate)
    {
        struct TCase {
            const char* Name;
            std::function<bool(const QString& folder)> Arrange; // false: cannot arrange here
            bool Taken;
        };
        // Each case stages the fallback path in a fresh temporary folder; only the missing and the
        // private folder are taken.
        const std::vector<TCase> cases = {
            { "missing", [](const QString&) { return true; }, true },
            { "private", [](const QString& f) { return ::mkdir(QFile::encodeName(f).constData(), 0700) == 0; }, true },
            { "open to others",
                [](const QString& f) {
                    return ::mkdir(QFile::encodeName(f).constData(), 0700) == 0
                        && ::chmod(QFile::encodeName(f).constData(), 0777) == 0;
                },
                false },
            { "a symlink to a private folder",
                [](const QString& f) {
                    const QString target = f + QStringLiteral("-target");
                    return ::mkdir(QFile::encodeName(target).constData(), 0700) == 0
                        && ::symlink(QFile::encodeName(target).constData(), QFile::encodeName(f).constData()) == 0;
                },
                false },
            { "a file",
                [](const QString& f) {
                    QFile file(f);
                    return file.open(QIODevice::WriteOnly);
                },
                false },
            // Made by another local user first: only the superuser can stage it.
            { "another user's",
                [](const QString& f) {
                    return ::mkdir(QFile::encodeName(f).constData(), 0700) == 0
                        && ::chown(QFile::encodeName(f).constData(), ::getuid() + 4242, ::getgid()) == 0;
                },
                false },
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            QTemporaryDir tmp;
            // A case whose staging fails, such as chown without root, is skipped with a note
            // instead of failing.
            if (!c.Arrange(Fallback(tmp))) {
                std::cout << "[ NOTE ] case \"" << c.Name << "\" cannot be staged without root" << std::endl;
                continue;
            }
            const QString got = TSingleInstance::FallbackFolder(tmp.path());
            EXPECT_EQ(got, c.Taken ? Fallback(tmp) : QString());
            if (c.Taken) {
                // lstat reads the path itself, not a link target. Masking with 07777 keeps the
                // permission and special bits, which must be exactly 0700, so a missing folder
                // must be created that way.
                struct stat st { };
                ASSERT_EQ(::lstat(QFile::encodeName(got).constData(), &st), 0);
                EXPECT_EQ(st.st_mode & 07777, 0700u);
            }
        }
    }

    // Without a usable runtime folder and with a hostile fallback, the start
    // goes on without single instance and leaves nothing in the trap.
    TEST(SingleInstance, AnUnsafeFallbackSkipsTheSingleInstance)
    {
        QTemporaryDir tmp;
        // Both the runtime folder and Qt's own fallback for it belong to
        // someone else.
        const struct passwd* pw = ::getpwuid(::getuid());
        ASSERT_NE(pw, nullptr);
        const QString runtime = tmp.path() + QStringLiteral("/runtime");
        // Both folders are made and handed to another uid. If either step fails, which happens
        // without root, the whole test is skipped.
        for (const QString& foreign :
            { runtime, tmp.path() + QStringLiteral("/runtime-") + QString::fromLocal8Bit(pw->pw_name) })
            if (::mkdir(QFile::encodeName(foreign).constData(), 0700) != 0
                || ::chown(QFile::encodeName(foreign).constData(), ::getuid() + 4242, ::getgid()) != 0)
                GTEST_SKIP() << "a runtime folder of another user can only be staged by root";
        const QString trap = tmp.path() + QStringLiteral("/trap");
        ASSERT_EQ(::mkdir(QFile::encodeName(trap).constData(), 0700), 0);
        // The fallback path is a link into trap, so anything created through it would show up
        // there.
        ASSERT_EQ(::symlink(QFile::encodeName(trap).constData(), QFile::encodeName(Fallback(tmp)).constData()), 0);

        const std::optional<QByteArray> oldRuntime = Env("XDG_RUNTIME_DIR");
        const std::optional<QByteArray> oldTmp = Env("TMPDIR");
        // Both variables are redirected at the staged folders and put back before any check runs,
        // so a failed check leaves the environment as it was.
        qputenv("XDG_RUNTIME_DIR", QFile::encodeName(runtime));
        qputenv("TMPDIR", QFile::encodeName(tmp.path()));
        // With these folders the default folder must come back empty.
        const QString folder = TSingleInstance::DefaultFolder();
        TSingleInstance instance;
        // Claim still succeeds: the start goes on without single instance.
        const bool first = instance.Claim(100);
        RestoreEnv("XDG_RUNTIME_DIR", oldRuntime);
        RestoreEnv("TMPDIR", oldTmp);

        EXPECT_EQ(folder, QString());
        EXPECT_TRUE(first);
        EXPECT_TRUE(QDir(trap).isEmpty());
    }

} // namespace
} // namespace hl
