/*
 * Drives the desktop application object through its start, login, main-window commands and end,
 * with injected fakes for prompts, the ini file, the clock, the service runner and the termination
 * callback, against a database file freshly installed in a temporary folder. The StartupTest
 * fixture builds these dependencies. Most of its tests call Startup, wait until the login form
 * shows its input, log in, and then check the visible windows, the wired commands, and the control
 * values and audit trail entries read back through a separate read-only connection. A second group
 * feeds the last-chance exception handler with recording and failing audit trails.
 * TwoProcessesTest starts the built executable twice, with XDG folders inside a temporary
 * directory, and checks that the second start exits with 0 while the first keeps running and
 * writes exactly one start entry and one termination entry.
 */
#include "core/audittrail.h"
#include "core/datamain.h"
#include "core/datastores.h"
#include "core/db.h"
#include "core/syncglue.h"
#include "desktop/app/formlogin.h"
#include "desktop/app/formtip.h"
#include "desktop/app/horalogapp.h"
#include "desktop/dialogs/dbinhlcloud.h"
#include "desktop/dialogs/forminfo.h"
#include "desktop/editors/formeditexp.h"
#include "desktop/editors/formnewuser.h"
#include "desktop/mainwindow/formmain_rights.h"
#include "desktop/mainwindow/mainstatusbar.h"
#include "desktop/widgets/nohelp.h"
#include "login_fakes.h"
#include "platform/inifile.h"
#include "platform/installerlauncher.h"
#include "platform/process.h"
#include "service/dbcreate.h"
#include "support/cloudfake.h"
#include "support/fakes.h"
#include "sync/updateinstaller.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace hl::test {
namespace {

    // Opens its own read-only connection, so it sees only what the application has already written
    // to the file. It counts the AuditTrail rows whose Message matches the LIKE pattern, where %
    // matches any run of characters, and returns 0 when the scalar query yields no value.
    int CountEntries(const QString& dbFile, const QString& pattern)
    {
        TDatabase db;
        db.open(dbFile, TDatabase::OpenMode::ReadOnly);
        const auto n = db.scalar(QStringLiteral("SELECT Count(*) FROM AuditTrail WHERE Message LIKE ?"), { pattern });
        return n ? n->toInt() : 0;
    }

    int CountStartEntries(const QString& dbFile)
    {
        // The wildcards stand for the version and the Windows user name, so any start entry
        // counts, whoever made it.
        return CountEntries(dbFile, QStringLiteral("Horalog % started by WinUser %"));
    }

    // Each test gets a new temporary directory holding the data folder and the ini file, so no
    // state carries over between tests except within a single test body.
    class StartupTest : public ::testing::Test {
    protected:
        // The ini member is built from dir.filePath. This works because members are initialized in
        // declaration order and dir is declared before ini.
        StartupTest()
            : ini(dir.filePath(QStringLiteral("config/Horalog/Horalog.ini")))
        {
        }

        void SetUp() override
        {
            // The data folder must exist before the database file can be installed into it.
            QDir().mkpath(Folder());
            InstallDatabaseFile(DBFile(), true, clock);
            // Points the application at the data folder.
            // AFailedStartEndsWithoutTheDialogsAndWithoutTheLoop overwrites this value to aim at a
            // folder that does not exist.
            ini.WriteString(QStringLiteral("DBSLPath"), Folder());
        }

        QString Folder() const { return dir.filePath(QStringLiteral("data")); }
        QString DBFile() const { return Folder() + QStringLiteral("/Horalog.sdb"); }

        // Dependencies shared by every run. Tests that use this function directly, without
        // MakeApp, get the real main form, because CreateMainForm is left unset here.
        THoralogAppDeps Deps()
        {
            THoralogAppDeps d;
            d.Prompt = &prompt;
            d.Ini = &ini;
            d.Clock = &clock;
            d.Service = &service;
            // The Windows user name is the key under which the last login name is stored;
            // LastLoginOf("tester") reads it back.
            d.WindowsUser = QStringLiteral("tester");
            // Instead of ending the process, the run only increments this counter. Tests therefore
            // check how often the program would have ended, and the test binary keeps running.
            d.Terminate = [this] { ++terminations; };
            d.LogoMs = 0;
            return d;
        }

