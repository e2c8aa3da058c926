#pragma once
// One run of the desktop program: creates the main window, the login window,
// the data module and the dialogs that live for the whole run, in the order
// that start-up needs; runs the message loop; and takes it all down again in
// the order that shut-down needs. Also the last-chance exception handler.

#include "core/datamain_if.h"
#include "core/syncengine.h"
#include "core/syncstate.h"
#include "desktop/app/formlogin.h"
#include "desktop/dialogs/formsettings.h"
#include "desktop/mainwindow/formmain.h"
#include "desktop/shared/desktopcontext.h"
#include "reports/reportsettingssection.h"

#include <QApplication>
#include <QObject>

#include <exception>
#include <functional>
#include <memory>

namespace hl {

class IAuditTrail;
class IInstallerLauncher;
class IClock;
class IMainWindow;
class IMasterDataViews;
class IPrompt;
class TDataMain;
class TDataStores;
class TFormTip;
class TIniFile;
class THoralogApp;
class TSyncGlue;

// The main window as the start-up sees it.
class IMainForm : public ILoginTarget {
public:
    virtual QWidget* Widget() = 0;
    // The data module's callbacks.
    virtual IMainWindow* MainWindow() = 0;
    virtual IMasterDataViews* Views() { return nullptr; }
    // Start-up, after the database opened: the editors that live for the
    // whole run and work on the main window.
    virtual void CreateEditors(THoralogApp& app) { (void)app; }
    // The dialogs of the run exist: their menu commands can be wired.
    virtual void DialogsCreated(THoralogApp& app) { (void)app; }
    // Shut-down, while the database is still open: the editors store what
    // they remember for the next run.
    virtual void SaveOnExit() { }
    // The period mode stored for the user at the end of the run.
    virtual int PeriodMode() const = 0;
    // The synchronisation engine's connection state.
    virtual void UpdateSynchState(TSyncState state) { (void)state; }
    // The new-version button, shown with this caption.
    virtual void ShowNewVersion(const QString& caption) { (void)caption; }
    // The user editor for this user, where the password is changed.
    virtual void EditUserPassword(const QString& userName) { (void)userName; }
};

// Writes what no one else caught to the audit trail as fatal; shows a message
// only when that write fails itself, and then once per run.
class TLastChanceHandler {
public:
    explicit TLastChanceHandler(IPrompt* prompt = nullptr)
        : fPrompt(prompt)
    {
    }
    void SetPrompt(IPrompt* prompt) { fPrompt = prompt; }
    // The data module's audit trail; null while there is none.
    void SetAuditTrail(IAuditTrail* audit) { fAudit = audit; }

    void OnExcept(const QString& className, const QString& message);
    void OnExcept(const std::exception& e);
    // The exception being handled (inside a catch block).
    void OnCurrentException();

    // The class name of an exception as its type says, without namespaces.
    static QString ExceptionClassName(const std::exception& e);

private:
    IPrompt* fPrompt;
    IAuditTrail* fAudit = nullptr;
    bool fShowOnce = true;
};

// The application object: an exception that leaves an event handler goes to
// the last-chance handler instead of ending the program.
class THoralogApplication : public QApplication {
public:
    THoralogApplication(int& argc, char** argv);
    void SetExceptionHandler(TLastChanceHandler* handler) { fHandler = handler; }
    bool notify(QObject* receiver, QEvent* event) override;
    // Runs the delivery of one event; what it throws goes to the handler (and
    // the event counts as not handled). Without a handler it propagates.
    static bool Deliver(TLastChanceHandler* handler, const std::function<bool()>& delivery);

private:
    TLastChanceHandler* fHandler = nullptr;
};

namespace AppTexts {
    inline const QString ReorgQuestion = QStringLiteral("Should Horalog be terminated and the reorganizer be started?");
    inline const QString ReorgAudit = QStringLiteral("Database reorganisation started for %1");
} // namespace AppTexts

// Hands the database to the service program's reorganisation and ends the
// run: what the Reorganize command does once the service program is known.
class TReorganizeHandOver {
public:
    // endRun: the program's normal end (the main window closes).
    TReorganizeHandOver(TDataMain& dm, IPrompt& prompt, std::function<void()> endRun);
    // The service program started for the reorganisation; empty: the one
    // beside this program.
    void SetServiceExeFileName(const QString& fileName) { fServiceExe = fileName; }
    // How a program is started (throws EOSError when it cannot be).
    void SetProgramStarter(std::function<void(const QString&, const QStringList&)> starter)
    {
        fStartProgram = std::move(starter);
    }
    void Run();

private:
    TDataMain& fDM;
    IPrompt& fPrompt;
    std::function<void()> fEndRun;
    QString fServiceExe;
    std::function<void(const QString&, const QStringList&)> fStartProgram;
};

// The program's main window for the start-up.
std::unique_ptr<IMainForm> CreateFormMain(const TDesktopContext& context);

struct THoralogAppDeps {
    IPrompt* Prompt = nullptr;
    TIniFile* Ini = nullptr; // null: Horalog.ini
    const IClock* Clock = nullptr; // null: the system clock
    IServiceRunner* Service = nullptr;
    QString WindowsUser; // empty: the user of this process
    TLastChanceHandler* ExceptionHandler = nullptr;
    // The main window, made over the data module and its stores before the
    // database is opened; empty: TFormMain.
    std::function<std::unique_ptr<IMainForm>(TDataMain&, TDataStores&)> CreateMainForm;
    // Null: the database wizard.
    std::function<std::unique_ptr<IDatabaseWizard>()> CreateDatabaseWizard;
    // Ends the program; empty: the application quits.
    std::function<void()> Terminate;
    int LogoMs = 100;
    // Makes the synchronisation engine; empty: the program never synchronises.
    TSyncEngineFactory EngineFactory;
    // The download web site of the update check; empty: no update check.
    QString UpdateSite;
    // Null: the script beside the program.
    IInstallerLauncher* InstallerLauncher = nullptr;
};

class THoralogApp : public QObject, public ICloudReconnect, private IDataMainUI {
    Q_OBJECT
public:
    explicit THoralogApp(THoralogAppDeps deps);
    ~THoralogApp() override;

