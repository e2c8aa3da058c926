// The generative AI client against the loopback fake. The answers in
// tests/data/cloud/gemini_*.json are written after the Gemini API reference
// v1beta (models.list, models.get, models.generateContent with
// GenerateContentResponse, models.countTokens).
#include "aitest.h"
#include "cloud/configuration.h"
#include "cloud/geminiai.h"
#include "cloud/pagetokens.h"
#include "cloudtest.h"

#include <QBuffer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>

using namespace hl;
using namespace hl::test;

namespace {

// Serves a stored JSON answer read by CloudData, with the given status and a JSON content type.
TFakeResponse DataAnswer(const QString& name, int status = 200)
{
    return TFakeResponse::Text(CloudData(name), status, "application/json; charset=UTF-8");
}

// Returns the ECloudError message raised by f, or a marker text when nothing is raised, so a
// missing exception shows up as a failed comparison.
QString AssertionText(const std::function<void()>& f)
{
    try {
        f();
    } catch (const ECloudError& e) {
        return e.Message();
    }
    return QStringLiteral("<nothing raised>");
}

class GeminiTest : public ::testing::Test {
protected:
    // The error the asynchronous model list ends with; it gives no list then.
    QString ListError()
    {
        QString error;
        bool nullList = false;
        ai->FetchListOfModels([&](const QStringList* models, const QString& err) {
            nullList = models == nullptr;
            error = err;
        });
        EXPECT_TRUE(QTest::qWaitFor([&] { return !error.isEmpty(); }, 30000));
        EXPECT_TRUE(nullList);
        return error;
    }

    TCloudFake fake;
    // Key K and model m; the base URL ends in /v1beta, and the request targets show the key
    // travelling as a query parameter.
    std::shared_ptr<TGeminiAI> ai
        = std::make_shared<TGeminiAI>(QStringLiteral("K"), QStringLiteral("m"), fake.BaseURL() + "/v1beta");
};

// Builds a response from a stored 200 answer, without any network.
std::shared_ptr<TGeminiResponse> ResponseOf(const QString& dataFile)
{
    TFirebaseResponse resp(THttpAnswer { 200, QStringLiteral("OK"), {}, CloudData(dataFile) });
    return std::make_shared<TGeminiResponse>(resp);
}

} // namespace

TEST_F(GeminiTest, GenerateByPromptSendsThePublishedPathAndBody)
{
    fake.Enqueue(DataAnswer(QStringLiteral("gemini_generate_two_candidates.json")));
    IGeminiAIResponsePtr r = ai->GenerateContentByPromptSynchronous(QStringLiteral("Write a poem"));
    const TFakeRequest req = fake.LastRequest();
    // The key goes only into the query, with no Authorization header, and the prompt-only body has
    // no role key, unlike bodies built with TGeminiAIRequest.
    EXPECT_EQ(req.Method, "POST");
    EXPECT_EQ(req.Target, "/v1beta/models/m:generateContent?key=K");
    EXPECT_FALSE(req.HasHeader("Authorization"));
    EXPECT_EQ(req.Body, R"({"contents":[{"parts":[{"text":"Write a poem"}]}]})");
    EXPECT_TRUE(r->IsValid());
    EXPECT_EQ(r->ModelVersion(), QStringLiteral("gemini-1.5-flash-001"));
    EXPECT_EQ(r->UsageMetaData().PromptTokenCount, 7);
    EXPECT_EQ(r->UsageMetaData().GeneratedTokenCount, 12);
    // The usage numbers come from the answer's metadata: 7 prompt tokens plus 12 generated make
    // 19.
    EXPECT_EQ(r->UsageMetaData().TotalTokenCount, 19);
}

TEST_F(GeminiTest, WithoutModelGenerationAndCountRaise)
{
    // With no model, generation raises before sending, in both the synchronous and the
    // asynchronous form, while the count returns 0, reports the text through err and clears
    // cached; no request reaches the fake.
    ai->SetModel({});
    EXPECT_EQ(AssertionText([&] { ai->GenerateContentByPromptSynchronous(QStringLiteral("x")); }),
        QStringLiteral("SetModel first"));
    EXPECT_EQ(
        AssertionText([&] { ai->GenerateContentByPrompt(QStringLiteral("x"), {}); }), QStringLiteral("SetModel first"));
    QString err;
    int cached = 7;
    EXPECT_EQ(ai->CountTokenOfPromptSynchronous(QStringLiteral("x"), err, cached), 0);
    EXPECT_EQ(err, QStringLiteral("SetModel first"));
    EXPECT_EQ(cached, 0);
    EXPECT_EQ(fake.RequestCount(), 0);
}

