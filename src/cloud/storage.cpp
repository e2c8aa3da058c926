/*
 * Implements the client of one storage bucket: metadata GETs and deletes go through the request
 * layer, while uploads are sent on their own network path so that they can be aborted. Objects
 * returned by the service are kept in a name-keyed map guarded by a mutex, and deletes remove them
 * from the map and from the cache. An asynchronous upload is built as a TUpload and handed to the
 * GUI thread, which refreshes the token if needed and posts the body through a window onto the
 * caller's stream. Its reply's finished handler ends the window, drops the upload from the list
 * and checks the answer before the caller's callback runs. CancelUpload marks uploads as
 * cancelled, which silences both callbacks, and aborts their replies.
 */
#include "cloud/storage.h"

#include "cloud/endpoints.h"
#include "cloud/replylimits.h"
#include "cloud/request.h"
#include "cloud/restshared.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QUrl>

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

    // The caller's error callback takes the failure when one was given; otherwise the failure is
    // only logged under the handler's name.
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
                // The body runs the caller's success callback as well, so an exception raised
                // inside that callback is also reported to the error callback.
                body(id, *resp);
            } catch (const ECloudError& e) {
                // Caught before std::exception, so that the error's own message is the one
                // reported.
                ReportFailure(name, id, e.Message(), resp->GetOnError());
            } catch (const std::exception& e) {
                ReportFailure(name, id, QString::fromUtf8(e.what()), resp->GetOnError());
            }
        };
    }

    const QString kMedia = QStringLiteral("media");

} // namespace

// An empty ServiceURL falls back to the storage address of the environment's endpoints.
TFirebaseStorage::TFirebaseStorage(
    const QString& BucketName, IFirebaseAuthenticationPtr Auth, const QString& ServiceURL)
    : fBucket(NormalisedBucket(BucketName))
    , fAuth(std::move(Auth))
    , fServiceURL(ServiceURL.isEmpty() ? TCloudEndpoints::FromEnvironment().StorageURL : ServiceURL)
{
}

// The cache scan thread is joined here, while the members it uses still exist.
TFirebaseStorage::~TFirebaseStorage() { JoinScan(); }

// The client must be owned by a shared_ptr: Remember uses weak_from_this and the asynchronous
// calls use shared_from_this, which throws std::bad_weak_ptr on an object that no shared_ptr owns.
std::shared_ptr<TFirebaseStorage> TFirebaseStorage::Create(
    const QString& BucketName, IFirebaseAuthenticationPtr Auth, const QString& ServiceURL)
{
    return std::make_shared<TFirebaseStorage>(BucketName, std::move(Auth), ServiceURL);
}

decltype(TCloudServiceFactories::Storage) TFirebaseStorage::Maker()
{
    // The factory passes the endpoints' storage address; an empty one falls back to the
    // environment in the constructor.
    return [](const QString& Bucket, IFirebaseAuthenticationPtr Auth,
               const TCloudEndpoints& Endpoints) -> IFirebaseStoragePtr {
        return Create(Bucket, std::move(Auth), Endpoints.StorageURL);
    };
}

QString TFirebaseStorage::StorageBase(const QString& ServiceURL, const QString& Bucket)
{
    return ServiceURL + QStringLiteral("/v0/b/") + Bucket + QStringLiteral("/o");
}

// A new object is built on every answer, but the map keeps the first object stored under a name. A
// later answer for that name is returned to the caller without replacing the entry that
// GetObjectFromCache returns.
IStorageObjectPtr TFirebaseStorage::Remember(const QJsonObject& JSONObj)
{
    auto obj = std::make_shared<TStorageObject>(weak_from_this(), JSONObj);
    const QString name = obj->ObjectName();
    std::lock_guard lock(fCSForStorageObjs);
    if (!fStorageObjs.contains(name))
        fStorageObjs.insert(name, obj);
    return obj;
}

