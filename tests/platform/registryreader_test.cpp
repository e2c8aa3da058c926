/*
 * Tests the form of TRegistryReader where every call names its key, so a const reader serves all
 * lookups. Each ini section is one key, and key names match whatever their case. A section path
 * that is only a prefix of deeper sections does not count as a key.
 */
#include "platform/registryreader.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace hl {
namespace {

    TEST(RegistryReader, KeysAreSectionsAndValuesAreReadWhateverTheSpelling)
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("Registry.ini"));
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("[Software\\Vollmark Business Solution\\Hora Log]\n"
                    "DBPath=/data/v1\n"
                    "[Software\\Vollmark Business Solution\\Hora Log\\Calendar]\n"
                    "Morning=8\n"
                    "SatFlag=1\n");
        }
        const TRegistryReader reg(file);
        const QString key = QStringLiteral("\\Software\\Vollmark Business Solution\\Hora Log");
        EXPECT_TRUE(reg.KeyExists(key));
        // All lower case and without the leading backslash, this still names the Calendar section.
        EXPECT_TRUE(reg.KeyExists(QStringLiteral("software\\vollmark business solution\\hora log\\calendar")));
        // A parent path with no section of its own is not a key, even though the deeper keys start
        // with it.
        EXPECT_FALSE(reg.KeyExists(QStringLiteral("Software\\Vollmark Business Solution")));
        EXPECT_EQ(reg.ReadString(key, QStringLiteral("DBPath")), QStringLiteral("/data/v1"));
        EXPECT_EQ(reg.ReadInteger(key + QStringLiteral("\\Calendar"), QStringLiteral("Morning")), 8);
        EXPECT_TRUE(reg.ReadBool(key + QStringLiteral("\\Calendar"), QStringLiteral("SatFlag")));
        // Morning belongs to the Calendar key only, not to its parent.
        EXPECT_FALSE(reg.ValueExists(key, QStringLiteral("Morning")));
        // The third argument is what comes back when the value is absent.
        EXPECT_EQ(reg.ReadString(key, QStringLiteral("Missing"), QStringLiteral("def")), QStringLiteral("def"));

        const TRegistryReader none(dir.filePath(QStringLiteral("absent.ini")));
        EXPECT_FALSE(none.KeyExists(key));
        EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("absent.ini")))); // reading creates nothing
    }

} // namespace
} // namespace hl
