#pragma once
// The reports of the print dialog, one per tab: how each is made and how
// the dialog's choices set it up. A tab without an entry has no report yet
// (no preview, nothing to print).

#include "core/encodings.h"
#include "reports/repbasis.h"

#include <QString>

#include <array>
#include <functional>
#include <memory>
#include <vector>

namespace hl {

inline constexpr int kPrintTabCount = 5;

// The dialog's choices as the reports take them.
struct TPrintSelection {
    bool CheckOn = true;
    TDateTime S = 0;
    TDateTime E = 0;
    bool UseWorkCat = false;
    bool UseLongCName = false;
    bool UseIndMin = false; // the current mode's decimal-hours switch
    bool UseIndustrie4Prt = false; // the print setting
    bool OnlyOwnPerson = false;
    int PersonID = -1;
    // Cost-centre tab
    int CostId = -1;
    int GroupSel = -1;
    bool UseBudget = false;
    QString SuppressedPersons;
    // Personnel and working-time tabs (-1 = all)
    int PersId = -1;
    int PersHourId = -1;
    bool MailFormat = false;
    // Combined tab: the search frame
    int CombPers = -1;
    int CombCostId = -1;
    int CombGroupSel = -1;
    QString SearchText;
    std::vector<int> CatList;
    std::vector<bool> CbCatList;
    // Expenses tab
    int ExpPers = -1;
    int ExpCostId = -1;
    int ExpGroupSel = -1;
};

struct TPrintReportKind {
    std::function<std::unique_ptr<TFormRepBasis>(const TReportContext&)> Create;
    std::function<void(TFormRepBasis&, const TPrintSelection&)> Setup;
};

// By tab: cost centre, personnel, working time, combined, expenses.
const std::array<TPrintReportKind, kPrintTabCount>& PrintReportKinds();

} // namespace hl
