/*
 * Runs TDataMain against the fixture's fakes. The tests cover the startup loop in DataMainCreate,
 * with its wizard rounds and service runs, the database check, connecting and disconnecting, and
 * the shutdown work. Several tests put the TDataMain in an inner scope and check afterwards,
 * because destruction writes audit entries and notifies parts. Results are read from the fakes'
 * logs, the prompts, the ini file and the database itself.
 */
#include "core/datamain.h"

#include "datamain_fixture.h"
#include "platform/inifile.h"
#include "support/fakes.h"
#include "support/tempdb.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace hl {
namespace {

    using test::AuditMessages;
    using test::DataMainTest;
    using test::FakeSettingsDialog;
    using test::FakeSyncEngine;
    using test::RecordingPart;

    TEST_F(DataMainTest, NoIniFileUsesTheDefaultFolderAndOpensTheWizard)
    {
        // Test mode moves QStandardPaths locations away from the user's real ones. Removing the
        // file makes sure the check fails and the wizard is reached.
        QStandardPaths::setTestModeEnabled(true);
        const QString expected = DefaultDatabaseFolder() + "/Horalog.sdb";
        QFile::remove(expected);
        {
            TDataMain dm(Deps());
            dm.DataMainCreate();
            EXPECT_EQ(dm.DBFileName, expected);
            EXPECT_TRUE(dm.ApplicationTerminated);
            EXPECT_FALSE(dm.InStartup);
        }
        QStandardPaths::setTestModeEnabled(false);
        ASSERT_EQ(ui.Calls.size(), 1);
        EXPECT_EQ(ui.Calls[0].FileName, expected);
        EXPECT_FALSE(ui.Calls[0].InstallFlag);
        // Neither the failed start nor the destruction of dm created the database file.
        EXPECT_FALSE(QFile::exists(expected));
        EXPECT_EQ(ui.Log, (QStringList { "hide", "wizard" }));
    }

    TEST_F(DataMainTest, AProgramWithoutAWizardEndsTheStartup)
    {
        UseFolderInIni();
        // A wizard that cannot be made ends the start like a cancel.
        ui.NoWizard = true;
        TDataMain dm(Deps());
        dm.DataMainCreate();
        EXPECT_TRUE(dm.ApplicationTerminated);
        EXPECT_EQ(ui.Log, (QStringList { "hide", "wizard" }));
    }

    TEST_F(DataMainTest, EmptyFolderInIniGivesTheBareName)
    {
        ini.WriteString("DBSLPath", "");
        TDataMain dm(Deps());
        dm.DataMainCreate();
        // An empty folder setting is joined to no folder and no separator.
        EXPECT_EQ(dm.DBFileName, "Horalog.sdb");
        ASSERT_EQ(ui.Calls.size(), 1);
        EXPECT_EQ(ui.Calls[0].FileName, "Horalog.sdb");
    }

    TEST_F(DataMainTest, ValidDatabaseStartsAndWritesTheStartEntry)
    {
        test::CreateTestDatabase(dbFolder);
        UseFolderInIni();
        RecordingPart part;
        {
            TDataMain dm(Deps());
            // The part is added before DataMainCreate, so it sees both the start and the
            // connection.
            dm.AddPart(&part);
            dm.DataMainCreate();
            EXPECT_FALSE(dm.ApplicationTerminated);
            EXPECT_FALSE(dm.InStartup);
            EXPECT_EQ(dm.DBFileName, dbFile);
            EXPECT_EQ(dm.DBVers, 2000);
            EXPECT_EQ(dm.CurrentUserName(), "");
            EXPECT_EQ(dm.CurrentWindowsUser(), "tester");
            EXPECT_EQ(dm.RangeStartDate, 46000);
            EXPECT_EQ(dm.RangeEndDate, 46030);
            EXPECT_TRUE(dm.Db().isOpen());
            EXPECT_TRUE(ui.Calls.isEmpty());
            EXPECT_TRUE(service.Runs.isEmpty());
            EXPECT_EQ(mainWindow.Calls, (QStringList { "SetCaption:Horalog", "ReloadCostTree" }));
            EXPECT_EQ(part.Log, (QStringList { "starting 46000-46030", "connected" }));
            EXPECT_EQ(dm.GetIniFileName(), ini.FileName());
        }
        // Only after dm is destroyed does the part hear "closing" and the audit trail get the
        // termination entry.
        EXPECT_EQ(part.Log.last(), "closing");
        EXPECT_EQ(AuditMessages(dbFile),
            (QStringList { "Horalog V 2.0.2.2511 started by WinUser tester", "Horalog terminated by WinUser tester" }));
    }

