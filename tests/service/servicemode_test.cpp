/*
 * Tests how the service program's command line becomes a TServiceStart. The keyword picks mode,
 * flags, caption, first log line and progress maximum, and the next argument picks the database
 * folder and file. The temp and backup file names are derived from that folder, the backup name
 * also from the fixed time kNow. The tests cover exact-case keywords, argument counts, existing
 * and missing files and folders, relative paths, the [DATABASEDIR] token read from an ini file,
 * and ReadStoredDBVersion on real, missing and junk files.
 */
#include "service/servicemode.h"

#include "core/db.h"
#include "platform/inifile.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace hl {
namespace {

    // Fixed time whose yyMMddHHmmss form, 260317090507, appears in every derived backup name.
    const QDateTime kNow(QDate(2026, 3, 17), QTime(9, 5, 7));

    class ServiceCommandLine : public ::testing::Test {
    protected:
        // fRoot ends with '/', so paths are formed by plain concatenation.
        void SetUp() override
        {
            ASSERT_TRUE(fDir.isValid());
            fRoot = fDir.path() + u'/';
        }
        QString fRoot;
        QTemporaryDir fDir;
    };

    // Keywords must match in exact case with no leading space; the argument count must fit the
    // keyword (MigrateHoralogV1 needs an old folder as well); an empty or blank path fails too.
    TEST_F(ServiceCommandLine, WrongCommandLinesAreStartErrors)
    {
        const QString db = fRoot + QStringLiteral("Horalog.sdb");
        const QList<QStringList> cases = {
            {},
            { QStringLiteral("Reorg") },
            { QStringLiteral("reorg"), db },
            { QStringLiteral("REORG"), db },
            { QStringLiteral("installhoralog"), db },
            { QStringLiteral("Unknown"), db },
            { QStringLiteral("Reorg"), db, db, db },
            { QStringLiteral("InstallHoralog"), db, db, db },
            { QStringLiteral("MigrateHoralogV1"), db },
            { QStringLiteral("MigrateHoralogV1") },
            { QStringLiteral(" Reorg"), db },
            { QStringLiteral("InstallHoralog"), QString() },
            { QStringLiteral("InstallDemoHoralog"), QStringLiteral(" ") },
            { QStringLiteral("Rename"), QString() },
            { QStringLiteral("MigrateHoralogV1"), QString(), fRoot },
        };
        for (const QStringList& args : cases) {
            // Names the failing argument list in the test output.
            SCOPED_TRACE(args.join(u'|').toStdString());
            EXPECT_TRUE(ParseServiceCommandLine(args, kNow).StartError);
        }
    }

