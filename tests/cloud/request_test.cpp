// The REST layer against the loopback fake: URLs, tokens, bodies, the
// refresh before and the retry after a send, transport failures, threads.

#include "cloudtest.h"

#include <QBuffer>
#include <QJsonArray>
#include <QNetworkAccessManager>
#include <QPointer>
#include <QSignalSpy>

#include <thread>

using namespace hl;
using namespace hl::test;

namespace {

// Gathers what the callbacks of asynchronous sends report, in arrival order, so a test can wait
// for a number of completions and then compare ids, responses and error texts.
struct TCollected {
    QStringList Ids;
    QList<IFirebaseResponsePtr> Responses;
    QStringList Errors;
    // A completion reports either a response or an error, so the sum of the two lists counts
    // completions; a request that reported both would count twice.
    int Calls() const { return static_cast<int>(Responses.size() + Errors.size()); }
};

// The returned callback holds c by reference, so c must outlive every request that can still call
// back; the tests wait for the expected calls before c leaves scope.
TOnFirebaseResp Collect(TCollected& c)
{
    return [&c](const QString& id, IFirebaseResponsePtr r) {
        HL_EXPECT_GUI_THREAD();
        c.Ids << id;
        c.Responses << r;
    };
}

TOnRequestError CollectError(TCollected& c)
{
    return [&c](const QString& id, const QString& msg) {
        HL_EXPECT_GUI_THREAD();
        c.Ids << id;
        c.Errors << msg;
    };
}

// Runs the event loop through QTest::qWaitFor until at least n completions have arrived or
// timeoutMs has passed; it returns false on time-out, so callers wrap it in ASSERT_TRUE and stop
// instead of reading half-filled lists.
bool WaitCalls(const TCollected& c, int n, int timeoutMs = 30000)
{
    return QTest::qWaitFor([&] { return c.Calls() >= n; }, timeoutMs);
}

class RequestTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The shared test clock starts at a fixed value, and auth reads time from it, so token
        // expiry follows clock.AddSeconds rather than wall time.
        clock.Now->store(46100.5);
        auth = std::make_shared<TFirebaseAuthentication>(QStringLiteral("KEY"), FakeEndpoints(fake));
        auth->SetClock(clock.Func());
    }
    // The transfer time-out is set through a static and so is shared by every request; restoring
    // 60 seconds after each test keeps a short time-out from one test out of the next.
    void TearDown() override { TFirebaseRequest::SetTransferTimeout(std::chrono::seconds(60)); }

    // The token service is made only when none exists yet, so a test may install its own first
    // (with a delayed answer, for example) and expiresIn is then ignored. Clearing the requests
    // afterwards makes index 0 of fake.Requests() the test's own first request, not the sign-in.
    void SignIn(int expiresIn)
    {
        TFakeTokenService* svc = tokens.get();
        if (!svc)
            tokens = std::make_unique<TFakeTokenService>(fake, expiresIn);
        auth->SignInWithEmailAndPasswordSynchronous(QStringLiteral("a@b.de"), QStringLiteral("pw"));
        fake.ClearRequests();
    }
    std::shared_ptr<TFirebaseRequest> Request(
        const QString& id = QStringLiteral("req"), IFirebaseAuthenticationPtr a = {})
    {
        // Every request is based at "/base" on the fake, which is why the expected targets start
        // with /base; an empty a means no authentication.
        return std::make_shared<TFirebaseRequest>(fake.BaseURL() + QStringLiteral("/base"), id, a);
    }

    // Members are destroyed in reverse order, so fake outlives auth and tokens, which were built
    // on it.
    TCloudFake fake;
    TTestClock clock;
    std::shared_ptr<TFirebaseAuthentication> auth;
    std::unique_ptr<TFakeTokenService> tokens;
};

} // namespace

// Each path segment is encoded on its own: "a b/c" becomes a+b%2Fc, so its slash stays inside one
// segment. The expected query lists mask before pageSize although the initializer gives pageSize
// first, and the two mask values repeat the key.
TEST_F(RequestTest, RawTargetKeepsEncodedSegmentsAndQuery)
{
    fake.Enqueue(TFakeResponse::Json(QJsonObject {}));
    const TQueryParams query { { QStringLiteral("pageSize"), { QStringLiteral("2") } },
        { QStringLiteral("mask"), { QStringLiteral("a b"), QStringLiteral("c/d") } } };
    auto r = Request()->SendRequestSynchronous(
        { QStringLiteral("docs"), QStringLiteral("a b/c") }, rmGET, TJSONBody(), &query, tmNoToken);
    EXPECT_EQ(r->StatusCode(), 200);
    const TFakeRequest got = fake.LastRequest();
    EXPECT_EQ(got.Method, "GET");
    EXPECT_EQ(got.Target, "/base/docs/a+b%2Fc?mask=a+b&mask=c%2Fd&pageSize=2");
}

