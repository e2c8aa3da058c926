// The real-time database client against the loopback fake, whose answers
// follow the service's REST reference: PUT and PATCH echo the data, POST
// names the new child, DELETE answers null, a refused path 401 with
// {"error": "..."}, a server value a number.
#include "cloudtest.h"

#include "cloud/configuration.h"
#include "cloud/realtimedb.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace hl;
using namespace hl::test;

namespace {

// What the asynchronous callbacks delivered, each checked to run on the GUI thread.
struct TRTDBLog {
    // Every callback appends to these shared lists, and Calls counts callbacks of every kind,
    // errors included. Wait(n) therefore returns once any n callbacks have arrived, whatever their
    // kind.
    QList<TRequestResourceParam> Params;
    QList<QJsonValue> Values;
    QList<bool> Deleted;
    QStringList Ids;
    QStringList Errors;
    int Calls = 0;

    TOnRTDBValue OnValue()
    {
        // The callback captures this, so the log must outlive the request. The tests keep it local
        // and block in Wait until the callback has run.
        return [this](const TRequestResourceParam& params, const QJsonValue& v) {
            HL_EXPECT_GUI_THREAD();
            Params << params;
            Values << v;
            ++Calls;
        };
    }
    TOnRTDBDelete OnDelete()
    {
        return [this](const TRequestResourceParam& params, bool ok) {
            HL_EXPECT_GUI_THREAD();
            Params << params;
            Deleted << ok;
            ++Calls;
        };
    }
    TOnRTDBServerVariable OnServerVar()
    {
        return [this](const QString& id, const QJsonValue& v) {
            HL_EXPECT_GUI_THREAD();
            Ids << id;
            Values << v;
            ++Calls;
        };
    }
    TOnRequestError OnError()
    {
        return [this](const QString& id, const QString& msg) {
            HL_EXPECT_GUI_THREAD();
            Ids << id;
            Errors << msg;
            ++Calls;
        };
    }
    bool Wait(int n = 1)
    {
        // qWaitFor keeps the event loop running so queued callbacks can be delivered. It returns
        // false after 30 s, and callers ASSERT on that result.
        return QTest::qWaitFor([&] { return Calls >= n; }, 30000);
    }
};

QByteArray Compact(const QJsonValue& v)
{
    // QJsonDocument holds only an object or an array, so the value is wrapped in a one-element
    // array and the brackets are cut off. For example, 42 becomes "[42]" and then "42".
    return QJsonDocument(QJsonArray { v }).toJson(QJsonDocument::Compact).mid(1).chopped(1);
}

class RealTimeDBTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Signing in first gives requests the token "token0". ClearRequests then drops the sign-in
        // traffic, so RequestCount counts only database requests.
        auth = std::make_shared<TFirebaseAuthentication>(QStringLiteral("KEY"), FakeEndpoints(fake));
        auth->SignInWithEmailAndPasswordSynchronous(QStringLiteral("a@b.de"), QStringLiteral("pw"));
        // The service as its reference describes it.
        fake.AddHandler([](const TFakeRequest& r) -> std::optional<TFakeResponse> {
            // A path not ending in ".json" is declined with nullopt, so other handlers such as the
            // token service can answer it.
            if (!r.Path().endsWith(".json"))
                return std::nullopt;
            // The refusal checks come before the method checks, so they apply to every method. The
            // ".sv" check must come before the plain PUT echo.
            if (r.Path().contains("secret"))
                return TFakeResponse::Text("{\"error\":\"Permission denied\"}", 401, "application/json");
            if (r.Path().contains("missing"))
                return TFakeResponse::Text("{\"error\":\"Not found\"}", 404, "application/json");
            if (r.Method == "PUT" && r.Json().toObject().contains(".sv"))
                return TFakeResponse::Text("1767225600000", 200, "application/json");
            if (r.Method == "PUT" || r.Method == "PATCH")
                return TFakeResponse::Text(r.Body, 200, "application/json");
            if (r.Method == "POST")
                return TFakeResponse::Json(QJsonObject { { QStringLiteral("name"), QStringLiteral("-Nabc123") } });
            if (r.Method == "DELETE")
                return TFakeResponse::Text("null", 200, "application/json");
            if (r.Path().contains("scalar"))
                return TFakeResponse::Text("42", 200, "application/json");
            // stored data that happens to have a member "error"
            return TFakeResponse::Json(QJsonObject { { QStringLiteral("error"), QStringLiteral("stored text") } });
        });
        fake.ClearRequests();
    }

    // The fake's address is used as the database URL with default endpoints, so no "ns" parameter
    // is sent.
    std::shared_ptr<TRealTimeDB> Direct() { return TRealTimeDB::CreateByURL(fake.BaseURL(), auth, TCloudEndpoints()); }
    // As with the emulator: the database's own address, the requests to the local server.
    std::shared_ptr<TRealTimeDB> ViaLocalServer()
    {
        TCloudEndpoints e;
        e.RealTimeDBURL = fake.BaseURL();
        // The real-looking host provides the database name, which is sent as ns=demo-db while the
        // request goes to the fake.
        return TRealTimeDB::CreateByURL(QStringLiteral("https://demo-db.firebaseio.com"), auth, e);
    }

    TCloudFake fake;
    TFakeTokenService tokens { fake };
    std::shared_ptr<TFirebaseAuthentication> auth;
};

