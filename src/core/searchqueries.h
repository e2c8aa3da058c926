#pragma once
// The search's read: the journal entries or expenses of a date range (of one
// person or of everyone) with their persons' names, row by row, so that a
// long search can show its progress and stop between rows.

#include <QString>

#include <memory>
#include <optional>

namespace hl {

class TDatabase;
class TStatement;

// One journal entry or expense; the fields of the other kind stay zero.
struct TSearchRecord {
    int PersId = 0;
    int ActDate = 0;
    QString Text;
    int CostId = 0;
    int CatId = -1; // -1: none (expenses have none)
    QString FirstName;
    QString LastName;
    // Journal entries
    int StartTime = 0;
    int EndTime = 0;
    int Time100Min = 0;
    // Expenses
    int BelegNo = 0;
    int Typ = 0;
    int Amount = 0;
    int Param1 = 0;
    int Param2 = 0;
    double Param3 = 0.0;
    QString Param4;
};

class TSearchReader {
public:
    // fromDay <= ActDate < toDay; persons that no longer exist are left out.
    TSearchReader(TDatabase& db, bool expenses, int fromDay, int toDay, std::optional<int> onePerson);
    ~TSearchReader();
    TSearchReader(const TSearchReader&) = delete;
    TSearchReader& operator=(const TSearchReader&) = delete;

    // How many rows Next will hand out.
    int Count();
    // The next row by date (and start or receipt); false at the end.
    bool Next(TSearchRecord& record);

private:
    void Bind(TStatement& st) const;

    TDatabase& fDb;
    bool fExpenses;
    int fFromDay;
    int fToDay;
    std::optional<int> fOnePerson;
    std::unique_ptr<TStatement> fRows;
};

} // namespace hl
