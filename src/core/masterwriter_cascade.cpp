// What a deleted person, cost centre or category leaves behind. Every
// installation must end with the same rows while entries for a record may be
// on their way as it is deleted, so one rule holds wherever the delete comes
// from (this installation or another):
// - the journal entries and expenses of a deleted person or cost centre are
//   deleted with it, each written whole into the audit trail; a received
//   entry or expense for a person or cost centre deleted here is refused,
//   and the installation that wrote it deletes it once the delete reaches it
//   (one for a record that has not come yet waits for it: core/syncwaiting.cpp);
// - the entries of a deleted category lose their category; a received entry
//   naming a category deleted here is kept without category (one naming a
//   category that has not come yet waits for it);
// - a delete of a person, category or cost centre is final: it takes effect
//   wherever it arrives, whatever changed the record meanwhile, and the SID
//   is kept as deleted, so that no change of the record arriving later (an
//   update made elsewhere before the delete reached it) brings it back
//   without the entries that went with it.
// A deleted cost-centre group follows the same rule (core/costtree.cpp).
#include "core/masterwriter.h"

#include "core/audit.h"
#include "core/db.h"
#include "core/journal_texts.h"
#include "core/mainwindowif.h"

#include <functional>

namespace hl {

namespace {

    const QString kJournalWithRecord
        = QStringLiteral("Journal entry of %1 on %2 from %3 to %4 (cost center %5, category %6, \"%7\") deleted with "
                         "%8 by %9");
    const QString kExpenseWithRecord = QStringLiteral(
        "Expense of %1 in cost center %2 on %3, no. %4 (type %5, amount %6, \"%7\") deleted with %8 by %9");
    const QString kCatCleared = QStringLiteral("Category %1 removed from %2 journal entries by %3");

} // namespace

void TMasterWriter::RemoveEntriesOf(
    bool person, int id, const QString& what, const QString& origin, TDBUpdateAction action)
{
    const QString column = person ? QStringLiteral("PersId") : QStringLiteral("CostId");
    const TAuditTrigger trigger = TriggerOfAction(action);
    // Each row of the table that names the record, whole into the audit
    // trail, then the rows; the number of rows.
    const auto remove = [&](const char* table, const QString& columns, const QString& order,
                            const std::function<QString(const TStatement&)>& text) {
        int rows = 0;
        {
            TStatement st(fCtx.Db,
                QStringLiteral("SELECT %1 FROM %2 WHERE %3 = ? ORDER BY %4")
                    .arg(columns, QLatin1String(table), column, order));
            st.bind(1, id);
            for (; st.step(); ++rows)
                fCtx.Audit.AuditTrail(trigger, iInfo, text(st));
        }
        if (rows > 0)
            fCtx.Db.exec(QStringLiteral("DELETE FROM %1 WHERE %2 = ?").arg(QLatin1String(table), column), { id });
        return rows;
    };
    const int entries = remove("Journal", QStringLiteral("PersId, CostId, ActDate, StartTime, EndTime, CatId, Text"),
        QStringLiteral("ActDate, StartTime"), [&](const TStatement& st) {
            return kJournalWithRecord.arg(AuditNum(st.integer(0)), jr::DateToStr(st.integer(2)),
                jr::TimeToStr(st.integer(3)), jr::TimeToStr(st.integer(4)), AuditNum(st.integer(1)),
                st.isNull(5) ? QString() : AuditNum(st.integer(5)), st.text(6), what, origin);
        });
    const int expenses = remove("Expense", QStringLiteral("PersId, CostId, ActDate, BelegNo, Typ, Amount, Text"),
        QStringLiteral("ActDate"), [&](const TStatement& st) {
            return kExpenseWithRecord.arg(AuditNum(st.integer(0)), AuditNum(st.integer(1)),
                jr::DateToStr(st.integer(2)), AuditNum(st.integer(3)), AuditNum(st.integer(4)), AuditNum(st.integer(5)),
                st.text(6), what, origin);
        });
    if (entries + expenses > 0)
        EntriesChanged(action);
}

void TMasterWriter::ClearCategoryOf(int catId, const QString& what, const QString& origin, TDBUpdateAction action)
{
    const int cleared = fCtx.Db.exec(QStringLiteral("UPDATE Journal SET CatId = -1 WHERE CatId = ?"), { catId });
    if (cleared <= 0)
        return;
    fCtx.Audit.AuditTrail(TriggerOfAction(action), iInfo, kCatCleared.arg(what, AuditNum(cleared), origin));
    EntriesChanged(action);
}

void TMasterWriter::KeepDeleted(const QString& sid) { fCtx.KeepDeleted(sid); }

bool TMasterWriter::WasDeleted(const QString& sid) const { return fCtx.WasDeleted(sid); }

void TMasterWriter::EntriesChanged(TDBUpdateAction action)
{
    if (action == uaNone)
        return;
    // The journal store reloads its period with the delayed update.
    if (fCtx.DelayedUpdate) {
        fCtx.MarkDelayed(DelayedSet(duJournal) | DelayedSet(duExpense));
        return;
    }
    if (IMainWindow* mw = fCtx.MainWindow) {
        mw->JournalUpdated();
        mw->ExpenseUpdated();
    }
}

} // namespace hl