TEST_F(GeminiTest, TwoCandidatesWithTheirFinishReasonsAndSafetyScores)
{
    auto r = ResponseOf(QStringLiteral("gemini_generate_two_candidates.json"));
    ASSERT_EQ(r->NumberOfResults(), 2);
    EXPECT_EQ(r->ResultState(), grsValid);
    EXPECT_EQ(r->ResultStateStr(), QStringLiteral("Valid"));
    // The finish reasons of all candidates are joined with commas in candidate order.
    EXPECT_EQ(r->FinishReasonsCommaSepStr(), QStringLiteral("Stop,MaxToken"));
    // Each candidate gets a heading spelled "candiate" followed by \r\n; the first text has no
    // trailing line break, so the second heading follows it directly.
    EXPECT_EQ(r->ResultAsMarkDown(),
        QStringLiteral("# Result candiate 1\r\nRoses are red"
                       "# Result candiate 2\r\n- Violets are\r\n- blue\r\n"));
    EXPECT_EQ(r->FailureDetail(), QString());
    const TGeminiAIResult first = r->EvalResult(0);
    // SafetyRatings is indexed by harm category, each entry holding probability and severity both
    // as a level and as a score.
    const TSafetyRating hate = first.SafetyRatings[hcHateSpeech];
    EXPECT_EQ(hate.Probability, spLow);
    EXPECT_EQ(hate.Severity, spMedium);
    EXPECT_DOUBLE_EQ(hate.ProbabilityScore, 0.125);
    EXPECT_DOUBLE_EQ(hate.SeverityScore, 0.375);
    EXPECT_EQ(first.SafetyRatings[hcDangerousContent].Probability, spHigh); // letter case is free
    // A category missing from the answer reads as spUnknown.
    EXPECT_EQ(first.SafetyRatings[hcCivicIntegrity].Probability, spUnknown);
    EXPECT_EQ(r->EvalResult(1).Index, 1);
    // With two candidates the valid range is 0..1, so index 2 raises with that range in the text.
    EXPECT_EQ(AssertionText([&] { r->EvalResult(2); }), QStringLiteral("Result index 2 out of range 0..1"));
    // ResultAsJSON needs exactly one candidate, so with two it raises.
    EXPECT_EQ(AssertionText([&] { r->ResultAsJSON(); }), QStringLiteral("Not a single result received"));
    // The formatted raw answer uses four-space indentation.
    EXPECT_TRUE(r->RawFormatedJSONResult().contains(QStringLiteral("\n    \"candidates\": [")));
}

TEST_F(GeminiTest, BlockedPrompt)
{
    // A blocked prompt has no candidates, so the markdown is empty and the count is 0, but the
    // usage metadata is still read.
    auto r = ResponseOf(QStringLiteral("gemini_generate_blocked.json"));
    EXPECT_EQ(r->ResultState(), grsBlockedBySafety);
    EXPECT_FALSE(r->IsValid());
    EXPECT_EQ(r->ResultStateStr(), QStringLiteral("BlockedBySafety"));
    EXPECT_EQ(r->FailureDetail(), QStringLiteral("Blocked by safety"));
    EXPECT_EQ(r->ResultAsMarkDown(), QString());
    EXPECT_EQ(r->NumberOfResults(), 0);
    EXPECT_EQ(r->UsageMetaData().PromptTokenCount, 9);
}

TEST_F(GeminiTest, BlockReasonsAndMissingCandidates)
{
    struct TCase {
        const char* answer;
        TGeminiAIResultState state;
        const char* detail;
    };
    // An unknown block reason gives grsUnknown with the raw reason and a question mark; an answer
    // with neither candidates nor prompt feedback is a parse error.
    const TCase cases[] = {
        { R"({"promptFeedback":{"blockReason":"OTHER"}})", grsBlockedbyOtherReason, "Blocked by other reason" },
        { R"({"promptFeedback":{"blockReason":"PROHIBITED_CONTENT"}})", grsUnknown, "PROHIBITED_CONTENT?" },
        { R"({"usageMetadata":{}})", grsParseError, "No result candidates found" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.answer);
        TFirebaseResponse resp(THttpAnswer { 200, QStringLiteral("OK"), {}, c.answer });
        TGeminiResponse r(resp);
        EXPECT_EQ(r.ResultState(), c.state);
        EXPECT_EQ(r.FailureDetail(), QString::fromLatin1(c.detail));
    }
}

TEST_F(GeminiTest, ResultAsJSONAndHTML)
{
    TFirebaseResponse json(THttpAnswer { 200, QStringLiteral("OK"), {},
        R"({"candidates":[{"content":{"parts":[{"text":"{\"a\": 1}"}]},"finishReason":"STOP"}]})" });
    // The single candidate's text is itself parsed as JSON.
    const auto v = TGeminiResponse(json).ResultAsJSON();
    ASSERT_TRUE(v.has_value());
    EXPECT_EQ(v->toObject().value(QStringLiteral("a")).toInt(), 1);

    TFirebaseResponse html(THttpAnswer { 200, QStringLiteral("OK"), {},
        R"({"candidates":[{"content":{"parts":[{"text":"```HTML\n<b>x</b>\n```\n<script>alert(1)</script>"}]}}]})" });
    // Text that is not JSON gives an empty optional rather than an exception.
    TGeminiResponse r(html);
    EXPECT_FALSE(r.ResultAsJSON().has_value());
    const QString page = r.ResultAsHTML();
    // The fenced HTML is put in front of the page as it stands, and the rest of the text follows
    // inside the page, escaped.
    EXPECT_TRUE(page.startsWith(QStringLiteral("<b>x</b>\n<!DOCTYPE html>"))) << page.toStdString();
    // The model's text inside the page is shown as text, never run.
    EXPECT_FALSE(page.contains(QStringLiteral("<script>")));
    EXPECT_TRUE(page.contains(QStringLiteral("&lt;script&gt;alert(1)&lt;/script&gt;")));
}

