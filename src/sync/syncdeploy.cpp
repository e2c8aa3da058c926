#include "sync/syncdeploy.h"

#include "cloud/configuration.h"

namespace hl {

namespace {

    const char* const kApiKey = "Xq4Lm8Rt2Vw6Nz9Kb3Hd7Pf1Gs5Jc0Yu8Ea2ToW";
    const char* const kProjectID = "horalog-cloud";
    const char* const kBucket = "gs://horalog-cloud.appspot.com";
    const char* const kServerRegion = "us-central1";

} // namespace

TCloudSynchDeployment TCloudSynchDeployment::Production()
{
    TCloudSynchDeployment d;
    d.ApiKey = QString::fromLatin1(kApiKey);
    d.ProjectID = QString::fromLatin1(kProjectID);
    d.Bucket = QString::fromLatin1(kBucket);
    d.ServerRegion = QString::fromLatin1(kServerRegion);
    d.Endpoints = TCloudEndpoints::FromEnvironment();
    return d;
}

IFirebaseConfigurationPtr TCloudSynchDeployment::CreateConfiguration() const
{
    auto config = std::make_shared<TFirebaseConfiguration>(ApiKey, ProjectID, Bucket, QString(), ServerRegion);
    config->SetEndpoints(Endpoints);
    return config;
}

} // namespace hl