TEST_F(RequestTest, EmptyAndMissingQueryGiveNoQuestionMark)
{
    const TQueryParams empty;
    EXPECT_EQ(TFirebaseRequest::BuildURL(QStringLiteral("http://h/b"), { QStringLiteral("x") }, nullptr, false, {}),
        QStringLiteral("http://h/b/x"));
    EXPECT_EQ(TFirebaseRequest::BuildURL(QStringLiteral("http://h/b"), { QStringLiteral("x") }, &empty, false, {}),
        QStringLiteral("http://h/b/x"));
    EXPECT_EQ(TFirebaseRequest::BuildURL(QStringLiteral("http://h/b"), {}, nullptr, true, QStringLiteral("t.k")),
        QStringLiteral("http://h/b?auth=t.k"));
    const TQueryParams one { { QStringLiteral("k"), { QStringLiteral("v") } } };
    EXPECT_EQ(TFirebaseRequest::BuildURL(QStringLiteral("http://h/b"), {}, &one, true, QStringLiteral("t")),
        QStringLiteral("http://h/b?auth=t&k=v"));
}

TEST_F(RequestTest, BearerHeaderOnlyWhileSignedIn)
{
    // Every request gets an empty JSON object, so only the headers the requests carry matter here.
    fake.AddHandler([](const TFakeRequest&) { return std::optional(TFakeResponse::Json(QJsonObject {})); });
    Request(QStringLiteral("r"), auth)
        ->SendRequestSynchronous({ QStringLiteral("x") }, rmGET, TJSONBody(), nullptr, tmBearer);
    // Before sign-in, tmBearer sends no Authorization header at all.
    EXPECT_FALSE(fake.LastRequest().HasHeader("Authorization"));

    SignIn(3600);
    Request(QStringLiteral("r"), auth)
        ->SendRequestSynchronous({ QStringLiteral("x") }, rmGET, TJSONBody(), nullptr, tmBearer);
    // token0 is the first token the fake token service hands out; SignIn cleared the earlier
    // traffic, so LastRequest is this send.
    EXPECT_EQ(fake.LastRequest().Header("Authorization"), "Bearer token0");
    // The same request without a token mode carries none.
    Request(QStringLiteral("r"), auth)
        ->SendRequestSynchronous({ QStringLiteral("x") }, rmGET, TJSONBody(), nullptr, tmNoToken);
    EXPECT_FALSE(fake.LastRequest().HasHeader("Authorization"));
    // The auth parameter comes first in the query.
    const TQueryParams q { { QStringLiteral("k"), { QStringLiteral("v") } } };
    Request(QStringLiteral("r"), auth)
        ->SendRequestSynchronous({ QStringLiteral("x") }, rmGET, TJSONBody(), &q, tmAuthParam);
    EXPECT_EQ(fake.LastRequest().Target, "/base/x?auth=token0&k=v");

    // After SignOut the asynchronous path must also send no header; waiting for one call makes
    // sure the request reached the fake before LastRequest is read.
    auth->SignOut();
    TCollected c;
    Request(QStringLiteral("r"), auth)
        ->SendRequest({ QStringLiteral("x") }, rmGET, TJSONBody(), nullptr, tmBearer, Collect(c), CollectError(c),
            TOnSuccess::Create());
    ASSERT_TRUE(WaitCalls(c, 1));
    EXPECT_FALSE(fake.LastRequest().HasHeader("Authorization"));
}

TEST_F(RequestTest, JSONBodyIsSentAsPureASCII)
{
    fake.AddHandler([](const TFakeRequest&) { return std::optional(TFakeResponse::Json(QJsonObject {})); });
    const TJSONBody body = TJSONBody::Object({ { QStringLiteral("name"), QStringLiteral("Grüße\n\x01") },
        { QStringLiteral("flag"), true }, { QStringLiteral("big"), QJsonValue(qint64(9007199254740993LL)) } });
    Request()->SendRequestSynchronous({}, rmPOST, body, nullptr, tmNoToken);
    TFakeRequest got = fake.LastRequest();
    EXPECT_EQ(got.Body, R"({"name":"Gr\u00fc\u00dfe\u000a\u0001","flag":true,"big":9007199254740993})");
    EXPECT_EQ(got.Header("Content-Type"), "application/json");

    TCollected c;
    Request()->SendRequest({}, rmPATCH, QJsonObject { { QStringLiteral("ü"), QStringLiteral("😀") } }, nullptr,
        tmNoToken, Collect(c), CollectError(c), TOnSuccess::Create());
    ASSERT_TRUE(WaitCalls(c, 1));
    got = fake.LastRequest();
    EXPECT_EQ(got.Method, "PATCH");
    EXPECT_EQ(got.Body, R"({"\u00fc":"\ud83d\ude00"})");
}

