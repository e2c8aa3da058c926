/*
 * Typed reads behind the main window's pages, each one prepared statement stepped to its end and
 * copied into plain row structs. The person reads share one column list and one row builder, so
 * every person read yields the same fields. The period reads take a half-open day range, firstDay
 * included and lastDay excluded, and some take an optional person that adds one more condition and
 * one more binding. CostIdsInGroup resolves the folder tree in memory from one read of CostGrp
 * rather than in SQL.
 */
#include "core/pagequeries.h"

#include "core/db.h"

#include <QHash>
#include <QSet>

namespace hl {

namespace {
    const QString kPersonColumns = QStringLiteral(
        "SELECT PersID, FirstName, LastName, ID, Style, Address1, Address2, SaldoTime, SaldoDate, SyncID FROM Pers");

    // Reads by position, so the order here must follow the columns of kPersonColumns exactly;
    // SaldoTime is read as a 64-bit value.
    TPersonRow PersonRowOf(const TStatement& st)
    {
        return { st.integer(0), st.text(1), st.text(2), st.text(3), st.integer(4), st.text(5), st.text(6), st.int64(7),
            st.integer(8), st.text(9) };
    }
} // namespace

std::vector<TPersonRow> LoadPersons(TDatabase& db)
{
    std::vector<TPersonRow> rows;
    TStatement st(db, kPersonColumns + QStringLiteral(" ORDER BY PersID"));
    while (st.step())
        rows.push_back(PersonRowOf(st));
    return rows;
}

// Returns nullopt when no row has that id; PersID is the primary key, so at most one row can
// match.
std::optional<TPersonRow> LoadPerson(TDatabase& db, int persId)
{
    TStatement st(db, kPersonColumns + QStringLiteral(" WHERE PersID = ?"));
    st.bind(1, persId);
    if (!st.step())
        return std::nullopt;
    return PersonRowOf(st);
}

std::vector<TPersonName> LoadPersonNames(TDatabase& db)
{
    std::vector<TPersonName> names;
    TStatement st(db, QStringLiteral("SELECT PersId, FirstName, LastName FROM Pers"));
    while (st.step()) {
        const QString first = st.text(1);
        const QString last = st.text(2);
        // Joins first and last name with one blank when both are present, otherwise takes
        // whichever is non-empty: "Ann" with no last name gives "Ann", and both empty give an
        // empty name.
        const QString name
            = !first.isEmpty() && !last.isEmpty() ? first + QLatin1Char(' ') + last : (first.isEmpty() ? last : first);
        names.push_back({ st.integer(0), name });
    }
    return names;
}

std::vector<int> CostIdsInGroup(TDatabase& db, int groupId)
{
    QHash<int, int> parents;
    {
        TStatement st(db, QStringLiteral("SELECT GroupID, Parent FROM CostGrp"));
        // A folder whose Parent is NULL gets -1, which ends the upward walk below.
        while (st.step())
            parents.insert(st.integer(0), st.isNull(1) ? -1 : st.integer(1));
    }
    // A folder lies in groupId when walking up its parents meets it; the walk
    // is bounded so that a damaged (cyclic) table cannot hang the page.
    QHash<int, bool> inside;
    const auto within = [&](int group) {
        // Group 0 stands for the whole book, so every cost centre passes without a walk.
        if (groupId == 0)
            return true;
        // Each folder's answer is cached, so the cost centres of one folder cost a single walk in
        // total.
        if (const auto known = inside.constFind(group); known != inside.constEnd())
            return *known;
        bool found = false;
        int g = group;
        // At most parents.size()+1 steps; the walk stops at any id <= 0 or at a folder missing
        // from CostGrp (value gives -1). Example: parents 5→3, 3→1, 1→NULL and groupId 3: folder 5
        // reaches 3 on its second step (inside), folder 1 goes to -1 (outside).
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
    // Cost centres come in id order, and each one is tested by the folder it sits in.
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
    // The sums are formed in the database, so the page gets one row per person and cost-centre
    // pair that has entries, and no row for pairs without any.
    TStatement st(db,
        QStringLiteral("SELECT PersId, CostId, SUM(Time100Min) FROM Journal WHERE ActDate >= ? AND ActDate < ? "
                       "GROUP BY PersId, CostId"));
    st.bind(1, firstDay).bind(2, lastDay);
    while (st.step())
        rows.push_back({ st.integer(0), st.integer(1), st.int64(2) });
    return rows;
}

std::vector<TCostRow> LoadCostCentres(TDatabase& db)
{
    std::vector<TCostRow> rows;
    TStatement st(db, QStringLiteral("SELECT CostId, CostName, Color FROM Cost ORDER BY CostId"));
    while (st.step())
        rows.push_back({ st.integer(0), st.text(1), st.integer(2) });
    return rows;
}

std::vector<TCalendarEntry> LoadCalendarEntries(TDatabase& db, int firstDay, int lastDay, std::optional<int> onePerson)
{
    QString sql = QStringLiteral(
        "SELECT Journal.PersId, Journal.CostId, Journal.CatId, Journal.ActDate, Journal.StartTime, Journal.EndTime, "
        "Journal.Text, Pers.FirstName, Pers.LastName, Pers.Style, Cost.CostName, Cost.Color "
        "FROM Journal JOIN Pers ON Pers.PersId = Journal.PersId JOIN Cost ON Cost.CostId = Journal.CostId "
        "WHERE (Journal.ActDate >= ?) AND (Journal.ActDate < ?)");
    // The person condition comes after the date range, so its placeholder is the third one,
    // matching the bind order below.
    if (onePerson)
        sql += QStringLiteral(" AND (Journal.PersId = ?)");
    sql += QStringLiteral(" ORDER BY Journal.ActDate, Journal.StartTime, Journal.PersId");
    TStatement st(db, sql);
    st.bind(1, firstDay).bind(2, lastDay);
    if (onePerson)
        st.bind(3, *onePerson);
    std::vector<TCalendarEntry> rows;
    while (st.step()) {
        // The inner joins leave out entries whose person or cost centre no longer exists; a NULL
        // category becomes -1.
        rows.push_back({ st.integer(0), st.integer(1), st.isNull(2) ? -1 : st.integer(2), st.integer(3), st.integer(4),
            st.integer(5), st.text(6), st.text(7), st.text(8), st.integer(9), st.text(10), st.integer(11) });
    }
    return rows;
}

std::vector<TDayWorkRow> LoadDayWork(TDatabase& db, int firstDay, int lastDay, std::optional<int> onePerson)
{
    // Person by person along the journal's (PersId, ActDate) index: the sums
    // come out grouped without a sort, and the cost centres that count as
    // work are looked up in a list built once.
    QString sql = QStringLiteral(
        "SELECT ActDate, Journal.PersId, FirstName, LastName, Style, Sum(Time100Min) FROM Pers CROSS JOIN Journal "
        "WHERE (Journal.PersId = Pers.PersId) AND Journal.CostId IN (SELECT CostId FROM Cost WHERE "
        "(Cost.Attrib = 0) OR (Cost.Attrib = 2) OR (Cost.Attrib IS NULL)) AND ");
    // The person condition uses a named parameter like the dates, so where it sits in the text
    // does not affect the binding. The CROSS JOIN keeps Pers as SQLite's outer loop, which is what
    // makes the person-by-person walk of the index hold.
    if (onePerson)
        sql += QStringLiteral("(Pers.PersId = :PersId) AND ");
    sql += QStringLiteral("(Journal.ActDate >= :FDate) AND (Journal.ActDate < :EDate) "
                          "GROUP BY Pers.PersId, Journal.ActDate");
    TStatement st(db, sql);
    if (onePerson)
        st.bind(":PersId", *onePerson);
    st.bind(":FDate", firstDay);
    st.bind(":EDate", lastDay);
    std::vector<TDayWorkRow> rows;
    // One row per person and day that has work entries, coming out ordered by person and then by
    // day.
    while (st.step())
        rows.push_back({ st.integer(0), st.integer(1), st.text(2), st.text(3), st.integer(4), st.int64(5) });
    return rows;
}

} // namespace hl