    TEST_F(DataMainTest, DatabaseWithoutVersionOpensWizardAndLaterRoundsHaveNoInstallFlag)
    {
        test::CreateTestDatabase(dbFolder);
        {
            TDatabase db;
            db.open(dbFile);
            // Without the Version row the check fails and the wizard opens.
            db.exec(QStringLiteral("DELETE FROM Control WHERE CtrlName='Version'"));
        }
        UseFolderInIni();
        // The ini InstallFlag reaches only the first round. The Other result brings the wizard
        // back, and the Cancel after it ends the start.
        ini.WriteBool("InstallFlag", true);
        ui.Scripts.push_back({ TWizardResult::Other });
        ui.Scripts.push_back({ TWizardResult::Cancel });
        TDataMain dm(Deps());
        dm.DataMainCreate();
        EXPECT_TRUE(dm.ApplicationTerminated);
        ASSERT_EQ(ui.Calls.size(), 2);
        EXPECT_EQ(ui.Calls[0].FileName, dbFile);
        EXPECT_TRUE(ui.Calls[0].InstallFlag);
        EXPECT_FALSE(ui.Calls[1].InstallFlag);
        // Between rounds the login window is shown and then hidden again.
        EXPECT_EQ(ui.Log, (QStringList { "hide", "wizard", "show", "hide", "wizard" }));
        EXPECT_TRUE(prompt.Messages.isEmpty());
    }

    TEST_F(DataMainTest, MissingServiceProgramEndsStartup)
    {
        // service.Existing stays empty, so the install program is not found. An error prompt
        // follows and nothing runs.
        UseFolderInIni();
        ui.Scripts.push_back({ TWizardResult::Ok, dbFile, { "/opt/horalog/hlservice", { "InstallHoralog", dbFile } },
            "/opt/horalog/hlservice" });
        TDataMain dm(Deps());
        dm.DataMainCreate();
        EXPECT_TRUE(dm.ApplicationTerminated);
        EXPECT_EQ(prompt.Messages, QStringList { "Horalog Service Application not found. Reinstall Horalog." });
        EXPECT_EQ(prompt.Kinds, QList<TPromptKind> { TPromptKind::Error });
        EXPECT_TRUE(service.Runs.isEmpty());
        EXPECT_EQ(ui.Log, (QStringList { "hide", "wizard" }));
    }

    TEST_F(DataMainTest, WizardInstallRunsServiceAndChecksAgain)
    {
        const QString newFolder = dir.filePath("new place");
        const QString newFile = newFolder + "/Horalog.sdb";
        UseFolderInIni();
        ui.Scripts.push_back({ TWizardResult::Ok, newFile,
            { "/opt/horalog/hlservice", { "InstallDemoHoralog", newFile } }, "/opt/horalog/hlservice" });
        service.Existing << "/opt/horalog/hlservice";
        // Creates the database as the install job would, so the check after the run succeeds.
        service.OnRun = [&](const QStringList&) {
            QDir().mkpath(newFolder);
            test::CreateTestDatabase(newFolder);
        };
        TDataMain dm(Deps());
        dm.DataMainCreate();
        EXPECT_FALSE(dm.ApplicationTerminated);
        EXPECT_EQ(dm.DBFileName, newFile);
        EXPECT_EQ(service.Runs, QStringList { "/opt/horalog/hlservice InstallDemoHoralog " + newFile });
        // After the successful run the login window is shown once and no further round follows.
        EXPECT_EQ(ui.Log, (QStringList { "hide", "wizard", "show" }));
        // The service program records the folder itself; nothing written here.
        EXPECT_EQ(ini.ReadString("DBSLPath1", "none"), "none");
    }

