#include "platform/filemove.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hl {

namespace {

    // Copies a regular file to a target that must not exist yet (O_EXCL) and
    // syncs the copy. Returns 0 or the errno of the first failure; on failure a
    // partly written target is removed again.
    int CopyToNewFile(const QByteArray& from, const QByteArray& to)
    {
        struct stat st { };
        if (::lstat(from.constData(), &st) != 0)
            return errno;
        if (!S_ISREG(st.st_mode))
            return EXDEV;
        const int in = ::open(from.constData(), O_RDONLY | O_CLOEXEC);
        if (in < 0)
            return errno;
        const int out = ::open(to.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, st.st_mode & 07777);
        if (out < 0) {
            const int err = errno;
            ::close(in);
            return err;
        }
        int err = 0;
        char buf[64 * 1024];
        for (;;) {
            const ssize_t n = ::read(in, buf, sizeof buf);
            if (n == 0)
                break;
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                err = errno;
                break;
            }
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::write(out, buf + done, static_cast<size_t>(n - done));
                if (w < 0) {
                    if (errno == EINTR)
                        continue;
                    err = errno;
                    break;
                }
                done += w;
            }
            if (err != 0)
                break;
        }
        if (err == 0 && ::fsync(out) != 0)
            err = errno;
        if (::close(out) != 0 && err == 0)
            err = errno;
        ::close(in);
        if (err != 0)
            ::unlink(to.constData());
        return err;
    }

    // The copy, then the source removed: a move to another file system.
    int CopyAcrossFileSystems(const QByteArray& from, const QByteArray& to)
    {
        int err = CopyToNewFile(from, to);
        if (err != 0)
            return err;
        if (::unlink(from.constData()) != 0) {
            err = errno;
            ::unlink(to.constData());
            return err;
        }
        return 0;
    }

    // rename() guarded by a hard link or an existence check, for file systems that
    // do not know RENAME_NOREPLACE.
    int MoveWithoutNoReplaceFlag(const QByteArray& from, const QByteArray& to)
    {
        if (::link(from.constData(), to.constData()) == 0) {
            // The link claimed the target atomically; drop the old name.
            if (::unlink(from.constData()) != 0) {
                const int err = errno;
                ::unlink(to.constData());
                return err;
            }
            return 0;
        }
        const int linkErr = errno;
        if (linkErr == EEXIST || linkErr == ENOENT || linkErr == EXDEV)
            return linkErr;
        // Folders and file systems without hard links: check, then rename.
        struct stat st { };
        if (::lstat(to.constData(), &st) == 0)
            return EEXIST;
        if (::rename(from.constData(), to.constData()) != 0)
            return errno;
        return 0;
    }

    // Syncs a file's or folder's data and, for a folder, its names. Returns 0 or
    // the errno.
    int SyncPath(const QByteArray& path, bool folder)
    {
        const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | (folder ? O_DIRECTORY : 0));
        if (fd < 0)
            return errno;
        int err = 0;
        // EINVAL: a file system that has nothing to sync (as SQLite takes it).
        if (::fsync(fd) != 0 && errno != EINVAL)
            err = errno;
        ::close(fd);
        return err;
    }

    QByteArray FolderOf(const QByteArray& path)
    {
        const qsizetype slash = path.lastIndexOf('/');
        if (slash < 0)
            return QByteArrayLiteral(".");
        return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
    }

    // A rename that never replaces, for the case where no old file exists; the
    // plain rename where the file system lacks the flag.
    int RenameToFreeName(const QByteArray& from, const QByteArray& to)
    {
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return 0;
        const int err = errno;
        if (err != EINVAL && err != ENOSYS && err != EOPNOTSUPP)
            return err;
        return ::rename(from.constData(), to.constData()) == 0 ? 0 : errno;
    }

    // Gives the old database its backup name beside the live one.
    int AddBackupName(const QByteArray& db, const QByteArray& backup)
    {
        if (::link(db.constData(), backup.constData()) == 0)
            return 0;
        const int err = errno;
        // File systems without hard links (or with too many), or a backup on
        // another file system: a synced copy serves the same.
        if (err == EPERM || err == EOPNOTSUPP || err == ENOSYS || err == EMLINK || err == EXDEV)
            return CopyToNewFile(db, backup);
        return err;
    }

    // A rollback journal or write-ahead log with content beside a database file:
    // SQLite would replay it into whatever file next bears that name.
    QString JournalBeside(const QByteArray& file)
    {
        for (const char* suffix : { "-journal", "-wal" }) {
            const QByteArray journal = file + suffix;
            struct stat st { };
            if (::lstat(journal.constData(), &st) == 0 && st.st_size > 0)
                return QFile::decodeName(journal);
        }
        return {};
    }

    int SwapIn(const QByteArray& fresh, const QByteArray& db, const QByteArray& backup)
    {
        // The new content must be on disk before any name points at it.
        if (const int err = SyncPath(fresh, false))
            return err;
        struct stat st { };
        if (::lstat(db.constData(), &st) == 0) {
            // The file that takes the live name takes its mode too: a database
            // its administrator shared stays shared, a private one private.
            if (::chmod(fresh.constData(), st.st_mode & 07777) != 0)
                return errno;
        }
        if (::lstat(db.constData(), &st) != 0) {
            if (errno != ENOENT)
                return errno;
            if (const int err = RenameToFreeName(fresh, db))
                return err;
            SyncPath(FolderOf(db), true);
            return 0;
        }
        if (const int err = AddBackupName(db, backup))
            return err;
        // The backup name must be durable before the live name moves on, or a
        // crash could leave the old content under no name at all.
        int err = SyncPath(FolderOf(backup), true);
        if (err == 0 && ::rename(fresh.constData(), db.constData()) != 0)
            err = errno;
        if (err != 0) {
            ::unlink(backup.constData()); // the old file still has its live name
            return err;
        }
        // The swap has happened; a failing sync of the folder cannot undo it.
        SyncPath(FolderOf(db), true);
        return 0;
    }

} // namespace

