#pragma once
// The report source over the program's database: the reports' own queries
// of the master tables and the journal, the cost tree's paths and budgets,
// and the target time of the default plan for budgets.

#include "reports/reportsource.h"

namespace hl {

class TDatabase;
class TCostTree;
class TTargetTime;

class TDbReportSource : public IReportSource {
public:
    // clock gives "now" for an empty journal range.
    TDbReportSource(TDatabase& db, TCostTree& tree, TDefaultSoll defaultSoll, std::function<TDateTime()> now);
    // Budgets from the data module's target time (the default plan's GetSoll).
    TDbReportSource(TDatabase& db, TCostTree& tree, TTargetTime& targetTime, std::function<TDateTime()> now);

    std::vector<TRepPerson> Persons() override;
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
    TDatabase& fDb;
    TCostTree& fTree;
    TDefaultSoll fSoll;
    std::function<TDateTime()> fNow;
};

} // namespace hl