struct TOpCase {
    const char* name;
    // A synchronous row returns its result directly. An asynchronous row returns kAsync and
    // delivers its value through the log.
    std::function<QJsonValue(TRealTimeDB&, TRTDBLog&)> call; // returns a synchronous result
    QByteArray method;
    QByteArray target; // path and query without "auth" and "ns"
    QByteArray body; // empty: none
    QByteArray delivered; // compact JSON of the value (async: through the callback)
};

// What the asynchronous forms return here: their value comes through the callback.
const QJsonValue kAsync(QJsonValue::Undefined);
const TRequestResourceParam kPath { QStringLiteral("users"), QStringLiteral("u-1"), QStringLiteral("name") };
const QJsonValue kData = QJsonObject { { QStringLiteral("first"), QStringLiteral("Ada") } };

std::vector<TOpCase> OpCases()
{
    // The expected targets write the query with '&', because the test inserts "?auth=..." before
    // the first '&'.
    const TQueryParams shallow { { QStringLiteral("shallow"), { QStringLiteral("true") } } };
    const QByteArray target = "/users/u-1/name.json";
    const QByteArray echo = "{\"first\":\"Ada\"}";
    const QByteArray named = "{\"name\":\"-Nabc123\"}";
    return {
        { "Get",
            [](TRealTimeDB& db, TRTDBLog& l) {
                db.Get(kPath, l.OnValue(), l.OnError());
                return kAsync;
            },
            "GET", target, "", "{\"error\":\"stored text\"}" },
        { "GetSynchronous", [shallow](TRealTimeDB& db, TRTDBLog&) { return db.GetSynchronous(kPath, &shallow); }, "GET",
            target + "&shallow=true", "", "{\"error\":\"stored text\"}" },
        { "Put",
            [](TRealTimeDB& db, TRTDBLog& l) {
                db.Put(kPath, kData, l.OnValue(), l.OnError());
                return kAsync;
            },
            "PUT", target, echo, echo },
        { "PutSynchronous", [](TRealTimeDB& db, TRTDBLog&) { return db.PutSynchronous(kPath, kData); }, "PUT", target,
            echo, echo },
        { "Post",
            [](TRealTimeDB& db, TRTDBLog& l) {
                db.Post(kPath, kData, l.OnValue(), l.OnError());
                return kAsync;
            },
            "POST", target, echo, named },
        { "PostSynchronous", [](TRealTimeDB& db, TRTDBLog&) { return db.PostSynchronous(kPath, kData); }, "POST",
            target, echo, named },
        { "Patch",
            [](TRealTimeDB& db, TRTDBLog& l) {
                db.Patch(kPath, kData, l.OnValue(), l.OnError());
                return kAsync;
            },
            "PATCH", target, echo, echo },
        { "PatchSynchronous", [](TRealTimeDB& db, TRTDBLog&) { return db.PatchSynchronous(kPath, kData); }, "PATCH",
            target, echo, echo },
        { "Delete with query",
            [shallow](TRealTimeDB& db, TRTDBLog& l) {
                db.Delete(kPath, l.OnDelete(), l.OnError(), &shallow);
                return kAsync;
            },
            "DELETE", target + "&shallow=true", "", "true" },
        { "Delete",
            [](TRealTimeDB& db, TRTDBLog& l) {
                db.Delete(kPath, l.OnDelete(), l.OnError());
                return kAsync;
            },
            "DELETE", target, "", "true" },
        { "DeleteSynchronous with query",
            [shallow](TRealTimeDB& db, TRTDBLog&) { return QJsonValue(db.DeleteSynchronous(kPath, &shallow)); },
            "DELETE", target + "&shallow=true", "", "true" },
        { "DeleteSynchronous", [](TRealTimeDB& db, TRTDBLog&) { return QJsonValue(db.DeleteSynchronous(kPath)); },
            "DELETE", target, "", "true" },
        { "GetServerVariables",
            [](TRealTimeDB& db, TRTDBLog& l) {
                db.GetServerVariables(QStringLiteral("timestamp"), kPath, l.OnServerVar(), l.OnError());
                return kAsync;
            },
            "PUT", target, "{\".sv\":\"timestamp\"}", "1767225600000" },
        { "GetServerVariablesSynchronous",
            [](TRealTimeDB& db, TRTDBLog&) {
                return db.GetServerVariablesSynchronous(QStringLiteral("timestamp"), kPath);
            },
            "PUT", target, "{\".sv\":\"timestamp\"}", "1767225600000" },
        { "Get of the root", [](TRealTimeDB& db, TRTDBLog&) { return db.GetSynchronous({}); }, "GET", "/.json", "",
            "{\"error\":\"stored text\"}" },
    };
}

} // namespace

