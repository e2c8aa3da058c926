// The asynchronous form of a request: sent from the GUI thread, held back
// while its authentication refreshes the token, and counted while on its way
// so that the end of a program can finish or abandon it.
#include "cloud/request.h"

#include "cloud/replylimits.h"
#include "cloud/request_internal.h"
#include "cloud/restshared.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHash>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>

namespace hl {

using namespace RequestInternal;

namespace {

    // Guarded pointer, so it turns null once the manager is deleted: by FinishPending, by
    // SetNetworkAccess, or together with its parent application object. AsyncManager then makes a
    // new one on the next request.
    QPointer<QNetworkAccessManager> gAsyncManager;
    // True only while gAsyncManager was handed in through SetNetworkAccess. Such a manager belongs
    // to the caller and is never deleted here.
    bool gAsyncManagerInjected = false;
    // The asynchronous replies not yet finished (GUI thread only).
    QSet<QNetworkReply*> gInFlight;

    // Creates the manager lazily as a child of the application object, so an application object
    // must exist first. A manager made here counts as this code's own, which is why the injected
    // flag is cleared.
    QNetworkAccessManager* AsyncManager()
    {
        if (!gAsyncManager) {
            Q_ASSERT(QCoreApplication::instance());
            auto* m = new QNetworkAccessManager(QCoreApplication::instance());
            gAsyncManager = m;
            gAsyncManagerInjected = false;
        }
        return gAsyncManager;
    }

    // One asynchronous call with everything it needs until it has completed; also
    // what waits for a token refresh.
    struct TResendRequest {
        QString BaseURI;
        QString RequestID;
        IFirebaseAuthenticationPtr Auth;
        TRequestResourceParam ResParams;
        TRESTRequestMethod Method = rmGET;
        // Selects which body applies: Data for JSON requests, StreamBody for the others.
        bool IsJSON = true;
        TJSONBody Data;
        // Read from the caller's stream when the request is made: it may
        // wait for a token refresh or another thread, and the caller need
        // not keep its stream until then.
        std::optional<QByteArray> StreamBody;
        QString ContentType;
        std::optional<TQueryParams> QueryParams;
        TTokenMode TokenMode = tmNoToken;
        TOnFirebaseResp OnResponse;
        TOnSuccess OnSuccess;
        TOnRequestError OnRequestError;
        TOnRequestErrorWithOnSuccess OnRequestErrorWithOnSuccess;
        // A null QPointer cannot tell "no owner given" from "owner destroyed", so HasOwner records
        // whether one was given at all.
        QPointer<QObject> Owner; // checked on the GUI thread only
        bool HasOwner = false;
        // Already resolved through EffectiveTimeout when the request is built, so changing the
        // process-wide time-out later does not affect a request already sent or waiting.
        std::chrono::milliseconds Timeout { 0 };
        qint64 MaxAnswerBytes = ReplyLimits::kServiceAnswer;

        // The owner of the callbacks has gone: nothing is called any more.
        bool Orphaned() const { return HasOwner && !Owner; }

        // The id is a parameter because OnTokenRefreshFailed reports the id passed in by the
        // refresh rather than each request's own. The plain error callback wins over the one with
        // OnSuccess. With neither set, the error is dropped.
        void ReportError(const QString& requestID, const QString& msg) const
        {
            if (Orphaned())
                return;
            if (OnRequestError)
                OnRequestError(requestID, msg);
            else if (OnRequestErrorWithOnSuccess)
                OnRequestErrorWithOnSuccess(requestID, msg, OnSuccess);
        }
    };

    // Requests that wait for the token refresh of their authentication, touched
    // on the GUI thread only. A refresh is running while a list is not empty.
    QHash<const IFirebaseAuthentication*, QList<TResendRequest>>& WaitingLists()
    {
        // Keyed by the raw authentication pointer. The shared pointers held by the waiting copies
        // keep that object alive while it is a key. An entry exists only between the start of a
        // refresh and its callback.
        static QHash<const IFirebaseAuthentication*, QList<TResendRequest>> lists;
        return lists;
    }

