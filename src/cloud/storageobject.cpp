// One object of the cloud object store: its description and its download.

#include "cloud/storage.h"

#include <QCryptographicHash>
#include <QJsonValue>

namespace hl {

// The storage is held weakly, so objects do not keep the client alive. The service URL is copied
// now because DownloadUrl never locks the storage.
TStorageObject::TStorageObject(std::weak_ptr<TFirebaseStorage> Storage, const QJsonObject& JSONObj)
    : fFirebaseStorage(std::move(Storage))
    , fJSONObj(JSONObj)
{
    if (auto s = fFirebaseStorage.lock())
        fServiceURL = s->ServiceURL();
}

// A missing or null member throws. Non-string values such as numbers are converted to their text
// form.
QString TStorageObject::Text(const char* member) const
{
    const QJsonValue v = fJSONObj.value(QLatin1String(member));
    if (v.isUndefined() || v.isNull())
        throw EStorageObject(QStringLiteral("JSON field %1 missing").arg(QLatin1String(member)));
    return v.isString() ? v.toString() : v.toVariant().toString();
}

// Accepts a JSON number or a decimal text: "size": "1024" gives 1024. Text that is not a number
// throws the same "missing" message.
qint64 TStorageObject::Int64(const char* member) const
{
    const QJsonValue v = fJSONObj.value(QLatin1String(member));
    if (v.isDouble())
        return v.toInteger();
    // The service writes 64-bit numbers as texts.
    bool ok = false;
    const qint64 n = Text(member).toLongLong(&ok);
    if (!ok)
        throw EStorageObject(QStringLiteral("JSON field %1 missing").arg(QLatin1String(member)));
    return n;
}

TDateTime TStorageObject::Time(const char* member, TTimeZone TimeZone) const
{
    // tzUTC decodes to UTC; every other zone decodes to local time.
    const QString text = Text(member);
    return TimeZone == tzUTC ? TFirebaseHelpers::DecodeRFC3339DateTimeToUTC(text)
                             : TFirebaseHelpers::DecodeRFC3339DateTime(text);
}

QString TStorageObject::ObjectName(bool IncludePath) const
{
    const QString name = Text("name");
    return IncludePath ? name : GetObjectNameWithoutPath(name);
}

// For "images/cats/cat.png" this gives "images/cats". A name without '/' gives an empty path.
QString TStorageObject::Path() const
{
    const QString name = Text("name");
    const qsizetype slash = name.lastIndexOf(u'/');
    return slash < 0 ? QString() : name.left(slash);
}

// For "images/cats/cat.png" this gives "cats". A name without a folder gives an empty result.
QString TStorageObject::LastPathElement() const
{
    const QString path = Path();
    return path.mid(path.lastIndexOf(u'/') + 1);
}

QString TStorageObject::ContentType() const { return Text("contentType"); }
qint64 TStorageObject::Size() const { return Int64("size"); }
QString TStorageObject::Bucket() const { return Text("bucket"); }
TDateTime TStorageObject::createTime(TTimeZone TimeZone) const { return Time("timeCreated", TimeZone); }
TDateTime TStorageObject::updateTime(TTimeZone TimeZone) const { return Time("updated", TimeZone); }
QString TStorageObject::DownloadToken() const { return Text("downloadTokens"); }
QString TStorageObject::MD5HashCode() const { return Text("md5Hash"); }
QString TStorageObject::storageClass() const { return Text("storageClass"); }
QString TStorageObject::etag() const { return Text("etag"); }
qint64 TStorageObject::generation() const { return Int64("generation"); }
qint64 TStorageObject::metaGeneration() const { return Int64("metageneration"); }

// The URL is built from the storage base, '/', the encoded full name, and the first download
// token. Tokens "a, b" give "a".
QString TStorageObject::DownloadUrl() const
{
    // An object may carry several tokens, separated by commas; any one of
    // them grants the download.
    const QString token = DownloadToken().section(u',', 0, 0).trimmed();
    return TFirebaseStorage::StorageBase(fServiceURL, Bucket()) + u'/'
        + TFirebaseHelpers::EncodeResourceParam(ObjectName()) + QStringLiteral("?alt=media&token=")
        + TFirebaseHelpers::EncodeFormParam(token);
}

QString TStorageObject::GetObjectNameWithoutPath(const QString& NameWithPath)
{
    // With no '/', lastIndexOf gives -1, so mid(0) returns the whole name.
    return NameWithPath.mid(NameWithPath.lastIndexOf(u'/') + 1);
}

// The hex MD5 of the UTF-8 name always gives the same 32-character file name for a name, with no
// path separators in it.
QString TStorageObject::CalcCacheFileName(const QString& NameWithPath)
{
    return QString::fromLatin1(QCryptographicHash::hash(NameWithPath.toUtf8(), QCryptographicHash::Md5).toHex());
}

QString TStorageObject::CacheFileName() const
{
    auto s = fFirebaseStorage.lock();
    // Empty when the storage is gone or has no cache.
    if (!s || !s->IsCacheInUse())
        return {};
    return s->CacheFolder() + CalcCacheFileName(ObjectName());
}

std::shared_ptr<TFirebaseStorage> TStorageObject::StorageOrAssert() const
{
    auto s = fFirebaseStorage.lock();
    CloudAssert(s != nullptr, "Storage reference missing");
    return s;
}

// The object's md5Hash decides whether the cached copy counts as current.
bool TStorageObject::FromCache(QIODevice* Stream) const
{
    auto s = StorageOrAssert();
    if (!s->IsCacheInUse())
        return false;
    return s->CopyCurrentFromCache(CacheFileName(), MD5HashCode(), Stream);
}

// A download failure is rethrown as EStorageObject carrying the response message. Other exceptions
// pass through unchanged.
void TStorageObject::DownloadToStreamSynchronous(QIODevice* Stream)
{
    auto s = StorageOrAssert();
    if (FromCache(Stream))
        return;
    try {
        TFirebaseHelpers::SimpleDownloadSynchronous(DownloadUrl(), *Stream);
    } catch (const EFirebaseResponse& e) {
        throw EStorageObject(QStringLiteral("Download failed: %1").arg(e.Message()));
    }
    if (s->IsCacheInUse())
        s->AddToCache(CacheFileName(), Stream);
}

// This is the shared path of the three DownloadToStream overloads. A cache hit calls OnDone at
// once, on the calling thread, before this returns.
void TStorageObject::Download(
    QIODevice* Stream, std::function<void()> OnDone, std::function<void(const QString& Msg)> OnFailed)
{
    if (FromCache(Stream)) {
        OnDone();
        return;
    }
    // Capturing self keeps the object alive until the download callback has run.
    auto self = shared_from_this();
    TFirebaseHelpers::SimpleDownload(
        DownloadUrl(), Stream,
        [self, Stream, OnDone](const QString&) {
            // The cache copy happens before OnDone, and AddToCache restores the stream's position,
            // so the caller sees the stream where the download left it.
            if (auto s = self->fFirebaseStorage.lock(); s && s->IsCacheInUse())
                s->AddToCache(self->CacheFileName(), Stream);
            OnDone();
        },
        [OnFailed](const QString&, const QString& msg) { OnFailed(msg); });
}

namespace {

