// The authentication client against the loopback fake: exact requests, the
// token state and its refresh, error paths and texts.

#include "cloudtest.h"

#include <QJsonArray>

using namespace hl;
using namespace hl::test;

namespace {

// One answer that serves every operation of the client.
QJsonObject UniversalAnswer()
{
    // Carries the fields of every answer kind at once: sign-in tokens (idToken, refreshToken,
    // expiresIn), refresh tokens in their other spelling (access_token, refresh_token,
    // expires_in), a users list and a provider list. One handler can therefore answer any request
    // the client sends.
    return QJsonObject { { QStringLiteral("localId"), QStringLiteral("uid1") },
        { QStringLiteral("email"), QStringLiteral("a@b.de") }, { QStringLiteral("idToken"), QStringLiteral("tokA") },
        { QStringLiteral("refreshToken"), QStringLiteral("refA") },
        { QStringLiteral("expiresIn"), QStringLiteral("3600") }, { QStringLiteral("registered"), true },
        { QStringLiteral("allProviders"), QJsonArray { QStringLiteral("password") } },
        { QStringLiteral("users"),
            QJsonArray { QJsonObject { { QStringLiteral("localId"), QStringLiteral("uid1") } } } },
        { QStringLiteral("access_token"), QStringLiteral("tokB") },
        { QStringLiteral("refresh_token"), QStringLiteral("refB") },
        { QStringLiteral("expires_in"), QStringLiteral("3600") } };
}

// Each test gets a new client on the loopback fake, with key KEY and the test clock; nothing is
// served until a test adds a handler or queues an answer.
class AuthTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auth = std::make_shared<TFirebaseAuthentication>(QStringLiteral("KEY"), FakeEndpoints(fake));
        auth->SetClock(clock.Func());
    }
    void ServeAll()
    {
        // With this handler installed, any request that finds no queued answer still gets the
        // universal answer.
        fake.AddHandler([](const TFakeRequest&) { return std::optional(TFakeResponse::Json(UniversalAnswer())); });
    }
    // Queued answers are served before the handler, which is why SignIn("4") after ServeAll still
    // yields a 4 s token. The sign-in request is then cleared so each test counts only its own
    // requests.
    void SignIn(const QString& expiresIn = QStringLiteral("3600"))
    {
        QJsonObject a = UniversalAnswer();
        a[QStringLiteral("expiresIn")] = expiresIn;
        fake.Enqueue(TFakeResponse::Json(a));
        auth->SignInWithEmailAndPasswordSynchronous(QStringLiteral("a@b.de"), QStringLiteral("pw"));
        fake.ClearRequests();
    }

    TCloudFake fake;
    TTestClock clock;
    std::shared_ptr<TFirebaseAuthentication> auth;
};

// Collects the id and message of each error callback in order, and checks that each one runs on
// the GUI thread.
struct TErr {
    QStringList Ids;
    QStringList Msgs;
    TOnRequestError Cb()
    {
        return [this](const QString& id, const QString& msg) {
            HL_EXPECT_GUI_THREAD();
            Ids << id;
            Msgs << msg;
        };
    }
};

} // namespace

