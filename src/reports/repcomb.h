#pragma once
// The combined report: the journal entries of a period, of one person or
// all, filtered by cost centre or folder, text and categories, in date and
// start order, with the total and the totals by category.

#include "reports/repcombbase.h"

#include <vector>

namespace hl {

// For each CatId the row of that category in the category check list; -1
// where the list has none.
using TCatList = std::vector<int>;

class TFormRepComb : public TRepFilteredList {
    Q_OBJECT

public:
    explicit TFormRepComb(const TReportContext& context, QObject* parent = nullptr);

    QString ReportName() const override;

    // Period (E included) and title. Call before SetFilter.
    void SetDates(bool CheckOn, TDateTime S, TDateTime E);
    // Reads the entries of the period and person (-1 = all); the rest of the
    // filter applies row by row. CbCatList: whether each item of the category
    // check list is ticked; its last item stands for "without category".
    void SetFilter(int Personal, int CostId, int GroupSel, const QString& SearchText, const TCatList& CatList,
        const std::vector<bool>& CbCatList, bool UseCat, bool UseLongCostNames, bool UseIndustrie);

    QStringList FilterLines() const override;
    // Whether an entry is listed under the filter.
    bool RowPasses(const TRepJournalRow& row);

    QString FilterSearchText;
    TCatList FilterCatList;
    std::vector<bool> CheckListBoxCat;
    bool UseWCat = false;
    bool UseIndustrieMin = false;
    // Durations by CatId.
    std::vector<std::int64_t> CatSum;

    // Column boxes (report pixels) as last laid out; width 0 = hidden.
    struct TColumns {
        double DateL = 0, DateW = 0;
        double StartL = 0, StartW = 0;
        double EndL = 0, EndW = 0;
        double CostL = 0, CostW = 0;
        double PersL = 0, PersW = 0;
        double TextL = 0, TextW = 0;
        double CatL = 0, CatW = 0;
        double DurL = 0, DurW = 0;
    };
    const TColumns& Columns() const { return fCols; }

protected:
    void BuildBands(TPaginator& pages) override;
    TBand ColumnHeader(int pageNo) override;

private:
    void LayoutColumns();
    TBand DetailBand(const TRepJournalRow& row, const QColor& background);
    TBand SummaryBand();
    QString CategoryTotals(int& lines, int& align);
    QString WorkName(int catId, bool shortText);
    QString Duration(std::int64_t value) const;

    std::vector<TRepJournalRow> fRows;
    QString fTextFilterLine;
    TColumns fCols;
    QHash<int, QString> fShortNames;
    QHash<int, QString> fLongNames;
};

} // namespace hl