TEST_F(RequestTest, SynchronousRetryAfter403WithExpiringTokenIsSentOnceWithTheSameBody)
{
    // With a 4-second token the first send still carries token0; the 403 then triggers one call to
    // /token and a single resend with token1.
    SignIn(4); // due for renewal: within the 5-second margin
    fake.Enqueue(TFakeResponse::Error(403, QStringLiteral("PERMISSION_DENIED")));
    QBuffer stream;
    stream.setData("xxx{\"v\":1}");
    stream.open(QIODevice::ReadOnly);
    // Seeking to 3 makes the body start at the stream's current position, {"v":1}; the resend must
    // carry the same bytes although the first send already read the stream.
    stream.seek(3);
    auto r = Request(QStringLiteral("r"), auth)
                 ->SendRequestSynchronous(
                     { QStringLiteral("doc") }, rmPOST, &stream, QStringLiteral("text/plain"), nullptr, tmBearer);
    // The handler answers 404 for the document, which is the second answer.
    EXPECT_EQ(r->StatusCode(), 404);
    const auto reqs = fake.Requests();
    ASSERT_EQ(reqs.size(), 3);
    EXPECT_EQ(reqs[0].Path(), "/base/doc");
    EXPECT_EQ(reqs[0].Header("Authorization"), "Bearer token0");
    EXPECT_EQ(reqs[1].Path(), "/token");
    EXPECT_EQ(reqs[2].Path(), "/base/doc");
    EXPECT_EQ(reqs[2].Header("Authorization"), "Bearer token1");
    EXPECT_EQ(reqs[0].Body, "{\"v\":1}");
    EXPECT_EQ(reqs[2].Body, reqs[0].Body);
    EXPECT_EQ(reqs[2].Header("Content-Type"), "text/plain");
}

TEST_F(RequestTest, SynchronousUnauthorizedIsNotRetriedWithFreshTokenOrWithoutTokenMode)
{
    // With an hour-long token none of these answers is retried: a 401 or 403 comes back to the
    // caller after exactly one request, whatever the token mode.
    SignIn(3600);
    struct TCase {
        int Status;
        TTokenMode Mode;
    };
    for (const TCase tc : { TCase { 401, tmBearer }, TCase { 403, tmAuthParam }, TCase { 401, tmNoToken } }) {
        SCOPED_TRACE(tc.Status);
        fake.ClearRequests();
        fake.Enqueue(TFakeResponse::Error(tc.Status, QStringLiteral("UNAUTHENTICATED")));
        auto r = Request(QStringLiteral("r"), auth)->SendRequestSynchronous({}, rmGET, TJSONBody(), nullptr, tc.Mode);
        EXPECT_EQ(r->StatusCode(), tc.Status);
        EXPECT_EQ(fake.RequestCount(), 1);
    }
    // With an expiring token but no token mode nothing is refreshed either.
    fake.ClearRequests();
    // 3598 seconds later the 3600-second token has 2 seconds left, inside the renewal margin, yet
    // tmNoToken still gives one request and no refresh.
    clock.AddSeconds(3598);
    fake.Enqueue(TFakeResponse::Error(401, QStringLiteral("UNAUTHENTICATED")));
    Request(QStringLiteral("r"), auth)->SendRequestSynchronous({}, rmGET, TJSONBody(), nullptr, tmNoToken);
    EXPECT_EQ(fake.RequestCount(), 1);
}

TEST_F(RequestTest, SynchronousSendRecoversAfterAFailedRefresh)
{
    SignIn(4);
    // An asynchronous refresh fails: the client is no longer authenticated.
    fake.Enqueue(TFakeResponse::Error(400, QStringLiteral("TOKEN_EXPIRED")));
    TCollected c;
    // The success callback must not run; the error goes to c so the test can wait for it.
    auth->RefreshToken([](bool) { ADD_FAILURE() << "no refresh expected"; }, CollectError(c));
    ASSERT_TRUE(WaitCalls(c, 1));
    EXPECT_EQ(c.Errors.value(0), QStringLiteral("TOKEN_EXPIRED"));
    EXPECT_FALSE(auth->Authenticated());
    // After the failed refresh the expected state is neither authenticated nor waiting for a
    // refresh.
    EXPECT_FALSE(auth->NeedTokenRefresh());
    fake.ClearRequests();
    // A later synchronous request answered 401 refreshes and is sent again.
    fake.Enqueue(TFakeResponse::Error(401, QStringLiteral("UNAUTHENTICATED")));
    // The handler answers only /base; the queued 401 is used first, so the handler serves the
    // resend.
    fake.AddHandler([](const TFakeRequest& r) -> std::optional<TFakeResponse> {
        if (r.Path() == "/base")
            return TFakeResponse::Json(QJsonObject { { QStringLiteral("ok"), true } });
        return std::nullopt;
    });
    auto r = Request(QStringLiteral("r"), auth)->SendRequestSynchronous({}, rmGET, TJSONBody(), nullptr, tmBearer);
    EXPECT_TRUE(r->StatusOk());
    const auto reqs = fake.Requests();
    ASSERT_EQ(reqs.size(), 3);
    // The first send has no header because the failed refresh left no token; its 401 leads to a
    // refresh that succeeds with token1 and to one resend.
    EXPECT_FALSE(reqs[0].HasHeader("Authorization"));
    EXPECT_EQ(reqs[1].Path(), "/token");
    EXPECT_EQ(reqs[2].Header("Authorization"), "Bearer token1");
    EXPECT_TRUE(auth->Authenticated());
}

