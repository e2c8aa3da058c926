#pragma once
// The entry point of the cloud client: one cloud project's identity, and each
// service client created on first use with one shared authentication, so that
// a single sign-in authorises every service.

#include "cloud/configurationapi.h"
#include "cloud/endpoints.h"

#include <QHash>

#include <functional>

namespace hl {

// How the configuration creates the clients of the services. Each service's
// implementation installs its maker (the configuration knows none of them).
struct TCloudServiceFactories {
    std::function<IFirestoreDatabasePtr(const QString& ProjectID, const QString& DatabaseID,
        IFirebaseAuthenticationPtr Auth, const TCloudEndpoints& Endpoints)>
        Database;
    std::function<IFirebaseStoragePtr(
        const QString& Bucket, IFirebaseAuthenticationPtr Auth, const TCloudEndpoints& Endpoints)>
        Storage;
    std::function<IRealTimeDBPtr(
        const QString& FirebaseURL, IFirebaseAuthenticationPtr Auth, const TCloudEndpoints& Endpoints)>
        RealTimeDB;
    std::function<IFirebaseFunctionsPtr(const QString& ProjectID, const QString& ServerRegion,
        IFirebaseAuthenticationPtr Auth, const TCloudEndpoints& Endpoints)>
        Functions;
    std::function<IVisionMLPtr(const QString& ProjectID, const QString& ServerRegion, IFirebaseAuthenticationPtr Auth,
        const QString& ApiKey, const TCloudEndpoints& Endpoints)>
        VisionML;
    std::function<IGeminiAIPtr(const QString& ApiKey, const QString& Model, const TCloudEndpoints& Endpoints)> GeminiAI;
};

class TFirebaseConfiguration : public IFirebaseConfiguration {
public:
    TFirebaseConfiguration(const QString& ApiKey, const QString& ProjectID, const QString& Bucket = {},
        const QString& FirebaseURL = {}, const QString& ServerRegion = {});
    // From the project description file of the service console
    // (google-services.json); raises EFirebaseConfiguration when it is missing.
    static std::shared_ptr<TFirebaseConfiguration> FromGoogleServicesFile(const QString& GoogleServicesFile);

    QString ProjectID() const override { return fProjectID; }
    IFirebaseAuthenticationPtr Auth() override;
    IRealTimeDBPtr RealTimeDB() override;
    IFirestoreDatabasePtr Database(const QString& DatabaseID = QStringLiteral("(default)")) override;
    IFirebaseStoragePtr Storage() override;
    void SetBucket(const QString& Bucket) override { fBucket = Bucket; }
    IFirebaseFunctionsPtr Functions() override;
    IVisionMLPtr VisionML() override;
    IGeminiAIPtr GeminiAI(const QString& ApiKey, const QString& Model) override;

    void SetFirebaseURL(const QString& FirebaseURL) { fFirebaseURL = FirebaseURL; }
    void SetServerRegion(const QString& ServerRegion) { fServerRegion = ServerRegion; }
    QString ServerRegion() const { return fServerRegion; }
    QString ApiKey() const { return fApiKey; }
    QString Bucket() const { return fBucket; }
    QString FirebaseURL() const { return fFirebaseURL; }

    // Where the services are; by default production, or the local servers the
    // *_EMULATOR_HOST variables name. Applies to clients created afterwards.
    void SetEndpoints(const TCloudEndpoints& endpoints) { fEndpoints = endpoints; }
    const TCloudEndpoints& Endpoints() const { return fEndpoints; }

    // The makers used by every configuration; a service installs its own.
    static TCloudServiceFactories& Factories();

    static QString GetLibVersionInfo();
    static QString GetLibLicenseInfo();
    // The real-time database's own address for a project.
    static QString DefaultFirebaseURL(const QString& ProjectID);

private:
    QString fApiKey;
    QString fProjectID;
    QString fBucket;
    QString fFirebaseURL;
    QString fServerRegion;
    TCloudEndpoints fEndpoints;
    IFirebaseAuthenticationPtr fAuth;
    IRealTimeDBPtr fRealTimeDB;
    QHash<QString, IFirestoreDatabasePtr> fDatabase;
    IFirebaseStoragePtr fStorage;
    IFirebaseFunctionsPtr fFunctions;
    IVisionMLPtr fVisionML;
    IGeminiAIPtr fGeminiAI;
};

} // namespace hl
