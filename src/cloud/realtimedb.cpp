/*
 * Sends the real-time database's REST requests, turns their answers into JSON values or delete
 * results, and starts listener threads wrapped in TFirebaseEvent handles. Each asynchronous call
 * builds a TFirebaseRequest whose ID is its path elements joined by commas. The response callback
 * is a lambda without captures: it splits that ID back into the path and reads the caller's
 * callback from the response's success holder. Every request goes to RequestBase() with
 * QueryFor()'s parameters, so a local-server endpoint also names the database with "ns". The
 * synchronous forms build the same path and query and return the value directly.
 */
#include "cloud/realtimedb.h"

#include "cloud/configuration.h"
#include "cloud/request.h"
#include "cloud/restshared.h"
#include "platform/errortext.h"

namespace hl {

namespace {

    using RestShared::ReportFailure;

    // The path of a request: ".json" on the last element, the root as ".json".
    TRequestResourceParam JsonPath(const TRequestResourceParam& params)
    {
        // Works on a copy, so the caller's path is untouched: {"users","42"} becomes
        // {"users","42.json"}, and an empty path becomes {".json"}.
        TRequestResourceParam path = params;
        if (path.isEmpty())
            path << QStringLiteral(".json");
        else
            path.last() += QStringLiteral(".json");
        return path;
    }

    QString RequestIDOf(const TRequestResourceParam& params) { return params.join(u','); }

    TRequestResourceParam ParamsOf(const QString& requestID)
    {
        // An empty ID gives an empty path here, not the single empty element that splitting an
        // empty string would give.
        return requestID.isEmpty() ? TRequestResourceParam() : requestID.split(u',');
    }

    bool HasScheme(const QString& url)
    {
        // At 0 or below, either there is no "://" or it starts the address. "://host" and
        // "localhost:9000" both count as having no scheme.
        const qsizetype at = url.indexOf(QLatin1String("://"));
        if (at <= 0)
            return false;
        for (qsizetype i = 0; i < at; ++i)
            if (!url[i].isLetter())
                return false;
        return true;
    }

