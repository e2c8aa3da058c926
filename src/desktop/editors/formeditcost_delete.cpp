// Deleting a cost centre: first the journal entries and expenses booked on it,
// each after a question, then the cost centre itself.

#include "desktop/editors/formeditcost.h"

#include "core/datastores.h"
#include "core/db.h"
#include "core/jr_texts.h"
#include "core/prompt.h"
#include "desktop/editors/deleteloop.h"
#include "desktop/views/costtreeview.h"

#include <QLineEdit>

#include <vector>

namespace hl {

namespace {
    struct TBooking {
        int ActDate = 0;
        int StartTime = 0; // journal
        int BelegNo = 0;   // expenses
        int Typ = 0;
        int PersId = 0;
        QString Text, FirstName, LastName;
    };

    std::vector<TBooking> LoadBookings(TDatabase& db, const QString& sql, int costId)
    {
        std::vector<TBooking> rows;
        TStatement q(db, sql);
        q.bind(1, costId);
        while (q.step())
            rows.push_back({ q.integer(0), q.integer(1), q.integer(2), q.integer(3), q.integer(4), q.text(5), q.text(6),
                q.text(7) });
        return rows;
    }
} // namespace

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

    const std::vector<TBooking> entries = LoadBookings(dm.Db(),
        QStringLiteral("SELECT ActDate, StartTime, 0, 0, Journal.PersId, Text, FirstName, LastName FROM Journal, Pers "
                       "WHERE (Journal.PersId = Pers.PersId) AND (CostId = ?1) ORDER BY ActDate, StartTime"),
        fCostId);
    for (const TBooking& r : entries)
        if (!loop.Row(question(T::JournalEntry, r),
                [&] { return journal.DeleteFromJournal(r.PersId, r.ActDate, r.StartTime, user, uaCloudSynch); }))
            break;
    if (!loop.Aborted()) {
        loop.ReportFailure();
        // An All given for the journal entries goes on for the expenses.
        const std::vector<TBooking> expenses = LoadBookings(dm.Db(),
            QStringLiteral("SELECT ActDate, 0, BelegNo, Typ, Expense.PersId, Text, FirstName, LastName "
                           "FROM Expense, Pers WHERE (Expense.PersId = Pers.PersId) AND (Expense.CostId = ?1) "
                           "ORDER BY ActDate, BelegNo"),
            fCostId);
        for (const TBooking& r : expenses)
            if (!loop.Row(question(T::ExpenseEntry, r), [&] {
                    return journal.DeleteExpense(r.PersId, fCostId, r.Typ, r.BelegNo, r.ActDate, user, uaCloudSynch);
                }))
                break;
    }
    journal.RefreshJournal();
    journal.RefreshSpesen();
    fFormMain.DrawCalendar();
    if (loop.Aborted())
        return false;
    loop.ReportFailure();
    if (loop.Kept()) {
        fEditName->setFocus();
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
