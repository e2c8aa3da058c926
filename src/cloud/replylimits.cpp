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
        // its progress is seen here. With a bounded buffer it stops reading
        // from the connection once one byte more than the bound waits, and
        // that byte is what aborts the reply.
        reply->setReadBufferSize(maxBytes + 1);
        QObject::connect(
            reply, &QNetworkReply::downloadProgress, reply, [reply, maxBytes](qint64 received, qint64 total) {
                if (received > maxBytes || total > maxBytes)
                    AbortFor(reply, "size");
            });
    }
}

QString Failure(const QNetworkReply* reply)
{
    // An answer that arrived at once is whole before any progress is seen.
    const qint64 most = reply->property(kMaxProperty).toLongLong();
    if (most > 0 && reply->bytesAvailable() > most)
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
