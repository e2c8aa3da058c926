// The response wrapper and the ASCII JSON writer, without a network.

#include "cloud/jsonbody.h"
#include "cloud/request.h"

#include <QJsonArray>

#include <gtest/gtest.h>

using namespace hl;

namespace {

// Builds a response around a hand-made HTTP answer, with no network: status, reason text (read as
// Latin-1), body and headers go straight into the answer the response wraps, so each test sets
// every field the response reads.
std::shared_ptr<TFirebaseResponse> Answer(int status, const QByteArray& body, const QByteArray& reason = "Reason",
    QList<QPair<QByteArray, QByteArray>> headers = {})
{
    THttpAnswer a;
    a.StatusCode = status;
    a.StatusText = QString::fromLatin1(reason);
    a.Content = body;
    a.Headers = std::move(headers);
    return std::make_shared<TFirebaseResponse>(a);
}

// Runs f and returns the message of the EFirebaseResponse it throws; a normal return yields a
// marker text, so "nothing raised" can be compared like any other message; exceptions of other
// types are not caught here.
template <class F> QString Raised(F&& f)
{
    try {
        f();
    } catch (const EFirebaseResponse& e) {
        return e.Message();
    }
    return QStringLiteral("<nothing raised>");
}

} // namespace

// Checks how status codes fall into three classes: the cases show 200 to 299 count as ok, both 401
// and 403 count as unauthorized, only 404 counts as not found, and 199 and 300, just outside the
// success range, belong to none.
TEST(ResponseTest, StatusClasses)
{
    struct TCase {
        int Status;
        bool Ok, Unauthorized, NotFound;
    };
    for (const TCase c :
        { TCase { 200, true, false, false }, TCase { 204, true, false, false }, TCase { 299, true, false, false },
            TCase { 300, false, false, false }, TCase { 401, false, true, false }, TCase { 403, false, true, false },
            TCase { 404, false, false, true }, TCase { 199, false, false, false } }) {
        // Names the status in any failure, since every case of the loop reports from the same
        // line.
        SCOPED_TRACE(c.Status);
        auto r = Answer(c.Status, "");
        EXPECT_EQ(r->StatusOk(), c.Ok);
        EXPECT_EQ(r->StatusIsUnauthorized(), c.Unauthorized);
        EXPECT_EQ(r->StatusNotFound(), c.NotFound);
    }
}

// Checks where error text comes from: a nested "error" object gives its "message", a string
// "error" value is taken as it stands, a body that is not JSON makes ErrorMsg raise with the body
// quoted, and ErrorMsgOrStatusText falls back to the reason phrase when no error text is found.
TEST(ResponseTest, ServiceErrorMessage)
{
    auto r = Answer(400, R"({"error":{"code":400,"message":"X"}})", "Bad Request");
    EXPECT_EQ(r->ErrorMsg(), QStringLiteral("X"));
    // A body carrying an error does not pass as a JSON object result, though it parses as one.
    EXPECT_FALSE(r->IsJSONObj());
    EXPECT_EQ(Raised([&] { r->CheckForJSONObj(); }), QStringLiteral("X"));
    EXPECT_EQ(r->ErrorMsgOrStatusText(), QStringLiteral("X"));

    auto plain = Answer(502, "<html>Bad gateway</html>", "Bad Gateway");
    EXPECT_EQ(plain->ErrorMsgOrStatusText(), QStringLiteral("Bad Gateway"));
    // Unlike ErrorMsgOrStatusText just above, which falls back to the reason, ErrorMsg raises when
    // the body is not JSON at all.
    EXPECT_EQ(Raised([&] { plain->ErrorMsg(); }),
        QStringLiteral("The response from the firestore is not a JSON: <html>Bad gateway</html>"));

    auto textError = Answer(400, R"({"error":"invalid_grant"})", "Bad Request");
    EXPECT_EQ(textError->ErrorMsg(), QStringLiteral("invalid_grant"));
    EXPECT_EQ(textError->ErrorMsgOrStatusText(), QStringLiteral("invalid_grant"));
    // refused: no success, whatever form its error takes
    EXPECT_EQ(Raised([&] { textError->CheckForJSONObj(); }), QStringLiteral("invalid_grant"));

    auto ok = Answer(200, R"({"name":"n"})");
    // A success body with no "error" member gives an empty message, so the fallback shows the
    // default reason "Reason" that Answer puts in.
    EXPECT_EQ(ok->ErrorMsg(), QString());
    EXPECT_TRUE(ok->IsJSONObj());
    EXPECT_EQ(ok->ErrorMsgOrStatusText(), QStringLiteral("Reason"));
}

