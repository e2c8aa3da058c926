#pragma once
// Hands a downloaded installer to the system. The program never executes the
// downloaded bytes itself: on Linux the shipped script beside the program
// decides what to do with the file.

#include <QString>

#include <memory>

namespace hl {

class IInstallerLauncher {
public:
    virtual ~IInstallerLauncher() = default;
    // True when the hand-over started.
    virtual bool Launch(const QString& FileName) = 0;
};

// Runs Script (default: "horalog-install-update" beside the program)
// detached with the file's path.
class TScriptInstallerLauncher : public IInstallerLauncher {
public:
    explicit TScriptInstallerLauncher(QString Script = {});
    bool Launch(const QString& FileName) override;
    QString Script() const { return fScript; }

private:
    QString fScript;
};

} // namespace hl