TEST_F(GeminiTest, ModelParameterRanges)
{
    auto req = TGeminiAIRequest::Create();
    // Temperature and TopP must lie in 0..1, and the message prints the value with six decimals.
    EXPECT_EQ(AssertionText([&] { req->ModelParameter(1.5, 0.5, 100, 3); }),
        QStringLiteral("Temperatur out of range 0..1: 1.500000"));
    EXPECT_EQ(AssertionText([&] { req->ModelParameter(0.5, -0.1, 100, 3); }),
        QStringLiteral("TopP out of range 0..1: -0.100000"));
    // A rejected call leaves no generationConfig behind.
    EXPECT_FALSE(req->RequestBody().contains(QStringLiteral("generationConfig")));
    // The bounds 0 and 1 are accepted, so the range is inclusive, and a second valid call replaces
    // all four values of the first.
    req->ModelParameter(0, 1, 100, 3);
    req->ModelParameter(1, 0, 200, 4);
    const QJsonObject cfg = req->RequestBody().value(QStringLiteral("generationConfig")).toObject();
    EXPECT_EQ(cfg.value(QStringLiteral("temperature")).toDouble(), 1.0);
    EXPECT_EQ(cfg.value(QStringLiteral("topP")).toDouble(), 0.0);
    EXPECT_EQ(cfg.value(QStringLiteral("maxOutputTokens")).toInt(), 200);
    EXPECT_EQ(cfg.value(QStringLiteral("topK")).toInt(), 4);
}

TEST_F(GeminiTest, RequestBuildingAndConversation)
{
    auto req = TGeminiAIRequest::Create();
    QBuffer media;
    media.setData(QByteArray(100, '\xff'));
    media.open(QIODevice::ReadOnly);
    media.seek(50); // read from the start whatever the position
    // Each setter returns the request, so calls chain; the setting for hcUnspecific leaves no
    // entry in safetySettings, where only harassment appears.
    req->PromptWithMediaData(QStringLiteral("What is this?"), QStringLiteral("image/png"), &media)
        ->SetStopSequences({ QStringLiteral("END") })
        ->SetSafety(hcHarassment, sblOnlyHigh)
        ->SetSafety(hcUnspecific, sblNone);
    // A part holds one prompt, so a second Prompt before the turn ends raises.
    EXPECT_EQ(AssertionText([&] { req->Prompt(QStringLiteral("again")); }),
        QStringLiteral("Gemini AI support only one prompt per part"));
    const QByteArray body = QJsonDocument(req->RequestBody()).toJson(QJsonDocument::Compact);
    // The expected data is the whole 100 bytes, from byte 0 on, encoded as 136 base64 characters
    // (34 groups of 4), which toBase64 writes without line breaks.
    const QByteArray b64 = QByteArray(100, '\xff').toBase64();
    // QJsonObject sorts keys, hence data before mime_type and contents before generationConfig;
    // the parts keep the text first and the media second.
    EXPECT_EQ(body,
        R"({"contents":[{"parts":[{"text":"What is this?"},{"inline_data":{"data":")" + b64
            + R"(","mime_type":"image/png"}}],"role":"user"}],"generationConfig":{"stopSequences":["END"]},)"
              R"("safetySettings":[{"category":"HARM_CATEGORY_HARASSMENT","threshold":"BLOCK_ONLY_HIGH"}]})");
    EXPECT_FALSE(b64.contains('\n'));

    // The answer is added as a model turn and the question as a new user turn, giving three
    // contents entries.
    req->AddAnswerForNextRequest(QStringLiteral("A cat"));
    req->AddQuestionForNextRequest(QStringLiteral("Which colour?"));
    const QJsonArray contents = req->RequestBody().value(QStringLiteral("contents")).toArray();
    ASSERT_EQ(contents.size(), 3);
    EXPECT_EQ(contents.at(1).toObject().value(QStringLiteral("role")).toString(), QStringLiteral("model"));
    EXPECT_EQ(contents.at(2).toObject().value(QStringLiteral("parts")).toArray().at(0).toObject().value("text"),
        QStringLiteral("Which colour?"));

    auto clone = TGeminiAIRequest::Create();
    // Only the conversation is copied; generation config and safety settings are left out.
    clone->CloneWithoutCfgAndSettings(req);
    const QJsonObject cloned = clone->RequestBody();
    EXPECT_FALSE(cloned.contains(QStringLiteral("generationConfig")));
    EXPECT_FALSE(cloned.contains(QStringLiteral("safetySettings")));
    EXPECT_EQ(cloned.value(QStringLiteral("contents")), req->RequestBody().value(QStringLiteral("contents")));
    // The clone's current parts are the last turn's: it holds a prompt already.
    EXPECT_EQ(AssertionText([&] { clone->Prompt(QStringLiteral("more")); }),
        QStringLiteral("Gemini AI support only one prompt per part"));
}

