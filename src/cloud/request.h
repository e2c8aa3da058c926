#pragma once
// The REST layer under every cloud service: one request class that builds the
// URL, attaches the user's token and sends asynchronously (completion on the
// GUI thread) or synchronously (on the calling thread, with a network access
// object of that thread and a transfer time-out), and one response class that
// hides which form answered.

#include "cloud/authapi.h"
#include "cloud/jsonbody.h"
#include "cloud/onsuccess.h"
#include "cloud/requestapi.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QPointer>

#include <chrono>

class QNetworkAccessManager;

namespace hl {

// What came back over the wire.
struct THttpAnswer {
    int StatusCode = 0;
    QString StatusText;
    QList<QPair<QByteArray, QByteArray>> Headers;
    QByteArray Content;
};

class TFirebaseResponse : public IFirebaseResponse {
public:
    // No answer at all: every status access raises "No initialized response class".
    TFirebaseResponse() = default;
    // A synchronous answer, without callbacks.
    explicit TFirebaseResponse(THttpAnswer HTTPResponse);
    // Asynchronous answers with the caller's callbacks.
    TFirebaseResponse(THttpAnswer RestResponse, TOnRequestError OnError, TOnSuccess OnSuccess);
    TFirebaseResponse(THttpAnswer RestResponse, TOnRequestErrorWithOnSuccess OnErrorWithSuccess, TOnSuccess OnSuccess);

    QString ContentAsString() const override;
    QByteArray ContentAsBytes() const override;
    std::optional<QJsonValue> GetContentAsJSONVal() const override;
    QJsonObject GetContentAsJSONObj() const override;
    QJsonArray GetContentAsJSONArr() const override;
    void CheckForJSONObj() const override;
    bool IsJSONObj() const override;
    void CheckForJSONArr() const override;
    bool StatusOk() const override;
    bool StatusIsUnauthorized() const override;
    bool StatusNotFound() const override;
    int StatusCode() const override;
    QString StatusText() const override;
    QString ErrorMsg() const override;
    QString ErrorMsgOrStatusText() const override;
    TDateTime GetServerTime(TTimeZone TimeZone) const override;
    TOnSuccess GetOnSuccess() const override { return fOnSuccess; }
    TOnRequestError GetOnError() const override { return fOnError; }
    TOnRequestErrorWithOnSuccess GetOnErrorWithSuccess() const override { return fOnErrorWithSuccess; }
    QString HeaderValue(const QString& HeaderName) const override;

private:
    const THttpAnswer& Answer() const;
    // Raises for a status outside 2xx.
    void CheckStatus() const;
    QByteArray RawHeader(const QByteArray& name) const;

    enum TKind { rkNone, rkHttp, rkRest };
    TKind fKind = rkNone;
    THttpAnswer fAnswer;
    TOnRequestError fOnError;
    TOnRequestErrorWithOnSuccess fOnErrorWithSuccess;
    TOnSuccess fOnSuccess;
};

class TFirebaseRequest : public IFirebaseRequest {
public:
    // Context: the owner of the callbacks of the asynchronous form, living on
    // the GUI thread; an answer that arrives after its end reaches nobody.
    // Null: the callbacks always run.
    TFirebaseRequest(const QString& BaseURI, const QString& RequestID, IFirebaseAuthenticationPtr Auth = {},
        QObject* Context = nullptr);

    void SendRequest(const TRequestResourceParam& ResourceParams, TRESTRequestMethod Method, const TJSONBody& Data,
        const TQueryParams* QueryParams, TTokenMode TokenMode, TOnFirebaseResp OnResponse,
        TOnRequestError OnRequestError, TOnSuccess OnSuccess) override;
    void SendRequest(const TRequestResourceParam& ResourceParams, TRESTRequestMethod Method, const TJSONBody& Data,
        const TQueryParams* QueryParams, TTokenMode TokenMode, TOnFirebaseResp OnResponse,
        TOnRequestErrorWithOnSuccess OnRequestErrorWithOnSuccess, TOnSuccess OnSuccess) override;
    void SendRequest(const TRequestResourceParam& ResourceParams, TRESTRequestMethod Method, QIODevice* Data,
        const QString& ContentType, const TQueryParams* QueryParams, TTokenMode TokenMode, TOnFirebaseResp OnResponse,
        TOnRequestError OnRequestError, TOnSuccess OnSuccess) override;
    void SendRequest(const TRequestResourceParam& ResourceParams, TRESTRequestMethod Method, QIODevice* Data,
        const QString& ContentType, const TQueryParams* QueryParams, TTokenMode TokenMode, TOnFirebaseResp OnResponse,
        TOnRequestErrorWithOnSuccess OnRequestErrorWithOnSuccess, TOnSuccess OnSuccess) override;
    IFirebaseResponsePtr SendRequestSynchronous(const TRequestResourceParam& ResourceParams, TRESTRequestMethod Method,
        const TJSONBody& Data, const TQueryParams* QueryParams, TTokenMode TokenMode) override;
    IFirebaseResponsePtr SendRequestSynchronous(const TRequestResourceParam& ResourceParams, TRESTRequestMethod Method,
        QIODevice* Data, const QString& ContentType, const TQueryParams* QueryParams, TTokenMode TokenMode) override;

    // --- process-wide settings (production values by default; tests shorten them)

    // Time without any transfer after which a request is abandoned (both forms).
    static void SetTransferTimeout(std::chrono::milliseconds timeout);
    static std::chrono::milliseconds TransferTimeout();
    // The text of a request abandoned after that time.
    static QString TimeoutText(std::chrono::milliseconds timeout);
    // This request's own time-out instead of the process-wide one (zero: that one).
    void SetTimeout(std::chrono::milliseconds timeout) { fTimeout = timeout; }
    // The most read of this request's answer; a longer one fails the request.
    void SetMaxAnswerBytes(qint64 maxBytes) { fMaxAnswerBytes = maxBytes; }
    // The network access object of the asynchronous form; it must live on the
    // GUI thread. Null restores the default (one created on first use).
    static void SetNetworkAccess(QNetworkAccessManager* manager);
    // The network access object of synchronous requests on the calling
    // thread (made on first use; for tests and diagnostics).
    static QNetworkAccessManager* ThreadNetworkAccess();
    // The number of asynchronous requests that wait for a token refresh of
    // the given authentication (for tests and diagnostics).
    static int WaitingForTokenRefresh(const IFirebaseAuthentication* auth);
    // The asynchronous requests sent and not yet answered (GUI thread).
    static int InFlight();
    // For the end of the program, on the GUI thread: lets the asynchronous
    // requests on their way (a listen channel's end of session among them)
    // finish for at most the ceiling, then abandons the rest without calling
    // anybody back. Nothing of the network layer then outlives the
    // application object. True when every request finished.
    static bool FinishPending(std::chrono::milliseconds ceiling);

    // The full URL text (already encoded) as the request builds it.
    static QString BuildURL(const QString& baseURI, const TRequestResourceParam& resourceParams,
        const TQueryParams* queryParams, bool withAuthParam, const QString& token);

private:
    QString fBaseURI;
    QString fRequestID;
    IFirebaseAuthenticationPtr fAuth;
    QPointer<QObject> fContext;
    bool fHasContext = false;
    std::chrono::milliseconds fTimeout { 0 };
    qint64 fMaxAnswerBytes = 64LL * 1024 * 1024;
};

// MIME text of a JSON body.
inline const QString kContentTypeJSON = QStringLiteral("application/json");

} // namespace hl
