#include "platform/filemove.h"

#include <QFile>

#include <cerrno>
#include <cstdio>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hl {

namespace {

// Copies a regular file to a target that must not exist yet (O_EXCL), then
// removes the source. Returns 0 or the errno of the first failure; on failure
// a partly written target is removed again and the source stays.
int CopyAcrossFileSystems(const QByteArray& from, const QByteArray& to)
{
    struct stat st {};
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
    if (err != 0) {
        ::unlink(to.constData());
        return err;
    }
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
    struct stat st {};
    if (::lstat(to.constData(), &st) == 0)
        return EEXIST;
    if (::rename(from.constData(), to.constData()) != 0)
        return errno;
    return 0;
}

} // namespace

QString SystemErrorText(int errorCode)
{
    return QString::fromStdString(std::system_category().message(errorCode));
}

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