TEST_F(AuthTest, EveryOperationSendsItsExactRequest)
{
    // After sign-in, idToken tokA and refresh token refA come from the universal answer and appear
    // in the expected bodies.
    ServeAll();
    SignIn();
    struct TCase {
        const char* Name;
        std::function<void()> Call;
        QByteArray Path;
        QByteArray Body;
    };
    QStringList providers;
    // Each case is one call, with its path and its exact JSON body; the bodies are compared as
    // bytes, so field order matters.
    const std::vector<TCase> cases = {
        { "sign up", [&] { auth->SignUpWithEmailAndPasswordSynchronous("a@b.de", "pw"); }, "/v1/accounts:signUp",
            R"({"email":"a@b.de","password":"pw","returnSecureToken":true})" },
        { "sign in", [&] { auth->SignInWithEmailAndPasswordSynchronous("a@b.de", "pw"); },
            "/v1/accounts:signInWithPassword", R"({"email":"a@b.de","password":"pw","returnSecureToken":true})" },
        { "anonymous", [&] { auth->SignInAnonymouslySynchronous(); }, "/v1/accounts:signUp",
            R"({"returnSecureToken":true})" },
        { "link", [&] { auth->LinkWithEMailAndPasswordSynchronous("c@d.de", "pw2"); }, "/v1/accounts:update",
            R"({"idToken":"tokA","returnSecureToken":true,"email":"c@d.de","password":"pw2"})" },
        { "oauth",
            [&] { auth->LinkOrSignInWithOAuthCredentialsSynchronous("id_token", "OT", "google.com", "http://x"); },
            "/v1/accounts:signInWithIdp",
            R"({"postBody":"id_token=OT&providerId=google.com","requestUri":"http://x","idToken":"tokA",)"
            R"("returnSecureToken":true,"returnIdpCredential":true})" },
        { "verify mail", [&] { auth->SendEmailVerificationSynchronous(); }, "/v1/accounts:sendOobCode",
            R"({"requestType":"VERIFY_EMAIL","idToken":"tokA"})" },
        { "providers", [&] { auth->FetchProvidersForEMailSynchronous("a@b.de", providers); },
            "/v1/accounts:createAuthUri", R"({"identifier":"a@b.de","continueUri":"http://localhost"})" },
        { "delete providers",
            [&] {
                auth->DeleteProvidersSynchronous({ "password", "phone" });
            },
            "/v1/accounts:update", R"({"idToken":"tokA","deleteProvider":["password","phone"]})" },
        { "reset mail", [&] { auth->SendPasswordResetEMailSynchronous("a@b.de"); }, "/v1/accounts:sendOobCode",
            R"({"email":"a@b.de","requestType":"PASSWORD_RESET"})" },
        { "verify code", [&] { auth->VerifyPasswordResetCodeSynchronous("C1"); }, "/v1/accounts:resetPassword",
            R"({"oobCode":"C1"})" },
        { "confirm reset", [&] { auth->ConfirmPasswordResetSynchronous("C1", "npw"); }, "/v1/accounts:resetPassword",
            R"({"oobCode":"C1","newPassword":"npw"})" },
        { "profile name", [&] { auth->ChangeProfileSynchronous("", "", "Anna", "http://p"); }, "/v1/accounts:update",
            R"({"idToken":"tokA","returnSecureToken":false,"displayName":"Anna","photoUrl":"http://p"})" },
        { "delete user", [&] { auth->DeleteCurrentUserSynchronous(); }, "/v1/accounts:delete",
            R"({"idToken":"tokA"})" },
        { "lookup", [&] { auth->GetUserDataSynchronous(); }, "/v1/accounts:lookup", R"({"idToken":"tokA"})" },
        { "refresh",
            [&] {
                // The refresh case runs last: the loop moves the clock forward before it, and this
                // moves it back afterwards.
                auth->CheckAndRefreshTokenSynchronous(true);
                clock.AddSeconds(-4000);
            },
            "/token", R"({"grant_type":"refresh_token","refresh_token":"refA"})" },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        fake.ClearRequests();
        // 4000 s passes the 3600 s expiry, so the refresh call really sends a request.
        if (QByteArray(c.Name) == "refresh")
            clock.AddSeconds(4000); // the token is due
        c.Call();
        ASSERT_EQ(fake.RequestCount(), 1);
        const TFakeRequest r = fake.LastRequest();
        EXPECT_EQ(r.Method, "POST");
        EXPECT_EQ(r.Path(), c.Path);
        // The key travels only in the query, and no request carries an Authorization header; where
        // a token is needed, it goes in the body as idToken.
        EXPECT_EQ(r.Query(), "key=KEY");
        EXPECT_EQ(r.Body, c.Body);
        EXPECT_EQ(r.Header("Content-Type"), "application/json");
        EXPECT_FALSE(r.HasHeader("Authorization"));
    }
}

TEST_F(AuthTest, AsynchronousSignInUpdatesTheStateAndCallsBack)
{
    ServeAll();
    QStringList infos;
    IFirebaseUserPtr user;
    QList<bool> notified;
    auth->InstallTokenRefreshNotification([&](bool hasRefreshToken) {
        HL_EXPECT_GUI_THREAD();
        notified << hasRefreshToken;
    });
    TErr err;
    // A fresh client's counter reads 1 before any sign-in, and every token change below is
    // measured from it.
    const quint32 before = auth->GetTokenRefreshCount();
    EXPECT_EQ(before, 1u);
    auth->SignInWithEmailAndPassword(
        QStringLiteral("a@b.de"), QStringLiteral("pw"),
        [&](const QString& info, IFirebaseUserPtr u) {
            HL_EXPECT_GUI_THREAD();
            infos << info;
            user = u;
            EXPECT_TRUE(auth->Authenticated());
        },
        err.Cb());
    // The sign-in is asynchronous, so right after the call the client is not yet authenticated.
    EXPECT_FALSE(auth->Authenticated());
    ASSERT_TRUE(QTest::qWaitFor([&] { return user != nullptr; }, 30000));
    EXPECT_EQ(infos, QStringList(QStringLiteral("Sign in with email for a@b.de")));
    EXPECT_EQ(user->UID(), QStringLiteral("uid1"));
    EXPECT_EQ(user->EMail(), QStringLiteral("a@b.de"));
    EXPECT_FALSE(user->IsDisplayNameAvailable());
    EXPECT_EQ(auth->Token(), QStringLiteral("tokA"));
    EXPECT_EQ(auth->GetRefreshToken(), QStringLiteral("refA"));
    EXPECT_NEAR(auth->TokenExpiryDT(), clock.Now->load() + 3600 / 86400.0, 1e-9);
    EXPECT_EQ(auth->GetTokenRefreshCount(), before + 1);
    // One notification arrives, and it is true because the answer carries a refresh token.
    EXPECT_EQ(notified, QList<bool> { true });
    EXPECT_GT(auth->GetLastServerTime(tzUTC), 46000.0);
    // The same token again leaves the counter alone.
    auth->SignInWithEmailAndPasswordSynchronous(QStringLiteral("a@b.de"), QStringLiteral("pw"));
    EXPECT_EQ(auth->GetTokenRefreshCount(), before + 1);
    EXPECT_TRUE(err.Msgs.isEmpty());
}

TEST_F(AuthTest, SignInErrorsReachTheErrorCallback)
{
    // The two queued errors are taken in order, one by each call.
    fake.Enqueue(TFakeResponse::Error(400, QStringLiteral("INVALID_PASSWORD")));
    fake.Enqueue(TFakeResponse::Error(400, QStringLiteral("operation_not_allowed")));
    TErr err;
    auth->SignInWithEmailAndPassword(
        "a@b.de", "bad", [](const QString&, IFirebaseUserPtr) { ADD_FAILURE(); }, err.Cb());
    ASSERT_TRUE(QTest::qWaitFor([&] { return err.Msgs.size() == 1; }, 30000));
    auth->SignInAnonymously([](const QString&, IFirebaseUserPtr) { ADD_FAILURE(); }, err.Cb());
    ASSERT_TRUE(QTest::qWaitFor([&] { return err.Msgs.size() == 2; }, 30000));
    EXPECT_EQ(err.Ids,
        QStringList({ QStringLiteral("Sign in with email for a@b.de"), QStringLiteral("Sign in anonymously") }));
    EXPECT_EQ(err.Msgs[0], QStringLiteral("INVALID_PASSWORD"));
    // The lowercase operation_not_allowed from an anonymous sign-in is replaced by a hint about
    // the console setting, while INVALID_PASSWORD passes through unchanged.
    EXPECT_EQ(err.Msgs[1],
        QStringLiteral("In the firebase console under Authentication/Sign-in method firstly "
                       "enable anonymous sign-in provider."));
    EXPECT_FALSE(auth->Authenticated());
    fake.Enqueue(TFakeResponse::Error(400, QStringLiteral("EMAIL_NOT_FOUND")));
    try {
        // The synchronous form throws EFirebaseResponse carrying the service message instead of
        // calling back.
        auth->SignInWithEmailAndPasswordSynchronous("x@b.de", "pw");
        ADD_FAILURE() << "no exception";
    } catch (const EFirebaseResponse& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("EMAIL_NOT_FOUND"));
    }
    fake.Enqueue(TFakeResponse::Json(QJsonObject { { QStringLiteral("localId"), QStringLiteral("u") } }));
    EXPECT_THROW(auth->SignInAnonymouslySynchronous(), EFirebaseUser); // "idToken not found"
}

TEST_F(AuthTest, RefreshMarginIsFiveSeconds)
{
    // Not authenticated: never due, whatever the expiry.
    EXPECT_FALSE(auth->NeedTokenRefresh());
    ServeAll();
    // A 4 s token is inside the 5 s margin, so it is due at once; one refresh request then
    // replaces tokA with tokB.
    SignIn(QStringLiteral("4"));
    EXPECT_TRUE(auth->NeedTokenRefresh());
    EXPECT_TRUE(auth->CheckAndRefreshTokenSynchronous(false));
    EXPECT_EQ(auth->Token(), QStringLiteral("tokB"));
    EXPECT_EQ(fake.RequestCount(), 1);

    // A 6 s token is outside the margin, and neither argument value sends a request.
    SignIn(QStringLiteral("6"));
    EXPECT_FALSE(auth->NeedTokenRefresh());
    EXPECT_FALSE(auth->CheckAndRefreshTokenSynchronous(false));
    EXPECT_FALSE(auth->CheckAndRefreshTokenSynchronous(true));
    EXPECT_EQ(fake.RequestCount(), 0);
    // 1.5 s later 4.5 s remain, which is below the margin, so the token is due.
    clock.AddSeconds(1.5);
    EXPECT_TRUE(auth->NeedTokenRefresh());
}

TEST_F(AuthTest, RefreshAnswersWithMissingMembers)
{
    // Every path but /token gets the universal answer. For /token the handler declines with
    // nullopt, so the answers queued below serve the refreshes.
    fake.AddHandler([](const TFakeRequest& r) -> std::optional<TFakeResponse> {
        if (r.Path() != "/token")
            return TFakeResponse::Json(UniversalAnswer());
        return std::nullopt;
    });
    // A 1 s token is due at once, so each CheckAndRefreshTokenSynchronous below sends a refresh.
    SignIn(QStringLiteral("1"));
    const quint32 count = auth->GetTokenRefreshCount();
    // Without "refresh_token": the token is replaced, yet the result is false.
    fake.Enqueue(TFakeResponse::Json(QJsonObject { { QStringLiteral("access_token"), QStringLiteral("t2") },
        { QStringLiteral("expires_in"), QStringLiteral("3600") } }));
    EXPECT_FALSE(auth->CheckAndRefreshTokenSynchronous(false));
    EXPECT_EQ(auth->Token(), QStringLiteral("t2"));
    EXPECT_EQ(auth->GetRefreshToken(), QString());
    // The counter still rises, because the token itself changed.
    EXPECT_EQ(auth->GetTokenRefreshCount(), count + 1);
    // Without "expires_in": expiry is now, so the token is due at once.
    SignIn(QStringLiteral("1"));
    fake.Enqueue(TFakeResponse::Json(QJsonObject { { QStringLiteral("access_token"), QStringLiteral("t3") },
        { QStringLiteral("refresh_token"), QStringLiteral("r3") } }));
    EXPECT_TRUE(auth->CheckAndRefreshTokenSynchronous(false));
    EXPECT_TRUE(auth->Authenticated());
    // The expiry equals the clock's now, inside the margin, so a refresh is due again right after
    // this one.
    EXPECT_TRUE(auth->NeedTokenRefresh());
    // Without "access_token": not authenticated afterwards.
    SignIn(QStringLiteral("1"));
    fake.Enqueue(TFakeResponse::Json(QJsonObject { { QStringLiteral("refresh_token"), QStringLiteral("r4") } }));
    try {
        auth->CheckAndRefreshTokenSynchronous(false);
        ADD_FAILURE() << "no exception";
    } catch (const EFirebaseAuthentication& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("access_token not found"));
    }
    // The throw also leaves the client signed out rather than holding the old tokA.
    EXPECT_FALSE(auth->Authenticated());
    // The same through the asynchronous refresh.
    SignIn(QStringLiteral("1"));
    fake.Enqueue(TFakeResponse::Json(QJsonObject { { QStringLiteral("refresh_token"), QStringLiteral("r5") } }));
    TErr err;
    // The asynchronous refresh reports the same text through the error callback, with the id
    // "Refresh token".
    auth->RefreshToken([](bool) { ADD_FAILURE(); }, err.Cb());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !err.Msgs.isEmpty(); }, 30000));
    EXPECT_EQ(err.Ids, QStringList(QStringLiteral("Refresh token")));
    EXPECT_EQ(err.Msgs, QStringList(QStringLiteral("access_token not found")));
    EXPECT_FALSE(auth->Authenticated());
}

