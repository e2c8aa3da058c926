#pragma once
// The cloud object store as its users see it: a bucket's client and the
// objects it describes.

#include "cloud/clouderrors.h"
#include "cloud/cloudtypes.h"

#include <QIODevice>
#include <QString>

#include <memory>

namespace hl {

// One object of the cloud object store as the service described it. The
// accessors raise EStorageObject "JSON field <member> missing" for a member
// the description lacks.
class IStorageObject {
public:
    virtual ~IStorageObject() = default;
    // The content into Stream on a background thread (or at once from the
    // cache); the callbacks run on the GUI thread. Stream and the object must
    // live until a callback has run.
    virtual void DownloadToStream(QIODevice* Stream, TOnDownload OnSuccess, TOnDownloadError OnError) = 0;
    virtual void DownloadToStream(QIODevice* Stream, TOnDownload OnSuccess, TOnStorageError OnError) = 0;
    virtual void DownloadToStream(
        const QString& ObjectName, QIODevice* Stream, TOnDownloadDeprecated OnSuccess, TOnDownloadError OnError)
        = 0;
    virtual void DownloadToStreamSynchronous(QIODevice* Stream) = 0;
    virtual QString ObjectName(bool IncludePath = true) const = 0;
    virtual QString Path() const = 0;
    virtual QString LastPathElement() const = 0;
    virtual QString ContentType() const = 0;
    virtual qint64 Size() const = 0;
    virtual QString Bucket() const = 0;
    virtual TDateTime createTime(TTimeZone TimeZone = tzLocalTime) const = 0;
    virtual TDateTime updateTime(TTimeZone TimeZone = tzLocalTime) const = 0;
    virtual QString DownloadUrl() const = 0;
    virtual QString DownloadToken() const = 0;
    virtual QString MD5HashCode() const = 0;
    virtual QString storageClass() const = 0;
    virtual QString etag() const = 0;
    virtual qint64 generation() const = 0;
    virtual qint64 metaGeneration() const = 0;
    // Empty while no cache is in use.
    virtual QString CacheFileName() const = 0;
};

// The client of one bucket of the cloud object store, with an optional
// size-limited file cache of the objects it moved.
class IFirebaseStorage {
public:
    virtual ~IFirebaseStorage() = default;
    virtual void Get(const QString& ObjectName, TOnStorage OnGetStorage, TOnStorageError OnGetError) = 0;
    virtual void Get(const QString& ObjectName, const QString& RequestID, TOnStorageDeprecated OnGetStorage,
        TOnRequestError OnGetError)
        = 0;
    virtual IStorageObjectPtr GetSynchronous(const QString& ObjectName) = 0;
    virtual void GetAndDownload(
        const QString& ObjectName, QIODevice* Stream, TOnStorage OnGetStorage, TOnStorageError OnGetError)
        = 0;
    virtual IStorageObjectPtr GetAndDownloadSynchronous(const QString& ObjectName, QIODevice* Stream) = 0;
    virtual void Delete(const QString& ObjectName, TOnDeleteStorage OnDelete, TOnStorageError OnDelError) = 0;
    virtual void DeleteSynchronous(const QString& ObjectName) = 0;
    // The stream is sent from its current position; the caller keeps it
    // alive until a callback has run.
    virtual void UploadFromStream(QIODevice* Stream, const QString& ObjectName, const QString& ContentType,
        TOnStorage OnUpload, TOnStorageError OnUploadError)
        = 0;
    virtual IStorageObjectPtr UploadSynchronousFromStream(
        QIODevice* Stream, const QString& ObjectName, const QString& ContentType)
        = 0;
    virtual void SetupCacheFolder(const QString& FolderName, qint64 MaxCacheSpaceInBytes) = 0;
    virtual bool IsCacheInUse() const = 0;
    virtual bool IsCacheScanFinished() const = 0;
    virtual IStorageObjectPtr GetObjectFromCache(const QString& ObjectName) const = 0;
    // A new open memory stream at position 0, or null.
    virtual std::unique_ptr<QIODevice> GetFileFromCache(const QString& ObjectName) = 0;
    virtual void ClearCache() = 0;
    virtual qint64 CacheUsageInPercent() const = 0;
    virtual bool IsCacheOverflowed() const = 0;
};

} // namespace hl
