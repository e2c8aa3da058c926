/*
 * Declares the personnel report: journal rows are grouped by PersId. Depending on CPos, either one
 * person's group prints or every person's does, with a footer per person.
 */
#pragma once
// The personnel report: journal entries grouped by person, for one person
// or all of them.

#include "reports/repjournal.h"

namespace hl {

class TFormRepPerson : public TRepJournalGroups {
    Q_OBJECT

public:
    explicit TFormRepPerson(const TReportContext& context, QObject* parent = nullptr);

    QString ReportName() const override;

    // CostId is the chosen PersId (-1 = all persons).
    void SetPers(int CostId, bool UseCat, bool UseLongCostNames, bool UseIndMin);
    void SetDates(bool CheckOn, TDateTime S, TDateTime E);

    bool UseLongC = false;

protected:
    std::vector<int> MasterIds() override;
    int MasterOf(const TRepJournalRow& row) const override { return row.PersId; }
    // With CPos -1 every group prints; otherwise only the chosen person's group does.
    bool GroupPrinted(int id) override { return CPos == -1 || CPos == id; }
    // Footers are printed only when every person is reported.
    bool FooterPrinted(int) override { return CPos == -1; }
    bool SummaryPrinted() const override { return true; }
    QString GroupHeaderText(int id) override { return PersonName(id); }
    QString NameHeader() const override;
    // The name column lists cost centres, so it takes the cost column width.
    int NameWidth() const override { return GetCostColWidth(); }
    QString NameText(const TRepJournalRow& row) override;
    QString FooterName(int id) override { return PersonName(id); }
    bool CountSuppressedRows() const override { return true; }
    int SummaryLineHeight() const override { return 24; }
    void ShowDetailError(const QString& error, const QString& filterText) override;

private:
    // PersIDs in the order returned by Persons, filled by SetPers.
    std::vector<int> fPersIds;
};

} // namespace hl