TEST_F(AuthTest, AsynchronousRefreshNotifiesAtSendAndAtAnswer)
{
    ServeAll();
    SignIn(QStringLiteral("1"));
    QList<bool> notified;
    QList<bool> results;
    auth->InstallTokenRefreshNotification([&](bool b) { notified << b; });
    // This overload sends the given refresh token instead of refA, as the body check below shows.
    auth->RefreshToken(
        QStringLiteral("givenRefresh"),
        [&](bool ok) {
            HL_EXPECT_GUI_THREAD();
            results << ok;
            EXPECT_EQ(auth->Token(), QStringLiteral("tokB"));
        },
        TOnRequestError());
    // While the request is out, the client counts as unauthenticated, and the first notification
    // has already come at send time.
    EXPECT_FALSE(auth->Authenticated());
    EXPECT_EQ(notified, QList<bool> { true });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !results.isEmpty(); }, 30000));
    EXPECT_EQ(results, QList<bool> { true });
    // The answer brings the second notification, and the stored refresh token becomes refB from
    // that answer.
    EXPECT_EQ(notified, QList<bool>({ true, true }));
    EXPECT_EQ(fake.LastRequest().Body, R"({"grant_type":"refresh_token","refresh_token":"givenRefresh"})");
    EXPECT_EQ(auth->GetRefreshToken(), QStringLiteral("refB"));
    EXPECT_TRUE(auth->Authenticated());
}

