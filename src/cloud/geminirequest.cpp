// Request building, answer evaluation and answer schemas of the generative
// AI client.
#include "cloud/geminiai.h"

#include <QJsonDocument>

namespace hl {

namespace {

    // JSON keys shared by request building and answer parsing.
    const QString kContents = QStringLiteral("contents");
    const QString kParts = QStringLiteral("parts");
    const QString kText = QStringLiteral("text");
    const QString kGenerationConfig = QStringLiteral("generationConfig");
    const QString kSafetySettings = QStringLiteral("safetySettings");

    // A part that carries only text; both prompts and conversation turns use this shape.
    QJsonObject TextPart(const QString& text) { return QJsonObject { { kText, text } }; }

    // trimmed() drops the newline that QJsonDocument appends after the last brace.
    QString IndentedJSON(const QJsonObject& obj)
    {
        // Qt indents by 4 blanks already.
        return QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Indented)).trimmed();
    }

    TGeminiAIFinishReason FinishReasonFromStr(const QString& text)
    {
        // Position i maps to gfrStop + i, so this order must match the enum from gfrStop to
        // gfrOther. "max_tokens" matches at i = 1 and gives gfrMaxToken; an empty or unknown text
        // gives gfrUnknown.
        static const char* const kNames[] = { "STOP", "MAX_TOKENS", "SAFETY", "RECITATION", "OTHER" };
        for (int i = 0; i < 5; ++i)
            if (text.compare(QLatin1String(kNames[i]), Qt::CaseInsensitive) == 0)
                return static_cast<TGeminiAIFinishReason>(gfrStop + i);
        return gfrUnknown;
    }

} // namespace

// ================================================================ request

TGeminiAIRequest::TGeminiAIRequest()
{
    // The body starts with one user turn whose part list is empty; the prompt methods fill that
    // turn through fCurrentTurn.
    fRequest.insert(kContents,
        QJsonArray { QJsonObject { { kParts, QJsonArray() }, { QStringLiteral("role"), QStringLiteral("user") } } });
}

QJsonArray TGeminiAIRequest::CurrentParts() const
{
    // After AddTurn has set fCurrentTurn to -1 there is no part list, so an empty array is
    // returned.
    if (fCurrentTurn < 0)
        return {};
    return fRequest.value(kContents).toArray().at(fCurrentTurn).toObject().value(kParts).toArray();
}

void TGeminiAIRequest::SetCurrentParts(const QJsonArray& parts)
{
    // Prompts belong to the first turn; after a conversation turn was added
    // there is no part list to put them into.
    CloudAssert(fCurrentTurn >= 0, "Prompt only for the first turn of a request");
    // QJsonObject and QJsonArray hand out values, not references. The nested turn must therefore
    // be read, changed and written back level by level, or fRequest stays unchanged.
    QJsonArray contents = fRequest.value(kContents).toArray();
    QJsonObject turn = contents.at(fCurrentTurn).toObject();
    turn.insert(kParts, parts);
    contents.replace(fCurrentTurn, turn);
    fRequest.insert(kContents, contents);
}

IGeminiAIRequestPtr TGeminiAIRequest::Prompt(const QString& PromptText)
{
    QJsonArray parts = CurrentParts();
    // The check rejects a second Prompt once the first part holds text, so each turn takes at most
    // one text prompt.
    CloudAssert(
        !(parts.size() > 0 && parts.at(0).toObject().contains(kText)), "Gemini AI support only one prompt per part");
    parts.append(TextPart(PromptText));
    SetCurrentParts(parts);
    return shared_from_this();
}

