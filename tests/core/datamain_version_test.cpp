#include "core/datamain.h"

#include "datamain_fixture.h"
#include "support/tempdb.h"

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
        };
        UseFolderInIni();
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            QFile::remove(dbFile);
            test::CreateTestDatabase(dbFolder);
            {
                TDatabase db;
                db.open(dbFile);
                db.exec(QStringLiteral("UPDATE Control SET CtrlVal='' WHERE CtrlName='SystemID'"));
                db.execScript(QString::fromLatin1(c.Change));
            }
            QFile f(dbFile);
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray before = f.readAll();
            f.close();
            prompt.Messages.clear();
            ui.Calls.clear();
            ui.Log.clear();
            ui.Scripts.push_back({ TWizardResult::Cancel });
            {
                TDataMain dm(Deps());
                dm.DataMainCreate();
                EXPECT_TRUE(dm.ApplicationTerminated);
                EXPECT_FALSE(dm.Db().isOpen());
            }
            EXPECT_EQ(prompt.Messages, QStringList { c.Message.arg(dbFile) });
            EXPECT_EQ(ui.Log, (QStringList { "hide", "wizard" }));
            EXPECT_TRUE(service.Runs.isEmpty()) << "a refused database went to the migration";
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_EQ(f.readAll(), before) << "the refused database was written to";
            f.close();
        }
    }

    TEST_F(DataMainTest, OldVersionStartsMigrationAndFailsWhenStillOld)
    {
        test::CreateTestDatabase(dbFolder);
        SetVersion(dbFile, "1.9");
        UseFolderInIni();
        {
            TDataMain dm(Deps());
            dm.DataMainCreate();
            EXPECT_TRUE(dm.ApplicationTerminated);
            EXPECT_EQ(dm.DBVers, 1900);
        }
        EXPECT_EQ(service.Runs, QStringList { "/opt/horalog/hlservice Migrate " + dbFile });
        EXPECT_EQ(service.Waits, QStringList { dbFile });
        EXPECT_EQ(service.Processed, 1);
        EXPECT_EQ(prompt.Messages, QStringList { DataMainTexts::DatabaseVersionCheckFailed });
        EXPECT_EQ(prompt.Kinds, QList<TPromptKind> { TPromptKind::Error });
        EXPECT_TRUE(prompt.Messages[0].startsWith("Database version check failed. Please reinstall or contact Vollmark "
                                                  "Datavell customer service if you have any questions"));
        const QStringList audit = AuditMessages(dbFile);
        ASSERT_FALSE(audit.isEmpty());
        EXPECT_EQ(audit[0], DataMainTexts::DatabaseVersionCheckFailed + " (V 2.0.2.2511 / tester)");
        EXPECT_TRUE(ui.Calls.isEmpty());
    }

    TEST_F(DataMainTest, SuccessfulMigrationStarts)
    {
        test::CreateTestDatabase(dbFolder);
        SetVersion(dbFile, "1.9");
        UseFolderInIni();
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
        service.OnRun = [&](const QStringList& args) { QFile::remove(args.value(1)); };
        TDataMain dm(Deps());
        dm.DataMainCreate();
        EXPECT_TRUE(dm.ApplicationTerminated);
        EXPECT_EQ(prompt.Messages, QStringList { DataMainTexts::DatabaseCheckFailed });
        EXPECT_FALSE(QFile::exists(dbFile));
    }

    TEST_F(DataMainTest, VersionReadsWithPointInAnyLocale)
    {
        test::CreateTestDatabase(dbFolder);
        UseFolderInIni();
        const QLocale saved;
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
            { "2", 2000, true },
            { "2,0", 0, true },
            { "abc", 0, true },
            { "", 0, true },
            { "inf", 0, false },
            { "1e308", 0, false },
            { "-1", 0, false },
        };
        TDataMain dm(Deps());
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            dm.DisconnectDB();
            SetVersion(dbFile, c.text);
            EXPECT_EQ(dm.CheckDatabase(dbFile), c.accepted);
            EXPECT_EQ(dm.DBVers, c.vers);
        }
    }

} // namespace
} // namespace hl
