// The simple download of the cloud helpers: one GET into a caller's stream.

#include "cloud/clouderrors.h"
#include "cloud/helpers.h"
#include "cloud/replylimits.h"
#include "cloud/request.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QIODevice>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QUrl>

namespace hl {

namespace {

    // Idle time after which a download that receives nothing is given up,
    // and the time the whole download may take (it goes to a stream, so its
    // size needs no bound here; a line that drips must still end).
    constexpr int kTransferTimeoutMs = 60000;
    constexpr std::chrono::minutes kDownloadDeadline { 30 };

    struct TDownloadResult {
        bool ok = false;
        bool transportFailure = false; // no HTTP answer at all
        QString message;
    };

    TDownloadResult Download(const QString& downloadUrl, QIODevice& stream)
    {
        TDownloadResult result;
        if (!stream.isOpen() && !stream.open(QIODevice::WriteOnly)) {
            result.transportFailure = true;
            result.message = QStringLiteral("Cannot open the target stream: ") + stream.errorString();
            return result;
        }
        QNetworkAccessManager nam;
        QNetworkRequest request { QUrl(downloadUrl) };
        request.setTransferTimeout(kTransferTimeoutMs);
        // A download address names its object on its service: a redirect to
        // another host would hand its token there and take the body from it.
        ReplyLimits::SameOriginOnly(request);
        QNetworkReply* reply = nam.get(request);
        ReplyLimits::Bound(reply, kDownloadDeadline, 0);
        const auto status = [reply] { return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(); };
        // Body bytes go to the stream as they arrive, but only for a 200 answer.
        QObject::connect(reply, &QNetworkReply::readyRead, reply, [&] {
            if (status() == 200)
                stream.write(reply->readAll());
        });
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        const int code = status();
        // A 200 whose body was cut (or stopped at the deadline) is no download.
        const bool cut = code == 200 && reply->error() != QNetworkReply::NoError;
        if (code == 200 && !cut) {
            stream.write(reply->readAll());
            result.ok = true;
        } else if (code == 0 || cut) {
            result.transportFailure = true;
            const QString limit = ReplyLimits::Failure(reply);
            result.message = !limit.isEmpty() ? limit
                : reply->error() == QNetworkReply::OperationCanceledError
                ? TFirebaseRequest::TimeoutText(std::chrono::milliseconds(kTransferTimeoutMs))
                : reply->errorString();
        } else {
            result.message = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
            if (result.message.isEmpty())
                result.message = reply->errorString();
        }
        reply->deleteLater();
        return result;
    }

    // Checked on the main thread: the owner may go there while the worker posts.
    // Without a context (none was given) the callback always runs.
    template <typename Fn> void QueueToMainThread(const QPointer<QObject>& owner, bool hasOwner, Fn fn)
    {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [owner, hasOwner, fn = std::move(fn)] {
                    if (!hasOwner || owner)
                        fn();
                },
                Qt::QueuedConnection);
    }

} // namespace

void TFirebaseHelpers::SimpleDownloadSynchronous(const QString& downloadUrl, QIODevice& stream)
{
    const TDownloadResult result = Download(downloadUrl, stream);
    if (!result.ok)
        throw EFirebaseResponse(result.message);
}

void TFirebaseHelpers::SimpleDownload(const QString& downloadUrl, QIODevice* stream, TOnSimpleDownloadSuccess onSuccess,
    TOnSimpleDownloadError onError, QObject* context)
{
    const QPointer<QObject> owner(context);
    const bool hasOwner = context != nullptr;
    QThread* thread = QThread::create([downloadUrl, stream, onSuccess, onError, owner, hasOwner] {
        TDownloadResult result;
        try {
            if (stream == nullptr) {
                result.transportFailure = true;
                result.message = QStringLiteral("No target stream");
            } else {
                result = Download(downloadUrl, *stream);
            }
        } catch (const std::exception& e) {
            result.ok = false;
            result.transportFailure = true;
            result.message = QString::fromUtf8(e.what());
        }
        if (result.ok) {
            if (onSuccess)
                QueueToMainThread(owner, hasOwner, [onSuccess, downloadUrl] { onSuccess(downloadUrl); });
        } else if (onError) {
            QueueToMainThread(
                owner, hasOwner, [onError, downloadUrl, msg = result.message] { onError(downloadUrl, msg); });
        } else if (result.transportFailure) {
            LogFmt(QStringLiteral("%s Firebase failure in %s: %s"),
                { QStringLiteral("FirebaseHelpers.SimpleDownload"), downloadUrl, result.message });
        }
    });
    QObject::connect(thread, &QThread::finished, thread, &QObject::deleteLater);
    thread->start();
}

} // namespace hl
