#pragma once
// An installation killed and started again: a child run of this test program
// that leaves its database behind, and a data module opened on that database
// as the next start of the program would open it.

#include "support/programstart.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include <memory>
#include <stdexcept>

namespace hl::test {

// A child run of this program: only the named (disabled) test, with the
// environment's values added. The child prints "FOLDER=<database folder>".
struct TChildRun {
    QString Folder;
    QByteArray Output;
    QProcess::ExitStatus Status = QProcess::NormalExit;
    int ExitCode = 0;
};

inline QString ChildFolder(const QByteArray& output)
{
    for (const QByteArray& line : output.split('\n'))
        if (line.startsWith("FOLDER="))
            return QString::fromLocal8Bit(line.mid(7)).trimmed();
    return {};
}

inline void StartChild(QProcess& child, const QString& testName, const QList<QPair<QString, QString>>& env)
{
    QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
    for (const auto& [name, value] : env)
        e.insert(name, value);
    child.setProcessEnvironment(e);
    child.start(QCoreApplication::applicationFilePath(),
        { QStringLiteral("--gtest_filter=") + testName, QStringLiteral("--gtest_also_run_disabled_tests") });
}

// Runs the child to its end (it may kill itself).
inline TChildRun RunChild(const QString& testName, const QList<QPair<QString, QString>>& env)
{
    QProcess child;
    StartChild(child, testName, env);
    TChildRun run;
    if (!child.waitForStarted(30000) || !child.waitForFinished(120000))
        throw std::runtime_error("child test did not run");
    run.Output = child.readAllStandardOutput();
    run.Output += child.readAllStandardError();
    run.Folder = ChildFolder(run.Output);
    run.Status = child.exitStatus();
    run.ExitCode = child.exitCode();
    return run;
}

// The next start of the program on the database a killed child left in folder,
// with an account id, so that synchronisation starts at the login.
class TRestartedInstallation {
public:
    TRestartedInstallation(const QString& folder, const IClock& clock)
        : fStart(folder + QStringLiteral("/../restart/Horalog.ini"), folder, clock,
            { { QStringLiteral("AccountID"), QStringLiteral("acc-1") } })
    {
    }

    TDataMain& DM() { return *fStart.DM; }
    TDataStores& Stores() { return *fStart.Stores; }

private:
    TProgramStart fStart;

public:
    TScriptedPrompt& Prompt = fStart.Prompt;
};

} // namespace hl::test
