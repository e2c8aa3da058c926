#pragma once
// Tab caption, View item and object name of each page of the main window.

#include "core/mainwindowif.h"

namespace hl {

struct TPageInfo {
    const char* Tab;
    const char* ViewItem;
    const char* ObjectName;
};
// In page order; the index is stored as Display.Page.
inline constexpr TPageInfo kPageInfo[kMainPageCount] = {
    { "Journal", "&Journal", "TabSheetJournal" },
    { "Cost Center", "&Cost Center", "TabSheetCostCenter" },
    { "Personnel", "&Personnel", "TabSheetPersonnel" },
    { "Category", "Ca&tegory", "TabSheetCategory" },
    { "Calendar", "C&alendar", "TabSheetCalendar" },
    { "Working Hours", "&Working Hours", "TabSheetWorkingHours" },
    { "User", "&User", "TabSheetUser" },
    { "Expenses", "&Expenses", "TabSheetExpenses" },
    { "Audit Trail", "Audit Trail", "TabSheetAuditTrail" },
};

} // namespace hl
