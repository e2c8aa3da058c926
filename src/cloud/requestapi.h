#pragma once
// One REST call of any service and the answer it gets, as the service clients
// see them.

#include "cloud/clouderrors.h"
#include "cloud/cloudtypes.h"
#include "cloud/onsuccess.h"

#include <QByteArray>
#include <QIODevice>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include <optional>

namespace hl {

// One answer of the service, from either send form.
class IFirebaseResponse {
public:
    virtual ~IFirebaseResponse() = default;
    virtual QString ContentAsString() const = 0;
    // The raw body bytes, for parsers that need the members in their order.
    virtual QByteArray ContentAsBytes() const = 0;
    // Parsed content; empty when the content is no JSON.
    virtual std::optional<QJsonValue> GetContentAsJSONVal() const = 0;
    // The parsed content as object or array; empty when it is no JSON, raises
    // EFirebaseResponse when it is JSON of another kind.
    virtual QJsonObject GetContentAsJSONObj() const = 0;
    virtual QJsonArray GetContentAsJSONArr() const = 0;
    virtual void CheckForJSONObj() const = 0;
    virtual bool IsJSONObj() const = 0;
    virtual void CheckForJSONArr() const = 0;
    virtual bool StatusOk() const = 0;
    virtual bool StatusIsUnauthorized() const = 0;
    virtual bool StatusNotFound() const = 0;
    virtual int StatusCode() const = 0;
    virtual QString StatusText() const = 0;
    virtual QString ErrorMsg() const = 0;
    virtual QString ErrorMsgOrStatusText() const = 0;
    // The "Date" header; 0 when the answer has none.
    virtual TDateTime GetServerTime(TTimeZone TimeZone) const = 0;
    virtual TOnSuccess GetOnSuccess() const = 0;
    virtual TOnRequestError GetOnError() const = 0;
    virtual TOnRequestErrorWithOnSuccess GetOnErrorWithSuccess() const = 0;
    virtual QString HeaderValue(const QString& HeaderName) const = 0;
};

class TJSONBody;

// One REST call. The request object may be released as soon as SendRequest
// returns; the asynchronous machinery keeps what it needs.
class IFirebaseRequest {
public:
    virtual ~IFirebaseRequest() = default;
    virtual void SendRequest(const TRequestResourceParam& ResourceParams, TRESTRequestMethod Method,
        const TJSONBody& Data, const TQueryParams* QueryParams, TTokenMode TokenMode, TOnFirebaseResp OnResponse,
        TOnRequestError OnRequestError, TOnSuccess OnSuccess)
        = 0;
    virtual void SendRequest(const TRequestResourceParam& ResourceParams, TRESTRequestMethod Method,
        const TJSONBody& Data, const TQueryParams* QueryParams, TTokenMode TokenMode, TOnFirebaseResp OnResponse,
        TOnRequestErrorWithOnSuccess OnRequestErrorWithOnSuccess, TOnSuccess OnSuccess)
        = 0;
    // The body is read from Data, from where it stands, before the call returns.
    virtual void SendRequest(const TRequestResourceParam& ResourceParams, TRESTRequestMethod Method, QIODevice* Data,
        const QString& ContentType, const TQueryParams* QueryParams, TTokenMode TokenMode, TOnFirebaseResp OnResponse,
        TOnRequestError OnRequestError, TOnSuccess OnSuccess)
        = 0;
    virtual void SendRequest(const TRequestResourceParam& ResourceParams, TRESTRequestMethod Method, QIODevice* Data,
        const QString& ContentType, const TQueryParams* QueryParams, TTokenMode TokenMode, TOnFirebaseResp OnResponse,
        TOnRequestErrorWithOnSuccess OnRequestErrorWithOnSuccess, TOnSuccess OnSuccess)
        = 0;
    virtual IFirebaseResponsePtr SendRequestSynchronous(const TRequestResourceParam& ResourceParams,
        TRESTRequestMethod Method, const TJSONBody& Data, const TQueryParams* QueryParams, TTokenMode TokenMode)
        = 0;
    virtual IFirebaseResponsePtr SendRequestSynchronous(const TRequestResourceParam& ResourceParams,
        TRESTRequestMethod Method, QIODevice* Data, const QString& ContentType, const TQueryParams* QueryParams,
        TTokenMode TokenMode)
        = 0;
};

} // namespace hl
