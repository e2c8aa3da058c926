/*
 * Calls cloud functions over HTTP: each call POSTs {"data": Params} to the base URL plus the
 * function name with a bearer token, either asynchronously with callbacks or synchronously with a
 * return value. Both paths use ResultOf to take the "result" member out of the answer.
 * InstallFactory lets the configuration build these objects.
 */
#include "cloud/functions.h"

#include "cloud/configuration.h"
#include "cloud/request.h"
#include "platform/errortext.h"

namespace hl {

namespace {

    // The member of the answer that holds the function's result.
    const QString kResult = QStringLiteral("result");

    QString UnexpectedResult(const QString& name, const QString& answer)
    {
        return QStringLiteral("Unexpected result of %1 received: %2").arg(name, answer);
    }

    // The function's result as an object: an object as it is, an array wrapped
    // as {"result": [...]}; nothing for any other value.
    std::optional<QJsonObject> ResultOf(const QJsonObject& answer)
    {
        if (!answer.contains(kResult))
            return std::nullopt;
        const QJsonValue result = answer.value(kResult);
        if (result.isObject())
            return result.toObject();
        if (result.isArray())
            return QJsonObject { { kResult, result } };
        return std::nullopt;
    }

    TJSONBody CallBody(const QJsonObject& Params)
    {
        return TJSONBody(QJsonObject { { QStringLiteral("data"), Params } });
    }

} // namespace

TFirebaseFunctions::TFirebaseFunctions(const QString& ProjectID, IFirebaseAuthenticationPtr Auth,
    const QString& ServerRegion, const TCloudEndpoints& Endpoints)
    : fProjectID(ProjectID)
    , fServerRegion(ServerRegion)
    , fAuth(std::move(Auth))
    , fEndpoints(Endpoints)
{
}

void TFirebaseFunctions::InstallFactory()
{
    // Replaces the Functions factory stored in the configuration. The lambda takes its arguments
    // in an order different from the constructor's and rearranges them.
    TFirebaseConfiguration::Factories().Functions
        = [](const QString& ProjectID, const QString& ServerRegion, IFirebaseAuthenticationPtr Auth,
              const TCloudEndpoints& Endpoints) -> IFirebaseFunctionsPtr {
        return std::make_shared<TFirebaseFunctions>(ProjectID, std::move(Auth), ServerRegion, Endpoints);
    };
}

QString TFirebaseFunctions::BaseURL() const
{
    if (!fEndpoints.FunctionsURL.isEmpty())
        return fEndpoints.FunctionsURL;
    return QStringLiteral("https://%1-%2.cloudfunctions.net").arg(fServerRegion, fProjectID);
}

void TFirebaseFunctions::CallFunction(TOnFunctionSuccess OnSuccess, TOnRequestError OnRequestError,
    const QString& FunctionName, const QJsonObject& Params, std::chrono::milliseconds TimeOut)
{
    TFirebaseRequest request(BaseURL(), QStringLiteral("Function call %1").arg(FunctionName), fAuth);
    request.SetTimeout(TimeOut);
    request.SendRequest(
        { FunctionName }, rmPOST, CallBody(Params), nullptr, tmBearer,
        [](const QString& id, IFirebaseResponsePtr resp) {
            const TOnRequestError& onError = resp->GetOnError();
            try {
                // On a status that is not OK, only the error callback runs, with the error message
                // or status text.
                if (!resp->StatusOk()) {
                    if (onError)
                        onError(id, resp->ErrorMsgOrStatusText());
                    return;
                }
                const TOnFunctionSuccess& onSuccess = resp->GetOnSuccess().OnFunctionSuccess;
                const std::optional<QJsonObject> result = ResultOf(resp->GetContentAsJSONObj());
                // A missing success callback and an answer without a usable result both go to the
                // error callback.
                if (onSuccess && result)
                    onSuccess(id, *result);
                else if (onError)
                    onError(id, UnexpectedResult(id, resp->ContentAsString()));
            } catch (const std::exception& e) {
                if (onError)
                    onError(id, ErrorText(e));
                else
                    TFirebaseHelpers::Log(QStringLiteral("Exception in OnResponse: ") + ErrorText(e));
            }
        },
        std::move(OnRequestError), TOnSuccess::CreateFunctionSuccess(std::move(OnSuccess)));
}

QJsonObject TFirebaseFunctions::CallFunctionSynchronous(
    const QString& FunctionName, const QJsonObject& Params, std::chrono::milliseconds TimeOut)
{
    TFirebaseRequest request(BaseURL(), QString(), fAuth);
    request.SetTimeout(TimeOut);
    IFirebaseResponsePtr resp
        = request.SendRequestSynchronous({ FunctionName }, rmPOST, CallBody(Params), nullptr, tmBearer);
    resp->CheckForJSONObj();
    const QJsonObject answer = resp->GetContentAsJSONObj();
    if (const std::optional<QJsonObject> result = ResultOf(answer))
        return *result;
    // The exception carries the answer re-encoded as JSON text, so the caller can see what came
    // back.
    throw EFirebaseFunctions(UnexpectedResult(FunctionName, QString::fromLatin1(TJSONBody(answer).Text())));
}

} // namespace hl
