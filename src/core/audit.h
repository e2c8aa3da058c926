#pragma once
// What every writer of the audit trail needs to know.

#include "core/encodings.h"
#include "core/syncout.h"

#include <QString>

namespace hl {

enum TAuditTrigger { taUser = 0, taDB = 1, taCloud = 2 };
enum TAuditImportancy { iFatal = 0, iError = 1, iWarning = 2, iInfo = 3, iHint = 4 };

class IAuditTrail {
public:
    virtual ~IAuditTrail() = default;
    // TimeStamp 0 means now.
    virtual void AuditTrail(TAuditTrigger trigger, TAuditImportancy importancy, const QString& msg,
                            TDateTime timeStamp = 0) = 0;
};

// The trigger of the entry that a data change writes follows its update action:
// a local change to be sent is the user's, a received one the cloud's, a change
// without action the program's own.
constexpr TAuditTrigger AuditTriggerForAction(TDBUpdateAction action)
{
    switch (action) {
    case uaCloudSynch:
        return taUser;
    case uaGUI:
    case uaGUIDelayed:
        return taCloud;
    case uaNone:
        break;
    }
    return taDB;
}

} // namespace hl
