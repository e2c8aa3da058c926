/*
 * Serves one bucket from an in-memory map through a handler registered on the loopback fake,
 * answering the storage client's uploads, metadata reads, downloads and deletes. The handler and
 * the test-facing methods share one state object guarded by a mutex: Put, Content, Contains and
 * SetTokens read or change it from the test, while uploads and deletes arriving through the
 * handler change it too. Metadata builds the JSON description returned both for uploads and for
 * metadata reads, and tests can also use it to queue answers of their own.
 */
#pragma once
// A bucket of the object store served by the loopback fake from memory, laid
// out as Cloud Storage for Firebase answers: media uploads, metadata,
// downloads with "alt=media" and a token, deletes.

#include "support/cloudfake.h"

#include <QCryptographicHash>
#include <QHash>
#include <QJsonObject>
#include <QMutex>
#include <QUrl>

#include <memory>

namespace hl::test {

class TStorageFake {
public:
    // The handler holds its own shared pointer to the state, so the state lives as long as the
    // handler, even after this object is gone.
    TStorageFake(TCloudFake& fake, const QString& bucket)
        : fState(std::make_shared<TState>())
    {
        fState->Bucket = bucket;
        auto state = fState;
        fake.AddHandler([state](const TFakeRequest& r) { return state->Answer(r); });
    }

    // Replaces any object already stored under the name.
    void Put(const QString& name, const QByteArray& content, const QString& contentType = "application/zip")
    {
        QMutexLocker lock(&fState->Lock);
        fState->Objects.insert(name, { content, contentType });
    }
    QByteArray Content(const QString& name) const
    {
        QMutexLocker lock(&fState->Lock);
        // An unknown name gives an empty array.
        return fState->Objects.value(name).Content;
    }
    bool Contains(const QString& name) const
    {
        QMutexLocker lock(&fState->Lock);
        return fState->Objects.contains(name);
    }
    // The tokens written into "downloadTokens" (comma-separated).
    void SetTokens(const QString& tokens)
    {
        QMutexLocker lock(&fState->Lock);
        fState->Tokens = tokens;
    }

    // Size and MD5 are computed from the content; only name, bucket, content type and tokens come
    // from the arguments, and every other member is fixed.
    static QJsonObject Metadata(const QString& bucket, const QString& name, const QByteArray& content,
        const QString& contentType, const QString& tokens)
    {
        return QJsonObject {
            { "name", name },
            { "bucket", bucket },
            { "generation", "1765000000000000" },
            { "metageneration", "1" },
            { "contentType", contentType },
            { "timeCreated", "2026-03-19T10:15:30.123Z" },
            { "updated", "2026-03-19T11:15:30.123Z" },
            { "storageClass", "STANDARD" },
            { "size", QString::number(content.size()) },
            { "md5Hash", QString::fromLatin1(QCryptographicHash::hash(content, QCryptographicHash::Md5).toBase64()) },
            { "contentEncoding", "identity" },
            { "contentDisposition", "inline; filename*=utf-8''x" },
            { "crc32c", "AAAAAA==" },
            { "etag", "CAE=" },
            { "downloadTokens", tokens },
        };
    }

private:
    struct TObject {
        QByteArray Content;
        QString ContentType;
    };
    struct TState {
        QMutex Lock;
        QString Bucket;
        QString Tokens = QStringLiteral("tok-1");
        QHash<QString, TObject> Objects;

        std::optional<TFakeResponse> Answer(const TFakeRequest& r)
        {
            const QByteArray base = "/v0/b/" + Bucket.toUtf8() + "/o";
            const QByteArray path = r.Path();
            // Requests outside this bucket's object path are left unanswered here.
            if (!path.startsWith(base))
                return std::nullopt;
            QMutexLocker lock(&Lock);
            // A media upload names the object in the "name" query value, overwrites any object
            // stored under that name and answers with its metadata.
            if (r.Method == "POST" && path == base) {
                const QString name = r.QueryValue("name");
                Objects.insert(name, { r.Body, QString::fromLatin1(r.Header("Content-Type")) });
                return TFakeResponse::Json(
                    Metadata(Bucket, name, r.Body, QString::fromLatin1(r.Header("Content-Type")), Tokens));
            }
            if (!path.startsWith(base + "/"))
                return std::nullopt;
            // The rest of the path after "/o/" is the percent-encoded name, so
            // "dbBackups%2F-A%2FX.hldb" becomes "dbBackups/-A/X.hldb".
            const QString name = QUrl::fromPercentEncoding(path.mid(base.size() + 1));
            if (!Objects.contains(name))
                return TFakeResponse::Error(404, QStringLiteral("Not Found."));
            const TObject obj = Objects.value(name);
            if (r.Method == "DELETE") {
                Objects.remove(name);
                return TFakeResponse::Text("", 204);
            }
            if (r.Method != "GET")
                return std::nullopt;
            if (r.QueryValue("alt") == QLatin1String("media")) {
                // A download must carry one of the comma-separated tokens in its "token" query
                // value.
                if (!Tokens.split(u',').contains(r.QueryValue("token")))
                    return TFakeResponse::Error(403, QStringLiteral("Permission denied."));
                return TFakeResponse::Text(obj.Content, 200, obj.ContentType.toLatin1());
            }
            // A GET without "alt=media" reads the metadata.
            return TFakeResponse::Json(Metadata(Bucket, name, obj.Content, obj.ContentType, Tokens));
        }
    };
    std::shared_ptr<TState> fState;
};

} // namespace hl::test
