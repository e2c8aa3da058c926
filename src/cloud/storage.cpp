#include "cloud/storage.h"

#include "cloud/endpoints.h"
#include "cloud/request.h"

namespace hl {

namespace {

    QString NormalisedBucket(QString bucket)
    {
        if (bucket.startsWith(QLatin1String("gs://")))
            bucket.remove(0, 5);
        if (bucket.endsWith(u'/'))
            bucket.chop(1);
        return bucket;
    }

    void ReportFailure(const char* handler, const QString& id, const QString& msg, const TOnRequestError& onError)
    {
        if (onError)
            onError(id, msg);
        else
            TFirebaseHelpers::LogFmt(
                QStringLiteral("%s Firebase failure in %s: %s"), { QLatin1String(handler), id, msg });
    }

    // Runs Body on an answer and routes every failure to the caller's error
    // callback, or to the log under the handler's name.
    template <class F> TOnFirebaseResp Handler(const char* name, F body)
    {
        return [name, body](const QString& id, IFirebaseResponsePtr resp) {
            try {
                body(id, *resp);
            } catch (const ECloudError& e) {
                ReportFailure(name, id, e.Message(), resp->GetOnError());
            } catch (const std::exception& e) {
                ReportFailure(name, id, QString::fromUtf8(e.what()), resp->GetOnError());
            }
        };
    }

    const QString kMedia = QStringLiteral("media");

} // namespace

TFirebaseStorage::TFirebaseStorage(
    const QString& BucketName, IFirebaseAuthenticationPtr Auth, const QString& ServiceURL)
    : fBucket(NormalisedBucket(BucketName))
    , fAuth(std::move(Auth))
    , fServiceURL(ServiceURL.isEmpty() ? TCloudEndpoints::FromEnvironment().StorageURL : ServiceURL)
{
}

TFirebaseStorage::~TFirebaseStorage() { JoinScan(); }

std::shared_ptr<TFirebaseStorage> TFirebaseStorage::Create(
    const QString& BucketName, IFirebaseAuthenticationPtr Auth, const QString& ServiceURL)
{
    return std::make_shared<TFirebaseStorage>(BucketName, std::move(Auth), ServiceURL);
}

decltype(TCloudServiceFactories::Storage) TFirebaseStorage::Maker()
{
    return [](const QString& Bucket, IFirebaseAuthenticationPtr Auth,
               const TCloudEndpoints& Endpoints) -> IFirebaseStoragePtr {
        return Create(Bucket, std::move(Auth), Endpoints.StorageURL);
    };
}

QString TFirebaseStorage::StorageBase(const QString& ServiceURL, const QString& Bucket)
{
    return ServiceURL + QStringLiteral("/v0/b/") + Bucket + QStringLiteral("/o");
}

IStorageObjectPtr TFirebaseStorage::Remember(const QJsonObject& JSONObj)
{
    auto obj = std::make_shared<TStorageObject>(weak_from_this(), JSONObj);
    const QString name = obj->ObjectName();
    std::lock_guard lock(fCSForStorageObjs);
    if (!fStorageObjs.contains(name))
        fStorageObjs.insert(name, obj);
    return obj;
}

void TFirebaseStorage::Forget(const QString& ObjectName)
{
    {
        std::lock_guard lock(fCSForStorageObjs);
        fStorageObjs.remove(ObjectName);
    }
    RemoveFromCache(ObjectName);
}

// ------------------------------------------------------------------ metadata

void TFirebaseStorage::Get(const QString& ObjectName, TOnStorage OnGetStorage, TOnStorageError OnGetError)
{
    auto self = shared_from_this();
    TFirebaseRequest(StorageBase(fServiceURL, fBucket), ObjectName, fAuth)
        .SendRequest({ ObjectName }, rmGET, TJSONBody(), nullptr, tmBearer,
            Handler("FirebaseStorage.OnGetResponse",
                [self](const QString&, const IFirebaseResponse& resp) {
                    resp.CheckForJSONObj();
                    IStorageObjectPtr obj = self->Remember(resp.GetContentAsJSONObj());
                    if (const TOnStorage& cb = resp.GetOnSuccess().OnStorage)
                        cb(obj);
                    else
                        TFirebaseHelpers::Log(
                            QStringLiteral("FirebaseStorage.OnGetResponse ") + resp.ContentAsString());
                }),
            OnGetError, TOnSuccess::CreateStorage(std::move(OnGetStorage)));
}

void TFirebaseStorage::Get(
    const QString& ObjectName, const QString& RequestID, TOnStorageDeprecated OnGetStorage, TOnRequestError OnGetError)
{
    auto self = shared_from_this();
    TFirebaseRequest(StorageBase(fServiceURL, fBucket), RequestID, fAuth)
        .SendRequest({ ObjectName }, rmGET, TJSONBody(), nullptr, tmBearer,
            Handler("FirebaseStorage.OnGetResponse",
                [self, ObjectName](const QString&, const IFirebaseResponse& resp) {
                    resp.CheckForJSONObj();
                    IStorageObjectPtr obj = self->Remember(resp.GetContentAsJSONObj());
                    if (const TOnStorageDeprecated& cb = resp.GetOnSuccess().OnStorageDeprecated)
                        cb(ObjectName, obj);
                    else
                        TFirebaseHelpers::Log(
                            QStringLiteral("FirebaseStorage.OnGetResponse ") + resp.ContentAsString());
                }),
            OnGetError, TOnSuccess::CreateStorageDeprecated(std::move(OnGetStorage)));
}

IStorageObjectPtr TFirebaseStorage::GetSynchronous(const QString& ObjectName)
{
    IFirebaseResponsePtr resp = TFirebaseRequest(StorageBase(fServiceURL, fBucket), ObjectName, fAuth)
                                    .SendRequestSynchronous({ ObjectName }, rmGET, TJSONBody(), nullptr, tmBearer);
    resp->CheckForJSONObj();
    return Remember(resp->GetContentAsJSONObj());
}

void TFirebaseStorage::GetAndDownload(
    const QString& ObjectName, QIODevice* Stream, TOnStorage OnGetStorage, TOnStorageError OnGetError)
{
    auto self = shared_from_this();
    TFirebaseRequest(StorageBase(fServiceURL, fBucket), ObjectName, fAuth)
        .SendRequest({ ObjectName }, rmGET, TJSONBody(), nullptr, tmBearer,
            Handler("FirebaseStorage.OnGetAndDownloadResponse",
                [self](const QString&, const IFirebaseResponse& resp) {
                    resp.CheckForJSONObj();
                    IStorageObjectPtr obj = self->Remember(resp.GetContentAsJSONObj());
                    const TOnSuccess s = resp.GetOnSuccess();
                    if (s.OnStorageGetAndDown)
                        obj->DownloadToStream(s.DownStream, s.OnStorageGetAndDown, s.OnStorageError);
                }),
            OnGetError, TOnSuccess::CreateStorageGetAndDownload(OnGetStorage, OnGetError, Stream));
}

IStorageObjectPtr TFirebaseStorage::GetAndDownloadSynchronous(const QString& ObjectName, QIODevice* Stream)
{
    IStorageObjectPtr obj = GetSynchronous(ObjectName);
    obj->DownloadToStreamSynchronous(Stream);
    return obj;
}

// ------------------------------------------------------------------ delete

void TFirebaseStorage::Delete(const QString& ObjectName, TOnDeleteStorage OnDelete, TOnStorageError OnDelError)
{
    auto self = shared_from_this();
    TFirebaseRequest(StorageBase(fServiceURL, fBucket), ObjectName, fAuth)
        .SendRequest(
            { ObjectName }, rmDELETE, TJSONBody(), nullptr, tmBearer,
            [self, ObjectName](const QString&, IFirebaseResponsePtr resp) {
                if (resp->StatusOk()) {
                    if (const TOnDeleteStorage& cb = resp->GetOnSuccess().OnDelStorage)
                        cb(ObjectName);
                    self->Forget(ObjectName);
                } else {
                    ReportFailure(
                        "FirebaseStorage.OnDelResponse", ObjectName, resp->ErrorMsgOrStatusText(), resp->GetOnError());
                }
            },
            OnDelError, TOnSuccess::CreateDelStorage(std::move(OnDelete)));
}

void TFirebaseStorage::DeleteSynchronous(const QString& ObjectName)
{
    IFirebaseResponsePtr resp = TFirebaseRequest(StorageBase(fServiceURL, fBucket), ObjectName, fAuth)
                                    .SendRequestSynchronous({ ObjectName }, rmDELETE, TJSONBody(), nullptr, tmBearer);
    if (!resp->StatusOk())
        throw EStorageObject(QStringLiteral("Delete failed: %1").arg(resp->StatusText()));
    Forget(ObjectName);
}

// ------------------------------------------------------------------ upload

namespace {

