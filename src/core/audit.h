#pragma once
// What every writer of the audit trail needs to know.

#include "core/encodings.h"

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

} // namespace hl
