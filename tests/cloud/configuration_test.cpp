// The service configuration: lazy clients with one shared authentication,
// the project description file and the fixed texts; and the emulator fixture.

#include "cloud/configuration.h"
#include "cloud/geminitypes.h"
#include "support/emulators.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hl;
using namespace hl::test;

namespace {

// Stand-ins for the service clients: the configuration only hands them out
// and never looks inside, so they travel as opaque pointers.
struct TMadeClient {
    // The authentication that the configuration passed to the factory; the tests compare it with
    // cfg.Auth() to show that every client received the same object.
    IFirebaseAuthenticationPtr Auth;
    // ProjectID stays empty for storage clients; Id holds the database id for databases and the
    // bucket for storage.
    QString ProjectID, Id;
};

// Aliasing constructor: the result shares ownership with made, so the TMadeClient lives as long as
// any copy, while the stored pointer has interface type I; nothing ever dereferences it as I, only
// Made reads it back.
template <class I> std::shared_ptr<I> Opaque(std::shared_ptr<TMadeClient> made)
{
    return std::shared_ptr<I>(made, reinterpret_cast<I*>(made.get()));
}

// Reverses Opaque by reinterpreting the pointer as the TMadeClient it was built from, so it is
// only meaningful for clients produced by the factories installed in SetUp.
template <class I> const TMadeClient& Made(const std::shared_ptr<I>& client)
{
    return *reinterpret_cast<const TMadeClient*>(client.get());
}

// Runs f and returns the message of the ECloudAssertion it throws, or "<no assertion>" when it
// returns normally, so a missing check shows up as a text mismatch in EXPECT_EQ; exceptions of
// other types propagate and fail the test.
template <class F> QString AssertionText(F&& f)
{
    try {
        f();
    } catch (const ECloudAssertion& e) {
        return e.Message();
    }
    return QStringLiteral("<no assertion>");
}

class ConfigurationTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The global factory table is copied before its members are replaced, so TearDown can put
        // it back and later tests get the original factories again.
        saved = TFirebaseConfiguration::Factories();
        auto& f = TFirebaseConfiguration::Factories();
        // Counts each call, so a test can tell whether the configuration reuses a client or builds
        // a new one for every request.
        f.Database = [this](const QString& project, const QString& id, IFirebaseAuthenticationPtr auth,
                         const TCloudEndpoints&) {
            ++databasesMade;
            return Opaque<IFirestoreDatabase>(std::make_shared<TMadeClient>(TMadeClient { auth, project, id }));
        };
        // Storage has no project or database id, so the bucket goes into Id.
        f.Storage = [](const QString& bucket, IFirebaseAuthenticationPtr auth, const TCloudEndpoints&) {
            return Opaque<IFirebaseStorage>(std::make_shared<TMadeClient>(TMadeClient { auth, {}, bucket }));
        };
    }
    // Runs even after a failed expectation, so the replaced factories never leak into the next
    // test.
    void TearDown() override { TFirebaseConfiguration::Factories() = saved; }

    TCloudServiceFactories saved;
    // Starts at zero for each test because gtest creates a new fixture object per test.
    int databasesMade = 0;
};

} // namespace

TEST_F(ConfigurationTest, DatabaseClientsPerIdAndOneSharedAuthentication)
{
    TFirebaseConfiguration cfg(QStringLiteral("KEY"), QStringLiteral("proj"), QStringLiteral("bucket"));
    IFirestoreDatabasePtr a = cfg.Database(QStringLiteral("(default)"));
    IFirestoreDatabasePtr b = cfg.Database(QStringLiteral("(default)"));
    IFirestoreDatabasePtr c = cfg.Database(QStringLiteral("other"));
    // Asking twice for "(default)" returns the same pointer, so three requests cost only 2 factory
    // calls: one for "(default)" and one for "other".
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
    EXPECT_EQ(databasesMade, 2);
    EXPECT_EQ(Made(a).ProjectID, QStringLiteral("proj"));
    EXPECT_EQ(Made(c).Id, QStringLiteral("other"));
    IFirebaseStoragePtr s = cfg.Storage();
    EXPECT_EQ(s, cfg.Storage());
    // One authentication for all: signing in once authorises every service.
    EXPECT_EQ(Made(a).Auth, cfg.Auth());
    EXPECT_EQ(Made(c).Auth, cfg.Auth());
    EXPECT_EQ(Made(s).Auth, cfg.Auth());
    // A storage client that exists keeps its bucket.
    cfg.SetBucket(QStringLiteral("new"));
    // The storage client that already exists is returned unchanged and still carries "bucket";
    // only the stored setting reads "new".
    EXPECT_EQ(Made(cfg.Storage()).Id, QStringLiteral("bucket"));
    EXPECT_EQ(cfg.Bucket(), QStringLiteral("new"));
}