TEST_F(RequestTest, AsynchronousSendWaitsForTheRefreshAndUsesTheNewToken)
{
    SignIn(4);
    TCollected c;
    // All three sends use one request object, so every completion carries its id "Get doc".
    auto req = Request(QStringLiteral("Get doc"), auth);
    req->SendRequest({ QStringLiteral("doc") }, rmGET, TJSONBody(), nullptr, tmBearer, Collect(c), CollectError(c),
        TOnSuccess::Create());
    req->SendRequest({ QStringLiteral("doc2") }, rmGET, TJSONBody(), nullptr, tmBearer, Collect(c), CollectError(c),
        TOnSuccess::Create());
    // A body from a stream is the stream's content when the request is made,
    // whatever its caller does with the stream while the request waits.
    auto stream = std::make_unique<QBuffer>();
    stream->setData("{\"v\":2}");
    stream->open(QIODevice::ReadOnly);
    req->SendRequest({ QStringLiteral("doc3") }, rmPOST, stream.get(), QStringLiteral("text/plain"), nullptr, tmBearer,
        Collect(c), CollectError(c), TOnSuccess::Create());
    stream->readAll(); // the caller goes on with its stream
    // Dropping the only pointer right away checks that the queued sends do not depend on the
    // caller keeping the request alive.
    req.reset(); // the caller may let go at once
    // Read before any event loop runs, this shows all three sends parked behind one refresh; the
    // fake then sees a single /token request ahead of the three data requests.
    EXPECT_EQ(TFirebaseRequest::WaitingForTokenRefresh(auth.get()), 3);
    ASSERT_TRUE(WaitCalls(c, 3));
    EXPECT_EQ(c.Errors, QStringList());
    const auto reqs = fake.Requests();
    ASSERT_EQ(reqs.size(), 4);
    EXPECT_EQ(reqs[0].Path(), "/token");
    for (int i : { 1, 2, 3 })
        EXPECT_EQ(reqs[i].Header("Authorization"), "Bearer token1");
    EXPECT_EQ(reqs[3].Body, "{\"v\":2}");
    EXPECT_EQ(c.Ids, QStringList(3, QStringLiteral("Get doc")));
    // Once all three have finished, nothing stays queued for auth.
    EXPECT_EQ(TFirebaseRequest::WaitingForTokenRefresh(auth.get()), 0);
}

TEST_F(RequestTest, FailedRefreshReachesEveryWaitingRequest)
{
    SignIn(4);
    // The refresh is refused with 400. Both waiting requests get its text, and no data request is
    // sent, which leaves the fake with one request.
    fake.Enqueue(TFakeResponse::Error(400, QStringLiteral("INVALID_REFRESH_TOKEN")));
    TCollected c;
    TCollected d;
    // The error callback that also receives the TOnSuccess must get the oscDocument case that
    // request b was created with.
    TOnRequestErrorWithOnSuccess withSuccess = [&d](const QString& id, const QString& msg, const TOnSuccess& s) {
        HL_EXPECT_GUI_THREAD();
        EXPECT_EQ(s.OnSuccessCase, TOnSuccess::oscDocument);
        d.Ids << id;
        d.Errors << msg;
    };
    Request(QStringLiteral("a"), auth)
        ->SendRequest({}, rmGET, TJSONBody(), nullptr, tmBearer, Collect(c), CollectError(c), TOnSuccess::Create());
    Request(QStringLiteral("b"), auth)
        ->SendRequest({}, rmGET, TJSONBody(), nullptr, tmBearer, Collect(d), withSuccess,
            TOnSuccess::CreateFirestoreDoc([](const QString&, IFirestoreDocumentPtr) {}));
    ASSERT_TRUE(WaitCalls(c, 1));
    ASSERT_TRUE(WaitCalls(d, 1));
    EXPECT_EQ(c.Errors, QStringList(QStringLiteral("INVALID_REFRESH_TOKEN")));
    EXPECT_EQ(d.Errors, QStringList(QStringLiteral("INVALID_REFRESH_TOKEN")));
    EXPECT_EQ(fake.RequestCount(), 1); // only the refresh
}