IGeminiAIRequestPtr TGeminiAIRequest::PromptWithMediaData(
    const QString& PromptText, const QString& MimeType, QIODevice* MediaStream)
{
    QJsonArray parts = CurrentParts();
    const QJsonObject first = parts.isEmpty() ? QJsonObject() : parts.at(0).toObject();
    // A turn that already has a text or inline_data first part is rejected, so media can only go
    // into an empty turn.
    CloudAssert(!first.contains(kText) && !first.contains(QStringLiteral("inline_data")),
        "Gemini AI support only one prompt per part");
    CloudAssert(MediaStream != nullptr, "Missing MediaStream");
    // Rewinding makes the whole stream be sent, even if it was read before. Base64 output is plain
    // ASCII, so fromLatin1 keeps it exactly.
    MediaStream->seek(0);
    const QByteArray data = MediaStream->readAll().toBase64();
    // The text part comes first and the inline_data part second; the checks above look at part 0.
    parts.append(TextPart(PromptText));
    parts.append(QJsonObject { { QStringLiteral("inline_data"),
        QJsonObject {
            { QStringLiteral("mime_type"), MimeType }, { QStringLiteral("data"), QString::fromLatin1(data) } } } });
    SetCurrentParts(parts);
    return shared_from_this();
}

void TGeminiAIRequest::SetGenerationConfig(const QString& name, const QJsonValue& value)
{
    // generationConfig is created on first use; setting a name again overwrites its earlier value.
    QJsonObject config = fRequest.value(kGenerationConfig).toObject();
    config.insert(name, value);
    fRequest.insert(kGenerationConfig, config);
}

IGeminiAIRequestPtr TGeminiAIRequest::ModelParameter(double Temperature, double TopP, int MaxOutputTokens, int TopK)
{
    // The check is negated so that NaN, for which every comparison is false, is also rejected.
    // MaxOutputTokens and TopK are passed through without a range check.
    if (!(Temperature >= 0 && Temperature <= 1))
        throw EGeminiAIRequest(QString::asprintf("Temperatur out of range 0..1: %f", Temperature));
    if (!(TopP >= 0 && TopP <= 1))
        throw EGeminiAIRequest(QString::asprintf("TopP out of range 0..1: %f", TopP));
    SetGenerationConfig(QStringLiteral("temperature"), Temperature);
    SetGenerationConfig(QStringLiteral("topP"), TopP);
    SetGenerationConfig(QStringLiteral("maxOutputTokens"), MaxOutputTokens);
    SetGenerationConfig(QStringLiteral("topK"), TopK);
    return shared_from_this();
}

IGeminiAIRequestPtr TGeminiAIRequest::SetStopSequences(const QStringList& StopSequences)
{
    // Replaces any earlier list of stop sequences.
    SetGenerationConfig(QStringLiteral("stopSequences"), QJsonArray::fromStringList(StopSequences));
    return shared_from_this();
}

IGeminiAIRequestPtr TGeminiAIRequest::SetSafety(THarmCategory HarmCat, TSafetyBlockLevel LevelToBlock)
{
    // hcUnspecific has no service name, so it adds nothing. Each other call appends an entry, so
    // repeating a category adds a second entry.
    if (HarmCat != hcUnspecific) {
        QJsonArray settings = fRequest.value(kSafetySettings).toArray();
        settings.append(QJsonObject { { QStringLiteral("category"), HarmCategoryToStr(HarmCat) },
            { QStringLiteral("threshold"), SafetyBlockLevelToStr(LevelToBlock) } });
        fRequest.insert(kSafetySettings, settings);
    }
    return shared_from_this();
}

IGeminiAIRequestPtr TGeminiAIRequest::SetJSONResponseSchema(IGeminiSchemaPtr Schema)
{
    // The JSON mime type is set even without a schema. The schema's JSON is taken out of it, so
    // one schema object fills only one request; a second use sets only the mime type.
    SetGenerationConfig(QStringLiteral("response_mime_type"), QStringLiteral("application/json"));
    if (Schema) {
        if (const std::optional<QJsonObject> json = Schema->TakeJSON())
            SetGenerationConfig(QStringLiteral("response_schema"), *json);
    }
    return shared_from_this();
}