TEST_F(GeminiTest, SchemaBuilding)
{
    struct TCase {
        int minItems, maxItems;
        bool hasMin, hasMax;
    };
    // A negative bound is left out and 0 is kept for minItems; the 1..1 row shows that a maxItems
    // equal to minItems is left out too.
    const TCase cases[]
        = { { 1, 1, true, false }, { -1, 5, false, true }, { 0, 3, true, true }, { -1, -1, false, false } };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.minItems << ".." << c.maxItems);
        const QJsonObject s
            = *TGeminiSchema::ArrayType(TGeminiSchema::StringType(), c.minItems, c.maxItems)->TakeJSON();
        EXPECT_EQ(s.value(QStringLiteral("type")).toString(), QStringLiteral("ARRAY"));
        EXPECT_EQ(s.value(QStringLiteral("items")).toObject().value(QStringLiteral("type")).toString(),
            QStringLiteral("STRING"));
        EXPECT_EQ(s.contains(QStringLiteral("minItems")), c.hasMin);
        EXPECT_EQ(s.contains(QStringLiteral("maxItems")), c.hasMax);
    }
    // An array schema needs an element schema and raises on null.
    EXPECT_EQ(AssertionText([] { TGeminiSchema::ArrayType(nullptr); }), QStringLiteral("Missing ArrayElement"));

    // The first list holds required properties and the second optional ones; only the first list's
    // names go into required. nullable is written as the string "true", and EnumType is a STRING
    // with format enum.
    const QJsonObject obj
        = *TGeminiSchema::ObjectType({ { QStringLiteral("name"), TGeminiSchema::StringType()->SetDescription("who") } },
            { { QStringLiteral("age"), TGeminiSchema::IntegerType()->SetNullable(true) },
                { QStringLiteral("kind"), TGeminiSchema::EnumType({ "a", "b" }) } })
               ->TakeJSON();
    EXPECT_EQ(QJsonDocument(obj).toJson(QJsonDocument::Compact),
        R"({"properties":{"age":{"nullable":"true","type":"INTEGER"},)"
        R"("kind":{"enum":["a","b"],"format":"enum","type":"STRING"},)"
        R"("name":{"description":"who","type":"STRING"}},"required":["name"],"type":"OBJECT"})");
    // With no required properties the required key is omitted rather than written empty.
    EXPECT_FALSE(TGeminiSchema::ObjectType({})->TakeJSON()->contains(QStringLiteral("required")));
}

TEST_F(GeminiTest, ASchemaServesOnce)
{
    IGeminiSchemaPtr element = TGeminiSchema::FloatType();
    // TakeJSON hands over a schema's JSON once: the element's JSON goes into the first array, so
    // the second array finds none and has no items, and every use needs a schema built afresh.
    const QJsonObject first = *TGeminiSchema::ArrayType(element)->TakeJSON();
    const QJsonObject second = *TGeminiSchema::ArrayType(element)->TakeJSON();
    EXPECT_TRUE(first.contains(QStringLiteral("items")));
    EXPECT_FALSE(second.contains(QStringLiteral("items")));

    IGeminiSchemaPtr answer = TGeminiSchema::BooleanType();
    auto r1 = TGeminiAIRequest::Create();
    auto r2 = TGeminiAIRequest::Create();
    r1->SetJSONResponseSchema(answer);
    // The same holds for a response schema shared by two requests: only the first gets
    // response_schema, though both get the JSON mime type.
    r2->SetJSONResponseSchema(answer);
    const QJsonObject c1 = r1->RequestBody().value(QStringLiteral("generationConfig")).toObject();
    const QJsonObject c2 = r2->RequestBody().value(QStringLiteral("generationConfig")).toObject();
    EXPECT_EQ(c1.value(QStringLiteral("response_mime_type")).toString(), QStringLiteral("application/json"));
    EXPECT_EQ(c1.value(QStringLiteral("response_schema")).toObject().value(QStringLiteral("type")).toString(),
        QStringLiteral("BOOLEAN"));
    EXPECT_FALSE(c2.contains(QStringLiteral("response_schema")));
}

