// The installer is handed over as the program ends: its folder must outlive
// the program's process, not go with it.

#include "sync/updateinstaller.h"

#include <QFile>
#include <QScopeGuard>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <cstdlib>

namespace hl::test {
namespace {

    TEST(UpdateFolderDeathTest, ADownloadOutlivesTheProgramThatMadeIt)
    {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        QStandardPaths::setTestModeEnabled(true);
        const auto realPaths = qScopeGuard([] { QStandardPaths::setTestModeEnabled(false); });
        const QString name = QStringLiteral("/HoralogSetup-outlives.run");
        // A program of its own downloads and ends the normal way.
        EXPECT_EXIT(
            {
                QFile file(TUpdateInstaller::DownloadFolder() + name);
                const bool written = file.open(QIODevice::WriteOnly) && file.write("setup") == 5;
                file.close();
                std::exit(written ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
        const QString folder = TUpdateInstaller::DownloadFolder();
        ASSERT_FALSE(folder.isEmpty());
        EXPECT_TRUE(folder.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)));
        EXPECT_EQ(
            QFile::permissions(folder) & (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
            QFile::Permissions());
        EXPECT_TRUE(QFile::exists(folder + name));
        QFile::remove(folder + name);
    }

} // namespace
} // namespace hl::test