void TGeminiAIRequest::AddTurn(const QString& role, const QString& text)
{
    QJsonArray contents = fRequest.value(kContents).toArray();
    // Each added turn holds one text part; role "user" or "model" tells the service who spoke.
    contents.append(QJsonObject { { QStringLiteral("role"), role }, { kParts, QJsonArray { TextPart(text) } } });
    fRequest.insert(kContents, contents);
    // With no current turn left, a later Prompt reaches the assertion in SetCurrentParts.
    fCurrentTurn = -1;
}

void TGeminiAIRequest::AddAnswerForNextRequest(const QString& ResultAsMarkDown)
{
    AddTurn(QStringLiteral("model"), ResultAsMarkDown);
}

void TGeminiAIRequest::AddQuestionForNextRequest(const QString& PromptText)
{
    AddTurn(QStringLiteral("user"), PromptText);
}

IGeminiAIRequestPtr TGeminiAIRequest::CloneWithoutCfgAndSettings(IGeminiAIRequestPtr Request)
{
    CloudAssert(static_cast<bool>(Request), "Missing Request");
    // The whole body is copied, then its generation settings and safety settings are dropped so
    // the caller can set new ones.
    fRequest = Request->RequestBody();
    fRequest.remove(kGenerationConfig);
    fRequest.remove(kSafetySettings);
    // The last turn becomes the current turn: a body with 3 turns gives 2, and an empty contents
    // array gives -1.
    fCurrentTurn = static_cast<int>(fRequest.value(kContents).toArray().size()) - 1;
    return shared_from_this();
}

// ================================================================ response

TGeminiResponse::TGeminiResponse(const IFirebaseResponse& Response)
{
    // The response must pass CheckForJSONObj before its body is read; Evaluate then fills every
    // field from that body.
    Response.CheckForJSONObj();
    fContentResponse = Response.GetContentAsJSONObj();
    Evaluate();
}

std::shared_ptr<TGeminiResponse> TGeminiResponse::TransmitError(const QString& Message)
{
    // No body is stored, so RawJSONResult gives null and RawFormatedJSONResult gives the message.
    std::shared_ptr<TGeminiResponse> r(new TGeminiResponse());
    r->fResultState = grsTransmitError;
    r->fFailureDetail = Message;
    return r;
}

void TGeminiResponse::Evaluate()
{
    // The state stays grsParseError unless a candidates array is found. A body without one keeps
    // this state, with the detail set below.
    fResultState = grsParseError;
    const QJsonObject& answer = *fContentResponse;
    try {
        const QJsonValue candidates = answer.value(QLatin1String("candidates"));
        if (candidates.isArray()) {
            fResultState = grsValid;
            for (const QJsonValue& c : candidates.toArray()) {
                const QJsonObject cand = c.toObject();
                TGeminiAIResult result;
                // The parts' texts are kept in order. A part without text adds an empty string, so
                // indexes still line up with the parts.
                for (const QJsonValue& p : cand.value(QLatin1String("content")).toObject().value(kParts).toArray())
                    result.PartText << p.toObject().value(kText).toString();
                result.FinishReason = FinishReasonFromStr(cand.value(QLatin1String("finishReason")).toString());
                // Collects the finish reasons of all candidates, for FinishReasonsCommaSepStr.
                fFinishReasons.Include(result.FinishReason);
                result.Index = cand.value(QLatin1String("index")).toInt();
                for (const QJsonValue& s : cand.value(QLatin1String("safetyRatings")).toArray()) {
                    const QJsonObject rating = s.toObject();
                    // Each rating goes to the slot of its category, and an unknown category lands
                    // in the hcUnspecific slot. Init clears the slot first, so a repeated category
                    // keeps only its last rating.
                    TSafetyRating& r
                        = result.SafetyRatings[HarmCategoryFromStr(rating.value(QLatin1String("category")).toString())];
                    r.Init();
                    r.Probability = SafetyProbabilityFromStr(rating.value(QLatin1String("probability")).toString());
                    r.Severity = SafetyProbabilityFromStr(rating.value(QLatin1String("severity")).toString());
                    r.ProbabilityScore = rating.value(QLatin1String("probabilityScore")).toDouble();
                    r.SeverityScore = rating.value(QLatin1String("severityScore")).toDouble();
                }
                fResults << result;
            }
        } else {
            fFailureDetail = QStringLiteral("No result candidates found");
        }
        const QJsonValue feedback = answer.value(QLatin1String("promptFeedback"));
        // A block reason overrides the state set from the candidates. An unrecognised reason gives
        // grsUnknown with the detail "reason?".
        if (feedback.isObject() && feedback.toObject().contains(QLatin1String("blockReason"))) {
            const QString reason = feedback.toObject().value(QLatin1String("blockReason")).toString();
            if (reason.compare(QLatin1String("SAFETY"), Qt::CaseInsensitive) == 0)
                fResultState = grsBlockedBySafety;
            else if (reason.compare(QLatin1String("OTHER"), Qt::CaseInsensitive) == 0)
                fResultState = grsBlockedbyOtherReason;
            else {
                fResultState = grsUnknown;
                fFailureDetail = reason + QLatin1Char('?');
            }
        }
        const QJsonObject usage = answer.value(QLatin1String("usageMetadata")).toObject();
        // A missing usageMetadata object leaves all three counts at 0.
        fUsageMetaData.PromptTokenCount = usage.value(QLatin1String("promptTokenCount")).toInt();
        fUsageMetaData.GeneratedTokenCount = usage.value(QLatin1String("candidatesTokenCount")).toInt();
        fUsageMetaData.TotalTokenCount = usage.value(QLatin1String("totalTokenCount")).toInt();
        fModelVersion = answer.value(QLatin1String("modelVersion")).toString();
    } catch (const std::exception& e) {
        // Any std::exception raised while reading turns into a parse error carrying its message.
        fResultState = grsParseError;
        fFailureDetail = QString::fromUtf8(e.what());
    }
}

