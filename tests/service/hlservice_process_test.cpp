// The built hlservice program, run as Horalog runs it: real processes on
// temporary folders, unattended, on Qt's offscreen platform, with its own
// configuration and data folders so the user's Horalog.ini is never touched.
#include "core/db.h"
#include "core/encodings.h"
#include "core/users.h"
#include "crypto/wincrypto.h"
#include "hlserviceprocess.h"
#include "platform/inifile.h"
#include "servicefiles.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace hl {
namespace {

    using test::HLServiceProcess;
    using test::ReadFile;
    using test::TRun;
    using test::WriteDatabase;
    using test::WriteFile;

    // The text the program prints to standard error when a command line names no job it runs this
    // way; every case below must print it.
    const QString kStartError
        = QStringLiteral("This Application is a service application and must be started directly by Horalog");

    TEST_F(HLServiceProcess, WrongCommandLinesShowTheStartErrorAndTouchNothing)
    {
        // Writing the ini entry before the snapshot makes the ini file part of it, so a run that
        // rewrote DBSLPath would show up as a changed file.
        TIniFile(IniFile()).WriteString(QStringLiteral("DBSLPath"), root + QStringLiteral("work/"));
        WriteFile(root + QStringLiteral("work/Horalog.sdb"), "A");
        const auto before = Snapshot();
        const QString db = root + QStringLiteral("work/Horalog.sdb");
        // The cases cover no arguments at all, a job without its argument, a job in other letters
        // with a stray argument, too many arguments, an empty argument, and a Rename whose third
        // argument is a backup name instead of a temporary database.
        const QList<QStringList> cases = {
            {},
            { QStringLiteral("Reorg") },
            { QStringLiteral("reorg"), QStringLiteral("x") },
            { QStringLiteral("InstallHoralog"), db, db, db },
            { QStringLiteral("MigrateHoralogV1"), QStringLiteral("a") },
            { QStringLiteral("InstallHoralog"), QString() },
            { QStringLiteral("Reorg"), QString() },
            { QStringLiteral("Reorg"), db, db, db },
            // The swap takes only a temporary database of a rebuild's own.
            { QStringLiteral("Rename"), root + QStringLiteral("work/"), QStringLiteral("Back_250101120000_HL.sdb"),
                QStringLiteral("Horalog.sdb") },
        };
        for (const QStringList& args : cases) {
            // Each failure is labelled with the joined arguments, so the case that broke can be
            // told apart; the empty command line gives an empty label.
            SCOPED_TRACE(args.join(u' ').toStdString());
            const TRun r = Run(args);
            ASSERT_TRUE(r.Finished);
            // A script learns that nothing was done.
            EXPECT_EQ(r.ExitCode, 2);
            EXPECT_TRUE(r.StdErr.contains(kStartError)) << r.StdErr.toStdString();
            // Snapshot compares every file below the root but the runtime folder, byte for byte,
            // so even a created empty folder or log would fail here.
            EXPECT_EQ(Snapshot(), before);
        }
    }

