#pragma once
// Where the synchronisation engine connects: the deployment values of the
// cloud project in one place, and the timing the tests shorten.

#include "cloud/endpoints.h"
#include "cloud/interfaces.h"

#include <QString>

namespace hl {

struct TCloudSynchDeployment {
    QString ApiKey;
    QString ProjectID;
    QString Bucket; // "gs://..." form
    QString ServerRegion;
    TCloudEndpoints Endpoints;

    // The program's cloud project; endpoints from the environment, so the
    // *_EMULATOR_HOST variables point it at local servers.
    static TCloudSynchDeployment Production();
    // A configuration of these values.
    IFirebaseConfigurationPtr CreateConfiguration() const;
};

struct TCloudSynchTiming {
    // Pause of the worker while the listener is not connected and while a
    // write error repeats.
    int RetryPauseMs = 500;
    // The subscription starts this long before the last received change: the
    // service sets "Updated" a little before a commit becomes visible, so a
    // listener may see a younger document before an older one.
    int SubscribeMarginMs = 60000;
    // Queued commands written in one commit at most: two writes each (the
    // document and its server time), and the service takes 500 in a commit.
    int MaxCommandsPerCommit = 250;
};

} // namespace hl