TEST_F(RequestTest, EachAuthenticationKeepsItsOwnWaitingRequests)
{
    // Two accounts, both due for a refresh: the first one's refresh is
    // refused (slowly), the second one's passes. Neither outcome may reach
    // the requests of the other account.
    SignIn(4);
    // A second fake gives the second account its own token service, and both accounts sign in with
    // 4-second tokens, so each is due for a refresh.
    TCloudFake other;
    TFakeTokenService otherTokens(other, 4);
    auto auth2 = std::make_shared<TFirebaseAuthentication>(QStringLiteral("KEY"), FakeEndpoints(other));
    auth2->SetClock(clock.Func());
    auth2->SignInWithEmailAndPasswordSynchronous(QStringLiteral("c@d.de"), QStringLiteral("pw"));
    TFakeResponse refused = TFakeResponse::Error(400, QStringLiteral("INVALID_REFRESH_TOKEN"));
    // The 200 ms delay keeps the first refresh pending while the second one completes, so an
    // outcome delivered to the wrong account would show.
    refused.DelayMs = 200;
    fake.Enqueue(refused);
    // Echoing the Authorization header in the answer lets the test see which token request b's
    // data request used; both data requests go to this fake.
    fake.AddHandler([](const TFakeRequest& r) -> std::optional<TFakeResponse> {
        if (r.Path() != "/base/doc")
            return std::nullopt;
        return TFakeResponse::Json(
            QJsonObject { { QStringLiteral("auth"), QString::fromLatin1(r.Header("Authorization")) } });
    });
    TCollected a;
    TCollected b;
    Request(QStringLiteral("a"), auth)
        ->SendRequest({ QStringLiteral("doc") }, rmGET, TJSONBody(), nullptr, tmBearer, Collect(a), CollectError(a),
            TOnSuccess::Create());
    Request(QStringLiteral("b"), auth2)
        ->SendRequest({ QStringLiteral("doc") }, rmGET, TJSONBody(), nullptr, tmBearer, Collect(b), CollectError(b),
            TOnSuccess::Create());
    // Each authentication has exactly one request parked behind its own refresh.
    EXPECT_EQ(TFirebaseRequest::WaitingForTokenRefresh(auth.get()), 1);
    EXPECT_EQ(TFirebaseRequest::WaitingForTokenRefresh(auth2.get()), 1);
    ASSERT_TRUE(WaitCalls(a, 1));
    ASSERT_TRUE(WaitCalls(b, 1));
    EXPECT_EQ(a.Errors, QStringList(QStringLiteral("INVALID_REFRESH_TOKEN")));
    EXPECT_TRUE(b.Errors.isEmpty()) << b.Errors.join(u'|').toStdString();
    ASSERT_EQ(b.Responses.size(), 1);
    EXPECT_EQ(b.Responses[0]->GetContentAsJSONObj().value(QStringLiteral("auth")).toString(), "Bearer token1");
    // Exactly one refresh at the second account's token service, and request b used its token1.
    EXPECT_EQ(otherTokens.Refreshes(), 1);
}

TEST_F(RequestTest, AWorkerThreadsNetworkAccessGoesWithTheThread)
{
    fake.AddHandler([](const TFakeRequest&) { return std::optional(TFakeResponse::Json(QJsonObject {})); });
    QPointer<QNetworkAccessManager> used;
    std::unique_ptr<QThread> t(QThread::create([&] {
        Request(QStringLiteral("w"))->SendRequestSynchronous({}, rmGET, TJSONBody(), nullptr, tmNoToken);
        // The pointer is taken inside the thread after a send, so it points at that thread's
        // network access object; a null pointer after the thread ends means the object was deleted
        // with the thread.
        used = TFirebaseRequest::ThreadNetworkAccess();
    }));
    t->start();
    ASSERT_TRUE(t->wait(10000));
    EXPECT_TRUE(used.isNull());
}

TEST_F(RequestTest, DroppedConnectionIsReportedAsBrokenConnection)
{
    // Every request has its connection dropped without an answer.
    fake.AddHandler([](const TFakeRequest&) { return std::optional(TFakeResponse::Drop()); });
    TCollected json;
    Request(QStringLiteral("json"))
        ->SendRequest(
            {}, rmPOST, QJsonObject {}, nullptr, tmNoToken, Collect(json), CollectError(json), TOnSuccess::Create());
    // The JSON form reports a fixed text and keeps the request's id.
    ASSERT_TRUE(WaitCalls(json, 1));
    EXPECT_EQ(json.Errors, QStringList(QStringLiteral("Connection to server broken")));
    EXPECT_EQ(json.Ids, QStringList(QStringLiteral("json")));

    // The stream form passes the transport's own message; the combined
    // callback gets it too.
    TCollected stream;
    QBuffer buf;
    buf.setData("data");
    buf.open(QIODevice::ReadOnly);
    TOnRequestErrorWithOnSuccess withSuccess = [&stream](const QString& id, const QString& msg, const TOnSuccess&) {
        HL_EXPECT_GUI_THREAD();
        stream.Ids << id;
        stream.Errors << msg;
    };
    Request(QStringLiteral("stream"))
        ->SendRequest({}, rmPUT, &buf, QStringLiteral("application/octet-stream"), nullptr, tmNoToken, Collect(stream),
            withSuccess, TOnSuccess::Create());
    ASSERT_TRUE(WaitCalls(stream, 1));
    ASSERT_EQ(stream.Errors.size(), 1);
    EXPECT_FALSE(stream.Errors[0].isEmpty());
    EXPECT_NE(stream.Errors[0], QStringLiteral("Connection to server broken"));

    // Synchronous sends raise.
    EXPECT_THROW(Request()->SendRequestSynchronous({}, rmGET, TJSONBody(), nullptr, tmNoToken), EFirebaseResponse);
}