// The map's lock is released before the cache is touched, so the two are never held together here.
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
    // Captured so that the client outlives the request until its answer arrives.
    auto self = shared_from_this();
    // In this overload the object name is both the request's identifier and the single path
    // element appended after "/o".
    TFirebaseRequest(StorageBase(fServiceURL, fBucket), ObjectName, fAuth)
        .SendRequest({ ObjectName }, rmGET, TJSONBody(), nullptr, tmBearer,
            Handler("FirebaseStorage.OnGetResponse",
                [self](const QString&, const IFirebaseResponse& resp) {
                    // Raises when the content is not a JSON object; Handler routes that to the
                    // error callback.
                    resp.CheckForJSONObj();
                    IStorageObjectPtr obj = self->Remember(resp.GetContentAsJSONObj());
                    // The success callback travels inside the response as part of TOnSuccess, so
                    // the handler reads it back from there instead of capturing it.
                    if (const TOnStorage& cb = resp.GetOnSuccess().OnStorage)
                        cb(obj);
                    else
                        TFirebaseHelpers::Log(
                            QStringLiteral("FirebaseStorage.OnGetResponse ") + resp.ContentAsString());
                }),
            OnGetError, TOnSuccess::CreateStorage(std::move(OnGetStorage)));
}

// The caller's RequestID names the request; the object name is captured separately because the
// deprecated callback takes it as its first argument.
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
    // Exceptions raised by the request or by CheckForJSONObj reach the caller unchanged.
    IFirebaseResponsePtr resp = TFirebaseRequest(StorageBase(fServiceURL, fBucket), ObjectName, fAuth)
                                    .SendRequestSynchronous({ ObjectName }, rmGET, TJSONBody(), nullptr, tmBearer);
    resp->CheckForJSONObj();
    return Remember(resp->GetContentAsJSONObj());
}

void TFirebaseStorage::GetAndDownload(
    const QString& ObjectName, QIODevice* Stream, TOnStorage OnGetStorage, TOnStorageError OnGetError)
{
    auto self = shared_from_this();
    // The metadata comes first; the stream and both callbacks ride along in TOnSuccess, and the
    // download starts from the remembered object. Without a success callback, nothing is
    // downloaded.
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
    // The metadata stays remembered even when the download that follows raises.
    IStorageObjectPtr obj = GetSynchronous(ObjectName);
    obj->DownloadToStreamSynchronous(Stream);
    return obj;
}

// ------------------------------------------------------------------ delete

