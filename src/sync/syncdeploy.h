#pragma once
// Where the synchronisation engine connects: the deployment values of the
// organisation's own cloud project, read from Horalog.ini, and the timing the
// tests shorten.

#include "cloud/configurationapi.h"
#include "cloud/endpoints.h"

#include <QString>

namespace hl {

class TIniFile;

namespace SyncDeployKeys {
    // Keys of Horalog.ini's empty section, beside AccountID.
    inline const QString ApiKey = QStringLiteral("CloudApiKey");
    inline const QString ProjectID = QStringLiteral("CloudProjectID");
    inline const QString Bucket = QStringLiteral("CloudBucket");
    inline const QString Region = QStringLiteral("CloudRegion");
    // The functions region when the ini names none; the system calls no functions.
    inline const QString DefaultRegion = QStringLiteral("us-central1");
} // namespace SyncDeployKeys

struct TCloudSynchDeployment {
    QString ApiKey;
    QString ProjectID;
    QString Bucket; // "gs://..." or the plain bucket name
    QString ServerRegion;
    TCloudEndpoints Endpoints;

    // The project that Horalog.ini names; endpoints from the environment, so
    // the *_EMULATOR_HOST variables point it at local servers.
    static TCloudSynchDeployment FromIni(const TIniFile& ini);
    // Authentication, documents and storage need all three; without them the
    // program runs without cloud rather than fail against a project that does
    // not exist.
    bool IsConfigured() const { return !ApiKey.isEmpty() && !ProjectID.isEmpty() && !Bucket.isEmpty(); }
    // A configuration of these values.
    IFirebaseConfigurationPtr CreateConfiguration() const;
};

struct TCloudSynchTiming {
    // Pause of the worker while the listener is not connected and while a
    // write error repeats.
    int RetryPauseMs = 500;
    // A write error that repeats doubles the pause up to this.
    int RetryPauseMaxMs = 60000;
    // The subscription starts this long before the last received change: the
    // service sets "Updated" a little before a commit becomes visible, so a
    // listener may see a younger document before an older one.
    int SubscribeMarginMs = 60000;
    // Queued commands written in one commit at most: one write each (the
    // document with its server time), half of the 500 the service takes in
    // a commit, so that a commit's size never nears the service's limits.
    int MaxCommandsPerCommit = 250;
    // Received documents applied in one commit at most, while the listener
    // holds more of a burst: one commit each would make a burst wait for a
    // disk flush per document.
    int MaxReceivedPerCommit = 200;
    // The longest a received document waits for the rest of its burst
    // before it is applied.
    int ReceiveGatherMs = 50;
};

} // namespace hl
