// HLService: does one maintenance job on a database file, as its command line
// says, and ends by itself. The exit code is 0 only when the job did its
// work: 1 when it failed, was refused or cancelled, 2 for a command line
// that is not the program's, 3 when another job or Horalog had the database.
#include "cloud/request.h"
#include "core/appident.h"
#include "service/formservice.h"
#include "service/serviceprompt.h"
#include "service/servicetexts.h"

#include <QApplication>

namespace {

// In an unattended run the tick may be shortened (tests, scripts); a normal
// run always has the fixed intervals.
void ApplyUnattendedTiming(hl::TServiceOptions& options)
{
    bool ok = false;
    const int tick = qEnvironmentVariableIntValue("HLSERVICE_TICK_MS", &ok);
    if (ok && tick > 0) {
        options.TickInterval = tick;
        options.SlowTickInterval = 2 * tick;
    }
    const int wait = qEnvironmentVariableIntValue("HLSERVICE_HORALOG_WAIT_MS", &ok);
    if (ok && wait >= 0)
        options.HoralogWaitMs = wait;
}

} // namespace

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("HLService"));
    QApplication::setApplicationDisplayName(hl::svctext::sAppTitle);
    hl::StartGlobalDebugSender(QCoreApplication::applicationFilePath());

    hl::TServiceOptions options;
    options.Unattended = hl::IsUnattendedRun();
    if (options.Unattended)
        ApplyUnattendedTiming(options);

    hl::TFormService form(QApplication::arguments().mid(1), std::move(options));
    QObject::connect(
        &form, &hl::TFormService::ApplicationTerminate, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    form.show();
    app.exec();
    hl::TFirebaseRequest::FinishPending(std::chrono::seconds(3));
    hl::StopGlobalDebugSender();
    return form.ExitCode();
}