// Checks the texts raised by the object and array checks: a wrong shape quotes the body, a body
// that is not JSON gets its own text, an error object inside the array supplies the message, and a
// status outside 2xx raises its reason even when the body looks like a success.
TEST(ResponseTest, JSONChecksAndTheirTexts)
{
    EXPECT_EQ(Raised([] { Answer(200, "[1]")->CheckForJSONObj(); }),
        QStringLiteral("The response from the firestore is not a JSON object: [1]"));
    EXPECT_EQ(Raised([] { Answer(200, "{}")->CheckForJSONArr(); }),
        QStringLiteral("The response from the firestore is not a JSON array: {}"));
    // An empty array fails the array check as well, so passing needs at least one element.
    EXPECT_EQ(Raised([] { Answer(200, "[]")->CheckForJSONArr(); }),
        QStringLiteral("The response from the firestore is not a JSON array: []"));
    EXPECT_EQ(Raised([] { Answer(200, "nope")->CheckForJSONArr(); }),
        QStringLiteral("The response from the firestore is not a JSON: nope"));
    EXPECT_EQ(Raised([] { Answer(400, R"([{"error":{"message":"M"}}])")->CheckForJSONArr(); }), QStringLiteral("M"));
    EXPECT_EQ(Raised([] { Answer(400, R"([{"error":"E"}])")->CheckForJSONArr(); }), QStringLiteral("E"));
    EXPECT_EQ(
        Raised([] { Answer(200, R"([{"document":{}}])")->CheckForJSONArr(); }), QStringLiteral("<nothing raised>"));
    // a refusal whose body names no error is a refusal all the same
    EXPECT_EQ(
        Raised([] { Answer(403, R"({"name":"x"})", "Forbidden")->CheckForJSONObj(); }), QStringLiteral("Forbidden"));
    EXPECT_EQ(Raised([] { Answer(404, R"([{"document":{}}])", "Not Found")->CheckForJSONArr(); }),
        QStringLiteral("Not Found"));
    // A 3xx status is refused too, in line with StatusOk being false for 300.
    EXPECT_EQ(Raised([] { Answer(307, "{}", "Temporary Redirect")->CheckForJSONObj(); }),
        QStringLiteral("Temporary Redirect"));
}

// Checks parsing of the body: empty or malformed text gives no value, scalars and null parse as
// top-level values, the object and array getters return the parsed content, asking an array for an
// object throws, and ContentAsString reads the bytes as UTF-8.
TEST(ResponseTest, ContentAsJSON)
{
    // No value at all, which differs from the JSON null below: that one has a value, of type Null.
    EXPECT_FALSE(Answer(200, "")->GetContentAsJSONVal().has_value());
    EXPECT_FALSE(Answer(200, "1,2")->GetContentAsJSONVal().has_value());
    EXPECT_EQ(Answer(200, "42")->GetContentAsJSONVal()->toInt(), 42);
    EXPECT_EQ(Answer(200, "null")->GetContentAsJSONVal()->type(), QJsonValue::Null);
    EXPECT_EQ(Answer(200, R"({"a":1})")->GetContentAsJSONObj().value(QStringLiteral("a")).toInt(), 1);
    EXPECT_EQ(Answer(200, "[1,2]")->GetContentAsJSONArr().size(), 2);
    EXPECT_THROW(Answer(200, "[1,2]")->GetContentAsJSONObj(), EFirebaseResponse);
    EXPECT_EQ(Answer(200, "Gr\xc3\xbc\xc3\x9f")->ContentAsString(), QStringLiteral("Grüß"));
}

// A default-constructed response wraps no answer, so each accessor raises the same message instead
// of returning a default.
TEST(ResponseTest, UninitialisedResponseRaises)
{
    TFirebaseResponse r;
    EXPECT_EQ(Raised([&] { r.StatusCode(); }), QStringLiteral("No initialized response class"));
    EXPECT_EQ(Raised([&] { r.ContentAsString(); }), QStringLiteral("No initialized response class"));
    EXPECT_EQ(Raised([&] { r.StatusText(); }), QStringLiteral("No initialized response class"));
}

// Checks the server time taken from the Date header as a day number plus fraction: 11:00:05 adds
// (11 * 3600 + 5) / 86400, about 0.4584, to the day. Header lookup ignores case.
TEST(ResponseTest, ServerTimeAndHeaders)
{
    auto r = Answer(200, "{}", "OK", { { "date", "Wed, 18 Mar 2026 11:00:05 GMT" }, { "X-Thing", "v" } });
    // 46099 is 2026-03-18; Berlin is one hour ahead in March.
    EXPECT_NEAR(r->GetServerTime(tzUTC), 46099.0 + (11 * 3600 + 5) / 86400.0, 1e-9);
    EXPECT_NEAR(r->GetServerTime(tzLocalTime), 46099.0 + (12 * 3600 + 5) / 86400.0, 1e-9);
    EXPECT_EQ(r->HeaderValue(QStringLiteral("x-thing")), QStringLiteral("v"));
    // With no Date header the server time is 0.0, not the current time.
    EXPECT_EQ(Answer(200, "{}")->GetServerTime(tzUTC), 0.0);

    // An asynchronous answer shows no headers, but its server time.
    THttpAnswer a;
    a.StatusCode = 200;
    a.Headers = { { "Date", "Wed, 18 Mar 2026 11:00:05 GMT" }, { "X-Thing", "v" } };
    TFirebaseResponse async(a, TOnRequestError(), TOnSuccess::Create());
    EXPECT_EQ(async.HeaderValue(QStringLiteral("X-Thing")), QString());
    // Only a lower bound is checked: the time lies past the start of the given day, here with the
    // header spelled "Date".
    EXPECT_GT(async.GetServerTime(tzUTC), 46099.0);
}

