#include "cloud/request.h"

#include "cloud/restshared.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QHash>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QMetaObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QSet>
#include <QThread>
#include <QTimer>
#include <QUrl>

#include <atomic>

namespace hl {

// ================================================================ response

TFirebaseResponse::TFirebaseResponse(THttpAnswer HTTPResponse)
    : fKind(rkHttp)
    , fAnswer(std::move(HTTPResponse))
{
}

TFirebaseResponse::TFirebaseResponse(THttpAnswer RestResponse, TOnRequestError OnError, TOnSuccess OnSuccess)
    : fKind(rkRest)
    , fAnswer(std::move(RestResponse))
    , fOnError(std::move(OnError))
    , fOnSuccess(std::move(OnSuccess))
{
}

TFirebaseResponse::TFirebaseResponse(
    THttpAnswer RestResponse, TOnRequestErrorWithOnSuccess OnErrorWithSuccess, TOnSuccess OnSuccess)
    : fKind(rkRest)
    , fAnswer(std::move(RestResponse))
    , fOnErrorWithSuccess(std::move(OnErrorWithSuccess))
    , fOnSuccess(std::move(OnSuccess))
{
}

const THttpAnswer& TFirebaseResponse::Answer() const
{
    if (fKind == rkNone)
        throw EFirebaseResponse(QStringLiteral("No initialized response class"));
    return fAnswer;
}

QString TFirebaseResponse::ContentAsString() const { return QString::fromUtf8(Answer().Content); }
QByteArray TFirebaseResponse::ContentAsBytes() const { return Answer().Content; }

std::optional<QJsonValue> TFirebaseResponse::GetContentAsJSONVal() const
{
    const QByteArray& content = Answer().Content;
    if (content.trimmed().isEmpty())
        return std::nullopt;
    // Wrapped in an array so that scalar answers parse as well.
    QJsonParseError err {};
    const QJsonDocument doc = QJsonDocument::fromJson('[' + content + ']', &err);
    if (err.error != QJsonParseError::NoError || !doc.isArray() || doc.array().size() != 1)
        return std::nullopt;
    return doc.array().at(0);
}

QJsonObject TFirebaseResponse::GetContentAsJSONObj() const
{
    const auto v = GetContentAsJSONVal();
    if (!v)
        return {};
    if (!v->isObject())
        throw EFirebaseResponse(
            QStringLiteral("The reponse from the firestore is not a JSON object: %1").arg(ContentAsString()));
    return v->toObject();
}

QJsonArray TFirebaseResponse::GetContentAsJSONArr() const
{
    const auto v = GetContentAsJSONVal();
    if (!v)
        return {};
    if (!v->isArray())
        throw EFirebaseResponse(
            QStringLiteral("The reponse from the firestore is not a JSON array: %1").arg(ContentAsString()));
    return v->toArray();
}

namespace {