TEST_F(ConfigurationTest, MissingSettingsAreAssertions)
{
    // Key and project are empty and no bucket is given, so every service getter reaches its own
    // missing-setting assertion.
    TFirebaseConfiguration empty { QString(), QString() };
    EXPECT_EQ(AssertionText([&] { empty.Auth(); }), QStringLiteral("ApiKey is required for Authentication"));
    EXPECT_EQ(AssertionText([&] { empty.RealTimeDB(); }), QStringLiteral("ProjectID is required for RealTimeDB"));
    EXPECT_EQ(AssertionText([&] { empty.Database(QStringLiteral("(default)")); }),
        QStringLiteral("ProjectID is required for Firestore"));
    EXPECT_EQ(AssertionText([&] { empty.Storage(); }), QStringLiteral("Bucket is required for Storage"));
    EXPECT_EQ(AssertionText([&] { empty.Functions(); }), QStringLiteral("ProjectID is required for Functions"));
    EXPECT_EQ(AssertionText([&] { empty.VisionML(); }), QStringLiteral("ProjectID is required for VisionML"));
    // With a project but no key, VisionML reports the key, and Database with an empty id fails on
    // the id instead of the project.
    TFirebaseConfiguration noKey(QString(), QStringLiteral("p"));
    EXPECT_EQ(AssertionText([&] { noKey.VisionML(); }), QStringLiteral("ApiKey is required for VisionML"));
    EXPECT_EQ(
        AssertionText([&] { noKey.Database(QString()); }), QStringLiteral("DatabaseID is required for Firestore"));
}

TEST_F(ConfigurationTest, DefaultRealTimeDatabaseAddressAndTexts)
{
    TFirebaseConfiguration cfg(QStringLiteral("K"), QStringLiteral("my-proj"));
    EXPECT_EQ(cfg.FirebaseURL(), QStringLiteral("https://my-proj-default-rtdb.firebaseio.com"));
    // The fourth and fifth arguments override the database address and the server region; the
    // empty braces leave the bucket empty.
    TFirebaseConfiguration given(QStringLiteral("K"), QStringLiteral("p"), {}, QStringLiteral("https://x.example"),
        QStringLiteral("europe-west1"));
    EXPECT_EQ(given.FirebaseURL(), QStringLiteral("https://x.example"));
    EXPECT_EQ(given.ServerRegion(), QStringLiteral("europe-west1"));
    EXPECT_EQ(given.ProjectID(), QStringLiteral("p"));
    EXPECT_EQ(TFirebaseConfiguration::GetLibVersionInfo(), QStringLiteral("Vessra V1.7.1.657"));
    // Only checked for being non-empty, not for its wording.
    EXPECT_FALSE(TFirebaseConfiguration::GetLibLicenseInfo().isEmpty());
}

TEST_F(ConfigurationTest, GoogleServicesFile)
{
    // The temporary directory starts empty, so the file does not exist yet and the first call must
    // throw EFirebaseConfiguration, a different type from the assertions checked below.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("google-services.json"));
    try {
        TFirebaseConfiguration::FromGoogleServicesFile(file);
        // Reached only when nothing was thrown; it records a failure and lets the test go on.
        ADD_FAILURE() << "no exception";
    } catch (const EFirebaseConfiguration& e) {
        EXPECT_EQ(
            e.Message(), QStringLiteral("Open the Firebase Console and store the google-services.json here: ") + file);
    }
    struct TCase {
        QByteArray Json;
        QString Assertion;
    };
    // Each case adds the part that the previous one lacked, so the message always names the first
    // part still missing: project_info, client, a non-empty client array, api_key, then a
    // non-empty api_key array.
    const TCase cases[] = {
        { R"({"client":[]})", QStringLiteral("\"project_info\" missing in Google-Services.json") },
        { R"({"project_info":{}})", QStringLiteral("\"client\" missing in Google-Services.json") },
        { R"({"project_info":{},"client":[]})", QStringLiteral("\"client\" array empty in Google-Services.json") },
        { R"({"project_info":{},"client":[{}]})", QStringLiteral("\"api_key\" missing in Google-Services.json") },
        { R"({"project_info":{},"client":[{"api_key":[]}]})",
            QStringLiteral("\"api_key\" array empty in Google-Services.json") },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Json.toStdString());
        QFile f(file);
        // Truncate keeps a shorter case from inheriting the tail bytes of a longer previous one.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.Json);
        f.close();
        EXPECT_EQ(AssertionText([&] { TFirebaseConfiguration::FromGoogleServicesFile(file); }), c.Assertion);
    }
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(R"({"project_info":{"project_id":"pid","firebase_url":"https://db.example","storage_bucket":"b.app"},
               "client":[{"api_key":[{"current_key":"AIza1"},{"current_key":"AIza2"}]}]})");
    f.close();
    auto cfg = TFirebaseConfiguration::FromGoogleServicesFile(file);
    EXPECT_EQ(cfg->ProjectID(), QStringLiteral("pid"));
    EXPECT_EQ(cfg->ApiKey(), QStringLiteral("AIza1"));
    EXPECT_EQ(cfg->Bucket(), QStringLiteral("b.app"));
    EXPECT_EQ(cfg->FirebaseURL(), QStringLiteral("https://db.example"));
    // The file gives no region, so the configuration falls back to us-central1.
    EXPECT_EQ(cfg->ServerRegion(), QStringLiteral("us-central1"));
}