    // Checks run in a fixed order: a gone owner first, then a reply limit, then the HTTP status.
    // Below 500 the answer goes to OnResponse, from 500 up or with no status it goes to the error
    // callback. No callback runs while the application is closing down.
    void Complete(const TResendRequest& r, QNetworkReply* reply)
    {
        if (r.Orphaned())
            return;
        // A non-empty text from ReplyLimits::Failure means the reply broke a limit applied by
        // Bound. That text becomes the error, whatever the status.
        if (const QString limit = ReplyLimits::Failure(reply); !limit.isEmpty()) {
            if (!QCoreApplication::closingDown())
                r.ReportError(r.RequestID, limit);
            return;
        }
        const bool hasStatus = HasHttpStatus(reply);
        const int status = hasStatus ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
        // Logs every 4xx and 5xx. Only 5xx are then turned into an error callback.
        if (hasStatus && status >= 400)
            RestShared::Log(QStringLiteral("FirebaseRequest.RESTRequestHTTPProtocolError ")
                + reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
        // A 4xx is a real answer: a 404 reaches OnResponse, where StatusNotFound is true, and the
        // caller decides what to do.
        if (hasStatus && status < 500) {
            // Without OnResponse an answered request ends quietly: neither error callback is
            // called.
            if (!r.OnResponse || QCoreApplication::closingDown())
                return;
            THttpAnswer answer = AnswerOf(reply);
            // Picks the same error callback that ReportError would prefer, so the response hands
            // back the callback the caller actually supplied.
            IFirebaseResponsePtr response = r.OnRequestErrorWithOnSuccess && !r.OnRequestError
                ? std::make_shared<TFirebaseResponse>(std::move(answer), r.OnRequestErrorWithOnSuccess, r.OnSuccess)
                : std::make_shared<TFirebaseResponse>(std::move(answer), r.OnRequestError, r.OnSuccess);
            QString failure;
            // An ECloudError or std::exception thrown by OnResponse is turned into an error
            // callback, or a log line if there is none. Other exception types propagate.
            try {
                r.OnResponse(r.RequestID, response);
                return;
            } catch (const ECloudError& e) {
                failure = e.Message();
            } catch (const std::exception& e) {
                failure = QString::fromUtf8(e.what());
            }
            if (r.OnRequestError)
                r.OnRequestError(r.RequestID, failure);
            else if (r.OnRequestErrorWithOnSuccess)
                r.OnRequestErrorWithOnSuccess(r.RequestID, failure, r.OnSuccess);
            else
                RestShared::Log(QStringLiteral("Exception in FirebaseRequest.InternalSendRequest %1: %2")
                                    .arg(r.RequestID, failure));
            return;
        }
        // No answer, or a server failure.
        QString msg;
        // A 503 with status text "Service Unavailable" and body {"error":{"message":"backend
        // down"}} gives "503 Service Unavailable: backend down". When the service message equals
        // the status text it is not repeated. trimmed drops the trailing space left by an empty
        // status text.
        if (hasStatus) {
            const THttpAnswer answer = AnswerOf(reply);
            msg = QStringLiteral("%1 %2").arg(status).arg(answer.StatusText).trimmed();
            // Built as the synchronous kind, so Answer() does not throw. ErrorMsgOrStatusText
            // falls back to the status text for a body that is not JSON.
            const QString serviceMsg = TFirebaseResponse(answer).ErrorMsgOrStatusText();
            if (!serviceMsg.isEmpty() && serviceMsg != answer.StatusText)
                msg += QStringLiteral(": ") + serviceMsg;
        } else {
            // Receives the effective time-out, so the text of a timed-out transfer can state it.
            msg = TransportError(reply, r.Timeout);
            // Only JSON requests replace a closed connection or an unknown host with this fixed
            // text. Stream requests keep the transport text.
            if (r.IsJSON
                && (reply->error() == QNetworkReply::RemoteHostClosedError
                    || reply->error() == QNetworkReply::HostNotFoundError))
                msg = QStringLiteral("Connection to server broken");
        }
        if (QCoreApplication::closingDown())
            return;
        r.ReportError(r.RequestID, msg);
    }

    // Sends at once (no refresh test); completion arrives on the GUI thread.
    void InternalSendRequest(const TResendRequest& r)
    {
        const bool authenticated = r.Auth && r.Auth->Authenticated();
        // Stream requests in tmAuthParam mode always carry the auth parameter, even
        // unauthenticated, where TokenOf yields an empty token. JSON requests carry it only when
        // authenticated.
        const bool withAuthParam = r.TokenMode == tmAuthParam && (r.IsJSON ? authenticated : true);
        const QString url = TFirebaseRequest::BuildURL(
            r.BaseURI, r.ResParams, r.QueryParams ? &*r.QueryParams : nullptr, withAuthParam, TokenOf(r.Auth));
        // BuildURL returns already encoded text, so it is parsed strictly rather than encoded
        // again.
        QNetworkRequest req(QUrl::fromEncoded(url.toLatin1(), QUrl::StrictMode));
        req.setTransferTimeout(static_cast<int>(r.Timeout.count()));
        ReplyLimits::SameOriginOnly(req);
        // An unauthenticated bearer request goes out with no Authorization header instead of
        // waiting.
        if (r.TokenMode == tmBearer && authenticated)
            req.setRawHeader("Authorization", "Bearer " + TokenOf(r.Auth).toLatin1());
        QByteArray body;
        bool hasBody = false;
        // An empty JSON body sends neither a body nor a Content-Type.
        if (r.IsJSON && !r.Data.IsEmpty()) {
            body = r.Data.Text();
            hasBody = true;
            req.setRawHeader("Content-Type", kContentTypeJSON.toLatin1());
        } else if (!r.IsJSON && r.StreamBody) {
            body = *r.StreamBody;
            hasBody = true;
            req.setRawHeader("Content-Type", r.ContentType.toLatin1());
        }
        QNetworkAccessManager* nam = AsyncManager();
        // A body is attached only for methods that MethodHasBody accepts. For any other method a
        // prepared body is dropped.
        QNetworkReply* reply = MethodHasBody(r.Method) && hasBody
            ? nam->sendCustomRequest(req, MethodVerb(r.Method), body)
            : nam->sendCustomRequest(req, MethodVerb(r.Method));
        // The time-out and answer ceiling applied here are what ReplyLimits::Failure reports on in
        // Complete.
        ReplyLimits::Bound(reply, r.Timeout, r.MaxAnswerBytes);
        gInFlight.insert(reply);
        // The connection's context is the manager, so deleting the manager cuts the callback. The
        // lambda holds its own copy of r, keeping the callbacks alive until completion. The reply
        // leaves gInFlight before the callbacks run. deleteLater keeps the reply readable inside
        // Complete.
        QObject::connect(reply, &QNetworkReply::finished, nam, [r, reply] {
            gInFlight.remove(reply);
            reply->deleteLater();
            Complete(r, reply);
        });
        // A reply deleted unanswered (its manager went) is no longer on its way.
        QObject::connect(reply, &QObject::destroyed, [reply] { gInFlight.remove(reply); });
    }

    void OnTokenRefreshed(const IFirebaseAuthentication* key, bool refreshed)
    {
        // take empties the entry before sending, so a request arriving meanwhile starts a new
        // refresh instead of joining a list being replayed.
        const QList<TResendRequest> waiting = WaitingLists().take(key);
        for (const TResendRequest& r : waiting) {
            if (refreshed)
                InternalSendRequest(r);
            else
                r.ReportError(r.RequestID, QStringLiteral("Authorisation token refresh failed"));
        }
    }

    // Whichever of the two refresh callbacks runs first empties the list; the other then finds
    // nothing to report.
    void OnTokenRefreshFailed(const IFirebaseAuthentication* key, const QString& requestID, const QString& msg)
    {
        const QList<TResendRequest> waiting = WaitingLists().take(key);
        for (const TResendRequest& r : waiting)
            r.ReportError(requestID, msg);
    }

    // Runs on the GUI thread, reposting itself there when called from another thread.
    void AsyncSend(TResendRequest r)
    {
        if (!OnGuiThread()) {
            // The waiting lists and the network access object belong to the GUI thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [r] { AsyncSend(r); }, Qt::QueuedConnection);
            return;
        }
        // Tested on the GUI thread, the only thread where Owner may be read.
        if (r.Orphaned())
            return;
        if (r.TokenMode != tmNoToken && r.Auth) {
            const IFirebaseAuthentication* key = r.Auth.get();
            auto& lists = WaitingLists();
            // An existing entry means a refresh is already running for this authentication. The
            // request joins it rather than starting a second one.
            const bool refreshRunning = lists.contains(key);
            if (refreshRunning || r.Auth->NeedTokenRefresh()) {
                lists[key].append(r);
                // Only the request that created the list starts the refresh. Every later one just
                // waits in it.
                if (!refreshRunning) {
                    IFirebaseAuthenticationPtr auth = r.Auth;
                    auth->RefreshToken([key](bool refreshed) { OnTokenRefreshed(key, refreshed); },
                        TOnRequestError(
                            [key](const QString& id, const QString& msg) { OnTokenRefreshFailed(key, id, msg); }));
                }
                return;
            }
        }
        InternalSendRequest(r);
    }

    // A null device gives no body. Otherwise the whole stream is read at once, so the caller may
    // release it right after SendRequest.
    std::optional<QByteArray> StreamBody(QIODevice* data)
    {
        return data ? std::optional<QByteArray>(data->readAll()) : std::nullopt;
    }

} // namespace

// ================================================================ asynchronous request

int TFirebaseRequest::InFlight() { return static_cast<int>(gInFlight.size()); }

// Does nothing and returns false when called off the GUI thread.
bool TFirebaseRequest::FinishPending(std::chrono::milliseconds ceiling)
{
    if (!OnGuiThread())
        return false;
    // Requests handed over by other threads wait as posted events.
    QCoreApplication::sendPostedEvents();
    const QDeadlineTimer deadline(ceiling);
    if (!gInFlight.isEmpty()) {
        // A local event loop lets replies finish. A 10 ms timer checks for an empty set or an
        // expired deadline; a ceiling of 500 ms allows about 50 checks.
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (gInFlight.isEmpty() || deadline.hasExpired())
                loop.quit();
        });
        check.start(10);
        loop.exec();
    }
    // Taken before the abandoning below, which empties the set in any case.
    const bool finished = gInFlight.isEmpty();
    // Whatever is still on its way is abandoned quietly: its caller is
    // ending, and an error callback now would reach half-destroyed owners.
    for (QNetworkReply* reply : QSet<QNetworkReply*>(gInFlight)) {
        // Cut first, so the finished signal raised by abort never reaches Complete or any caller.
        QObject::disconnect(reply, &QNetworkReply::finished, nullptr, nullptr);
        reply->abort();
        delete reply;
    }
    gInFlight.clear();
    // The network access objects go now, while their deferred clean-up can
    // still run: deleted with the application object, what they leave for
    // later would never be deleted. The next request makes new ones.
    if (gAsyncManager && !gAsyncManagerInjected)
        delete gAsyncManager.data();
    DropThreadNetworkAccess();
    // The replies' own clean-up runs as deferred deletes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return finished;
}