TGeminiAIResult TGeminiResponse::EvalResult(int ResultIndex) const
{
    // With two results, index 2 throws "Result index 2 out of range 0..1"; with none, every index
    // throws, and the message ends in 0..-1.
    if (ResultIndex < 0 || ResultIndex >= fResults.size())
        throw EFirebaseResponse(QStringLiteral("Result index %1 out of range 0..%2")
                                    .arg(ResultIndex)
                                    .arg(static_cast<int>(fResults.size()) - 1));
    return fResults.at(ResultIndex);
}

QString TGeminiResponse::ResultStateStr() const
{
    switch (fResultState) {
    case grsUnknown:
        return QStringLiteral("Unknown");
    case grsTransmitError:
        return QStringLiteral("TransmitError");
    case grsParseError:
        return QStringLiteral("ParseError");
    case grsValid:
        return QStringLiteral("Valid");
    case grsBlockedBySafety:
        return QStringLiteral("BlockedBySafety");
    case grsBlockedbyOtherReason:
        return QStringLiteral("BlockedbyOtherReason");
    }
    // Reached only for a value outside the enum.
    return {};
}

QString TGeminiResponse::FinishReasonsCommaSepStr() const
{
    // Indexed by the enum value from gfrUnknown to gfrOther, so the order must match. Reasons Stop
    // and MaxToken give "Stop,MaxToken" in enum order, whatever order the candidates had.
    static const char* const kNames[] = { "Unknown", "Stop", "MaxToken", "Safety", "Recitation", "Other" };
    QStringList names;
    for (int r = gfrUnknown; r <= gfrOther; ++r)
        if (fFinishReasons.Contains(static_cast<TGeminiAIFinishReason>(r)))
            names << QString::fromLatin1(kNames[r]);
    return names.join(QLatin1Char(','));
}

QString TGeminiResponse::FailureDetail() const
{
    // Only the error states return the stored detail; the blocked states give fixed texts and a
    // valid result gives an empty string.
    switch (fResultState) {
    case grsUnknown:
    case grsTransmitError:
    case grsParseError:
        return fFailureDetail;
    case grsBlockedBySafety:
        return QStringLiteral("Blocked by safety");
    case grsBlockedbyOtherReason:
        return QStringLiteral("Blocked by other reason");
    case grsValid:
        break;
    }
    return {};
}