void TFirebaseStorage::Delete(const QString& ObjectName, TOnDeleteStorage OnDelete, TOnStorageError OnDelError)
{
    auto self = shared_from_this();
    // Uses a plain handler instead of Handler, so the response's status alone decides between
    // success and failure.
    TFirebaseRequest(StorageBase(fServiceURL, fBucket), ObjectName, fAuth)
        .SendRequest(
            { ObjectName }, rmDELETE, TJSONBody(), nullptr, tmBearer,
            [self, ObjectName](const QString&, IFirebaseResponsePtr resp) {
                if (resp->StatusOk()) {
                    // The callback runs before Forget, so during it GetObjectFromCache still
                    // returns the deleted object.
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
    // Only the status text goes into the exception; the service's own message is not included.
    if (!resp->StatusOk())
        throw EStorageObject(QStringLiteral("Delete failed: %1").arg(resp->StatusText()));
    Forget(ObjectName);
}

// ------------------------------------------------------------------ upload

namespace {

    // A media upload in a single request: the object name travels in the query, not in the path.
    TQueryParams UploadQuery(const QString& ObjectName)
    {
        TQueryParams q;
        q.insert(QStringLiteral("uploadType"), { kMedia });
        q.insert(QStringLiteral("name"), { ObjectName });
        return q;
    }

    // What the network layer reads an upload's body from: a window onto the
    // caller's stream that the upload closes once it is cancelled or
    // answered. The network layer still works its queued steps on the body
    // until the reply is deleted, later; the caller may delete its stream as
    // soon as the upload has ended.
    class TUploadBody : public QIODevice {
    public:
        TUploadBody(QIODevice* source, qint64 start, qint64 size)
            : fSource(source)
            , fStart(start)
            , fSize(size)
        {
            // Unbuffered, so every read reaches readData and the position QIODevice keeps is the
            // one used for seeking the source.
            open(QIODevice::ReadOnly | QIODevice::Unbuffered);
        }
        // Afterwards every read fails, so the network layer's later steps never touch the caller's
        // stream.
        void Detach() { fSource = nullptr; }
        // Random access and an exact size let the network layer rewind the body and send it again.
        bool isSequential() const override { return false; }
        qint64 size() const override { return fSize; }

    protected:
        qint64 readData(char* data, qint64 maxSize) override
        {
            if (!fSource) {
                setErrorString(QStringLiteral("The upload has ended"));
                return -1;
            }
            // For example, a size of 100 at position 90 with maxSize 64 gives 10 bytes, and
            // position 100 gives end of data.
            const qint64 want = std::min(maxSize, fSize - pos());
            if (want <= 0)
                return 0;
            // The source is moved only when its position has drifted, for example after the caller
            // read from it; a window starting at 500 and read up to 10 reads from 510.
            if (fSource->pos() != fStart + pos() && !fSource->seek(fStart + pos()))
                return -1;
            return fSource->read(data, want);
        }
        qint64 writeData(const char*, qint64) override { return -1; }

    private:
        QIODevice* fSource;
        const qint64 fStart;
        const qint64 fSize;
    };

} // namespace

// An upload of its own, not through the request layer, so that it can be
// aborted: a report or backup closed while it is sent must not go on.
struct TFirebaseStorage::TUpload {
    QString ObjectName;
    QString ContentType;
    // The body is read from the caller's stream while it is sent, from where
    // the stream stood; a stream that cannot seek is copied first.
    QIODevice* Stream = nullptr; // the caller's: the body and the cache
    qint64 BodyStart = 0;
    qint64 BodySize = 0;
    std::unique_ptr<QBuffer> Copy; // a sequential stream's body
    TOnStorage OnUpload;
    TOnStorageError OnError;
    std::unique_ptr<TUploadBody> Body; // lives as long as the reply's connection holds the upload
    QPointer<QNetworkReply> Reply;
    // Set by CancelUpload; it silences Fail and keeps the finished handler from handling the
    // answer.
    bool Cancelled = false;

    // The caller's stream is not read any more.
    void End()
    {
        // Detaching is enough to stop reads; the body object itself must outlive the reply's
        // queued work on it.
        if (Body)
            Body->Detach();
    }

    void Fail(const QString& msg) const
    {
        // A cancelled upload reports nothing: a cancel means neither callback runs.
        if (Cancelled)
            return;
        if (OnError)
            OnError(ObjectName, msg);
        else
            ReportFailure("FirebaseStorage.OnUploadFromStream", ObjectName, msg, nullptr);
    }
};

namespace {

    // False when there is no application instance.
    bool OnGuiThread()
    {
        const QCoreApplication* app = QCoreApplication::instance();
        return app && QThread::currentThread() == app->thread();
    }

    // "403 Forbidden: <the service's message>".
    QString RefusalText(const IFirebaseResponse& resp)
    {
        // With 403 and "Forbidden" this gives "403 Forbidden"; trimmed drops the trailing space
        // when the reason phrase is empty.
        QString msg = QStringLiteral("%1 %2").arg(resp.StatusCode()).arg(resp.StatusText()).trimmed();
        const QString serviceMsg = resp.ErrorMsgOrStatusText();
        // The service's message is added only when it says more than the reason phrase.
        if (!serviceMsg.isEmpty() && serviceMsg != resp.StatusText())
            msg += QStringLiteral(": ") + serviceMsg;
        return msg;
    }

    // An answer of success that describes another object, or the object
    // with another size, stores nothing that was sent; empty when it is the
    // object sent. A negative size: not known (a sequential stream).
    QString ForeignUploadAnswer(const IStorageObject& obj, const QString& objectName, qint64 bodySize)
    {
        // Sending "a/b" with 100 bytes and getting "a/b" with 100 bytes back passes; the same name
        // with 0 bytes, or another name, gives the message.
        if (obj.ObjectName() == objectName && (bodySize < 0 || obj.Size() == bodySize))
            return {};
        return QStringLiteral("The storage answered the upload of %1 (%2 bytes) with %3 (%4 bytes)")
            .arg(objectName)
            .arg(bodySize)
            .arg(obj.ObjectName())
            .arg(obj.Size());
    }

    // The whole upload's deadline: the time-out, and the time the body takes
    // at a slow line's pace on top.
    std::chrono::milliseconds UploadDeadline(qint64 bodyBytes)
    {
        // With a 3,276,800-byte body, 3,276,800 × 1000 / 32,768 adds 100,000 ms to the transfer
        // time-out.
        constexpr qint64 kSlowBytesPerSecond = 32 * 1024;
        return TFirebaseRequest::TransferTimeout() + std::chrono::milliseconds(bodyBytes * 1000 / kSlowBytesPerSecond);
    }

    QNetworkAccessManager* UploadNetwork()
    {
        // A single manager per process, parented to the application; the QPointer notices when it
        // has been deleted, and a new one is made on the next call.
        static QPointer<QNetworkAccessManager> manager;
        if (!manager)
            manager = new QNetworkAccessManager(QCoreApplication::instance());
        return manager;
    }

} // namespace

void TFirebaseStorage::UploadFromStream(QIODevice* Stream, const QString& ObjectName, const QString& ContentType,
    TOnStorage OnUpload, TOnStorageError OnUploadError)
{
    auto upload = std::make_shared<TUpload>();
    upload->ObjectName = ObjectName;
    upload->ContentType = ContentType;
    upload->Stream = Stream;
    // A sequential stream is read whole into memory now, and its copy's size becomes the body
    // size.
    if (Stream && Stream->isSequential()) {
        upload->Copy = std::make_unique<QBuffer>();
        upload->Copy->setData(Stream->readAll());
        upload->Copy->open(QIODevice::ReadOnly);
        upload->BodySize = upload->Copy->size();
    } else if (Stream) {
        upload->BodyStart = Stream->pos();
        // A seekable stream sends from its current position to its end; a position past the end
        // gives an empty body. A null stream leaves the size at 0 and posts an empty body.
        upload->BodySize = std::max<qint64>(0, Stream->size() - upload->BodyStart);
    }
    upload->OnUpload = std::move(OnUpload);
    upload->OnError = std::move(OnUploadError);
    auto self = shared_from_this();
    // Runs on the GUI thread. The upload joins the list before any token refresh, so CancelUpload
    // can find it while the refresh is pending.
    const auto start = [self, upload] {
        self->fUploads.push_back(upload);
        // Without an authentication object, or with a token that needs no refresh, the upload is
        // sent at once.
        if (!self->fAuth || !self->fAuth->NeedTokenRefresh()) {
            self->SendUpload(upload);
            return;
        }
        self->fAuth->RefreshToken(
            [self, upload](bool refreshed) {
                if (refreshed)
                    self->SendUpload(upload);
                else
                    upload->Fail(QStringLiteral("Authorisation token refresh failed"));
            },
            TOnRequestError([upload](const QString&, const QString& msg) { upload->Fail(msg); }));
    };
    // The uploads and their network access object belong to the GUI thread.
    if (OnGuiThread())
        start();
    else
        QMetaObject::invokeMethod(QCoreApplication::instance(), start, Qt::QueuedConnection);
}

void TFirebaseStorage::SendUpload(const std::shared_ptr<TUpload>& Upload)
{
    // Covers an upload cancelled while its token refresh was pending.
    if (Upload->Cancelled)
        return;
    const TQueryParams query = UploadQuery(Upload->ObjectName);
    const QString url = TFirebaseRequest::BuildURL(StorageBase(fServiceURL, fBucket), {}, &query, false, QString());
    QNetworkRequest req(QUrl::fromEncoded(url.toLatin1(), QUrl::StrictMode));
    req.setTransferTimeout(static_cast<int>(TFirebaseRequest::TransferTimeout().count()));
    // Without an authenticated user the upload is sent with no Authorization header.
    if (fAuth && fAuth->Authenticated())
        req.setRawHeader("Authorization", "Bearer " + RestShared::FormEncode(fAuth->Token()).toLatin1());
    req.setRawHeader("Content-Type", Upload->ContentType.toLatin1());
    ReplyLimits::SameOriginOnly(req);
    QIODevice* source = Upload->Copy ? Upload->Copy.get() : Upload->Stream;
    const qint64 start = Upload->Copy ? 0 : Upload->BodyStart;
    // The source is rewound to the body's start on every send, so reads made since
    // UploadFromStream do not shift the body. A failed seek fails the upload before anything is
    // sent.
    if (source && !source->seek(start)) {
        Upload->Fail(QStringLiteral("The upload's data cannot be read: %1").arg(source->errorString()));
        return;
    }
    // Set from the size measured up front, including zero for an empty body.
    req.setHeader(QNetworkRequest::ContentLengthHeader, Upload->BodySize);
    // Read from the stream while it is sent: an archive is never held in memory whole.
    if (source)
        Upload->Body = std::make_unique<TUploadBody>(source, start, Upload->BodySize);
    QNetworkReply* reply = Upload->Body ? UploadNetwork()->sendCustomRequest(req, "POST", Upload->Body.get())
                                        : UploadNetwork()->sendCustomRequest(req, "POST", QByteArray());
    // The deadline grows with the body, so large archives are not cut off by the plain transfer
    // time-out.
    ReplyLimits::Bound(reply, UploadDeadline(Upload->BodySize), ReplyLimits::kSmallAnswer);
    Upload->Reply = reply;
    auto self = shared_from_this();
    // The reply is the context, so the connection and the upload it holds last only as long as the
    // reply. End runs first so the body stops reading the caller's stream, and a cancelled upload,
    // or one finishing during shutdown, is only cleaned up.
    QObject::connect(reply, &QNetworkReply::finished, reply, [self, Upload, reply] {
        Upload->End();
        reply->deleteLater();
        std::erase(self->fUploads, Upload);
        if (!Upload->Cancelled && !QCoreApplication::closingDown())
            self->UploadAnswered(Upload, reply);
    });
}

void TFirebaseStorage::UploadAnswered(const std::shared_ptr<TUpload>& Upload, QNetworkReply* Reply)
{
    const QVariant status = Reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QNetworkReply::NetworkError e = Reply->error();
    // Codes below ContentAccessDenied are connection and proxy errors. HTTP-level errors such as
    // 404 are not counted here, so their answer reaches the status check.
    const bool transportFailed = (e > QNetworkReply::NoError && e < QNetworkReply::ContentAccessDenied)
        || e == QNetworkReply::ProtocolUnknownError || e == QNetworkReply::ProtocolFailure;
    const QString limit = ReplyLimits::Failure(Reply);
    // A missing HTTP status means no answer was received at all.
    if (transportFailed || !status.isValid() || !limit.isEmpty()) {
        Upload->Fail(limit.isEmpty() ? Reply->errorString() : limit);
        return;
    }
    THttpAnswer answer;
    answer.StatusCode = status.toInt();
    answer.StatusText = Reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    answer.Headers = Reply->rawHeaderPairs();
    answer.Content = ReplyLimits::ReadAll(Reply);
    const TFirebaseResponse resp(answer);
    // Any refusal fails, whatever its body says: an error page or an
    // object without an "error" member is no stored object.
    if (!resp.StatusOk()) {
        Upload->Fail(RefusalText(resp));
        return;
    }
    IStorageObjectPtr obj;
    try {
        resp.CheckForJSONObj();
        // A temporary object is checked first, so an answer about another object never enters the
        // map.
        obj = std::make_shared<TStorageObject>(weak_from_this(), resp.GetContentAsJSONObj());
        if (const QString foreign = ForeignUploadAnswer(*obj, Upload->ObjectName, Upload->BodySize);
            !foreign.isEmpty()) {
            Upload->Fail(foreign);
            return;
        }
        obj = Remember(resp.GetContentAsJSONObj());
        // The cache copy is taken from the caller's stream, and only when one was given.
        if (IsCacheInUse() && Upload->Stream)
            AddToCache(obj->CacheFileName(), Upload->Stream);
    } catch (const ECloudError& err) {
        Upload->Fail(err.Message());
        return;
    } catch (const std::exception& err) {
        Upload->Fail(QString::fromUtf8(err.what()));
        return;
    }
    // Without a success callback, the answer is logged.
    if (Upload->OnUpload)
        Upload->OnUpload(obj);
    else
        TFirebaseHelpers::Log(QStringLiteral("FirebaseStorage.OnUploadFromStream ") + resp.ContentAsString());
}

bool TFirebaseStorage::CancelUpload(const QString& ObjectName)
{
    bool found = false;
    // Copied: an abort finishes its reply at once, which leaves the list.
    const std::vector<std::shared_ptr<TUpload>> uploads = fUploads;
    // Every running upload with that name is cancelled, not just the first; ones already cancelled
    // are skipped.
    for (const std::shared_ptr<TUpload>& u : uploads) {
        if (u->ObjectName != ObjectName || u->Cancelled)
            continue;
        found = true;
        u->Cancelled = true;
        u->End();
        // An upload still waiting for its token refresh has no reply; the flag alone stops it in
        // SendUpload.
        if (u->Reply)
            u->Reply->abort();
        // Finds nothing when the abort's finished handler has already removed the upload.
        std::erase(fUploads, u);
    }
    return found;
}

IStorageObjectPtr TFirebaseStorage::UploadSynchronousFromStream(
    QIODevice* Stream, const QString& ObjectName, const QString& ContentType)
{
    const TQueryParams query = UploadQuery(ObjectName);
    // Sequential streams give -1, which makes ForeignUploadAnswer skip the size check; a null
    // stream is checked against 0 bytes.
    const qint64 bodySize = Stream && !Stream->isSequential() ? Stream->size() - Stream->pos() : -1;
    IFirebaseResponsePtr resp = TFirebaseRequest(StorageBase(fServiceURL, fBucket), ObjectName, fAuth)
                                    .SendRequestSynchronous({}, rmPOST, Stream, ContentType, &query, tmBearer);
    if (!resp->StatusOk())
        throw EFirebaseResponse(RefusalText(*resp));
    resp->CheckForJSONObj();
    // Built on the spot and discarded, so a foreign answer is never remembered.
    if (const QString foreign = ForeignUploadAnswer(
            TStorageObject(weak_from_this(), resp->GetContentAsJSONObj()), ObjectName, Stream ? bodySize : 0);
        !foreign.isEmpty())
        throw EFirebaseResponse(foreign);
    IStorageObjectPtr obj = Remember(resp->GetContentAsJSONObj());
    if (IsCacheInUse())
        AddToCache(obj->CacheFileName(), Stream);
    return obj;
}

IStorageObjectPtr TFirebaseStorage::GetObjectFromCache(const QString& ObjectName) const
{
    std::lock_guard lock(fCSForStorageObjs);
    // An absent name yields an empty pointer.
    return fStorageObjs.value(ObjectName);
}

} // namespace hl