TEST_F(AuthTest, SignOutClearsAndNotifies)
{
    ServeAll();
    SignIn();
    QList<bool> notified;
    auth->InstallTokenRefreshNotification([&](bool b) { notified << b; });
    const quint32 count = auth->GetTokenRefreshCount();
    auth->SignOut();
    // Sign-out notifies with false, since no refresh token remains, and it counts as a token
    // change.
    EXPECT_EQ(notified, QList<bool> { false });
    EXPECT_EQ(auth->GetTokenRefreshCount(), count + 1);
    EXPECT_FALSE(auth->Authenticated());
    EXPECT_EQ(auth->Token(), QString());
    EXPECT_EQ(auth->GetRefreshToken(), QString());
}

TEST_F(AuthTest, ProfileChangeInfoTextsAndRefusals)
{
    SignIn();
    struct TCase {
        QString EMail, Password, Name, Photo;
        QString Info;
    };
    // The info text names the changed fields joined by commas, with the two-word names in quotes
    // and EMail before Password.
    const TCase cases[] = {
        { {}, QStringLiteral("secret1"), {}, {}, QStringLiteral("Change profile for Password") },
        { QStringLiteral("n@b.de"), QStringLiteral("secret1"), {}, {},
            QStringLiteral("Change profile for EMail,Password") },
        { {}, {}, QStringLiteral("Anna"), QStringLiteral("http://p"),
            QStringLiteral("Change profile for \"Display name\",\"Photo URL\"") },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Info.toStdString());
        // Each case gets its own minimal answer with only localId, so no tokens change.
        fake.Enqueue(TFakeResponse::Json(QJsonObject { { QStringLiteral("localId"), QStringLiteral("uid1") } }));
        QStringList ids;
        TErr err;
        auth->ChangeProfile(
            c.EMail, c.Password, c.Name, c.Photo,
            [&](const QString& id, IFirebaseResponsePtr r) {
                HL_EXPECT_GUI_THREAD();
                EXPECT_TRUE(r->StatusOk());
                ids << id;
            },
            err.Cb());
        ASSERT_TRUE(QTest::qWaitFor([&] { return !ids.isEmpty(); }, 30000));
        EXPECT_EQ(ids, QStringList(c.Info));
    }
    // Only a password: idToken, returnSecureToken and password.
    EXPECT_EQ(fake.Requests()[0].Body, R"({"idToken":"tokA","returnSecureToken":true,"password":"secret1"})");

    // A refused password is an error, never a done change.
    fake.Enqueue(TFakeResponse::Error(400, QStringLiteral("WEAK_PASSWORD : Password should be at least 6 characters")));
    TErr err;
    auth->ChangeProfile(
        {}, QStringLiteral("123"), {}, {},
        [](const QString&, IFirebaseResponsePtr) { ADD_FAILURE() << "reported as changed"; }, err.Cb());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !err.Msgs.isEmpty(); }, 30000));
    EXPECT_EQ(err.Ids, QStringList(QStringLiteral("Change profile for Password")));
    EXPECT_EQ(err.Msgs, QStringList(QStringLiteral("WEAK_PASSWORD : Password should be at least 6 characters")));
    fake.Enqueue(TFakeResponse::Error(400, QStringLiteral("WEAK_PASSWORD")));
    EXPECT_THROW(auth->ChangeProfileSynchronous({}, QStringLiteral("123"), {}, {}), EFirebaseResponse);
    // A refused synchronous change leaves the stored token as it was.
    EXPECT_EQ(auth->Token(), QStringLiteral("tokA"));
}

