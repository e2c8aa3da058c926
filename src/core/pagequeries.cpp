#include "core/pagequeries.h"

#include "core/db.h"

namespace hl {

std::vector<TPersonRow> LoadPersons(TDatabase& db)
{
    std::vector<TPersonRow> rows;
    TStatement st(db,
        QStringLiteral("SELECT PersID, FirstName, LastName, ID, Style, Address1, Address2, SaldoTime, SaldoDate, "
                       "SyncID FROM Pers ORDER BY PersID"));
    while (st.step()) {
        rows.push_back({ st.integer(0), st.text(1), st.text(2), st.text(3), st.integer(4), st.text(5), st.text(6),
            st.int64(7), st.integer(8), st.text(9) });
    }
    return rows;
}

std::vector<TCategoryRow> LoadCategories(TDatabase& db)
{
    std::vector<TCategoryRow> rows;
    TStatement st(db, QStringLiteral("SELECT CatId, CatText, ShortText, SyncID FROM Cat ORDER BY CatId"));
    while (st.step())
        rows.push_back({ st.integer(0), st.text(1), st.text(2), st.text(3) });
    return rows;
}

std::vector<THoursRow> LoadPeriodHours(TDatabase& db, int firstDay, int lastDay)
{
    std::vector<THoursRow> rows;
    TStatement st(db,
        QStringLiteral("SELECT PersId, CostId, SUM(Time100Min) FROM Journal WHERE ActDate >= ? AND ActDate < ? "
                       "GROUP BY PersId, CostId"));
    st.bind(1, firstDay).bind(2, lastDay);
    while (st.step())
        rows.push_back({ st.integer(0), st.integer(1), st.int64(2) });
    return rows;
}

} // namespace hl
