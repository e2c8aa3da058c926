/*
 * Turns a rights key level, the category setting and the debug flag into plain values. These say
 * which pages and rights-bound commands show, and whether New and Modify are enabled on each page.
 * Both functions only compute; the window applies what they return.
 */
#include "desktop/mainwindow/formmain_rights.h"

#include "desktop/shared/formmainlink.h"

namespace hl {

TRightsView RightsViewFor(std::uint32_t keyLevel, bool useWorkCat, bool debugMode)
{
    const auto has = [keyLevel](int right) { return HasRight(keyLevel, right); };
    TRightsView v;
    v.PageVisible[pgJournal] = true;
    v.PageVisible[pgCostCenter] = has(rtCostView);
    v.PageVisible[pgPersonnel] = has(rtPersView);
    // The category page needs both the setting and the right; either one missing hides it.
    v.PageVisible[pgCategory] = useWorkCat && has(rtCategories);
    v.PageVisible[pgCalendar] = has(rtCalendarView);
    v.PageVisible[pgWorkingHours] = has(rtWorkingHours);
    v.PageVisible[pgUser] = has(rtUserAdmin);
    v.PageVisible[pgExpenses] = has(rtExpenseView);
    // The audit trail follows debugMode alone; no right is checked for it.
    v.PageVisible[pgAuditTrail] = debugMode;
    v.Settings = has(rtSettings);
    v.Export = has(rtExport);
    v.Import = has(rtImport);
    v.Planning = has(rtPlanning);
    v.Print = has(rtPrint);
    v.JournalAll = has(rtJournalAll);
    v.ExpenseAll = has(rtExpenseAll);
    return v;
}

TPageButtons PageButtonsFor(TMainPage page, std::uint32_t keyLevel, bool treeNodeSelected)
{
    const auto has = [keyLevel](int right) { return HasRight(keyLevel, right); };
    TPageButtons b;
    switch (page) {
    case pgJournal:
    case pgUser:
    case pgCategory:
        // These pages enable New and Modify without a right check here; RightsViewFor alone
        // decides whether the page is shown at all.
        b.New = b.Modify = true;
        break;
    case pgCostCenter:
        // Both cost buttons also need a selected tree node: with rtChangeCost but no node
        // selected, Modify stays false.
        b.Modify = has(rtChangeCost) && treeNodeSelected;
        b.New = has(rtNewDeleteCost) && treeNodeSelected;
        b.FoldersByTree = true;
        break;
    case pgPersonnel:
        b.Modify = has(rtChangePers);
        b.New = has(rtNewPers);
        break;
    case pgCalendar:
        b.New = true;
        break;
    case pgWorkingHours:
        break;
    case pgExpenses:
        b.New = b.Modify = has(rtExpenseEdit);
        break;
    case pgAuditTrail:
        b.Rule = TButtonRule::Unchanged;
        break;
    }
    return b;
}

} // namespace hl
