#pragma once
// Base addresses of the cloud services. They are deployment values: the
// production hosts by default, or a local server named by the environment
// variables that Firebase's own tools use (FIREBASE_AUTH_EMULATOR_HOST,
// FIRESTORE_EMULATOR_HOST, FIREBASE_STORAGE_EMULATOR_HOST,
// FIREBASE_DATABASE_EMULATOR_HOST; each "host:port").

#include <QString>

namespace hl {

struct TCloudEndpoints {
    // Identity Toolkit accounts API, version 1 (operations append "/accounts:...").
    QString AuthURL;
    // Secure Token API's token endpoint, version 1.
    QString TokenURL;
    // Scheme and host of the Firestore REST service (the client appends "/v1beta1/...").
    QString FirestoreURL;
    // Scheme and host of Cloud Storage for Firebase.
    QString StorageURL;
    // Real-time database emulator "http://host:port", or empty for the
    // database's own address.
    QString RealTimeDBURL;
    // Base of the callable functions, "https://<region>-<project>.cloudfunctions.net"
    // when empty; a local server's "http://host:port/<project>/<region>".
    QString FunctionsURL;
    // Cloud Vision API with its version (operations append "/files:annotate").
    QString VisionURL;
    // Generative language API with its version (operations append "/models...").
    QString GeminiURL;

    static TCloudEndpoints Production();
    // Production with every *_EMULATOR_HOST variable that is set applied.
    static TCloudEndpoints FromEnvironment();
    // All services at one local server ("host:port"), laid out as the emulators are.
    static TCloudEndpoints Local(const QString& authHostPort, const QString& firestoreHostPort = {},
        const QString& storageHostPort = {}, const QString& databaseHostPort = {});
};

} // namespace hl
