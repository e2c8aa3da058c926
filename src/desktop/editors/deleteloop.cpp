/*
 * Runs one question for each row that still refers to a record and keeps the outcome in the loop's
 * own flags. Row asks through the prompt, unless All was chosen, and then runs the caller's erase.
 * KeptMessage and ReportFailure read what the rows left behind.
 */
#include "desktop/editors/deleteloop.h"

#include "core/audittrail.h"

namespace hl {

bool TDeleteLoop::Row(const QString& question, const std::function<bool()>& erase)
{
    // Once aborted, every later row returns false without asking or erasing.
    if (fAborted)
        return false;
    if (!fAll) {
        const TPromptAnswer a = fPrompt.Question(
            question, { TPromptAnswer::Yes, TPromptAnswer::No, TPromptAnswer::Abort, TPromptAnswer::All });
        // Cancel, as when the prompt is closed, counts as Abort.
        if (a == TPromptAnswer::Abort || a == TPromptAnswer::Cancel) {
            fAborted = true;
            return false;
        }
        if (a == TPromptAnswer::No) {
            ++fKeptCount;
            return true;
        }
        if (a == TPromptAnswer::All)
            fAll = true;
    }
    // A failed erase does not stop the loop. It only sets the flag that ReportFailure reports
    // once.
    if (!erase())
        fFailed = true;
    return true;
}

QString TDeleteLoop::KeptMessage(const QString& kind, const QString& name) const
{
    const QString entries
        = fKeptCount == 1 ? QStringLiteral("the entry") : QStringLiteral("the %1 entries").arg(fKeptCount);
    return QStringLiteral("The %1 \"%2\" was not deleted: it stays with %3 kept.").arg(kind, name, entries);
}

void TDeleteLoop::ReportFailure()
{
    if (!fFailed)
        return;
    fFailed = false;
    fPrompt.ShowMessage(fAudit.LastAuditTrailMsg(), TPromptKind::Error);
    fAudit.SetLastAuditTrailMsg(kRecordNotFound);
}

} // namespace hl