TEST(EndpointsTest, EmulatorHostsPointAtLocalServers)
{
    const TCloudEndpoints prod = TCloudEndpoints::Production();
    EXPECT_EQ(prod.AuthURL, QStringLiteral("https://identitytoolkit.googleapis.com/v1"));
    EXPECT_EQ(prod.TokenURL, QStringLiteral("https://securetoken.googleapis.com/v1/token"));
    // The variables are set only around the FromEnvironment call and removed straight after it, so
    // the last check and other tests see the production addresses.
    qputenv("FIREBASE_AUTH_EMULATOR_HOST", "127.0.0.1:9");
    qputenv("FIRESTORE_EMULATOR_HOST", "127.0.0.1:8");
    const TCloudEndpoints local = TCloudEndpoints::FromEnvironment();
    qunsetenv("FIREBASE_AUTH_EMULATOR_HOST");
    qunsetenv("FIRESTORE_EMULATOR_HOST");
    // The auth emulator serves both the identity and the token paths on one host over plain http,
    // each prefixed with its production host name.
    EXPECT_EQ(local.AuthURL, QStringLiteral("http://127.0.0.1:9/identitytoolkit.googleapis.com/v1"));
    EXPECT_EQ(local.TokenURL, QStringLiteral("http://127.0.0.1:9/securetoken.googleapis.com/v1/token"));
    EXPECT_EQ(local.FirestoreURL, QStringLiteral("http://127.0.0.1:8"));
    // No storage emulator variable is set, so storage keeps its production address.
    EXPECT_EQ(local.StorageURL, prod.StorageURL);
    // Once the variables are removed, FromEnvironment falls back to the production addresses.
    EXPECT_EQ(TCloudEndpoints::FromEnvironment().AuthURL, prod.AuthURL);
}

TEST(GeminiRecordTest, ClearingAndTexts)
{
    TGeminiModelDetails d;
    d.DisplayName = QStringLiteral("x");
    d.TopK = 3;
    d.SupportedGenerationMethods << QStringLiteral("a");
    // Init resets the strings and lists to empty and the numbers to zero.
    d.Init();
    EXPECT_TRUE(d.DisplayName.isEmpty());
    EXPECT_EQ(d.TopK, 0);
    EXPECT_TRUE(d.SupportedGenerationMethods.isEmpty());
    // Aggregate initialisation of the three token counts; Init must zero all of them, checked here
    // through the total.
    TGeminiAIUsageMetaData u { 1, 2, 3 };
    u.Init();
    EXPECT_EQ(u.TotalTokenCount, 0);
    const QStringList texts { QStringLiteral("?"), QStringLiteral("Stop"), QStringLiteral("Max token"),
        QStringLiteral("Safty"), QStringLiteral("Recitation"), QStringLiteral("Other") };
    // The texts are compared against the enum's integer values 0 to 5 in order.
    for (int i = 0; i < texts.size(); ++i)
        EXPECT_EQ(GeminiFinishReasonText(static_cast<TGeminiAIFinishReason>(i)), texts[i]);
    // An empty list gives an empty string, a single part is returned unchanged, and two or more
    // parts become lines each prefixed with "- " and ended by CR LF.
    EXPECT_EQ(GeminiResultPartsText({}), QString());
    EXPECT_EQ(GeminiResultPartsText({ QStringLiteral("one") }), QStringLiteral("one"));
    EXPECT_EQ(GeminiResultPartsText({ QStringLiteral("a"), QStringLiteral("b") }), QStringLiteral("- a\r\n- b\r\n"));
}

TEST(FixtureEmulatorTest, FirestoreEmulatorStartsAndEmpties)
{
    HL_REQUIRE_EMULATOR(TFirestoreEmulator::Shared());
    EXPECT_GT(TFirestoreEmulator::Shared().Port(), 0);
    // Clear must succeed, since emptying the shared emulator between tests depends on it.
    EXPECT_TRUE(TFirestoreEmulator::Shared().Clear());
}
