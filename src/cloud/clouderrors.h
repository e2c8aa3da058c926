#pragma once
// The errors the cloud client raises: one class per service under a common
// base, and the check of a caller's preconditions.

#include <QString>

#include <stdexcept>

namespace hl {

// Base of every error the cloud client raises.
class ECloudError : public std::runtime_error {
public:
    explicit ECloudError(const QString& msg)
        : std::runtime_error(msg.toStdString())
        , fMsg(msg)
    {
    }
    QString Message() const { return fMsg; }

private:
    QString fMsg;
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
