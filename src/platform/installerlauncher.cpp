/*
 * Runs the installer script detached with the file's path; Launch is false when the script is not
 * executable or fails to start, and true once it has started.
 */
#include "platform/installerlauncher.h"

#include "platform/process.h"

#include <QCoreApplication>
#include <QFileInfo>

namespace hl {

TScriptInstallerLauncher::TScriptInstallerLauncher(QString Script)
    : fScript(Script.isEmpty() ? QCoreApplication::applicationDirPath() + QStringLiteral("/horalog-install-update")
                               : std::move(Script))
{
}

bool TScriptInstallerLauncher::Launch(const QString& FileName)
{
    if (!QFileInfo(fScript).isExecutable())
        return false;
    try {
        ExecProgram(fScript, { FileName });
        return true;
    } catch (const EOSError&) {
        return false;
    }
}

} // namespace hl