TEST_F(AuthTest, PasswordChangeAdoptsTheNewTokens)
{
    SignIn();
    const quint32 count = auth->GetTokenRefreshCount();
    // An update answer with new tokens replaces both of them and counts as one token change.
    fake.Enqueue(TFakeResponse::Json(QJsonObject { { QStringLiteral("localId"), QStringLiteral("uid1") },
        { QStringLiteral("idToken"), QStringLiteral("tokNew") },
        { QStringLiteral("refreshToken"), QStringLiteral("refNew") },
        { QStringLiteral("expiresIn"), QStringLiteral("3600") } }));
    auth->ChangeProfileSynchronous({}, QStringLiteral("secret2"), {}, {});
    EXPECT_EQ(auth->Token(), QStringLiteral("tokNew"));
    EXPECT_EQ(auth->GetRefreshToken(), QStringLiteral("refNew"));
    EXPECT_EQ(auth->GetTokenRefreshCount(), count + 1);
    EXPECT_TRUE(auth->Authenticated());
}

TEST_F(AuthTest, PasswordResetCodeVerification)
{
    struct TCase {
        TFakeResponse Answer;
        std::optional<TPasswordVerificationResult> Result;
    };
    // The service codes map to results: the lowercase expired_oob_code to pvrExpired,
    // INVALID_OOB_CODE to pvrInvalid and OPERATION_NOT_ALLOWED to pvrOpNotAllowed. USER_DISABLED
    // has no result and is an error.
    const TCase cases[] = {
        { TFakeResponse::Json(QJsonObject { { QStringLiteral("email"), QStringLiteral("a@b.de") } }), pvrPassed },
        { TFakeResponse::Error(400, QStringLiteral("expired_oob_code")), pvrExpired },
        { TFakeResponse::Error(400, QStringLiteral("INVALID_OOB_CODE")), pvrInvalid },
        { TFakeResponse::Error(400, QStringLiteral("OPERATION_NOT_ALLOWED")), pvrOpNotAllowed },
        { TFakeResponse::Error(400, QStringLiteral("USER_DISABLED")), std::nullopt },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Answer.Body.toStdString());
        // The same answer is queued twice, once for the synchronous form and once for the
        // asynchronous one.
        fake.Enqueue(c.Answer);
        if (c.Result) {
            EXPECT_EQ(auth->VerifyPasswordResetCodeSynchronous(QStringLiteral("C")), *c.Result);
        } else {
            EXPECT_THROW(auth->VerifyPasswordResetCodeSynchronous(QStringLiteral("C")), EFirebaseResponse);
        }
        fake.Enqueue(c.Answer);
        TErr err;
        QList<TPasswordVerificationResult> got;
        auth->VerifyPasswordResetCode(
            QStringLiteral("C"),
            [&](const QString& info, TPasswordVerificationResult r) {
                EXPECT_EQ(info, QStringLiteral("Verify password reset code"));
                got << r;
            },
            err.Cb());
        // Waits until exactly one of the result and error callbacks has been called.
        ASSERT_TRUE(QTest::qWaitFor([&] { return got.size() + err.Msgs.size() == 1; }, 30000));
        if (c.Result)
            EXPECT_EQ(got.value(0), *c.Result);
        else
            EXPECT_EQ(err.Msgs, QStringList(QStringLiteral("USER_DISABLED")));
    }
}