TEST_F(RequestTest, ServerErrorsGoToTheErrorCallbackClientErrorsToTheResponse)
{
    // The answers are used in order: the 503 for the first send and the 404 for the second, which
    // is sent only after the first has finished.
    fake.Enqueue(TFakeResponse::Error(503, QStringLiteral("UNAVAILABLE")));
    fake.Enqueue(TFakeResponse::Error(404, QStringLiteral("NOT_FOUND")));
    TCollected c;
    Request(QStringLiteral("first"))
        ->SendRequest({}, rmGET, TJSONBody(), nullptr, tmNoToken, Collect(c), CollectError(c), TOnSuccess::Create());
    ASSERT_TRUE(WaitCalls(c, 1));
    Request(QStringLiteral("second"))
        ->SendRequest({}, rmGET, TJSONBody(), nullptr, tmNoToken, Collect(c), CollectError(c), TOnSuccess::Create());
    ASSERT_TRUE(WaitCalls(c, 2));
    ASSERT_EQ(c.Errors.size(), 1);
    // A 5xx goes to the error callback with text starting with the status and containing its name;
    // a 404 reaches the response callback with the message in ErrorMsg.
    EXPECT_TRUE(c.Errors[0].startsWith(QStringLiteral("503"))) << c.Errors[0].toStdString();
    EXPECT_TRUE(c.Errors[0].contains(QStringLiteral("UNAVAILABLE")));
    ASSERT_EQ(c.Responses.size(), 1);
    EXPECT_TRUE(c.Responses[0]->StatusNotFound());
    EXPECT_EQ(c.Responses[0]->ErrorMsg(), QStringLiteral("NOT_FOUND"));
    EXPECT_EQ(c.Ids, QStringList({ QStringLiteral("first"), QStringLiteral("second") }));
}

TEST_F(RequestTest, ExceptionInResponseHandlerReachesTheErrorCallback)
{
    fake.AddHandler([](const TFakeRequest&) { return std::optional(TFakeResponse::Text("no json")); });
    TCollected c;
    // The response callback throws when CheckForJSONObj meets "no json"; the expected error text
    // quotes the body.
    Request(QStringLiteral("id"))
        ->SendRequest(
            {}, rmGET, TJSONBody(), nullptr, tmNoToken,
            [](const QString&, IFirebaseResponsePtr r) { r->CheckForJSONObj(); }, CollectError(c),
            TOnSuccess::Create());
    ASSERT_TRUE(WaitCalls(c, 1));
    EXPECT_EQ(c.Errors, QStringList(QStringLiteral("The response from the firestore is not a JSON: no json")));
}

TEST_F(RequestTest, SendFromAWorkerThreadCompletesOnTheGuiThread)
{
    fake.AddHandler([](const TFakeRequest&) { return std::optional(TFakeResponse::Json(QJsonObject {})); });
    TCollected c;
    // The worker thread sends and ends at once; the response is still expected, delivered through
    // this thread's event loop.
    std::unique_ptr<QThread> t(QThread::create([&] {
        Request(QStringLiteral("w"))
            ->SendRequest(
                {}, rmGET, TJSONBody(), nullptr, tmNoToken, Collect(c), CollectError(c), TOnSuccess::Create());
    }));
    t->start();
    t->wait();
    ASSERT_TRUE(WaitCalls(c, 1));
    EXPECT_EQ(c.Responses.size(), 1);
}

TEST_F(RequestTest, TwoThreadsNeedingARefreshCauseOneRefreshRequest)
{
    // Made before SignIn with a 300 ms delay on each refresh answer, so SignIn keeps this service
    // and both threads can ask for a refresh while one is still running.
    tokens = std::make_unique<TFakeTokenService>(fake, 4, 300); // the refresh answer takes a while
    SignIn(4);
    // Data requests with the first token are refused as the service does
    // after expiry; with a renewed token they pass.
    fake.AddHandler([](const TFakeRequest& r) -> std::optional<TFakeResponse> {
        // token0 is refused the way the service refuses an expired token, so a thread that skipped
        // the refresh would show as failed.
        if (r.Path() != "/base/data")
            return std::nullopt;
        if (r.Header("Authorization") == "Bearer token0")
            return TFakeResponse::Error(403, QStringLiteral("PERMISSION_DENIED"));
        return TFakeResponse::Json(QJsonObject { { QStringLiteral("ok"), true } });
    });
    // Counters are atomic because both threads write to them.
    std::atomic<int> ok { 0 };
    std::atomic<int> failed { 0 };
    auto work = [&] {
        // An exception counts as a failure, so it shows in the counts and does not end the thread.
        try {
            auto r = Request(QStringLiteral("w"), auth)
                         ->SendRequestSynchronous({ QStringLiteral("data") }, rmGET, TJSONBody(), nullptr, tmBearer);
            (r->StatusOk() ? ok : failed)++;
        } catch (...) {
            failed++;
        }
    };
    std::unique_ptr<QThread> a(QThread::create(work));
    std::unique_ptr<QThread> b(QThread::create(work));
    a->start();
    b->start();
    ASSERT_TRUE(a->wait(10000));
    ASSERT_TRUE(b->wait(10000));
    EXPECT_EQ(ok, 2);
    EXPECT_EQ(failed, 0);
    // Both threads succeeded with one refresh between them.
    EXPECT_EQ(tokens->Refreshes(), 1);
}