    TEST_F(ServiceCommandLine, KeywordsSetModeFlagsCaptionAndFirstLine)
    {
        struct Case {
            QString Keyword;
            TServiceMode Mode;
            bool Migrate, Demo;
            QString Caption, FirstLine;
            int ProgressMax;
        };
        // fRoot holds no database, so the stored version reads as 0 and is shown in the locale's
        // format with two decimals.
        const QString migrateCaption = QStringLiteral("  Database migration from version %1 to version 2.0")
                                           .arg(QLocale().toString(0.0, 'f', 2));
        // Rename and InstallDemoHoralog expect a progress maximum of 3, the others 2; only Migrate
        // sets the migrate flag and only the demo install sets InstallDemo.
        const QList<Case> cases = {
            { QStringLiteral("Reorg"), _InitReorgMigrate, false, false, QStringLiteral("  Reorganize Database"),
                QStringLiteral("Initialize..."), 2 },
            { QStringLiteral("Rename"), _ReName, false, false, QStringLiteral("  Rename Database Directory"),
                QStringLiteral("Start..."), 3 },
            { QStringLiteral("InstallHoralog"), _Install, false, false, QStringLiteral("  Create Database"),
                QStringLiteral("Start..."), 2 },
            { QStringLiteral("InstallDemoHoralog"), _Install, false, true, QStringLiteral("  Create Database"),
                QStringLiteral("Start..."), 3 },
            { QStringLiteral("Migrate"), _InitReorgMigrate, true, false, migrateCaption,
                QStringLiteral("Initialize..."), 2 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Keyword.toStdString());
            const TServiceStart s = ParseServiceCommandLine({ c.Keyword, fRoot }, kNow);
            EXPECT_FALSE(s.StartError);
            EXPECT_EQ(s.Mode, c.Mode);
            EXPECT_EQ(s.MigrateFlag, c.Migrate);
            EXPECT_EQ(s.InstallDemo, c.Demo);
            EXPECT_EQ(s.Caption, c.Caption);
            EXPECT_EQ(s.FirstLogLine, c.FirstLine);
            EXPECT_EQ(s.ProgressMax, c.ProgressMax);
        }

        // The swap process keeps the backup name the reorganisation announced; anything
        // but a plain backup file name is ignored.
        const QStringList names
            = { QStringLiteral("Back_261212233104_HL.sdb"), QStringLiteral("../Back_261212233104_HL.sdb"),
                  QStringLiteral("Horalog.sdb"), QStringLiteral("/tmp/Back_261212233104_HL.sdb") };
        // Only names[0], a bare backup name, is kept as given inside the folder; a relative path,
        // another file name or an absolute path falls back to Back_<stamp>_HL.sdb.
        for (const QString& name : names) {
            SCOPED_TRACE(name.toStdString());
            const TServiceStart r = ParseServiceCommandLine({ QStringLiteral("Rename"), fRoot, name }, kNow);
            EXPECT_FALSE(r.StartError);
            EXPECT_EQ(r.BackupDBFileName,
                name == names[0]
                    ? fRoot + name
                    : fRoot + QStringLiteral("Back_%1_HL.sdb").arg(kNow.toString(QStringLiteral("yyMMddHHmmss"))));
        }

        // The old folder gets a trailing '/' in DBV1Path, and the caption names the fixed source
        // version 1.12 rather than one read from a file.
        const TServiceStart v1 = ParseServiceCommandLine(
            { QStringLiteral("MigrateHoralogV1"), fRoot, fRoot + QStringLiteral("old") }, kNow);
        EXPECT_FALSE(v1.StartError);
        EXPECT_EQ(v1.Mode, _MigrateV1_12);
        EXPECT_TRUE(v1.MigrateFlag);
        EXPECT_EQ(v1.DBV1Path, fRoot + QStringLiteral("old/"));
        EXPECT_EQ(v1.Caption, QStringLiteral("  Database migration from version 1.12 to version 2.0"));
        EXPECT_EQ(v1.FirstLogLine, QStringLiteral("Initialize..."));
    }

    TEST_F(ServiceCommandLine, FolderAndFileRules)
    {
        // An existing folder holding an existing file named Other.sdb, so the cases can tell
        // existing from missing files and folders.
        QDir(fRoot).mkpath(QStringLiteral("existing"));
        QFile f(fRoot + QStringLiteral("existing/Other.sdb"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        struct Case {
            QString Arg, Path, File;
        };
        const QList<Case> cases = {
            // An existing file is the database, whatever its name.
            { fRoot + QStringLiteral("existing/Other.sdb"), fRoot + QStringLiteral("existing/"),
                fRoot + QStringLiteral("existing/Other.sdb") },
            // A folder with its delimiter, existing or not.
            { fRoot + QStringLiteral("existing/"), fRoot + QStringLiteral("existing/"),
                fRoot + QStringLiteral("existing/Horalog.sdb") },
            { fRoot + QStringLiteral("new/deep/"), fRoot + QStringLiteral("new/deep/"),
                fRoot + QStringLiteral("new/deep/Horalog.sdb") },
            // An existing folder without its delimiter is still that folder.
            { fRoot + QStringLiteral("existing"), fRoot + QStringLiteral("existing/"),
                fRoot + QStringLiteral("existing/Horalog.sdb") },
            // A file that does not exist: its folder, the name is dropped.
            { fRoot + QStringLiteral("existing/Missing.sdb"), fRoot + QStringLiteral("existing/"),
                fRoot + QStringLiteral("existing/Horalog.sdb") },
        };
        // Temp and backup names derive from the resolved folder in every case, whatever the
        // argument named.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Arg.toStdString());
            const TServiceStart s = ParseServiceCommandLine({ QStringLiteral("InstallHoralog"), c.Arg }, kNow);
            EXPECT_EQ(s.DBPath, c.Path);
            EXPECT_EQ(s.DatabaseFileName, c.File);
            EXPECT_EQ(s.TempDBFileName, c.Path + QStringLiteral("TempHL.sdb"));
            EXPECT_EQ(s.BackupDBFileName, c.Path + QStringLiteral("Back_260317090507_HL.sdb"));
        }
    }

    // The working directory is restored before any EXPECT runs, so a failing check never leaves it
    // changed for later tests.
    TEST_F(ServiceCommandLine, RelativeArgumentsAreTakenFromTheCurrentFolder)
    {
        const QString old = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(fRoot));
        // The expectations are built from QDir::currentPath() after the change, not from fRoot.
        const QString cwd = QDir::currentPath() + u'/';
        const TServiceStart s
            = ParseServiceCommandLine({ QStringLiteral("InstallHoralog"), QStringLiteral("demo/") }, kNow);
        const TServiceStart bare
            = ParseServiceCommandLine({ QStringLiteral("InstallHoralog"), QStringLiteral("x.sdb") }, kNow);
        QDir::setCurrent(old);
        EXPECT_EQ(s.DBPath, cwd + QStringLiteral("demo/"));
        // x.sdb does not exist, so only its folder is kept and the file name falls back to
        // Horalog.sdb.
        EXPECT_EQ(bare.DBPath, cwd);
        EXPECT_EQ(bare.DatabaseFileName, cwd + QStringLiteral("Horalog.sdb"));
    }

