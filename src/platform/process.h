#pragma once
// Starting other programs, with and without waiting. Arguments are passed as a
// list straight to the new process: no shell, no word splitting.

#include <QString>
#include <QStringList>

#include <stdexcept>

namespace hl {

class EOSError : public std::runtime_error {
public:
    explicit EOSError(const QString& msg)
        : std::runtime_error(msg.toStdString())
    {
    }
};

// What ExecAndWait returns for a program that crashed (or could not be
// waited for): no program's own exit code.
constexpr int kExitCodeCrashed = -1;
// Starts the program and waits for it without time-out; returns its exit code
// (kExitCodeCrashed when it crashed). Throws EOSError when it cannot be
// started.
int ExecAndWait(const QString& program, const QStringList& arguments);
// Starts the program detached and returns at once; throws EOSError on failure.
void ExecProgram(const QString& program, const QStringList& arguments);

QString GetWindowsUserName();
QString GetComputerName();

} // namespace hl