TEST_F(AuthTest, UserListAndProviderQueryErrors)
{
    SignIn();
    // An account-info answer without users fails with its own text instead of giving an empty
    // list.
    fake.Enqueue(TFakeResponse::Json(QJsonObject { { QStringLiteral("kind"), QStringLiteral("x") } }));
    TErr err;
    auth->GetUserData([](TFirebaseUserList) { ADD_FAILURE(); }, err.Cb());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !err.Msgs.isEmpty(); }, 30000));
    EXPECT_EQ(err.Ids, QStringList(QStringLiteral("Get account info")));
    EXPECT_EQ(err.Msgs, QStringList(QStringLiteral("users field not found in getAccountInfo")));

    // An answer with a sessionId but no allProviders is read as enumeration protection being on,
    // and the synchronous form throws.
    fake.Enqueue(TFakeResponse::Json(QJsonObject { { QStringLiteral("sessionId"), QStringLiteral("s") } }));
    QStringList providers { QStringLiteral("old") };
    try {
        auth->FetchProvidersForEMailSynchronous(QStringLiteral("a@b.de"), providers);
        ADD_FAILURE();
    } catch (const EFirebaseAuthentication& e) {
        EXPECT_EQ(e.Message(),
            QStringLiteral("EMail enumeration protection must be deactivated in the "
                           "authentication settings within the user actions"));
    }
    // registered true without allProviders is a different error, and it is reported through the
    // callback.
    fake.Enqueue(TFakeResponse::Json(QJsonObject { { QStringLiteral("registered"), true } }));
    TErr err2;
    auth->FetchProvidersForEMail(
        QStringLiteral("a@b.de"), [](const QString&, bool, const QStringList&) { ADD_FAILURE(); }, err2.Cb());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !err2.Msgs.isEmpty(); }, 30000));
    EXPECT_EQ(err2.Ids, QStringList(QStringLiteral("Fetch providers for a@b.de")));
    EXPECT_EQ(err2.Msgs, QStringList(QStringLiteral("JSON field allProviders missing")));
    // Not registered: the list is left as it was.
    fake.Enqueue(TFakeResponse::Json(QJsonObject { { QStringLiteral("registered"), false } }));
    // Not registered returns false and leaves the list's previous content in place.
    EXPECT_FALSE(auth->FetchProvidersForEMailSynchronous(QStringLiteral("a@b.de"), providers));
    EXPECT_EQ(providers, QStringList(QStringLiteral("old")));
}

