/*
 * Declares the generative language client and its helpers. TGeminiAI sends list, detail, generate
 * and count requests under one base address with an API key. TGeminiAIRequest builds the JSON body
 * that a generate or count sends, and TGeminiSchema builds the answer schema a request can carry.
 * TGeminiResponse evaluates one answer. The client reads a request through RequestBody, and each
 * answer becomes one TGeminiResponse. The client is reached from request handlers through
 * weak_from_this, so it must be owned by a shared_ptr.
 */
#pragma once
// Client of the generative language API: model list and details, content
// generation and token counts, with the request, response and answer-schema
// objects that go with them.

#include "cloud/endpoints.h"
#include "cloud/geminiapi.h"
#include "cloud/requestapi.h"

#include <QHash>

#include <memory>

namespace hl {

// Inherits enable_shared_from_this for the weak pointers its callback forms capture. An object not
// made by Make or make_shared gets an empty weak pointer, and its asynchronous answers are
// dropped.
class TGeminiAI : public IGeminiAI, public std::enable_shared_from_this<TGeminiAI> {
public:
    // BaseURL: scheme, host and API version, e.g. ".../v1beta".
    TGeminiAI(const QString& ApiKey, const QString& Model, const QString& BaseURL);
    // The configuration's maker of this client.
    static IGeminiAIPtr Make(const QString& ApiKey, const QString& Model, const TCloudEndpoints& Endpoints);

    // On any failure the list comes back empty, never partial; the cause of an endless page chain
    // only goes to the log.
    void FetchListOfModelsSynchronous(QStringList& ModelNames) override;
    void FetchListOfModels(TOnGeminiFetchModels OnFetchModels) override;
    // Returns default details when the fetch fails; only successes are cached.
    TGeminiModelDetails FetchModelDetailsSynchronous(const QString& ModelName) override;
    void FetchModelDetails(const QString& ModelName, TOnGeminiFetchModel OnFetchModelDetail) override;
    // Not checked: generate and count build their path from whatever was set, and raise only when
    // it is empty.
    void SetModel(const QString& ModelName) override { fModel = ModelName; }
    IGeminiAIResponsePtr GenerateContentByPromptSynchronous(const QString& Prompt) override;
    void GenerateContentByPrompt(const QString& Prompt, TOnGeminiGenContent OnResponse) override;
    IGeminiAIResponsePtr GenerateContentByRequestSynchronous(IGeminiAIRequestPtr GeminiAIRequest) override;
    void GenerateContentByRequest(IGeminiAIRequestPtr GeminiAIRequest, TOnGeminiGenContent OnResponse) override;
    void CountTokenOfPrompt(const QString& Prompt, TOnGeminiCountToken OnResponse) override;
    int CountTokenOfPromptSynchronous(const QString& Prompt, QString& ErrorMsg, int& CachedContentToken) override;
    void CountTokenOfRequest(IGeminiAIRequestPtr GeminiAIRequest, TOnGeminiCountToken OnResponse) override;
    int CountTokenOfRequestSynchronous(
        IGeminiAIRequestPtr GeminiAIRequest, QString& ErrorMsg, int& CachedContentToken) override;

    static TGeminiModelDetails ModelDetailsFromJSON(const QJsonObject& obj);

private:
    struct TListState;
    QString ModelsURL() const;
    // The path of an operation on the current model; raises without a model.
    TRequestResourceParam ModelOperation(const QString& operation) const;
    TQueryParams KeyParam() const;
    // Adds the models of one list page; returns the token of the next page.
    QString TakeModelPage(const QJsonObject& page, QStringList& ModelNames);
    // Sends one page request and, from its handler, the next one; state carries the names and the
    // token across pages.
    void FetchModelPage(std::shared_ptr<TListState> state);
    // The blocking and callback cores shared by the prompt and request forms; the two count
    // members below play the same role for counts.
    IGeminiAIResponsePtr GenerateSynchronous(const QJsonObject& body);
    void Generate(const QJsonObject& body, TOnGeminiGenContent OnResponse);
    int CountSynchronous(const QJsonObject& body, QString& ErrorMsg, int& CachedContentToken);
    void Count(const QJsonObject& body, TOnGeminiCountToken OnResponse);
    QJsonObject CountRequestBody(const IGeminiAIRequestPtr& GeminiAIRequest) const;

    QString fApiKey;
    // The model set by the constructor or SetModel; while it is empty, generate and count raise.
    QString fModel;
    QString fBaseURL;
    // Model details keyed by short name from listing and callback fetches, and by the name asked
    // for in the blocking fetch. Entries are never removed.
    QHash<QString, TGeminiModelDetails> fModelDetails;
};

// Builds the body of a generate call in fRequest. RequestBody returns a copy, so later changes do
// not touch a body already read.
class TGeminiAIRequest : public IGeminiAIRequest, public std::enable_shared_from_this<TGeminiAIRequest> {
public:
    TGeminiAIRequest();
    static std::shared_ptr<TGeminiAIRequest> Create() { return std::make_shared<TGeminiAIRequest>(); }

