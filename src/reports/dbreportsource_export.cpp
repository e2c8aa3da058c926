/*
 * Reads the journal and expense rows for the export writer and hands each row, in file order, to a
 * callback. One helper builds the WHERE clause with named placeholders and another binds them, so
 * both queries filter the same way. The inclusive last day becomes a half-open bound by binding
 * LastDay + 1. Journal joins Pers and LEFT JOINs Cat; Expenses joins Pers only. Each query fills
 * one record object again and again, so a callback sees a row only for the length of its call.
 */
#include "reports/dbreportsource_export.h"

#include "core/db.h"

namespace hl {

namespace {

    // The period and person conditions, bound by name.
    QString Where(const QString& table, const TExportRange& range)
    {
        // "WHERE 1" is always true, so the person condition can always be added with AND. Example:
        // undated with PersId 3 gives "WHERE 1 AND Expense.PersId = :P ".
        QString where = range.Dated ? QStringLiteral("WHERE %1.ActDate >= :S AND %1.ActDate < :E ").arg(table)
                                    : QStringLiteral("WHERE 1 ");
        if (range.PersId >= 0)
            where += QStringLiteral("AND %1.PersId = :P ").arg(table);
        return where;
    }

    void Bind(TStatement& st, const TExportRange& range)
    {
        // :E is LastDay + 1 and is compared with "<", so LastDay itself stays in the range.
        if (range.Dated)
            st.bind(":S", range.FirstDay).bind(":E", range.LastDay + 1);
        if (range.PersId >= 0)
            st.bind(":P", range.PersId);
    }

    // The value is read by the caller before the NULL test; the result is empty only when the
    // column is NULL.
    template <typename T> std::optional<T> Optional(const TStatement& st, int col, T value)
    {
        return st.isNull(col) ? std::nullopt : std::optional<T>(value);
    }

} // namespace

void TDbExportRows::Journal(const TExportRange& range, const std::function<void(const TExportJournalRecord&)>& row)
{
    TStatement st(fDb,
        QStringLiteral("SELECT Journal.ActDate, Journal.StartTime, Journal.EndTime, Journal.Time100Min, Journal.Text, "
                       "Pers.FirstName, Pers.LastName, Journal.CostId, Journal.CatId, Cat.ShortText, Pers.PersId "
                       "FROM Journal JOIN Pers ON Journal.PersId = Pers.PersId "
                       "LEFT JOIN Cat ON Journal.CatId = Cat.CatId ")
            + Where(QStringLiteral("Journal"), range)
            + QStringLiteral("ORDER BY Journal.ActDate, Journal.StartTime, Pers.PersId"));
    Bind(st, range);
    // Every field is assigned on each step, so no value carries over from the row before.
    TExportJournalRecord r;
    while (st.step()) {
        r.ActDate = st.integer(0);
        r.StartTime = st.integer(1);
        r.EndTime = st.integer(2);
        r.Time100Min = st.integer(3);
        r.Text = st.text(4);
        r.FirstName = st.text(5);
        r.LastName = st.text(6);
        r.CostId = st.integer(7);
        // Both NULL and any negative id mean no category.
        r.CatId = st.isNull(8) || st.integer(8) < 0 ? -1 : st.integer(8);
        // The LEFT JOIN gives a NULL short text when the category row is gone, which reads as
        // empty text.
        r.CatShortText = r.CatId < 0 ? QString() : st.text(9);
        r.PersId = st.integer(10);
        row(r);
    }
}

void TDbExportRows::Expenses(const TExportRange& range, const std::function<void(const TExportExpenseRecord&)>& row)
{
    TStatement st(fDb,
        QStringLiteral("SELECT Expense.ActDate, Expense.BelegNo, Expense.Text, Pers.PersId, Pers.FirstName, "
                       "Pers.LastName, Expense.CostId, Expense.Typ, Expense.Amount, Expense.Param1, Expense.Param2, "
                       "Expense.Param3, Expense.Param4 FROM Expense JOIN Pers ON Expense.PersId = Pers.PersId ")
            + Where(QStringLiteral("Expense"), range)
            + QStringLiteral("ORDER BY Expense.ActDate, Expense.Typ, Pers.PersId, Expense.CostId, Expense.rowid"));
    Bind(st, range);
    TExportExpenseRecord r;
    while (st.step()) {
        r.ActDate = st.integer(0);
        r.BelegNo = Optional(st, 1, st.int64(1));
        r.Text = st.text(2);
        r.PersId = st.integer(3);
        r.FirstName = st.text(4);
        r.LastName = st.text(5);
        r.CostId = st.integer(6);
        r.Typ = st.integer(7);
        r.Amount = st.int64(8);
        r.Param1 = Optional(st, 9, st.int64(9));
        r.Param2 = st.int64(10);
        r.Param3 = Optional(st, 11, st.real(11));
        r.Param4 = st.text(12);
        row(r);
    }
}

} // namespace hl