        // A run with a recording stand-in for the main window.
        std::unique_ptr<THoralogApp> MakeApp()
        {
            THoralogAppDeps d = Deps();
            // The handler reports through the same scripted prompt, so anything it shows ends up
            // in prompt.Messages.
            d.ExceptionHandler = &handler;
            // The factory hands ownership of the form to the application and keeps only a raw
            // pointer in mainForm. That pointer is valid only while the application object that
            // owns the form lives.
            d.CreateMainForm = [this](TDataMain&, TDataStores& stores) {
                auto form = std::make_unique<TRecordingMainForm>(&stores);
                mainForm = form.get();
                return form;
            };
            return std::make_unique<THoralogApp>(std::move(d));
        }

        // A failed ASSERT here returns from this helper only, and the calling test goes on
        // running. LoginDone is checked right after the click, so the login has to finish inside
        // the click's handling.
        void LogIn(THoralogApp& app, const QString& user, const QString& password)
        {
            TFormLogin* login = app.FormLogin();
            // The login form shows its input only after the start-up checks are done, so this
            // waits up to 30 seconds.
            ASSERT_TRUE(QTest::qWaitFor([login] { return login->InputShown(); }, 30000));
            login->EditUser->setText(user);
            login->EditPassWord->setText(password);
            QTest::mouseClick(login->ButtonOk, Qt::LeftButton);
            ASSERT_TRUE(login->LoginDone());
        }

        // Reads the last login name stored for a Windows user from the Control table. Returns an
        // empty string when there is no such row, which is the case before any successful login.
        QString LastLoginOf(const QString& windowsUser)
        {
            TDatabase db;
            db.open(DBFile(), TDatabase::OpenMode::ReadOnly);
            const auto v = db.scalar(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName='LastLogin.User' AND "
                                                    "UserName=?"),
                { windowsUser });
            return v ? v->toString() : QString();
        }

