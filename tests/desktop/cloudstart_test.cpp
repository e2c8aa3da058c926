// The desktop program's hand-over to cloud synchronisation: the login starts
// it, the main window sees the engine's state, the reconnect signs in again
// with the login window's credentials, and the shut-down stores what is unsent.
#include "core/datamain.h"
#include "core/datastores.h"
#include "core/db.h"
#include "core/syncengine.h"
#include "core/syncglue.h"
#include "desktop/app/formlogin.h"
#include "desktop/app/horalogapp.h"
#include "desktop/dialogs/dbinhlcloud.h"
#include "login_fakes.h"
#include "platform/inifile.h"
#include "service/dbcreate.h"
#include "support/cloudfake.h"
#include "support/emulatorhostenv.h"
#include "support/eventqueue.h"
#include "support/fakeengine.h"
#include "support/fakes.h"
#include "support/loopbackconfig.h"
#include "sync/cloudsynch.h"
#include "sync/syncdeploy.h"
#include "sync/updateinstaller.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    class TStateForm : public TRecordingMainForm {
    public:
        using TRecordingMainForm::TRecordingMainForm;
        void UpdateSynchState(TSyncState state) override { States << state; }
        QList<TSyncState> States;
    };

    // The document root of the fake engine's project.
    const QString kDocuments = QStringLiteral("/projects/horalog-demo/databases/(default)/documents");

    // A request for the path (decoded) has reached the fake.
    bool Asked(const TCloudFake& fake, const QString& pathEnd)
    {
        for (const TFakeRequest& r : fake.Requests())
            if (QUrl::fromPercentEncoding(r.Path()).endsWith(pathEnd))
                return true;
        return false;
    }

    struct TBackupDialogRun {
        bool Shown = false;
        bool Asked = false;
    };

    // The main window's cloud backup command: whether its dialog showed and
    // the account's backups were asked for (waited for when expected).
    TBackupDialogRun RunCloudBackup(THoralogApp& app, const TCloudFake& fake, bool expectAsked)
    {
        TBackupDialogRun run;
        auto* backup = app.FormMain()->Widget()->findChild<QAction*>(QStringLiteral("MenuCloudBackup"));
        if (!backup || !backup->isEnabled())
            return run;
        const auto listed = [&fake] { return Asked(fake, kDocuments + QStringLiteral("/licenses/-acc-1/dbBackups")); };
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TfrmDBInHLCloud*>(QApplication::activeModalWidget());
            run.Shown = dialog != nullptr;
            run.Asked = expectAsked ? QTest::qWaitFor(listed, 30000) : listed();
            if (dialog)
                dialog->reject();
        });
        backup->trigger();
        return run;
    }

    class CloudStartTest : public ::testing::Test {
    protected:
        CloudStartTest()
            : ini(dir.filePath(QStringLiteral("config/Horalog.ini")))
        {
            QDir().mkpath(Folder());
            InstallDatabaseFile(Folder() + QStringLiteral("/Horalog.sdb"), true, clock);
            ini.WriteString(QStringLiteral("DBSLPath"), Folder());
            ini.WriteString(QStringLiteral("AccountID"), QStringLiteral("acc-1"));
        }

        QString Folder() const { return dir.filePath(QStringLiteral("data")); }

        // The real main window unless MakeApp replaces it.
        THoralogAppDeps Deps()
        {
            THoralogAppDeps d;
            d.Prompt = &prompt;
            d.Ini = &ini;
            d.Clock = &clock;
            d.Service = &service;
            d.WindowsUser = QStringLiteral("tester");
            d.Terminate = [] {};
            d.LogoMs = 0;
            return d;
        }

        std::unique_ptr<THoralogApp> MakeApp()
        {
            THoralogAppDeps d = Deps();
            d.CreateMainForm = [this](TDataMain&, TDataStores& stores) {
                auto form = std::make_unique<TStateForm>(&stores);
                mainForm = form.get();
                return form;
            };
            d.EngineFactory = [this](const TSyncEngineParams& params) -> std::unique_ptr<ISyncEngine> {
                auto e = std::make_unique<TFakeEngine>();
                engine = e.get();
                stateChange = params.OnSyncStateChange;
                return e;
            };
            return std::make_unique<THoralogApp>(std::move(d));
        }

        // The real main window with the engine maker of d; logged in as an
        // e-mail user.
        std::unique_ptr<THoralogApp> LogInAsEMailUser(THoralogAppDeps d)
        {
            auto app = std::make_unique<THoralogApp>(std::move(d));
            if (!app->Startup())
                return nullptr;
            TDataStores& stores = *app->Stores();
            const int persId = stores.Master().PersIdTab().at(1);
            if (!stores.Users().AddNewUser(QStringLiteral("ANNA@EXAMPLE.ORG"), QStringLiteral("pw"), 3, persId, false))
                return nullptr;
            LogIn(*app, QStringLiteral("anna@example.org"), QStringLiteral("pw"));
            return app;
        }

        // The program's own engine maker.
        std::unique_ptr<THoralogApp> LogInWithTheProgramsMaker()
        {
            THoralogAppDeps d = Deps();
            d.EngineFactory = CloudSynchEngineFactory();
            return LogInAsEMailUser(std::move(d));
        }

        // A fake engine whose cloud project is the loopback fake's, signed in
        // and connected; an empty bucket makes a project without storage.
        std::unique_ptr<THoralogApp> LogInWithTheFakeEnginesProject(
            THoralogAppDeps d, TCloudFake& fake, const QString& bucket = QStringLiteral("horalog-demo.appspot.com"))
        {
            d.EngineFactory = FakeEngineFactory(engine, LoopbackConfiguration(fake, TFakeEngine::kProject, bucket));
            auto app = LogInAsEMailUser(std::move(d));
            if (!app || !engine)
                return nullptr;
            engine->State = asLoggedIn;
            engine->Params.OnSyncStateChange(ssHLCloudConnected);
            return app;
        }

        void LogIn(THoralogApp& app, const QString& user, const QString& password)
        {
            TFormLogin* login = app.FormLogin();
            ASSERT_TRUE(QTest::qWaitFor([login] { return login->InputShown(); }, 30000));
            login->EditUser->setText(user);
            login->EditPassWord->setText(password);
            QTest::mouseClick(login->ButtonOk, Qt::LeftButton);
            ASSERT_TRUE(login->LoginDone());
        }

        QTemporaryDir dir;
        TIniFile ini;
        TFixedClock clock { QDateTime(QDate(2026, 3, 18), QTime(9, 0)) };
        TScriptedPrompt prompt;
        TServiceRunner service;
        TStateForm* mainForm = nullptr;
        TFakeEngine* engine = nullptr;
        TOnSyncStateChange stateChange;
    };

    TEST_F(CloudStartTest, AnEMailLoginStartsTheEngineAndTheReconnectUsesTheLoginWindow)
    {
        auto app = MakeApp();
        ASSERT_TRUE(app->Startup());
        TDataStores& stores = *app->Stores();
        const int persId = stores.Master().PersIdTab().at(1);
        ASSERT_TRUE(
            stores.Users().AddNewUser(QStringLiteral("ANNA@EXAMPLE.ORG"), QStringLiteral("pw"), 3, persId, false));
        LogIn(*app, QStringLiteral("anna@example.org"), QStringLiteral("pw"));
        ASSERT_NE(engine, nullptr);
        EXPECT_EQ(engine->Logins, QStringList { QStringLiteral("ANNA@EXAMPLE.ORG/pw") });
        EXPECT_TRUE(app->IsCloudSynchActive());
        EXPECT_FALSE(app->IsCloudSynchRunning());

        stateChange(ssHLCloudNotConnected);
        EXPECT_EQ(mainForm->States.last(), ssHLCloudNotConnected);
        app->StartUserLogin();
        EXPECT_EQ(engine->Logins.size(), 2);
        engine->State = asLoggedIn;
        EXPECT_TRUE(app->IsCloudSynchRunning());
        EXPECT_EQ(app->Sync()->GetCloudStateStr(), QStringLiteral("Connected with Production"));

        // A local change is in the outbox; the shut-down hands it back to the table.
        ASSERT_TRUE(stores.Master().InsertOrUpdateCat(QStringLiteral("CS1"), QStringLiteral("Cat"), QStringLiteral("K"),
            901, QStringLiteral("ANNA"), uaCloudSynch));
        EXPECT_EQ(engine->Queue.size(), 1);
        app->Shutdown();
        const auto rows = app->DataMain()->Db().scalar(QStringLiteral("SELECT count(*) FROM Sync"));
        ASSERT_TRUE(rows.has_value());
        EXPECT_EQ(rows->toInt(), 1);
    }

    TEST_F(CloudStartTest, ALoginNameThatIsNoEMailMakesNoEngine)
    {
        auto app = MakeApp();
        ASSERT_TRUE(app->Startup());
        LogIn(*app, QStringLiteral("USER"), QStringLiteral("rabo"));
        EXPECT_EQ(engine, nullptr);
        EXPECT_FALSE(app->IsCloudSynchActive());
        EXPECT_EQ(app->Sync()->GetCloudStateStr(), QStringLiteral("No valid user name"));
        app->Shutdown();
    }

    // The program's own engine maker on an ini that names no cloud project:
    // nothing leaves the program, and the main window says why.
    TEST_F(CloudStartTest, WithoutACloudProjectNoRequestLeavesAndTheWindowSaysWhy)
    {
        TCloudFake fake;
        TEmulatorHostEnv env(fake.HostPort());
        auto made = LogInWithTheProgramsMaker();
        ASSERT_NE(made, nullptr);
        THoralogApp& app = *made;
        EXPECT_FALSE(app.IsCloudSynchActive());
        EXPECT_EQ(app.Sync()->GetCloudStateStr(), QStringLiteral("No cloud project configured"));
        EXPECT_EQ(app.CloudUnavailableReason(), QStringLiteral("No cloud project configured"));
        QWidget* window = app.FormMain()->Widget();
        auto* panel = window->findChild<QLabel*>(QStringLiteral("StatusPanel4"));
        ASSERT_NE(panel, nullptr);
        EXPECT_EQ(panel->text(), QStringLiteral("No cloud project configured"));
        auto* backup = window->findChild<QAction*>(QStringLiteral("MenuCloudBackup"));
        ASSERT_NE(backup, nullptr);
        EXPECT_FALSE(backup->isEnabled());
        EXPECT_EQ(backup->toolTip(), QStringLiteral("No cloud project configured"));
        // What the start-up queued has run; a probe sent now arrives behind any
        // request the program had started, and it is the only one.
        ASSERT_TRUE(test::RunQueuedEvents());
        QNetworkAccessManager probe;
        probe.setProxy(QNetworkProxy::NoProxy);
        std::unique_ptr<QNetworkReply> reply(probe.get(QNetworkRequest(QUrl(fake.BaseURL() + "/probe"))));
        ASSERT_TRUE(QTest::qWaitFor([&reply] { return reply->isFinished(); }, 30000));
        const QList<TFakeRequest> requests = fake.Requests();
        ASSERT_EQ(requests.size(), 1);
        EXPECT_EQ(requests[0].Target, "/probe");
        app.Shutdown();
    }

    // The same maker with the project in the ini signs in to that project.
    TEST_F(CloudStartTest, TheIniProjectIsTheOneTheProgramSignsInTo)
    {
        TCloudFake fake;
        TEmulatorHostEnv env(fake.HostPort());
        ini.WriteString(SyncDeployKeys::ApiKey, QStringLiteral("org-key-17"));
        ini.WriteString(SyncDeployKeys::ProjectID, QStringLiteral("org-project"));
        ini.WriteString(SyncDeployKeys::Bucket, QStringLiteral("org-project.appspot.com"));
        auto made = LogInWithTheProgramsMaker();
        ASSERT_NE(made, nullptr);
        THoralogApp& app = *made;
        ASSERT_TRUE(app.IsCloudSynchActive());
        EXPECT_EQ(app.Sync()->Engine()->ProjectID(), QStringLiteral("org-project"));
        EXPECT_TRUE(app.CloudUnavailableReason().isEmpty());
        ASSERT_TRUE(fake.WaitForRequests(1, 30000));
        EXPECT_TRUE(fake.Requests().first().Query().contains("key=org-key-17"));
        app.Shutdown();
    }

    TEST_F(CloudStartTest, ANewerVersionShowsItsButtonWhichStartsTheDownload)
    {
        THoralogApp app(Deps());
        ASSERT_TRUE(app.Startup());
        auto* button = app.FormMain()->Widget()->findChild<QAction*>(QStringLiteral("NewVersion"));
        ASSERT_NE(button, nullptr);
        EXPECT_FALSE(button->isVisible());

        app.Sync()->OnVersionCheck(true, QStringLiteral("2.5.1"));
        EXPECT_TRUE(button->isVisible());
        EXPECT_EQ(button->text(), QStringLiteral("New Version 2.5.1"));
        TControlStore& control = app.DataMain()->Control();
        EXPECT_EQ(control.ReadControlString(QStringLiteral("VersionCheck"), QStringLiteral("NewVersion"), {}, csAll),
            QStringLiteral("2.5.1"));
        button->trigger();
        EXPECT_FALSE(button->isVisible());
        EXPECT_EQ(control.ReadControlString(QStringLiteral("VersionCheck"), QStringLiteral("NewVersion"), {}, csAll),
            QString());
        app.Shutdown();
    }

    // The cloud backup works on the engine's project and account, whatever
    // engine the program runs with: the list of the account's backups is
    // asked for there.
    TEST_F(CloudStartTest, TheCloudBackupAsksTheEnginesProjectForTheAccountsBackups)
    {
        TCloudFake fake;
        auto app = LogInWithTheFakeEnginesProject(Deps(), fake);
        ASSERT_NE(app, nullptr);
        const TBackupDialogRun run = RunCloudBackup(*app, fake, true);
        EXPECT_TRUE(run.Shown);
        EXPECT_TRUE(run.Asked);
        app->Shutdown();
    }

    // A project without storage keeps no backups: the dialog still opens
    // (the command does not fail), and asks nothing.
    TEST_F(CloudStartTest, TheCloudBackupOfAProjectWithoutStorageAsksNothing)
    {
        TCloudFake fake;
        auto app = LogInWithTheFakeEnginesProject(Deps(), fake, QString());
        ASSERT_NE(app, nullptr);
        const TBackupDialogRun run = RunCloudBackup(*app, fake, false);
        EXPECT_TRUE(run.Shown);
        EXPECT_FALSE(run.Asked);
        app->Shutdown();
    }

    // The download asked for while signed in reads the release record of the
    // engine's project, not the web site's manifest.
    TEST_F(CloudStartTest, TheDownloadOfANewVersionAsksTheEnginesProject)
    {
        TCloudFake fake;
        TCloudFake site;
        THoralogAppDeps d = Deps();
        d.UpdateSite = site.BaseURL();
        auto app = LogInWithTheFakeEnginesProject(std::move(d), fake);
        ASSERT_NE(app, nullptr);
        TUpdateInstaller::ReleaseInstance();
        auto* button = app->FormMain()->Widget()->findChild<QAction*>(QStringLiteral("NewVersion"));
        ASSERT_NE(button, nullptr);
        app->Sync()->OnVersionCheck(true, QStringLiteral("2.5.1"));
        button->trigger();
        EXPECT_TRUE(QTest::qWaitFor([&fake] { return Asked(fake, kDocuments + QStringLiteral(":runQuery")); }, 30000));
        EXPECT_EQ(site.RequestCount(), 0);
        TUpdateInstaller::ReleaseInstance();
        app->Shutdown();
    }

} // namespace
} // namespace hl::test
