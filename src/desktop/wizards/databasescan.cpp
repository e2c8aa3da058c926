/*
 * Searches folders for one that contains a given file name, on a worker thread. DefaultScanRoots
 * supplies the home folder and the mounted volumes. Start stops any earlier run, clears the
 * results and launches Run, which scans the roots in order until the file is found or fStopScan is
 * set. The current and found folders are shared with callers through fCurrent and fFound under
 * fMutex. The destructor stops and joins the thread, so it does not outlive the object.
 */
#include "desktop/wizards/databasescan.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

#include <sys/stat.h>

#include <vector>

namespace hl {

namespace {

    bool IsPseudoFileSystem(const QByteArray& type)
    {
        // Volumes of these types are skipped as scan roots.
        static const QList<QByteArray> pseudo = {
            "proc",
            "sysfs",
            "tmpfs",
            "devtmpfs",
            "devpts",
            "cgroup",
            "cgroup2",
            "securityfs",
            "debugfs",
            "tracefs",
            "pstore",
            "bpf",
            "mqueue",
            "hugetlbfs",
            "fusectl",
            "configfs",
            "autofs",
            "binfmt_misc",
            "efivarfs",
            "ramfs",
            "nsfs",
            "rpc_pipefs",
            "overlay",
            "squashfs",
            "fuse.portal",
            "fuse.gvfsd-fuse",
        };
        return pseudo.contains(type);
    }

    // Device of a path without following a final symbolic link; -1 when unknown.
    long long DeviceOf(const QString& path)
    {
        struct stat st { };
        // lstat reports the device of a link itself, not of its target; any failure gives -1.
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
            return -1;
        return static_cast<long long>(st.st_dev);
    }

} // namespace

QStringList DefaultScanRoots()
{
    // The home folder comes first, so it is searched first; a root already in the list is not
    // added again.
    QStringList roots { QDir::homePath() };
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
        if (!volume.isValid() || !volume.isReady() || IsPseudoFileSystem(volume.fileSystemType()))
            continue;
        const QString root = volume.rootPath();
        if (!roots.contains(root))
            roots << root;
    }
    return roots;
}

TDatabaseScan::~TDatabaseScan() { Stop(); }

void TDatabaseScan::Start(const QStringList& roots, const QString& fileName)
{
    // Joins any earlier thread first, because assigning to a joinable std::thread calls
    // std::terminate.
    Stop();
    // Reset only after the join, so the earlier thread really stops.
    fStopScan = false;
    {
        std::lock_guard lock(fMutex);
        fCurrent.clear();
        fFound.clear();
    }
    // Set before the thread starts, so a caller sees the scan as running at once.
    fRunning = true;
    fThread = std::thread([this, roots, fileName] { Run(roots, fileName); });
}

void TDatabaseScan::Stop()
{
    fStopScan = true;
    if (fThread.joinable())
        fThread.join();
}

QString TDatabaseScan::CurrentFolder() const
{
    std::lock_guard lock(fMutex);
    return fCurrent;
}

QString TDatabaseScan::FoundFolder() const
{
    std::lock_guard lock(fMutex);
    return fFound;
}

void TDatabaseScan::SetCurrent(const QString& folder)
{
    std::lock_guard lock(fMutex);
    fCurrent = folder;
}

void TDatabaseScan::Run(QStringList roots, QString fileName)
{
    for (const QString& root : std::as_const(roots)) {
        // Stops at the first root that finds the file, or when stopped.
        if (fStopScan || ScanRoot(root, fileName))
            break;
    }
    fRunning = false;
}

// Depth first in the listing's order, as a recursive walk would go, but on an
// explicit stack so that deep trees cannot exhaust the thread's stack.
bool TDatabaseScan::ScanRoot(const QString& root, const QString& fileName)
{
    const long long device = DeviceOf(root);
    // A root whose device cannot be read is skipped.
    if (device < 0)
        return false;
    std::vector<QString> pending { QDir::cleanPath(root) };
    while (!pending.empty() && !fStopScan) {
        const QString folder = pending.back();
        pending.pop_back();
        SetCurrent(folder);
        // OnFolder is called on the worker thread, not the caller's.
        if (OnFolder)
            OnFolder(folder);
        const QDir dir(folder);
        if (QFileInfo(dir.filePath(fileName)).isFile()) {
            std::lock_guard lock(fMutex);
            fFound = folder;
            return true;
        }
        // Hidden entries (names beginning with ".") are left out; links are
        // never followed, so a link loop cannot keep the search going.
        const QFileInfoList entries
            = dir.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::NoSymLinks, QDir::Name);
        // Pushed in reverse so that the first name is popped first: for a, b, c the stack gets c,
        // b, a, and a is scanned next.
        for (auto it = entries.crbegin(); it != entries.crend(); ++it) {
            const QString path = it->absoluteFilePath();
            // Only folders on the root's device are queued, so the scan stays on one file system;
            // other mounts are reached only as roots of their own.
            if (DeviceOf(path) == device)
                pending.push_back(path);
        }
    }
    return false;
}

} // namespace hl
