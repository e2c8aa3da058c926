#include "core/pagequeries.h"

#include "core/db.h"

#include <QHash>
#include <QSet>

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

std::vector<TPersonName> LoadPersonNames(TDatabase& db)
{
    std::vector<TPersonName> names;
    TStatement st(db, QStringLiteral("SELECT PersId, FirstName, LastName FROM Pers"));
    while (st.step()) {
        const QString first = st.text(1);
        const QString last = st.text(2);
        const QString name = !first.isEmpty() && !last.isEmpty() ? first + QLatin1Char(' ') + last
                                                                 : (first.isEmpty() ? last : first);
        names.push_back({ st.integer(0), name });
    }
    return names;
}

std::vector<int> CostIdsInGroup(TDatabase& db, int groupId)
{
    QHash<int, int> parents;
    {
        TStatement st(db, QStringLiteral("SELECT GroupID, Parent FROM CostGrp"));
        while (st.step())
            parents.insert(st.integer(0), st.isNull(1) ? -1 : st.integer(1));
    }
    // A folder lies in groupId when walking up its parents meets it; the walk
    // is bounded so that a damaged (cyclic) table cannot hang the page.
    QHash<int, bool> inside;
    const auto within = [&](int group) {
        if (groupId == 0)
            return true;
        if (const auto known = inside.constFind(group); known != inside.constEnd())
            return *known;
        bool found = false;
        int g = group;
        for (int steps = 0; steps <= parents.size() && g > 0; ++steps) {
            if (g == groupId) {
                found = true;
                break;
            }
            g = parents.value(g, -1);
        }
        inside.insert(group, found);
        return found;
    };
    std::vector<int> ids;
    TStatement st(db, QStringLiteral("SELECT CostId, GroupID FROM Cost ORDER BY CostId"));
    while (st.step())
        if (within(st.integer(1)))
            ids.push_back(st.integer(0));
    return ids;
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
