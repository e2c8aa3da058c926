#pragma once
// Typed reads for the master-data editors: the bookings a delete walks
// through, one cost centre's record, and who stands behind a person.

#include <QString>

#include <optional>
#include <vector>

namespace hl {

class TDatabase;

// A journal entry or an expense with the names its delete question shows.
struct TBooking {
    int ActDate = 0;
    int StartTime = 0; // journal entries
    int BelegNo = 0; // expenses
    int Typ = 0; // expenses
    int PersId = 0;
    int CostId = 0;
    QString Text;
    QString FirstName;
    QString LastName;
    QString CostName;
};

// A person's journal entries by date and start, with their cost centres' names.
std::vector<TBooking> JournalOfPerson(TDatabase& db, int persId);
// A person's expenses by date and receipt, with their cost centres' names.
std::vector<TBooking> ExpensesOfPerson(TDatabase& db, int persId);
// The journal entries on a cost centre by date and start, with their persons.
std::vector<TBooking> JournalOfCost(TDatabase& db, int costId);
// The expenses on a cost centre by date and receipt, with their persons.
std::vector<TBooking> ExpensesOfCost(TDatabase& db, int costId);
// The journal entries of a category by date and start, with their persons.
std::vector<TBooking> JournalOfCategory(TDatabase& db, int catId);

// The day of a person's first journal entry, nullopt without entries.
std::optional<int> FirstJournalDay(TDatabase& db, int persId);
// The login linked to a person, nullopt when none is.
std::optional<QString> UserOfPerson(TDatabase& db, int persId);

struct TCostRecord {
    QString Name;
    int Color = 0;
    int Attrib = 0;
    QString Address;
};
std::optional<TCostRecord> LoadCostRecord(TDatabase& db, int costId);

// Every login with its rights, in the order the table keeps them.
struct TUserRights {
    QString UserName;
    int KeyBit = 0;
};
std::vector<TUserRights> LoadUserRights(TDatabase& db);

} // namespace hl