QString TGeminiResponse::ResultAsMarkDown() const
{
    if (!IsValid())
        return {};
    QString md;
    for (int i = 0; i < fResults.size(); ++i) {
        // The heading, numbered from 1, is written only when there is more than one candidate; a
        // single candidate's text is returned bare.
        if (fResults.size() > 1)
            md += QStringLiteral("# Result candiate %1\r\n").arg(i + 1);
        md += fResults.at(i).ResultAsMarkDown();
    }
    return md;
}

QString TGeminiResponse::ResultAsHTML() const
{
    const QString md = ResultAsMarkDown();
    QString leading;
    static const QString kOpen = QStringLiteral("```html\n");
    // For text opening with "```html" and a newline (any case), the text up to the next fence goes
    // before the page; with no closing fence the rest of the text is used.
    // "```html\n<b>x</b>\n```" gives "<b>x</b>\n".
    if (md.startsWith(kOpen, Qt::CaseInsensitive)) {
        // The model was asked for a page: that part is given as it came.
        const qsizetype end = md.indexOf(QStringLiteral("```"), kOpen.size());
        leading = end < 0 ? md.mid(kOpen.size()) : md.mid(kOpen.size(), end - kOpen.size());
    }
    // The model's text is shown, never interpreted as markup.
    return leading
        + QStringLiteral("<!DOCTYPE html>\n<html>\n<head><meta charset=\"utf-8\"></head>\n<body>\n"
                         "<p><i>The conversion of markdown to HTML is switched off in this build; "
                         "the result is shown unformatted.</i></p>\n"
                         "<p style=\"white-space: pre-wrap\">")
        + md.toHtmlEscaped() + QStringLiteral("</p>\n</body>\n</html>\n");
}

std::optional<QJsonValue> TGeminiResponse::ResultAsJSON() const
{
    // Exactly one candidate is required. Its text is used as GeminiResultPartsText builds it, so
    // several parts arrive as bullet lines.
    CloudAssert(fResults.size() == 1, "Not a single result received");
    QJsonParseError err {};
    const QJsonDocument doc = QJsonDocument::fromJson(fResults.first().ResultAsMarkDown().toUtf8(), &err);
    // Text that is not JSON gives nullopt instead of throwing.
    if (err.error != QJsonParseError::NoError)
        return std::nullopt;
    if (doc.isArray())
        return QJsonValue(doc.array());
    return QJsonValue(doc.object());
}

QJsonValue TGeminiResponse::RawJSONResult() const
{
    // Null when no body was stored, as for a transmit error.
    if (!fContentResponse)
        return QJsonValue(QJsonValue::Null);
    return *fContentResponse;
}

QString TGeminiResponse::RawFormatedJSONResult() const
{
    if (fContentResponse)
        return IndentedJSON(*fContentResponse);
    // Without a body, the failure detail is shown, or "?" when there is none.
    return fFailureDetail.isEmpty() ? QStringLiteral("?") : fFailureDetail;
}

// ================================================================ schema

IGeminiSchemaPtr TGeminiSchema::StringType() { return Create()->SetStringType(); }
// Each factory makes a new schema and sets its kind through the matching setter, returning it for
// chaining.
IGeminiSchemaPtr TGeminiSchema::FloatType() { return Create()->SetFloatType(); }
IGeminiSchemaPtr TGeminiSchema::IntegerType() { return Create()->SetIntegerType(); }
IGeminiSchemaPtr TGeminiSchema::BooleanType() { return Create()->SetBooleanType(); }
IGeminiSchemaPtr TGeminiSchema::EnumType(const QStringList& EnumValues) { return Create()->SetEnumType(EnumValues); }
IGeminiSchemaPtr TGeminiSchema::ArrayType(IGeminiSchemaPtr ArrayElement, int MinItems, int MaxItems)
{
    return Create()->SetArrayType(std::move(ArrayElement), MinItems, MaxItems);
}
IGeminiSchemaPtr TGeminiSchema::ObjectType(
    const TGeminiSchemaItems& RequiredItems, const TGeminiSchemaItems& OptionalItems)
{
    return Create()->SetObjectType(RequiredItems, OptionalItems);
}

