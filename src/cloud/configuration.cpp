/*
 * Builds a project configuration and hands out its service clients lazily. Each getter first
 * asserts the settings its service needs, then creates the client once through a maker from the
 * process-wide factory table and caches it, passing the authentication from Auth() and the
 * endpoints in effect at that moment. Firestore clients are cached per database ID. Factories()
 * fills the storage, vision and AI makers on its first call, while the real-time database and
 * functions install theirs on demand; a missing maker raises ECloudAssertion.
 */
#include "cloud/configuration.h"

#include "cloud/authentication.h"
#include "cloud/functions.h"
#include "cloud/geminiai.h"
#include "cloud/realtimedb.h"
#include "cloud/storage.h"
#include "cloud/visionml.h"

#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace hl {

namespace {

    // Turns an empty maker into an ECloudAssertion carrying the given message, so the failure
    // comes from here instead of an empty std::function throwing std::bad_function_call.
    template <class F> const F& Maker(const F& f, const char* service)
    {
        CloudAssert(static_cast<bool>(f), service);
        return f;
    }

} // namespace

TFirebaseConfiguration::TFirebaseConfiguration(const QString& ApiKey, const QString& ProjectID, const QString& Bucket,
    const QString& FirebaseURL, const QString& ServerRegion)
    : fApiKey(ApiKey)
    , fProjectID(ProjectID)
    , fBucket(Bucket)
    , fFirebaseURL(FirebaseURL.isEmpty() ? DefaultFirebaseURL(ProjectID) : FirebaseURL)
    , fServerRegion(ServerRegion)
    , fEndpoints(TCloudEndpoints::FromEnvironment())
{
}

std::shared_ptr<TFirebaseConfiguration> TFirebaseConfiguration::FromGoogleServicesFile(
    const QString& GoogleServicesFile)
{
    const QString fileName = QFileInfo(GoogleServicesFile).absoluteFilePath();
    QFile file(fileName);
    // A missing file and one that cannot be opened both raise EFirebaseConfiguration naming the
    // absolute path that was tried.
    if (!file.exists() || !file.open(QIODevice::ReadOnly))
        throw EFirebaseConfiguration(
            QStringLiteral("Open the Firebase Console and store the google-services.json here: %1").arg(fileName));
    // Text that is not a JSON object parses to an empty object, which the first assertion rejects;
    // only the first client and its first API key are used, and the region is always us-central1.
    const QJsonObject json = QJsonDocument::fromJson(file.readAll()).object();
    CloudAssert(
        json.value(QStringLiteral("project_info")).isObject(), "\"project_info\" missing in Google-Services.json");
    const QJsonObject projectInfo = json.value(QStringLiteral("project_info")).toObject();
    CloudAssert(json.value(QStringLiteral("client")).isArray(), "\"client\" missing in Google-Services.json");
    const QJsonArray clients = json.value(QStringLiteral("client")).toArray();
    CloudAssert(!clients.isEmpty(), "\"client\" array empty in Google-Services.json");
    const QJsonObject client = clients.at(0).toObject();
    CloudAssert(client.value(QStringLiteral("api_key")).isArray(), "\"api_key\" missing in Google-Services.json");
    const QJsonArray apiKeys = client.value(QStringLiteral("api_key")).toArray();
    CloudAssert(!apiKeys.isEmpty(), "\"api_key\" array empty in Google-Services.json");
    return std::make_shared<TFirebaseConfiguration>(
        apiKeys.at(0).toObject().value(QStringLiteral("current_key")).toString(),
        projectInfo.value(QStringLiteral("project_id")).toString(),
        projectInfo.value(QStringLiteral("storage_bucket")).toString(),
        projectInfo.value(QStringLiteral("firebase_url")).toString(), QStringLiteral("us-central1"));
}

TCloudServiceFactories& TFirebaseConfiguration::Factories()
{
    // The function-local statics run their initialisers once, on the first call, so these makers
    // are set then; later assignments through the returned reference replace them.
    static TCloudServiceFactories factories;
    static const bool storageMaker = (factories.Storage = TFirebaseStorage::Maker(), true);
    Q_UNUSED(storageMaker);
    // The clients of vision and generative AI are installed with the factories.
    static const bool aiInstalled = [] {
        factories.VisionML = &TVisionML::Make;
        factories.GeminiAI = &TGeminiAI::Make;
        return true;
    }();
    (void)aiInstalled;
    return factories;
}

