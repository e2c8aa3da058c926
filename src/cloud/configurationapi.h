#pragma once
// One cloud project as its users see it: the source of every service client.

#include "cloud/clouderrors.h"
#include "cloud/cloudtypes.h"

#include <QString>

namespace hl {

// One cloud project; creates each service client on first use, all of them
// signing their requests with the one shared authentication.
class IFirebaseConfiguration {
public:
    virtual ~IFirebaseConfiguration() = default;
    virtual QString ProjectID() const = 0;
    virtual IFirebaseAuthenticationPtr Auth() = 0;
    virtual IRealTimeDBPtr RealTimeDB() = 0;
    virtual IFirestoreDatabasePtr Database(const QString& DatabaseID = QStringLiteral("(default)")) = 0;
    virtual IFirebaseStoragePtr Storage() = 0;
    virtual void SetBucket(const QString& Bucket) = 0;
    virtual IFirebaseFunctionsPtr Functions() = 0;
    virtual IVisionMLPtr VisionML() = 0;
    virtual IGeminiAIPtr GeminiAI(const QString& ApiKey, const QString& Model) = 0;
};

} // namespace hl
