#pragma once
// What the journal reports read: the master tables, the journal rows of a
// period and the few domain functions of the data module (paths, folders,
// budgets). The data module provides it; tests fill it from fixtures.

#include "core/encodings.h"
#include "reports/repexpensrow.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace hl {

struct TRepPerson {
    int PersID = 0;
    QString FirstName;
    QString LastName;
    // The stored balance (1/10000 h) and the day it counts from; 0: none.
    std::int64_t SaldoTime = 0;
    int SaldoDate = 0;
    QString FullName() const { return FirstName + QLatin1Char(' ') + LastName; }
};

struct TRepCost {
    int CostId = 0;
    QString CostName;
    int GroupID = 0;
    int Attrib = 0;
};

struct TRepCategory {
    int CatId = 0;
    QString CatText;
    QString ShortText;
};

// One journal entry. CatId is -1 when the entry has none (also for NULL).
struct TRepJournalRow {
    int ActDate = 0;
    int StartTime = 0;
    int EndTime = 0;
    int PersId = 0;
    int CostId = 0;
    int Time100Min = 0;
    QString Text;
    int CatId = -1;
};

class IReportSource {
public:
    virtual ~IReportSource() = default;
    // Persons in PersID order.
    virtual std::vector<TRepPerson> Persons() = 0;
    // The person's address block: name and address lines, CR LF between them.
    virtual QString GetPersAddr(int persId) = 0;
    // Target time of the person (1/10000 h) of every day from first to
    // before end, the person's plans read once: reports run over years.
    virtual std::vector<int> GetSollDays(int persId, int first, int end) = 0;
    // Working time (entries on working cost centres) and target time of the
    // person from start to before ende.
    virtual std::int64_t GetIstSum(int persId, int start, int ende) = 0;
    virtual std::int64_t GetSollSum(int persId, int start, int ende) = 0;
    // The holiday calendar's test; withWeekend: weekends are no work days.
    virtual bool IsWorkDay(int day, bool withWeekend) = 0;
    // Cost centres in CostId order.
    virtual std::vector<TRepCost> CostCentres() = 0;
    // Categories in CatId order.
    virtual std::vector<TRepCategory> Categories() = 0;
    // Entries from firstDay to lastDay, both included (every entry when not
    // dated), ordered by day, start and person.
    virtual std::vector<TRepJournalRow> JournalRows(bool dated, int firstDay, int lastDay) = 0;

    // The cost centre's group path + "/" + name; empty when unknown.
    virtual QString GetCostPosFullPath(int id) = 0;
    // The group path of the cost centre's group; "?" when unknown.
    virtual QString GetCostPosPath(int id) = 0;
    // True when the cost centre lies in folder parent at any depth.
    virtual bool IfCostParent(int parent, int id) = 0;
    // Highest CatId + 1.
    virtual int GetFreeCatId() = 0;
    // s := first day with an entry, e := the day after the last; false (and
    // s = e = now) for an empty journal.
    virtual bool GetJournalRange(TDateTime& s, TDateTime& e) = 0;
    // The budget workload of a folder; 0 when it has none.
    virtual double GetCostGroupBudgetPensum(int id) = 0;
    // The hours (1/10000 h) that a workload stands for from dat to before enddat.
    virtual int CalcBudgetHours(double factor, TDateTime dat, TDateTime enddat) = 0;

    // Combined and expenses reports.
    // Entries as JournalRows, of person persId only when it is 0 or above.
    virtual std::vector<TRepJournalRow> JournalRowsOf(int persId, bool dated, int firstDay, int lastDay) = 0;
    // Expenses from firstDay to lastDay, both included (every expense when not
    // dated), of person persId only when it is 0 or above, ordered by day,
    // person, cost centre and reference number.
    virtual std::vector<TRepExpenseRow> ExpenseRows(int persId, bool dated, int firstDay, int lastDay) = 0;
    // The category's short text or its text; "-" when unknown.
    virtual QString GetWorkName(int id, bool shortText) = 0;
    // The path of folder id; empty for the book itself or an unknown folder.
    virtual QString GetGroupPath(int id) = 0;
};

// Target time of the default plan on a day (1/10000 h).
using TDefaultSoll = std::function<int(TDateTime day)>;

// Round(factor x the default plan's target of the days dat, dat + 1, ...
// before enddat), always counting dat itself.
int CalcBudgetHours(double factor, TDateTime dat, TDateTime enddat, const TDefaultSoll& soll);

} // namespace hl
