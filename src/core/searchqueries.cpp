/*
 * Reads search results from Journal or from Expense through one reader object. Both kinds share
 * one WHERE clause and one binder, so Count and Next always cover the same rows. Next prepares its
 * statement on the first call and keeps stepping it after that, handing out one record per call.
 */
#include "core/searchqueries.h"

#include "core/db.h"

namespace hl {

namespace {
    // Both tables joined with the person, who must exist; the same WHERE for
    // the count and the rows.
    QString Where(bool onePerson)
    {
        // The optional person condition comes first, so its placeholder is number 1 and the two
        // date bounds follow; Bind relies on this order. The implicit join with Pers drops the
        // rows of persons that no longer exist.
        return QStringLiteral(" WHERE %1Pers.PersID = T.PersId AND T.ActDate >= ? AND T.ActDate < ?")
            .arg(onePerson ? QStringLiteral("T.PersId = ? AND ") : QString());
    }

    QString JournalSql(bool onePerson)
    {
        return QStringLiteral("SELECT T.PersId, T.ActDate, T.Text, T.CostId, T.CatId, Pers.FirstName, "
                              "Pers.LastName, T.StartTime, T.EndTime, T.Time100Min FROM Journal T, Pers")
            + Where(onePerson) + QStringLiteral(" ORDER BY T.ActDate, T.StartTime, T.PersId");
    }

    QString ExpenseSql(bool onePerson)
    {
        // The constant -1 keeps column 4 where the journal query has CatId, so Next reads both
        // kinds at the same positions.
        return QStringLiteral("SELECT T.PersId, T.ActDate, T.Text, T.CostId, -1, Pers.FirstName, Pers.LastName, "
                              "T.BelegNo, T.Typ, T.Amount, T.Param1, T.Param2, T.Param3, T.Param4 "
                              "FROM Expense T, Pers")
            + Where(onePerson) + QStringLiteral(" ORDER BY T.ActDate, T.PersId, T.BelegNo");
    }
} // namespace

TSearchReader::TSearchReader(TDatabase& db, bool expenses, int fromDay, int toDay, std::optional<int> onePerson)
    : fDb(db)
    , fExpenses(expenses)
    , fFromDay(fromDay)
    , fToDay(toDay)
    , fOnePerson(onePerson)
{
}

// Defined here, where TStatement is a complete type, because the unique_ptr member has to destroy
// it.
TSearchReader::~TSearchReader() = default;

void TSearchReader::Bind(TStatement& st) const
{
    int i = 1;
    if (fOnePerson)
        st.bind(i++, *fOnePerson);
    st.bind(i++, fFromDay);
    st.bind(i, fToDay);
}

int TSearchReader::Count()
{
    const QString table = fExpenses ? QStringLiteral("Expense") : QStringLiteral("Journal");
    // Runs its own statement, apart from the row statement, so it can be called before or between
    // calls of Next.
    TStatement count(fDb, QStringLiteral("SELECT count(*) FROM %1 T, Pers").arg(table) + Where(fOnePerson.has_value()));
    Bind(count);
    return count.step() ? count.integer(0) : 0;
}

bool TSearchReader::Next(TSearchRecord& r)
{
    // Prepared on the first call and then kept, so each later call continues where the previous
    // one stopped.
    if (!fRows) {
        const bool one = fOnePerson.has_value();
        fRows = std::make_unique<TStatement>(fDb, fExpenses ? ExpenseSql(one) : JournalSql(one));
        Bind(*fRows);
    }
    TStatement& st = *fRows;
    if (!st.step())
        return false;
    // Cleared first, so the fields of the other kind stay at their defaults.
    r = TSearchRecord();
    r.PersId = st.integer(0);
    r.ActDate = st.integer(1);
    r.Text = st.text(2);
    r.CostId = st.integer(3);
    r.CatId = st.isNull(4) ? -1 : st.integer(4);
    r.FirstName = st.text(5);
    r.LastName = st.text(6);
    if (fExpenses) {
        r.BelegNo = st.integer(7);
        r.Typ = st.integer(8);
        r.Amount = st.integer(9);
        r.Param1 = st.integer(10);
        r.Param2 = st.integer(11);
        r.Param3 = st.real(12);
        r.Param4 = st.text(13);
    } else {
        r.StartTime = st.integer(7);
        r.EndTime = st.integer(8);
        r.Time100Min = st.integer(9);
    }
    return true;
}

} // namespace hl