TEST_F(GeminiTest, ModelListFollowsEveryPageAndFillsTheCache)
{
    fake.Enqueue(DataAnswer(QStringLiteral("gemini_models_page1.json")));
    fake.Enqueue(DataAnswer(QStringLiteral("gemini_models_page2.json")));
    // The list is replaced, not appended to, so the stale entry disappears.
    QStringList names { QStringLiteral("stale") };
    ai->FetchListOfModelsSynchronous(names);
    EXPECT_EQ(names, QStringList({ "gemini-1.5-flash", "gemini-1.5-pro", "text-embedding-004" }));
    const QList<TFakeRequest> reqs = fake.Requests();
    ASSERT_EQ(reqs.size(), 2);
    // The first page goes out with the key only; the second carries the first page's nextPageToken
    // as pageToken, with the key again.
    EXPECT_EQ(reqs.at(0).Target, "/v1beta/models?key=K");
    EXPECT_EQ(reqs.at(1).Path(), "/v1beta/models");
    EXPECT_EQ(reqs.at(1).QueryValue(QStringLiteral("pageToken")), QStringLiteral("Ch1tb2RlbHMvZ2VtaW5pLTEuNS1wcm8="));
    EXPECT_EQ(reqs.at(1).QueryValue(QStringLiteral("key")), QStringLiteral("K"));

    // Details of a listed model come from the cache, without a request.
    const TGeminiModelDetails d = ai->FetchModelDetailsSynchronous(QStringLiteral("gemini-1.5-flash"));
    EXPECT_EQ(d.ModelFullName, QStringLiteral("models/gemini-1.5-flash"));
    EXPECT_EQ(d.InputTokenLimit, 1000000);
    EXPECT_DOUBLE_EQ(d.TopP, 0.95);
    EXPECT_EQ(d.SupportedGenerationMethods, QStringList({ "generateContent", "countTokens" }));
    bool called = false;
    ai->FetchModelDetails(QStringLiteral("gemini-1.5-pro"), [&](const TGeminiModelDetails& det, const QString& err) {
        called = true;
        EXPECT_EQ(det.DisplayName, QStringLiteral("Gemini 1.5 Pro"));
        EXPECT_EQ(det.TopK, 0); // missing member: cleared value
        EXPECT_TRUE(err.isEmpty());
    });
    // A cached entry calls the callback before FetchModelDetails returns, which is why no wait is
    // needed.
    EXPECT_TRUE(called);
    // Both detail lookups came from the cache, leaving the count at the two list pages.
    EXPECT_EQ(fake.RequestCount(), 2);
}

TEST_F(GeminiTest, AsynchronousModelListOverTwoPages)
{
    fake.Enqueue(DataAnswer(QStringLiteral("gemini_models_page1.json")));
    fake.Enqueue(DataAnswer(QStringLiteral("gemini_models_page2.json")));
    QStringList got;
    int calls = 0;
    // A single callback on the GUI thread after the last page, holding the models of both pages.
    ai->FetchListOfModels([&](const QStringList* models, const QString& err) {
        HL_EXPECT_GUI_THREAD();
        ++calls;
        ASSERT_NE(models, nullptr);
        EXPECT_TRUE(err.isEmpty());
        got = *models;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return calls > 0; }, 30000));
    EXPECT_EQ(got.size(), 3);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(fake.RequestCount(), 2);
}

TEST_F(GeminiTest, FailedListPageGivesNoListAndTheMessage)
{
    fake.Enqueue(DataAnswer(QStringLiteral("gemini_models_page1.json")));
    // When the second page fails, the callback gets a null list and the service's message instead
    // of the first page's models.
    fake.Enqueue(TFakeResponse::Error(403, QStringLiteral("API key not valid")));
    const QString error = ListError();
    EXPECT_TRUE(error.contains(QStringLiteral("API key not valid"))) << error.toStdString();

    fake.Enqueue(DataAnswer(QStringLiteral("gemini_models_page1.json")));
    fake.Enqueue(TFakeResponse::Error(403, QStringLiteral("API key not valid")));
    QStringList names;
    ai->FetchListOfModelsSynchronous(names);
    // The synchronous form likewise ends with an empty list when any page fails.
    EXPECT_TRUE(names.isEmpty()); // never a list cut short
}

