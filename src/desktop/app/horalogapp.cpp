#include "desktop/app/horalogapp.h"

#include "cloud/firestoredatabase.h"
#include "cloud/storage.h"
#include "core/datamain.h"
#include "core/datastores.h"
#include "core/prompt.h"
#include "core/syncengine.h"
#include "core/syncglue.h"
#include "desktop/app/formtip.h"
#include "desktop/shared/formmainlink.h"
#include "desktop/widgets/nohelp.h"
#include "desktop/wizards/formdbwizard.h"
#include "platform/inifile.h"
#include "platform/installerlauncher.h"
#include "platform/process.h"
#include "sync/syncdeploy.h"
#include "sync/updateinstaller.h"

#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QTimer>

#include <cxxabi.h>

#include <cstdlib>
#include <stdexcept>
#include <typeinfo>

namespace hl {

namespace {

    QString ExceptionText(const QString& className, const QString& message)
    {
        return QStringLiteral("%1 exception in application: %2").arg(className, message);
    }

} // namespace

// ---------------------------------------------------------------------------
// TLastChanceHandler

QString TLastChanceHandler::ExceptionClassName(const std::exception& e)
{
    const char* mangled = typeid(e).name();
    int status = 0;
    char* demangled = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    QString name = QString::fromLatin1(status == 0 && demangled ? demangled : mangled);
    std::free(demangled);
    const qsizetype colons = name.lastIndexOf(QLatin1String("::"));
    if (colons >= 0)
        name = name.mid(colons + 2);
    return name;
}

void TLastChanceHandler::OnExcept(const std::exception& e)
{
    OnExcept(ExceptionClassName(e), QString::fromUtf8(e.what()));
}

void TLastChanceHandler::OnCurrentException()
{
    try {
        throw;
    } catch (const std::exception& e) {
        OnExcept(e);
    } catch (...) {
        OnExcept(QStringLiteral("Unknown"), QStringLiteral("an exception of unknown type"));
    }
}

void TLastChanceHandler::OnExcept(const QString& className, const QString& message)
{
    qWarning("%s", qPrintable(ExceptionText(className, message)));
    if (!fAudit)
        return;
    QString failure;
    try {
        fAudit->AuditTrail(taDB, iFatal, ExceptionText(className, message));
        return;
    } catch (const std::exception& e) {
        failure = ExceptionText(ExceptionClassName(e), QString::fromUtf8(e.what()));
    } catch (...) {
        failure = ExceptionText(QStringLiteral("Unknown"), QStringLiteral("an exception of unknown type"));
    }
    // The trail itself fails: say so once, not at every later failure.
    if (!fShowOnce)
        return;
    fShowOnce = false;
    if (fPrompt)
        fPrompt->ShowMessage(failure, TPromptKind::Error);
}

// ---------------------------------------------------------------------------
// THoralogApplication

THoralogApplication::THoralogApplication(int& argc, char** argv)
    : QApplication(argc, argv)
{
}

bool THoralogApplication::notify(QObject* receiver, QEvent* event)
{
    return Deliver(fHandler, [&] { return QApplication::notify(receiver, event); });
}

bool THoralogApplication::Deliver(TLastChanceHandler* handler, const std::function<bool()>& delivery)
{
    try {
        return delivery();
    } catch (...) {
        if (!handler)
            throw;
        handler->OnCurrentException();
        return false;
    }
}

// ---------------------------------------------------------------------------
// TReorganizeHandOver

TReorganizeHandOver::TReorganizeHandOver(TDataMain& dm, IPrompt& prompt, std::function<void()> endRun)
    : fDM(dm)
    , fPrompt(prompt)
    , fEndRun(std::move(endRun))
    , fStartProgram([](const QString& program, const QStringList& args) { ExecProgram(program, args); })
{
}

void TReorganizeHandOver::Run()
{
    using namespace AppTexts;
    if (fPrompt.Question(ReorgQuestion, { TPromptAnswer::Yes, TPromptAnswer::No }) != TPromptAnswer::Yes)
        return;
    const QString exe = fServiceExe.isEmpty() ? TServiceRunner().ServiceExeFileName() : fServiceExe;
    try {
        if (!QFileInfo(exe).isFile())
            throw EOSError(exe);
        fStartProgram(exe, { QStringLiteral("Reorg"), fDM.DBFileName });
    } catch (const EOSError&) {
        // Without the service program nothing would reorganise: keep running.
        fPrompt.ShowMessage(DataMainTexts::ServiceNotFound, TPromptKind::Error);
        return;
    }
    fDM.Audit().AuditTrail(taUser, iInfo, ReorgAudit.arg(fDM.DBFileName));
    if (fEndRun)
        fEndRun();
}

// ---------------------------------------------------------------------------
// THoralogApp

THoralogApp::THoralogApp(THoralogAppDeps deps)
    : fDeps(std::move(deps))
{
}

THoralogApp::~THoralogApp()
{
    try {
        Shutdown();
    } catch (...) {
        if (fDeps.ExceptionHandler)
            fDeps.ExceptionHandler->OnCurrentException();
    }
    if (fDeps.ExceptionHandler)
        fDeps.ExceptionHandler->SetAuditTrail(nullptr);
    if (fDM)
        fDM->SetSettingsDialog(nullptr);
    fSettingsForm.reset();
    fReorg.reset();
    fTip.reset();
    fLogin.reset();
    // The engine's handlers go before the stores and windows they reach.
    TUpdateInstaller::ReleaseInstance();
    fSync.reset();
    if (fStores)
        fStores->SetMainWindow(nullptr, nullptr);
    fMain.reset();
    fReportSection.reset();
    fStores.reset();
    fDM.reset();
}

bool THoralogApp::Startup()
{
    // The data module and its stores exist before the main window, which is
    // made over them; the database is opened only after the login window
    // shows its logo.
    TDataMainDeps d;
    d.Clock = fDeps.Clock;
    d.Prompt = fDeps.Prompt;
    d.UI = this;
    d.Service = fDeps.Service;
    d.Ini = fDeps.Ini;
    d.WindowsUser = fDeps.WindowsUser;
    fDM = std::make_unique<TDataMain>(d);
    fStores = std::make_unique<TDataStores>(*fDM);
    // The report layout loads and saves with the program settings.
    fReportLayout = std::make_unique<TReportSettings>();
    fReportSection
        = std::make_unique<TReportSettingsSection>(*fReportLayout, fStores->Settings(), fDM->Control(), fDM->Audit());
    if (fDeps.ExceptionHandler)
        fDeps.ExceptionHandler->SetAuditTrail(&fDM->Audit());

    if (fDeps.CreateMainForm)
        fMain = fDeps.CreateMainForm(*fDM, *fStores);
    else if (fDeps.Prompt)
        fMain = CreateFormMain(Context());
    else
        throw std::invalid_argument("the main window needs a prompt");
    fStores->SetMainWindow(fMain->MainWindow(), fMain->Views());
    fMain->Widget()->installEventFilter(this);
    TSyncGlueDeps sync;
    sync.EngineFactory = fDeps.EngineFactory;
    sync.Prompt = fDeps.Prompt;
    sync.OnStateChange = [this](TSyncState state) {
        if (fMain)
            fMain->UpdateSynchState(state);
    };
    sync.ShowNewVersion = [this](const QString& caption) {
        if (fMain)
            fMain->ShowNewVersion(caption);
    };
    sync.StartUpdateCheck
        = [this](std::shared_ptr<IFirebaseAuthentication> auth) { StartUpdateCheck(std::move(auth)); };
    sync.DownloadNewVersion = [this] { DownloadNewVersion(); };
    fSync = std::make_unique<TSyncGlue>(*fDM, *fStores, std::move(sync));

    if (fDeps.Prompt) {
        fReorg = std::make_unique<TReorganizeHandOver>(*fDM, *fDeps.Prompt, [this] {
            if (fMain)
                fMain->Widget()->close();
        });
        if (fDeps.Service)
            fReorg->SetServiceExeFileName(fDeps.Service->ServiceExeFileName());
    }

    fLogin = std::make_unique<TFormLogin>(fDeps.LogoMs);
    fLogin->show();
    fLogin->repaint();

    fDM->DataMainCreate();
    if (fDM->ApplicationTerminated) {
        Terminate();
        return false;
    }

    // The dialogs that live for the whole run, each after pending messages so
    // that the logo keeps painting: the journal editor with the cost-centre
    // picker; then the person and cost-centre editors, the settings dialog and
    // the print dialog go here, in this order, as they come.
    QCoreApplication::processEvents();
    fMain->CreateEditors(*this);
    QCoreApplication::processEvents();
    CreateSettingsDialog();
    fTip = std::make_unique<TFormTip>(fDM->Control());
    fTip->SetCentreOn(fMain->Widget());
    fMain->DialogsCreated(*this);
    QCoreApplication::processEvents();

    TFormLoginLinks links;
    links.Users = &fStores->Users();
    links.Audit = &fDM->Audit();
    links.Control = &fDM->Control();
    links.Main = fMain.get();
    links.Tip = fTip.get();
    links.Terminate = [this] { Terminate(); };
    links.StartCloudSync
        = [this](const QString& user, const QString& password) { fSync->StartCloudSync(user, password); };
    links.Prompt = fDeps.Prompt;
    links.ChangePassword = [this](const QString& user) { fMain->EditUserPassword(user); };
    fLogin->SetLinks(std::move(links));
    fLogin->EndShowLogo();
    return true;
}

int THoralogApp::Run()
{
    // The program ends with the main window or with Cancel in the login
    // window, not when the login window hides.
    QApplication::setQuitOnLastWindowClosed(false);
    try {
        if (!Startup())
            return 0;
    } catch (...) {
        // Start-up cannot go on: say why, then end.
        if (fDeps.ExceptionHandler)
            fDeps.ExceptionHandler->OnCurrentException();
        if (fDeps.Prompt) {
            try {
                throw;
            } catch (const std::exception& e) {
                fDeps.Prompt->ShowMessage(
                    ExceptionText(TLastChanceHandler::ExceptionClassName(e), QString::fromUtf8(e.what())),
                    TPromptKind::Error);
            } catch (...) {
            }
        }
        return 1;
    }
    if (fEndRequested)
        return 0;
    return QApplication::exec();
}

void THoralogApp::EndRun()
{
    fEndRequested = true;
    Terminate();
}

void THoralogApp::Shutdown()
{
    if (fShutDown)
        return;
    fShutDown = true;
    if (fTip)
        fTip->hide();
    if (fLogin)
        fLogin->hide();
    // The name in the login window is stored for next time only when it
    // logged in: a name that failed must not be proposed again.
    if (fDM && fStores && fMain && fLogin && fLogin->LoginDone()) {
        try {
            // The main window's state first, then the period mode and the login name.
            fMain->SaveOnExit();
            fStores->Settings().SaveUserSettings(fMain->PeriodMode(), fLogin->EditUser->text());
        } catch (...) {
            if (!fDeps.ExceptionHandler)
                throw;
            fDeps.ExceptionHandler->OnCurrentException();
        }
    }
    if (fDM)
        fDM->DataModuleDestroy();
}

bool THoralogApp::IsCloudSynchActive() const { return fSync && fSync->IsCloudSynchActive(); }

bool THoralogApp::IsCloudSynchRunning() const { return fSync && fSync->IsCloudSynchRunning(); }

QString THoralogApp::CloudUnavailableReason() const
{
    return fSync && fSync->GetCloudState() == csNoProject ? fSync->GetCloudStateStr() : QString();
}

void THoralogApp::StartUserLogin()
{
    if (fSync && fLogin)
        fSync->StartUserLogin(fLogin->EditUser->text(), fLogin->EditPassWord->text());
}

TDesktopContext THoralogApp::Context()
{
    if (!fStores || !fDeps.Prompt)
        throw std::logic_error("the desktop context needs the stores and a prompt");
    return { *fStores, *fDeps.Prompt, Clock() };
}

const IClock& THoralogApp::Clock() const
{
    return fDM ? fDM->Clock() : (fDeps.Clock ? *fDeps.Clock : TSystemClock::Instance());
}

QWidget* THoralogApp::BringToFront()
{
    QWidget* target = QApplication::activeModalWidget();
    if (!target) {
        if (fLogin && !fLogin->LoginDone())
            target = fLogin.get();
        else if (fMain)
            target = fMain->Widget();
    }
    if (!target || !target->isVisible())
        return nullptr;
    if (target->isMinimized())
        target->setWindowState(target->windowState() & ~Qt::WindowMinimized);
    target->raise();
    target->activateWindow();
    return target;
}

bool THoralogApp::eventFilter(QObject* watched, QEvent* event)
{
    if (fMain && watched == fMain->Widget() && event->type() == QEvent::Close) {
        // Whether the window really closes is its own decision; look once it
        // has made it.
        QTimer::singleShot(0, this, [this] {
            if (fMain && !fMain->Widget()->isVisible())
                Terminate();
        });
    }
    return QObject::eventFilter(watched, event);
}

void THoralogApp::CreateSettingsDialog()
{
    if (!fDeps.Prompt)
        return;
    TFormSettingsDeps d;
    d.Layout = fReportLayout.get();
    d.MainWindow = fMain->MainWindow();
    d.Service = fDeps.Service;
    d.ShowHelp = NoHelpPages(*fDeps.Prompt);
    d.RunSetupWizard = [](const QString& file, QString* chosen, TServiceCommand* cmd) {
        TFormDBWizard wizard;
        const TWizardResult result = wizard.ShowSetup(file);
        *chosen = wizard.DBFileName();
        *cmd = wizard.GetInstallCmd();
        return result;
    };
    // The normal shut-down: the main window closes as when the user closes it.
    d.Terminate = [this] {
        if (fMain)
            fMain->Widget()->close();
    };
    fSettingsForm = std::make_unique<TFormSettings>(Context(), std::move(d));
    fDM->SetSettingsDialog(fSettingsForm.get());
    fSettingsForm->LoadSettings();
}

std::unique_ptr<IDatabaseWizard> THoralogApp::CreateDatabaseWizard()
{
    if (fDeps.CreateDatabaseWizard)
        return fDeps.CreateDatabaseWizard();
    return std::make_unique<TFormDBWizard>();
}

void THoralogApp::HideLoginWindow()
{
    if (fLogin)
        fLogin->hide();
}

void THoralogApp::ShowLoginWindow()
{
    if (fLogin) {
        fLogin->show();
        fLogin->repaint();
    }
}

void THoralogApp::StartUpdateCheck(std::shared_ptr<IFirebaseAuthentication> auth)
{
    if (fDeps.UpdateSite.isEmpty())
        return;
    IFirestoreDatabasePtr database;
    IFirebaseStoragePtr storage;
    if (auth) {
        const TCloudSynchDeployment deploy = TCloudSynchDeployment::FromIni(fDM->Ini());
        database = std::make_shared<TFirestoreDatabase>(deploy.ProjectID, auth);
        storage = TFirebaseStorage::Create(deploy.Bucket, auth, deploy.Endpoints.StorageURL);
    }
    TUpdateInstaller* inst = TUpdateInstaller::Create(
        database,
        [this](bool newer, const QString& version) {
            const TUpdateInstaller* inst = TUpdateInstaller::Instance();
            if (fSync)
                fSync->OnVersionCheck(newer, version, inst ? inst->Error() : QString());
        },
        fDeps.UpdateSite);
    // Answers arrive through the event loop, so the client is in place first.
    inst->SetStorage(storage);
}

void THoralogApp::DownloadNewVersion()
{
    if (fDeps.UpdateSite.isEmpty())
        return;
    // Without a running checker a signed-in engine's project is asked.
    IFirestoreDatabasePtr database;
    IFirebaseStoragePtr storage;
    if (const ISyncEngine* engine = fSync ? fSync->Engine() : nullptr;
        engine && engine->Config() && !TUpdateInstaller::Instance() && engine->AuthState() == asLoggedIn) {
        try {
            database = engine->Config()->Database();
            storage = engine->Config()->Storage();
        } catch (const std::exception&) {
            database.reset(); // the web site then
        }
    }
    TUpdateInstaller::DownloadNewVersion(
        fDeps.UpdateSite,
        [this](TUpdateInstaller& inst) {
            inst.Launch = [this](const QString& file) {
                // The file stays when the program has ended: the user is told where.
                if (fDeps.Prompt)
                    fDeps.Prompt->ShowMessage(
                        UpdateInstallerTexts::SavedAs.arg(QDir::toNativeSeparators(file)), TPromptKind::Information);
                if (fDeps.InstallerLauncher)
                    return fDeps.InstallerLauncher->Launch(file);
                return TScriptInstallerLauncher().Launch(file);
            };
            // The normal end: unsent commands stored, the end entry written.
            inst.Terminate = [this] { Terminate(); };
            inst.AuditError = [this](const QString& msg) {
                if (fDM)
                    fDM->Audit().AuditTrail(taCloud, iError, msg);
            };
        },
        database, storage);
    // In the status bar, not in a box: a box still open when the download
    // ends would lie under the box that names the file, and vanish with the
    // program.
    if (auto* main = fMain ? dynamic_cast<IFormMainLink*>(fMain->Widget()) : nullptr)
        main->ShowErrorStatus(UpdateInstallerTexts::DownloadStarted);
}

void THoralogApp::Terminate()
{
    if (fDeps.Terminate)
        fDeps.Terminate();
    else
        // Not quit(): that first asks every window to close, and the login
        // window refuses while it shows the logo. The windows go with the run.
        QCoreApplication::exit(0);
}

} // namespace hl
