/*
 * Runs real programs from /bin and /usr/bin to test the process helpers. ExecAndWait blocks and
 * returns the child's exit code. ExecProgram starts a child and returns before the child ends.
 * Both raise EOSError when the program cannot be found.
 */
#include "platform/process.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace hl {
namespace {

    TEST(Process, ExecAndWaitReturnsTheExitCode)
    {
        EXPECT_EQ(ExecAndWait(QStringLiteral("/bin/sh"), { QStringLiteral("-c"), QStringLiteral("exit 3") }), 3);
        EXPECT_EQ(ExecAndWait(QStringLiteral("/bin/true"), {}), 0);
    }

    TEST(Process, ArgumentsAreNotSplitOrInterpreted)
    {
        QTemporaryDir dir;
        // The name holds a space and a semicolon. If touch creates exactly this path, each list
        // item reached the program as one argument, with no shell splitting or interpreting it.
        const QString target = dir.filePath(QStringLiteral("a b; rm -rf x"));
        EXPECT_EQ(ExecAndWait(QStringLiteral("/usr/bin/touch"), { target }), 0);
        EXPECT_TRUE(QFile::exists(target));
    }

    TEST(Process, AMissingProgramRaises)
    {
        EXPECT_THROW(ExecAndWait(QStringLiteral("/nonexistent/hlservice"), {}), EOSError);
        EXPECT_THROW(ExecProgram(QStringLiteral("/nonexistent/hlservice"), {}), EOSError);
    }

    TEST(Process, ExecProgramReturnsAtOnce)
    {
        QTemporaryDir dir;
        const QString marker = dir.filePath(QStringLiteral("done"));
        // With sh -c, the first word after the script becomes $0. So the marker path is what the
        // script touches after sleeping 0.2 seconds.
        ExecProgram(
            QStringLiteral("/bin/sh"), { QStringLiteral("-c"), QStringLiteral("sleep 0.2; touch \"$0\""), marker });
        // This is checked at once, before the child's sleep can have ended.
        EXPECT_FALSE(QFile::exists(marker));
        // The program did start and runs on by itself; the folder stays until it is done.
        EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(marker); }, 10000));
    }

    TEST(Process, UserNameIsKnown) { EXPECT_FALSE(GetWindowsUserName().isEmpty()); }

} // namespace
} // namespace hl
