/*
 * Reads what the master-data editors need from TDatabase without changing anything. The five
 * booking lists share one helper that binds a single id as ?1 and copies ten positional columns
 * into TBooking, so each query puts 0 or '' in the columns its table lacks. The other reads fetch
 * one value or one row, and an absent result becomes nullopt.
 */
#include "core/editorqueries.h"

#include "core/db.h"

namespace hl {

namespace {
    // The columns: ActDate, StartTime, BelegNo, Typ, PersId, CostId, Text,
    // FirstName, LastName, CostName.
    std::vector<TBooking> Bookings(TDatabase& db, const QString& sql, int id)
    {
        std::vector<TBooking> rows;
        TStatement q(db, sql);
        q.bind(1, id);
        // Steps through every row, so an id with no bookings gives an empty vector. The column
        // order must match the brace order of TBooking's fields, from ActDate to CostName.
        while (q.step())
            rows.push_back({ q.integer(0), q.integer(1), q.integer(2), q.integer(3), q.integer(4), q.integer(5),
                q.text(6), q.text(7), q.text(8), q.text(9) });
        return rows;
    }
} // namespace

std::vector<TBooking> JournalOfPerson(TDatabase& db, int persId)
{
    // Joined with Cost only for CostName: BelegNo and Typ are 0 and both name columns stay empty.
    return Bookings(db,
        QStringLiteral("SELECT ActDate, StartTime, 0, 0, Journal.PersId, Journal.CostId, Text, '', '', CostName "
                       "FROM Journal, Cost WHERE (Journal.CostId = Cost.CostId) AND (Journal.PersId = ?1) "
                       "ORDER BY ActDate, StartTime"),
        persId);
}

std::vector<TBooking> ExpensesOfPerson(TDatabase& db, int persId)
{
    return Bookings(db,
        QStringLiteral("SELECT ActDate, 0, BelegNo, Typ, Expense.PersId, Expense.CostId, Text, '', '', CostName "
                       "FROM Expense, Cost WHERE (Expense.CostId = Cost.CostId) AND (Expense.PersId = ?1) "
                       "ORDER BY ActDate, BelegNo"),
        persId);
}

std::vector<TBooking> JournalOfCost(TDatabase& db, int costId)
{
    // Joined with Pers for the names, while CostName stays empty; rows are ordered by day and
    // start time.
    return Bookings(db,
        QStringLiteral("SELECT ActDate, StartTime, 0, 0, Journal.PersId, CostId, Text, FirstName, LastName, '' "
                       "FROM Journal, Pers WHERE (Journal.PersId = Pers.PersId) AND (CostId = ?1) "
                       "ORDER BY ActDate, StartTime"),
        costId);
}

std::vector<TBooking> ExpensesOfCost(TDatabase& db, int costId)
{
    return Bookings(db,
        QStringLiteral("SELECT ActDate, 0, BelegNo, Typ, Expense.PersId, Expense.CostId, Text, FirstName, LastName, '' "
                       "FROM Expense, Pers WHERE (Expense.PersId = Pers.PersId) AND (Expense.CostId = ?1) "
                       "ORDER BY ActDate, BelegNo"),
        costId);
}

std::vector<TBooking> JournalOfCategory(TDatabase& db, int catId)
{
    return Bookings(db,
        QStringLiteral("SELECT ActDate, StartTime, 0, 0, Journal.PersId, CostId, Text, FirstName, LastName, '' "
                       "FROM Journal, Pers WHERE (Journal.PersId = Pers.PersId) AND (CatId = ?1) "
                       "ORDER BY ActDate, StartTime"),
        catId);
}

std::optional<int> FirstJournalDay(TDatabase& db, int persId)
{
    // MIN over no rows still yields one row holding NULL, so a person without entries is caught by
    // the isNull test rather than by an empty optional.
    const std::optional<QVariant> first
        = db.scalar(QStringLiteral("SELECT MIN(ActDate) FROM Journal WHERE PersId = ?"), { persId });
    if (!first || first->isNull())
        return std::nullopt;
    return first->toInt();
}

std::optional<QString> UserOfPerson(TDatabase& db, int persId)
{
    if (const auto user = db.scalar(QStringLiteral("SELECT UserName FROM Users WHERE PersId = ?"), { persId }))
        return user->toString();
    return std::nullopt;
}

std::optional<TCostRecord> LoadCostRecord(TDatabase& db, int costId)
{
    TStatement q(db, QStringLiteral("SELECT CostName, Color, Attrib, Address FROM Cost WHERE CostId = ?"));
    q.bind(1, costId);
    // No row means no cost centre with this id; only the first row is read.
    if (!q.step())
        return std::nullopt;
    return TCostRecord { q.text(0), q.integer(1), q.integer(2), q.text(3) };
}

std::vector<TUserRights> LoadUserRights(TDatabase& db)
{
    std::vector<TUserRights> rows;
    // Without ORDER BY, the rows come in the order the database returns them.
    TStatement st(db, QStringLiteral("SELECT UserName, KeyBit FROM Users"));
    while (st.step())
        rows.push_back({ st.text(0), st.integer(1) });
    return rows;
}

} // namespace hl
