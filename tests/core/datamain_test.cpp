#include "core/datamain.h"

#include "core/schema.h"
#include "dm_fakes.h"
#include "platform/inifile.h"
#include "platform/process.h"
#include "support/fakes.h"
#include "support/tempdb.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <deque>
#include <functional>

namespace hl {
namespace {

    struct TWizardScript {
        TWizardResult Result = TWizardResult::Cancel;
        QString FileName;
        TServiceCommand Cmd;
        QString ExeFileName;
    };

    struct TWizardCall {
        QString FileName;
        bool InstallFlag;
    };

    class FakeWizard : public IDatabaseWizard {
    public:
        FakeWizard(TWizardScript script, QList<TWizardCall>& calls)
            : fScript(std::move(script))
            , fCalls(calls)
        {
        }
        TWizardResult ShowForm(const QString& dbFileName, bool installFlag) override
        {
            fCalls.push_back({ dbFileName, installFlag });
            return fScript.Result;
        }
        QString DBFileName() const override { return fScript.FileName; }
        TServiceCommand GetInstallCmd() const override { return fScript.Cmd; }
        QString GetInstallExeFileName() const override { return fScript.ExeFileName; }

    private:
        TWizardScript fScript;
        QList<TWizardCall>& fCalls;
    };

    class FakeUI : public IDataMainUI {
    public:
        std::unique_ptr<IDatabaseWizard> CreateDatabaseWizard() override
        {
            TWizardScript s;
            if (!Scripts.empty()) {
                s = Scripts.front();
                Scripts.pop_front();
            }
            Log << "wizard";
            if (NoWizard)
                return nullptr;
            return std::make_unique<FakeWizard>(s, Calls);
        }
        void HideLoginWindow() override { Log << "hide"; }
        void ShowLoginWindow() override { Log << "show"; }

        std::deque<TWizardScript> Scripts;
        bool NoWizard = false;
        QList<TWizardCall> Calls;
        QStringList Log;
    };

    class FakeService : public IServiceRunner {
    public:
        QString ServiceExeFileName() const override { return "/opt/horalog/hlservice"; }
        bool FileExists(const QString& fileName) const override { return Existing.contains(fileName); }
        void ExecAndWait(const QString& program, const QStringList& arguments) override
        {
            Runs << program + " " + arguments.join(" ");
            if (OnRun)
                OnRun(arguments);
        }
        void WaitForServiceWork(const QString& dbFileName, const QDateTime&) override { Waits << dbFileName; }
        void ProcessMessages() override { ++Processed; }

        QStringList Existing;
        QStringList Runs;
        QStringList Waits;
        int Processed = 0;
        std::function<void(const QStringList&)> OnRun;
    };

    class FakeSyncEngine : public ISyncEngineLink {
    public:
        QString LastJournalIdText() const override { return Last; }
        void ClearSyncs() override { Log << "clear"; }
        int StopAndStoreUnsent() override
        {
            Log << "stop";
            return Stored;
        }
        QString Last;
        int Stored = 0;
        QStringList Log;
    };

    class FakeSettingsDialog : public ISettingsDialogLink {
    public:
        void LoadSettings() override { ++Loads; }
        int Loads = 0;
    };

    class RecordingPart : public IDataModulePart {
    public:
        void DatabaseStarting(int s, int e) override { Log << QStringLiteral("starting %1-%2").arg(s).arg(e); }
        void DatabaseConnected() override { Log << "connected"; }
        void DataModuleClosing() override { Log << "closing"; }
        QStringList Log;
    };

    void SetVersion(const QString& file, const QString& version)
    {
        TDatabase db;
        db.open(file);
        db.exec(QStringLiteral("UPDATE Control SET CtrlVal=? WHERE CtrlName='Version'"), { version });
    }

    QStringList AuditMessages(const QString& file)
    {
        TDatabase db;
        db.open(file);
        QStringList l;
        TStatement st(db, QStringLiteral("SELECT Message FROM AuditTrail ORDER BY rowid"));
        while (st.step())
            l << st.text(0);
        return l;
    }

    class DataMainTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE(dir.isValid());
            dbFolder = dir.filePath("data");
            QDir().mkpath(dbFolder);
            dbFile = dbFolder + "/Horalog.sdb";
        }
        TDataMainDeps Deps()
        {
            TDataMainDeps d;
            d.Clock = &clock;
            d.Prompt = &prompt;
            d.UI = &ui;
            d.Service = &service;
            d.MainWindow = &mainWindow;
            d.Ini = &ini;
            d.WindowsUser = "tester";
            d.RandomBytes = [](int n) { return QByteArray(n, '\x01'); };
            return d;
        }
        void UseFolderInIni() { ini.WriteString("DBSLPath", dbFolder); }