namespace {

    // Only an ordinary file (or nothing) is swapped out: a folder or a pipe
    // under the live name cannot be kept as a backup, and opening a pipe
    // would block. Empty when it is one.
    QString NotAnOrdinaryFile(const QString& file)
    {
        struct stat st { };
        if (::stat(QFile::encodeName(file).constData(), &st) != 0 || S_ISREG(st.st_mode))
            return {};
        return S_ISDIR(st.st_mode) ? QStringLiteral("%1 is a folder, not a database file").arg(file)
                                   : QStringLiteral("%1 is no ordinary file").arg(file);
    }

} // namespace

bool SwapInDatabaseFile(const QString& newFile, const QString& dbFile, const QString& backupFile, QString* errorText)
{
    int err = ENOENT;
    const QString special = NotAnOrdinaryFile(dbFile);
    if (!special.isEmpty()) {
        if (errorText)
            *errorText = special;
        return false;
    }
    if (!newFile.isEmpty() && !dbFile.isEmpty() && !backupFile.isEmpty()) {
        for (const QString& file : { newFile, dbFile }) {
            const QString journal = JournalBeside(QFile::encodeName(file));
            if (!journal.isEmpty()) {
                if (errorText)
                    *errorText = QStringLiteral("%1 has not been resolved into %2").arg(journal, file);
                return false;
            }
        }
        err = SwapIn(QFile::encodeName(newFile), QFile::encodeName(dbFile), QFile::encodeName(backupFile));
    }
    if (err != 0 && errorText)
        *errorText = SystemErrorText(err);
    return err == 0;
}

bool MakeFolderPath(const QString& folder, QString* errorText)
{
    std::error_code ec;
    if (folder.isEmpty()) {
        ec = std::make_error_code(std::errc::no_such_file_or_directory);
    } else {
        // Each missing part is made by the owner, for the owner: the folder
        // will hold the organisation's data.
        std::filesystem::path made;
        for (const auto& part : std::filesystem::path(QFile::encodeName(folder).toStdString())) {
            made /= part;
            if (part.empty() || std::filesystem::is_directory(made, ec))
                continue;
            if (::mkdir(made.c_str(), 0700) != 0 && errno != EEXIST) {
                ec = std::error_code(errno, std::system_category());
                break;
            }
            if (!std::filesystem::is_directory(made, ec)) {
                if (!ec)
                    ec = std::make_error_code(std::errc::not_a_directory);
                break;
            }
        }
    }
    if (!ec)
        return true;
    if (errorText)
        *errorText = SystemErrorText(ec.value());
    return false;
}

bool CreatePrivateFile(const QString& fileName, QString* errorText)
{
    const int fd = ::open(QFile::encodeName(fileName).constData(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    if (fd >= 0) {
        ::close(fd);
        return true;
    }
    if (errorText)
        *errorText = SystemErrorText(errno);
    return false;
}

bool FolderIsWritable(const QString& folder, QString* errorText)
{
    if (::access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0)
        return true;
    if (errorText)
        *errorText = SystemErrorText(errno);
    return false;
}

QString SystemErrorText(int errorCode) { return QString::fromStdString(std::system_category().message(errorCode)); }

bool MoveFileNoReplace(const QString& from, const QString& to, QString* errorText)
{
    const QByteArray src = QFile::encodeName(from);
    const QByteArray dst = QFile::encodeName(to);
    int err = 0;
    if (from.isEmpty() || to.isEmpty()) {
        err = ENOENT;
    } else if (::renameat2(AT_FDCWD, src.constData(), AT_FDCWD, dst.constData(), RENAME_NOREPLACE) != 0) {
        err = errno;
        if (err == EINVAL || err == ENOSYS || err == EOPNOTSUPP)
            err = MoveWithoutNoReplaceFlag(src, dst);
        if (err == EXDEV)
            err = CopyAcrossFileSystems(src, dst);
    }
    if (err != 0 && errorText)
        *errorText = SystemErrorText(err);
    return err == 0;
}

} // namespace hl