TEST_F(RealTimeDBTest, EveryOperationSendsItsRequestAndDeliversTheValue)
{
    // Every operation runs against both addressing modes, with a fresh client and a cleared
    // request list each time.
    for (const bool local : { false, true }) {
        for (const TOpCase& oc : OpCases()) {
            SCOPED_TRACE(std::string(oc.name) + (local ? " via the local server" : ""));
            fake.ClearRequests();
            auto db = local ? ViaLocalServer() : Direct();
            TRTDBLog log;
            QJsonValue result = oc.call(*db, log);
            // An undefined result marks an asynchronous call. Delete callbacks carry no value, so
            // their bool stands in for it.
            if (result.isUndefined()) {
                ASSERT_TRUE(log.Wait());
                ASSERT_TRUE(log.Errors.isEmpty()) << log.Errors.join('|').toStdString();
                if (!log.Values.isEmpty())
                    result = log.Values[0];
                else
                    result = QJsonValue(log.Deleted.value(0));
                if (!log.Params.isEmpty()) {
                    EXPECT_EQ(log.Params[0], kPath);
                }
                if (!log.Ids.isEmpty()) {
                    EXPECT_EQ(log.Ids[0], "timestamp");
                }
            }
            EXPECT_EQ(Compact(result), oc.delivered);
            // Each operation must send exactly one request.
            ASSERT_EQ(fake.RequestCount(), 1);
            const TFakeRequest r = fake.LastRequest();
            EXPECT_EQ(r.Method, oc.method);
            QByteArray expected = oc.target;
            const qsizetype query = expected.indexOf('&');
            // "auth" first, then the parameters by name ("ns" before "shallow")
            expected.insert(query >= 0 ? query : expected.size(), local ? "?auth=token0&ns=demo-db" : "?auth=token0");
            EXPECT_EQ(r.Target, expected);
            EXPECT_EQ(r.Body, oc.body);
        }
    }
}

TEST_F(RealTimeDBTest, NotFoundIsNothingAsynchronouslyAndNullSynchronously)
{
    auto db = Direct();
    TRTDBLog log;
    // A 404 still fires the value callback, but with an undefined value. The synchronous Get
    // returns null, both deletes report false, and the server-variable read returns undefined.
    db->Get({ QStringLiteral("missing") }, log.OnValue(), log.OnError());
    ASSERT_TRUE(log.Wait());
    EXPECT_TRUE(log.Values[0].isUndefined());
    EXPECT_TRUE(db->GetSynchronous({ QStringLiteral("missing") }).isNull());
    EXPECT_FALSE(db->DeleteSynchronous({ QStringLiteral("missing") }));
    TRTDBLog del;
    db->Delete({ QStringLiteral("missing") }, del.OnDelete(), del.OnError());
    ASSERT_TRUE(del.Wait());
    EXPECT_EQ(del.Deleted, QList<bool> { false });
    EXPECT_TRUE(
        db->GetServerVariablesSynchronous(QStringLiteral("timestamp"), { QStringLiteral("missing") }).isUndefined());
}

