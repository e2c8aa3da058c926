#pragma once
// Runs the command line tools that tests use as independent peers (zip,
// unzip, python3, openssl, sqlite3). A missing tool fails the test with its
// name instead of passing silently.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace hl::test {

struct TToolRun {
    int ExitCode = -1;
    QByteArray Out;
    QByteArray Err;
};

inline TToolRun RunTool(const QString& program, const QStringList& args, const QString& workingDir = {})
{
    QProcess p;
    if (!workingDir.isEmpty())
        p.setWorkingDirectory(workingDir);
    p.start(program, args);
    TToolRun r;
    if (!p.waitForStarted(30000)) {
        ADD_FAILURE() << "the command line tool is missing: " << program.toStdString();
        return r;
    }
    p.closeWriteChannel();
    p.waitForFinished(120000);
    r.ExitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    r.Out = p.readAllStandardOutput();
    r.Err = p.readAllStandardError();
    return r;
}

// Debian's interpreter when present: version managers' shims start slowly.
inline QString PythonProgram()
{
    return QFile::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                             : QStringLiteral("python3");
}

} // namespace hl::test
