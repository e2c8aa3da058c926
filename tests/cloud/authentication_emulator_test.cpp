// The authentication client against the real peer: the Firebase
// Authentication emulator, started once for the executable.

#include "cloudtest.h"
#include "support/emulators.h"

using namespace hl;
using namespace hl::test;

namespace {

// Each test uses the shared emulator's host and port, and the client takes its time from a test
// clock, so expiry can be compared exactly.
class AuthEmulatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HL_REQUIRE_EMULATOR(TAuthEmulator::Shared());
        auth = NewClient();
    }
    std::shared_ptr<TFirebaseAuthentication> NewClient()
    {
        // "demo-key" is the API key passed to the client, and TCloudEndpoints::Local aims its
        // requests at the emulator's host and port.
        auto a = std::make_shared<TFirebaseAuthentication>(
            QStringLiteral("demo-key"), TCloudEndpoints::Local(TAuthEmulator::Shared().HostPort()));
        // Every client from NewClient shares the fixture's clock, so two clients in one test see
        // the same time.
        a->SetClock(clock.Func());
        return a;
    }

    TTestClock clock;
    std::shared_ptr<TFirebaseAuthentication> auth;
};

const QString kMail = QStringLiteral("anna@example.com");
const QString kPassword = QStringLiteral("secret12");

} // namespace

TEST_F(AuthEmulatorTest, SignUpSignInAndLookUp)
{
    IFirebaseUserPtr created;
    TOnRequestError onError
        = [](const QString& id, const QString& msg) { ADD_FAILURE() << id.toStdString() << ": " << msg.toStdString(); };
    // The callback checks that it runs on the GUI thread, and that the info text names the address
    // it signed up.
    auth->SignUpWithEmailAndPassword(
        kMail, kPassword,
        [&](const QString& info, IFirebaseUserPtr u) {
            HL_EXPECT_GUI_THREAD();
            EXPECT_EQ(info, QStringLiteral("Sign up with email for ") + kMail);
            created = u;
        },
        onError);
    // qWaitFor keeps the event loop running for up to 30 s until the callback has stored the user;
    // the same pattern follows each asynchronous call below.
    ASSERT_TRUE(QTest::qWaitFor([&] { return created != nullptr; }, 30000));
    EXPECT_TRUE(created->IsNewSignupUser());
    EXPECT_EQ(created->EMail(), kMail);
    EXPECT_FALSE(created->UID().isEmpty());

    // A second client signs in to the account the first one created, and matching UIDs show that
    // both reach the same user.
    auto other = NewClient();
    IFirebaseUserPtr signedIn;
    other->SignInWithEmailAndPassword(
        kMail, kPassword,
        [&](const QString&, IFirebaseUserPtr u) {
            HL_EXPECT_GUI_THREAD();
            signedIn = u;
        },
        onError);
    ASSERT_TRUE(QTest::qWaitFor([&] { return signedIn != nullptr; }, 30000));
    EXPECT_EQ(signedIn->UID(), created->UID());
    EXPECT_TRUE(other->Authenticated());
    EXPECT_FALSE(other->Token().isEmpty());
    // The expiry is a day count: 3600 s is 3600/86400, about 0.0417 days, after the test clock's
    // now.
    EXPECT_NEAR(other->TokenExpiryDT(), clock.Now->load() + 3600 / 86400.0, 1e-9);

    TFirebaseUserList users;
    bool got = false;
    other->GetUserData(
        [&](TFirebaseUserList list) {
            HL_EXPECT_GUI_THREAD();
            users = list;
            got = true;
        },
        onError);
    ASSERT_TRUE(QTest::qWaitFor([&] { return got; }, 30000));
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ(users[0]->UID(), created->UID());
    EXPECT_EQ(users[0]->EMail(), kMail);
    EXPECT_TRUE(users[0]->IsCreatedAtAvailable());
    EXPECT_EQ(users[0]->ProviderCount(), 1);
    EXPECT_EQ(users[0]->Provider(0).ProviderId, QStringLiteral("password"));

    QStringList providers;
    // For a registered address the synchronous form returns true and fills the list with its one
    // provider.
    EXPECT_TRUE(other->FetchProvidersForEMailSynchronous(kMail, providers));
    EXPECT_EQ(providers, QStringList(QStringLiteral("password")));
    bool asked = false;
    // An unknown address is an answer rather than an error: registered is false and the list is
    // empty.
    other->FetchProvidersForEMail(
        QStringLiteral("nobody@example.com"),
        [&](const QString& id, bool registered, const QStringList& list) {
            HL_EXPECT_GUI_THREAD();
            EXPECT_EQ(id, QStringLiteral("Fetch providers for nobody@example.com"));
            EXPECT_FALSE(registered);
            EXPECT_TRUE(list.isEmpty());
            asked = true;
        },
        onError);
    ASSERT_TRUE(QTest::qWaitFor([&] { return asked; }, 30000));
}

