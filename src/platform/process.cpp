/*
 * Wraps QProcess to run a program either waited for, sharing this process's input and output, or
 * detached; it also reads the user and host names from the system.
 */
#include "platform/process.h"

#include <QProcess>
#include <QSysInfo>

#include <pwd.h>
#include <unistd.h>

namespace hl {

namespace {
    QString StartError(const QString& program, const QString& detail)
    {
        return QStringLiteral("Cannot start %1: %2").arg(program, detail);
    }
} // namespace

int ExecAndWait(const QString& program, const QStringList& arguments)
{
    QProcess proc;
    proc.setProcessChannelMode(QProcess::ForwardedChannels);
    proc.setInputChannelMode(QProcess::ForwardedInputChannel);
    proc.start(program, arguments);
    if (!proc.waitForStarted(-1))
        throw EOSError(StartError(program, proc.errorString()));
    // A program that crashed, or that could not be waited for, did not
    // finish its work: never 0.
    if (!proc.waitForFinished(-1) || proc.exitStatus() != QProcess::NormalExit)
        return kExitCodeCrashed;
    return proc.exitCode();
}

void ExecProgram(const QString& program, const QStringList& arguments)
{
    QProcess proc;
    proc.setProgram(program);
    proc.setArguments(arguments);
    qint64 pid = 0;
    // A detached child keeps running after proc is destroyed; only a failed start is reported.
    if (!proc.startDetached(&pid))
        throw EOSError(StartError(program, proc.errorString()));
}

QString GetWindowsUserName()
{
    // The name comes from the password entry of the effective user; USER is used only when there
    // is no such entry.
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

QString GetComputerName() { return QSysInfo::machineHostName(); }

} // namespace hl
