/*
 * Reads the cloud project's values from the ini, each trimmed, and turns them into a Firebase
 * configuration whose endpoints come from the environment rather than the ini.
 */
#include "sync/syncdeploy.h"

#include "cloud/configuration.h"
#include "platform/inifile.h"

namespace hl {

TCloudSynchDeployment TCloudSynchDeployment::FromIni(const TIniFile& ini)
{
    TCloudSynchDeployment d;
    d.ApiKey = ini.ReadString(SyncDeployKeys::ApiKey).trimmed();
    d.ProjectID = ini.ReadString(SyncDeployKeys::ProjectID).trimmed();
    d.Bucket = ini.ReadString(SyncDeployKeys::Bucket).trimmed();
    d.ServerRegion = ini.ReadString(SyncDeployKeys::Region).trimmed();
    // A region of blanks only is also empty after trimming and gets the default.
    if (d.ServerRegion.isEmpty())
        d.ServerRegion = SyncDeployKeys::DefaultRegion;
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
