/*
 * Talks to the generative language API with the API key sent as the "key" query parameter. It
 * lists models page by page, fetches and caches model details, and sends generate and count-token
 * bodies, turning the answers into response objects or counts. Each operation has a blocking form
 * that returns or fills its result, and a callback form whose handlers capture either a weak
 * pointer to the client or only the caller's callback. Generate and count need SetModel first,
 * because their path is built from the current model. The details cache fModelDetails is filled by
 * listing and by detail fetches, and it is read before any detail request.
 */
#include "cloud/geminiai.h"

#include "cloud/pagetokens.h"
#include "cloud/request.h"
#include "platform/errortext.h"

#include <QJsonDocument>

#include <cmath>
#include <limits>
#include <optional>

namespace hl {

namespace {

    // These are the request identifiers given to each TFirebaseRequest and written into failure
    // log lines. The model list label is handed to TPageTokens.
    const QString kGetModels = QStringLiteral("Gemini.Get.Models");
    const QString kGetModel = QStringLiteral("Gemini.Get.Model");
    const QString kGenerateSync = QStringLiteral("Gemini.Generate.Content");
    const QString kGenerateAsync = QStringLiteral("Gemini.generate.Content");
    const QString kCountToken = QStringLiteral("Gemini.Count.Token");
    const QString kModelList = QStringLiteral("Model list");

    // Writes one log line naming the handler, the request and the message. It is used wherever a
    // failure has no callback to go to.
    void LogFailure(const QString& handler, const QString& requestID, const QString& msg)
    {
        TFirebaseHelpers::Log(QStringLiteral("%1 Firebase failure in %2: %3").arg(handler, requestID, msg));
    }

    // Strips a leading "models/" (seven characters), so "models/abc" becomes "abc" and "abc" stays
    // as it is. List names and most cache keys use this short form.
    QString ShortModelName(QString name)
    {
        if (name.startsWith(QLatin1String("models/")))
            name.remove(0, 7);
        return name;
    }

    // Builds the smallest generate or count body, one turn with one text part:
    // {"contents":[{"parts":[{"text": prompt}]}]}.
    QJsonObject PromptBody(const QString& prompt)
    {
        return QJsonObject { { QStringLiteral("contents"),
            QJsonArray { QJsonObject {
                { QStringLiteral("parts"), QJsonArray { QJsonObject { { QStringLiteral("text"), prompt } } } } } } } };
    }

    QJsonObject BodyOf(const IGeminiAIRequestPtr& request)
    {
        // Checked before the dereference, since every by-request generate and count form passes
        // the caller's pointer through here unchanged.
        CloudAssert(static_cast<bool>(request), "Missing GeminiAIRequest");
        return request->RequestBody();
    }

    // The number of a count answer: "totalTokens" must be a whole number that
    // fits; anything else is no count, and the answer's text says why.
    struct TTokenCount {
        // Total and Cached stay 0 whenever Error is set, because invalid() starts from a fresh
        // count.
        int Total = 0;
        int Cached = 0;
        QString Error;
    };

    // Accepts only a JSON number that is a whole value from 0 to INT_MAX. For example, 42 gives
    // 42, while 42.5, -1, 3e9 or a string give no value. The range check comes before the cast, so
    // the conversion only ever sees values an int can hold.
    std::optional<int> WholeNumber(const QJsonValue& v)
    {
        if (!v.isDouble())
            return std::nullopt;
        const double d = v.toDouble();
        if (d < 0 || d > std::numeric_limits<int>::max() || d != std::floor(d))
            return std::nullopt;
        return static_cast<int>(d);
    }

