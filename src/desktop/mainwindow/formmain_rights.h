#pragma once
// What a user's rights show and enable in the main window, as plain values:
// the pages, the rights-bound menu commands and the New/Modify state of each
// page. The window applies these; tests read them as tables.

#include <array>
#include <cstdint>

namespace hl {

// Page order of the main window; the index is what Display.Page stores.
enum TMainPage : int {
    pgJournal = 0,
    pgCostCenter = 1,
    pgPersonnel = 2,
    pgCategory = 3,
    pgCalendar = 4,
    pgWorkingHours = 5,
    pgUser = 6,
    pgExpenses = 7,
    pgAuditTrail = 8,
};
inline constexpr int kMainPageCount = 9;

struct TRightsView {
    std::array<bool, kMainPageCount> PageVisible {};
    bool Settings = false; // also "&Reorganize Database..."
    bool Export = false;
    bool Import = false;
    bool Planning = false;
    bool Print = false; // also "Pr&int Setup..."
    bool JournalAll = false; // journal of all persons
    bool ExpenseAll = false; // expenses of all persons
};

// useWorkCat: the category setting; debugMode shows the audit trail.
TRightsView RightsViewFor(std::uint32_t keyLevel, bool useWorkCat, bool debugMode);

enum class TButtonRule {
    Set, // New, Modify and the folder commands take the values given
    Unchanged, // the page leaves every button as it was
};

struct TPageButtons {
    TButtonRule Rule = TButtonRule::Set;
    bool New = false;
    bool Modify = false;
    // The folder commands follow the cost tree on its page instead of being disabled.
    bool FoldersByTree = false;
};

// treeNodeSelected: a node of the cost tree is selected.
TPageButtons PageButtonsFor(TMainPage page, std::uint32_t keyLevel, bool treeNodeSelected);

} // namespace hl