TEST(FirebaseUserTest, Accessors)
{
    // now is a fixed TDateTime day number, and the user's expiry is computed from this clock.
    const TDateTime now = 46100.5;
    // The second argument false lets the user be built without idToken; with true, an object
    // lacking it throws, as the last loop case shows.
    TFirebaseUser u(
        QJsonObject { { QStringLiteral("localId"), QStringLiteral("L") },
            { QStringLiteral("kind"), QStringLiteral("identitytoolkit#SignupNewUserResponse") },
            { QStringLiteral("emailVerified"), false }, { QStringLiteral("disabled"), QStringLiteral("no") },
            { QStringLiteral("expiresIn"), 60 }, { QStringLiteral("lastLoginAt"), QStringLiteral("1773831605123") },
            { QStringLiteral("providerUserInfo"),
                QJsonArray { QJsonObject { { QStringLiteral("providerId"), QStringLiteral("password") },
                    { QStringLiteral("email"), QStringLiteral("a@b.de") } } } } },
        false, [now] { return now; });
    EXPECT_EQ(u.UID(), QStringLiteral("L"));
    EXPECT_EQ(u.Token(), QString());
    // The numeric expiresIn of 60 s adds 60/86400 of a day to now.
    EXPECT_NEAR(u.ExpiresAt(), now + 60 / 86400.0, 1e-12);
    // kind names a sign-up answer, so the user counts as newly signed up.
    EXPECT_TRUE(u.IsNewSignupUser());
    EXPECT_EQ(u.IsEMailVerified(), tsbFalse);
    // disabled is a string here rather than a boolean, so it reads as unspecified; the missing
    // registered field does as well.
    EXPECT_EQ(u.IsDisabled(), tsbUnspecified);
    EXPECT_EQ(u.IsEMailRegistered(), tsbUnspecified);
    // Only a top-level email counts: the provider's address does not make the email available.
    EXPECT_FALSE(u.IsEMailAvailable());
    EXPECT_FALSE(u.IsCreatedAtAvailable());
    // 1773831605 s is 2026-03-18 11:00:05 UTC; the milliseconds are dropped.
    EXPECT_NEAR(u.LastLoginAt(tzUTC), 46099.0 + (11 * 3600 + 5) / 86400.0, 1e-9);
    // The local-time value is one hour ahead, which holds only where the local offset at that
    // instant is one hour.
    EXPECT_NEAR(u.LastLoginAt(tzLocalTime), 46099.0 + (12 * 3600 + 5) / 86400.0, 1e-9);
    EXPECT_EQ(u.ProviderCount(), 1);
    EXPECT_EQ(u.Provider(0).ProviderId, QStringLiteral("password"));
    EXPECT_EQ(u.Provider(0).Email, QStringLiteral("a@b.de"));
    EXPECT_EQ(u.Provider(0).RawId, QString());
    // An index past the one provider throws.
    EXPECT_THROW(u.Provider(1), EFirebaseUser);
    EXPECT_EQ(u.OAuthProviderId(), QString());

    struct TMissing {
        std::function<void()> Call;
        const char* Msg;
    };
    TFirebaseUser empty(QJsonObject {}, false);
    // Each call reads a missing field or uses an unknown time zone. The message names the missing
    // field, or reads "Invalid timezone" for the value 7 although lastLoginAt is present. Building
    // from an empty object with idToken required gives "idToken not found".
    for (const TMissing& m : { TMissing { [&] { empty.UID(); }, "localId not found" },
             TMissing { [&] { empty.EMail(); }, "email not found" },
             TMissing { [&] { empty.DisplayName(); }, "displayName not found" },
             TMissing { [&] { empty.PhotoURL(); }, "photoURL not found" },
             TMissing { [&] { empty.LastLoginAt(tzUTC); }, "lastLoginAt not found" },
             TMissing { [&] { empty.CreatedAt(tzUTC); }, "createdAt not found" },
             TMissing { [&] { u.CreatedAt(tzUTC); }, "createdAt not found" },
             TMissing { [&] { u.LastLoginAt(static_cast<TTimeZone>(7)); }, "Invalid timezone" },
             TMissing { [] { TFirebaseUser(QJsonObject {}, true); }, "idToken not found" } }) {
        SCOPED_TRACE(m.Msg);
        try {
            m.Call();
            ADD_FAILURE() << "no exception";
        } catch (const EFirebaseUser& e) {
            EXPECT_EQ(e.Message(), QString::fromLatin1(m.Msg));
        }
    }
    // Without providerUserInfo the count is 0, and Provider(3) returns an empty record instead of
    // throwing.
    EXPECT_EQ(empty.ProviderCount(), 0);
    EXPECT_EQ(empty.Provider(3).ProviderId, QString());
}