    // The value of an answer: what the service stored (with a 2xx status even an
    // object with a member "error" is data), nothing for "not found", else the
    // service's failure raised.
    QJsonValue ValueOf(const IFirebaseResponse& resp, const QJsonValue& notFound)
    {
        if (resp.StatusOk()) {
            // A body that is empty or only whitespace is read as JSON null rather than failing to
            // parse.
            if (resp.ContentAsBytes().trimmed().isEmpty())
                return QJsonValue(QJsonValue::Null);
            const std::optional<QJsonValue> v = resp.GetContentAsJSONVal();
            if (!v)
                throw EFirebaseResponse(QStringLiteral("Invalid JSON received: ") + resp.ContentAsString().left(200));
            return *v;
        }
        if (resp.StatusNotFound())
            return notFound;
        throw EFirebaseResponse(resp.ErrorMsgOrStatusText());
    }

} // namespace

// =================================================================== event handle

TFirebaseEvent::TFirebaseEvent(std::unique_ptr<TRTDBListenerThread> Listener)
    : fListener(std::move(Listener))
{
}

TFirebaseEvent::~TFirebaseEvent()
{
    // A handle built without a listener has nothing to stop.
    if (!fListener)
        return;
    // The first check waits up to 500 ms for the thread to stop. If it is still running
    // afterwards, ownership goes to TRTDBListenerThread::Release instead of the thread being
    // destroyed here while it runs.
    if (fListener->IsRunning())
        fListener->StopListener(500);
    if (fListener->IsRunning())
        TRTDBListenerThread::Release(std::move(fListener));
}

// Like the accessors below, this dereferences fListener without checking it, so the handle must
// hold a listener.
void TFirebaseEvent::StopListening(int MaxTimeOutInMS) { fListener->StopListener(MaxTimeOutInMS); }

// The node name is ignored, and the whole listener stops.
void TFirebaseEvent::StopListening(const QString&, int MaxTimeOutInMS) { StopListening(MaxTimeOutInMS); }

TRequestResourceParam TFirebaseEvent::GetResourceParams() const { return fListener->ResourceParams(); }

TDateTime TFirebaseEvent::GetLastReceivedMsg() const { return fListener->GetLastReceivedMsg(); }

bool TFirebaseEvent::IsStopped() const { return fListener->IsStopped(); }

// =================================================================== client

TRealTimeDB::TRealTimeDB(const QString& BaseURL, IFirebaseAuthenticationPtr Auth, const TCloudEndpoints& Endpoints)
    : fBaseURL(BaseURL.endsWith(u'/') ? BaseURL.chopped(1) : BaseURL)
    , fAuth(std::move(Auth))
    , fEndpoints(Endpoints)
{
}

QString TRealTimeDB::DefaultURL(const QString& ProjectID)
{
    return QStringLiteral("https://%1.firebaseio.com").arg(ProjectID);
}

std::shared_ptr<TRealTimeDB> TRealTimeDB::Create(
    const QString& ProjectID, IFirebaseAuthenticationPtr Auth, const TCloudEndpoints& Endpoints)
{
    return std::make_shared<TRealTimeDB>(DefaultURL(ProjectID), std::move(Auth), Endpoints);
}

std::shared_ptr<TRealTimeDB> TRealTimeDB::CreateByURL(
    const QString& FirebaseURL, IFirebaseAuthenticationPtr Auth, const TCloudEndpoints& Endpoints)
{
    // An address with a scheme keeps it ("http://" of a local server included).
    const QString url = HasScheme(FirebaseURL) ? FirebaseURL : QStringLiteral("https://") + FirebaseURL;
    return std::make_shared<TRealTimeDB>(url, std::move(Auth), Endpoints);
}

void TRealTimeDB::InstallFactory()
{
    TFirebaseConfiguration::Factories().RealTimeDB = [](const QString& FirebaseURL, IFirebaseAuthenticationPtr Auth,
                                                         const TCloudEndpoints& Endpoints) -> IRealTimeDBPtr {
        return CreateByURL(FirebaseURL, std::move(Auth), Endpoints);
    };
}

QString TRealTimeDB::GetDatabaseID() const
{
    const qsizetype scheme = fBaseURL.indexOf(QLatin1String("://"));
    const QString host = scheme >= 0 ? fBaseURL.mid(scheme + 3) : fBaseURL;
    const qsizetype dot = host.indexOf(u'.');
    return dot < 0 ? host : host.left(dot);
}

QString TRealTimeDB::RequestBase() const
{
    // A non-empty endpoint override takes every request away from fBaseURL.
    return fEndpoints.RealTimeDBURL.isEmpty() ? fBaseURL : fEndpoints.RealTimeDBURL;
}

TQueryParams TRealTimeDB::QueryFor(const TQueryParams* QueryParams) const
{
    TQueryParams query = QueryParams ? *QueryParams : TQueryParams();
    // "ns" is added only when the override is set, and it carries this client's database ID
    // derived from fBaseURL.
    if (!fEndpoints.RealTimeDBURL.isEmpty())
        query.insert(QStringLiteral("ns"), { GetDatabaseID() });
    return query;
}

void TRealTimeDB::SendValue(const TRequestResourceParam& ResourceParams, TRESTRequestMethod Method,
    const QJsonValue* Data, TOnRTDBValue OnValue, TOnRequestError OnRequestError, const TQueryParams* QueryParams)
{
    // The query lives in this frame while SendRequest is called. An empty query is passed as
    // nullptr rather than as a pointer to an empty map.
    const TQueryParams query = QueryFor(QueryParams);
    TFirebaseRequest(RequestBase(), RequestIDOf(ResourceParams), fAuth)
        .SendRequest(
            JsonPath(ResourceParams), Method, Data ? TJSONBody(*Data) : TJSONBody(), query.isEmpty() ? nullptr : &query,
            TokenMode(),
            [](const QString& id, IFirebaseResponsePtr resp) {
                // The caller's OnValue reaches this lambda only through TOnSuccess, read back with
                // GetOnSuccess. Exceptions from ValueOf and from the callback itself both go to
                // ReportFailure together with the request's error callback.
                try {
                    // Here a 404 gives the callback an Undefined value.
                    const QJsonValue value = ValueOf(*resp, QJsonValue(QJsonValue::Undefined));
                    if (const TOnRTDBValue& cb = resp->GetOnSuccess().OnRTDBValue)
                        cb(ParamsOf(id), value);
                } catch (const std::exception& e) {
                    ReportFailure(QStringLiteral("RealTimeDB.OnResponse"), id, ErrorText(e), resp->GetOnError());
                }
            },
            std::move(OnRequestError), TOnSuccess::CreateRTDBValue(std::move(OnValue)));
}

QJsonValue TRealTimeDB::SendValueSynchronous(const TRequestResourceParam& ResourceParams, TRESTRequestMethod Method,
    const QJsonValue* Data, const TQueryParams* QueryParams)
{
    const TQueryParams query = QueryFor(QueryParams);
    // No callback will look up an ID, so the request ID is left empty.
    IFirebaseResponsePtr resp
        = TFirebaseRequest(RequestBase(), QString(), fAuth)
              .SendRequestSynchronous(JsonPath(ResourceParams), Method, Data ? TJSONBody(*Data) : TJSONBody(),
                  query.isEmpty() ? nullptr : &query, TokenMode());
    // Here a 404 returns Null. Any other non-2xx status, or an invalid body, raises
    // EFirebaseResponse.
    return ValueOf(*resp, QJsonValue(QJsonValue::Null));
}

void TRealTimeDB::Get(const TRequestResourceParam& ResourceParams, TOnRTDBValue OnGetValue,
    TOnRequestError OnRequestError, const TQueryParams* QueryParams)
{
    SendValue(ResourceParams, rmGET, nullptr, std::move(OnGetValue), std::move(OnRequestError), QueryParams);
}

// tmAuthParam is used only when an authenticator exists and is signed in. Otherwise the URL
// carries no token at all.
TTokenMode TRealTimeDB::TokenMode() const
{
    // signed out: no empty "auth" parameter
    return fAuth && fAuth->Authenticated() ? tmAuthParam : tmNoToken;
}

QJsonValue TRealTimeDB::GetSynchronous(const TRequestResourceParam& ResourceParams, const TQueryParams* QueryParams)
{
    return SendValueSynchronous(ResourceParams, rmGET, nullptr, QueryParams);
}

void TRealTimeDB::Put(const TRequestResourceParam& ResourceParams, const QJsonValue& Data, TOnRTDBValue OnPutValue,
    TOnRequestError OnRequestError, const TQueryParams* QueryParams)
{
    SendValue(ResourceParams, rmPUT, &Data, std::move(OnPutValue), std::move(OnRequestError), QueryParams);
}

QJsonValue TRealTimeDB::PutSynchronous(
    const TRequestResourceParam& ResourceParams, const QJsonValue& Data, const TQueryParams* QueryParams)
{
    return SendValueSynchronous(ResourceParams, rmPUT, &Data, QueryParams);
}

void TRealTimeDB::Post(const TRequestResourceParam& ResourceParams, const QJsonValue& Data, TOnRTDBValue OnPostValue,
    TOnRequestError OnRequestError, const TQueryParams* QueryParams)
{
    SendValue(ResourceParams, rmPOST, &Data, std::move(OnPostValue), std::move(OnRequestError), QueryParams);
}

QJsonValue TRealTimeDB::PostSynchronous(
    const TRequestResourceParam& ResourceParams, const QJsonValue& Data, const TQueryParams* QueryParams)
{
    return SendValueSynchronous(ResourceParams, rmPOST, &Data, QueryParams);
}

void TRealTimeDB::Patch(const TRequestResourceParam& ResourceParams, const QJsonValue& Data, TOnRTDBValue OnPatchValue,
    TOnRequestError OnRequestError, const TQueryParams* QueryParams)
{
    SendValue(ResourceParams, rmPATCH, &Data, std::move(OnPatchValue), std::move(OnRequestError), QueryParams);
}

QJsonValue TRealTimeDB::PatchSynchronous(
    const TRequestResourceParam& ResourceParams, const QJsonValue& Data, const TQueryParams* QueryParams)
{
    return SendValueSynchronous(ResourceParams, rmPATCH, &Data, QueryParams);
}

void TRealTimeDB::Delete(const TRequestResourceParam& ResourceParams, TOnRTDBDelete OnDelete,
    TOnRequestError OnRequestError, const TQueryParams* QueryParams)
{
    const TQueryParams query = QueryFor(QueryParams);
    TFirebaseRequest(RequestBase(), RequestIDOf(ResourceParams), fAuth)
        .SendRequest(
            JsonPath(ResourceParams), rmDELETE, TJSONBody(), query.isEmpty() ? nullptr : &query, TokenMode(),
            [](const QString& id, IFirebaseResponsePtr resp) {
                try {
                    const TOnRTDBDelete& cb = resp->GetOnSuccess().OnRTDBDelete;
                    // 200 calls back with true and 404 with false, so deleting an absent node is
                    // not an error. Any other status is thrown and caught just below, so it
                    // reaches the error callback.
                    if (resp->StatusOk() || resp->StatusNotFound()) {
                        if (cb)
                            cb(ParamsOf(id), resp->StatusOk());
                        return;
                    }
                    throw EFirebaseResponse(resp->ErrorMsgOrStatusText());
                } catch (const std::exception& e) {
                    ReportFailure(QStringLiteral("RealTimeDB.OnDeleteResponse"), id, ErrorText(e), resp->GetOnError());
                }
            },
            std::move(OnRequestError), TOnSuccess::CreateRTDBDelete(std::move(OnDelete)));
}

void TRealTimeDB::Delete(
    const TRequestResourceParam& ResourceParams, TOnRTDBDelete OnDelete, TOnRequestError OnRequestError)
{
    Delete(ResourceParams, std::move(OnDelete), std::move(OnRequestError), nullptr);
}

bool TRealTimeDB::DeleteSynchronous(const TRequestResourceParam& ResourceParams, const TQueryParams* QueryParams)
{
    const TQueryParams query = QueryFor(QueryParams);
    IFirebaseResponsePtr resp = TFirebaseRequest(RequestBase(), QString(), fAuth)
                                    .SendRequestSynchronous(JsonPath(ResourceParams), rmDELETE, TJSONBody(),
                                        query.isEmpty() ? nullptr : &query, TokenMode());
    // Has the same three outcomes as the asynchronous Delete: true, false, or EFirebaseResponse
    // raised.
    if (resp->StatusOk())
        return true;
    if (resp->StatusNotFound())
        return false;
    throw EFirebaseResponse(resp->ErrorMsgOrStatusText());
}

bool TRealTimeDB::DeleteSynchronous(const TRequestResourceParam& ResourceParams)
{
    return DeleteSynchronous(ResourceParams, nullptr);
}

std::unique_ptr<TRTDBListenerThread> TRealTimeDB::NewListener() const
{
    // Each listener copies the timing set at the moment it is created. Its query holds only "ns",
    // and only when a local server is set.
    return std::make_unique<TRTDBListenerThread>(RequestBase(), fAuth, QueryFor(nullptr), fListenerTiming);
}

IFirebaseEventPtr TRealTimeDB::ListenForValueEvents(const TRequestResourceParam& ResourceParams,
    TOnReceiveEvent ListenEvent, TOnStopListenEvent OnStopListening, TOnRequestError OnError,
    TOnAuthRevokedEvent OnAuthRevoked, TOnConnectionStateChange OnConnectionStateChange, bool DoNotSynchronizeEvents,
    QObject* Context)
{
    std::unique_ptr<TRTDBListenerThread> listener = NewListener();
    // The listener is started before the handle takes it. Dropping the returned handle therefore
    // stops the thread.
    listener->RegisterEvents(ResourceParams, std::move(ListenEvent), std::move(OnStopListening), std::move(OnError),
        std::move(OnAuthRevoked), std::move(OnConnectionStateChange), DoNotSynchronizeEvents, Context);
    listener->start();
    return std::make_shared<TFirebaseEvent>(std::move(listener));
}

// Differs from the overload above only in the type of the stop callback handed to RegisterEvents.
IFirebaseEventPtr TRealTimeDB::ListenForValueEvents(const TRequestResourceParam& ResourceParams,
    TOnReceiveEvent ListenEvent, TOnRTDBStopListenNotify OnStopListening, TOnRequestError OnError,
    TOnAuthRevokedEvent OnAuthRevoked, TOnConnectionStateChange OnConnectionStateChange, bool DoNotSynchronizeEvents,
    QObject* Context)
{
    std::unique_ptr<TRTDBListenerThread> listener = NewListener();
    listener->RegisterEvents(ResourceParams, std::move(ListenEvent), std::move(OnStopListening), std::move(OnError),
        std::move(OnAuthRevoked), std::move(OnConnectionStateChange), DoNotSynchronizeEvents, Context);
    listener->start();
    return std::make_shared<TFirebaseEvent>(std::move(listener));
}

namespace {

