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
    if (!proc.waitForFinished(-1))
        return 0;
    if (proc.exitStatus() != QProcess::NormalExit)
        return 0;
    return proc.exitCode();
}

void ExecProgram(const QString& program, const QStringList& arguments)
{
    QProcess proc;
    proc.setProgram(program);
    proc.setArguments(arguments);
    qint64 pid = 0;
    if (!proc.startDetached(&pid))
        throw EOSError(StartError(program, proc.errorString()));
}

QString GetWindowsUserName()
{
    if (const passwd* pw = ::getpwuid(::geteuid()); pw && pw->pw_name)
        return QString::fromLocal8Bit(pw->pw_name);
    return qEnvironmentVariable("USER");
}

QString GetComputerName() { return QSysInfo::machineHostName(); }

} // namespace hl
