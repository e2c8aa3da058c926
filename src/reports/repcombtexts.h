#pragma once
// The texts of the combined and expenses reports.

#include <QString>

namespace hl::RepCombTexts {

// Report names (footer and document title)
inline QString CombinedReport() { return QStringLiteral("Combined Report"); }
inline QString ExpensesReport() { return QStringLiteral("Expenses Report"); }

// Titles
inline QString Report() { return QStringLiteral("Report"); }

// Filter lines
inline QString PersonnelFilter() { return QStringLiteral("Personnel: "); }
inline QString CostGroupFilter() { return QStringLiteral("Cost center group: "); }
inline QString CostFilter() { return QStringLiteral("Cost center: "); }
inline QString TextFilter() { return QStringLiteral("Text filter: "); }

// Expenses columns and summary
inline QString ColRef() { return QStringLiteral("Ref."); }
inline QString ColAmount() { return QStringLiteral("Amount"); }
inline QString ColRemarkCalc() { return QStringLiteral("Remark / Calculation"); }
inline QString TotalExpenseEntries() { return QStringLiteral("Total %4d Expense Entries"); }

} // namespace hl::RepCombTexts
