#pragma once
// Typed reads for the main window's pages: persons and categories in id
// order, and the hours of a period grouped by person and cost centre in one
// query, so the cost-centre and personnel pages never query per row.

#include <QString>

#include <cstdint>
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
// Every person in table order as "First Last", or the one name given.
std::vector<TPersonName> LoadPersonNames(TDatabase& db);
// The cost centres in a folder at any depth (all of them for the book, 0),
// from one read of the folders and one of the cost centres.
std::vector<int> CostIdsInGroup(TDatabase& db, int groupId);
std::vector<TCategoryRow> LoadCategories(TDatabase& db);
// Sum of Time100Min per person and cost centre, firstDay <= ActDate < lastDay.
std::vector<THoursRow> LoadPeriodHours(TDatabase& db, int firstDay, int lastDay);

} // namespace hl
