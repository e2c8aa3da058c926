/*
 * Declares the interfaces that users of the generative AI client program against: a schema built
 * by setters, a request body builder, an evaluated answer, and the client. The client has a
 * blocking and a callback form of each operation. Schemas and requests are passed as shared
 * pointers. A schema's JSON is taken into its parent once, and a request is read through
 * RequestBody when a generate or count is sent.
 */
#pragma once
// The generative AI client as its users see it: the schema of an answer, the
// request, the answer and the client.

#include "cloud/clouderrors.h"
#include "cloud/cloudtypes.h"
#include "cloud/geminitypes.h"

#include <QIODevice>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

namespace hl {

class IGeminiAIRequest;
class IGeminiSchema;
using IGeminiAIRequestPtr = std::shared_ptr<IGeminiAIRequest>;
using IGeminiSchemaPtr = std::shared_ptr<IGeminiSchema>;
// Properties of an object schema, in the order they are written.
using TGeminiSchemaItems = QList<QPair<QString, IGeminiSchemaPtr>>;

// One schema node. Nested schemas given to the array or object setters go into their parent
// through TakeJSON, so each node serves one parent.
class IGeminiSchema {
public:
    virtual ~IGeminiSchema() = default;
    virtual IGeminiSchemaPtr SetStringType() = 0;
    virtual IGeminiSchemaPtr SetFloatType() = 0;
    virtual IGeminiSchemaPtr SetIntegerType() = 0;
    virtual IGeminiSchemaPtr SetBooleanType() = 0;
    virtual IGeminiSchemaPtr SetEnumType(const QStringList& EnumValues) = 0;
    virtual IGeminiSchemaPtr SetArrayType(IGeminiSchemaPtr ArrayElement, int MinItems = -1, int MaxItems = -1) = 0;
    // Required and optional items are given apart, and each list keeps its order.
    virtual IGeminiSchemaPtr SetObjectType(
        const TGeminiSchemaItems& RequiredItems, const TGeminiSchemaItems& OptionalItems = {})
        = 0;
    virtual IGeminiSchemaPtr SetDescription(const QString& Description) = 0;
    virtual IGeminiSchemaPtr SetNullable(bool IsNullable) = 0;
    // Hands the JSON over to a parent; a schema serves once, afterwards it
    // hands out nothing.
    virtual std::optional<QJsonObject> TakeJSON() = 0;
};

// Builds the body that a generate or count sends. TGeminiAI reads it through RequestBody, and for
// a count wraps it under generateContentRequest together with the model.
class IGeminiAIRequest {
public:
    virtual ~IGeminiAIRequest() = default;
    virtual IGeminiAIRequestPtr Prompt(const QString& PromptText) = 0;
    virtual IGeminiAIRequestPtr PromptWithMediaData(
        const QString& PromptText, const QString& MimeType, QIODevice* MediaStream)
        = 0;
    virtual IGeminiAIRequestPtr ModelParameter(double Temperature, double TopP, int MaxOutputTokens, int TopK) = 0;
    virtual IGeminiAIRequestPtr SetStopSequences(const QStringList& StopSequences) = 0;
    virtual IGeminiAIRequestPtr SetSafety(THarmCategory HarmCat, TSafetyBlockLevel LevelToBlock) = 0;
    virtual IGeminiAIRequestPtr SetJSONResponseSchema(IGeminiSchemaPtr Schema) = 0;
    virtual void AddAnswerForNextRequest(const QString& ResultAsMarkDown) = 0;
    virtual void AddQuestionForNextRequest(const QString& PromptText) = 0;
    virtual IGeminiAIRequestPtr CloneWithoutCfgAndSettings(IGeminiAIRequestPtr Request) = 0;
    // The body as it is sent.
    virtual QJsonObject RequestBody() const = 0;
};

// The blocking generate forms of TGeminiAI return one of these even on failure, so IsValid or
// ResultState should be checked before results are read.
class IGeminiAIResponse {
public:
    virtual ~IGeminiAIResponse() = default;
    virtual QString ResultAsMarkDown() const = 0;
    virtual std::optional<QJsonValue> ResultAsJSON() const = 0;
    virtual int NumberOfResults() const = 0;
    virtual TGeminiAIResult EvalResult(int ResultIndex) const = 0;
    virtual TGeminiAIUsageMetaData UsageMetaData() const = 0;
    virtual TGeminiAIResultState ResultState() const = 0;
    virtual QString ResultStateStr() const = 0;
    virtual TGeminiAIFinishReasons FinishReasons() const = 0;
    virtual QString FinishReasonsCommaSepStr() const = 0;
    virtual bool IsValid() const = 0;
    virtual QString FailureDetail() const = 0;
    virtual QString ModelVersion() const = 0;
    // The answer itself, or JSON null when none arrived.
    virtual QJsonValue RawJSONResult() const = 0;
    virtual QString RawFormatedJSONResult() const = 0;
};

// The client. In TGeminiAI, SetModel must come before any generate or count, and the callback
// forms pass failures to the callback when one is given, otherwise to the log.
class IGeminiAI {
public:
    virtual ~IGeminiAI() = default;
    // Fills ModelNames; TGeminiAI leaves it empty on failure instead of reporting an error.
    virtual void FetchListOfModelsSynchronous(QStringList& ModelNames) = 0;
    virtual void FetchListOfModels(TOnGeminiFetchModels OnFetchModels) = 0;
    virtual TGeminiModelDetails FetchModelDetailsSynchronous(const QString& ModelName) = 0;
    virtual void FetchModelDetails(const QString& ModelName, TOnGeminiFetchModel OnFetchModelDetail) = 0;
    virtual void SetModel(const QString& ModelName) = 0;
    virtual IGeminiAIResponsePtr GenerateContentByPromptSynchronous(const QString& Prompt) = 0;
    virtual void GenerateContentByPrompt(const QString& Prompt, TOnGeminiGenContent OnResponse) = 0;
    virtual IGeminiAIResponsePtr GenerateContentByRequestSynchronous(IGeminiAIRequestPtr GeminiAIRequest) = 0;
    virtual void GenerateContentByRequest(IGeminiAIRequestPtr GeminiAIRequest, TOnGeminiGenContent OnResponse) = 0;
    virtual void CountTokenOfPrompt(const QString& Prompt, TOnGeminiCountToken OnResponse) = 0;
    // Returns the total. ErrorMsg and CachedContentToken are outputs, with ErrorMsg empty on
    // success and both counts 0 on failure.
    virtual int CountTokenOfPromptSynchronous(const QString& Prompt, QString& ErrorMsg, int& CachedContentToken) = 0;
    virtual void CountTokenOfRequest(IGeminiAIRequestPtr GeminiAIRequest, TOnGeminiCountToken OnResponse) = 0;
    virtual int CountTokenOfRequestSynchronous(
        IGeminiAIRequestPtr GeminiAIRequest, QString& ErrorMsg, int& CachedContentToken)
        = 0;
};

} // namespace hl
