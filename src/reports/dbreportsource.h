#pragma once
// The report source over the program's database: the reports' own queries
// of the master tables and the journal, the cost tree's paths and budgets,
// and the target time of the default plan for budgets.

#include "reports/reportsource.h"

#include <memory>

namespace hl {

class TDatabase;
class TStatement;
class TCostTree;
class TDataStores;
class TMasterMaps;
class TTargetTime;
class ITargetTimeSettings;

class TDbReportSource : public IReportSource {
public:
    // clock gives "now" for an empty journal range.
    TDbReportSource(TDatabase& db, TCostTree& tree, TDefaultSoll defaultSoll, std::function<TDateTime()> now);
    // Budgets from the data module's target time (the default plan's GetSoll).
    TDbReportSource(TDatabase& db, TCostTree& tree, TTargetTime& targetTime, std::function<TDateTime()> now);
    // Also what the working-time report reads: addresses, target times and
    // the holiday calendar.
    TDbReportSource(TDatabase& db, TCostTree& tree, TMasterMaps& master, TTargetTime& targetTime,
        const ITargetTimeSettings& targetSettings, std::function<TDateTime()> now);
    // Everything from the data module's stores.
    TDbReportSource(TDataStores& stores, std::function<TDateTime()> now);
    ~TDbReportSource() override;

    std::vector<TRepPerson> Persons() override;
    QString GetPersAddr(int persId) override;
    std::vector<int> GetSollDays(int persId, int first, int end) override;
    std::int64_t GetIstSum(int persId, int start, int ende) override;
    std::int64_t GetSollSum(int persId, int start, int ende) override;
    bool IsWorkDay(int day, bool withWeekend) override;
    std::vector<TRepCost> CostCentres() override;
    std::vector<TRepCategory> Categories() override;
    std::vector<TRepJournalRow> JournalRows(bool dated, int firstDay, int lastDay) override;

    QString GetCostPosFullPath(int id) override;
    QString GetCostPosPath(int id) override;
    bool IfCostParent(int parent, int id) override;
    int GetFreeCatId() override;
    bool GetJournalRange(TDateTime& s, TDateTime& e) override;
    double GetCostGroupBudgetPensum(int id) override;
    int CalcBudgetHours(double factor, TDateTime dat, TDateTime enddat) override;

    std::vector<TRepJournalRow> JournalRowsOf(int persId, bool dated, int firstDay, int lastDay) override;
    std::vector<TRepExpenseRow> ExpenseRows(int persId, bool dated, int firstDay, int lastDay) override;
    QString GetWorkName(int id, bool shortText) override;
    QString GetGroupPath(int id) override;

private:
    // A row of the columns ActDate, StartTime, EndTime, PersId, CostId,
    // Time100Min, Text, CatId (NULL as -1).
    static TRepJournalRow JournalRowAt(const TStatement& st);
    // The stores behind the working-time members; throws without them.
    TTargetTime& Target() const;

    TDatabase& fDb;
    TCostTree& fTree;
    TDefaultSoll fSoll;
    std::function<TDateTime()> fNow;
    TMasterMaps* fMaster = nullptr;
    TTargetTime* fTarget = nullptr;
    const ITargetTimeSettings* fTargetSettings = nullptr;
};

} // namespace hl