    // A failed job brings the wizard back; the user is told first what the
    // service program said.
    TEST_F(DataMainTest, AFailedServiceJobIsShownBeforeTheWizardReturns)
    {
        UseFolderInIni();
        ui.Scripts.push_back({ TWizardResult::Ok, dbFile, { "/opt/horalog/hlservice", { "InstallHoralog", dbFile } },
            "/opt/horalog/hlservice" });
        ui.Scripts.push_back({ TWizardResult::Cancel });
        service.Existing << "/opt/horalog/hlservice";
        // Exit code 1 marks the job as failed. The Install.Log written in the database folder is
        // what the failure text quotes.
        service.ExitCode = 1;
        service.OnRun = [&](const QStringList&) {
            QFile log(dbFolder + "/Install.Log");
            ASSERT_TRUE(log.open(QIODevice::WriteOnly));
            log.write("Start...\nCreate Database File: \nERROR: disk full\n");
        };
        QList<qsizetype> shownAtWizard;
        ui.OnWizard = [&] { shownAtWizard << prompt.Messages.size(); };
        TDataMain dm(Deps());
        dm.DataMainCreate();
        EXPECT_TRUE(dm.ApplicationTerminated);
        EXPECT_EQ(ui.Log, (QStringList { "hide", "wizard", "show", "hide", "wizard" }));
        ASSERT_EQ(prompt.Messages.size(), 1) << prompt.Messages.join('|').toStdString();
        // The count is 0 at the first wizard and 1 at the second, so the message came between the
        // rounds.
        EXPECT_EQ(shownAtWizard, (QList<qsizetype> { 0, 1 }));
        EXPECT_EQ(prompt.Kinds, QList<TPromptKind> { TPromptKind::Error });
        const QStringList lines = prompt.Messages[0].split('\n');
        EXPECT_EQ(lines.value(0), "The service program ended with exit code 1.");
        EXPECT_EQ(lines.value(1), "The last lines of " + QDir::toNativeSeparators(dbFolder + "/Install.Log") + ":");
        // The log's final newline does not add an empty last line.
        EXPECT_EQ(lines.last(), "ERROR: disk full");
    }

    TEST_F(DataMainTest, WizardChoosingExistingDatabaseRecordsTheFolderChange)
    {
        const QString otherFolder = dir.filePath("other");
        QDir().mkpath(otherFolder);
        test::CreateTestDatabase(otherFolder);
        UseFolderInIni();
        // Choosing an existing database needs no service run; only the ini records the change.
        ui.Scripts.push_back({ TWizardResult::Ok, otherFolder + "/Horalog.sdb", {}, {} });
        TDataMain dm(Deps());
        dm.DataMainCreate();
        EXPECT_FALSE(dm.ApplicationTerminated);
        EXPECT_EQ(dm.DBFileName, otherFolder + "/Horalog.sdb");
        EXPECT_EQ(ini.ReadString("DBSLPath"), otherFolder + "/"); // as the service program writes it
        // The old folder moves to DBSLPath1, also with a trailing separator.
        EXPECT_EQ(ini.ReadString("DBSLPath1"), dbFolder + "/");
        EXPECT_TRUE(service.Runs.isEmpty());
    }

    TEST_F(DataMainTest, CheckNeverCreatesAMissingFileAndRefusesNonDatabases)
    {
        TDataMain dm(Deps());
        // A missing file is not created by the check. A text file and a folder are both refused,
        // and the database stays closed.
        EXPECT_FALSE(dm.CheckDatabase(dbFile));
        EXPECT_FALSE(QFile::exists(dbFile));
        {
            QFile f(dbFile);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("this is not a database, just text. this is not a database, just text.");
        }
        EXPECT_FALSE(dm.CheckDatabase(dbFile));
        EXPECT_FALSE(dm.Db().isOpen());
        EXPECT_FALSE(dm.CheckDatabase(dbFolder));
    }

