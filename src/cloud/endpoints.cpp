/*
 * Assembles the base addresses of the services: Production fills the hosted URLs, Local overlays a
 * plain-HTTP local server for each non-empty host:port, and FromEnvironment feeds Local from the
 * emulator variables.
 */
#include "cloud/endpoints.h"

#include <QByteArray>

namespace hl {

TCloudEndpoints TCloudEndpoints::Production()
{
    TCloudEndpoints e;
    e.AuthURL = QStringLiteral("https://identitytoolkit.googleapis.com/v1");
    e.TokenURL = QStringLiteral("https://securetoken.googleapis.com/v1/token");
    e.FirestoreURL = QStringLiteral("https://firestore.googleapis.com");
    e.StorageURL = QStringLiteral("https://firebasestorage.googleapis.com");
    e.VisionURL = QStringLiteral("https://vision.googleapis.com/v1");
    e.GeminiURL = QStringLiteral("https://generativelanguage.googleapis.com/v1beta");
    return e;
}

TCloudEndpoints TCloudEndpoints::Local(const QString& authHostPort, const QString& firestoreHostPort,
    const QString& storageHostPort, const QString& databaseHostPort)
{
    TCloudEndpoints e = Production();
    if (!authHostPort.isEmpty()) {
        const QString base = QStringLiteral("http://") + authHostPort;
        e.AuthURL = base + QStringLiteral("/identitytoolkit.googleapis.com/v1");
        e.TokenURL = base + QStringLiteral("/securetoken.googleapis.com/v1/token");
    }
    if (!firestoreHostPort.isEmpty())
        e.FirestoreURL = QStringLiteral("http://") + firestoreHostPort;
    if (!storageHostPort.isEmpty())
        e.StorageURL = QStringLiteral("http://") + storageHostPort;
    if (!databaseHostPort.isEmpty())
        e.RealTimeDBURL = QStringLiteral("http://") + databaseHostPort;
    return e;
}

TCloudEndpoints TCloudEndpoints::FromEnvironment()
{
    // An unset variable reads as empty after trimming, which leaves that service on production.
    auto env = [](const char* name) { return QString::fromLocal8Bit(qgetenv(name)).trimmed(); };
    return Local(env("FIREBASE_AUTH_EMULATOR_HOST"), env("FIRESTORE_EMULATOR_HOST"),
        env("FIREBASE_STORAGE_EMULATOR_HOST"), env("FIREBASE_DATABASE_EMULATOR_HOST"));
}

} // namespace hl
