// The synchronous form of a request: one exchange on the calling thread with
// that thread's network access object, repeated once after a token refresh.
#include "cloud/request.h"

#include "cloud/replylimits.h"
#include "cloud/request_internal.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QThread>
#include <QUrl>

#include <memory>

namespace hl {

using namespace RequestInternal;

namespace {

    // One per thread, so that its connections are reused, and deleted with the
    // thread: the GUI thread's with the application, a worker's when the worker
    // finishes (on that thread, before its data goes). A thread that Qt did not
    // start (a standard thread) never signals its end: the thread's own exit
    // deletes the manager there, and what the manager's end leaves for later
    // deletion goes with it.
    struct TThreadManagerOwner {
        QPointer<QNetworkAccessManager> Manager;
        ~TThreadManagerOwner()
        {
            if (!Manager)
                return;
            delete Manager.data();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    };

    thread_local TThreadManagerOwner gThreadManager;

    QNetworkAccessManager* ThreadManager()
    {
        TThreadManagerOwner& owner = gThreadManager;
        if (!owner.Manager) {
            auto* m = new QNetworkAccessManager;
            if (OnGuiThread()) {
                m->setParent(QCoreApplication::instance());
            } else {
                QThread* thread = QThread::currentThread();
                // Once: a thread object started again makes a manager anew.
                QObject::connect(
                    thread, &QThread::finished, thread, [m = QPointer<QNetworkAccessManager>(m)] { delete m.data(); },
                    static_cast<Qt::ConnectionType>(Qt::DirectConnection | Qt::SingleShotConnection));
            }
            owner.Manager = m;
        }
        return owner.Manager;
    }

    // One synchronous exchange on the calling thread.
    IFirebaseResponsePtr SyncExchange(const QString& url, TRESTRequestMethod method, const QByteArray& body,
        const QString& contentType, const QByteArray& bearer, std::chrono::milliseconds timeout, qint64 maxBytes)
    {
        QNetworkRequest req(QUrl::fromEncoded(url.toLatin1(), QUrl::StrictMode));
        req.setTransferTimeout(static_cast<int>(timeout.count()));
        ReplyLimits::SameOriginOnly(req);
        req.setRawHeader("Content-Type", contentType.toLatin1());
        if (!bearer.isEmpty())
            req.setRawHeader("Authorization", "Bearer " + bearer);
        QNetworkAccessManager* nam = ThreadManager();
        // Deleted here, not later: a worker's event loop may never run again.
        const std::unique_ptr<QNetworkReply> guard(MethodHasBody(method)
                ? nam->sendCustomRequest(req, MethodVerb(method), body)
                : nam->sendCustomRequest(req, MethodVerb(method)));
        QNetworkReply* reply = guard.get();
        ReplyLimits::Bound(reply, timeout, maxBytes);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (const QString limit = ReplyLimits::Failure(reply); !limit.isEmpty())
            throw EFirebaseResponse(limit);
        if (!HasHttpStatus(reply))
            throw EFirebaseResponse(TransportError(reply, timeout));
        return std::make_shared<TFirebaseResponse>(AnswerOf(reply));
    }

} // namespace

void RequestInternal::DropThreadNetworkAccess() { delete gThreadManager.Manager.data(); }

// ================================================================ synchronous request

QNetworkAccessManager* TFirebaseRequest::ThreadNetworkAccess() { return ThreadManager(); }

IFirebaseResponsePtr TFirebaseRequest::SendRequestSynchronous(const TRequestResourceParam& ResourceParams,
    TRESTRequestMethod Method, const TJSONBody& Data, const TQueryParams* QueryParams, TTokenMode TokenMode)
{
    QBuffer buffer;
    const bool hasData = !Data.IsEmpty();
    if (hasData) {
        buffer.setData(Data.Text());
        buffer.open(QIODevice::ReadOnly);
    }
    return SendRequestSynchronous(
        ResourceParams, Method, hasData ? &buffer : nullptr, kContentTypeJSON, QueryParams, TokenMode);
}

IFirebaseResponsePtr TFirebaseRequest::SendRequestSynchronous(const TRequestResourceParam& ResourceParams,
    TRESTRequestMethod Method, QIODevice* Data, const QString& ContentType, const TQueryParams* QueryParams,
    TTokenMode TokenMode)
{
    const qint64 position = Data ? Data->pos() : 0;
    const quint32 countBefore = fAuth ? fAuth->GetTokenRefreshCount() : 0;
    auto exchange = [&] {
        const bool authenticated = fAuth && fAuth->Authenticated();
        const QByteArray bearer = TokenMode == tmBearer && authenticated ? TokenOf(fAuth).toLatin1() : QByteArray();
        const QString url = BuildURL(fBaseURI, ResourceParams, QueryParams, TokenMode == tmAuthParam, TokenOf(fAuth));
        const QByteArray body = Data ? Data->readAll() : QByteArray();
        return SyncExchange(url, Method, body, ContentType, bearer, EffectiveTimeout(fTimeout), fMaxAnswerBytes);
    };
    IFirebaseResponsePtr response = exchange();
    if (TokenMode != tmNoToken && fAuth && response->StatusIsUnauthorized()) {
        // After a failed refresh the client is no longer authenticated and
        // would never ask for a token again: force the refresh then. A token
        // that another thread renewed meanwhile also deserves the one retry.
        const bool refreshed = fAuth->CheckAndRefreshTokenSynchronous(!fAuth->Authenticated());
        if (refreshed || fAuth->GetTokenRefreshCount() != countBefore) {
            if (Data)
                Data->seek(position);
            response = exchange();
        }
    }
    return response;
}

} // namespace hl