// 300 ms is reported as 1 second and 1200 ms as 2 seconds: the time-out is rounded up to whole
// seconds, and 1 takes the singular.
TEST_F(RequestTest, TransferTimeOutEndsAHeldOpenAnswerAndSaysSo)
{
    // a time-out is no cancel: the text says what happened
    const struct {
        const char* name;
        std::chrono::milliseconds timeout;
        const char* text;
    } cases[] = {
        { "under a second", std::chrono::milliseconds(300), "The server did not answer within 1 second" },
        { "seconds, rounded up", std::chrono::milliseconds(1200), "The server did not answer within 2 seconds" },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TFirebaseRequest::SetTransferTimeout(c.timeout);
        // The answer starts and then is held open, so only the time-out can end the synchronous
        // send.
        fake.Enqueue(TFakeResponse::Chunked({ "{\"a\":" }, true));
        try {
            Request()->SendRequestSynchronous({}, rmGET, TJSONBody(), nullptr, tmNoToken);
            ADD_FAILURE() << "no time-out";
        } catch (const EFirebaseResponse& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(c.text));
        }
        // Closing the held connection keeps it from lingering into the next case.
        fake.CloseHeld();

        TFakeResponse late = TFakeResponse::Json(QJsonObject {});
        // The answer comes 1500 ms after the deadline, 1800 ms for the first case, so the
        // asynchronous path must report the same text and never call the response callback.
        late.DelayMs = static_cast<int>(c.timeout.count()) + 1500;
        fake.Enqueue(late);
        QString error;
        Request()->SendRequest(
            {}, rmGET, TJSONBody(), nullptr, tmNoToken,
            [](const QString&, IFirebaseResponsePtr) { ADD_FAILURE() << "answered"; },
            TOnRequestError([&](const QString&, const QString& msg) { error = msg; }), TOnSuccess());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !error.isEmpty(); }, 30000));
        EXPECT_EQ(error, QString::fromLatin1(c.text));
    }
}

TEST_F(RequestTest, ChunkedAnswerIsReadWhole)
{
    // The two chunks joined make {"a":1}.
    fake.Enqueue(TFakeResponse::Chunked({ "{\"a\":", "1}" }));
    auto r = Request()->SendRequestSynchronous({}, rmGET, TJSONBody(), nullptr, tmNoToken);
    EXPECT_EQ(r->GetContentAsJSONObj().value(QStringLiteral("a")).toInt(), 1);
}

TEST_F(RequestTest, AtTheEndRequestsOnTheirWayFinishAndTheRestAreAbandonedQuietly)
{
    // Handed over by a worker thread, answered a little later: it is waited for.
    TFakeResponse slow = TFakeResponse::Json(QJsonObject {});
    slow.DelayMs = 300;
    fake.Enqueue(slow);
    TCollected c;
    std::unique_ptr<QThread> t(QThread::create([&] {
        Request(QStringLiteral("end"))
            ->SendRequest({}, rmGET, TJSONBody(), nullptr, tmNoToken, Collect(c), CollectError(c), TOnSuccess());
    }));
    t->start();
    t->wait();
    // FinishPending returns true when everything in flight finished before the ceiling; the
    // worker's request is answered after 300 ms, well within 30 seconds.
    EXPECT_TRUE(TFirebaseRequest::FinishPending(std::chrono::seconds(30)));
    EXPECT_EQ(c.Responses.size(), 1);
    EXPECT_EQ(TFirebaseRequest::InFlight(), 0);

    // Never answered: abandoned at the ceiling, its connection closed, and
    // nobody called back.
    fake.Enqueue(TFakeResponse::Chunked({ "{\"a\":" }, true));
    TCollected held;
    Request(QStringLiteral("held"))
        ->SendRequest({}, rmGET, TJSONBody(), nullptr, tmNoToken, Collect(held), CollectError(held), TOnSuccess());
    ASSERT_TRUE(QTest::qWaitFor([&] { return fake.HeldOpenCount() == 1; }, 30000));
    // With a 200 ms ceiling and an answer that never ends, FinishPending returns false, counts the
    // request out of flight and closes its connection, which the fake sees as its held count
    // falling to 0.
    EXPECT_FALSE(TFirebaseRequest::FinishPending(std::chrono::milliseconds(200)));
    EXPECT_EQ(TFirebaseRequest::InFlight(), 0);
    EXPECT_TRUE(QTest::qWaitFor([&] { return fake.HeldOpenCount() == 0; }, 30000));
    // An answer to the abandoned request would be queued by now.
    ASSERT_TRUE(RunQueuedEvents());
    EXPECT_EQ(held.Calls(), 0);

    // The network access objects go at the end too, while their clean-up
    // can still run; a later request makes new ones.
    QPointer<QNetworkAccessManager> sync = TFirebaseRequest::ThreadNetworkAccess();
    // The result is not checked; only its effect on the network access objects matters here.
    TFirebaseRequest::FinishPending(std::chrono::milliseconds(200));
    EXPECT_TRUE(sync.isNull());
    fake.Enqueue(TFakeResponse::Json(QJsonObject { { "a", 1 } }));
    // A new synchronous send still works, so fresh objects were made.
    EXPECT_EQ(Request()->SendRequestSynchronous({}, rmGET, TJSONBody(), nullptr, tmNoToken)->StatusCode(), 200);
}

TEST_F(RequestTest, AStandardThreadsNetworkAccessGoesWithTheThread)
{
    // A thread Qt did not start never signals its end to Qt.
    fake.AddHandler([](const TFakeRequest&) { return std::optional(TFakeResponse::Json(QJsonObject {})); });
    QPointer<QNetworkAccessManager> used;
    // A plain std::thread, not started by QThread; its network access object must still be deleted
    // when it ends.
    std::thread t([&] {
        Request(QStringLiteral("w"))->SendRequestSynchronous({}, rmGET, TJSONBody(), nullptr, tmNoToken);
        used = TFirebaseRequest::ThreadNetworkAccess();
    });
    t.join();
    EXPECT_TRUE(used.isNull());
}