    void LogDownloadFailure(const QString& msg)
    {
        TFirebaseHelpers::Log(QStringLiteral("StorageObject.DownloadToStream Exception: ") + msg);
    }

} // namespace

void TStorageObject::DownloadToStream(QIODevice* Stream, TOnDownload OnSuccess, TOnDownloadError OnError)
{
    auto self = shared_from_this();
    Download(
        Stream,
        [self, OnSuccess] {
            if (OnSuccess)
                OnSuccess(self);
        },
        [self, OnError](const QString& msg) { OnError ? OnError(self, msg) : LogDownloadFailure(msg); });
}

// Differs from the first overload only in its error callback, which receives the object's full
// name instead of the object. With no callback set, the failure is logged.
void TStorageObject::DownloadToStream(QIODevice* Stream, TOnDownload OnSuccess, TOnStorageError OnError)
{
    auto self = shared_from_this();
    Download(
        Stream,
        [self, OnSuccess] {
            if (OnSuccess)
                OnSuccess(self);
        },
        [self, OnError](const QString& msg) { OnError ? OnError(self->ObjectName(), msg) : LogDownloadFailure(msg); });
}

// ObjectName here is only passed back to OnSuccess. The download itself uses this object's own
// description.
void TStorageObject::DownloadToStream(
    const QString& ObjectName, QIODevice* Stream, TOnDownloadDeprecated OnSuccess, TOnDownloadError OnError)
{
    auto self = shared_from_this();
    Download(
        Stream,
        [self, ObjectName, OnSuccess] {
            if (OnSuccess)
                OnSuccess(ObjectName, self);
        },
        [self, OnError](const QString& msg) { OnError ? OnError(self, msg) : LogDownloadFailure(msg); });
}

} // namespace hl
