#pragma once
// The cost-centre report: journal entries grouped by cost centre, for one
// cost centre, all of them or those of a folder, with a budget comparison
// for a folder.

#include "reports/repjournal.h"

namespace hl {

class TFormRepCostUnit : public TRepJournalGroups {
    Q_OBJECT

public:
    explicit TFormRepCostUnit(const TReportContext& context, QObject* parent = nullptr);

    QString ReportName() const override;

    // Costid: the cost centre (-1 = all); Group: the folder (-1 = none,
    // 0 = the whole book), which selects all its cost centres.
    void SetCost(int Costid, int Group, bool UseCat, bool UseBudget, bool UseIndMin);
    // Period (E included), title and the persons left out: only PersonID
    // with OnlyOwnPerson, else every id of the comma list SuppressedPersons.
    void SetDates(
        bool CheckOn, TDateTime S, TDateTime E, bool OnlyOwnPerson, int PersonID, const QString& SuppressedPersons);

    int GroupSel = -1;
    bool CalcBudget = false;
    TDateTime StartDate = 0;
    // The last day of the period.
    TDateTime EndDate = 0;

protected:
    std::vector<int> MasterIds() override;
    int MasterOf(const TRepJournalRow& row) const override { return row.CostId; }
    bool GroupPrinted(int id) override;
    bool FooterPrinted(int id) override { return GroupPrinted(id); }
    bool SummaryPrinted() const override;
    QString GroupHeaderText(int id) override;
    QString NameHeader() const override;
    int NameWidth() const override { return GetPersColWidth(); }
    QString NameText(const TRepJournalRow& row) override { return PersonName(row.PersId); }
    QString FooterName(int id) override;
    QString SummaryAppendix(std::int64_t total, int& lines) override;

private:
    std::vector<int> fCostIds;
};

} // namespace hl