TEST_F(RequestTest, ATimeOutIsADeadlineForTheWholeRequestNotASilenceTimer)
{
    // one byte every 100 ms never falls silent for the 600 ms time-out
    TFirebaseRequest::SetTransferTimeout(std::chrono::milliseconds(600));
    // The body {"padding":"x...x"} is 74 bytes; at one byte every 100 ms it needs about 7.4
    // seconds, far past the 600 ms deadline.
    TFakeResponse drip = TFakeResponse::Json(QJsonObject { { "padding", QString(60, u'x') } });
    drip.DripMs = 100;
    // The expected text comes from TimeoutText.
    const QString text = TFirebaseRequest::TimeoutText(std::chrono::milliseconds(600));

    fake.Enqueue(drip);
    try {
        Request()->SendRequestSynchronous({}, rmGET, TJSONBody(), nullptr, tmNoToken);
        ADD_FAILURE() << "the dripping answer was waited for";
    } catch (const EFirebaseResponse& e) {
        EXPECT_EQ(e.Message(), text);
    }

    fake.Enqueue(drip);
    TCollected c;
    Request()->SendRequest(
        {}, rmGET, TJSONBody(), nullptr, tmNoToken, Collect(c), CollectError(c), TOnSuccess::Create());
    ASSERT_TRUE(WaitCalls(c, 1));
    EXPECT_EQ(c.Errors, QStringList { text });
}

TEST_F(RequestTest, AnAnswerLargerThanItsBoundFailsTheRequest)
{
    // A 5000-byte answer against a bound of 1000 fails on both paths with a text naming the bound.
    TFakeResponse big = TFakeResponse::Text(QByteArray(5000, 'x'));
    const QString text = QStringLiteral("The server's answer is larger than the 1000 bytes accepted for it");
    fake.Enqueue(big);
    auto sync = Request();
    sync->SetMaxAnswerBytes(1000);
    try {
        sync->SendRequestSynchronous({}, rmGET, TJSONBody(), nullptr, tmNoToken);
        ADD_FAILURE() << "read whole";
    } catch (const EFirebaseResponse& e) {
        EXPECT_EQ(e.Message(), text);
    }
    fake.Enqueue(big);
    TCollected c;
    auto async = Request();
    async->SetMaxAnswerBytes(1000);
    async->SendRequest({}, rmGET, TJSONBody(), nullptr, tmNoToken, Collect(c), CollectError(c), TOnSuccess::Create());
    ASSERT_TRUE(WaitCalls(c, 1));
    EXPECT_EQ(c.Errors, QStringList { text });

    // within the bound: read whole
    fake.Enqueue(TFakeResponse::Text(QByteArray(900, 'y')));
    // The same object, after its failure, reads a 900-byte answer whole because it stays within
    // the bound.
    EXPECT_EQ(sync->SendRequestSynchronous({}, rmGET, TJSONBody(), nullptr, tmNoToken)->ContentAsBytes().size(), 900);
}

TEST_F(RequestTest, ARedirectIsFollowedWithinItsOriginOnly)
{
    TCloudFake other;
    other.AddHandler([](const TFakeRequest&) { return std::optional(TFakeResponse::Json(QJsonObject {})); });
    // An empty 307 answer whose Location header names the given URL.
    const auto redirectTo
        = [](const QString& url) { return TFakeResponse::Text("", 307).WithHeader("Location", url.toLatin1()); };
    SignIn(3600);
    fake.AddHandler([&](const TFakeRequest& r) -> std::optional<TFakeResponse> {
        if (r.Path() == "/base/away")
            return redirectTo(other.BaseURL() + QStringLiteral("/stolen"));
        if (r.Path() == "/base/here")
            return redirectTo(fake.BaseURL() + QStringLiteral("/base/there"));
        if (r.Path() == "/base/there")
            return TFakeResponse::Json(QJsonObject { { "moved", true } });
        return std::nullopt;
    });
    // Signed in, so the request carries a bearer token that must not reach another origin.
    auto request = Request(QStringLiteral("r"), auth);

    // another host: not followed, and no success
    EXPECT_THROW(
        request->SendRequestSynchronous({ "away" }, rmPOST, QJsonObject { { "secret", 1 } }, nullptr, tmBearer),
        EFirebaseResponse);
    TCollected c;
    request->SendRequest(
        { "away" }, rmPOST, QJsonObject { { "secret", 1 } }, nullptr, tmBearer, Collect(c), CollectError(c), {});
    ASSERT_TRUE(WaitCalls(c, 1));
    EXPECT_EQ(c.Errors.size(), 1);
    // The other fake received nothing.
    EXPECT_EQ(other.RequestCount(), 0);

    // the same origin: followed
    auto here = request->SendRequestSynchronous({ "here" }, rmGET, TJSONBody(), nullptr, tmBearer);
    EXPECT_TRUE(here->GetContentAsJSONObj().value(QStringLiteral("moved")).toBool());
}
