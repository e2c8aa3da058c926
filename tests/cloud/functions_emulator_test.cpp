// The functions client against the Cloud Functions emulator: results of
// each kind, the service's errors, unexpected results, and the caller's
// identity from a token of the emulator's own Authentication.
#include "cloudtest.h"

#include "cloud/configuration.h"
#include "cloud/functions.h"
#include "support/emulators.h"

#include <QJsonArray>
#include <QJsonDocument>

using namespace hl;
using namespace hl::test;

namespace {

// Serializes with QJsonDocument::Compact so results compare as strings; QJsonObject keeps its keys
// sorted, so the text does not depend on the order the service sent.
QString Compact(const QJsonObject& obj) { return QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact)); }

class FunctionsEmulatorTest : public ::testing::Test {
protected:
    // The endpoints start as local ones for the emulator's Authentication host and port, and the
    // Functions URL is then pointed at the emulator, so both signed-in and plain calls reach it.
    void SetUp() override
    {
        HL_REQUIRE_EMULATOR(Emulator());
        endpoints = TCloudEndpoints::Local(Emulator().AuthHostPort());
        endpoints.FunctionsURL = Emulator().FunctionsURL();
    }
    // A single shared emulator object serves every test of this fixture.
    static TFunctionsEmulator& Emulator() { return TFunctionsEmulator::Shared(); }
    // Without auth the client calls the functions unauthenticated, which the whoami test relies on
    // for its null uid.
    std::shared_ptr<TFirebaseFunctions> Client(IFirebaseAuthenticationPtr auth = {})
    {
        return std::make_shared<TFirebaseFunctions>(
            Emulator().ProjectID(), std::move(auth), Emulator().Region(), endpoints);
    }

    // Collects whatever the callbacks deliver: one id per callback and either a result or an
    // error, so Calls counts both kinds.
    struct TCall {
        QStringList Ids;
        QList<QJsonObject> Results;
        QStringList Errors;
        int Calls() const { return static_cast<int>(Results.size() + Errors.size()); }
    };
    // One asynchronous call; false when no callback came.
    bool Call(IFirebaseFunctions& f, const QString& name, TCall& c, bool withSuccess = true)
    {
        TOnFunctionSuccess onSuccess;
        // When withSuccess is false the success callback stays empty, to test how an answer is
        // handled with no one to receive it.
        if (withSuccess)
            onSuccess = [&c](const QString& id, const QJsonObject& result) {
                // Both callbacks must be delivered on the GUI thread, whichever thread did the
                // network work.
                HL_EXPECT_GUI_THREAD();
                c.Ids << id;
                c.Results << result;
            };
        f.CallFunction(
            onSuccess,
            [&c](const QString& id, const QString& msg) {
                HL_EXPECT_GUI_THREAD();
                c.Ids << id;
                c.Errors << msg;
            },
            name, QJsonObject { { QStringLiteral("q"), QStringLiteral("\u00e4") } });
        return QTest::qWaitFor([&] { return c.Calls() > 0; }, 30000);
    }

    TCloudEndpoints endpoints;
};

} // namespace

TEST_F(FunctionsEmulatorTest, ResultsOfEachKindInBothForms)
{
    struct TCase {
        const char* function;
        const char* result; // compact JSON, or the error text
        bool failure;
    };
    // echo returns its input under got, and for fail the same text is expected both as the
    // asynchronous error and as the synchronous exception's message.
    const TCase cases[] = {
        { "echo", "{\"got\":{\"q\":\"\u00e4\"}}", false },
        { "list", "{\"result\":[1,2,3]}", false },
        { "fail", "bad input here", true },
    };
    auto f = Client();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.function);
        const QString name = QString::fromLatin1(c.function);
        TCall call;
        ASSERT_TRUE(Call(*f, name, call));
        // Each asynchronous call reports the id "Function call " followed by the function name.
        EXPECT_EQ(call.Ids, QStringList { "Function call " + name });
        if (c.failure) {
            EXPECT_EQ(call.Errors, QStringList { QString::fromUtf8(c.result) });
            try {
                // The synchronous form of a failing function must raise EFirebaseResponse;
                // reaching the next line means it returned.
                f->CallFunctionSynchronous(name, {});
                ADD_FAILURE() << "no exception";
            } catch (const EFirebaseResponse& e) {
                EXPECT_EQ(e.Message(), QString::fromUtf8(c.result));
            }
        } else {
            // On failure the collected errors are printed, joined by '|', to show why no result
            // came.
            ASSERT_EQ(call.Results.size(), 1) << call.Errors.join('|').toStdString();
            EXPECT_EQ(Compact(call.Results[0]), QString::fromUtf8(c.result));
            EXPECT_EQ(Compact(f->CallFunctionSynchronous(name, QJsonObject { { "q", QStringLiteral("\u00e4") } })),
                QString::fromUtf8(c.result));
        }
    }
}

