#pragma once
// The stores of the data module wired together on its one connection: master
// data with the sync-id maps, the cost tree, target times, journal and
// expenses, users, and the program settings. The desktop program creates one
// after the data module; tests create one on a temporary database.

#include "core/costtree.h"
#include "core/datamain.h"
#include "core/journal.h"
#include "core/masterdata.h"
#include "core/md_common.h"
#include "core/settings.h"
#include "core/targetsettings.h"
#include "core/targettime.h"
#include "core/users.h"

#include <memory>

namespace hl {

class TDataStores : public IDataModulePart {
public:
    // Registers itself with the data module, which reloads the maps whenever
    // the connection opens.
    explicit TDataStores(TDataMain& dm);
    ~TDataStores() override;

    TDataMain& DataMain() { return fDM; }
    TMasterDataContext& Context() { return fContext; }
    TProgramSettings& Settings() { return fSettings; }
    TCostTree& CostTree() { return fCostTree; }
    TMasterData& Master() { return fMaster; }
    TTargetTime& TargetTime() { return fTargetTime; }
    const ITargetTimeSettings& TargetSettings() const { return fTargetSettings; }
    TJournalStore& Journal() { return fJournal; }
    TUserStore& Users() { return fUsers; }

    // Login: the user name that local changes carry.
    void SetCurrentUserName(const QString& name);
    // Wires the main window into every store; null detaches it.
    void SetMainWindow(IMainWindow* mainWindow, IMasterDataViews* views);
    void SetDelayedGUIUpdate(IDelayedGUIUpdate* delayed);
    // Synchronisation active (outbox set) or not (null).
    void SetSyncOutbox(ISyncOutbox* outbox);
    // The main window's period changed: journal and expense queries follow.
    void SetDateRange(int firstDay, int lastDay);
    // The decimal-hour display flag changed.
    void ChangedTimeFormat();

    // IDataModulePart
    void DatabaseStarting(int rangeStartDate, int rangeEndDate) override;
    void DatabaseConnected() override;

private:
    TDataMain& fDM;
    TMasterDataContext fContext;
    TProgramSettings fSettings;
    TCostTree fCostTree;
    TMasterData fMaster;
    TProgramTargetSettings fTargetSettings;
    TTargetTime fTargetTime;
    TJournalStore fJournal;
    TUserStore fUsers;
};

} // namespace hl