// Overwrites any earlier value under the same name.
void TGeminiSchema::Put(const QString& name, const QJsonValue& value) { fSchema.insert(name, value); }

IGeminiSchemaPtr TGeminiSchema::SetType(const QString& type)
{
    Put(QStringLiteral("type"), type);
    return shared_from_this();
}

IGeminiSchemaPtr TGeminiSchema::SetEnumType(const QStringList& EnumValues)
{
    // An enum is sent as a STRING with format "enum" plus the list of allowed values.
    Put(QStringLiteral("type"), QStringLiteral("STRING"));
    Put(QStringLiteral("format"), QStringLiteral("enum"));
    Put(QStringLiteral("enum"), QJsonArray::fromStringList(EnumValues));
    return shared_from_this();
}

IGeminiSchemaPtr TGeminiSchema::SetArrayType(IGeminiSchemaPtr ArrayElement, int MinItems, int MaxItems)
{
    CloudAssert(static_cast<bool>(ArrayElement), "Missing ArrayElement");
    Put(QStringLiteral("type"), QStringLiteral("ARRAY"));
    // The element's JSON is taken out of it, so the element schema is used up here.
    if (const std::optional<QJsonObject> items = ArrayElement->TakeJSON())
        Put(QStringLiteral("items"), *items);
    // A negative MinItems writes no lower bound, and maxItems is written only when it exceeds
    // MinItems. (e, 1, 5) gives both bounds, (e, 2, 2) only minItems 2, and (e, -1, 3) only
    // maxItems 3.
    if (MinItems >= 0)
        Put(QStringLiteral("minItems"), MinItems);
    if (MinItems < MaxItems)
        Put(QStringLiteral("maxItems"), MaxItems);
    return shared_from_this();
}

IGeminiSchemaPtr TGeminiSchema::SetObjectType(
    const TGeminiSchemaItems& RequiredItems, const TGeminiSchemaItems& OptionalItems)
{
    Put(QStringLiteral("type"), QStringLiteral("OBJECT"));
    QJsonObject properties;
    QJsonArray required;
    auto add = [&properties](const QPair<QString, IGeminiSchemaPtr>& item) {
        CloudAssert(static_cast<bool>(item.second), "Missing ArrayElement");
        // Each child's JSON is taken; a child already used elsewhere gives nullopt and is left out
        // of properties.
        if (const std::optional<QJsonObject> json = item.second->TakeJSON())
            properties.insert(item.first, *json);
    };
    // Required names are listed in their given order. A name repeated among the items overwrites
    // its property but can appear twice in "required".
    for (const auto& item : RequiredItems) {
        add(item);
        required.append(item.first);
    }
    for (const auto& item : OptionalItems)
        add(item);
    // "properties" is always written, even when empty; "required" only when some item was
    // required.
    Put(QStringLiteral("properties"), properties);
    if (!required.isEmpty())
        Put(QStringLiteral("required"), required);
    return shared_from_this();
}

IGeminiSchemaPtr TGeminiSchema::SetDescription(const QString& Description)
{
    Put(QStringLiteral("description"), Description);
    return shared_from_this();
}

IGeminiSchemaPtr TGeminiSchema::SetNullable(bool IsNullable)
{
    Put(QStringLiteral("nullable"), IsNullable ? QStringLiteral("true") : QStringLiteral("false"));
    return shared_from_this();
}

std::optional<QJsonObject> TGeminiSchema::TakeJSON()
{
    // One-shot: the first call hands over the schema and leaves an empty object; every later call
    // gives nullopt. That is why a schema nested into two parents appears only in the first.
    if (fTaken)
        return std::nullopt;
    fTaken = true;
    return std::exchange(fSchema, QJsonObject());
}

} // namespace hl
