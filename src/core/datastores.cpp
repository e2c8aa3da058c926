/*
 * Builds the stores on the data module's connection and keeps them in step with it. The
 * constructor wires the shared context, settings, cost tree, master data, target times, journal
 * and users, then registers as a part of the data module; the destructor undoes the settings link
 * and the registration. The setters pass one value (user name, main window, delayed update,
 * outbox, period) on to the context, the journal and the Control store. DatabaseStarting only
 * records the period; DatabaseConnected reloads settings, orders and the journal filter once the
 * connection is open.
 */
#include "core/datastores.h"

namespace hl {

// The members are built in the header's declaration order, which this list follows: each takes
// only members declared before it, so reordering the fields would hand a store a neighbour that is
// not built yet.
TDataStores::TDataStores(TDataMain& dm)
    : fDM(dm)
    , fContext(dm.Db(), dm.Audit(), dm.Clock())
    , fSettings(dm.Control(), dm.Ini())
    , fCostTree(fContext)
    , fMaster(fContext, fCostTree)
    , fTargetSettings(fSettings)
    , fTargetTime(fContext, fMaster, fTargetSettings)
    , fJournal(dm.Db(), dm.Audit(), fMaster, nullptr, nullptr, nullptr, dm.Clock())
    , fUsers(dm.Db(), &fMaster)
{
    // A pointer to the data module's own flag, not a copy of its value.
    fSettings.SetUseIndustrieMinutesTarget(&dm.UseIndustrieMinutes);
    dm.Control().SetSettings(&fSettings);
    dm.AddPart(this);
}

TDataStores::~TDataStores()
{
    // Detached first, so the Control store keeps no pointer into this object once it is gone.
    fDM.Control().SetSettings(nullptr);
    fDM.RemovePart(this);
}

void TDataStores::SetCurrentUserName(const QString& name)
{
    fDM.SetCurrentUserName(name);
    fContext.CurrentUserName = name;
}

void TDataStores::SetMainWindow(IMainWindow* mainWindow, IMasterDataViews* views)
{
    fDM.SetMainWindow(mainWindow);
    fContext.MainWindow = mainWindow;
    fContext.Views = views;
    fJournal.SetMainWindow(mainWindow);
}

void TDataStores::SetDelayedGUIUpdate(IDelayedGUIUpdate* delayed)
{
    fContext.DelayedUpdate = delayed;
    fJournal.SetDelayedGUIUpdate(delayed);
    fDM.Control().SetDelayedGUIUpdate(delayed);
}

void TDataStores::SetSyncOutbox(ISyncOutbox* outbox)
{
    fContext.Outbox = outbox;
    fJournal.SetSyncOutbox(outbox);
    fDM.Control().SetSyncOutbox(outbox);
}

void TDataStores::SetDateRange(int firstDay, int lastDay)
{
    // Kept on the data module too, so DatabaseConnected can apply the same period again after a
    // reconnection.
    fDM.RangeStartDate = firstDay;
    fDM.RangeEndDate = lastDay;
    fJournal.SetDateRange(firstDay, lastDay);
}

void TDataStores::ChangedTimeFormat() { fJournal.SetUseIndustrieMinutes(fDM.UseIndustrieMinutes); }

void TDataStores::DatabaseStarting(int rangeStartDate, int rangeEndDate)
{
    // The connection opens right after this; the queries follow in DatabaseConnected.
    fDM.RangeStartDate = rangeStartDate;
    fDM.RangeEndDate = rangeEndDate;
}

void TDataStores::DatabaseConnected()
{
    // Runs on every reopen: settings and orders are read again before the journal gets the flag
    // and the period.
    fSettings.LoadIni();
    fMaster.SetCostOrder();
    fMaster.SetCatOrder();
    fMaster.SetPersOrder();
    fJournal.SetUseIndustrieMinutes(fDM.UseIndustrieMinutes);
    fJournal.SetDateRange(fDM.RangeStartDate, fDM.RangeEndDate);
}

} // namespace hl