    QString JSONValueText(const QJsonValue& v)
    {
        if (v.isString())
            return v.toString();
        return QString::fromLatin1(JSONToASCII(v));
    }

} // namespace

void TFirebaseResponse::CheckForJSONObj() const
{
    const auto v = GetContentAsJSONVal();
    if (!v)
        throw EFirebaseResponse(
            QStringLiteral("The reponse from the firestore is not a JSON: %1").arg(ContentAsString()));
    if (!v->isObject())
        throw EFirebaseResponse(
            QStringLiteral("The reponse from the firestore is not a JSON object: %1").arg(ContentAsString()));
    const QJsonValue error = v->toObject().value(QStringLiteral("error"));
    if (error.isObject() && error.toObject().contains(QStringLiteral("message")))
        throw EFirebaseResponse(JSONValueText(error.toObject().value(QStringLiteral("message"))));
}

void TFirebaseResponse::CheckForJSONArr() const
{
    const auto v = GetContentAsJSONVal();
    if (!v)
        throw EFirebaseResponse(
            QStringLiteral("The reponse from the firestore is not a JSON: %1").arg(ContentAsString()));
    if (!v->isArray() || v->toArray().isEmpty())
        throw EFirebaseResponse(
            QStringLiteral("The reponse from the firestore is not a JSON array: %1").arg(ContentAsString()));
    const QJsonObject first = v->toArray().at(0).toObject();
    if (first.contains(QStringLiteral("error"))) {
        const QJsonValue error = first.value(QStringLiteral("error"));
        if (error.isObject() && error.toObject().contains(QStringLiteral("message")))
            throw EFirebaseResponse(JSONValueText(error.toObject().value(QStringLiteral("message"))));
        throw EFirebaseResponse(JSONValueText(error));
    }
}

bool TFirebaseResponse::IsJSONObj() const
{
    const auto v = GetContentAsJSONVal();
    return v && v->isObject() && !v->toObject().contains(QStringLiteral("error"));
}

bool TFirebaseResponse::StatusOk() const
{
    const int s = StatusCode();
    return s >= 200 && s <= 299;
}

bool TFirebaseResponse::StatusIsUnauthorized() const
{
    const int s = StatusCode();
    return s == 401 || s == 403;
}

bool TFirebaseResponse::StatusNotFound() const { return StatusCode() == 404; }
int TFirebaseResponse::StatusCode() const { return Answer().StatusCode; }
QString TFirebaseResponse::StatusText() const { return Answer().StatusText; }

QString TFirebaseResponse::ErrorMsg() const
{
    const auto v = GetContentAsJSONVal();
    if (!v)
        throw EFirebaseResponse(
            QStringLiteral("The reponse from the firestore is not a JSON: %1").arg(ContentAsString()));
    if (!v->isObject())
        throw EFirebaseResponse(
            QStringLiteral("The reponse from the firestore is not a JSON object: %1").arg(ContentAsString()));
    const QJsonObject obj = v->toObject();
    if (!obj.contains(QStringLiteral("error")))
        return {};
    const QJsonValue error = obj.value(QStringLiteral("error"));
    if (error.isObject() && error.toObject().contains(QStringLiteral("message")))
        return JSONValueText(error.toObject().value(QStringLiteral("message")));
    return JSONValueText(error);
}

QString TFirebaseResponse::ErrorMsgOrStatusText() const
{
    QString result = StatusText();
    const auto v = GetContentAsJSONVal();
    if (v && v->isObject() && v->toObject().contains(QStringLiteral("error"))) {
        const QJsonValue error = v->toObject().value(QStringLiteral("error"));
        if (error.isObject() && error.toObject().contains(QStringLiteral("message")))
            result = JSONValueText(error.toObject().value(QStringLiteral("message")));
        else if (error.isString())
            result = error.toString();
    }
    return result;
}

QByteArray TFirebaseResponse::RawHeader(const QByteArray& name) const
{
    for (const auto& [key, value] : Answer().Headers)
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return value;
    return {};
}

TDateTime TFirebaseResponse::GetServerTime(TTimeZone TimeZone) const
{
    const QByteArray date = RawHeader("Date");
    if (date.isEmpty())
        return {};
    return RestShared::ServerTime(QString::fromLatin1(date), TimeZone);
}

QString TFirebaseResponse::HeaderValue(const QString& HeaderName) const
{
    if (Answer().StatusCode == 0 || fKind != rkHttp)
        return {};
    return QString::fromLatin1(RawHeader(HeaderName.toLatin1()));
}

// ================================================================ request settings

namespace {

    std::atomic<qint64> gTransferTimeoutMs { 60000 };
    QPointer<QNetworkAccessManager> gAsyncManager;
    bool gAsyncManagerInjected = false;
    // The asynchronous replies not yet finished (GUI thread only).
    QSet<QNetworkReply*> gInFlight;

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

    std::chrono::milliseconds EffectiveTimeout(std::chrono::milliseconds own)
    {
        return own.count() > 0 ? own : std::chrono::milliseconds(gTransferTimeoutMs.load());
    }

