#pragma once
// The rows of the export files, read from the database in the order the
// files list them: the export writer's row source. Persons are joined (an
// entry whose person is gone is not exported); cost centres are not, so an
// entry on a removed cost centre still is.

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace hl {

class TDatabase;

// One journal entry with its person's name and its category's short text.
struct TExportJournalRecord {
    int ActDate = 0;
    int StartTime = 0;
    int EndTime = 0;
    int Time100Min = 0;
    QString Text;
    int PersId = 0;
    QString FirstName;
    QString LastName;
    int CostId = 0;
    // -1 when the entry has no category (NULL or, as the store writes it,
    // below 0); CatShortText is empty when the category is gone.
    int CatId = -1;
    QString CatShortText;
};

// One expense with its person's name; the optional columns as stored.
struct TExportExpenseRecord {
    int ActDate = 0;
    std::optional<std::int64_t> BelegNo;
    QString Text;
    int PersId = 0;
    QString FirstName;
    QString LastName;
    int CostId = 0;
    int Typ = 0;
    std::int64_t Amount = 0;
    std::optional<std::int64_t> Param1;
    std::int64_t Param2 = 0;
    std::optional<double> Param3;
    QString Param4;
};

// The period and person the rows are read for.
struct TExportRange {
    bool Dated = false;
    int FirstDay = 0;
    // The last day of the period, included.
    int LastDay = 0;
    // Only this person's rows when it is 0 or above.
    int PersId = -1;
};

class TDbExportRows {
public:
    explicit TDbExportRows(TDatabase& db)
        : fDb(db)
    {
    }

    // Entries ordered by day, start and person.
    void Journal(const TExportRange& range, const std::function<void(const TExportJournalRecord&)>& row);
    // Expenses ordered by day, type, person, cost centre and the order they
    // were stored in.
    void Expenses(const TExportRange& range, const std::function<void(const TExportExpenseRecord&)>& row);

private:
    TDatabase& fDb;
};

} // namespace hl
