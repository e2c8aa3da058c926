#pragma once
// A folder whose files cannot be written, as a database on a read-only disk
// or with a read-only mode is found. The superuser, whom no file mode stops,
// gets a small file system mounted there and made read-only; anyone else gets
// the files' and the folder's write permissions taken away.

#include <QDir>
#include <QFile>
#include <QString>

#include <cerrno>

#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

namespace hl::test {

class TReadOnlyDisk {
public:
    // folder: created here; fill it before Seal.
    explicit TReadOnlyDisk(QString folder)
        : fFolder(std::move(folder))
    {
        QDir().mkpath(fFolder);
        if (::geteuid() == 0)
            fMounted = ::mount("tmpfs", Path(), "tmpfs", MS_NOSUID | MS_NODEV, "size=16m,mode=0755") == 0;
    }
    ~TReadOnlyDisk()
    {
        if (fMounted) {
            ::umount2(Path(), MNT_DETACH);
        } else {
            ::chmod(Path(), 0755);
            for (const QString& name : QDir(fFolder).entryList(QDir::Files))
                ::chmod(QFile::encodeName(fFolder + u'/' + name).constData(), 0644);
        }
    }
    TReadOnlyDisk(const TReadOnlyDisk&) = delete;
    TReadOnlyDisk& operator=(const TReadOnlyDisk&) = delete;

    // Whether this test can take writes away at all (the superuser without
    // the right to mount cannot).
    bool Usable() const { return fMounted || ::geteuid() != 0; }

    // No file in the folder can be written from now on; false when that failed.
    bool Seal()
    {
        if (fMounted)
            return ::mount(nullptr, Path(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
        for (const QString& name : QDir(fFolder).entryList(QDir::Files))
            if (::chmod(QFile::encodeName(fFolder + u'/' + name).constData(), 0444) != 0)
                return false;
        return ::chmod(Path(), 0555) == 0;
    }

    // The system's reason a write is refused here.
    int Errno() const { return fMounted ? EROFS : EACCES; }

private:
    const char* Path() const
    {
        fEncoded = QFile::encodeName(fFolder);
        return fEncoded.constData();
    }
    QString fFolder;
    mutable QByteArray fEncoded;
    bool fMounted = false;
};

} // namespace hl::test