TEST_F(FunctionsEmulatorTest, UnexpectedResults)
{
    auto f = Client();
    TCall number;
    // number answers with a bare number where an object is expected, so both forms reject it. The
    // asynchronous text names "Function call number", while the synchronous one names only
    // "number".
    ASSERT_TRUE(Call(*f, QStringLiteral("number"), number));
    EXPECT_EQ(number.Errors, QStringList { "Unexpected result of Function call number received: {\"result\":42}" });
    try {
        f->CallFunctionSynchronous(QStringLiteral("number"), {});
        ADD_FAILURE() << "no exception";
    } catch (const EFirebaseFunctions& e) {
        EXPECT_EQ(e.Message(), "Unexpected result of number received: {\"result\":42}");
    }
    // without a success callback even a good answer is unexpected
    TCall unasked;
    ASSERT_TRUE(Call(*f, QStringLiteral("list"), unasked, false));
    EXPECT_EQ(unasked.Errors, QStringList { "Unexpected result of Function call list received: {\"result\":[1,2,3]}" });
    // an unknown function: the service's plain-text 404
    TCall unknown;
    ASSERT_TRUE(Call(*f, QStringLiteral("nosuch"), unknown));
    ASSERT_EQ(unknown.Errors.size(), 1);
    // The error is the service's plain reason text, not JSON.
    EXPECT_EQ(unknown.Errors[0], "Not Found");
}

TEST_F(FunctionsEmulatorTest, ASignedInCallerIsKnownToTheFunction)
{
    // Authentication built from this configuration reaches the emulator through the same
    // endpoints, so the ID token of the new user is one the emulated functions accept.
    TFirebaseConfiguration cfg(QStringLiteral("demo-key"), Emulator().ProjectID(), {}, {}, Emulator().Region());
    cfg.SetEndpoints(endpoints);
    IFirebaseUserPtr user = cfg.Auth()->SignUpWithEmailAndPasswordSynchronous(
        QStringLiteral("fn@example.com"), QStringLiteral("secret1"));
    IFirebaseFunctionsPtr f = cfg.Functions();
    // Functions() hands back the same client each time it is called.
    EXPECT_EQ(f, cfg.Functions());
    EXPECT_EQ(
        f->CallFunctionSynchronous(QStringLiteral("whoami"), {}).value(QStringLiteral("uid")).toString(), user->UID());
    // A client built without authentication sends no identity, so whoami finds no uid.
    EXPECT_TRUE(Client()->CallFunctionSynchronous(QStringLiteral("whoami"), {}).value(QStringLiteral("uid")).isNull());
}

TEST(FunctionsClient, TheServiceAddress)
{
    TFirebaseFunctions f(QStringLiteral("proj"), nullptr, QStringLiteral("europe-west3"), TCloudEndpoints());
    EXPECT_EQ(f.BaseURL(), "https://europe-west3-proj.cloudfunctions.net");
}

TEST(FunctionsClient, ACallGivesUpAfterItsOwnTimeOutAndSaysSo)
{
    // A loopback fake whose handler answers every request only after 1500 ms.
    TCloudFake fake;
    fake.AddHandler([](const TFakeRequest&) -> std::optional<TFakeResponse> {
        // a function that works for a while before it answers
        TFakeResponse a = TFakeResponse::Json(QJsonObject { { "result", QJsonObject { { "done", true } } } });
        a.DelayMs = 1500;
        return a;
    });
    TCloudEndpoints e;
    e.FunctionsURL = fake.BaseURL();
    TFirebaseFunctions f(QStringLiteral("proj"), nullptr, QStringLiteral("r"), e);
    // A non-zero time-out of the call's own wins over the process-wide one, even when it is
    // longer; zero falls back to the process-wide value.
    const struct {
        const char* name;
        std::chrono::milliseconds processWide;
        std::chrono::milliseconds ownTimeOut;
        QString error; // empty: the result arrives
    } cases[] = {
        { "its own time-out is shorter than the function", std::chrono::seconds(60), std::chrono::milliseconds(300),
            "The server did not answer within 1 second" },
        { "its own time-out is longer than the process-wide one", std::chrono::milliseconds(300),
            std::chrono::seconds(60), "" },
        { "without its own, the process-wide one", std::chrono::milliseconds(300), std::chrono::milliseconds(0),
            "The server did not answer within 1 second" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SetTransferTimeout is process-wide, which is why the value is set back to 60 s after the
        // loop for the tests that follow.
        TFirebaseRequest::SetTransferTimeout(c.processWide);
        QString syncError;
        try {
            EXPECT_TRUE(f.CallFunctionSynchronous("slow", {}, c.ownTimeOut).value("done").toBool());
        } catch (const ECloudError& ex) {
            syncError = ex.Message();
        }
        EXPECT_EQ(syncError, c.error);

        QString asyncError;
        // The asynchronous call follows the same time-out rules and must report the same error
        // text through its error callback.
        bool done = false;
        f.CallFunction([&](const QString&, const QJsonObject&) { done = true; },
            [&](const QString&, const QString& msg) {
                asyncError = msg;
                done = true;
            },
            "slow", {}, c.ownTimeOut);
        EXPECT_TRUE(QTest::qWaitFor([&] { return done; }, 30000));
        EXPECT_EQ(asyncError, c.error);
    }
    TFirebaseRequest::SetTransferTimeout(std::chrono::seconds(60));
}
