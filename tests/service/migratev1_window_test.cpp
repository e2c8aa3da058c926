// "MigrateHoralogV1" in the service window: a version-1 folder becomes the
// live database only as a whole, the replaced one keeping its backup name.

#include "core/db.h"
#include "core/users.h"
#include "platform/inifile.h"
#include "service/formservice.h"
#include "servicefiles.h"
#include "support/fakes.h"
#include "v1tables.h"

#include <QDir>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace hl {
namespace {

    using namespace test;

    // The backup name in the first test is this instant as two-digit year, month, day, hour,
    // minute and second: 2026-03-17 09:05:07 gives Back_260317090507_HL.sdb.
    const QDateTime kStart(QDate(2026, 3, 17), QTime(9, 5, 7));

    // Each test gets a temporary root that holds a live Horalog.sdb and a v1 folder of small
    // version-1 tables. It then runs the service form once over them.
    class MigrateV1Window : public ::testing::Test {
    protected:
        void SetUp() override
        {
            // Every path below derives from the temporary folder, so it must exist first.
            ASSERT_TRUE(fDir.isValid());
            root = fDir.path() + u'/';
            v1 = root + QStringLiteral("v1/");
            ASSERT_TRUE(QDir().mkpath(v1));
            options.TickInterval = 5;
            options.SlowTickInterval = 10;
            // The options keep pointers to the fixture's prompt and clock. These outlive each
            // form, because Run destroys its form before returning.
            options.Prompt = &prompt;
            options.Clock = &clock;
            options.Unattended = true;
            // SetUp creates neither this file nor its cfg folder. The failure test can therefore
            // check that a failed migration writes no settings.
            options.IniFileName = root + QStringLiteral("cfg/Horalog.ini");
            // Keeps the old database's bytes. They are compared with the backup after success and
            // with the live file after failure.
            old = WriteDatabase(root + QStringLiteral("Horalog.sdb"), QStringLiteral("old"));
            // Copied from another system: the names in other cases.
            WriteSmallV1Tables(v1,
                { { QStringLiteral("JourTab.DB"), QStringLiteral("JOURTAB.DB") },
                    { QStringLiteral("ExpTab.DB"), QStringLiteral("exptab.db") } });
            // The tests expect the log line V1.12 and the log name MigrateV1_12.Log to go with
            // Version=12 here.
            WriteFile(v1 + QStringLiteral("VERS.DB"), "[DB Param]\nVersion=12\n");
        }
        QStringList Run()
        {
            // The arguments are the job name, the target folder and the version-1 folder.
            TFormService form({ QStringLiteral("MigrateHoralogV1"), root, v1 }, options);
            // The spy only sees emissions after it connects, so the termination has to come from
            // the event loop that wait() runs.
            QSignalSpy terminated(&form, &TFormService::ApplicationTerminate);
            // EXPECT rather than ASSERT, so a run that times out still returns the log lines
            // written so far.
            EXPECT_TRUE(terminated.wait(20000));
            return form.LogLines();
        }
        // Lists only files, so the v1 and cfg folders never appear. QDir sorts by name, which
        // gives the order the expected lists use.
        QStringList Files() const { return QDir(root).entryList(QDir::Files); }

        QTemporaryDir fDir;
        QString root, v1;
        QByteArray old;
        TScriptedPrompt prompt;
        TFixedClock clock { kStart };
        TServiceOptions options;
    };

    TEST_F(MigrateV1Window, TheMigratedDatabaseTakesTheLiveNameAndTheOldOneIsKept)
    {
        const QStringList log = Run();
        EXPECT_TRUE(prompt.Messages.isEmpty()) << prompt.Messages.join(u'\n').toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("successful checked")));
        EXPECT_TRUE(log.contains(QStringLiteral("Horalog V1.12 database to V2.0 successful migrated")));
        // Exactly three files: the old database under its backup name, the migrated one under the
        // live name, and the log. No temporary database is left.
        EXPECT_EQ(Files(),
            (QStringList { QStringLiteral("Back_260317090507_HL.sdb"), QStringLiteral("Horalog.sdb"),
                QStringLiteral("MigrateV1_12.Log") }));
        EXPECT_EQ(ReadFile(root + QStringLiteral("Back_260317090507_HL.sdb")), old);
        TDatabase db;
        db.open(root + QStringLiteral("Horalog.sdb"));
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Journal"))->toInt(), 1);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName='Version'"))->toString(),
            QStringLiteral("2.0"));
        int keyBit = 0, persId = 0;
        // ANNA with password pw comes from the version-1 user table, so a passed check shows the
        // users were carried over.
        EXPECT_EQ(TUserStore(db).CheckUserAuthorization(QStringLiteral("ANNA"), QStringLiteral("pw"), keyBit, persId),
            cuarPassed);
        // The settings now point at the root folder, trailing slash included.
        EXPECT_EQ(TIniFile(options.IniFileName).ReadString(QStringLiteral("DBSLPath")), root);
    }

    TEST_F(MigrateV1Window, AFailedMigrationChangesNothing)
    {
        // Two users of the same name: the new database refuses the second.
        WritePxTable(v1 + QStringLiteral("UserTab.DB"), kV1UserTab,
            { { QByteArray("ANNA"), QByteArray("pw"), 63, 1 }, { QByteArray("ANNA"), QByteArray("x"), 1, 1 } });
        // The returned log is not needed here: the message and the files show the outcome.
        Run();
        ASSERT_EQ(prompt.Messages.size(), 1);
        EXPECT_TRUE(prompt.Messages.first().startsWith(QStringLiteral("The database could not be created: ")));
        // The message ends with the path of the live database, which keeps its old bytes.
        EXPECT_TRUE(prompt.Messages.first().endsWith(root + QStringLiteral("Horalog.sdb has not been changed.")));
        // Neither a backup nor a half-built database remains, but the log file is still written.
        EXPECT_EQ(Files(), (QStringList { QStringLiteral("Horalog.sdb"), QStringLiteral("MigrateV1_12.Log") }));
        EXPECT_EQ(ReadFile(root + QStringLiteral("Horalog.sdb")), old);
        EXPECT_FALSE(QFile::exists(options.IniFileName));
    }

    // A damaged table names its file in the message and in the log, also where
    // the reader's own text names none.
    TEST_F(MigrateV1Window, ADamagedTableIsNamedByItsFile)
    {
        // The upper-case name is the one SetUp wrote the journal under, so the message must carry
        // the file's real name.
        const QString journal = v1 + QStringLiteral("JOURTAB.DB");
        QFile file(journal);
        // Setting the journal to 500 bytes leaves it too short, so reading runs past its end.
        ASSERT_TRUE(file.resize(500));
        const QStringList log = Run();
        ASSERT_EQ(prompt.Messages.size(), 1);
        EXPECT_TRUE(prompt.Messages.first().startsWith(
            QStringLiteral("The database could not be created: %1: Read beyond end of file").arg(journal)))
            << prompt.Messages.first().toStdString();
        // In the log the reader's text follows "Error:" with no space.
        EXPECT_TRUE(log.contains(QStringLiteral("Error:%1: Read beyond end of file").arg(journal)))
            << log.join(u'\n').toStdString();
        EXPECT_EQ(ReadFile(root + QStringLiteral("Horalog.sdb")), old);
    }

} // namespace
} // namespace hl