    // What a transport failure says: a request that the time-out abandoned is
    // one the server did not answer in time (the network layer calls it
    // cancelled, which nobody did).
    QString TransportError(QNetworkReply* reply, std::chrono::milliseconds timeout)
    {
        if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError)
            return TFirebaseRequest::TimeoutText(timeout);
        return reply->errorString();
    }

    bool OnGuiThread()
    {
        const auto* app = QCoreApplication::instance();
        return app && QThread::currentThread() == app->thread();
    }

    // One per thread, so that its connections are reused, and deleted with the
    // thread: the GUI thread's with the application, a worker's when the worker
    // finishes (on that thread, before its data goes).
    QNetworkAccessManager* ThreadManager()
    {
        thread_local QPointer<QNetworkAccessManager> manager;
        if (!manager) {
            auto* m = new QNetworkAccessManager;
            if (OnGuiThread()) {
                m->setParent(QCoreApplication::instance());
            } else {
                QThread* thread = QThread::currentThread();
                QObject::connect(
                    thread, &QThread::finished, thread, [m] { delete m; }, Qt::DirectConnection);
            }
            manager = m;
        }
        return manager;
    }

    QByteArray MethodVerb(TRESTRequestMethod m)
    {
        switch (m) {
        case rmPOST:
            return "POST";
        case rmPUT:
            return "PUT";
        case rmGET:
            return "GET";
        case rmDELETE:
            return "DELETE";
        case rmPATCH:
            return "PATCH";
        }
        return "GET";
    }

    bool MethodHasBody(TRESTRequestMethod m) { return m == rmPOST || m == rmPUT || m == rmPATCH; }

    THttpAnswer AnswerOf(QNetworkReply* reply)
    {
        THttpAnswer a;
        a.StatusCode = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
        a.StatusText = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
        a.Headers = reply->rawHeaderPairs();
        a.Content = reply->readAll();
        return a;
    }

    // A complete HTTP answer arrived (whatever its status); false when the
    // connection failed, was cut or timed out, even after the status line.
    bool HasHttpStatus(QNetworkReply* reply)
    {
        const QNetworkReply::NetworkError e = reply->error();
        const bool transportFailed = (e > QNetworkReply::NoError && e < QNetworkReply::ContentAccessDenied)
            || e == QNetworkReply::ProtocolUnknownError || e == QNetworkReply::ProtocolFailure;
        return !transportFailed && reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    }

    // One asynchronous call with everything it needs until it has completed; also
    // what waits for a token refresh.
    struct TResendRequest {
        QString BaseURI;
        QString RequestID;
        IFirebaseAuthenticationPtr Auth;
        TRequestResourceParam ResParams;
        TRESTRequestMethod Method = rmGET;
        bool IsJSON = true;
        TJSONBody Data;
        QIODevice* DataStream = nullptr; // the caller's, not owned
        QString ContentType;
        std::optional<TQueryParams> QueryParams;
        TTokenMode TokenMode = tmNoToken;
        TOnFirebaseResp OnResponse;
        TOnSuccess OnSuccess;
        TOnRequestError OnRequestError;
        TOnRequestErrorWithOnSuccess OnRequestErrorWithOnSuccess;
        QPointer<QObject> Owner; // checked on the GUI thread only
        bool HasOwner = false;
        std::chrono::milliseconds Timeout { 0 };

        // The owner of the callbacks has gone: nothing is called any more.
        bool Orphaned() const { return HasOwner && !Owner; }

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
        static QHash<const IFirebaseAuthentication*, QList<TResendRequest>> lists;
        return lists;
    }

    QString TokenOf(const IFirebaseAuthenticationPtr& auth)
    {
        return auth ? RestShared::FormEncode(auth->Token()) : QString();
    }