    TEST_F(ServiceCommandLine, DatabaseDirTokenReadsTheIniFile)
    {
        const QString ini = fRoot + QStringLiteral("cfg/Horalog.ini");
        // The stored folder has no trailing '/'; the parsed DBPath gains one.
        TIniFile(ini).WriteString(QStringLiteral("DBSLPath"), fRoot + QStringLiteral("data"));
        TServiceStart s
            = ParseServiceCommandLine({ QStringLiteral("Rename"), QStringLiteral("[DATABASEDIR]") }, kNow, ini);
        EXPECT_FALSE(s.StartError);
        EXPECT_EQ(s.DBPath, fRoot + QStringLiteral("data/"));
        EXPECT_EQ(s.DatabaseFileName, fRoot + QStringLiteral("data/Horalog.sdb"));

        // Without the key: the default database folder.
        s = ParseServiceCommandLine(
            { QStringLiteral("Rename"), QStringLiteral("[DATABASEDIR]") }, kNow, fRoot + QStringLiteral("none.ini"));
        EXPECT_EQ(s.DBPath, DefaultDatabaseFolder() + u'/');
    }

    // A Control table with one Version row is enough for ReadStoredDBVersion.
    TEST_F(ServiceCommandLine, MigrateCaptionShowsTheStoredVersion)
    {
        const QString db = fRoot + QStringLiteral("Horalog.sdb");
        {
            TDatabase d;
            d.open(db, TDatabase::OpenMode::ReadWriteCreate);
            d.execScript(QStringLiteral("CREATE TABLE Control (CtrlName TEXT PRIMARY KEY, UserName TEXT, CtrlVal TEXT);"
                                        "INSERT INTO Control(CtrlName, CtrlVal) VALUES('Version', '1.5')"));
        }
        EXPECT_DOUBLE_EQ(ReadStoredDBVersion(db), 1.5);
        const TServiceStart s = ParseServiceCommandLine({ QStringLiteral("Migrate"), db }, kNow);
        EXPECT_EQ(s.Caption,
            QStringLiteral("  Database migration from version %1 to version 2.0").arg(QLocale().toString(1.5, 'f', 2)));
        EXPECT_EQ(s.DatabaseFileName, db);
    }

    // A missing file reads as 0 and is not created by the read; a file of plain bytes also reads
    // as 0.
    TEST_F(ServiceCommandLine, UnreadableVersionsCountAsZeroAndCreateNothing)
    {
        const QString missing = fRoot + QStringLiteral("Missing.sdb");
        EXPECT_EQ(ReadStoredDBVersion(missing), 0);
        EXPECT_FALSE(QFile::exists(missing));
        QFile junk(fRoot + QStringLiteral("junk.sdb"));
        ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
        junk.write("not a database at all, just some bytes");
        junk.close();
        EXPECT_EQ(ReadStoredDBVersion(junk.fileName()), 0);
    }

} // namespace
} // namespace hl
