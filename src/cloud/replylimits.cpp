#include "cloud/replylimits.h"

#include "cloud/request.h"

#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QVariant>

#include <limits>

namespace hl::ReplyLimits {

namespace {

    const char* const kLimitProperty = "hlReplyLimit";
    const char* const kMaxProperty = "hlReplyMax";
    const char* const kDeadlineProperty = "hlReplyDeadline";

    // What a bounded reply has received so far, taken from it as it came.
    class TReplyBody : public QObject {
    public:
        explicit TReplyBody(QObject* reply)
            : QObject(reply)
        {
            setObjectName(QString::fromLatin1(kBodyName));
        }
        static constexpr const char* kBodyName = "hlReplyBody";
        // In the pieces it came in: one array grown to the bound would hold
        // its old and its new copy at once.
        QByteArrayList Pieces;
        qint64 Size = 0;
        bool Over = false; // cut at the bound
    };

    // The body a bounded reply was read into; null for another reply.
    TReplyBody* BodyOf(const QNetworkReply* reply)
    {
        // Found by name: the class has no meta-object of its own to be told by.
        return static_cast<TReplyBody*>(
            reply->findChild<QObject*>(QString::fromLatin1(TReplyBody::kBodyName), Qt::FindDirectChildrenOnly));
    }

    // What the network layer reads ahead of this thread at most.
    constexpr qint64 kReadAhead = 256 * 1024;

    void AbortFor(QNetworkReply* reply, const char* why)
    {
        if (reply->isFinished() || reply->property(kLimitProperty).isValid())
            return;
        reply->setProperty(kLimitProperty, QByteArray(why));
        reply->abort();
    }

} // namespace

void SameOriginOnly(QNetworkRequest& request)
{
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::SameOriginRedirectPolicy);
}

void Bound(QNetworkReply* reply, std::chrono::milliseconds deadline, qint64 maxBytes)
{
    if (!reply)
        return;
    if (deadline.count() > 0) {
        reply->setProperty(kDeadlineProperty, static_cast<qlonglong>(deadline.count()));
        auto* timer = new QTimer(reply);
        timer->setSingleShot(true);
        QObject::connect(timer, &QTimer::timeout, reply, [reply] { AbortFor(reply, "deadline"); });
        timer->start(static_cast<int>(std::min<qint64>(deadline.count(), std::numeric_limits<int>::max())));
    }
    if (maxBytes > 0) {
        reply->setProperty(kMaxProperty, static_cast<qlonglong>(maxBytes));
        // The network layer reads on its own thread, ahead of this one: an
        // answer without a length (chunked) would pile up there, whole, before
        // its progress is seen here. With a small read buffer it stops
        // reading from the connection until this thread has taken what came;
        // taken as it comes, the answer is counted and cut at the bound.
        reply->setReadBufferSize(kReadAhead);
        auto* body = new TReplyBody(reply);
        QObject::connect(reply, &QNetworkReply::readyRead, body, [reply, body, maxBytes] {
            const QByteArray piece = reply->readAll();
            body->Size += piece.size();
            body->Pieces.append(piece);
            if (body->Size > maxBytes) {
                body->Over = true;
                body->Pieces.clear();
                AbortFor(reply, "size");
            }
        });
        QObject::connect(reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64, qint64 total) {
            if (total > maxBytes)
                AbortFor(reply, "size");
        });
    }
}

QByteArray ReadAll(QNetworkReply* reply)
{
    TReplyBody* body = BodyOf(reply);
    if (!body)
        return reply->readAll();
    body->Pieces.append(reply->readAll());
    QByteArray all = body->Pieces.join();
    body->Pieces.clear();
    body->Size = 0;
    return all;
}

QString Failure(const QNetworkReply* reply)
{
    // An answer that arrived at once is whole before any progress is seen.
    const qint64 most = reply->property(kMaxProperty).toLongLong();
    const TReplyBody* body = BodyOf(reply);
    if (most > 0 && ((body && body->Over) || (body ? body->Size : 0) + reply->bytesAvailable() > most))
        return TooLargeText(most);
    const QByteArray why = reply->property(kLimitProperty).toByteArray();
    if (why == "deadline")
        return TFirebaseRequest::TimeoutText(
            std::chrono::milliseconds(reply->property(kDeadlineProperty).toLongLong()));
    if (why == "size")
        return TooLargeText(reply->property(kMaxProperty).toLongLong());
    return {};
}

QString TooLargeText(qint64 maxBytes)
{
    return QStringLiteral("The server's answer is larger than the %1 bytes accepted for it").arg(maxBytes);
}

} // namespace hl::ReplyLimits