    void Complete(const TResendRequest& r, QNetworkReply* reply)
    {
        if (r.Orphaned())
            return;
        const bool hasStatus = HasHttpStatus(reply);
        const int status = hasStatus ? reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() : 0;
        if (hasStatus && status >= 400)
            RestShared::Log(QStringLiteral("FirebaseRequest.RESTRequestHTTPProtocolError ")
                + reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString());
        if (hasStatus && status < 500) {
            if (!r.OnResponse || QCoreApplication::closingDown())
                return;
            THttpAnswer answer = AnswerOf(reply);
            IFirebaseResponsePtr response = r.OnRequestErrorWithOnSuccess && !r.OnRequestError
                ? std::make_shared<TFirebaseResponse>(std::move(answer), r.OnRequestErrorWithOnSuccess, r.OnSuccess)
                : std::make_shared<TFirebaseResponse>(std::move(answer), r.OnRequestError, r.OnSuccess);
            QString failure;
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
        if (hasStatus) {
            const THttpAnswer answer = AnswerOf(reply);
            msg = QStringLiteral("%1 %2").arg(status).arg(answer.StatusText).trimmed();
            const QString serviceMsg = TFirebaseResponse(answer).ErrorMsgOrStatusText();
            if (!serviceMsg.isEmpty() && serviceMsg != answer.StatusText)
                msg += QStringLiteral(": ") + serviceMsg;
        } else {
            msg = TransportError(reply, r.Timeout);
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
        const bool withAuthParam = r.TokenMode == tmAuthParam && (r.IsJSON ? authenticated : true);
        const QString url = TFirebaseRequest::BuildURL(
            r.BaseURI, r.ResParams, r.QueryParams ? &*r.QueryParams : nullptr, withAuthParam, TokenOf(r.Auth));
        QNetworkRequest req(QUrl::fromEncoded(url.toLatin1(), QUrl::StrictMode));
        req.setTransferTimeout(static_cast<int>(r.Timeout.count()));
        if (r.TokenMode == tmBearer && authenticated)
            req.setRawHeader("Authorization", "Bearer " + TokenOf(r.Auth).toLatin1());
        QByteArray body;
        bool hasBody = false;
        if (r.IsJSON && !r.Data.IsEmpty()) {
            body = r.Data.Text();
            hasBody = true;
            req.setRawHeader("Content-Type", kContentTypeJSON.toLatin1());
        } else if (!r.IsJSON && r.DataStream) {
            body = r.DataStream->readAll();
            hasBody = true;
            req.setRawHeader("Content-Type", r.ContentType.toLatin1());
        }
        QNetworkAccessManager* nam = AsyncManager();
        QNetworkReply* reply = MethodHasBody(r.Method) && hasBody
            ? nam->sendCustomRequest(req, MethodVerb(r.Method), body)
            : nam->sendCustomRequest(req, MethodVerb(r.Method));
        gInFlight.insert(reply);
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
        const QList<TResendRequest> waiting = WaitingLists().take(key);
        for (const TResendRequest& r : waiting) {
            if (refreshed)
                InternalSendRequest(r);
            else
                r.ReportError(r.RequestID, QStringLiteral("Authorisation token refresh failed"));
        }
    }

    void OnTokenRefreshFailed(const IFirebaseAuthentication* key, const QString& requestID, const QString& msg)
    {
        const QList<TResendRequest> waiting = WaitingLists().take(key);
        for (const TResendRequest& r : waiting)
            r.ReportError(requestID, msg);
    }

    void AsyncSend(TResendRequest r)
    {
        if (!OnGuiThread()) {
            // The waiting lists and the network access object belong to the GUI thread.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [r] { AsyncSend(r); }, Qt::QueuedConnection);
            return;
        }
        if (r.Orphaned())
            return;
        if (r.TokenMode != tmNoToken && r.Auth) {
            const IFirebaseAuthentication* key = r.Auth.get();
            auto& lists = WaitingLists();
            const bool refreshRunning = lists.contains(key);
            if (refreshRunning || r.Auth->NeedTokenRefresh()) {
                lists[key].append(r);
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

} // namespace

// ================================================================ request

void TFirebaseRequest::SetTransferTimeout(std::chrono::milliseconds timeout) { gTransferTimeoutMs = timeout.count(); }
std::chrono::milliseconds TFirebaseRequest::TransferTimeout() { return std::chrono::milliseconds(gTransferTimeoutMs); }

int TFirebaseRequest::InFlight() { return static_cast<int>(gInFlight.size()); }

bool TFirebaseRequest::FinishPending(std::chrono::milliseconds ceiling)
{
    if (!OnGuiThread())
        return false;
    // Requests handed over by other threads wait as posted events.
    QCoreApplication::sendPostedEvents();
    const QDeadlineTimer deadline(ceiling);
    if (!gInFlight.isEmpty()) {
        QEventLoop loop;
        QTimer check;
        QObject::connect(&check, &QTimer::timeout, &loop, [&] {
            if (gInFlight.isEmpty() || deadline.hasExpired())
                loop.quit();
        });
        check.start(10);
        loop.exec();
    }
    const bool finished = gInFlight.isEmpty();
    // Whatever is still on its way is abandoned quietly: its caller is
    // ending, and an error callback now would reach half-destroyed owners.
    for (QNetworkReply* reply : QSet<QNetworkReply*>(gInFlight)) {
        QObject::disconnect(reply, &QNetworkReply::finished, nullptr, nullptr);
        reply->abort();
        delete reply;
    }
    gInFlight.clear();
    // The replies' own clean-up runs as deferred deletes.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return finished;
}

QString TFirebaseRequest::TimeoutText(std::chrono::milliseconds timeout)
{
    // whole seconds, never "0": a time-out below one second is still one
    const qint64 seconds = std::max<qint64>(1, (timeout.count() + 999) / 1000);
    if (seconds == 1)
        return QStringLiteral("The server did not answer within 1 second");
    return QStringLiteral("The server did not answer within %1 seconds").arg(seconds);
}

void TFirebaseRequest::SetNetworkAccess(QNetworkAccessManager* manager)
{
    if (gAsyncManager && !gAsyncManagerInjected && gAsyncManager != manager)
        gAsyncManager->deleteLater();
    gAsyncManager = manager;
    gAsyncManagerInjected = manager != nullptr;
}

QNetworkAccessManager* TFirebaseRequest::ThreadNetworkAccess() { return ThreadManager(); }

int TFirebaseRequest::WaitingForTokenRefresh(const IFirebaseAuthentication* auth)
{
    return static_cast<int>(WaitingLists().value(auth).size());
}

QString TFirebaseRequest::BuildURL(const QString& baseURI, const TRequestResourceParam& resourceParams,
    const TQueryParams* queryParams, bool withAuthParam, const QString& token)
{
    QString url = baseURI + RestShared::EncodeResourceParams(resourceParams);
    if (withAuthParam)
        url += RestShared::EncodeQueryParamsWithToken(queryParams, token);
    else
        url += RestShared::EncodeQueryParams(queryParams);
    return url;
}

TFirebaseRequest::TFirebaseRequest(
    const QString& BaseURI, const QString& RequestID, IFirebaseAuthenticationPtr Auth, QObject* Context)
    : fBaseURI(BaseURI)
    , fRequestID(RequestID)
    , fAuth(std::move(Auth))
    , fContext(Context)
    , fHasContext(Context != nullptr)
{
}

void TFirebaseRequest::SendRequest(const TRequestResourceParam& ResourceParams, TRESTRequestMethod Method,
    const TJSONBody& Data, const TQueryParams* QueryParams, TTokenMode TokenMode, TOnFirebaseResp OnResponse,
    TOnRequestError OnRequestError, TOnSuccess OnSuccess)
{
    TResendRequest r { fBaseURI, fRequestID, fAuth, ResourceParams, Method, true, Data, nullptr, kContentTypeJSON,
        QueryParams ? std::optional<TQueryParams>(*QueryParams) : std::nullopt, TokenMode, std::move(OnResponse),
        std::move(OnSuccess), std::move(OnRequestError), {} };
    r.Owner = fContext;
    r.HasOwner = fHasContext;
    r.Timeout = EffectiveTimeout(fTimeout);
    AsyncSend(std::move(r));
}

void TFirebaseRequest::SendRequest(const TRequestResourceParam& ResourceParams, TRESTRequestMethod Method,
    const TJSONBody& Data, const TQueryParams* QueryParams, TTokenMode TokenMode, TOnFirebaseResp OnResponse,
    TOnRequestErrorWithOnSuccess OnRequestErrorWithOnSuccess, TOnSuccess OnSuccess)
{
    TResendRequest r { fBaseURI, fRequestID, fAuth, ResourceParams, Method, true, Data, nullptr, kContentTypeJSON,
        QueryParams ? std::optional<TQueryParams>(*QueryParams) : std::nullopt, TokenMode, std::move(OnResponse),
        std::move(OnSuccess), {}, std::move(OnRequestErrorWithOnSuccess) };
    r.Owner = fContext;
    r.HasOwner = fHasContext;
    r.Timeout = EffectiveTimeout(fTimeout);
    AsyncSend(std::move(r));
}

void TFirebaseRequest::SendRequest(const TRequestResourceParam& ResourceParams, TRESTRequestMethod Method,
    QIODevice* Data, const QString& ContentType, const TQueryParams* QueryParams, TTokenMode TokenMode,
    TOnFirebaseResp OnResponse, TOnRequestError OnRequestError, TOnSuccess OnSuccess)
{
    TResendRequest r { fBaseURI, fRequestID, fAuth, ResourceParams, Method, false, {}, Data, ContentType,
        QueryParams ? std::optional<TQueryParams>(*QueryParams) : std::nullopt, TokenMode, std::move(OnResponse),
        std::move(OnSuccess), std::move(OnRequestError), {} };
    r.Owner = fContext;
    r.HasOwner = fHasContext;
    r.Timeout = EffectiveTimeout(fTimeout);
    AsyncSend(std::move(r));
}

void TFirebaseRequest::SendRequest(const TRequestResourceParam& ResourceParams, TRESTRequestMethod Method,
    QIODevice* Data, const QString& ContentType, const TQueryParams* QueryParams, TTokenMode TokenMode,
    TOnFirebaseResp OnResponse, TOnRequestErrorWithOnSuccess OnRequestErrorWithOnSuccess, TOnSuccess OnSuccess)
{
    TResendRequest r { fBaseURI, fRequestID, fAuth, ResourceParams, Method, false, {}, Data, ContentType,
        QueryParams ? std::optional<TQueryParams>(*QueryParams) : std::nullopt, TokenMode, std::move(OnResponse),
        std::move(OnSuccess), {}, std::move(OnRequestErrorWithOnSuccess) };
    r.Owner = fContext;
    r.HasOwner = fHasContext;
    r.Timeout = EffectiveTimeout(fTimeout);
    AsyncSend(std::move(r));
}

namespace {

    // One synchronous exchange on the calling thread.
    IFirebaseResponsePtr SyncExchange(const QString& url, TRESTRequestMethod method, const QByteArray& body,
        const QString& contentType, const QByteArray& bearer, std::chrono::milliseconds timeout)
    {
        QNetworkRequest req(QUrl::fromEncoded(url.toLatin1(), QUrl::StrictMode));
        req.setTransferTimeout(static_cast<int>(timeout.count()));
        req.setRawHeader("Content-Type", contentType.toLatin1());
        if (!bearer.isEmpty())
            req.setRawHeader("Authorization", "Bearer " + bearer);
        QNetworkAccessManager* nam = ThreadManager();
        // Deleted here, not later: a worker's event loop may never run again.
        const std::unique_ptr<QNetworkReply> guard(MethodHasBody(method)
                ? nam->sendCustomRequest(req, MethodVerb(method), body)
                : nam->sendCustomRequest(req, MethodVerb(method)));
        QNetworkReply* reply = guard.get();
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        if (!reply->isFinished())
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        if (!HasHttpStatus(reply))
            throw EFirebaseResponse(TransportError(reply, timeout));
        return std::make_shared<TFirebaseResponse>(AnswerOf(reply));
    }

} // namespace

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
        return SyncExchange(url, Method, body, ContentType, bearer, EffectiveTimeout(fTimeout));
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