    // A body that is not an object, or that has no valid totalTokens, yields the invalid count
    // carrying the whole answer text. cachedContentTokenCount is optional and stays 0 when absent,
    // but a malformed one also invalidates the count. Example: {"totalTokens": 10} gives Total 10
    // and Cached 0.
    TTokenCount CountOf(const IFirebaseResponse& resp)
    {
        TTokenCount c;
        const auto invalid = [&resp] {
            TTokenCount e;
            e.Error = QStringLiteral("Invalid token count answer: ") + resp.ContentAsString();
            return e;
        };
        if (!resp.IsJSONObj())
            return invalid();
        const QJsonObject obj = resp.GetContentAsJSONObj();
        const std::optional<int> total = WholeNumber(obj.value(QLatin1String("totalTokens")));
        if (!total)
            return invalid();
        c.Total = *total;
        if (obj.contains(QLatin1String("cachedContentTokenCount"))) {
            const std::optional<int> cached = WholeNumber(obj.value(QLatin1String("cachedContentTokenCount")));
            if (!cached)
                return invalid();
            c.Cached = *cached;
        }
        return c;
    }

} // namespace

// ================================================================ client

struct TGeminiAI::TListState {
    TOnGeminiFetchModels OnFetchModels;
    // Names gathered over all pages so far; they are handed to the callback only after the last
    // page.
    QStringList Names;
    // Token of the page to fetch next; it is empty for the first request and after the last page.
    QString PageToken;
    // Fed each next-page token; a non-empty answer from Next stops this fetch as a failure. Each
    // fetch gets its own instance.
    TPageTokens Pages { kModelList };
};

// Stores the arguments only. No request is sent here, and the model may stay empty until SetModel.
TGeminiAI::TGeminiAI(const QString& ApiKey, const QString& Model, const QString& BaseURL)
    : fApiKey(ApiKey)
    , fModel(Model)
    , fBaseURL(BaseURL)
{
}

// Returns a shared_ptr because the callback forms use weak_from_this. For an object not owned by
// one, that pointer is empty and their handlers would drop every answer.
IGeminiAIPtr TGeminiAI::Make(const QString& ApiKey, const QString& Model, const TCloudEndpoints& Endpoints)
{
    return std::make_shared<TGeminiAI>(ApiKey, Model, Endpoints.GeminiURL);
}

// Every operation goes under this address: the list as it is, details with the model name
// appended, and generate and count with the model operation path.
QString TGeminiAI::ModelsURL() const { return fBaseURL + QStringLiteral("/models"); }

// Example: model "abc" and ":countTokens" give "abc:countTokens". The model is used exactly as
// set, with no prefix stripped.
TRequestResourceParam TGeminiAI::ModelOperation(const QString& operation) const
{
    if (fModel.isEmpty())
        throw EGeminiAIRequest(QStringLiteral("SetModel first"));
    return { fModel + operation };
}

// Every request carries the API key this way. The page requests add pageToken to their own copy of
// the query.
TQueryParams TGeminiAI::KeyParam() const { return { { QStringLiteral("key"), { fApiKey } } }; }

// Missing or mistyped fields come out as empty strings or 0, so a partial object never raises.
TGeminiModelDetails TGeminiAI::ModelDetailsFromJSON(const QJsonObject& obj)
{
    TGeminiModelDetails d;
    d.ModelFullName = obj.value(QLatin1String("name")).toString();
    d.BaseModelId = obj.value(QLatin1String("baseModelId")).toString();
    d.Version = obj.value(QLatin1String("version")).toString();
    d.DisplayName = obj.value(QLatin1String("displayName")).toString();
    d.Description = obj.value(QLatin1String("description")).toString();
    d.InputTokenLimit = obj.value(QLatin1String("inputTokenLimit")).toInt();
    d.OutputTokenLimit = obj.value(QLatin1String("outputTokenLimit")).toInt();
    for (const QJsonValue& m : obj.value(QLatin1String("supportedGenerationMethods")).toArray())
        d.SupportedGenerationMethods << m.toString();
    d.Temperature = obj.value(QLatin1String("temperature")).toDouble();
    d.MaxTemperature = obj.value(QLatin1String("maxTemperature")).toDouble();
    d.TopP = obj.value(QLatin1String("topP")).toDouble();
    d.TopK = obj.value(QLatin1String("topK")).toInt();
    return d;
}

// Details are cached under the same short name that goes into the list, and a later entry with the
// same name overwrites the earlier one. Names are appended, so the caller's list is not cleared
// here.
QString TGeminiAI::TakeModelPage(const QJsonObject& page, QStringList& ModelNames)
{
    for (const QJsonValue& v : page.value(QLatin1String("models")).toArray()) {
        const QJsonObject model = v.toObject();
        const QString name = ShortModelName(model.value(QLatin1String("name")).toString());
        ModelNames << name;
        fModelDetails.insert(name, ModelDetailsFromJSON(model));
    }
    return page.value(QLatin1String("nextPageToken")).toString();
}

void TGeminiAI::FetchListOfModelsSynchronous(QStringList& ModelNames)
{
    // Cleared up front so that the pages append onto an empty list rather than onto the caller's
    // old names.
    ModelNames.clear();
    // One request object serves all pages; only the query changes between them.
    TFirebaseRequest request(ModelsURL(), kGetModels);
    TPageTokens pages(kModelList);
    QString pageToken;
    do {
        TQueryParams query = KeyParam();
        if (!pageToken.isEmpty())
            query.insert(QStringLiteral("pageToken"), { pageToken });
        // Blocks until the page answers; the call has an empty resource path and no body.
        const IFirebaseResponsePtr resp = request.SendRequestSynchronous({}, rmGET, {}, &query, tmNoToken);
        if (!resp->StatusOk() || !resp->IsJSONObj()) {
            // A list cut short would pass for the whole one.
            ModelNames.clear();
            return;
        }
        // Details from pages already taken stay in the cache even if a later page fails.
        pageToken = TakeModelPage(resp->GetContentAsJSONObj(), ModelNames);
        const QString endless = pages.Next(pageToken);
        if (!endless.isEmpty()) {
            // This form has no error to give: the list stays empty, as for
            // a failed page, and the cause goes to the log.
            LogFailure(QStringLiteral("Gemini.FetchListOfModelsSynchronous"), kGetModels, endless);
            ModelNames.clear();
            return;
        }
    } while (!pageToken.isEmpty());
}

// The state is shared by the handler of every page and outlives this call. FetchModelPage chains
// itself once per page until the token is empty.
void TGeminiAI::FetchListOfModels(TOnGeminiFetchModels OnFetchModels)
{
    auto state = std::make_shared<TListState>();
    state->OnFetchModels = std::move(OnFetchModels);
    FetchModelPage(state);
}

void TGeminiAI::FetchModelPage(std::shared_ptr<TListState> state)
{
    TQueryParams query = KeyParam();
    if (!state->PageToken.isEmpty())
        query.insert(QStringLiteral("pageToken"), { state->PageToken });
    // Every failure reaches the caller as a null list with the message, or goes to the log when
    // there is no callback. No partial list is delivered.
    auto fail = [state](const QString& handler, const QString& requestID, const QString& msg) {
        if (state->OnFetchModels)
            state->OnFetchModels(nullptr, msg);
        else
            LogFailure(handler, requestID, msg);
    };
    // A page answer that arrives after the client is gone is dropped without touching its members,
    // and the caller then hears nothing.
    std::weak_ptr<TGeminiAI> weakSelf = weak_from_this();
    TFirebaseRequest(ModelsURL(), kGetModels)
        .SendRequest(
            {}, rmGET, {}, &query, tmNoToken,
            [weakSelf, state, fail](const QString& requestID, IFirebaseResponsePtr resp) {
                auto self = weakSelf.lock();
                if (!self)
                    return;
                if (!resp->StatusOk()) {
                    fail(QStringLiteral("Gemini.OnFetchModelsResponse"), requestID, resp->ErrorMsg());
                    return;
                }
                try {
                    // Exceptions from the check or from reading the page become a failure with
                    // their text instead of leaving the handler.
                    resp->CheckForJSONObj();
                    state->PageToken = self->TakeModelPage(resp->GetContentAsJSONObj(), state->Names);
                } catch (const std::exception& e) {
                    fail(QStringLiteral("Gemini.OnFetchModelsResponse"), requestID, ErrorText(e));
                    return;
                }
                const QString endless = state->Pages.Next(state->PageToken);
                if (!endless.isEmpty()) {
                    fail(QStringLiteral("Gemini.OnFetchModelsResponse"), requestID, endless);
                    return;
                }
                // A further token means another page: the next request is sent from inside this
                // handler, and the callback waits for it.
                if (!state->PageToken.isEmpty()) {
                    self->FetchModelPage(state);
                    return;
                }
                // The pointer handed over points into the shared state and is valid during the
                // call; a receiver that needs the names later must copy them.
                if (state->OnFetchModels)
                    state->OnFetchModels(&state->Names, QString());
            },
            TOnRequestError([fail](const QString& requestID, const QString& msg) {
                fail(QStringLiteral("Gemini.OnFetchModelsErrorResp"), requestID, msg);
            }),
            TOnSuccess::CreateGeminiFetchModelNames(state->OnFetchModels));
}

// A cached entry answers without a request. A failed or non-object answer gives default details
// and is not cached, so the next call asks again. A good answer is cached under ModelName exactly
// as passed.
TGeminiModelDetails TGeminiAI::FetchModelDetailsSynchronous(const QString& ModelName)
{
    const auto cached = fModelDetails.constFind(ModelName);
    if (cached != fModelDetails.cend())
        return *cached;
    const TQueryParams query = KeyParam();
    const IFirebaseResponsePtr resp
        = TFirebaseRequest(ModelsURL(), kGetModel).SendRequestSynchronous({ ModelName }, rmGET, {}, &query, tmNoToken);
    if (!resp->StatusOk() || !resp->IsJSONObj())
        return {};
    const TGeminiModelDetails details = ModelDetailsFromJSON(resp->GetContentAsJSONObj());
    fModelDetails.insert(ModelName, details);
    return details;
}

void TGeminiAI::FetchModelDetails(const QString& ModelName, TOnGeminiFetchModel OnFetchModelDetail)
{
    // A cache hit calls back at once, before this method returns, instead of from a request
    // answer.
    const auto cached = fModelDetails.constFind(ModelName);
    if (cached != fModelDetails.cend()) {
        if (OnFetchModelDetail)
            OnFetchModelDetail(*cached, QString());
        return;
    }
    // Failures deliver empty default details with the message, or go to the log when there is no
    // callback.
    auto fail = [OnFetchModelDetail](const QString& handler, const QString& requestID, const QString& msg) {
        if (OnFetchModelDetail)
            OnFetchModelDetail(TGeminiModelDetails(), msg);
        else
            LogFailure(handler, requestID, msg);
    };
    const TQueryParams query = KeyParam();
    std::weak_ptr<TGeminiAI> weakSelf = weak_from_this();
    TFirebaseRequest(ModelsURL(), kGetModel)
        .SendRequest(
            { ModelName }, rmGET, {}, &query, tmNoToken,
            [weakSelf, OnFetchModelDetail, fail](const QString& requestID, IFirebaseResponsePtr resp) {
                auto self = weakSelf.lock();
                if (!self)
                    return;
                if (!resp->StatusOk()) {
                    fail(QStringLiteral("Gemini.OnFetchModelDetailResponse"), requestID, resp->ErrorMsg());
                    return;
                }
                TGeminiModelDetails details;
                try {
                    resp->CheckForJSONObj();
                    details = ModelDetailsFromJSON(resp->GetContentAsJSONObj());
                } catch (const std::exception& e) {
                    fail(QStringLiteral("Gemini.OnFetchModelDetailResponse"), requestID, ErrorText(e));
                    return;
                }
                // Cached under the short form of the answer's own name, which is the key the list
                // uses, whatever form ModelName had.
                self->fModelDetails.insert(ShortModelName(details.ModelFullName), details);
                if (OnFetchModelDetail)
                    OnFetchModelDetail(details, QString());
            },
            TOnRequestError([fail](const QString& requestID, const QString& msg) {
                fail(QStringLiteral("Gemini.OnFetchModelDetailErrorResp"), requestID, msg);
            }),
            TOnSuccess::CreateGeminiFetchModelDetail(OnFetchModelDetail));
}

IGeminiAIResponsePtr TGeminiAI::GenerateSynchronous(const QJsonObject& body)
{
    // Built before the try, so a missing model raises EGeminiAIRequest to the caller instead of
    // becoming a failed response.
    const TRequestResourceParam path = ModelOperation(QStringLiteral(":generateContent"));
    try {
        const TQueryParams query = KeyParam();
        const IFirebaseResponsePtr resp = TFirebaseRequest(ModelsURL(), kGenerateSync)
                                              .SendRequestSynchronous(path, rmPOST, body, &query, tmNoToken);
        // An answer with any status is evaluated by TGeminiResponse. Exceptions from sending or
        // evaluating become a TransmitError response, so the caller always gets an object.
        return std::make_shared<TGeminiResponse>(*resp);
    } catch (const std::exception& e) {
        return TGeminiResponse::TransmitError(ErrorText(e));
    }
}

void TGeminiAI::Generate(const QJsonObject& body, TOnGeminiGenContent OnResponse)
{
    // Built outside the handler, so a missing model raises here, synchronously, and no request
    // goes out.
    const TRequestResourceParam path = ModelOperation(QStringLiteral(":generateContent"));
    const TQueryParams query = KeyParam();
    TFirebaseRequest(ModelsURL(), kGenerateAsync)
        .SendRequest(
            path, rmPOST, body, &query, tmNoToken,
            [OnResponse](const QString& requestID, IFirebaseResponsePtr resp) {
                IGeminiAIResponsePtr response;
                try {
                    // When the answer cannot be evaluated, OnResponse is not called. The message
                    // goes to the response's own error handler, or to the log when it has none.
                    response = std::make_shared<TGeminiResponse>(*resp);
                } catch (const std::exception& e) {
                    if (const TOnRequestError onError = resp->GetOnError())
                        onError(requestID, ErrorText(e));
                    else
                        LogFailure(QStringLiteral("Gemini.OnGenerateContentResponse"), requestID, ErrorText(e));
                    return;
                }
                if (OnResponse)
                    OnResponse(response);
            },
            TOnRequestError([OnResponse](const QString& requestID, const QString& msg) {
                // A transport failure still reaches OnResponse, as a TransmitError response
                // carrying the message.
                if (OnResponse)
                    OnResponse(TGeminiResponse::TransmitError(msg));
                else
                    LogFailure(QStringLiteral("Gemini.OnGenerateContentResponse"), requestID, msg);
            }),
            TOnSuccess::CreateGeminiGenerateContent(OnResponse));
}

// The prompt and request forms differ only in how the body is built; all four go through
// GenerateSynchronous or Generate.
IGeminiAIResponsePtr TGeminiAI::GenerateContentByPromptSynchronous(const QString& Prompt)
{
    return GenerateSynchronous(PromptBody(Prompt));
}

void TGeminiAI::GenerateContentByPrompt(const QString& Prompt, TOnGeminiGenContent OnResponse)
{
    Generate(PromptBody(Prompt), std::move(OnResponse));
}

IGeminiAIResponsePtr TGeminiAI::GenerateContentByRequestSynchronous(IGeminiAIRequestPtr GeminiAIRequest)
{
    return GenerateSynchronous(BodyOf(GeminiAIRequest));
}

void TGeminiAI::GenerateContentByRequest(IGeminiAIRequestPtr GeminiAIRequest, TOnGeminiGenContent OnResponse)
{
    Generate(BodyOf(GeminiAIRequest), std::move(OnResponse));
}

int TGeminiAI::CountSynchronous(const QJsonObject& body, QString& ErrorMsg, int& CachedContentToken)
{
    // Both outputs are reset first, so a caller never sees values left from an earlier call.
    ErrorMsg.clear();
    CachedContentToken = 0;
    try {
        // Unlike GenerateSynchronous, a missing model here is caught below and reported through
        // ErrorMsg, with a count of 0.
        const TRequestResourceParam path = ModelOperation(QStringLiteral(":countTokens"));
        const TQueryParams query = KeyParam();
        const IFirebaseResponsePtr resp
            = TFirebaseRequest(ModelsURL(), kCountToken).SendRequestSynchronous(path, rmPOST, body, &query, tmNoToken);
        resp->CheckForJSONObj();
        // An invalid answer returns 0 with ErrorMsg set; a valid one leaves ErrorMsg empty.
        const TTokenCount count = CountOf(*resp);
        ErrorMsg = count.Error;
        CachedContentToken = count.Cached;
        return count.Total;
    } catch (const std::exception& e) {
        ErrorMsg = ErrorText(e);
        CachedContentToken = 0;
        return 0;
    }
}

void TGeminiAI::Count(const QJsonObject& body, TOnGeminiCountToken OnResponse)
{
    const TRequestResourceParam path = ModelOperation(QStringLiteral(":countTokens"));
    const TQueryParams query = KeyParam();
    TFirebaseRequest(ModelsURL(), kCountToken)
        .SendRequest(
            path, rmPOST, body, &query, tmNoToken,
            [OnResponse](const QString& requestID, IFirebaseResponsePtr resp) {
                // CountOf runs only on a good status. A failed status keeps an empty Error, so the
                // message falls back to the answer text below.
                const TTokenCount count = resp->StatusOk() ? CountOf(*resp) : TTokenCount();
                if (resp->StatusOk() && count.Error.isEmpty()) {
                    if (OnResponse)
                        OnResponse(count.Total, count.Cached, QString());
                    return;
                }
                const QString msg = count.Error.isEmpty() ? resp->ContentAsString() : count.Error;
                // Failures of an answered request go to the response's error handler or to the
                // log, not to OnResponse.
                if (const TOnRequestError onError = resp->GetOnError())
                    onError(requestID, msg);
                else
                    LogFailure(QStringLiteral("Gemini.OnCountTokenResponse"), requestID, msg);
            },
            TOnRequestError([OnResponse](const QString& requestID, const QString& msg) {
                // A transport failure reaches OnResponse as 0, 0 and the message.
                if (OnResponse)
                    OnResponse(0, 0, msg);
                else
                    LogFailure(QStringLiteral("Gemini.OnCountTokenResponse"), requestID, msg);
            }),
            TOnSuccess::CreateGeminiCountToken(OnResponse));
}

void TGeminiAI::CountTokenOfPrompt(const QString& Prompt, TOnGeminiCountToken OnResponse)
{
    Count(PromptBody(Prompt), std::move(OnResponse));
}

int TGeminiAI::CountTokenOfPromptSynchronous(const QString& Prompt, QString& ErrorMsg, int& CachedContentToken)
{
    return CountSynchronous(PromptBody(Prompt), ErrorMsg, CachedContentToken);
}

QJsonObject TGeminiAI::CountRequestBody(const IGeminiAIRequestPtr& GeminiAIRequest) const
{
    // A count takes "contents" or a whole generate request under
    // "generateContentRequest" with its model; the generate body's other
    // members at the top level are not part of it.
    QJsonObject request = BodyOf(GeminiAIRequest);
    // Example: with model "abc" or "models/abc", the body becomes {"generateContentRequest": {...,
    // "model": "models/abc"}}. Both forms give the same name.
    request.insert(QStringLiteral("model"), QStringLiteral("models/") + ShortModelName(fModel));
    return QJsonObject { { QStringLiteral("generateContentRequest"), request } };
}

void TGeminiAI::CountTokenOfRequest(IGeminiAIRequestPtr GeminiAIRequest, TOnGeminiCountToken OnResponse)
{
    Count(CountRequestBody(GeminiAIRequest), std::move(OnResponse));
}

int TGeminiAI::CountTokenOfRequestSynchronous(
    IGeminiAIRequestPtr GeminiAIRequest, QString& ErrorMsg, int& CachedContentToken)
{
    return CountSynchronous(CountRequestBody(GeminiAIRequest), ErrorMsg, CachedContentToken);
}

} // namespace hl
