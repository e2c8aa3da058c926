// The desktop program: one instance per user, then the start-up, the message
// loop and the shut-down of THoralogApp. No command-line arguments are read.

#include "cloud/request.h"
#include "core/appident.h"
#include "core/datamain.h"
#include "desktop/app/horalogapp.h"
#include "desktop/app/singleinstance.h"
#include "desktop/widgets/prompt_qt.h"
#include "platform/quitsignal.h"
#include "sync/cloudsynch.h"
#include "sync/updateinstaller.h"

int main(int argc, char* argv[])
{
    hl::THoralogApplication app(argc, argv);

    hl::TSingleInstance instance;
    if (!instance.Claim())
        return 0;

    QApplication::setApplicationName(QStringLiteral("Horalog"));
    QApplication::setApplicationDisplayName(QStringLiteral("Horalog"));

    // Log-out and kill end the run like a close of the main window.
    hl::TQuitOnSignal quitOnSignal(false);
    hl::TQtPrompt prompt;
    hl::TLastChanceHandler handler(&prompt);
    app.SetExceptionHandler(&handler);
    hl::TServiceRunner service;

    hl::THoralogAppDeps deps;
    deps.Prompt = &prompt;
    deps.Service = &service;
    deps.ExceptionHandler = &handler;
    deps.EngineFactory = hl::CloudSynchEngineFactory();
    deps.UpdateSite = hl::kDefaultDownloadSite;

    // The debug-message sender lives as long as the program; a program file
    // of an unknown name reports itself to a local logger.
    hl::StartGlobalDebugSender(QCoreApplication::applicationFilePath());
    int exitCode = 0;
    {
        hl::THoralogApp horalog(std::move(deps));
        QObject::connect(
            &instance, &hl::TSingleInstance::ActivationRequested, &horalog, [&horalog] { horalog.BringToFront(); });
        QObject::connect(&quitOnSignal, &hl::TQuitOnSignal::Terminating, &horalog, [&horalog] { horalog.EndRun(); });
        exitCode = horalog.Run();
    }
    // The listen channel's end of session was handed over at the engine's
    // stop; it reaches the server before the program ends.
    hl::TFirebaseRequest::FinishPending(std::chrono::seconds(3));
    app.SetExceptionHandler(nullptr);
    hl::StopGlobalDebugSender();
    return exitCode;
}
