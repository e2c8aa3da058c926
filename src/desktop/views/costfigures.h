#pragma once
// What the cost-centre and personnel pages show for a period, computed
// without widgets from the persons, the period's hours grouped by person and
// cost centre, and the cost centres of the selected node.

#include "core/pagequeries.h"

#include <QColor>
#include <QString>

#include <cstdint>
#include <vector>

namespace hl {

namespace CostPageTexts {
    inline const QString TotalHours = QStringLiteral("Total Hours");
    inline const QString Budget = QStringLiteral("Budget:");
    inline const QString UnderBudget = QStringLiteral("under budget:");
    inline const QString Compliant = QStringLiteral("budget compliant");
    inline const QString Overrun = QStringLiteral("budget overrun:");
} // namespace CostPageTexts

struct THoursGridRow {
    QString Text;
    std::int64_t Time100Min = 0;
};

struct TPieSlot {
    bool Filled = false;
    QString Label;
    std::int64_t Value = 0;
    int GridRow = -1;
    QColor Colour; // personnel page: the cost centre's colour
};

struct TPageFigures {
    std::vector<THoursGridRow> Rows; // row 0: "Total Hours"
    std::vector<TPieSlot> Slots; // up to the highest slot used
    std::int64_t Total = 0;
};

// A slice label: longer than 8 characters, every blank becomes a line break.
QString SliceLabel(const QString& name);

// Cost-centre page: one row per person with hours on these cost centres,
// each person's slice at the first free slot of its pattern (style mod 6,
// then every sixth).
TPageFigures CostCentreFigures(
    const std::vector<TPersonRow>& persons, const std::vector<THoursRow>& hours, const std::vector<int>& costIds);

struct TCostCentreInfo {
    int CostId = 0;
    QString Name;
    QString Path; // group path; empty at the top level
    int Colour = 0;
};

// Personnel page: one row per cost centre the person booked on, in the
// given order, with a slice in the cost centre's colour.
TPageFigures PersonnelFigures(
    int persId, const std::vector<TCostCentreInfo>& costs, const std::vector<THoursRow>& hours);

struct TBudgetFigures {
    bool Shown = false;
    QString BudgetText; // "Budget:"
    QString BudgetValue; // budget hours + " "
    QString DiffCaption; // "under budget:", "budget compliant:", "budget overrun:"
    QString DiffValue; // |budget - total| + " "
    QString Percent; // "100 %"
    int Sign = 0; // of budget - total
};

TBudgetFigures BudgetFigures(std::int64_t budgetHours, std::int64_t total, bool industrial);

} // namespace hl