TEST_F(GeminiTest, ModelDetailsAreFetchedOnceAndCached)
{
    fake.Enqueue(DataAnswer(QStringLiteral("gemini_model_get.json")));
    TGeminiModelDetails got;
    bool done = false;
    // The first lookup of a model that was not listed goes to models.get, and its answer is
    // cached.
    ai->FetchModelDetails(QStringLiteral("gemini-2.0-flash"), [&](const TGeminiModelDetails& d, const QString&) {
        got = d;
        done = true;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
    EXPECT_EQ(fake.LastRequest().Target, "/v1beta/models/gemini-2.0-flash?key=K");
    EXPECT_EQ(got.OutputTokenLimit, 8192);
    EXPECT_DOUBLE_EQ(got.MaxTemperature, 2.0);
    // The synchronous lookup of the same model is answered from the cache, leaving one request in
    // all.
    EXPECT_EQ(ai->FetchModelDetailsSynchronous(QStringLiteral("gemini-2.0-flash")).Version, QStringLiteral("2.0"));
    EXPECT_EQ(fake.RequestCount(), 1);

    fake.Enqueue(TFakeResponse::Error(404, QStringLiteral("not found")));
    // A failed lookup gives empty details, with an empty ModelFullName, rather than an exception.
    EXPECT_EQ(ai->FetchModelDetailsSynchronous(QStringLiteral("nope")).ModelFullName, QString());
}

TEST_F(GeminiTest, DroppedConnection)
{
    // The process-wide time-out is lowered while the fake drops connections, and set back to 60 s
    // at the end of the test.
    TFirebaseRequest::SetTransferTimeout(std::chrono::milliseconds(2000));
    fake.Enqueue(TFakeResponse::Drop());
    IGeminiAIResponsePtr sync = ai->GenerateContentByPromptSynchronous(QStringLiteral("x"));
    EXPECT_EQ(sync->ResultState(), grsTransmitError);
    EXPECT_FALSE(sync->FailureDetail().isEmpty());
    // With no answer there is no raw JSON, and the formatted form falls back to the failure text.
    EXPECT_TRUE(sync->RawJSONResult().isNull());
    EXPECT_EQ(sync->RawFormatedJSONResult(), sync->FailureDetail());

    fake.Enqueue(TFakeResponse::Drop());
    IGeminiAIResponsePtr async;
    ai->GenerateContentByPrompt(QStringLiteral("x"), [&](IGeminiAIResponsePtr r) {
        HL_EXPECT_GUI_THREAD();
        async = r;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return async != nullptr; }, 30000));
    EXPECT_EQ(async->ResultState(), grsTransmitError);
    EXPECT_EQ(async->ResultStateStr(), QStringLiteral("TransmitError"));

    fake.Enqueue(TFakeResponse::Drop());
    QString err;
    int prompt = -1, cached = -1;
    // A failed asynchronous count reports zero for both counts with a non-empty error.
    ai->CountTokenOfPrompt(QStringLiteral("x"), [&](int p, int c, const QString& e) {
        prompt = p;
        cached = c;
        err = e;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !err.isEmpty(); }, 30000));
    EXPECT_EQ(prompt, 0);
    EXPECT_EQ(cached, 0);

    fake.Enqueue(TFakeResponse::Drop());
    QString syncErr;
    int syncCached = 3;
    // The synchronous count returns 0 and clears cached on a dropped connection.
    EXPECT_EQ(ai->CountTokenOfPromptSynchronous(QStringLiteral("x"), syncErr, syncCached), 0);
    EXPECT_FALSE(syncErr.isEmpty());
    EXPECT_EQ(syncCached, 0);
    TFirebaseRequest::SetTransferTimeout(std::chrono::seconds(60));
}

TEST_F(GeminiTest, TokenCounts)
{
    fake.Enqueue(DataAnswer(QStringLiteral("gemini_count_tokens.json")));
    QString err = QStringLiteral("old");
    int cached = 0;
    // 31 is totalTokens and 5 is cachedContentTokenCount from the stored answer; err is cleared
    // from its earlier value.
    EXPECT_EQ(ai->CountTokenOfPromptSynchronous(QStringLiteral("How many?"), err, cached), 31);
    EXPECT_EQ(cached, 5);
    EXPECT_TRUE(err.isEmpty());
    EXPECT_EQ(fake.LastRequest().Target, "/v1beta/models/m:countTokens?key=K");

    auto req = TGeminiAIRequest::Create();
    req->Prompt(QStringLiteral("Hi"));
    // An answer without cachedContentTokenCount gives a cached count of 0.
    fake.Enqueue(TFakeResponse::Json(QJsonObject { { QStringLiteral("totalTokens"), 2 } }));
    int total = -1;
    ai->CountTokenOfRequest(req, [&](int p, int c, const QString& e) {
        total = p;
        cached = c;
        err = e;
    });
    ASSERT_TRUE(QTest::qWaitFor([&] { return total >= 0; }, 30000));
    EXPECT_EQ(total, 2);
    EXPECT_EQ(cached, 0);
    // a request is counted whole, as the request the service documents for it
    EXPECT_EQ(fake.LastRequest().Body,
        R"({"generateContentRequest":{"contents":[{"parts":[{"text":"Hi"}],"role":"user"}],"model":"models/m"}})");
}

