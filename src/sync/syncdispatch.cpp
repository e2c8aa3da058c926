// The receiving side of the engine: one received document's payload handed
// to the receiver's handler of its operation.
#include "cloud/helpers.h"
#include "sync/cloudsynch.h"
#include "sync/synctexts.h"

#include <cmath>

namespace hl {

bool TCloudSynchThread::Dispatch(const TSyncDoc& doc, TDBUpdateAction action)
{
    const int op = static_cast<int>(doc.SynchOp);
    if (op < soInsertJournal || op > soUpdateControl) {
        ReportError(TSyncOpCategory::OnError, FormatText(QString::fromLatin1(SyncText::kUnsupportedSyncOp), { op }));
        return false;
    }
    ISyncReceiver* r = fReceiver;
    if (!r)
        return false;
    const TPI& pi = doc.PI;
    const TPS& ps = doc.GetPS();
    const QString origin = doc.SynclID();
    bool applied = false;
    int* counter = nullptr;
    switch (doc.SynchOp) {
    case soInsertJournal:
        applied
            = r->OnInsertInJournal(doc.PersSID, doc.CostSID, pi[0], pi[1], pi[2], ps[0], origin, doc.CatSID, action);
        counter = &fUpdatedJournals;
        break;
    case soDeleteJournal:
        applied = r->OnDeleteFromJournal(doc.PersSID, pi[0], pi[1], origin, action);
        counter = &fUpdatedJournals;
        break;
    case soInsertOrUpdateExpense:
        applied = r->OnInsertOrUpdateExpense(
            doc.PersSID, doc.CostSID, pi[0], pi[2], pi[1], ps[0], pi[3], pi[4], pi[5], doc.PF, ps[1], origin, action);
        counter = &fUpdatedExpenses;
        break;
    case soDeleteExpense:
        applied = r->OnDeleteExpense(doc.PersSID, doc.CostSID, pi[0], pi[2], pi[1], origin, action);
        counter = &fUpdatedExpenses;
        break;
    case soInsertOrUpdatePersonel:
        applied = r->OnInsertOrUpdatePersonel(
            doc.PersSID, ps[0], ps[1], ps[2], ps[3], ps[4], pi[0], pi[1], pi[2], pi[3], origin, action);
        counter = &fUpdatedPersonel;
        break;
    case soDeletePersonel:
        applied = r->OnDeletePersonel(doc.PersSID, origin, action);
        counter = &fUpdatedPersonel;
        break;
    case soInsertOrUpdateCat:
        applied = r->OnInsertOrUpdateCat(doc.CatSID, ps[0], ps[1], pi[0], origin, action);
        counter = &fUpdatedCat;
        break;
    case soDeleteCat:
        applied = r->OnDeleteCat(doc.CatSID, origin, action);
        counter = &fUpdatedCat;
        break;
    case soInsertOrUpdateCost:
        // Texts: name, group SID, group path, address.
        applied = r->OnInsertOrUpdateCost(doc.CostSID, ps[1], ps[0], pi[2], pi[1], pi[0], ps[2], ps[3], origin, action);
        counter = &fUpdatedCost;
        break;
    case soDeleteCost:
        applied = r->OnDeleteCost(doc.CostSID, origin, action);
        counter = &fUpdatedCost;
        break;
    case soInsertOrUpdateCostGroup:
        // Texts: name, group SID, group path, parent SID.
        applied = r->OnInsertOrUpdateCostGroup(ps[1], ps[0], ps[3], ps[2], pi[0], origin, action);
        counter = &fUpdatedCostGrp;
        break;
    case soDeleteCostGroup:
        applied = r->OnDeleteCostGroup(ps[1], ps[0], origin, action);
        counter = &fUpdatedCostGrp;
        break;
    case soExchangeCatIds:
        applied = r->OnExchangeCatIds(doc.CatSID, doc.CostSID, pi[0], pi[1], origin, action);
        counter = &fUpdatedCat;
        break;
    case soExchangePersIds:
        applied = r->OnExchangePersIds(doc.PersSID, doc.CostSID, pi[3], pi[1], origin, action);
        counter = &fUpdatedPersonel;
        break;
    case soInsertOrUpdatePTime: {
        // Day6 travels in the real slot as a whole number.
        const std::array<int, 7> days { pi[0], pi[1], pi[2], pi[3], pi[4], pi[5],
            static_cast<int>(std::nearbyint(doc.PF)) };
        applied = r->OnInsertOrUpdatePTime(doc.PersSID, days, origin, action);
        counter = &fUpdatedPSTime;
        break;
    }
    case soDeletePTime:
        applied = r->OnDeletePTime(doc.PersSID, origin, action);
        counter = &fUpdatedPSTime;
        break;
    case soInsertUpdateDeleteSTime:
        applied = r->OnInsertUpdateDeleteSTime(doc.PersSID, pi[0], pi[1], origin, action);
        counter = &fUpdatedPSTime;
        break;
    case soUpdateControl:
        applied = r->OnUpdateControl(ps[0], ps[1], ps[2], origin, action);
        counter = &fUpdatedControl;
        break;
    }
    if (applied && counter)
        ++*counter;
    return applied;
}

} // namespace hl