    TEST_F(HLServiceProcess, InstallDemoCreatesASoundDemoDatabase)
    {
        // An existing folder, given without its delimiter.
        const QString dir = root + QStringLiteral("demo");
        ASSERT_TRUE(QDir(root).mkpath(QStringLiteral("demo")));
        // The date is taken before and after the run, so a run that crosses midnight still matches
        // one of the two Mondays computed below.
        const QDate dayBefore = QDate::currentDate();
        const TRun r = Run({ QStringLiteral("InstallDemoHoralog"), dir });
        const QDate dayAfter = QDate::currentDate();
        ASSERT_TRUE(r.Finished);
        EXPECT_EQ(r.ExitCode, 0);
        EXPECT_TRUE(r.StdErr.contains(QStringLiteral("Demo-Database will be built"))) << r.StdErr.toStdString();
        const QString file = dir + QStringLiteral("/Horalog.sdb");

        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"), { file, QStringLiteral("PRAGMA integrity_check") });
        // waitForFinished also fails when sqlite3 cannot be started at all, hence the hint about
        // the command line.
        ASSERT_TRUE(sqlite.waitForFinished(30000)) << "the sqlite3 command line is needed for this test";
        EXPECT_EQ(QString::fromUtf8(sqlite.readAllStandardOutput()).trimmed(), QStringLiteral("ok"));

        TDatabase db;
        db.open(file, TDatabase::OpenMode::ReadOnly);
        QStringList names;
        TStatement rows(db, QStringLiteral("SELECT CtrlName FROM Control ORDER BY CtrlName"));
        while (rows.step())
            names << rows.text(0);
        // The exact, sorted list fails on any missing or extra Control row, not only on a wrong
        // value.
        EXPECT_EQ(names,
            (QStringList { QStringLiteral("DBCreated"), QStringLiteral("DBID"), QStringLiteral("LastLogin.User"),
                QStringLiteral("SystemID"), QStringLiteral("Version") }));
        const QString dbid = db.scalar(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName='DBID'"))->toString();
        // 16 bytes in Base64 take six groups of four characters, 24 in all, the last two being
        // padding; both the text length and the decoded length are checked.
        EXPECT_EQ(dbid.size(), 24);
        EXPECT_EQ(TWinCrypto::Base64ToBytes(dbid).size(), 16);

        // keyBit and persId are written by each check; only the key bits of SERVICE are compared,
        // before the next calls overwrite them.
        int keyBit = 0, persId = 0;
        TUserStore users(db);
        EXPECT_EQ(users.CheckUserAuthorization(QStringLiteral("SERVICE"), QStringLiteral("plomtavu"), keyBit, persId),
            cuarPassed);
        EXPECT_EQ(keyBit, 63176703);
        EXPECT_EQ(
            users.CheckUserAuthorization(QStringLiteral("TEST"), QStringLiteral("kezu"), keyBit, persId), cuarPassed);
        EXPECT_EQ(
            users.CheckUserAuthorization(QStringLiteral("USER"), QStringLiteral("rabo"), keyBit, persId), cuarPassed);

        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Journal"))->toInt(), 16);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Expense"))->toInt(), 6);
        const int first = db.scalar(QStringLiteral("SELECT MIN(ActDate) FROM Journal"))->toInt();
        // Qt counts Monday as 1 and Sunday as 7, so adding 1 - dayOfWeek moves back to that week's
        // Monday: a Wednesday (3) goes back two days, a Monday stays.
        const int mondayBefore = DateToDayNo(dayBefore.addDays(1 - dayBefore.dayOfWeek()));
        const int mondayAfter = DateToDayNo(dayAfter.addDays(1 - dayAfter.dayOfWeek()));
        EXPECT_TRUE(first == mondayBefore || first == mondayAfter) << first;
        // The expenses start on the same Monday as the journal.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT MIN(ActDate) FROM Expense"))->toInt(), first);

        TStatement lunch(db, QStringLiteral("SELECT Amount, Param2, Param3 FROM Expense WHERE Text=?"));
        // Statement parameters are counted from 1, while result columns are read from 0.
        lunch.bind(1, QStringLiteral("Lunch at Swiss Conference Center"));
        ASSERT_TRUE(lunch.step());
        EXPECT_EQ(lunch.int64(0), 4285);
        EXPECT_EQ(lunch.int64(1), 2935);
        EXPECT_DOUBLE_EQ(lunch.real(2), 1.46);
        // The database is closed before the second run replaces the file, then reopened read-only
        // for the new one.
        db.close();

        // The ini file points at the new folder; the log lies beside the database.
        TIniFile ini(IniFile());
        EXPECT_EQ(ini.ReadString(QStringLiteral("DBSLPath")), dir + u'/');
        // After a finished install the ini file holds InstallFlag 0.
        EXPECT_EQ(ini.ReadString(QStringLiteral("InstallFlag")), QStringLiteral("0"));
        EXPECT_TRUE(QString::fromUtf8(ReadFile(dir + QStringLiteral("/Install.Log")))
                        .contains(QStringLiteral("The user SERVICE (Password:plomtavu) was created")));

        // A second creation keeps the demo database as the backup.
        const QByteArray demoBytes = ReadFile(file);
        // A plain creation, given with its slash, over the demo database in the same folder.
        const TRun again = Run({ QStringLiteral("InstallHoralog"), dir + u'/' });
        ASSERT_TRUE(again.Finished);
        const QStringList backups = QDir(dir).entryList({ QStringLiteral("Back_*_HL.sdb") }, QDir::Files);
        // Exactly one backup, holding the demo database's bytes unchanged, shows the old file was
        // moved aside, not overwritten.
        ASSERT_EQ(backups.size(), 1);
        EXPECT_EQ(ReadFile(dir + u'/' + backups.first()), demoBytes);
        db.open(file, TDatabase::OpenMode::ReadOnly);
        // The fresh database has no journal rows and a single user.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Journal"))->toInt(), 0);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Users"))->toInt(), 1);
        EXPECT_EQ(ini.ReadString(QStringLiteral("DBSLPath")), dir + u'/');
        // The ini still names the same folder and no second path entry is added.
        EXPECT_EQ(ini.ReadString(QStringLiteral("DBSLPath1")), QString());
    }

    TEST_F(HLServiceProcess, DatabaseDirTokenUsesTheDefaultFolderWithoutAnIniEntry)
    {
        // With no ini file at all, the token resolves below XDG_DATA_HOME, which the fixture
        // points at root/data.
        const TRun r = Run({ QStringLiteral("InstallHoralog"), QStringLiteral("[DATABASEDIR]") });
        ASSERT_TRUE(r.Finished);
        const QString folder = root + QStringLiteral("data/Vollmark Datavell/Horalog/");
        EXPECT_TRUE(QFile::exists(folder + QStringLiteral("Horalog.sdb"))) << r.StdErr.toStdString();
        EXPECT_EQ(TIniFile(IniFile()).ReadString(QStringLiteral("DBSLPath")), folder);
    }

    TEST_F(HLServiceProcess, RenameSwapsTheDatabaseFiles)
    {
        const QString dir = root + QStringLiteral("work/");
        WriteFile(dir + QStringLiteral("Horalog.sdb"), "file A");
        // WriteDatabase returns the bytes it wrote, so the swapped-in file can be compared with
        // them.
        const QByteArray fresh = WriteDatabase(dir + QStringLiteral("TempHL.sdb"), QStringLiteral("B"));
        const TRun r = Run({ QStringLiteral("Rename"), dir });
        ASSERT_TRUE(r.Finished);
        EXPECT_EQ(r.ExitCode, 0);
        EXPECT_EQ(ReadFile(dir + QStringLiteral("Horalog.sdb")), fresh);
        const QStringList backups = QDir(dir).entryList({ QStringLiteral("Back_*_HL.sdb") }, QDir::Files);
        ASSERT_EQ(backups.size(), 1);
        // The backup name carries twelve digits between Back_ and _HL.sdb.
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^Back_\\d{12}_HL\\.sdb$")).match(backups.first()).hasMatch());
        EXPECT_EQ(ReadFile(dir + backups.first()), "file A");
        const QString log = QString::fromUtf8(ReadFile(dir + QStringLiteral("Rename.Log")));
        // Both %1 markers take the folder, so the log must name full paths on both sides of the
        // arrow.
        EXPECT_TRUE(log.contains(QStringLiteral("Rename: %1Horalog.sdb -> %1%2").arg(dir, backups.first())));
        EXPECT_TRUE(log.contains(QStringLiteral("Rename: %1TempHL.sdb -> %1Horalog.sdb").arg(dir)));
        EXPECT_TRUE(log.contains(QStringLiteral("Log file saved in %1Rename.Log").arg(dir)));
        // A swap alone writes no ini file.
        EXPECT_FALSE(QFile::exists(IniFile()));
    }

    TEST_F(HLServiceProcess, RenameWithoutANewDatabaseMovesNothing)
    {
        const QString dir = root + QStringLiteral("work/");
        WriteFile(dir + QStringLiteral("Horalog.sdb"), "file A");
        const TRun r = Run({ QStringLiteral("Rename"), dir });
        ASSERT_TRUE(r.Finished);
        EXPECT_EQ(r.ExitCode, 1);
        // The listing is sorted by name; only the untouched database and the log remain, so no
        // backup was made when the new file was missing.
        EXPECT_EQ(QDir(dir).entryList(QDir::Files),
            (QStringList { QStringLiteral("Horalog.sdb"), QStringLiteral("Rename.Log") }));
        EXPECT_EQ(ReadFile(dir + QStringLiteral("Horalog.sdb")), "file A");
        const QString log = QString::fromUtf8(ReadFile(dir + QStringLiteral("Rename.Log")));
        // The log line ends in a colon followed by the cause, which is not compared here.
        EXPECT_TRUE(log.contains(QStringLiteral("Error during rename of %1TempHL.sdb to %1Horalog.sdb: ").arg(dir)))
            << log.toStdString();
        EXPECT_TRUE(r.StdErr.contains(QStringLiteral("Error during rename of ")));
    }

    mode_t ModeOf(const QString& name)
    {
        struct stat st { };
        // The mask keeps the permission bits and the setuid, setgid and sticky bits; a failed stat
        // gives 0, so a missing file fails the mode checks below instead of crashing.
        return ::stat(QFile::encodeName(name).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }

    // The database holds password hashes and personal data, the log the service
    // password: whatever the umask, what the program creates is its owner's only;
    // a file that replaces one keeps the mode of the one it replaces.
    TEST_F(HLServiceProcess, CreatedFilesAndFoldersAreTheOwnersOnlyAndReplacementsKeepTheirMode)
    {
        // Under umask 022 a default creation would give 0755 folders and 0644 files, so 0700 and
        // 0600 show the program sets the modes itself.
        const mode_t oldMask = ::umask(022);
        const QString top = root + QStringLiteral("new/");
        const QString dir = top + QStringLiteral("deep/");
        // Two folder levels are missing, and both created ones are checked.
        const TRun r = Run({ QStringLiteral("InstallHoralog"), dir });
        ASSERT_TRUE(r.Finished);
        EXPECT_EQ(ModeOf(top), mode_t(0700));
        EXPECT_EQ(ModeOf(dir), mode_t(0700));
        EXPECT_EQ(ModeOf(dir + QStringLiteral("Horalog.sdb")), mode_t(0600));
        EXPECT_EQ(ModeOf(dir + QStringLiteral("Install.Log")), mode_t(0600));

        // Shared by an administrator: the new database and log stay shared.
        ASSERT_EQ(::chmod(QFile::encodeName(dir + QStringLiteral("Horalog.sdb")).constData(), 0640), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(dir + QStringLiteral("Install.Log")).constData(), 0644), 0);
        const TRun again = Run({ QStringLiteral("InstallDemoHoralog"), dir });
        ASSERT_TRUE(again.Finished);
        const QStringList backups = QDir(dir).entryList({ QStringLiteral("Back_*_HL.sdb") }, QDir::Files);
        ASSERT_EQ(backups.size(), 1) << again.StdErr.toStdString();
        // The moved-aside database keeps 0640, the new database takes over 0640 from the file it
        // replaces, and the rewritten log keeps 0644.
        EXPECT_EQ(ModeOf(dir + backups.first()), mode_t(0640));
        EXPECT_EQ(ModeOf(dir + QStringLiteral("Horalog.sdb")), mode_t(0640));
        EXPECT_EQ(ModeOf(dir + QStringLiteral("Install.Log")), mode_t(0644));
        ::umask(oldMask);
    }

} // namespace
} // namespace hl
