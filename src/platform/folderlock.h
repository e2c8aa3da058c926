#pragma once
// One maintenance job per database at a time: an advisory lock on the
// database's folder. A job of the service program holds it exclusively for
// its whole run; the desktop program holds it shared while it has the
// database open. The lock belongs to the open folder, not to a file in it:
// no file is left behind, and the system drops the lock with the last
// process that holds it, so a crash never leaves a stale one.

#include <QString>

namespace hl {

enum class TFolderLockResult {
    Taken,
    // Another job holds the folder.
    HeldByJob,
    // The desktop program (one or more) has the database open.
    HeldByReaders,
    // The folder cannot be opened or locked (the error text says why).
    Failed,
};

class TFolderLock {
public:
    TFolderLock() = default;
    ~TFolderLock();
    TFolderLock(const TFolderLock&) = delete;
    TFolderLock& operator=(const TFolderLock&) = delete;

    // Takes the folder for a job. Never waits. errorText: the system's text
    // when Failed.
    TFolderLockResult LockExclusive(const QString& folder, QString* errorText = nullptr);
    // Takes the folder for reading; any number of readers at once, no job.
    TFolderLockResult LockShared(const QString& folder, QString* errorText = nullptr);
    bool IsHeld() const { return fFd >= 0; }
    const QString& Folder() const { return fFolder; }
    // Drops the lock (unless a child process took it over, see below).
    void Release();

    // Hand-over to a child process that goes on with the job: the child
    // inherits the lock through the descriptor named in the environment
    // entry kHandOverVariable, so no other job can slip in between. True
    // when it is set up; call before starting the child, EndHandOver after.
    bool BeginHandOver();
    void EndHandOver();
    // The descriptor to name in the child's environment.
    int Descriptor() const { return fFd; }
    static constexpr const char* kHandOverVariable = "HLSERVICE_LOCK_FD";
    // In the child: takes over the lock of folder that the parent handed on
    // in the environment (which is then cleared). Taken when it was handed
    // on and is this folder's; otherwise as LockExclusive.
    TFolderLockResult TakeOverOrLockExclusive(const QString& folder, QString* errorText = nullptr);

private:
    TFolderLockResult Lock(const QString& folder, bool exclusive, QString* errorText);

    int fFd = -1;
    QString fFolder;
};

// Who holds the job lock of the folder, as the system's lock table and the
// process's command line tell it ("hlservice Reorg /data/Horalog.sdb,
// process 1234"); empty when it cannot be told.
QString FolderLockHolder(const QString& folder);

} // namespace hl
