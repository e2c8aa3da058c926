// Deleting a cost centre: first the journal entries and expenses booked on it,
// each after a question, then the cost centre itself.

#include "desktop/editors/formeditcost.h"

#include "core/datastores.h"
#include "core/editorqueries.h"
#include "core/journal_texts.h"
#include "core/prompt.h"
#include "desktop/editors/deleteloop.h"
#include "desktop/views/costtreeview.h"

#include <QLineEdit>

#include <vector>

namespace hl {

// False when the user aborted.
bool TFormEditCost::DeleteBookings()
{
    namespace T = formeditcosttexts;
    TDataMain& dm = fStores.DataMain();
    TAuditTrail& audit = dm.Audit();
    audit.SetLastAuditTrailMsg(kRecordNotFound);
    TJournalStore& journal = fStores.Journal();
    const QString user = dm.CurrentUserName();
    TDeleteLoop loop(fPrompt, audit);
    auto question = [](const QString& kind, const TBooking& r) {
        return T::DeleteQuestion.arg(kind, r.Text, jr::DateToStr(r.ActDate), r.FirstName, r.LastName);
    };

    const std::vector<TBooking> entries = JournalOfCost(dm.Db(), fCostId);
    for (const TBooking& r : entries)
        if (!loop.Row(question(T::JournalEntry, r),
                [&] { return journal.DeleteFromJournal(r.PersId, r.ActDate, r.StartTime, user, uaCloudSynch); }))
            break;
    if (!loop.Aborted()) {
        loop.ReportFailure();
        // An All given for the journal entries goes on for the expenses.
        const std::vector<TBooking> expenses = ExpensesOfCost(dm.Db(), fCostId);
        for (const TBooking& r : expenses)
            if (!loop.Row(question(T::ExpenseEntry, r), [&] {
                    return journal.DeleteExpense(r.PersId, fCostId, r.Typ, r.BelegNo, r.ActDate, user, uaCloudSynch);
                }))
                break;
    }
    journal.RefreshJournal();
    journal.RefreshSpesen();
    fFormMain.DrawCalendar();
    if (loop.Aborted()) {
        // What was deleted before the abort is gone from the figures too.
        fFormMain.ActualiseCostPos();
        return false;
    }
    loop.ReportFailure();
    if (loop.Kept()) {
        fFormMain.ActualiseCostPos();
        fPrompt.ShowMessage(loop.KeptMessage(T::CostCenter, fEditName->text().trimmed()), TPromptKind::Information);
        return true;
    }
    // The node goes only with its record: a failed delete keeps both.
    if (!fStores.Master().DeleteCost(fCostId, user, uaCloudSynch)) {
        fPrompt.ShowMessage(T::DeleteFailed, TPromptKind::Error);
        return true;
    }
    if (QTreeWidgetItem* node = fTree ? fTree->FindNode(fCostId, false) : nullptr)
        delete node;
    fFormMain.ActualiseCostPos();
    return true;
}

} // namespace hl
