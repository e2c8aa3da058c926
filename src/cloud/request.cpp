// The request's settings and its URL, and what its asynchronous and
// synchronous forms share in sending and in reading a reply.
#include "cloud/request.h"

#include "cloud/replylimits.h"

#include "cloud/request_internal.h"
#include "cloud/restshared.h"

#include <QCoreApplication>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>

#include <algorithm>
#include <atomic>

namespace hl {

// ================================================================ request settings

namespace {

    std::atomic<qint64> gTransferTimeoutMs { 60000 };

} // namespace

namespace RequestInternal {

    std::chrono::milliseconds EffectiveTimeout(std::chrono::milliseconds own)
    {
        return own.count() > 0 ? own : std::chrono::milliseconds(gTransferTimeoutMs.load());
    }

    // What a transport failure says: a request that the time-out abandoned is
    // one the server did not answer in time (the network layer calls it
    // cancelled, which nobody did).
    QString TransportError(QNetworkReply* reply, std::chrono::milliseconds timeout)
    {
        if (const QString limit = ReplyLimits::Failure(reply); !limit.isEmpty())
            return limit;
        if (reply->error() == QNetworkReply::OperationCanceledError || reply->error() == QNetworkReply::TimeoutError)
            return TFirebaseRequest::TimeoutText(timeout);
        return reply->errorString();
    }

    bool OnGuiThread()
    {
        const auto* app = QCoreApplication::instance();
        return app && QThread::currentThread() == app->thread();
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
        a.Content = ReplyLimits::ReadAll(reply);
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

    QString TokenOf(const IFirebaseAuthenticationPtr& auth)
    {
        return auth ? RestShared::FormEncode(auth->Token()) : QString();
    }

} // namespace RequestInternal

// ================================================================ request

void TFirebaseRequest::SetTransferTimeout(std::chrono::milliseconds timeout) { gTransferTimeoutMs = timeout.count(); }
std::chrono::milliseconds TFirebaseRequest::TransferTimeout() { return std::chrono::milliseconds(gTransferTimeoutMs); }

QString TFirebaseRequest::TimeoutText(std::chrono::milliseconds timeout)
{
    // whole seconds, never "0": a time-out below one second is still one
    const qint64 seconds = std::max<qint64>(1, (timeout.count() + 999) / 1000);
    if (seconds == 1)
        return QStringLiteral("The server did not answer within 1 second");
    return QStringLiteral("The server did not answer within %1 seconds").arg(seconds);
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

} // namespace hl