    // Main window, login window, data module and the dialogs, in this order.
    // False when the data module ended the start-up: then nothing after it
    // was created and the message loop must not run.
    bool Startup();
    // Start-up and the message loop; the exit code of the program.
    int Run();
    // User settings, then the data module's end. Runs once.
    void Shutdown();
    // The session ends the program (log-out, kill): the message loop ends, or
    // does not begin when start-up is still under way.
    void EndRun();
    // A later start of the program asked for us: the window the user works
    // in comes to the front (the login window until a user logged in).
    // Returns the window brought to the front.
    QWidget* BringToFront();

    IMainForm* FormMain() { return fMain.get(); }
    TFormLogin* FormLogin() { return fLogin.get(); }
    TFormTip* FormTip() { return fTip.get(); }
    TDataMain* DataMain() { return fDM.get(); }
    TDataStores* Stores() { return fStores.get(); }
    IPrompt* Prompt() { return fDeps.Prompt; }
    const IClock& Clock() const;
    // The stores, the prompt and the clock of the run, once the stores exist.
    TDesktopContext Context();
    IServiceRunner* Service() { return fDeps.Service; }

    TSyncGlue* Sync() { return fSync.get(); }
    TFormSettings* FormSettings() { return fSettingsForm.get(); }
    // Null without a prompt to ask with.
    TReorganizeHandOver* Reorganisation() { return fReorg.get(); }
    TReportSettings* ReportLayout() { return fReportLayout.get(); }

    // ICloudReconnect
    bool IsCloudSynchActive() const override;
    bool IsCloudSynchRunning() const override;
    bool LoginWindowExists() const override { return fLogin != nullptr; }
    QString CloudUnavailableReason() const override;
    // A new sign-in with the login window's credentials.
    void StartUserLogin() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // IDataMainUI
    std::unique_ptr<IDatabaseWizard> CreateDatabaseWizard() override;
    void HideLoginWindow() override;
    void ShowLoginWindow() override;

    void Terminate();
    void CreateSettingsDialog();
    // The cloud record with a sign-in, else the web site's manifest.
    void StartUpdateCheck(std::shared_ptr<IFirebaseAuthentication> auth);
    void DownloadNewVersion();

    THoralogAppDeps fDeps;
    std::unique_ptr<TDataMain> fDM;
    std::unique_ptr<TDataStores> fStores;
    std::unique_ptr<TSyncGlue> fSync;
    std::unique_ptr<IMainForm> fMain;
    std::unique_ptr<TFormLogin> fLogin;
    std::unique_ptr<TFormTip> fTip;
    std::unique_ptr<TReportSettings> fReportLayout;
    std::unique_ptr<TReportSettingsSection> fReportSection;
    std::unique_ptr<TFormSettings> fSettingsForm;
    std::unique_ptr<TReorganizeHandOver> fReorg;
    bool fShutDown = false;
    bool fEndRequested = false;
};

} // namespace hl
