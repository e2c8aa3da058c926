// The glue's delayed view update: the views are refreshed once after a burst
// of received changes.
#include "core/syncglue.h"

#include "core/datamain.h"
#include "core/datastores.h"

#include <exception>

namespace hl {

void TSyncGlue::DelayedGUIUpdate(TDelayedGUIUpdateSet updates)
{
    // Each received change restarts the timer, so the views are refreshed only after the timer's
    // interval passes with no new change; the sets are OR-ed so no requested refresh is lost.
    fTimer.stop();
    fPendingGUIUpdate |= updates;
    fTimer.start();
}

// Stopping the timer first means it fires once per burst, however it is set up; the set is copied
// so each refresh below tests the same bits.
void TSyncGlue::TimerDelayedGUIUpdateTimer()
{
    fTimer.stop();
    const TDelayedGUIUpdateSet pending = fPendingGUIUpdate;
    const auto has = [pending](TDelayedGUIUpdate u) { return (pending & DelayedSet(u)) != 0; };
    IMainWindow* mw = fStores.Context().MainWindow;
    IMasterDataViews* views = fStores.Context().Views;
    try {
        if (has(duJournal)) {
            // Without a main window the journal is refreshed from day 0 and nobody is told of it.
            fStores.Journal().RefreshJournal(mw ? mw->StartDay() : 0);
            if (mw)
                mw->JournalUpdated();
        }
        if (has(duExpense)) {
            fStores.Journal().RefreshSpesen(mw ? mw->StartDay() : 0);
            if (mw)
                mw->ExpenseUpdated();
        }
        if (has(duCat)) {
            fStores.Master().SetCatOrder();
            if (views) {
                views->RefreshCatTable();
                views->RefreshJournalEditorCats();
            }
        }
        if (has(duDate) && mw)
            mw->ActualiseDate();
        if (has(duPersonal)) {
            if (views)
                views->RefreshPersTable();
            // The person order is rebuilt between the table refresh and the working-hours refresh.
            fStores.Master().SetPersOrder();
            if (views)
                views->RefreshWorkingHoursPersons();
        }
        if (has(duCost) && mw)
            mw->ReloadCostTree();
        // A cost group change also reloads the cost tree, as a cost change does.
        if (has(duCostGroup)) {
            if (views) {
                views->RefreshGroupTable();
                views->RefreshJournalEditorCosts();
            }
            if (mw)
                mw->ReloadCostTree();
        }
        if (has(duPTime) && views)
            views->RefreshPTimeTable();
        if (has(duControl)) {
            if (ISettingsDialogLink* dialog = fDM.SettingsDialog())
                dialog->LoadSettings();
            if (mw) {
                mw->ChangedTimeFormat();
                mw->RedrawCalendarViews();
            }
        }
    } catch (const std::exception& e) {
        // A refresh that throws is logged as a fatal audit entry and is not thrown out of the
        // timer slot.
        fDM.Audit().AuditTrail(taDB, iFatal,
            QStringLiteral("Exception when delayed update by cloud synch: %1").arg(QString::fromUtf8(e.what())));
    }
    // The set is cleared even after an exception, so a failed refresh is not tried again.
    fPendingGUIUpdate = 0;
}

} // namespace hl
