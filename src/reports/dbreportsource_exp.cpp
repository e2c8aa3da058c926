// What the combined and expenses reports read from the database. Persons and
// cost centres are joined, so an entry whose person or cost centre is gone
// is not listed, as in the journal grids.

#include "reports/dbreportsource.h"

#include "core/costtree.h"
#include "core/db.h"

namespace hl {

namespace {

    // The person and period conditions with their bound values.
    struct TRowFilter {
        // Either empty, or " WHERE " followed by the conditions joined with AND.
        QString Where;
        // The values in the order of the placeholders they fill.
        std::vector<int> Values;

        TRowFilter(const QString& table, int persId, bool dated, int firstDay, int lastDay)
        {
            QStringList conds;
            if (dated) {
                // Both days are included.
                conds << table + QStringLiteral(".ActDate >= ?") << table + QStringLiteral(".ActDate <= ?");
                // Assigned before the person is added, so the days fill placeholders 1 and 2 and
                // the person fills 3. Example: dated with persId 5 gives " WHERE Journal.ActDate
                // >= ? AND Journal.ActDate <= ? AND Journal.PersId = ?" bound to firstDay, lastDay
                // and 5.
                Values = { firstDay, lastDay };
            }
            // A negative persId selects every person.
            if (persId >= 0) {
                conds << table + QStringLiteral(".PersId = ?");
                Values.push_back(persId);
            }
            if (!conds.isEmpty())
                Where = QStringLiteral(" WHERE ") + conds.join(QStringLiteral(" AND "));
        }

        void Bind(TStatement& st) const
        {
            // Placeholder positions start at 1.
            for (size_t i = 0; i < Values.size(); ++i)
                st.bind(static_cast<int>(i) + 1, Values[i]);
        }
    };

} // namespace

std::vector<TRepJournalRow> TDbReportSource::JournalRowsOf(int persId, bool dated, int firstDay, int lastDay)
{
    const TRowFilter filter(QStringLiteral("Journal"), persId, dated, firstDay, lastDay);
    // The inner joins drop entries whose Pers or Cost row does not exist.
    TStatement st(fDb,
        QStringLiteral("SELECT Journal.ActDate, Journal.StartTime, Journal.EndTime, Journal.PersId, "
                       "Journal.CostId, Journal.Time100Min, Journal.Text, Journal.CatId FROM Journal "
                       "JOIN Pers ON (Pers.PersId = Journal.PersId) "
                       "JOIN Cost ON (Cost.CostId = Journal.CostId)")
            + filter.Where + QStringLiteral(" ORDER BY Journal.ActDate, Journal.StartTime, Journal.PersId"));
    filter.Bind(st);
    std::vector<TRepJournalRow> out;
    while (st.step()) {
        // JournalRowAt has already turned NULL into -1; the clamp below also folds any stored
        // value under -1 into -1.
        TRepJournalRow r = JournalRowAt(st);
        // The store writes -1 for "no category"; older rows hold NULL.
        r.CatId = std::max(-1, r.CatId);
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<TRepExpenseRow> TDbReportSource::ExpenseRows(int persId, bool dated, int firstDay, int lastDay)
{
    const TRowFilter filter(QStringLiteral("Expense"), persId, dated, firstDay, lastDay);
    TStatement st(fDb,
        QStringLiteral("SELECT Expense.ActDate, Expense.PersId, Expense.CostId, Expense.BelegNo, "
                       "Expense.Text, Expense.Typ, Expense.Amount, Expense.Param1, Expense.Param2, "
                       "Expense.Param3, Expense.Param4 FROM Expense "
                       "JOIN Pers ON (Pers.PersId = Expense.PersId) "
                       "JOIN Cost ON (Cost.CostId = Expense.CostId)")
            + filter.Where
            + QStringLiteral(" ORDER BY Expense.ActDate, Expense.PersId, Expense.CostId, Expense.BelegNo"));
    filter.Bind(st);
    std::vector<TRepExpenseRow> out;
    while (st.step()) {
        TRepExpenseRow r;
        r.ActDate = st.integer(0);
        r.PersId = st.integer(1);
        r.CostId = st.integer(2);
        // A NULL receipt number reads as -1, NULL Param1 and Param2 as 0, and a NULL Param3 as
        // 0.0.
        r.BelegNo = st.isNull(3) ? -1 : st.integer(3);
        r.Text = st.text(4);
        r.Typ = st.integer(5);
        r.Amount = st.int64(6);
        r.Param1 = st.isNull(7) ? 0 : st.integer(7);
        r.Param2 = st.isNull(8) ? 0 : st.integer(8);
        r.Param3 = st.isNull(9) ? 0.0 : st.real(9);
        r.Param4 = st.text(10);
        out.push_back(std::move(r));
    }
    return out;
}

QString TDbReportSource::GetWorkName(int id, bool shortText)
{
    TStatement st(fDb, QStringLiteral("SELECT ShortText, CatText FROM Cat WHERE CatId = ?"));
    st.bind(1, id);
    // An unknown category id is shown as "-".
    if (!st.step())
        return QStringLiteral("-");
    // Column 0 holds the short text and column 1 the full text.
    return st.text(shortText ? 0 : 1);
}

QString TDbReportSource::GetGroupPath(int id) { return fTree.GetGroupPath(id, false); }

} // namespace hl