TEST_F(GeminiTest, ACountSendsContentsOrTheWholeRequestUnderItsOwnName)
{
    auto req = TGeminiAIRequest::Create();
    req->Prompt(QStringLiteral("Hi"));
    req->ModelParameter(0.5, 0.9, 100, 10);
    // A handler answers every request the same way, so any number of counts can be sent.
    fake.AddHandler([](const TFakeRequest&) -> std::optional<TFakeResponse> {
        return TFakeResponse::Json(QJsonObject { { QStringLiteral("totalTokens"), 3 } });
    });
    QString err;
    int cached = 0;
    ai->CountTokenOfPromptSynchronous(QStringLiteral("How many?"), err, cached);
    QJsonObject sent = fake.LastRequest().Json().toObject();
    // A prompt count sends only contents.
    EXPECT_EQ(sent.keys(), QStringList { "contents" });

    // A request count wraps the whole request, generation config included, under
    // generateContentRequest, with the model given as models/m.
    EXPECT_EQ(ai->CountTokenOfRequestSynchronous(req, err, cached), 3) << err.toStdString();
    sent = fake.LastRequest().Json().toObject();
    EXPECT_EQ(sent.keys(), QStringList { "generateContentRequest" });
    const QJsonObject inner = sent.value("generateContentRequest").toObject();
    EXPECT_EQ(inner.value("model").toString(), QStringLiteral("models/m"));
    EXPECT_EQ(inner.value("contents"), req->RequestBody().value("contents"));
    EXPECT_EQ(inner.value("generationConfig"), req->RequestBody().value("generationConfig"));
    EXPECT_FALSE(inner.value("generationConfig").isUndefined());
}

TEST_F(GeminiTest, ACountWithoutAWholeTotalIsAnErrorWithTheAnswer)
{
    // None of these answers holds a whole, non-negative total within int range: one is missing,
    // one is a string, 1e12 is above 2147483647, one is a fraction, one is negative, and the last
    // has a non-numeric cached count.
    const char* answers[] = {
        R"({})",
        R"({"totalTokens":"12"})",
        R"({"totalTokens":1e12})",
        R"({"totalTokens":1.5})",
        R"({"totalTokens":-3})",
        R"({"totalTokens":12,"cachedContentTokenCount":"x"})",
    };
    for (const char* answer : answers) {
        SCOPED_TRACE(answer);
        fake.Enqueue(TFakeResponse::Text(answer, 200, "application/json"));
        QString err;
        int cached = 7;
        // The synchronous form returns 0, clears cached and quotes the raw answer in the error;
        // the asynchronous form below must do the same.
        EXPECT_EQ(ai->CountTokenOfPromptSynchronous(QStringLiteral("x"), err, cached), 0);
        EXPECT_EQ(cached, 0);
        EXPECT_TRUE(err.contains(QString::fromLatin1(answer))) << err.toStdString();

        fake.Enqueue(TFakeResponse::Text(answer, 200, "application/json"));
        QString asyncErr;
        int total = -1;
        ai->CountTokenOfPrompt(QStringLiteral("x"), [&](int p, int, const QString& e) {
            total = p;
            asyncErr = e;
        });
        ASSERT_TRUE(QTest::qWaitFor([&] { return total >= 0; }, 30000));
        EXPECT_EQ(total, 0);
        EXPECT_TRUE(asyncErr.contains(QString::fromLatin1(answer))) << asyncErr.toStdString();
    }
}

TEST_F(GeminiTest, AModelListWhoseServerRepeatsItsPageTokenEndsWithAnError)
{
    // every page after the first names itself as the next one
    const QByteArray again = R"({"models":[{"name":"models/x"}],"nextPageToken":"Ch1tb2RlbHMvZ2VtaW5pLTEuNS1wcm8="})";
    // The stored first page supplies the token, and from then on the handler returns a page that
    // names that token again, so the listing stops after the second request.
    fake.Enqueue(DataAnswer(QStringLiteral("gemini_models_page1.json")));
    fake.AddHandler([again](const TFakeRequest&) -> std::optional<TFakeResponse> {
        return TFakeResponse::Text(again, 200, "application/json");
    });
    const QString error = ListError();
    EXPECT_TRUE(error.contains(QStringLiteral("repeated the page token"))) << error.toStdString();
    EXPECT_EQ(fake.RequestCount(), 2);

    // The synchronous form runs two more requests, for four in all, clears the stale names and
    // writes the same message to the log.
    fake.Enqueue(DataAnswer(QStringLiteral("gemini_models_page1.json")));
    TLogLines log;
    QStringList names { QStringLiteral("stale") };
    ai->FetchListOfModelsSynchronous(names);
    EXPECT_TRUE(names.isEmpty());
    EXPECT_EQ(fake.RequestCount(), 4);
    EXPECT_TRUE(log.Get().join('|').contains(QStringLiteral("repeated the page token")));
}

