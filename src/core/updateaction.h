#pragma once
// What a data-module write does once its row is written: send it, or update the views now or after a burst.

namespace hl {

enum TDBUpdateAction { uaNone, uaCloudSynch, uaGUI, uaGUIDelayed };

// Views that a received change marks for the delayed update (150 ms after the
// last of a burst of received changes).
enum TDelayedGUIUpdate { duJournal, duExpense, duCat, duDate, duPersonal, duCost, duCostGroup, duPTime, duControl };
using TDelayedGUIUpdateSet = unsigned; // bit (1u << TDelayedGUIUpdate)
constexpr TDelayedGUIUpdateSet DelayedSet(TDelayedGUIUpdate u) { return 1u << u; }

class IDelayedGUIUpdate {
public:
    virtual ~IDelayedGUIUpdate() = default;
    virtual void DelayedGUIUpdate(TDelayedGUIUpdateSet updates) = 0;
};

} // namespace hl