// A previous manager of this code's own is released with deleteLater, not deleted at once. Passing
// the current manager again keeps it.
void TFirebaseRequest::SetNetworkAccess(QNetworkAccessManager* manager)
{
    if (gAsyncManager && !gAsyncManagerInjected && gAsyncManager != manager)
        gAsyncManager->deleteLater();
    gAsyncManager = manager;
    gAsyncManagerInjected = manager != nullptr;
}

int TFirebaseRequest::WaitingForTokenRefresh(const IFirebaseAuthentication* auth)
{
    // An authentication with no refresh running has no entry, and value gives an empty list, so
    // the count is 0.
    return static_cast<int>(WaitingLists().value(auth).size());
}

void TFirebaseRequest::SendRequest(const TRequestResourceParam& ResourceParams, TRESTRequestMethod Method,
    const TJSONBody& Data, const TQueryParams* QueryParams, TTokenMode TokenMode, TOnFirebaseResp OnResponse,
    TOnRequestError OnRequestError, TOnSuccess OnSuccess)
{
    // Positional aggregate order, from BaseURI through OnRequestErrorWithOnSuccess. The JSON form
    // fills Data and leaves the stream unused; the empty last slot means the plain error callback.
    TResendRequest r { fBaseURI, fRequestID, fAuth, ResourceParams, Method, true, Data, nullptr, kContentTypeJSON,
        QueryParams ? std::optional<TQueryParams>(*QueryParams) : std::nullopt, TokenMode, std::move(OnResponse),
        std::move(OnSuccess), std::move(OnRequestError), {} };
    r.Owner = fContext;
    r.HasOwner = fHasContext;
    // The time-out is fixed now: the request's own one, else the process-wide one at this moment.
    r.Timeout = EffectiveTimeout(fTimeout);
    r.MaxAnswerBytes = fMaxAnswerBytes;
    AsyncSend(std::move(r));
}