    TJSONBody ServerVarBody(const QString& ServerVarName)
    {
        // The body is {".sv": ServerVarName}, sent with PUT, for the service to fill in the server
        // value at the path.
        return TJSONBody(QJsonObject { { QStringLiteral(".sv"), ServerVarName } });
    }

} // namespace

void TRealTimeDB::GetServerVariables(const QString& ServerVarName, const TRequestResourceParam& ResourceParams,
    TOnRTDBServerVariable OnServerVariable, TOnRequestError OnError)
{
    const TQueryParams query = QueryFor(nullptr);
    // The request ID is the variable's name, not the path, so the callback receives the name.
    TFirebaseRequest(RequestBase(), ServerVarName, fAuth)
        .SendRequest(
            JsonPath(ResourceParams), rmPUT, ServerVarBody(ServerVarName), query.isEmpty() ? nullptr : &query,
            TokenMode(),
            [](const QString& id, IFirebaseResponsePtr resp) {
                try {
                    // A 2xx body that is not valid JSON reaches the callback as a null QJsonValue.
                    // Other statuses go straight to the error callback, without ReportFailure.
                    if (resp->StatusOk()) {
                        if (const TOnRTDBServerVariable& cb = resp->GetOnSuccess().OnRTDBServerVariable)
                            cb(id, resp->GetContentAsJSONVal().value_or(QJsonValue()));
                    } else if (const TOnRequestError& onError = resp->GetOnError()) {
                        onError(id, resp->ErrorMsgOrStatusText());
                    }
                } catch (const std::exception& e) {
                    // With no error callback, an exception is only logged.
                    if (const TOnRequestError& onError = resp->GetOnError())
                        onError(id, ErrorText(e));
                    else
                        TFirebaseHelpers::Log(QStringLiteral("RealTimeDB.OnServerVarResp Exception ") + ErrorText(e));
                }
            },
            std::move(OnError), TOnSuccess::CreateRTDBServerVariable(std::move(OnServerVariable)));
}

QJsonValue TRealTimeDB::GetServerVariablesSynchronous(
    const QString& ServerVarName, const TRequestResourceParam& ResourceParams)
{
    const TQueryParams query = QueryFor(nullptr);
    IFirebaseResponsePtr resp = TFirebaseRequest(RequestBase(), QString(), fAuth)
                                    .SendRequestSynchronous(JsonPath(ResourceParams), rmPUT,
                                        ServerVarBody(ServerVarName), query.isEmpty() ? nullptr : &query, TokenMode());
    // Unlike the other synchronous calls, a failed status returns Undefined rather than raising.
    if (!resp->StatusOk())
        return QJsonValue(QJsonValue::Undefined);
    return resp->GetContentAsJSONVal().value_or(QJsonValue(QJsonValue::Undefined));
}

} // namespace hl