    IGeminiAIRequestPtr Prompt(const QString& PromptText) override;
    IGeminiAIRequestPtr PromptWithMediaData(
        const QString& PromptText, const QString& MimeType, QIODevice* MediaStream) override;
    IGeminiAIRequestPtr ModelParameter(double Temperature, double TopP, int MaxOutputTokens, int TopK) override;
    IGeminiAIRequestPtr SetStopSequences(const QStringList& StopSequences) override;
    IGeminiAIRequestPtr SetSafety(THarmCategory HarmCat, TSafetyBlockLevel LevelToBlock) override;
    IGeminiAIRequestPtr SetJSONResponseSchema(IGeminiSchemaPtr Schema) override;
    void AddAnswerForNextRequest(const QString& ResultAsMarkDown) override;
    void AddQuestionForNextRequest(const QString& PromptText) override;
    IGeminiAIRequestPtr CloneWithoutCfgAndSettings(IGeminiAIRequestPtr Request) override;
    QJsonObject RequestBody() const override { return fRequest; }

private:
    QJsonArray CurrentParts() const;
    void SetCurrentParts(const QJsonArray& parts);
    void AddTurn(const QString& role, const QString& text);
    void SetGenerationConfig(const QString& name, const QJsonValue& value);

    // The body as it grows, handed out by RequestBody unchanged.
    QJsonObject fRequest;
    // Index into "contents" of the turn whose parts a prompt goes to; -1 when
    // the request has no current parts.
    int fCurrentTurn = 0;
};

// One evaluated answer holding results, usage, finish reasons, model version and a result state.
// IsValid needs grsValid and at least one result, so a valid state with no results is still not
// valid.
class TGeminiResponse : public IGeminiAIResponse {
public:
    // Evaluates an answer of the service.
    explicit TGeminiResponse(const IFirebaseResponse& Response);
    // No answer: a transmission failure with its message.
    static std::shared_ptr<TGeminiResponse> TransmitError(const QString& Message);

    QString ResultAsMarkDown() const override;
    std::optional<QJsonValue> ResultAsJSON() const override;
    int NumberOfResults() const override { return static_cast<int>(fResults.size()); }
    TGeminiAIResult EvalResult(int ResultIndex) const override;
    TGeminiAIUsageMetaData UsageMetaData() const override { return fUsageMetaData; }
    TGeminiAIResultState ResultState() const override { return fResultState; }
    QString ResultStateStr() const override;
    TGeminiAIFinishReasons FinishReasons() const override { return fFinishReasons; }
    QString FinishReasonsCommaSepStr() const override;
    bool IsValid() const override { return fResultState == grsValid && !fResults.isEmpty(); }
    QString FailureDetail() const override;
    QString ModelVersion() const override { return fModelVersion; }
    QJsonValue RawJSONResult() const override;
    QString RawFormatedJSONResult() const override;
    QString ResultAsHTML() const;

private:
    // Private, so an object with no answer comes only from static members such as TransmitError.
    TGeminiResponse() = default;
    void Evaluate();

    std::optional<QJsonObject> fContentResponse;
    TGeminiAIUsageMetaData fUsageMetaData;
    TGeminiAIResultState fResultState = grsUnknown;
    QString fFailureDetail;
    QList<TGeminiAIResult> fResults;
    TGeminiAIFinishReasons fFinishReasons;
    QString fModelVersion;
};

// Builds one schema node in fSchema. The plain type setters go through SetType with STRING,
// NUMBER, INTEGER or BOOLEAN.
class TGeminiSchema : public IGeminiSchema, public std::enable_shared_from_this<TGeminiSchema> {
public:
    static std::shared_ptr<TGeminiSchema> Create() { return std::make_shared<TGeminiSchema>(); }
    static IGeminiSchemaPtr StringType();
    static IGeminiSchemaPtr FloatType();
    static IGeminiSchemaPtr IntegerType();
    static IGeminiSchemaPtr BooleanType();
    static IGeminiSchemaPtr EnumType(const QStringList& EnumValues);
    static IGeminiSchemaPtr ArrayType(IGeminiSchemaPtr ArrayElement, int MinItems = -1, int MaxItems = -1);
    static IGeminiSchemaPtr ObjectType(
        const TGeminiSchemaItems& RequiredItems, const TGeminiSchemaItems& OptionalItems = {});

    IGeminiSchemaPtr SetStringType() override { return SetType(QStringLiteral("STRING")); }
    IGeminiSchemaPtr SetFloatType() override { return SetType(QStringLiteral("NUMBER")); }
    IGeminiSchemaPtr SetIntegerType() override { return SetType(QStringLiteral("INTEGER")); }
    IGeminiSchemaPtr SetBooleanType() override { return SetType(QStringLiteral("BOOLEAN")); }
    IGeminiSchemaPtr SetEnumType(const QStringList& EnumValues) override;
    IGeminiSchemaPtr SetArrayType(IGeminiSchemaPtr ArrayElement, int MinItems = -1, int MaxItems = -1) override;
    IGeminiSchemaPtr SetObjectType(
        const TGeminiSchemaItems& RequiredItems, const TGeminiSchemaItems& OptionalItems = {}) override;
    IGeminiSchemaPtr SetDescription(const QString& Description) override;
    IGeminiSchemaPtr SetNullable(bool IsNullable) override;
    std::optional<QJsonObject> TakeJSON() override;

private:
    IGeminiSchemaPtr SetType(const QString& type);
    void Put(const QString& name, const QJsonValue& value);

    QJsonObject fSchema;
    // Marks the one hand-over that TakeJSON allows.
    bool fTaken = false;
};

} // namespace hl