    TQueryParams UploadQuery(const QString& ObjectName)
    {
        TQueryParams q;
        q.insert(QStringLiteral("uploadType"), { kMedia });
        q.insert(QStringLiteral("name"), { ObjectName });
        return q;
    }

} // namespace

void TFirebaseStorage::UploadFromStream(QIODevice* Stream, const QString& ObjectName, const QString& ContentType,
    TOnStorage OnUpload, TOnStorageError OnUploadError)
{
    auto self = shared_from_this();
    const TQueryParams query = UploadQuery(ObjectName);
    TFirebaseRequest(StorageBase(fServiceURL, fBucket), ObjectName, fAuth)
        .SendRequest({}, rmPOST, Stream, ContentType, &query, tmBearer,
            Handler("FirebaseStorage.OnUploadFromStream",
                [self](const QString&, const IFirebaseResponse& resp) {
                    resp.CheckForJSONObj();
                    IStorageObjectPtr obj = self->Remember(resp.GetContentAsJSONObj());
                    const TOnSuccess s = resp.GetOnSuccess();
                    if (self->IsCacheInUse() && s.UpStream)
                        self->AddToCache(obj->CacheFileName(), s.UpStream);
                    if (s.OnStorageUpload)
                        s.OnStorageUpload(obj);
                    else
                        TFirebaseHelpers::Log(
                            QStringLiteral("FirebaseStorage.OnUploadFromStream ") + resp.ContentAsString());
                }),
            OnUploadError, TOnSuccess::CreateStorageUpload(std::move(OnUpload), Stream));
}

IStorageObjectPtr TFirebaseStorage::UploadSynchronousFromStream(
    QIODevice* Stream, const QString& ObjectName, const QString& ContentType)
{
    const TQueryParams query = UploadQuery(ObjectName);
    IFirebaseResponsePtr resp = TFirebaseRequest(StorageBase(fServiceURL, fBucket), ObjectName, fAuth)
                                    .SendRequestSynchronous({}, rmPOST, Stream, ContentType, &query, tmBearer);
    resp->CheckForJSONObj();
    IStorageObjectPtr obj = Remember(resp->GetContentAsJSONObj());
    if (IsCacheInUse())
        AddToCache(obj->CacheFileName(), Stream);
    return obj;
}

IStorageObjectPtr TFirebaseStorage::GetObjectFromCache(const QString& ObjectName) const
{
    std::lock_guard lock(fCSForStorageObjs);
    return fStorageObjs.value(ObjectName);
}

} // namespace hl