        QTemporaryDir dir;
        TIniFile ini;
        // A fixed clock makes time-stamped writes and the installed database the same on every
        // run.
        TFixedClock clock { QDateTime(QDate(2026, 3, 18), QTime(9, 0)) };
        TScriptedPrompt prompt;
        TServiceRunner service;
        // Declared after prompt, so the pointer it receives already refers to a constructed
        // object.
        TLastChanceHandler handler { &prompt };
        // Stays null until the application calls CreateMainForm.
        TRecordingMainForm* mainForm = nullptr;
        int terminations = 0;
    };

    TEST_F(StartupTest, TheLogoShowsWhileTheDatabaseIsCheckedThenTheInput)
    {
        auto app = MakeApp();
        // A successful Startup writes one start entry and builds the tip form and the main window,
        // both still hidden, while the login form is already showing.
        ASSERT_TRUE(app->Startup());
        EXPECT_EQ(CountStartEntries(DBFile()), 1);
        ASSERT_NE(app->FormTip(), nullptr);
        EXPECT_FALSE(app->FormTip()->isVisible());
        EXPECT_FALSE(mainForm->Window.isVisible());
        EXPECT_TRUE(app->FormLogin()->isVisible());
        EXPECT_TRUE(QTest::qWaitFor([&] { return app->FormLogin()->InputShown(); }, 30000));
        EXPECT_EQ(terminations, 0);
    }

    TEST_F(StartupTest, AFailedStartEndsWithoutTheDialogsAndWithoutTheLoop)
    {
        // No database exists in this folder, so the start opens the database wizard instead of the
        // login.
        ini.WriteString(QStringLiteral("DBSLPath"), dir.filePath(QStringLiteral("empty")));
        auto app = MakeApp();
        // The database wizard opens on the missing database; the user cancels it.
        QString wizardTitle;
        // A zero-time single shot is queued before Run and fires once the wizard's modal loop
        // processes events. An ASSERT inside the lambda leaves only the lambda.
        QTimer::singleShot(0, [&wizardTitle] {
            QWidget* modal = QApplication::activeModalWidget();
            ASSERT_NE(modal, nullptr);
            wizardTitle = modal->windowTitle();
            auto* cancel = modal->findChild<QPushButton*>(QStringLiteral("CancelButton"));
            ASSERT_NE(cancel, nullptr);
            cancel->click();
        });
        // Cancelling the wizard makes Run return 0 after one termination. The tip form is never
        // built, no message box is shown, and no start entry is written to the fixture's database.
        EXPECT_EQ(app->Run(), 0);
        EXPECT_EQ(wizardTitle, QStringLiteral("Horalog Database Wizard"));
        EXPECT_EQ(app->FormTip(), nullptr);
        EXPECT_FALSE(app->FormLogin()->InputShown());
        EXPECT_EQ(terminations, 1);
        EXPECT_TRUE(prompt.Messages.isEmpty());
        EXPECT_EQ(CountStartEntries(DBFile()), 0);
    }

    TEST_F(StartupTest, ALaterStartBringsTheLoginWindowUntilAUserLoggedIn)
    {
        auto app = MakeApp();
        ASSERT_TRUE(app->Startup());
        // BringToFront returns the window it raised. Before a login that is the login form;
        // afterwards it is the main window, which it also restores from being minimized.
        EXPECT_EQ(app->BringToFront(), app->FormLogin());
        LogIn(*app, QStringLiteral("USER"), QStringLiteral("rabo"));
        EXPECT_TRUE(mainForm->Window.isVisible());
        EXPECT_EQ(app->BringToFront(), &mainForm->Window);
        mainForm->Window.showMinimized();
        EXPECT_EQ(app->BringToFront(), &mainForm->Window);
        EXPECT_FALSE(mainForm->Window.isMinimized());
    }

    // Three runs on one database file. A cancelled login with a typed name stores nothing, a
    // completed login stores the name, and the next run fills the user field with that stored
    // name.
    TEST_F(StartupTest, TheLoginNameIsStoredOnlyAfterALogin)
    {
        {
            auto app = MakeApp();
            ASSERT_TRUE(app->Startup());
            ASSERT_TRUE(QTest::qWaitFor([&] { return app->FormLogin()->InputShown(); }, 30000));
            app->FormLogin()->EditUser->setText(QStringLiteral("NOBODY"));
            // Cancel ends the program after one termination, even though a user name was typed.
            QTest::mouseClick(app->FormLogin()->ButtonCancel, Qt::LeftButton);
            EXPECT_EQ(terminations, 1);
            // Shutdown is called before the application object leaves its scope, so its end-of-run
            // writes reach the file before LastLoginOf reads it.
            app->Shutdown();
        }
        EXPECT_EQ(LastLoginOf(QStringLiteral("tester")), QString());
        {
            auto app = MakeApp();
            ASSERT_TRUE(app->Startup());
            LogIn(*app, QStringLiteral("USER"), QStringLiteral("rabo"));
            app->Shutdown();
        }
        EXPECT_EQ(LastLoginOf(QStringLiteral("tester")), QStringLiteral("USER"));
        auto app = MakeApp();
        ASSERT_TRUE(app->Startup());
        ASSERT_TRUE(QTest::qWaitFor([&] { return app->FormLogin()->InputShown(); }, 30000));
        EXPECT_EQ(app->FormLogin()->EditUser->text(), QStringLiteral("USER"));
    }

    TEST_F(StartupTest, ClosingTheMainWindowEndsTheProgram)
    {
        auto app = MakeApp();
        ASSERT_TRUE(app->Startup());
        LogIn(*app, QStringLiteral("USER"), QStringLiteral("rabo"));
        mainForm->Window.close();
        // Closing the window ends the program through a queued event, which is why the counter is
        // polled rather than checked at once.
        EXPECT_TRUE(QTest::qWaitFor([&] { return terminations == 1; }, 30000));
    }

    TEST_F(StartupTest, TheMainWindowAfterADemoLogin)
    {
        // Built from Deps alone, so the real TFormMain is created. FormMain()->Widget() gives the
        // QWidget, and qobject_cast confirms its type.
        THoralogApp app(Deps());
        ASSERT_TRUE(app.Startup());
        auto* formMain = qobject_cast<TFormMain*>(app.FormMain()->Widget());
        ASSERT_NE(formMain, nullptr);
        EXPECT_FALSE(formMain->isVisible());
        // Logs in with the service account and the password every new database starts with.
        LogIn(app, QStringLiteral("SERVICE"), QStringLiteral("plomtavu"));
        EXPECT_TRUE(formMain->isVisible());
        EXPECT_EQ(formMain->windowTitle(), QStringLiteral("Horalog"));
        EXPECT_EQ(app.BringToFront(), formMain);
        // The journal editor was made with the main window: new entries can be made.
        formMain->ActivatePage(pgJournal);
        EXPECT_TRUE(formMain->Action(TMainCommand::NewEntry)->isEnabled());

        // The login with the password every new database starts with offers its change.
        EXPECT_EQ(prompt.Questions.count(LoginTexts::DefaultPassword.arg(QStringLiteral("SERVICE"))), 1);
        // Help > Content says that there are no help pages rather than doing nothing.
        ASSERT_TRUE(formMain->Action(TMainCommand::HelpContent)->isEnabled());
        formMain->Action(TMainCommand::HelpContent)->trigger();
        ASSERT_FALSE(prompt.Messages.isEmpty());
        EXPECT_EQ(prompt.Messages.last(), nohelptexts::NoHelpPages);

        // The help menu shows the daily tip again, without the check box.
        app.FormTip()->hide();
        ASSERT_TRUE(formMain->Action(TMainCommand::DailyTip)->isEnabled());
        formMain->Action(TMainCommand::DailyTip)->trigger();
        EXPECT_TRUE(app.FormTip()->isVisible());
        app.FormTip()->hide();

        // HL_BIN_DIR is supplied by the build. The screenshot goes into a folder next to the
        // binary folder, which mkpath creates on first use.
        const QString folder = QStringLiteral(HL_BIN_DIR "/../screenshots");
        QDir().mkpath(folder);
        EXPECT_TRUE(formMain->grab().save(folder + QStringLiteral("/main-after-login.png")));
        formMain->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return terminations == 1; }, 30000));
    }

    // The commands whose work lives outside the main window are wired by the run.
    // New on the expense and user pages opens their editors, one per use.
    TEST_F(StartupTest, ExpenseAndUserPagesOpenTheirEditors)
    {
        THoralogApp app(Deps());
        ASSERT_TRUE(app.Startup());
        auto* formMain = qobject_cast<TFormMain*>(app.FormMain()->Widget());
        ASSERT_NE(formMain, nullptr);
        LogIn(app, QStringLiteral("SERVICE"), QStringLiteral("plomtavu"));

        // The typed null pointer kind only carries the dialog type into the generic lambda. The
        // single shot is queued before the trigger, so it runs inside the dialog's modal loop,
        // records whether the active modal widget has the expected type, and rejects the dialog so
        // that trigger returns.
        const auto opens = [&](TMainPage page, auto* kind) {
            using TDialog = std::remove_pointer_t<decltype(kind)>;
            formMain->ActivatePage(page);
            bool opened = false;
            QTimer::singleShot(0, [&] {
                auto* dialog = qobject_cast<TDialog*>(QApplication::activeModalWidget());
                opened = dialog != nullptr;
                if (dialog)
                    dialog->reject();
            });
            formMain->Action(TMainCommand::NewEntry)->trigger();
            // opened is written by the timer lambda during trigger and read here after the modal
            // loop has ended.
            return opened;
        };
        EXPECT_TRUE(opens(pgExpenses, static_cast<TFormEditExp*>(nullptr)));
        EXPECT_TRUE(opens(pgUser, static_cast<TFormNewUser*>(nullptr)));
    }

    // Yes to the password change at the first login opens the user editor
    // on the user who logged in.
    TEST_F(StartupTest, TheOfferedPasswordChangeOpensTheUserEditor)
    {
        THoralogApp app(Deps());
        ASSERT_TRUE(app.Startup());
        // This Yes answers the question that offers to change the default password.
        prompt.Answers = { TPromptAnswer::Yes };
        QString editedUser;
        // The editor opens modally within the login: it is looked for until it shows.
        QTimer look;
        QObject::connect(&look, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<TFormNewUser*>(QApplication::activeModalWidget());
            if (!dialog)
                return;
            look.stop();
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("EditName"));
            // A missing name field yields a marker text instead of an empty one, so the comparison
            // below fails with a readable value.
            editedUser = name ? name->text() : QStringLiteral("(no name field)");
            dialog->reject();
        });
        // Polls every 20 ms until the editor appears, then stops itself. A single zero-time shot
        // would fire before the login click opens the editor.
        look.start(20);
        LogIn(app, QStringLiteral("SERVICE"), QStringLiteral("plomtavu"));
        EXPECT_EQ(editedUser, QStringLiteral("SERVICE"));
    }

    TEST_F(StartupTest, ReorganisationCloudBackupAndInformationAreWired)
    {
        THoralogApp app(Deps());
        ASSERT_TRUE(app.Startup());
        auto* formMain = qobject_cast<TFormMain*>(app.FormMain()->Widget());
        ASSERT_NE(formMain, nullptr);
        LogIn(app, QStringLiteral("SERVICE"), QStringLiteral("plomtavu"));

        QAction* reorg = formMain->Action(TMainCommand::Reorganize);
        ASSERT_TRUE(reorg->isEnabled());
        // The reorganisation question is answered No. The test checks which question was asked and
        // that the main window stays open.
        prompt.Answers.push_back(TPromptAnswer::No);
        reorg->trigger();
        EXPECT_EQ(prompt.Questions.last(), AppTexts::ReorgQuestion);
        EXPECT_TRUE(formMain->isVisible());

        // Without an engine the dialog opens and says why nothing is listed.
        formMain->UpdateSynchState(ssHLCloudConnected);
        QAction* backup = formMain->Action(TMainCommand::CloudBackup);
        ASSERT_TRUE(backup->isEnabled());
        QString heading;
        bool opened = false;
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<TfrmDBInHLCloud*>(QApplication::activeModalWidget());
            opened = dialog != nullptr;
            if (!dialog)
                return;
            for (auto* label : dialog->findChildren<QLabel*>())
                if (label->text().startsWith(QStringLiteral("No active connection")))
                    heading = label->text();
            dialog->reject();
        });
        backup->trigger();
        EXPECT_TRUE(opened);
        // The expected heading is the no-connection text filled in with the current cloud state
        // string, so it follows whatever state the sync object reports.
        EXPECT_EQ(heading, DBInHLCloudTexts::NoConnection.arg(app.Sync()->GetCloudStateStr()));

        // A new information dialog per use, with the cloud state.
        QString cloudLines;
        QTimer::singleShot(0, [&] {
            auto* info = qobject_cast<TFormInfo*>(QApplication::activeModalWidget());
            if (!info)
                return;
            cloudLines = info->MemoCloud->toPlainText();
            // accept closes the dialog, and trigger returns once the modal loop ends.
            info->accept();
        });
        ASSERT_TRUE(formMain->Action(TMainCommand::About)->isEnabled());
        formMain->Action(TMainCommand::About)->trigger();
        EXPECT_EQ(cloudLines, FormInfoTexts::CloudLine.arg(app.Sync()->GetCloudStateStr()));
        formMain->close();
    }

    // Without a cloud account the login asks the download site; a newer
    // release shows the main window's new-version button.
    TEST_F(StartupTest, TheLoginChecksForANewVersionOnTheDownloadSite)
    {
        TCloudFake site;
        // The first queued answer reports a newer version for the check made at login.
        site.Enqueue(TFakeResponse::Json(QJsonObject { { "version", "2.0.3.0" } }));
        // Records each installer file it is handed instead of starting it, and reports success.
        struct : IInstallerLauncher {
            bool Launch(const QString& file) override
            {
                Files << file;
                return true;
            }
            QStringList Files;
        } launcher;
        THoralogAppDeps d = Deps();
        d.UpdateSite = site.BaseURL();
        d.InstallerLauncher = &launcher;
        // The download lands in the user's cache folder: the test's own.
        QStandardPaths::setTestModeEnabled(true);
        // Turns test mode off again when the test leaves this scope, including on an early return
        // from a failed ASSERT.
        const auto realPaths = qScopeGuard([] { QStandardPaths::setTestModeEnabled(false); });
        auto app = std::make_unique<THoralogApp>(std::move(d));
        ASSERT_TRUE(app->Startup());
        auto* formMain = qobject_cast<TFormMain*>(app->FormMain()->Widget());
        ASSERT_NE(formMain, nullptr);
        auto* button = formMain->findChild<QAction*>(QStringLiteral("NewVersion"));
        ASSERT_NE(button, nullptr);
        // The new-version button is hidden until the login's check finds a newer release.
        EXPECT_FALSE(button->isVisible());
        LogIn(*app, QStringLiteral("SERVICE"), QStringLiteral("plomtavu"));
        // The version check runs after the login and is asynchronous, so the test waits for the
        // request and then polls the button.
        ASSERT_TRUE(site.WaitForRequests(1));
        EXPECT_EQ(site.LastRequest().Target, QByteArray("/Download/HoralogE.json"));
        QTRY_VERIFY(button->isVisible());
        EXPECT_EQ(button->text(), QStringLiteral("New Version 2.0.3.0"));

        // The button downloads the archive and hands its one entry over;
        // the program then ends the normal way.
        QByteArray archive;
        {
            // Builds a one-entry zip archive with the external zip tool, which must be on the
            // PATH. The bytes are read before the temporary folder is removed at the end of this
            // block.
            QTemporaryDir work;
            QFile f(work.filePath(QStringLiteral("HoralogSetup.sh")));
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write("setup");
            f.close();
            QProcess zip;
            zip.setWorkingDirectory(work.path());
            zip.start(QStringLiteral("zip"),
                { QStringLiteral("-q"), QStringLiteral("a.zip"), QStringLiteral("HoralogSetup.sh") });
            ASSERT_TRUE(zip.waitForFinished());
            QFile z(work.filePath(QStringLiteral("a.zip")));
            ASSERT_TRUE(z.open(QIODevice::ReadOnly));
            archive = z.readAll();
        }
        // Two more answers are queued in the order the button requests them: the version file
        // again, then the archive served as application/zip.
        site.Enqueue(TFakeResponse::Json(QJsonObject { { "version", "2.0.3.0" } }));
        site.Enqueue(TFakeResponse::Text(archive, 200, "application/zip"));
        const qsizetype shownBefore = prompt.Messages.size();
        button->trigger();
        // Said in the status bar: one box only, the one that names the file.
        EXPECT_EQ(prompt.Messages.size(), shownBefore);
        // The download runs asynchronously, so the status-bar text and the launcher's call are
        // both polled.
        QTRY_COMPARE(formMain->MainStatusBar()->currentMessage(), UpdateInstallerTexts::DownloadStarted);
        QTRY_COMPARE(launcher.Files.size(), 1);
        const QString installer = launcher.Files[0];
        // The single archive entry is extracted into the update installer's download folder under
        // its own file name and handed to the launcher.
        EXPECT_EQ(installer, TUpdateInstaller::DownloadFolder() + QStringLiteral("/HoralogSetup.sh"));
        // With test mode enabled, the cache location is a test-specific folder, so nothing is
        // written to the user's real cache.
        EXPECT_TRUE(installer.startsWith(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)));
        EXPECT_EQ(prompt.Messages.last(), UpdateInstallerTexts::SavedAs.arg(QDir::toNativeSeparators(installer)));
        // After the handover the program ends once, through the normal termination callback.
        EXPECT_EQ(terminations, 1);
        formMain->close();
        // The program is gone; the installer it handed over is not.
        app.reset();
        // The update installer's shared instance is released only after the application, and then
        // the handed-over file is checked.
        TUpdateInstaller::ReleaseInstance();
        EXPECT_TRUE(QFile::exists(installer));
        // The installer lies outside the test's temporary directory, so it has to be removed by
        // hand.
        QFile::remove(installer);
    }

    TEST_F(StartupTest, AnEndWithoutClosingTheWindowStillStoresItsState)
    {
        {
            THoralogApp app(Deps());
            ASSERT_TRUE(app.Startup());
            auto* formMain = qobject_cast<TFormMain*>(app.FormMain()->Widget());
            ASSERT_NE(formMain, nullptr);
            LogIn(app, QStringLiteral("USER"), QStringLiteral("rabo"));
            formMain->ActivatePage(pgJournal);
            // A signal or a log-out ends the run while the window is still open.
            app.EndRun();
            app.Shutdown();
        }
        TDatabase db;
        db.open(DBFile(), TDatabase::OpenMode::ReadOnly);
        // The stored page is read per user from the Control table and has to equal the journal
        // page that was active at the end.
        const auto page = db.scalar(
            QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName='Display.Page' AND UserName='USER'"), {});
        ASSERT_TRUE(page.has_value());
        EXPECT_EQ(page->toInt(), static_cast<int>(pgJournal));
        EXPECT_EQ(LastLoginOf(QStringLiteral("tester")), QStringLiteral("USER"));
    }

    TEST_F(StartupTest, APersonExchangeMovesTheLoggedInPersonOfTheMainWindow)
    {
        THoralogApp app(Deps());
        ASSERT_TRUE(app.Startup());
        auto* formMain = qobject_cast<TFormMain*>(app.FormMain()->Widget());
        ASSERT_NE(formMain, nullptr);
        LogIn(app, QStringLiteral("USER"), QStringLiteral("rabo"));
        // The logged-in person's id before the exchange.
        const int own = formMain->PersonID();
        TMasterData& master = app.Stores()->Master();
        int other = -1;
        // Picks the first id in the person map that differs from the logged-in one. This needs a
        // database with at least two persons; otherwise the ASSERT below stops the test.
        for (auto it = master.PersSID().cbegin(); it != master.PersSID().cend(); ++it)
            if (it.key() != own) {
                other = it.key();
                break;
            }
        ASSERT_GE(other, 0);
        // Swaps the two ids through the master data. The main window has to follow and now report
        // the other id as the logged-in person.
        ASSERT_TRUE(master.ExchangePersonIds(
            master.PersSID().value(own), master.PersSID().value(other), own, other, QStringLiteral("USER"), uaNone));
        EXPECT_EQ(formMain->PersonID(), other);
        formMain->close();
        EXPECT_TRUE(QTest::qWaitFor([&] { return terminations == 1; }, 30000));
    }

    // ---------------------------------------------------------------------------

    class TFailingAudit : public IAuditTrail {
    public:
        void AuditTrail(TAuditTrigger, TAuditImportancy, const QString& msg, TDateTime) override
        {
            ++Calls;
            if (Fail)
                throw EDatabaseError(QStringLiteral("disk I/O error"));
            Messages << msg;
        }
        bool Fail = false;
        int Calls = 0;
        QStringList Messages;
    };

    TEST(LastChanceHandler, WritesAFatalEntryAndShowsNothing)
    {
        TScriptedPrompt prompt;
        TRecordingAudit audit;
        TLastChanceHandler handler(&prompt);
        handler.SetAuditTrail(&audit);
        try {
            throw EDatabaseError(QStringLiteral("no such table: Cost"));
        } catch (...) {
            // Called inside catch (...), so the handler can look at the exception currently in
            // flight.
            handler.OnCurrentException();
        }
        ASSERT_EQ(audit.Records.size(), 1);
        EXPECT_EQ(audit.Records[0].Trigger, taDB);
        EXPECT_EQ(audit.Records[0].Importancy, iFatal);
        // The entry is written as "<exception class> exception in application: <message>", with
        // the database trigger and fatal importance. Nothing is shown to the user.
        EXPECT_EQ(audit.Records[0].Msg, QStringLiteral("EDatabaseError exception in application: no such table: Cost"));
        EXPECT_TRUE(prompt.Messages.isEmpty());
    }

    TEST(LastChanceHandler, WhatAnEventHandlerThrowsEndsThere)
    {
        TScriptedPrompt prompt;
        TRecordingAudit audit;
        TLastChanceHandler handler(&prompt);
        handler.SetAuditTrail(&audit);
        // Deliver runs the callable through the handler. A thrown exception is caught, written to
        // the trail, and turned into a false result.
        const bool handled = THoralogApplication::Deliver(
            &handler, []() -> bool { throw EOSError(QStringLiteral("hlservice: not found")); });
        EXPECT_FALSE(handled);
        EXPECT_EQ(audit.Messages(),
            QStringList { QStringLiteral("EOSError exception in application: hlservice: not found") });
        // A callable that returns normally passes its own result through and writes no further
        // record.
        EXPECT_TRUE(THoralogApplication::Deliver(&handler, [] { return true; }));
        EXPECT_EQ(audit.Records.size(), 1);
    }

    TEST(LastChanceHandler, AFailingTrailIsShownOncePerRun)
    {
        TScriptedPrompt prompt;
        TFailingAudit audit;
        audit.Fail = true;
        TLastChanceHandler handler(&prompt);
        handler.SetAuditTrail(&audit);
        // Both exceptions reach the trail, and both times the trail throws. Its own error is shown
        // only once, and the two exceptions themselves are never shown.
        handler.OnExcept(std::runtime_error("first"));
        handler.OnExcept(std::runtime_error("second"));
        EXPECT_EQ(audit.Calls, 2);
        EXPECT_EQ(
            prompt.Messages, QStringList { QStringLiteral("EDatabaseError exception in application: disk I/O error") });
    }

    // ---------------------------------------------------------------------------
    // The real program, twice on one database.

    class TwoProcessesTest : public ::testing::Test {
    protected:
        // The executable must already be built; otherwise SetUp fails with a hint. The ini path
        // matches XDG_CONFIG_HOME below, so the started program reads this file and finds the
        // database through DBSLPath.
        void SetUp() override
        {
            ASSERT_TRUE(QFile::exists(Program())) << "build the horalog target first: " << Program().toStdString();
            const QString data = dir.filePath(QStringLiteral("data"));
            QDir().mkpath(data);
            InstallDatabaseFile(data + QStringLiteral("/Horalog.sdb"), true, clock);
            TIniFile ini(dir.filePath(QStringLiteral("config/Horalog/Horalog.ini")));
            ini.WriteString(QStringLiteral("DBSLPath"), data + QLatin1Char('/'));
            ini.WriteString(QStringLiteral("InstallFlag"), QStringLiteral("0"));
            QDir().mkpath(dir.filePath(QStringLiteral("run")));
            // The XDG runtime directory has to be accessible only by its owner, that is mode 0700,
            // or Qt warns and may refuse it.
            QFile::setPermissions(
                dir.filePath(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir.filePath(QStringLiteral("config")));
            env.insert(QStringLiteral("XDG_DATA_HOME"), dir.filePath(QStringLiteral("share")));
            env.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir.filePath(QStringLiteral("run")));
            // The offscreen platform lets the program start without a display.
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        }

        // Runs if a test stopped early while the first process was still running. It asks the
        // process to terminate and kills it if it has not finished within 5 seconds.
        void TearDown() override
        {
            if (first.state() != QProcess::NotRunning) {
                first.terminate();
                if (!first.waitForFinished(5000))
                    first.kill();
                first.waitForFinished(5000);
            }
        }

        // HL_BIN_DIR is supplied by the build.
        static QString Program() { return QStringLiteral(HL_BIN_DIR "/horalog"); }
        QString DBFile() const { return dir.filePath(QStringLiteral("data/Horalog.sdb")); }

        QTemporaryDir dir;
        TFixedClock clock;
        QProcessEnvironment env;
        QProcess first;
    };

    TEST_F(TwoProcessesTest, TheSecondStartGivesWayAndEndsWithZero)
    {
        first.setProcessEnvironment(env);
        first.start(Program(), {});
        ASSERT_TRUE(first.waitForStarted(60000));
        // Waits until the first process has written its start entry, so the second one starts only
        // after the first is fully running. On failure the first process's stderr is printed.
        ASSERT_TRUE(QTest::qWaitFor([this] { return CountStartEntries(DBFile()) == 1; }, 120000))
            << first.readAllStandardError().toStdString();

        QProcess second;
        second.setProcessEnvironment(env);
        second.start(Program(), {});
        // The second start is expected to end by itself, with exit code 0. Its stderr must not
        // contain "did not answer".
        ASSERT_TRUE(second.waitForFinished(120000));
        EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
        const QString secondLog = QString::fromLocal8Bit(second.readAllStandardError());
        EXPECT_EQ(second.exitCode(), 0) << secondLog.toStdString();
        EXPECT_FALSE(secondLog.contains(QLatin1String("did not answer"))) << secondLog.toStdString();

        EXPECT_EQ(first.state(), QProcess::Running);
        // Still exactly one start entry: the second process gives way without recording a start.
        EXPECT_EQ(CountStartEntries(DBFile()), 1);

        // The session's end runs the program's shut-down.
        first.terminate();
        // On Unix, terminate sends SIGTERM, which the program has to handle with its normal
        // shut-down: exit code 0 and one termination entry.
        ASSERT_TRUE(first.waitForFinished(120000))
            << first.readAllStandardError().toStdString() << " pid " << first.processId();
        EXPECT_EQ(first.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(first.exitCode(), 0);
        EXPECT_EQ(CountEntries(DBFile(), QStringLiteral("Horalog terminated by WinUser %")), 1);
    }

} // namespace
} // namespace hl::test