TEST_F(AuthEmulatorTest, WrongPasswordAndWeakPasswordAreRefusedWithTheServiceMessage)
{
    auth->SignUpWithEmailAndPasswordSynchronous(kMail, kPassword);
    auto other = NewClient();
    try {
        other->SignInWithEmailAndPasswordSynchronous(kMail, QStringLiteral("wrong-one"));
        ADD_FAILURE() << "signed in with a wrong password";
    } catch (const EFirebaseResponse& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("INVALID_"))) << e.Message().toStdString();
    }
    // A refused sign-in leaves the second client unauthenticated.
    EXPECT_FALSE(other->Authenticated());

    QString error;
    // The password "123" is refused, and the error callback receives the info text naming the
    // changed field.
    auth->ChangeProfile(
        {}, QStringLiteral("123"), {}, {},
        [](const QString&, IFirebaseResponsePtr) { ADD_FAILURE() << "weak password taken"; },
        [&](const QString& id, const QString& msg) {
            HL_EXPECT_GUI_THREAD();
            EXPECT_EQ(id, QStringLiteral("Change profile for Password"));
            error = msg;
        });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !error.isEmpty(); }, 30000));
    EXPECT_TRUE(error.startsWith(QStringLiteral("WEAK_PASSWORD"))) << error.toStdString();
    try {
        auth->SignUpWithEmailAndPasswordSynchronous(QStringLiteral("bert@example.com"), QStringLiteral("123"));
        ADD_FAILURE() << "weak password taken";
    } catch (const EFirebaseResponse& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("WEAK_PASSWORD"))) << e.Message().toStdString();
    }
}

TEST_F(AuthEmulatorTest, TokenRefreshSynchronousAndAsynchronous)
{
    auth->SignUpWithEmailAndPasswordSynchronous(kMail, kPassword);
    const QString first = auth->GetRefreshToken();
    const quint32 count = auth->GetTokenRefreshCount();
    // 3598 s after sign-up leaves 2 s of the 3600 s token, which is inside the refresh margin, so
    // a refresh is due.
    clock.AddSeconds(3598); // due within the margin
    ASSERT_TRUE(auth->NeedTokenRefresh());
    EXPECT_TRUE(auth->CheckAndRefreshTokenSynchronous(false));
    EXPECT_EQ(auth->GetTokenRefreshCount(), count + 1);
    EXPECT_TRUE(auth->Authenticated());
    EXPECT_FALSE(auth->NeedTokenRefresh());
    EXPECT_FALSE(auth->GetRefreshToken().isEmpty());
    EXPECT_FALSE(first.isEmpty());

    // A second advance makes the refreshed token due again, now for the asynchronous path, which
    // raises the counter to count + 2.
    clock.AddSeconds(3598);
    bool refreshed = false;
    auth->RefreshToken(
        [&](bool ok) {
            HL_EXPECT_GUI_THREAD();
            refreshed = ok;
        },
        TOnRequestError([](const QString&, const QString& msg) { ADD_FAILURE() << msg.toStdString(); }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return refreshed; }, 30000));
    EXPECT_EQ(auth->GetTokenRefreshCount(), count + 2);

    // The renewed token is accepted by the service.
    EXPECT_EQ(auth->GetUserDataSynchronous().size(), 1);
}

TEST_F(AuthEmulatorTest, PasswordChangeKeepsTheClientSignedIn)
{
    auth->SignUpWithEmailAndPasswordSynchronous(kMail, kPassword);
    bool changed = false;
    auth->ChangeProfile(
        {}, QStringLiteral("another2"), {}, {},
        [&](const QString&, IFirebaseResponsePtr r) {
            HL_EXPECT_GUI_THREAD();
            changed = r->StatusOk();
        },
        [](const QString&, const QString& msg) { ADD_FAILURE() << msg.toStdString(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return changed; }, 30000));
    // The service has invalidated the old tokens; the ones taken over work.
    const TFirebaseUserList users = auth->GetUserDataSynchronous();
    ASSERT_EQ(users.size(), 1);
    EXPECT_EQ(users[0]->EMail(), kMail);
    // The old password no longer signs in, the new one does.
    auto other = NewClient();
    // A fresh client checks the server side: the old password throws, and the new one signs in.
    EXPECT_THROW(other->SignInWithEmailAndPasswordSynchronous(kMail, kPassword), EFirebaseResponse);
    EXPECT_NO_THROW(other->SignInWithEmailAndPasswordSynchronous(kMail, QStringLiteral("another2")));
    // The display name change of the synchronous form.
    auth->ChangeProfileSynchronous({}, {}, QStringLiteral("Anna"), {});
    EXPECT_EQ(auth->GetUserDataSynchronous().value(0)->DisplayName(), QStringLiteral("Anna"));
}

TEST_F(AuthEmulatorTest, AnonymousSignInAndDeletion)
{
    // An anonymous account has a UID but no address.
    IFirebaseUserPtr anon = auth->SignInAnonymouslySynchronous();
    EXPECT_FALSE(anon->UID().isEmpty());
    EXPECT_FALSE(anon->IsEMailAvailable());
    EXPECT_TRUE(auth->Authenticated());
    bool deleted = false;
    auth->DeleteCurrentUser(
        [&](const QString& id, IFirebaseResponsePtr) {
            HL_EXPECT_GUI_THREAD();
            EXPECT_EQ(id, QStringLiteral("Delete signed-in user account"));
            deleted = true;
        },
        [](const QString&, const QString& msg) { ADD_FAILURE() << msg.toStdString(); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return deleted; }, 30000));
    // After deletion the same client's lookup throws, because the account is gone.
    EXPECT_THROW(auth->GetUserDataSynchronous(), EFirebaseResponse);
}