TEST_F(RealTimeDBTest, ScalarsArePassedAsTheyAreAndAPathWithACommaComesBackSplit)
{
    auto db = Direct();
    EXPECT_EQ(db->GetSynchronous({ QStringLiteral("scalar") }).toInt(), 42);
    TRTDBLog log;
    // A segment containing a comma comes back split in the callback's params, so "a,b" turns into
    // two segments.
    db->Get({ QStringLiteral("a,b"), QStringLiteral("scalar") }, log.OnValue(), log.OnError());
    ASSERT_TRUE(log.Wait());
    EXPECT_EQ(log.Params[0], (TRequestResourceParam { "a", "b", "scalar" }));
    EXPECT_EQ(log.Values[0].toInt(), 42);
}

TEST_F(RealTimeDBTest, RefusedRequestsReachTheErrorCallbackOrRaise)
{
    auto db = Direct();
    TRTDBLog log;
    db->Get({ QStringLiteral("secret") }, log.OnValue(), log.OnError());
    db->Delete({ QStringLiteral("secret") }, log.OnDelete(), log.OnError());
    // All three errors carry the "error" text of the 401 body. The path-based calls report the
    // first path segment as the id, while the server-variable call reports the variable name.
    db->GetServerVariables(QStringLiteral("timestamp"), { QStringLiteral("secret") }, log.OnServerVar(), log.OnError());
    ASSERT_TRUE(log.Wait(3));
    EXPECT_EQ(log.Errors, QStringList(3, QStringLiteral("Permission denied")));
    EXPECT_EQ(log.Ids, (QStringList { "secret", "secret", "timestamp" }));
    // The synchronous Get and Delete raise EFirebaseResponse, while GetServerVariablesSynchronous
    // returns undefined instead.
    try {
        db->GetSynchronous({ QStringLiteral("secret") });
        ADD_FAILURE() << "no exception";
    } catch (const EFirebaseResponse& e) {
        EXPECT_EQ(e.Message(), "Permission denied");
    }
    EXPECT_THROW(db->DeleteSynchronous({ QStringLiteral("secret") }), EFirebaseResponse);
    EXPECT_TRUE(
        db->GetServerVariablesSynchronous(QStringLiteral("timestamp"), { QStringLiteral("secret") }).isUndefined());
}

TEST_F(RealTimeDBTest, AddressesAndDatabaseID)
{
    struct TUrlCase {
        const char* given;
        const char* base;
        const char* id;
    };
    const TUrlCase cases[] = {
        { "HTTPS://Proj-One.firebaseio.com", "HTTPS://Proj-One.firebaseio.com", "Proj-One" },
        { "proj-two.europe-west1.firebasedatabase.app/", "https://proj-two.europe-west1.firebasedatabase.app",
            "proj-two" },
        { "http://localhost:9000", "http://localhost:9000", "localhost:9000" },
    };
    for (const TUrlCase& c : cases) {
        SCOPED_TRACE(c.given);
        auto db = TRealTimeDB::CreateByURL(QString::fromLatin1(c.given), nullptr, TCloudEndpoints());
        EXPECT_EQ(db->BaseURL(), c.base);
        EXPECT_EQ(db->GetDatabaseID(), c.id);
    }
    EXPECT_EQ(TRealTimeDB::Create(QStringLiteral("p1"), nullptr, TCloudEndpoints())->GetDatabaseID(), "p1");
}

TEST_F(RealTimeDBTest, WithoutASignInNoTokenIsSent)
{
    // With no authentication object, no auth parameter is added, so the target is just the path.
    auto db = TRealTimeDB::CreateByURL(fake.BaseURL(), nullptr, TCloudEndpoints());
    db->PutSynchronous({ QStringLiteral("open") }, QJsonValue(1));
    EXPECT_EQ(fake.LastRequest().Target, "/open.json");
}

TEST_F(RealTimeDBTest, TheConfigurationMakesTheClient)
{
    TFirebaseConfiguration cfg(QStringLiteral("KEY"), QStringLiteral("proj"), {}, fake.BaseURL());
    TCloudEndpoints e = FakeEndpoints(fake);
    cfg.SetEndpoints(e);
    // The configuration returns the same client on a second call. The PUT echo makes the
    // synchronous result 7.
    IRealTimeDBPtr db = cfg.RealTimeDB();
    ASSERT_TRUE(db);
    EXPECT_EQ(db, cfg.RealTimeDB());
    EXPECT_EQ(db->PutSynchronous({ QStringLiteral("x") }, QJsonValue(7)).toInt(), 7);
}
