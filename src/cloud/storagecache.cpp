// The local file cache of the storage client: one file per object, named by
// the MD5 of the object name, under a size limit that evicts the oldest files.

#include "cloud/storage.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QTimeZone>

#include <algorithm>

namespace hl {

namespace {

    // Chunk size for the copy loops in CopyCurrentFromCache and AddToCache, so a large object is
    // never held whole in memory.
    constexpr qint64 kBlockSize = 1024 * 1024;
    // ReduceCacheLocked evicts until usage drops below 90 percent of the limit. This leaves
    // headroom, so the next add does not evict again at once.
    constexpr qint64 kReducedPercent = 90;

    // Gives the base64 MD5 of the file's content, the same encoding AddToCache stores and
    // CopyCurrentFromCache compares with the object's md5Hash. A file that cannot be opened gets
    // an empty hash.
    QString Md5OfFile(const QString& fileName)
    {
        QFile f(fileName);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QCryptographicHash hash(QCryptographicHash::Md5);
        hash.addData(&f);
        return QString::fromLatin1(hash.result().toBase64());
    }

    // Compared with files' modification times: real time.
    QDateTime NowUtc() { return QDateTime::fromMSecsSinceEpoch(TFirebaseHelpers::NowUnixMSecs(), QTimeZone::utc()); }

} // namespace

// The folder gets a trailing '/' because CacheFileName and RemoveFromCache append the hashed name
// directly to it. The rebuild of the file list runs on a background thread, and
// IsCacheScanFinished reports its end.
void TFirebaseStorage::SetupCacheFolder(const QString& FolderName, qint64 MaxCacheSpaceInBytes)
{
    CloudAssert(MaxCacheSpaceInBytes > 0, "Invalid max cache space");
    CloudAssert(!FolderName.isEmpty(), "Empty cache folder not allowed");
    // The old scan must end first. It reads the folder and the list, and assigning a new thread to
    // a still-joinable std::thread calls std::terminate.
    JoinScan();
    QString folder = QDir::fromNativeSeparators(FolderName);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    QDir().mkpath(folder);
    {
        // Written under both locks, so that either one guards a read.
        std::scoped_lock lock(fCSForStorageObjs, fScanSync);
        fCacheFolder = folder;
        fMaxCacheSpaceInBytes = MaxCacheSpaceInBytes;
    }
    // JoinScan left fStopScan set, so it is cleared here; otherwise the new scan would stop at its
    // first file.
    fScanDone = false;
    fStopScan = false;
    fScanThread = std::thread([this] { ScanCacheFolder(); });
}

// The scan checks fStopScan before each file, so this waits for at most one more file to be
// hashed.
void TFirebaseStorage::JoinScan()
{
    fStopScan = true;
    if (fScanThread.joinable())
        fScanThread.join();
}

// fScanSync is held for the whole scan, so copies, adds, evictions and usage queries wait until
// the list is rebuilt. Every file is read in full to hash it.
void TFirebaseStorage::ScanCacheFolder()
{
    std::lock_guard lock(fScanSync);
    try {
        fCacheSpaceInBytes = 0;
        fCacheContent.clear();
        // An invalid scan time makes IsCacheOverflowed count any eviction.
        fScanFinished = QDateTime();
        QDirIterator it(fCacheFolder, QDir::Files | QDir::Hidden);
        while (it.hasNext()) {
            if (fStopScan || TFirebaseHelpers::AppIsTerminated())
                break;
            const QFileInfo info(it.next());
            // The file's modification time serves as its age, which ReduceCacheLocked sorts by.
            TCacheFile entry { info.absoluteFilePath(), Md5OfFile(info.absoluteFilePath()), info.lastModified(),
                info.size() };
            fCacheSpaceInBytes += entry.FileSize;
            fCacheContent.push_back(std::move(entry));
        }
        if (fCacheSpaceInBytes > fMaxCacheSpaceInBytes)
            ReduceCacheLocked();
        fScanFinished = NowUtc();
    } catch (const std::exception& e) {
        TFirebaseHelpers::Log(
            QStringLiteral("StorageObject.ScanCacheFolder Exception: ") + QString::fromUtf8(e.what()));
    }
    // Set after an exception too, so IsCacheScanFinished does not stay false. The list then holds
    // only the files read so far.
    fScanDone = true;
}

bool TFirebaseStorage::IsCacheInUse() const
{
    std::lock_guard lock(fCSForStorageObjs);
    return !fCacheFolder.isEmpty() && fMaxCacheSpaceInBytes > 0;
}

bool TFirebaseStorage::IsCacheScanFinished() const { return fScanDone; }

QString TFirebaseStorage::CacheFolder() const
{
    std::lock_guard lock(fCSForStorageObjs);
    return fCacheFolder;
}

// Copies only when the file is listed and its recorded hash equals MD5Hash, the object's current
// md5Hash, so content cached for an older version is not served. On false, Stream may already hold
// part of the data.
bool TFirebaseStorage::CopyCurrentFromCache(const QString& CacheFileName, const QString& MD5Hash, QIODevice* Stream)
{
    std::lock_guard lock(fScanSync);
    const auto it = std::find_if(
        fCacheContent.begin(), fCacheContent.end(), [&](const TCacheFile& f) { return f.FileName == CacheFileName; });
    if (it == fCacheContent.end() || it->MD5Hash != MD5Hash)
        return false;
    QFile file(CacheFileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    if (!Stream->isOpen() && !Stream->open(QIODevice::WriteOnly))
        return false;
    while (!file.atEnd()) {
        const QByteArray block = file.read(kBlockSize);
        if (block.isEmpty() || Stream->write(block) != block.size())
            return false;
    }
    return true;
}

// Copies the whole stream, from position 0, into the cache file while hashing it. The file is
// written before fScanSync is taken; the lock guards only the list update.
void TFirebaseStorage::AddToCache(const QString& CacheFileName, QIODevice* Stream)
{
    // A stream that cannot be read back (a file opened for writing) is not cached.
    if (CacheFileName.isEmpty() || !Stream || !Stream->isReadable() || Stream->isSequential())
        return;
    const qint64 oldPos = Stream->pos();
    QFile file(CacheFileName);
    QCryptographicHash hash(QCryptographicHash::Md5);
    qint64 size = 0;
    // A finished download leaves the stream at its end, so the content is read back from the
    // start.
    bool written = file.open(QIODevice::WriteOnly | QIODevice::Truncate) && Stream->seek(0);
    while (written && !Stream->atEnd()) {
        const QByteArray block = Stream->read(kBlockSize);
        if (block.isEmpty())
            break;
        hash.addData(block);
        written = file.write(block) == block.size();
        size += block.size();
    }
    file.close();
    // The caller gets the stream back at the position it had before caching.
    Stream->seek(oldPos);
    std::lock_guard lock(fScanSync);
    // A rewrite replaces the entry of the earlier content.
    const auto old = std::find_if(
        fCacheContent.begin(), fCacheContent.end(), [&](const TCacheFile& f) { return f.FileName == CacheFileName; });
    if (old != fCacheContent.end()) {
        fCacheSpaceInBytes -= old->FileSize;
        fCacheContent.erase(old);
    }
    // Content at or above the limit is not kept. With a 100-byte limit, a 100-byte object is
    // removed, because it alone would fill the cache.
    if (!written || size >= fMaxCacheSpaceInBytes) {
        // Untracked files would hold space that no limit accounts for.
        QFile::remove(CacheFileName);
        return;
    }
    // The add time becomes LastUpdate, so the newest file is evicted last.
    fCacheContent.push_back(
        TCacheFile { CacheFileName, QString::fromLatin1(hash.result().toBase64()), NowUtc(), size });
    fCacheSpaceInBytes += size;
    if (fCacheSpaceInBytes > fMaxCacheSpaceInBytes)
        ReduceCacheLocked();
}

// The caller holds fScanSync. A file already gone from disk still drops its entry. A failed remove
// keeps the entry and returns false, which stops ReduceCacheLocked from retrying the same oldest
// file forever.
bool TFirebaseStorage::EvictLocked(std::size_t Index)
{
    // Copied because erase invalidates references into the vector.
    const TCacheFile entry = fCacheContent[Index];
    if (QFile::exists(entry.FileName) && !QFile::remove(entry.FileName))
        return false;
    fLastUpdateRemovedFromCache = entry.LastUpdate;
    fCacheSpaceInBytes -= entry.FileSize;
    fCacheContent.erase(fCacheContent.begin() + static_cast<std::ptrdiff_t>(Index));
    return true;
}

// Evicts oldest first. With a 1000-byte limit and files of 400, 300 and 400 bytes (1100 in total),
// the 400-byte oldest goes first. That leaves 700, which is 70 percent, so the loop stops.
void TFirebaseStorage::ReduceCacheLocked()
{
    std::stable_sort(fCacheContent.begin(), fCacheContent.end(),
        [](const TCacheFile& a, const TCacheFile& b) { return a.LastUpdate < b.LastUpdate; });
    while (!fCacheContent.empty() && fCacheSpaceInBytes * 100 / fMaxCacheSpaceInBytes >= kReducedPercent) {
        if (TFirebaseHelpers::AppIsTerminated() || !EvictLocked(0))
            break;
    }
}

void TFirebaseStorage::RemoveFromCache(const QString& ObjectName)
{
    if (!IsCacheInUse())
        return;
    // Builds the same path that TStorageObject::CacheFileName yields for this name.
    const QString fileName = CacheFolder() + TStorageObject::CalcCacheFileName(ObjectName);
    std::lock_guard lock(fScanSync);
    for (std::size_t i = 0; i < fCacheContent.size(); ++i)
        if (fCacheContent[i].FileName == fileName) {
            EvictLocked(i);
            return;
        }
}

// The object's cached description supplies the hash that the file must match; null when none
// exists or the copy fails. The buffer is opened read-write so the copy can fill it, then rewound
// for the caller.
std::unique_ptr<QIODevice> TFirebaseStorage::GetFileFromCache(const QString& ObjectName)
{
    IStorageObjectPtr obj = GetObjectFromCache(ObjectName);
    if (!obj || !IsCacheInUse())
        return nullptr;
    auto buffer = std::make_unique<QBuffer>();
    buffer->open(QIODevice::ReadWrite);
    if (!CopyCurrentFromCache(obj->CacheFileName(), obj->MD5HashCode(), buffer.get()))
        return nullptr;
    buffer->seek(0);
    return buffer;
}

// removeRecursively deletes the folder itself as well as its files. fCacheFolder keeps its value,
// so IsCacheInUse stays true.
void TFirebaseStorage::ClearCache()
{
    QString folder;
    {
        std::lock_guard lock(fScanSync);
        fCacheContent.clear();
        fCacheSpaceInBytes = 0;
        folder = fCacheFolder;
    }
    if (!folder.isEmpty())
        QDir(folder).removeRecursively();
}

qint64 TFirebaseStorage::CacheUsageInPercent() const
{
    std::lock_guard lock(fScanSync);
    // The result is an integer. 450 of 1000 bytes gives 45.
    return fMaxCacheSpaceInBytes > 0 ? fCacheSpaceInBytes * 100 / fMaxCacheSpaceInBytes : 0;
}

bool TFirebaseStorage::IsCacheOverflowed() const
{
    std::lock_guard lock(fScanSync);
    // fLastUpdateRemovedFromCache is the evicted file's own time stamp, not the time of eviction.
    // The result is true when the last evicted file was written after the last scan finished, or
    // when no scan has finished.
    return fLastUpdateRemovedFromCache.isValid()
        && (!fScanFinished.isValid() || fLastUpdateRemovedFromCache > fScanFinished);
}

} // namespace hl