TEST(PageTokens, ARepeatedTokenOrTooManyPagesEndTheListing)
{
    struct TCase {
        const char* name;
        QStringList tokens; // the next-page token of each page in turn
        int maxPages;
        int endsAt; // index of the page whose token ends the listing, -1: none
        const char* error;
    };
    const TCase cases[] = {
        { "the last page has no token", { "a", "b", "" }, 10, -1, "" },
        { "a token given twice", { "a", "b", "a" }, 10, 2, "repeated the page token \"a\"" },
        { "the same token at once", { "a", "a" }, 10, 1, "repeated" },
        { "more pages than allowed", { "a", "b", "c", "d" }, 3, 2, "more than 3 pages" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        // "List" is the name that prefixes each error, and maxPages caps the number of pages.
        TPageTokens pages(QStringLiteral("List"), c.maxPages);
        int endedAt = -1;
        QString error;
        // The loop stops at the first error; an empty token ends the listing without one.
        for (int i = 0; i < c.tokens.size() && endedAt < 0; ++i) {
            // With a cap of 3, the token of the third page (index 2) is refused, because following
            // it would fetch a fourth page.
            error = pages.Next(c.tokens[i]);
            if (!error.isEmpty())
                endedAt = i;
        }
        EXPECT_EQ(endedAt, c.endsAt);
        // Every text contains the empty string, so rows without an error check only endedAt here.
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.error))) << error.toStdString();
        if (endedAt >= 0) {
            EXPECT_TRUE(error.startsWith(QStringLiteral("List: ")));
        }
    }
}

TEST_F(GeminiTest, FailuresWithoutCallbackAreLogged)
{
    TLogLines log;
    fake.Enqueue(TFakeResponse::Error(400, QStringLiteral("bad key")));
    // Empty callbacks are allowed; a failure then goes to the log, naming the handler and the
    // request.
    ai->FetchListOfModels({});
    fake.Enqueue(TFakeResponse::Error(400, QStringLiteral("bad model")));
    ai->FetchModelDetails(QStringLiteral("x"), {});
    fake.Enqueue(TFakeResponse::Error(400, QStringLiteral("bad prompt")));
    ai->GenerateContentByPrompt(QStringLiteral("p"), {});
    auto logged = [&](const QString& text) {
        for (const QString& l : log.Get())
            if (l.contains(text))
                return true;
        return false;
    };
    ASSERT_TRUE(QTest::qWaitFor(
        [&] {
            return logged(QStringLiteral("Gemini.OnFetchModelsResponse Firebase failure in Gemini.Get.Models: bad key"))
                && logged(
                    QStringLiteral("Gemini.OnFetchModelDetailResponse Firebase failure in Gemini.Get.Model: bad model"))
                && logged(QStringLiteral(
                    "Gemini.OnGenerateContentResponse Firebase failure in Gemini.generate.Content: bad prompt"));
        },
        30000))
        << log.Get().join('\n').toStdString();
}

TEST_F(GeminiTest, HarmCategoryAndBlockLevelTexts)
{
    // hcUnspecific maps to "?"; medical advice maps to a name without the _ADVICE ending.
    EXPECT_EQ(HarmCategoryToStr(hcUnspecific), QStringLiteral("?"));
    EXPECT_EQ(HarmCategoryToStr(hcMedicalAdvice), QStringLiteral("HARM_CATEGORY_MEDICAL"));
    // Each real category survives the round trip through its name, even in lower case, so FromStr
    // ignores letter case.
    for (int c = hcHateSpeech; c < kHarmCategoryCount; ++c) {
        const auto cat = static_cast<THarmCategory>(c);
        EXPECT_EQ(HarmCategoryFromStr(HarmCategoryToStr(cat).toLower()), cat);
    }
    // An unknown name maps to hcUnspecific instead of raising.
    EXPECT_EQ(HarmCategoryFromStr(QStringLiteral("HARM_CATEGORY_NEW")), hcUnspecific);
    EXPECT_EQ(SafetyBlockLevelToStr(sblMediumAndAbove), QStringLiteral("BLOCK_MEDIUM_AND_ABOVE"));
    EXPECT_EQ(SafetyBlockLevelToStr(sblUseDefault), QStringLiteral("HARM_BLOCK_THRESHOLD_UNSPECIFIED"));
}

TEST_F(GeminiTest, TheConfigurationMakesTheClientAtItsEndpoint)
{
    TFirebaseConfiguration config(QStringLiteral("A"), QStringLiteral("p"));
    // The endpoints are copied, changed and set back, so only the Gemini URL points at the fake.
    TCloudEndpoints e = config.Endpoints();
    e.GeminiURL = fake.BaseURL() + "/v1beta";
    config.SetEndpoints(e);
    IGeminiAIPtr client = config.GeminiAI(QStringLiteral("K2"), QStringLiteral("mm"));
    // A second request returns the first client, ignoring the new key and model, which is why the
    // target below still shows mm and K2.
    EXPECT_EQ(config.GeminiAI(QStringLiteral("other"), QStringLiteral("other")), client);
    fake.Enqueue(DataAnswer(QStringLiteral("gemini_count_tokens.json")));
    QString err;
    int cached = 0;
    EXPECT_EQ(client->CountTokenOfPromptSynchronous(QStringLiteral("x"), err, cached), 31);
    EXPECT_EQ(fake.LastRequest().Target, "/v1beta/models/mm:countTokens?key=K2");
}
