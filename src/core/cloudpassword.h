#pragma once
// What the user editor needs of the cloud: whether this installation has a
// cloud account, whether synchronisation runs, and the password change of
// the signed-in account. The handlers run on the GUI thread.

#include <QString>

#include <functional>

namespace hl {

class TDataMain;
class TSyncGlue;

class ICloudPassword {
public:
    using TOnOk = std::function<void(const QString& responseText)>;
    using TOnError = std::function<void(const QString& errorText)>;
    virtual ~ICloudPassword() = default;
    virtual bool HasAccountId() const = 0;
    virtual bool IsCloudSynchRunning() const = 0;
    virtual void ChangeOwnPassword(const QString& newPassword, TOnOk onOk, TOnError onError) = 0;
};

// The cloud as the synchronisation glue runs it; the account id comes from
// Horalog.ini.
class TSyncCloudPassword : public ICloudPassword {
public:
    TSyncCloudPassword(TDataMain& dm, TSyncGlue& glue)
        : fDM(dm)
        , fGlue(glue)
    {
    }
    bool HasAccountId() const override;
    bool IsCloudSynchRunning() const override;
    void ChangeOwnPassword(const QString& newPassword, TOnOk onOk, TOnError onError) override;

private:
    TDataMain& fDM;
    TSyncGlue& fGlue;
};

} // namespace hl
