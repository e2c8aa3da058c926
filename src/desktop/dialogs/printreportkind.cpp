/*
 * Maps each print tab to the report it makes and to a set-up step that passes the dialog's
 * choices, as a TPrintSelection, into that report's own setters. The table is built once and
 * shared. An entry's Setup step assumes the report came from the same entry's Create step.
 */
#include "desktop/dialogs/printreportkind.h"

#include "reports/repcomb.h"
#include "reports/repcostunit.h"
#include "reports/repexpens.h"
#include "reports/repperson.h"
#include "reports/repworkhour.h"

namespace hl {

namespace {

    // Makes a report of type T from the shared report context, returned as the common base.
    template <class T> std::unique_ptr<TFormRepBasis> Make(const TReportContext& c) { return std::make_unique<T>(c); }

    std::array<TPrintReportKind, kPrintTabCount> Kinds()
    {
        // Entries that are not assigned keep empty functions, which the callers treat as a tab
        // without a report.
        std::array<TPrintReportKind, kPrintTabCount> k;
        k[0] = { Make<TFormRepCostUnit>, [](TFormRepBasis& r, const TPrintSelection& s) {
                    // The static cast is sound only because this entry's Create step made a
                    // TFormRepCostUnit.
                    auto& rep = static_cast<TFormRepCostUnit&>(r);
                    rep.SetCost(s.CostId, s.GroupSel, s.UseWorkCat, s.UseBudget, s.UseIndMin);
                    rep.SetDates(s.CheckOn, s.S, s.E, s.OnlyOwnPerson, s.PersonID, s.SuppressedPersons);
                } };
        k[1] = { Make<TFormRepPerson>, [](TFormRepBasis& r, const TPrintSelection& s) {
                    auto& rep = static_cast<TFormRepPerson&>(r);
                    rep.SetPers(s.PersId, s.UseWorkCat, s.UseLongCName, s.UseIndMin);
                    rep.SetDates(s.CheckOn, s.S, s.E);
                } };
        k[2] = { Make<TFormRepWorkHour>, [](TFormRepBasis& r, const TPrintSelection& s) {
                    auto& rep = static_cast<TFormRepWorkHour&>(r);
                    // The working-time report takes its own person choice, PersHourId, and the
                    // mail-form flag, not the personnel tab's PersId.
                    rep.SetPers(s.PersHourId, true, s.MailFormat);
                    rep.SetDates(s.CheckOn, s.S, s.E);
                } };
        k[3] = { Make<TFormRepComb>, [](TFormRepBasis& r, const TPrintSelection& s) {
                    auto& rep = static_cast<TFormRepComb&>(r);
                    rep.SetDates(s.CheckOn, s.S, s.E);
                    rep.SetFilter(s.CombPers, s.CombCostId, s.CombGroupSel, s.SearchText, s.CatList, s.CbCatList,
                        s.UseWorkCat, s.UseLongCName, s.UseIndustrie4Prt);
                } };
        k[4] = { Make<TFormRepExpens>, [](TFormRepBasis& r, const TPrintSelection& s) {
                    auto& rep = static_cast<TFormRepExpens&>(r);
                    rep.SetDates(s.CheckOn, s.S, s.E);
                    rep.SetFilter(s.ExpPers, s.ExpCostId, s.ExpGroupSel, s.UseLongCName);
                } };
        return k;
    }

} // namespace

const std::array<TPrintReportKind, kPrintTabCount>& PrintReportKinds()
{
    // A function-local static builds the table on first use and then returns the same instance.
    static const std::array<TPrintReportKind, kPrintTabCount> kinds = Kinds();
    return kinds;
}

} // namespace hl
