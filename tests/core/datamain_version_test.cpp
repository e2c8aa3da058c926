/*
 * Runs the data module's start against prepared databases and checks what it does with the stored
 * version. A fitting version is opened, an older one is handed to the service program's migration,
 * and a newer, incomplete or unreadable one is refused untouched, with its cause and the wizard.
 * Each test builds a fresh test database, points the settings at its folder and edits the version
 * or schema directly. It then runs DataMainCreate on a TDataMain built from the fixture's
 * dependencies. The fixture's fakes record the outcome: prompt collects messages, ui logs steps
 * and answers the wizard from its scripts, and service records migration runs or runs a callback
 * in place of the job.
 */
#include "core/datamain.h"

#include "datamain_fixture.h"
#include "support/tempdb.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

namespace hl {
namespace {

    using test::AuditMessages;
    using test::DataMainTest;
    using test::SetVersion;

    // A database this program cannot work on is refused before anything is
    // written to it: the user learns why, and the wizard is offered as for a
    // missing database.
    TEST_F(DataMainTest, ANewerOrIncompleteDatabaseIsRefusedWithItsCauseAndTheWizard)
    {
        // Name labels the trace, Change is an SQL script applied after creation, and Message holds
        // %1 for the database path, filled in when compared.
        struct TCase {
            const char* Name;
            const char* Change;
            QString Message;
        };
        const TCase cases[] = {
            { "newer version", "UPDATE Control SET CtrlVal='9.0' WHERE CtrlName='Version'",
                "The database %1 has version 9.0, newer than version 2.0 that this program knows. Please install the "
                "newer Horalog" },
            { "missing table", "DROP TABLE Journal", "The database %1 is incomplete: the table Journal is missing" },
            // Numbers that are no version: never read as an older database
            // (which would start the migration on them).
            { "infinite version", "UPDATE Control SET CtrlVal='inf' WHERE CtrlName='Version'",
                "The database %1 has the version \"inf\", which is no version of a Horalog database" },
            { "huge version", "UPDATE Control SET CtrlVal='1e308' WHERE CtrlName='Version'",
                "The database %1 has the version \"1e308\", which is no version of a Horalog database" },
            { "version not a number", "UPDATE Control SET CtrlVal='nan' WHERE CtrlName='Version'",
                "The database %1 has the version \"nan\", which is no version of a Horalog database" },
            { "negative version", "UPDATE Control SET CtrlVal='-1.5' WHERE CtrlName='Version'",
                "The database %1 has the version \"-1.5\", which is no version of a Horalog database" },
            // Texts that are no version this program writes: never taken for
            // an older one, and shown as they are.
            { "pre-release", "UPDATE Control SET CtrlVal='3.0-beta' WHERE CtrlName='Version'",
                "The database %1 has the version \"3.0-beta\", which is no version of a Horalog database" },
            { "three parts", "UPDATE Control SET CtrlVal='9.0.1' WHERE CtrlName='Version'",
                "The database %1 has the version \"9.0.1\", which is no version of a Horalog database" },
            { "comma", "UPDATE Control SET CtrlVal='9,0' WHERE CtrlName='Version'",
                "The database %1 has the version \"9,0\", which is no version of a Horalog database" },
            { "hexadecimal", "UPDATE Control SET CtrlVal='0x9' WHERE CtrlName='Version'",
                "The database %1 has the version \"0x9\", which is no version of a Horalog database" },
            { "empty", "UPDATE Control SET CtrlVal='' WHERE CtrlName='Version'",
                "The database %1 has the version \"\", which is no version of a Horalog database" },
            { "null", "UPDATE Control SET CtrlVal=NULL WHERE CtrlName='Version'",
                "The database %1 has an empty version entry (NULL), which is no version of a Horalog database" },
            { "leading zeros", "UPDATE Control SET CtrlVal='2.0009' WHERE CtrlName='Version'",
                "The database %1 has the version \"2.0009\", which is no version of a Horalog database" },
            { "blob", "UPDATE Control SET CtrlVal=CAST('1.9' AS BLOB) WHERE CtrlName='Version'",
                "The database %1 has the version \"1.9\", which is no version of a Horalog database" },
            // The exact version, not one cut to a decimal.
            { "nearly newer", "UPDATE Control SET CtrlVal='8.99999' WHERE CtrlName='Version'",
                "The database %1 has version 8.99999, newer than version 2.0 that this program knows. Please install "
                "the newer Horalog" },
            { "a little newer", "UPDATE Control SET CtrlVal='2.1' WHERE CtrlName='Version'",
                "The database %1 has version 2.1, newer than version 2.0 that this program knows. Please install the "
                "newer Horalog" },
        };
        // The settings point at the folder once; each case only replaces the file inside it.
        UseFolderInIni();
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            // Each case starts from a newly created database, so one case's change cannot carry
            // over into the next.
            QFile::remove(dbFile);
            test::CreateTestDatabase(dbFolder);
            {
                // The connection lives only in this block, so it is closed before the bytes are
                // snapshotted and before the program opens the file.
                TDatabase db;
                db.open(dbFile);
                db.exec(QStringLiteral("UPDATE Control SET CtrlVal='' WHERE CtrlName='SystemID'"));
                db.execScript(QString::fromLatin1(c.Change));
            }
            // The whole file is read after the edit and compared again after the refusal, to show
            // that not one byte changed.
            QFile f(dbFile);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray before = f.readAll();
            f.close();
            // The fakes live as long as the fixture and the expectations compare whole lists, so
            // they are emptied for each case.
            prompt.Messages.clear();
            ui.Calls.clear();
            ui.Log.clear();
            // One scripted Cancel answers the wizard, which is why the start must end with
            // ApplicationTerminated.
            ui.Scripts.push_back({ TWizardResult::Cancel });
            {
                // The data module lives in its own block so it is destroyed, and lets go of the
                // file, before the file is reread.
                TDataMain dm(Deps());
                dm.DataMainCreate();
                EXPECT_TRUE(dm.ApplicationTerminated);
                EXPECT_FALSE(dm.Db().isOpen());
            }
            // Exactly one message is expected: the case's text with the path in place of %1.
            EXPECT_EQ(prompt.Messages, QStringList { c.Message.arg(dbFile) });
            // The order is part of the check: the window is hidden before the wizard is offered.
            EXPECT_EQ(ui.Log, (QStringList { "hide", "wizard" }));
            EXPECT_TRUE(service.Runs.isEmpty()) << "a refused database went to the migration";
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), before) << "the refused database was written to";
            f.close();
        }
    }

    // A refused database in write-ahead mode keeps its log unreplayed and its
    // mode: the check reads it without a writer's connection.
    TEST_F(DataMainTest, ARefusedDatabaseWithAWriteAheadLogKeepsEveryFile)
    {
        test::CreateTestDatabase(dbFolder);
        UseFolderInIni();
        TDatabase writer;
        writer.open(dbFile);
        writer.scalar(QStringLiteral("PRAGMA journal_mode=WAL"));
        // With automatic checkpoints off, the update stays in the -wal file. The main file still
        // says 2.0, and only a reader that replays the log sees 9.0.
        writer.scalar(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
        writer.exec(QStringLiteral("UPDATE Control SET CtrlVal='9.0' WHERE CtrlName='Version'"));
        const auto bytes = [](const QString& name) {
            QFile f(name);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
        };
        // A crash: the log stays as the writer left it.
        const QByteArray db = bytes(dbFile);
        // An empty log would prove nothing about the log surviving, so the test stops here if
        // there is none.
        const QByteArray wal = bytes(dbFile + "-wal");
        ASSERT_GT(wal.size(), 0);
        const QString copy = dbFolder + QStringLiteral("/copy");
        ASSERT_TRUE(QDir().mkpath(copy));
        // The copies are taken while the writer still has the database open, so the copy folder
        // holds a main file and an unreplayed log but no -shm file.
        ASSERT_TRUE(QFile::copy(dbFile, copy + QStringLiteral("/Horalog.sdb")));
        ASSERT_TRUE(QFile::copy(dbFile + "-wal", copy + QStringLiteral("/Horalog.sdb-wal")));
        // The writer is closed only after copying; whatever closing does to the original leaves
        // the copy as it was, which is why the settings are pointed at the copy.
        writer.close();
        ini.WriteString("DBSLPath", copy);
        ui.Scripts.push_back({ TWizardResult::Cancel });
        {
            TDataMain dm(Deps());
            dm.DataMainCreate();
            EXPECT_TRUE(dm.ApplicationTerminated);
        }
        // The message names 9.0, a version found only in the log, so the check did read through
        // it. value(0) gives an empty text rather than failing when no message came.
        EXPECT_EQ(prompt.Messages.value(0),
            QStringLiteral("The database %1 has version 9.0, newer than version 2.0 that this program knows. Please "
                           "install the newer Horalog")
                .arg(copy + QStringLiteral("/Horalog.sdb")));
        EXPECT_EQ(bytes(copy + QStringLiteral("/Horalog.sdb")), db);
        EXPECT_EQ(bytes(copy + QStringLiteral("/Horalog.sdb-wal")), wal);
        // No -shm file appears beside the copy, so the check opened no shared-memory index on it.
        EXPECT_FALSE(QFile::exists(copy + QStringLiteral("/Horalog.sdb-shm")));
        EXPECT_TRUE(service.Runs.isEmpty());
    }

    // A job of the service program at work on the database: the program does
    // not open it, does not start a migration on it and says which job it is.
    TEST_F(DataMainTest, AJobAtWorkOnTheDatabaseEndsTheStartWithItsName)
    {
        test::CreateTestDatabase(dbFolder);
        SetVersion(dbFile, "1.9");
        UseFolderInIni();
        // The test itself takes the exclusive folder lock, as a job of the service program would.
        TFolderLock job;
        ASSERT_EQ(job.LockExclusive(dbFolder), TFolderLockResult::Taken);
        {
            TDataMain dm(Deps());
            dm.DataMainCreate();
            EXPECT_TRUE(dm.ApplicationTerminated);
            // DatabaseBusy reports why the start ended, and the database stays closed.
            EXPECT_TRUE(dm.DatabaseBusy());
            EXPECT_FALSE(dm.Db().isOpen());
        }
        EXPECT_TRUE(service.Runs.isEmpty());
        EXPECT_TRUE(ui.Calls.isEmpty()) << "the wizard was offered for a database at work";
        ASSERT_EQ(prompt.Messages.size(), 1);
        // Because the lock is held by this test, the process named in the message is the test's
        // own.
        EXPECT_TRUE(prompt.Messages[0].startsWith(
            QStringLiteral("A job of the service program is working on the database %1 (").arg(dbFile)))
            << prompt.Messages[0].toStdString();
        EXPECT_TRUE(
            prompt.Messages[0].contains(QStringLiteral(", process %1)").arg(QCoreApplication::applicationPid())))
            << prompt.Messages[0].toStdString();
    }

    // While the program has the database open no job can start on it; the
    // program lets go for its own migration and takes it again after.
    TEST_F(DataMainTest, TheOpenDatabaseKeepsJobsOutButNotItsOwnMigration)
    {
        test::CreateTestDatabase(dbFolder);
        SetVersion(dbFile, "1.9");
        UseFolderInIni();
        // It starts as Failed, so a migration callback that never runs fails the check.
        TFolderLockResult duringMigration = TFolderLockResult::Failed;
        // This callback runs in place of the service job. It tries the exclusive lock while the
        // program is still starting, then writes 2.0 so the second check passes.
        service.OnRun = [&](const QStringList& args) {
            TFolderLock migration;
            duringMigration = migration.LockExclusive(dbFolder);
            // args are the job's arguments: the first is the job name, the second the database
            // path.
            SetVersion(args.value(1), "2.0");
        };
        TDataMain dm(Deps());
        dm.DataMainCreate();
        ASSERT_FALSE(dm.ApplicationTerminated);
        EXPECT_EQ(duringMigration, TFolderLockResult::Taken);
        TFolderLock job;
        // Once started, the program's open database makes an exclusive lock report HeldByReaders.
        EXPECT_EQ(job.LockExclusive(dbFolder), TFolderLockResult::HeldByReaders);
        // After DisconnectDB nothing holds the folder, so the same lock is taken.
        dm.DisconnectDB();
        EXPECT_EQ(job.LockExclusive(dbFolder), TFolderLockResult::Taken);
    }

    // No OnRun is set, so the migration leaves the version at 1.9 and the check after it fails.
    TEST_F(DataMainTest, OldVersionStartsMigrationAndFailsWhenStillOld)
    {
        test::CreateTestDatabase(dbFolder);
        SetVersion(dbFile, "1.9");
        UseFolderInIni();
        {
            TDataMain dm(Deps());
            dm.DataMainCreate();
            EXPECT_TRUE(dm.ApplicationTerminated);
            // DBVers keeps the version read before the migration: 1.9 becomes 1900.
            EXPECT_EQ(dm.DBVers, 1900);
        }
        // The migration runs once, and the program waits for it on the same file.
        EXPECT_EQ(service.Runs, QStringList { "/opt/horalog/hlservice Migrate " + dbFile });
        EXPECT_EQ(service.Waits, QStringList { dbFile });
        EXPECT_EQ(service.Processed, 1);
        EXPECT_EQ(prompt.Messages, QStringList { DataMainTexts::DatabaseVersionCheckFailed });
        EXPECT_EQ(prompt.Kinds, QList<TPromptKind> { TPromptKind::Error });
        EXPECT_TRUE(prompt.Messages[0].startsWith("Database version check failed. Please reinstall or contact Vollmark "
                                                  "Datavell customer service if you have any questions"));
        // The failure is also written to the database's own audit, with the program version and
        // user appended.
        const QStringList audit = AuditMessages(dbFile);
        ASSERT_FALSE(audit.isEmpty());
        EXPECT_EQ(audit[0], DataMainTexts::DatabaseVersionCheckFailed + " (V 2.0.2.2511 / tester)");
        // A failed version check offers no wizard.
        EXPECT_TRUE(ui.Calls.isEmpty());
    }

    TEST_F(DataMainTest, SuccessfulMigrationStarts)
    {
        test::CreateTestDatabase(dbFolder);
        SetVersion(dbFile, "1.9");
        UseFolderInIni();
        // The callback checks that the job was asked to migrate, then raises the stored version so
        // the recheck reads 2000.
        service.OnRun = [&](const QStringList& args) {
            ASSERT_EQ(args.value(0), "Migrate");
            SetVersion(args.value(1), "2.0");
        };
        TDataMain dm(Deps());
        dm.DataMainCreate();
        EXPECT_FALSE(dm.ApplicationTerminated);
        EXPECT_EQ(dm.DBVers, 2000);
        EXPECT_TRUE(prompt.Messages.isEmpty());
    }

    TEST_F(DataMainTest, MigrationThatLeavesNoDatabaseFailsTheCheck)
    {
        test::CreateTestDatabase(dbFolder);
        SetVersion(dbFile, "1.9");
        UseFolderInIni();
        // Deleting the file makes the check after the migration fail as a missing database, not as
        // a wrong version.
        service.OnRun = [&](const QStringList& args) { QFile::remove(args.value(1)); };
        TDataMain dm(Deps());
        dm.DataMainCreate();
        EXPECT_TRUE(dm.ApplicationTerminated);
        EXPECT_EQ(prompt.Messages, QStringList { DataMainTexts::DatabaseCheckFailed });
        // The program does not create the file again.
        EXPECT_FALSE(QFile::exists(dbFile));
    }

    TEST_F(DataMainTest, VersionReadsWithPointInAnyLocale)
    {
        test::CreateTestDatabase(dbFolder);
        UseFolderInIni();
        // The previous default is restored right after the start, before the expectations, so no
        // later test runs with it.
        const QLocale saved;
        // German writes the decimal comma, so a locale-aware parse of "2.0" would not give 2000.
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
        TDataMain dm(Deps());
        dm.DataMainCreate();
        QLocale::setDefault(saved);
        EXPECT_EQ(dm.DBVers, 2000);
        EXPECT_TRUE(service.Runs.isEmpty());
        EXPECT_FALSE(dm.ApplicationTerminated);
    }

    TEST_F(DataMainTest, VersionTexts)
    {
        test::CreateTestDatabase(dbFolder);
        // A version newer than this program's is read, and refused.
        const struct {
            const char* text;
            int vers;
            bool accepted;
        } cases[] = {
            { "2.0", 2000, true },
            { "2.1", 2100, false },
            { "1.9", 1900, true },
            { "1.12", 1120, true },
            { "2", 0, false },
            { "2,0", 0, false },
            { "abc", 0, false },
            { "", 0, false },
            { "inf", 0, false },
            { "1e308", 0, false },
            { "-1", 0, false },
        };
        // The data module is never started; CheckDatabase is called directly with the path.
        TDataMain dm(Deps());
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            dm.DisconnectDB();
            // Each case starts with no connection and DBVers at 0, so a refused text shows 0
            // rather than the previous case's number; "2.1" still gives 2100.
            dm.DBVers = 0;
            SetVersion(dbFile, c.text);
            EXPECT_EQ(dm.CheckDatabase(dbFile), c.accepted);
            EXPECT_EQ(dm.DBVers, c.vers);
        }
    }

} // namespace
} // namespace hl
