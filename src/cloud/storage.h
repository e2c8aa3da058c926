#pragma once
// The client of Cloud Storage for Firebase (JSON API v0) for one bucket:
// object metadata, media uploads, deletes and downloads, with an optional
// local file cache that keeps the moved objects under a size limit.
//
// Asynchronous calls complete on the GUI thread; the synchronous twins run on
// the calling thread and raise.

#include "cloud/configuration.h"
#include "cloud/storageapi.h"

#include <QDateTime>
#include <QHash>
#include <QJsonObject>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class QNetworkReply;

namespace hl {

class TFirebaseStorage;

class TStorageObject : public IStorageObject, public std::enable_shared_from_this<TStorageObject> {
public:
    // Storage is the creating client; it is not kept alive by the object.
    TStorageObject(std::weak_ptr<TFirebaseStorage> Storage, const QJsonObject& JSONObj);

    void DownloadToStream(QIODevice* Stream, TOnDownload OnSuccess, TOnDownloadError OnError) override;
    void DownloadToStream(QIODevice* Stream, TOnDownload OnSuccess, TOnStorageError OnError) override;
    void DownloadToStream(const QString& ObjectName, QIODevice* Stream, TOnDownloadDeprecated OnSuccess,
        TOnDownloadError OnError) override;
    void DownloadToStreamSynchronous(QIODevice* Stream) override;
    QString ObjectName(bool IncludePath = true) const override;
    QString Path() const override;
    QString LastPathElement() const override;
    QString ContentType() const override;
    qint64 Size() const override;
    QString Bucket() const override;
    TDateTime createTime(TTimeZone TimeZone = tzLocalTime) const override;
    TDateTime updateTime(TTimeZone TimeZone = tzLocalTime) const override;
    QString DownloadUrl() const override;
    QString DownloadToken() const override;
    QString MD5HashCode() const override;
    QString storageClass() const override;
    QString etag() const override;
    qint64 generation() const override;
    qint64 metaGeneration() const override;
    QString CacheFileName() const override;

    static QString GetObjectNameWithoutPath(const QString& NameWithPath);
    // 32 lower-case hex digits of the MD5 of the UTF-8 name.
    static QString CalcCacheFileName(const QString& NameWithPath);

private:
    QString Text(const char* member) const;
    qint64 Int64(const char* member) const;
    TDateTime Time(const char* member, TTimeZone TimeZone) const;
    std::shared_ptr<TFirebaseStorage> StorageOrAssert() const;
    // The cached copy into Stream when it is current.
    bool FromCache(QIODevice* Stream) const;
    // The content from the cache at once, or by a GET on a background thread;
    // the callbacks run on the GUI thread, OnDone after a 200 answer was cached.
    void Download(QIODevice* Stream, std::function<void()> OnDone, std::function<void(const QString& Msg)> OnFailed);

    std::weak_ptr<TFirebaseStorage> fFirebaseStorage;
    QJsonObject fJSONObj;
    QString fServiceURL;
};

class TFirebaseStorage : public IFirebaseStorage, public std::enable_shared_from_this<TFirebaseStorage> {
public:
    struct TCacheFile {
        QString FileName;
        QString MD5Hash; // Base64 of the MD5 digest of the content
        QDateTime LastUpdate;
        qint64 FileSize = 0;
    };

    // Use Create: storage objects hold a weak reference to the client.
    TFirebaseStorage(const QString& BucketName, IFirebaseAuthenticationPtr Auth, const QString& ServiceURL = {});
    ~TFirebaseStorage() override;
    static std::shared_ptr<TFirebaseStorage> Create(
        const QString& BucketName, IFirebaseAuthenticationPtr Auth, const QString& ServiceURL = {});
    // The configuration's maker of storage clients.
    static decltype(TCloudServiceFactories::Storage) Maker();

    void Get(const QString& ObjectName, TOnStorage OnGetStorage, TOnStorageError OnGetError) override;
    void Get(const QString& ObjectName, const QString& RequestID, TOnStorageDeprecated OnGetStorage,
        TOnRequestError OnGetError) override;
    IStorageObjectPtr GetSynchronous(const QString& ObjectName) override;
    void GetAndDownload(
        const QString& ObjectName, QIODevice* Stream, TOnStorage OnGetStorage, TOnStorageError OnGetError) override;
    IStorageObjectPtr GetAndDownloadSynchronous(const QString& ObjectName, QIODevice* Stream) override;
    void Delete(const QString& ObjectName, TOnDeleteStorage OnDelete, TOnStorageError OnDelError) override;
    void DeleteSynchronous(const QString& ObjectName) override;
    void UploadFromStream(QIODevice* Stream, const QString& ObjectName, const QString& ContentType, TOnStorage OnUpload,
        TOnStorageError OnUploadError) override;
    IStorageObjectPtr UploadSynchronousFromStream(
        QIODevice* Stream, const QString& ObjectName, const QString& ContentType) override;
    // Aborts the uploads of ObjectName that wait for their answer: the
    // connection closes, neither callback runs, and the service stores no
    // object (a media upload counts only once complete). False when none ran.
    bool CancelUpload(const QString& ObjectName);
    void SetupCacheFolder(const QString& FolderName, qint64 MaxCacheSpaceInBytes) override;
    bool IsCacheInUse() const override;
    bool IsCacheScanFinished() const override;
    IStorageObjectPtr GetObjectFromCache(const QString& ObjectName) const override;
    std::unique_ptr<QIODevice> GetFileFromCache(const QString& ObjectName) override;
    void ClearCache() override;
    qint64 CacheUsageInPercent() const override;
    bool IsCacheOverflowed() const override;

    QString BucketName() const { return fBucket; }
    QString ServiceURL() const { return fServiceURL; }
    // "<service>/v0/b/<bucket>/o", the base of every request for this bucket.
    static QString StorageBase(const QString& ServiceURL, const QString& Bucket);

    // For the storage objects of this client.
    QString CacheFolder() const;
    bool CopyCurrentFromCache(const QString& CacheFileName, const QString& MD5Hash, QIODevice* Stream);
    void AddToCache(const QString& CacheFileName, QIODevice* Stream);

private:
    struct TUpload;
    void SendUpload(const std::shared_ptr<TUpload>& Upload);
    void UploadAnswered(const std::shared_ptr<TUpload>& Upload, QNetworkReply* Reply);
    IStorageObjectPtr Remember(const QJsonObject& JSONObj);
    void Forget(const QString& ObjectName);
    void ScanCacheFolder();
    // Callers hold fScanSync.
    void ReduceCacheLocked();
    bool EvictLocked(std::size_t Index);
    void RemoveFromCache(const QString& ObjectName);
    void JoinScan();

    QString fBucket;
    IFirebaseAuthenticationPtr fAuth;
    QString fServiceURL;
    QHash<QString, IStorageObjectPtr> fStorageObjs;
    mutable std::mutex fCSForStorageObjs;
    QString fCacheFolder;
    qint64 fMaxCacheSpaceInBytes = 0;
    qint64 fCacheSpaceInBytes = 0;
    std::vector<TCacheFile> fCacheContent;
    mutable std::mutex fScanSync;
    std::atomic<bool> fScanDone { false };
    QDateTime fScanFinished;
    QDateTime fLastUpdateRemovedFromCache;
    std::thread fScanThread;
    std::atomic<bool> fStopScan { false };
    // Uploads waiting for their answer; GUI thread only.
    std::vector<std::shared_ptr<TUpload>> fUploads;
};

} // namespace hl
