#pragma once
// Typed reads for the main window's pages: persons and categories in id
// order, and the hours of a period grouped by person and cost centre in one
// query, so the cost-centre and personnel pages never query per row.

#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

namespace hl {

class TDatabase;

struct TPersonRow {
    int PersID = 0;
    QString FirstName;
    QString LastName;
    QString ID;
    int Style = 0;
    QString Address1;
    QString Address2;
    std::int64_t SaldoTime = 0;
    int SaldoDate = 0;
    QString SyncID;
};

struct TCategoryRow {
    int CatId = 0;
    QString CatText;
    QString ShortText;
    QString SyncID;
};

// A person as the editors' person boxes list it.
struct TPersonName {
    int PersID = 0;
    QString Name;
};

// Hours of one person on one cost centre in a period.
struct THoursRow {
    int PersId = 0;
    int CostId = 0;
    std::int64_t Time100Min = 0;
};

std::vector<TPersonRow> LoadPersons(TDatabase& db);
std::optional<TPersonRow> LoadPerson(TDatabase& db, int persId);
// Every person in table order as "First Last", or the one name given.
std::vector<TPersonName> LoadPersonNames(TDatabase& db);
// The cost centres in a folder at any depth (all of them for the book, 0),
// from one read of the folders and one of the cost centres.
std::vector<int> CostIdsInGroup(TDatabase& db, int groupId);
std::vector<TCategoryRow> LoadCategories(TDatabase& db);
// Sum of Time100Min per person and cost centre, firstDay <= ActDate < lastDay.
std::vector<THoursRow> LoadPeriodHours(TDatabase& db, int firstDay, int lastDay);

// A cost centre as the pages list it.
struct TCostRow {
    int CostId = 0;
    QString CostName;
    int Color = 0;
};
// Every cost centre in id order.
std::vector<TCostRow> LoadCostCentres(TDatabase& db);

// A journal entry with the names and colours the calendar draws.
struct TCalendarEntry {
    int PersId = 0;
    int CostId = 0;
    int CatId = -1; // -1 without a category
    int ActDate = 0;
    int StartTime = 0;
    int EndTime = 0;
    QString Text;
    QString FirstName;
    QString LastName;
    int Style = 0;
    QString CostName;
    int Color = 0;
};
// firstDay <= ActDate < lastDay, of one person or (nullopt) of everyone,
// by date, start and person.
std::vector<TCalendarEntry> LoadCalendarEntries(TDatabase& db, int firstDay, int lastDay, std::optional<int> onePerson);

// The hours one person worked on one day.
struct TDayWorkRow {
    int ActDate = 0;
    int PersId = 0;
    QString FirstName;
    QString LastName;
    int Style = 0;
    std::int64_t Time100Min = 0;
};
// Sum of Time100Min per person and day on the cost centres that count as
// work, firstDay <= ActDate < lastDay, of one person or (nullopt) of
// everyone, grouped by person.
std::vector<TDayWorkRow> LoadDayWork(TDatabase& db, int firstDay, int lastDay, std::optional<int> onePerson);

} // namespace hl
