#pragma once
// The question loop by which the master-data editors delete the journal
// entries and expenses that still refer to a record: Yes deletes one, No keeps
// it (and with it the record), Abort stops at once, All deletes the rest
// without asking. A failed delete is remembered and told once afterwards.

#include "core/prompt.h"

#include <QString>

#include <functional>

namespace hl {

class TAuditTrail;

inline const QString kRecordNotFound = QStringLiteral("Database record not found");

class TDeleteLoop {
public:
    TDeleteLoop(IPrompt& prompt, TAuditTrail& audit)
        : fPrompt(prompt)
        , fAudit(audit)
    {
    }

    // One row: asks unless All was given; false when the user aborted.
    bool Row(const QString& question, const std::function<bool()>& erase);
    // After a loop: the remembered failure once, then the default text again.
    void ReportFailure();

    bool Aborted() const { return fAborted; }
    bool Kept() const { return fKeptCount > 0; }
    int KeptCount() const { return fKeptCount; }
    // What the user reads when a record stays for the entries kept: kind and
    // name of the record, and how many entries.
    QString KeptMessage(const QString& kind, const QString& name) const;
    // All carries into a later loop only where the caller keeps it.
    void ForgetAll() { fAll = false; }

private:
    IPrompt& fPrompt;
    TAuditTrail& fAudit;
    bool fAll = false;
    int fKeptCount = 0;
    bool fAborted = false;
    bool fFailed = false;
};

} // namespace hl