        QTemporaryDir dir;
        QString dbFolder;
        QString dbFile;
        test::TFixedClock clock;
        test::TScriptedPrompt prompt;
        FakeUI ui;
        FakeService service;
        test::TFakeMainWindow mainWindow;
        TIniFile ini { dir.filePath("config/Horalog.ini") };
    };

    TEST_F(DataMainTest, NoIniFileUsesTheDefaultFolderAndOpensTheWizard)
    {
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
        EXPECT_FALSE(QFile::exists(expected));
        EXPECT_EQ(ui.Log, (QStringList { "hide", "wizard" }));
    }

    TEST_F(DataMainTest, AProgramWithoutAWizardEndsTheStartup)
    {
        UseFolderInIni();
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
            db.exec(QStringLiteral("DELETE FROM Control WHERE CtrlName='Version'"));
        }
        UseFolderInIni();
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
        EXPECT_EQ(ui.Log, (QStringList { "hide", "wizard", "show", "hide", "wizard" }));
        EXPECT_TRUE(prompt.Messages.isEmpty());
    }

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

    TEST_F(DataMainTest, MissingServiceProgramEndsStartup)
    {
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
        service.OnRun = [&](const QStringList&) {
            QDir().mkpath(newFolder);
            test::CreateTestDatabase(newFolder);
        };
        TDataMain dm(Deps());
        dm.DataMainCreate();
        EXPECT_FALSE(dm.ApplicationTerminated);
        EXPECT_EQ(dm.DBFileName, newFile);
        EXPECT_EQ(service.Runs, QStringList { "/opt/horalog/hlservice InstallDemoHoralog " + newFile });
        EXPECT_EQ(ui.Log, (QStringList { "hide", "wizard", "show" }));
        // The service program records the folder itself; nothing written here.
        EXPECT_EQ(ini.ReadString("DBSLPath1", "none"), "none");
    }

    TEST_F(DataMainTest, WizardChoosingExistingDatabaseRecordsTheFolderChange)
    {
        const QString otherFolder = dir.filePath("other");
        QDir().mkpath(otherFolder);
        test::CreateTestDatabase(otherFolder);
        UseFolderInIni();
        ui.Scripts.push_back({ TWizardResult::Ok, otherFolder + "/Horalog.sdb", {}, {} });
        TDataMain dm(Deps());
        dm.DataMainCreate();
        EXPECT_FALSE(dm.ApplicationTerminated);
        EXPECT_EQ(dm.DBFileName, otherFolder + "/Horalog.sdb");
        EXPECT_EQ(ini.ReadString("DBSLPath"), otherFolder + "/"); // as the service program writes it
        EXPECT_EQ(ini.ReadString("DBSLPath1"), dbFolder + "/");
        EXPECT_TRUE(service.Runs.isEmpty());
    }

    TEST_F(DataMainTest, CheckNeverCreatesAMissingFileAndRefusesNonDatabases)
    {
        TDataMain dm(Deps());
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
            db.exec(QStringLiteral("INSERT INTO Control(CtrlName, CtrlVal) VALUES('VersionCheck.NextCheck', ?)"),
                { clock.Today() });
        }
        TDataMain dm(Deps());
        ASSERT_TRUE(dm.CheckDatabase(dbFile));
        const QString expectedId = QString::fromLatin1(QByteArray(16, '\x01').toBase64());
        EXPECT_EQ(dm.SystemID, expectedId);
        EXPECT_EQ(dm.DBID, "dbid==");
        EXPECT_EQ(dm.fNewHLVersion, "2.1.0");
        EXPECT_FALSE(dm.fPendingVersionCheck);
        EXPECT_EQ(dm.Db().scalar(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName='SystemID'"))->toString(),
            expectedId);

        // A stored id stays; a next check before today is pending.
        dm.Db().exec(QStringLiteral("UPDATE Control SET CtrlVal='mine' WHERE CtrlName='SystemID'"));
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
        dm.DBFileName = dbFile;
        EXPECT_TRUE(dm.ConnectDB(false));
        EXPECT_TRUE(mainWindow.Calls.isEmpty());
        dm.SetSettingsDialog(&dialog);
        dm.DisconnectDB();
        EXPECT_FALSE(dm.Db().isOpen());
        EXPECT_TRUE(dm.ConnectDB(true));
        EXPECT_TRUE(dm.Db().isOpen());
        EXPECT_EQ(dialog.Loads, 1);
        EXPECT_EQ(mainWindow.Calls,
            (QStringList {
                "SetCaption:Horalog", "ActualiseCostPos", "ActualisePersPos", "ActualiseDate", "ReloadCostTree" }));
        EXPECT_EQ(part.Log, (QStringList { "connected", "connected" }));

        dm.DBFileName = dir.filePath("missing.sdb");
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
            dm.Audit().AuditTrail(taDB, iInfo, "old info", clock.NowDateTime() - 40);
            dm.Audit().AuditTrail(taDB, iFatal, "old fatal", clock.NowDateTime() - 4000);
            dm.SetSyncEngine(&engine);
            dm.DataModuleDestroy();
            dm.DataModuleDestroy(); // once only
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
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT Count(*) FROM Sync"))->toInt(), 1);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT Count(*) FROM Control WHERE CtrlName LIKE 'Synch%'"))->toInt(), 0);
    }

    TEST_F(DataMainTest, PersonChangesReachThePersonnelPageOutsideStartupAndEditing)
    {
        TDataMain dm(Deps());
        dm.InStartup = true;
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
        EXPECT_EQ(dm.Control().CurrentUserName(), "alice");
    }

    class ServiceRunnerTest : public ::testing::Test {
    protected:
        QTemporaryDir dir;
        QString Db() const { return dir.filePath("Horalog.sdb"); }
        QString Temp() const { return dir.filePath("TempHL.sdb"); }
        void Touch(const QString& f)
        {
            QFile file(f);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
    };

    TEST_F(ServiceRunnerTest, NoTemporaryDatabaseMeansNothingToWaitFor)
    {
        TServiceRunner runner(10, 60000);
        QElapsedTimer t;
        t.start();
        runner.WaitForServiceWork(Db(), QDateTime::currentDateTime());
        EXPECT_LT(t.elapsed(), 1000);
    }

    TEST_F(ServiceRunnerTest, WaitsUntilTheSwapMovedTheTemporaryDatabase)
    {
        const QDateTime started = QDateTime::currentDateTime();
        Touch(Temp());
        TServiceRunner runner(10, 60000);
        ExecProgram("/bin/sh", { "-c", "sleep 0.3; mv \"$0\" \"$1\"", Temp(), Db() });
        runner.WaitForServiceWork(Db(), started);
        EXPECT_FALSE(QFile::exists(Temp()));
        EXPECT_TRUE(QFile::exists(Db()));
    }

    TEST_F(ServiceRunnerTest, FreshRenameLogEndsTheWait)
    {
        Touch(Temp());
        const QDateTime started = QDateTime::currentDateTime().addSecs(-1);
        Touch(dir.filePath("Rename.Log"));
        TServiceRunner runner(10, 60000);
        QElapsedTimer t;
        t.start();
        runner.WaitForServiceWork(Db(), started);
        EXPECT_LT(t.elapsed(), 1000);
    }

    // The bound is measured on the runner's clock: here every look at it is a
    // minute later, so two minutes are over after a few checks.
    class TSteppingClock : public IClock {
    public:
        QDateTime Now() const override
        {
            ++Reads;
            return QDateTime(QDate(2026, 3, 17), QTime(10, 0)).addSecs(60LL * Reads);
        }
        mutable int Reads = 0;
    };

    TEST_F(ServiceRunnerTest, WaitHasAnUpperBound)
    {
        const QDateTime started = QDateTime::currentDateTime();
        Touch(Temp());
        TSteppingClock clock;
        TServiceRunner runner(1, 120000, &clock);
        QElapsedTimer t;
        t.start();
        runner.WaitForServiceWork(Db(), started);
        EXPECT_LT(t.elapsed(), 5000);
        EXPECT_EQ(clock.Reads, 3); // the deadline, then the checks one and two minutes later
        EXPECT_TRUE(QFile::exists(Temp()));
    }

    // A TempHL.sdb kept from an earlier failed rebuild is never swapped: waiting
    // for it would only freeze the start.
    TEST_F(ServiceRunnerTest, LeftoverTemporaryDatabaseIsNotWaitedFor)
    {
        Touch(Temp());
        QFile temp(Temp());
        ASSERT_TRUE(temp.open(QIODevice::ReadWrite));
        ASSERT_TRUE(temp.setFileTime(QDateTime::currentDateTime().addSecs(-3600), QFileDevice::FileModificationTime));
        temp.close();
        TServiceRunner runner(10, 60000);
        QElapsedTimer t;
        t.start();
        runner.WaitForServiceWork(Db(), QDateTime::currentDateTime());
        EXPECT_LT(t.elapsed(), 1000);
    }

    // Events run during the wait: here the event itself ends it, which a wait
    // that sleeps would never see before its bound.
    TEST_F(ServiceRunnerTest, EventsRunWhileWaiting)
    {
        const QDateTime started = QDateTime::currentDateTime();
        Touch(Temp());
        int ticks = 0;
        QTimer ticker;
        QObject::connect(&ticker, &QTimer::timeout, [&] {
            if (++ticks == 3)
                QFile::remove(Temp());
        });
        ticker.start(20);
        TServiceRunner runner(10, 60000);
        QElapsedTimer t;
        t.start();
        runner.WaitForServiceWork(Db(), started);
        EXPECT_LT(t.elapsed(), 5000);
        EXPECT_EQ(ticks, 3);
    }

    TEST_F(ServiceRunnerTest, MissingProgramRaises)
    {
        TServiceRunner runner;
        EXPECT_THROW(runner.ExecAndWait(dir.filePath("hlservice"), { "Migrate", Db() }), EOSError);
        EXPECT_FALSE(runner.FileExists(dir.filePath("hlservice")));
        EXPECT_TRUE(runner.ServiceExeFileName().endsWith("/hlservice"));
    }

} // namespace
} // namespace hl
