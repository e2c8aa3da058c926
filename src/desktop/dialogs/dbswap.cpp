/*
 * Swaps a restored database file in under the live name: the old file first gets a second name,
 * then one rename replaces the live name, and the folder is flushed so that the rename reaches the
 * disk.
 */
#include "desktop/dialogs/dbswap.h"

#include "platform/filemove.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace hl {

namespace {

    // Writes the system's text for code only when a target is given, and returns false so that
    // each failure is a single return.
    bool Fail(QString* errorText, int code)
    {
        if (errorText)
            *errorText = SystemErrorText(code);
        return false;
    }

    void SyncFolder(const QString& file)
    {
        // Opens the folder rather than the file, because the rename changes the folder's entries.
        // A folder that cannot be opened is skipped silently.
        const int fd = ::open(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), O_RDONLY | O_DIRECTORY);
        if (fd >= 0) {
            ::fsync(fd);
            ::close(fd);
        }
    }

} // namespace

bool SwapInBackupFile(const QString& newFile, const QString& dbFile, const QString& backupFile, QString* errorText)
{
    const QByteArray from = QFile::encodeName(newFile);
    const QByteArray live = QFile::encodeName(dbFile);
    const QByteArray backup = QFile::encodeName(backupFile);
    if (!QFileInfo::exists(newFile))
        return Fail(errorText, ENOENT);
    // Checked before anything changes, so a later unlink only ever removes a name this call made.
    if (QFileInfo::exists(backupFile))
        return Fail(errorText, EEXIST);
    bool linked = false;
    if (QFileInfo::exists(dbFile)) {
        // The link costs no copy; the copy is used only when linking fails.
        if (::link(live.constData(), backup.constData()) == 0) {
            linked = true;
        } else if (!QFile::copy(dbFile, backupFile)) {
            return Fail(errorText, errno);
        }
    }
    if (::rename(from.constData(), live.constData()) != 0) {
        // errno is saved before unlink can change it.
        const int code = errno;
        // The live name still holds the old file; the second name goes again.
        if (linked || QFileInfo::exists(backupFile))
            ::unlink(backup.constData());
        return Fail(errorText, code);
    }
    SyncFolder(dbFile);
    return true;
}

} // namespace hl
