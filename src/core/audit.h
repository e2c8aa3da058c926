#pragma once
// What every writer of the audit trail needs to know.

#include "core/encodings.h"
#include "core/updateaction.h"

#include <QString>

#include <span>

namespace hl {

enum TAuditTrigger { taUser = 0, taDB = 1, taCloud = 2 };
enum TAuditImportancy { iFatal = 0, iError = 1, iWarning = 2, iInfo = 3, iHint = 4 };

// An entry written with others of the same trigger and importance.
struct TAuditEntry {
    TDateTime TimeStamp = 0; // 0 means now
    QString Message;
};

class IAuditTrail {
public:
    virtual ~IAuditTrail() = default;
    // TimeStamp 0 means now.
    virtual void AuditTrail(
        TAuditTrigger trigger, TAuditImportancy importancy, const QString& msg, TDateTime timeStamp = 0)
        = 0;
    // Many entries at once, in order: an import writes one per line, by the
    // thousand. The trail in the database writes several per statement.
    virtual void AuditTrailMany(
        TAuditTrigger trigger, TAuditImportancy importancy, std::span<const TAuditEntry> entries)
    {
        for (const TAuditEntry& e : entries)
            AuditTrail(trigger, importancy, e.Message, e.TimeStamp);
    }
};

// The trigger of the entry that a data change writes follows its update action:
// a local change to be sent is the user's, a received one the cloud's, a change
// without action the program's own.
constexpr TAuditTrigger TriggerOfAction(TDBUpdateAction action)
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
