#pragma once
// The expenses report: the expenses of a period, of one person or all,
// filtered by cost centre or folder, with reference numbers, calculation
// texts, the number of expenses and the total amount.

#include "reports/repcombbase.h"

#include <vector>

namespace hl {

class TFormRepExpens : public TRepFilteredList {
    Q_OBJECT

public:
    explicit TFormRepExpens(const TReportContext& context, QObject* parent = nullptr);

    QString ReportName() const override;

    // Period (E included) and title. Call before SetFilter.
    void SetDates(bool CheckOn, TDateTime S, TDateTime E);
    // Reads the expenses of the period and person (-1 = all); cost centre
    // and folder apply row by row.
    void SetFilter(int Personal, int CostId, int GroupSel, bool UseLongCostNames);

    // Whether an expense is listed under the filter.
    bool RowPasses(const TRepExpenseRow& row) { return CostPasses(row.CostId); }

    int NumBeleg = 0;
    // Width of the reference-number column when it is shown.
    int BelegWid = 50;

    // Column boxes (report pixels) as last laid out; width 0 = hidden.
    struct TColumns {
        double DateL = 0, DateW = 0;
        double RefL = 0, RefW = 0;
        double CostL = 0, CostW = 0;
        double PersL = 0, PersW = 0;
        double TextL = 0, TextW = 0;
        double AmountL = 0, AmountW = 0;
    };
    const TColumns& Columns() const { return fCols; }

protected:
    void BuildBands(TPaginator& pages) override;
    TBand ColumnHeader(int pageNo) override;

private:
    void LayoutColumns();
    TBand DetailBand(const TRepExpenseRow& row, const QColor& background);
    TBand SummaryBand();

    std::vector<TRepExpenseRow> fRows;
    TColumns fCols;
};

} // namespace hl
