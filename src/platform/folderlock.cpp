#include "platform/folderlock.h"

#include "platform/filemove.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QList>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace hl {

namespace {

    int OpenFolder(const QString& folder)
    {
        return ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }

    // flock without waiting; 0 or the errno.
    int TryFlock(int fd, int operation)
    {
        for (;;) {
            if (::flock(fd, operation | LOCK_NB) == 0)
                return 0;
            if (errno != EINTR)
                return errno;
        }
    }

    bool SameFolder(int fd, const QString& folder)
    {
        struct stat held { };
        struct stat named { };
        return ::fstat(fd, &held) == 0 && S_ISDIR(held.st_mode)
            && ::stat(QFile::encodeName(folder).constData(), &named) == 0 && held.st_dev == named.st_dev
            && held.st_ino == named.st_ino;
    }

    // A job holds the folder exclusively; the desktop program only ever
    // shares it. A second look that asks for a share tells the two apart.
    TFolderLockResult WhoHolds(const QString& folder)
    {
        const int probe = OpenFolder(folder);
        if (probe < 0)
            return TFolderLockResult::HeldByJob;
        const bool readersOnly = TryFlock(probe, LOCK_SH) == 0;
        ::close(probe);
        return readersOnly ? TFolderLockResult::HeldByReaders : TFolderLockResult::HeldByJob;
    }

    QString ProcessCommandLine(qint64 pid)
    {
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QList<QByteArray> parts = file.readAll().split('\0');
        while (!parts.isEmpty() && parts.last().isEmpty())
            parts.removeLast();
        if (parts.isEmpty())
            return {};
        QStringList words { QFileInfo(QFile::decodeName(parts.first())).fileName() };
        for (qsizetype i = 1; i < parts.size(); ++i)
            words << QFile::decodeName(parts.at(i));
        return words.join(u' ');
    }

} // namespace

TFolderLock::~TFolderLock() { Release(); }

void TFolderLock::Release()
{
    // Closing, never unlocking: a child that took the lock over shares it,
    // and keeps it until it ends.
    if (fFd >= 0)
        ::close(fFd);
    fFd = -1;
    fFolder.clear();
}

TFolderLockResult TFolderLock::Lock(const QString& folder, bool exclusive, QString* errorText)
{
    Release();
    const int fd = OpenFolder(folder);
    if (fd < 0) {
        if (errorText)
            *errorText = SystemErrorText(errno);
        return TFolderLockResult::Failed;
    }
    const int err = TryFlock(fd, exclusive ? LOCK_EX : LOCK_SH);
    if (err == 0) {
        fFd = fd;
        fFolder = folder;
        return TFolderLockResult::Taken;
    }
    ::close(fd);
    if (err == EWOULDBLOCK)
        return exclusive ? WhoHolds(folder) : TFolderLockResult::HeldByJob;
    if (errorText)
        *errorText = SystemErrorText(err);
    return TFolderLockResult::Failed;
}

TFolderLockResult TFolderLock::LockExclusive(const QString& folder, QString* errorText)
{
    return Lock(folder, true, errorText);
}

TFolderLockResult TFolderLock::LockShared(const QString& folder, QString* errorText)
{
    return Lock(folder, false, errorText);
}

bool TFolderLock::BeginHandOver() { return fFd >= 0 && ::fcntl(fFd, F_SETFD, 0) == 0; }

void TFolderLock::EndHandOver()
{
    if (fFd >= 0)
        ::fcntl(fFd, F_SETFD, FD_CLOEXEC);
}

TFolderLockResult TFolderLock::TakeOverOrLockExclusive(const QString& folder, QString* errorText)
{
    const QByteArray handed = qgetenv(kHandOverVariable);
    // The entry is for this child only, not for programs it may start.
    qunsetenv(kHandOverVariable);
    bool ok = false;
    const int fd = handed.toInt(&ok);
    // Only a descriptor that is this folder's, open in this process, and
    // whose lock is already ours (the same open folder as the parent's)
    // succeeds here; anything else is left alone.
    if (ok && fd > STDERR_FILENO && SameFolder(fd, folder) && TryFlock(fd, LOCK_EX) == 0) {
        Release();
        ::fcntl(fd, F_SETFD, FD_CLOEXEC);
        fFd = fd;
        fFolder = folder;
        return TFolderLockResult::Taken;
    }
    return LockExclusive(folder, errorText);
}

QString FolderLockHolder(const QString& folder)
{
    struct stat st { };
    if (::stat(QFile::encodeName(folder).constData(), &st) != 0)
        return {};
    // Lines such as "3: FLOCK  ADVISORY  WRITE 1234 fd:01:5678 0 EOF";
    // the waiting ones carry "->" after the number.
    const QByteArray device = QByteArray::number(major(st.st_dev), 16).rightJustified(2, '0') + ':'
        + QByteArray::number(minor(st.st_dev), 16).rightJustified(2, '0') + ':'
        + QByteArray::number(static_cast<qulonglong>(st.st_ino));
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly))
        return {};
    const QList<QByteArray> lines = locks.readAll().split('\n');
    for (const QByteArray& line : lines) {
        const QList<QByteArray> f = line.simplified().split(' ');
        if (f.size() < 6 || f.at(1) != "FLOCK" || f.at(3) != "WRITE" || f.at(5) != device)
            continue;
        bool ok = false;
        const qint64 pid = f.at(4).toLongLong(&ok);
        if (!ok || pid <= 0)
            continue;
        const QString command = ProcessCommandLine(pid);
        return command.isEmpty() ? QStringLiteral("process %1").arg(pid)
                                 : QStringLiteral("%1, process %2").arg(command).arg(pid);
    }
    return {};
}

} // namespace hl
