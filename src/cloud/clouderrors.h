#pragma once
// The errors the cloud client raises: one class per service under a common
// base, and the check of a caller's preconditions.

#include <QString>

#include <stdexcept>

namespace hl {

// Base of every error the cloud client raises.
class ECloudError : public std::runtime_error {
public:
    // status: the service's HTTP status, 0 when none came (no answer).
    explicit ECloudError(const QString& msg, int status = 0)
        : std::runtime_error(msg.toStdString())
        , fMsg(msg)
        , fStatus(status)
    {
    }
    QString Message() const { return fMsg; }
    int Status() const { return fStatus; }

private:
    QString fMsg;
    int fStatus;
};

#define HL_CLOUD_EXCEPTION(Name)                                                                                       \
    class Name : public ECloudError {                                                                                  \
    public:                                                                                                            \
        using ECloudError::ECloudError;                                                                                \
    };
HL_CLOUD_EXCEPTION(EFirebaseResponse)
HL_CLOUD_EXCEPTION(ERTDBListener)
HL_CLOUD_EXCEPTION(EFirestoreDocument)
HL_CLOUD_EXCEPTION(EFirestoreListener)
HL_CLOUD_EXCEPTION(EFirestoreDatabase)
HL_CLOUD_EXCEPTION(EFirebaseUser)
HL_CLOUD_EXCEPTION(EFirebaseAuthentication)
HL_CLOUD_EXCEPTION(EFirebaseFunctions)
HL_CLOUD_EXCEPTION(EStorageObject)
HL_CLOUD_EXCEPTION(EVisionML)
HL_CLOUD_EXCEPTION(EGeminiAIRequest)
HL_CLOUD_EXCEPTION(EFirebaseConfiguration)
// A violated precondition (missing configuration, a caller's mistake): a
// programming error, raised so that it cannot go unnoticed.
HL_CLOUD_EXCEPTION(ECloudAssertion)
#undef HL_CLOUD_EXCEPTION

inline void CloudAssert(bool condition, const char* msg)
{
    if (!condition)
        throw ECloudAssertion(QString::fromUtf8(msg));
}

} // namespace hl
