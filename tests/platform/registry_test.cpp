/*
 * Tests TRegistryReader over an ini file whose sections stand for registry keys. OpenKeyReadOnly
 * makes one key current, the Read calls look up values in it and give std::nullopt when there is
 * none, and CloseKey drops the key. A missing file reads as having no keys and is left uncreated.
 */
#include "platform/registry.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace hl {
namespace {

    class RegistryReader : public ::testing::Test {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE(fDir.isValid());
            file = fDir.filePath(QStringLiteral("Registry.ini"));
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            // The second section is spelled in lower case, so opening it with mixed case shows
            // that key names match whatever their case. Reading "user" for the stored User does
            // the same for value names.
            f.write("[Software\\Vendor\\App]\nUser=anna\nCount=12\nText=abc\nFlag=0\nOn=-1\n"
                    "[software\\vendor\\app\\Calendar]\nMorning= 7 \n");
        }
        QTemporaryDir fDir;
        QString file;
    };

    TEST_F(RegistryReader, ReadsTheValuesOfAnOpenKey)
    {
        TRegistryReader reg(file);
        ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("\\Software\\Vendor\\App")));
        EXPECT_EQ(reg.ReadString(QStringLiteral("user")), QStringLiteral("anna"));
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("Count")), 12);
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("Text")), std::nullopt);
        EXPECT_EQ(reg.ReadBool(QStringLiteral("Flag")), false);
        EXPECT_EQ(reg.ReadBool(QStringLiteral("On")), true);
        EXPECT_EQ(reg.ReadString(QStringLiteral("Missing")), std::nullopt);
        // Morning lives only in the Calendar subkey, so a key does not see the values of its
        // subkeys.
        EXPECT_FALSE(reg.ValueExists(QStringLiteral("Morning")));

        // Forward slashes, no leading separator and a trailing slash still find the same section.
        // The stored " 7 " then reads as the integer 7, with its spaces ignored.
        ASSERT_TRUE(reg.OpenKeyReadOnly(QStringLiteral("Software/Vendor/App/Calendar/")));
        EXPECT_EQ(reg.ReadInteger(QStringLiteral("Morning")), 7);
        EXPECT_FALSE(reg.OpenKeyReadOnly(QStringLiteral("\\Software\\Vendor\\Other")));
        // After CloseKey, a value that existed in the earlier key reads as std::nullopt.
        reg.CloseKey();
        EXPECT_EQ(reg.ReadString(QStringLiteral("User")), std::nullopt);
    }

    TEST_F(RegistryReader, AMissingFileHasNoKeysAndIsNotCreated)
    {
        const QString missing = fDir.filePath(QStringLiteral("none/Registry.ini"));
        TRegistryReader reg(missing);
        EXPECT_FALSE(reg.OpenKeyReadOnly(QStringLiteral("\\Software\\Vendor\\App")));
        EXPECT_EQ(reg.ReadString(QStringLiteral("User")), std::nullopt);
        // Constructing and querying the reader leaves the missing path absent.
        EXPECT_FALSE(QFileInfo::exists(missing));
    }

    TEST(RegistryFile, LiesBesideHoralogIni)
    {
        EXPECT_EQ(QFileInfo(RegistryIniFileName()).absolutePath(), QFileInfo(HoralogIniFileName()).absolutePath());
        EXPECT_EQ(QFileInfo(RegistryIniFileName()).fileName(), QStringLiteral("Registry.ini"));
    }

} // namespace
} // namespace hl