// Checks that the handlers given to the constructor come back: the error-with-success handler is
// set while the plain error handler stays empty, calling it reaches the lambda once, and the
// success record keeps its refresh-token case.
TEST(ResponseTest, CallbacksTravelWithTheAsynchronousAnswer)
{
    int called = 0;
    TFirebaseResponse r(THttpAnswer {},
        TOnRequestErrorWithOnSuccess([&](const QString&, const QString&, const TOnSuccess&) { ++called; }),
        TOnSuccess::CreateRefreshToken([](bool) {}));
    EXPECT_FALSE(r.GetOnError());
    ASSERT_TRUE(r.GetOnErrorWithSuccess());
    r.GetOnErrorWithSuccess()(QString(), QString(), r.GetOnSuccess());
    EXPECT_EQ(called, 1);
    EXPECT_EQ(r.GetOnSuccess().OnSuccessCase, TOnSuccess::oscRefreshToken);
}

// Checks that each factory of the success record sets its matching case, and that the storage
// upload factory fills only its own callback, leaving the user response callback empty.
TEST(SuccessRecordTest, ConstructorsSetTheirCase)
{
    EXPECT_EQ(TOnSuccess::Create().OnSuccessCase, TOnSuccess::oscUndef);
    EXPECT_EQ(TOnSuccess::Create([](const QString&, IFirebaseResponsePtr) {}).OnSuccessCase, TOnSuccess::oscFB);
    EXPECT_EQ(TOnSuccess::CreateUser([](const QString&, IFirebaseUserPtr) {}).OnSuccessCase, TOnSuccess::oscUser);
    EXPECT_EQ(TOnSuccess::CreateGetUserData([](TFirebaseUserList) {}).OnSuccessCase, TOnSuccess::oscGetUserData);
    // Pins the numeric value of this case, so a reordering of the enumeration fails here.
    EXPECT_EQ(static_cast<int>(TOnSuccess::oscGeminiCountToken), 25);
    const TOnSuccess up = TOnSuccess::CreateStorageUpload([](IStorageObjectPtr) {}, nullptr);
    EXPECT_EQ(up.OnSuccessCase, TOnSuccess::oscStorageUpload);
    EXPECT_TRUE(up.OnStorageUpload);
    EXPECT_FALSE(up.OnUserResponse);
}

TEST(JSONBodyTest, WritesPureASCII)
{
    struct TCase {
        QJsonValue Value;
        QByteArray Text;
    };
    const TCase cases[] = {
        { QStringLiteral("ü"), R"("\u00fc")" },
        { QStringLiteral("a\"b\\c/d"), R"("a\"b\\c/d")" },
        { QStringLiteral("\t\r\n\x1f\x7f"), "\"\\u0009\\u000d\\u000a\\u001f\x7f\"" },
        { QStringLiteral("€"), R"("\u20ac")" },
        { QJsonValue(qint64(-9223372036854775807LL)), "-9223372036854775807" },
        { 1.5, "1.5" },
        { 3.0, "3" },
        { true, "true" },
        { QJsonValue(QJsonValue::Null), "null" },
        { QJsonArray { 1, QStringLiteral("x") }, R"([1,"x"])" },
        { QJsonObject { { QStringLiteral("b"), 1 }, { QStringLiteral("a"), 2 } }, R"({"a":2,"b":1})" },
    };
    for (const TCase& c : cases) {
        // Traces by the expected text, since the QJsonValue itself does not print.
        SCOPED_TRACE(c.Text.toStdString());
        EXPECT_EQ(JSONToASCII(c.Value), c.Text);
    }
}

TEST(JSONBodyTest, BuilderKeepsMemberOrderAndTextIsEscaped)
{
    TJSONObjectBuilder b;
    b.Add(QStringLiteral("z"), 1)
        .Add(QStringLiteral("a"), TJSONBody::Object({ { QStringLiteral("y"), true }, { QStringLiteral("b"), false } }));
    EXPECT_EQ(b.Build().Text(), R"({"z":1,"a":{"y":true,"b":false}})");
    EXPECT_EQ(TJSONBody::FromText("{\"k\":\"Gr\xc3\xbc\xc3\x9f\"}").Text(), R"({"k":"Gr\u00fc\u00df"})");
    EXPECT_TRUE(TJSONBody().IsEmpty());
    EXPECT_FALSE(TJSONBody(QJsonObject()).IsEmpty());
    EXPECT_EQ(TJSONBody(QJsonObject()).Text(), "{}");
}
