// The installer hand-over runs the given script with the file's path and
// reports whether it started.
#include "platform/installerlauncher.h"

#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    // The script writes its first argument to a .tmp file and then renames it, so seen appears
    // only when complete. QTRY_VERIFY polls because the script runs apart from the test. The space
    // in "my setup.sh" checks that the path arrives as one argument.
    TEST(InstallerLauncher, RunsTheScriptWithTheFilesPath)
    {
        QTemporaryDir dir;
        const QString script = dir.filePath(QStringLiteral("hand-over"));
        const QString seen = dir.filePath(QStringLiteral("seen"));
        {
            QFile f(script);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("#!/bin/sh\nprintf '%s' \"$1\" > \"" + seen.toUtf8() + ".tmp\" && mv \"" + seen.toUtf8()
                + ".tmp\" \"" + seen.toUtf8() + "\"\n");
        }
        QFile::setPermissions(script, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        const QString file = dir.filePath(QStringLiteral("my setup.sh"));
        EXPECT_TRUE(TScriptInstallerLauncher(script).Launch(file));
        QTRY_VERIFY(QFile::exists(seen));
        QFile f(seen);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(QString::fromUtf8(f.readAll()), file);
    }

    // Launch returns false both for a missing script and for an empty file without execute
    // permission.
    TEST(InstallerLauncher, AMissingOrNotExecutableScriptStartsNothing)
    {
        QTemporaryDir dir;
        const QString plain = dir.filePath(QStringLiteral("plain"));
        QFile f(plain);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        EXPECT_FALSE(TScriptInstallerLauncher(dir.filePath(QStringLiteral("missing"))).Launch(QStringLiteral("/x")));
        EXPECT_FALSE(TScriptInstallerLauncher(plain).Launch(QStringLiteral("/x")));
    }

} // namespace
} // namespace hl::test