void TFirebaseRequest::SendRequest(const TRequestResourceParam& ResourceParams, TRESTRequestMethod Method,
    const TJSONBody& Data, const TQueryParams* QueryParams, TTokenMode TokenMode, TOnFirebaseResp OnResponse,
    TOnRequestErrorWithOnSuccess OnRequestErrorWithOnSuccess, TOnSuccess OnSuccess)
{
    // Same as above, but the error slot is empty and the callback with OnSuccess fills the last
    // field.
    TResendRequest r { fBaseURI, fRequestID, fAuth, ResourceParams, Method, true, Data, nullptr, kContentTypeJSON,
        QueryParams ? std::optional<TQueryParams>(*QueryParams) : std::nullopt, TokenMode, std::move(OnResponse),
        std::move(OnSuccess), {}, std::move(OnRequestErrorWithOnSuccess) };
    r.Owner = fContext;
    r.HasOwner = fHasContext;
    r.Timeout = EffectiveTimeout(fTimeout);
    r.MaxAnswerBytes = fMaxAnswerBytes;
    AsyncSend(std::move(r));
}

void TFirebaseRequest::SendRequest(const TRequestResourceParam& ResourceParams, TRESTRequestMethod Method,
    QIODevice* Data, const QString& ContentType, const TQueryParams* QueryParams, TTokenMode TokenMode,
    TOnFirebaseResp OnResponse, TOnRequestError OnRequestError, TOnSuccess OnSuccess)
{
    // The stream is read here, on the caller's thread, before any hop to the GUI thread or wait
    // for a token.
    TResendRequest r { fBaseURI, fRequestID, fAuth, ResourceParams, Method, false, {}, StreamBody(Data), ContentType,
        QueryParams ? std::optional<TQueryParams>(*QueryParams) : std::nullopt, TokenMode, std::move(OnResponse),
        std::move(OnSuccess), std::move(OnRequestError), {} };
    r.Owner = fContext;
    r.HasOwner = fHasContext;
    r.Timeout = EffectiveTimeout(fTimeout);
    r.MaxAnswerBytes = fMaxAnswerBytes;
    AsyncSend(std::move(r));
}

void TFirebaseRequest::SendRequest(const TRequestResourceParam& ResourceParams, TRESTRequestMethod Method,
    QIODevice* Data, const QString& ContentType, const TQueryParams* QueryParams, TTokenMode TokenMode,
    TOnFirebaseResp OnResponse, TOnRequestErrorWithOnSuccess OnRequestErrorWithOnSuccess, TOnSuccess OnSuccess)
{
    // Stream form with the error callback that also receives OnSuccess.
    TResendRequest r { fBaseURI, fRequestID, fAuth, ResourceParams, Method, false, {}, StreamBody(Data), ContentType,
        QueryParams ? std::optional<TQueryParams>(*QueryParams) : std::nullopt, TokenMode, std::move(OnResponse),
        std::move(OnSuccess), {}, std::move(OnRequestErrorWithOnSuccess) };
    r.Owner = fContext;
    r.HasOwner = fHasContext;
    r.Timeout = EffectiveTimeout(fTimeout);
    r.MaxAnswerBytes = fMaxAnswerBytes;
    AsyncSend(std::move(r));
}

} // namespace hl