    TEST_F(DataMainTest, CheckReadsIdentityAndStoresANewInstallationId)
    {
        test::CreateTestDatabase(dbFolder);
        {
            TDatabase db;
            db.open(dbFile);
            db.exec(QStringLiteral("INSERT OR REPLACE INTO Control(CtrlName, CtrlVal) VALUES('DBID', 'dbid==')"));
            // A database made before the creation wrote the installation's id.
            db.exec(QStringLiteral("UPDATE Control SET CtrlVal='' WHERE CtrlName='SystemID'"));
            db.exec(
                QStringLiteral("INSERT INTO Control(CtrlName, CtrlVal) VALUES('VersionCheck.NewVersion', '2.1.0')"));
            // A next check dated today is not yet pending.
            db.exec(QStringLiteral("INSERT INTO Control(CtrlName, CtrlVal) VALUES('VersionCheck.NextCheck', ?)"),
                { clock.Today() });
        }
        TDataMain dm(Deps());
        ASSERT_TRUE(dm.CheckDatabase(dbFile));
        // Sixteen bytes of 0x01 from the fixture's RandomBytes, base64-encoded and stored back
        // into Control.
        const QString expectedId = QString::fromLatin1(QByteArray(16, '\x01').toBase64());
        EXPECT_EQ(dm.SystemID, expectedId);
        EXPECT_EQ(dm.DBID, "dbid==");
        EXPECT_EQ(dm.fNewHLVersion, "2.1.0");
        EXPECT_FALSE(dm.fPendingVersionCheck);
        EXPECT_EQ(dm.Db().scalar(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName='SystemID'"))->toString(),
            expectedId);

        // A stored id stays; a next check before today is pending.
        dm.Db().exec(QStringLiteral("UPDATE Control SET CtrlVal='mine' WHERE CtrlName='SystemID'"));
        // One day before today, so this time the check is pending.
        dm.Db().exec(QStringLiteral("UPDATE Control SET CtrlVal=? WHERE CtrlName='VersionCheck.NextCheck'"),
            { clock.Today() - 1 });
        ASSERT_TRUE(dm.CheckDatabase(dbFile));
        EXPECT_EQ(dm.SystemID, "mine");
        EXPECT_TRUE(dm.fPendingVersionCheck);
    }

    TEST_F(DataMainTest, ConnectDBWithCheckAndSettingsDialog)
    {
        test::CreateTestDatabase(dbFolder);
        FakeSettingsDialog dialog;
        RecordingPart part;
        TDataMain dm(Deps());
        dm.AddPart(&part);
        // The file name is set directly, without DataMainCreate.
        dm.DBFileName = dbFile;
        // Without a check nothing is sent to the main window.
        EXPECT_TRUE(dm.ConnectDB(false));
        EXPECT_TRUE(mainWindow.Calls.isEmpty());
        dm.SetSettingsDialog(&dialog);
        dm.DisconnectDB();
        EXPECT_FALSE(dm.Db().isOpen());
        // A connection that is checked loads the settings dialog once and refreshes the main
        // window in the order expected below.
        EXPECT_TRUE(dm.ConnectDB(true));
        EXPECT_TRUE(dm.Db().isOpen());
        EXPECT_EQ(dialog.Loads, 1);
        EXPECT_EQ(mainWindow.Calls,
            (QStringList {
                "SetCaption:Horalog", "ActualiseCostPos", "ActualisePersPos", "ActualiseDate", "ReloadCostTree" }));
        EXPECT_EQ(part.Log, (QStringList { "connected", "connected" }));

        dm.DBFileName = dir.filePath("missing.sdb");
        // A failed connect neither creates the file nor reloads the dialog.
        EXPECT_FALSE(dm.ConnectDB(true));
        EXPECT_FALSE(dm.Db().isOpen());
        EXPECT_FALSE(QFile::exists(dm.DBFileName));
        EXPECT_EQ(dialog.Loads, 1);
    }

    TEST_F(DataMainTest, UnreadableCostGroupsAreAudited)
    {
        test::CreateTestDatabase(dbFolder);
        {
            TDatabase db;
            db.open(dbFile);
            db.exec(QStringLiteral("DROP TABLE CostGrp"));
        }
        TDataMain dm(Deps());
        dm.DBFileName = dbFile;
        // The missing table does not stop the connection; it is written to the audit trail as one
        // fatal entry.
        EXPECT_TRUE(dm.ConnectDB(false));
        EXPECT_TRUE(dm.Audit().LastAuditTrailMsg().startsWith("Table CostGrp access failed: "));
        EXPECT_EQ(dm.Audit().AuditTrailStatistic()[iFatal], 1);
    }

    TEST_F(DataMainTest, ShutDownHandsBackSyncsAndPurges)
    {
        test::CreateTestDatabase(dbFolder);
        UseFolderInIni();
        FakeSyncEngine engine;
        engine.Last = "17.03.2026 09:00:00";
        engine.Stored = 2;
        {
            TDataMain dm(Deps());
            dm.DataMainCreate();
            ASSERT_FALSE(dm.ApplicationTerminated);
            // Of an info entry 40 units old and a fatal entry 4000 units old, only the fatal one
            // is still there afterwards, and the purge reports one line.
            dm.Audit().AuditTrail(taDB, iInfo, "old info", clock.NowDateTime() - 40);
            dm.Audit().AuditTrail(taDB, iFatal, "old fatal", clock.NowDateTime() - 4000);
            dm.SetSyncEngine(&engine);
            dm.DataModuleDestroy();
            // The second call does nothing: the engine log shows a single clear and a single stop.
            dm.DataModuleDestroy(); // once only
            // The engine's last journal id is stored under Synch/LastJournalId, and its count of 2
            // becomes the "2 stored synchronizations" entry.
            EXPECT_EQ(dm.Control().ReadControlString("Synch", "LastJournalId", "", csAll), "17.03.2026 09:00:00");
        }
        EXPECT_EQ(engine.Log, (QStringList { "clear", "stop" }));
        EXPECT_EQ(AuditMessages(dbFile),
            (QStringList { "Horalog V 2.0.2.2511 started by WinUser tester", "old fatal", "2 stored synchronizations",
                "Horalog terminated by WinUser tester", "1 lines purged from audit trail" }));
    }

    TEST_F(DataMainTest, ShutDownWithoutEngineLeavesSyncTableAlone)
    {
        test::CreateTestDatabase(dbFolder);
        UseFolderInIni();
        {
            TDatabase db;
            db.open(dbFile);
            db.exec(QStringLiteral("INSERT INTO Sync(SyncID, SyncOp) VALUES(1, 0)"));
        }
        {
            TDataMain dm(Deps());
            dm.DataMainCreate();
        }
        TDatabase db;
        db.open(dbFile);
        // With no engine set, the Sync row stays and no Synch control values are written.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT Count(*) FROM Sync"))->toInt(), 1);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT Count(*) FROM Control WHERE CtrlName LIKE 'Synch%'"))->toInt(), 0);
    }

    TEST_F(DataMainTest, PersonChangesReachThePersonnelPageOutsideStartupAndEditing)
    {
        TDataMain dm(Deps());
        dm.InStartup = true;
        // Nothing reaches the main window during startup or while editing (true). Only false
        // outside startup calls ActualisePersPos.
        dm.DataSourcePersonalDataChange(false);
        dm.InStartup = false;
        dm.DataSourcePersonalDataChange(true);
        EXPECT_TRUE(mainWindow.Calls.isEmpty());
        dm.DataSourcePersonalDataChange(false);
        EXPECT_EQ(mainWindow.Calls, QStringList { "ActualisePersPos" });
    }

    TEST_F(DataMainTest, CurrentUserReachesTheControlStore)
    {
        TDataMain dm(Deps());
        dm.SetCurrentUserName("alice");
        EXPECT_EQ(dm.CurrentUserName(), "alice");
        // Setting the user on TDataMain also sets it in its control store.
        EXPECT_EQ(dm.Control().CurrentUserName(), "alice");
    }

} // namespace
} // namespace hl
