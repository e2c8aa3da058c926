/*
 * Tests TIniFile reading and writing keys in the section with the empty name "[]", or in a named
 * section when one is given, and the two path functions built from QStandardPaths. Reads fall back
 * to defaults for a missing file or key. Writes create the file and its folders with owner-only
 * modes, keep every other line, and refuse control characters without touching the file. Each
 * fixture test uses its own temporary folder.
 */
#include "platform/inifile.h"

#include <QFile>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace hl {
namespace {

    // EXPECT instead of ASSERT, because gtest's ASSERT macros cannot be used in a function that
    // returns a value.
    QString ReadAll(const QString& path)
    {
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return QString::fromUtf8(f.readAll());
    }

    void WriteAll(const QString& path, const QByteArray& data)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    // Returns the permission bits, or 0 when stat fails.
    unsigned Mode(const QString& path)
    {
        struct stat st { };
        return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & 07777 : 0;
    }

    class IniFileTest : public ::testing::Test {
    protected:
        QTemporaryDir dir;
        QString Path(const QString& name = QStringLiteral("Horalog.ini")) const { return dir.filePath(name); }
    };

    TEST(IniFilePaths, FollowTheStandardLocations)
    {
        EXPECT_EQ(HoralogIniFileName(),
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) + "/Horalog/Horalog.ini");
        EXPECT_EQ(DefaultDatabaseFolder(),
            QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) + "/Vollmark Datavell/Horalog");
    }

    TEST_F(IniFileTest, MissingFileGivesDefaults)
    {
        const TIniFile ini(Path());
        EXPECT_FALSE(ini.Exists());
        EXPECT_EQ(ini.ReadString("DBSLPath", "dflt"), "dflt");
        EXPECT_TRUE(ini.ReadBool("InstallFlag", true));
        // With the file missing, ReadBool gives back whatever default it is passed.
        EXPECT_FALSE(ini.ReadBool("InstallFlag", false));
        EXPECT_FALSE(ini.ValueExists("DBSLPath"));
    }

    TEST_F(IniFileTest, ReadsKeysOfTheEmptySectionOnly)
    {
        // The byte-order mark and CRLF endings are accepted. The comment line is skipped. The key
        // matches regardless of case and surrounding blanks. Only the first '=' splits key from
        // value, so "/data/a=b" stays whole. The quotes are stripped and the blanks inside them
        // kept.
        WriteAll(Path(),
            "\xEF\xBB\xBF[Other]\r\nDBSLPath=wrong\r\n[]\r\n; note\r\n dbslpath = /data/a=b \r\n"
            "InstallFlag=1\r\nQuoted=\"  x  \"\r\n");
        const TIniFile ini(Path());
        EXPECT_EQ(ini.ReadString("DBSLPath"), "/data/a=b");
        // The section name matches regardless of case: "other" finds [Other].
        EXPECT_EQ(ini.ReadString("DBSLPath", {}, "other"), "wrong");
        EXPECT_TRUE(ini.ReadBool("InstallFlag", false));
        EXPECT_EQ(ini.ReadString("Quoted"), "  x  ");
    }

    // Any integer other than 0 counts as true, including the hex form "$10". Text that is not a
    // number, such as "yes", or an empty value gives the default.
    TEST_F(IniFileTest, BooleansAndIntegers)
    {
        TIniFile ini(Path());
        const struct {
            const char* text;
            bool def;
            bool expected;
        } cases[] = {
            { "0", true, false },
            { "1", false, true },
            { "-1", false, true },
            { "2", false, true },
            { "$10", false, true },
            { "yes", true, true },
            { "yes", false, false },
            { "", true, true },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            ini.WriteString("InstallFlag", c.text);
            EXPECT_EQ(ini.ReadBool("InstallFlag", c.def), c.expected);
        }
        ini.WriteInteger("N", -42);
        EXPECT_EQ(ini.ReadInteger("N", 7), -42);
        ini.WriteString("N", "$1F");
        // A leading '$' marks hex: $1F is 1×16 + 15 = 31.
        EXPECT_EQ(ini.ReadInteger("N", 7), 31);
        ini.WriteBool("B", true);
        EXPECT_EQ(ini.ReadString("B"), "1");
        ini.WriteBool("B", false);
        EXPECT_EQ(ini.ReadString("B"), "0");
    }

    TEST_F(IniFileTest, WriteCreatesFolderAndKeepsOtherLines)
    {
        const QString path = dir.filePath("sub/deeper/Horalog.ini");
        TIniFile ini(path);
        ini.WriteString("DBSLPath", "/home/x/Daten");
        EXPECT_EQ(ReadAll(path), "[]\nDBSLPath=/home/x/Daten\n");

        WriteAll(path, "[Keep]\nA=1\n\n[]\nDBSLPath=old\nDBSLPath1=p1\n\n[Tail]\nZ=9\n");
        ini.WriteString("DBSLPath", "new");
        ini.WriteString("InstallFlag", "0");
        ini.WriteString("dbslpath1", "P1");
        // A key written again replaces its line in place under the new spelling. A new key goes at
        // the end of the [] section, before the blank line, and other sections stay untouched.
        EXPECT_EQ(ReadAll(path), "[Keep]\nA=1\n\n[]\nDBSLPath=new\ndbslpath1=P1\nInstallFlag=0\n\n[Tail]\nZ=9\n");
        ini.DeleteKey("InstallFlag");
        ini.DeleteKey("Missing");
        EXPECT_FALSE(ini.ValueExists("InstallFlag"));
        EXPECT_EQ(ini.ReadString("Z", {}, "Tail"), "9");
    }

    TEST_F(IniFileTest, EmptySectionAppendedAfterOtherSections)
    {
        WriteAll(Path(), "[Keep]\nA=1\n");
        TIniFile ini(Path());
        ini.WriteString("DBSLPath", "d");
        // When other sections exist, the [] section is appended after a blank line.
        EXPECT_EQ(ReadAll(Path()), "[Keep]\nA=1\n\n[]\nDBSLPath=d\n");
        EXPECT_EQ(ini.ReadString("A", {}, "Keep"), "1");
    }

    TEST_F(IniFileTest, UnicodeValuesRoundTrip)
    {
        TIniFile ini(Path());
        ini.WriteString("DBSLPath", QStringLiteral("/home/jörg/Zeiterfassung €"));
        EXPECT_EQ(TIniFile(Path()).ReadString("DBSLPath"), QStringLiteral("/home/jörg/Zeiterfassung €"));
    }

    TEST_F(IniFileTest, UnwritableFileRaises)
    {
        WriteAll(Path("blocker"), "x");
        // "blocker" is a file where a folder is needed, so the write throws std::runtime_error.
        TIniFile ini(dir.filePath("blocker/Horalog.ini"));
        EXPECT_THROW(ini.WriteString("DBSLPath", "x"), std::runtime_error);
    }

    TEST_F(IniFileTest, ControlCharactersInAValueAreRefusedAndChangeNothing)
    {
        TIniFile ini(Path());
        ini.WriteString(QStringLiteral("DBSLPath"), QStringLiteral("/data/"));
        const QString before = ReadAll(Path());
        // Newline, CR, tab, U+0085 and NUL each throw, whether in a value or a key, and the file
        // stays byte for byte as before.
        const QStringList values = { QStringLiteral("/tmp/x\n[Cloud]\nKey=evil/"), QStringLiteral("/tmp/x\r/"),
            QStringLiteral("a\tb"), QString(QChar(0x85)), QStringLiteral("nul") + QChar(0) };
        for (const QString& v : values) {
            SCOPED_TRACE(v.toStdString());
            EXPECT_THROW(ini.WriteString(QStringLiteral("DBSLPath"), v), std::runtime_error);
            EXPECT_EQ(ReadAll(Path()), before);
        }
        EXPECT_THROW(ini.WriteString(QStringLiteral("A\nB"), QStringLiteral("x")), std::runtime_error);
        EXPECT_EQ(ini.ReadString(QStringLiteral("DBSLPath")), QStringLiteral("/data/"));
        // Other unusual characters are fine.
        ini.WriteString(QStringLiteral("DBSLPath"), QStringLiteral("/Daten/Zeiterfassung ä €/"));
        EXPECT_EQ(ini.ReadString(QStringLiteral("DBSLPath")), QStringLiteral("/Daten/Zeiterfassung ä €/"));
    }

    TEST_F(IniFileTest, TheFileIsReadableByItsOwnerOnly)
    {
        // The folders made for it are the owner's too, whatever the umask:
        // they hold the cloud account's key.
        const mode_t umaskBefore = ::umask(022);
        TIniFile ini(Path(QStringLiteral("config/Horalog/Horalog.ini")));
        ini.WriteString(QStringLiteral("InstallFlag"), QStringLiteral("0"));
        ::umask(umaskBefore);
        EXPECT_EQ(Mode(ini.FileName()), 0600u);
        EXPECT_EQ(Mode(Path(QStringLiteral("config/Horalog"))), 0700u);
        EXPECT_EQ(Mode(Path(QStringLiteral("config"))), 0700u);
        // A file made open to others by an older version is closed on the next write.
        WriteAll(Path(), "[]\nA=1\n");
        QFile::setPermissions(
            Path(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
        // The write resets a 0644 file to 0600 and keeps its existing content.
        TIniFile(Path()).WriteString(QStringLiteral("B"), QStringLiteral("2"));
        EXPECT_EQ(Mode(Path()), 0600u);
        EXPECT_EQ(ReadAll(Path()), QStringLiteral("[]\nA=1\nB=2\n"));
    }

} // namespace
} // namespace hl