QString TFirebaseConfiguration::DefaultFirebaseURL(const QString& ProjectID)
{
    return QStringLiteral("https://%1-default-rtdb.firebaseio.com").arg(ProjectID);
}

QString TFirebaseConfiguration::GetLibVersionInfo()
{
    return QStringLiteral("Vessra V%1.%2.%3.%4").arg(1).arg(7).arg(1).arg(657);
}

QString TFirebaseConfiguration::GetLibLicenseInfo()
{
    return QStringLiteral("Vessra cloud client, part of Horalog; licensed with the program");
}

IFirebaseAuthenticationPtr TFirebaseConfiguration::Auth()
{
    // Every service getter except GeminiAI calls Auth(), so an empty API key stops all of those
    // services, not only authentication.
    CloudAssert(!fApiKey.isEmpty(), "ApiKey is required for Authentication");
    if (!fAuth)
        fAuth = std::make_shared<TFirebaseAuthentication>(fApiKey, fEndpoints);
    return fAuth;
}

IRealTimeDBPtr TFirebaseConfiguration::RealTimeDB()
{
    CloudAssert(!fProjectID.isEmpty(), "ProjectID is required for RealTimeDB");
    if (!fRealTimeDB) {
        // The maker is installed only when absent, so a maker set beforehand is kept.
        if (!Factories().RealTimeDB)
            TRealTimeDB::InstallFactory();
        fRealTimeDB
            = Maker(Factories().RealTimeDB, "No real-time database client available")(fFirebaseURL, Auth(), fEndpoints);
    }
    return fRealTimeDB;
}

IFirestoreDatabasePtr TFirebaseConfiguration::Database(const QString& DatabaseID)
{
    CloudAssert(!fProjectID.isEmpty(), "ProjectID is required for Firestore");
    CloudAssert(!DatabaseID.isEmpty(), "DatabaseID is required for Firestore");
    // A known ID returns its cached client; a new ID creates and stores a separate client, and
    // every such client shares the one authentication.
    auto it = fDatabase.constFind(DatabaseID);
    if (it != fDatabase.constEnd())
        return it.value();
    IFirestoreDatabasePtr db
        = Maker(Factories().Database, "No Firestore client available")(fProjectID, DatabaseID, Auth(), fEndpoints);
    fDatabase.insert(DatabaseID, db);
    return db;
}

IFirebaseStoragePtr TFirebaseConfiguration::Storage()
{
    CloudAssert(!fBucket.isEmpty(), "Bucket is required for Storage");
    // The cached client keeps the bucket it was created with; SetBucket affects only a client not
    // yet created.
    if (!fStorage)
        fStorage = Maker(Factories().Storage, "No storage client available")(fBucket, Auth(), fEndpoints);
    return fStorage;
}

IFirebaseFunctionsPtr TFirebaseConfiguration::Functions()
{
    CloudAssert(!fProjectID.isEmpty(), "ProjectID is required for Functions");
    if (!fFunctions) {
        if (!Factories().Functions)
            TFirebaseFunctions::InstallFactory();
        fFunctions = Maker(Factories().Functions, "No functions client available")(
            fProjectID, fServerRegion, Auth(), fEndpoints);
    }
    return fFunctions;
}

IVisionMLPtr TFirebaseConfiguration::VisionML()
{
    CloudAssert(!fProjectID.isEmpty(), "ProjectID is required for VisionML");
    CloudAssert(!fApiKey.isEmpty(), "ApiKey is required for VisionML");
    if (!fVisionML)
        fVisionML = Maker(Factories().VisionML, "No vision client available")(
            fProjectID, QStringLiteral("us-central1"), Auth(), fApiKey, fEndpoints);
    return fVisionML;
}

IGeminiAIPtr TFirebaseConfiguration::GeminiAI(const QString& ApiKey, const QString& Model)
{
    // ApiKey and Model matter only on the first call; later calls return the same client whatever
    // they pass.
    if (!fGeminiAI)
        fGeminiAI = Maker(Factories().GeminiAI, "No generative AI client available")(ApiKey, Model, fEndpoints);
    return fGeminiAI;
}

} // namespace hl
