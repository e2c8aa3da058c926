#include "core/syncreceive.h"

#include "core/datastores.h"
#include "core/db.h"
#include "core/md_common.h"
#include "core/syncorder.h"
#include "core/syncstore.h"

namespace hl {

namespace {

    const QString kSynch = QStringLiteral("Synch");
    const QString kLastJournalId = QStringLiteral("LastJournalId");
    const QString kLastJournalIds = QStringLiteral("LastJournalIds");
    const QString kHeldBackName = QStringLiteral("HeldBack");
    const QString kOlderChange = QStringLiteral("Received change not applied, the record holds a later one: %1 (%2)");
    const QString kHeldBack
        = QStringLiteral("Received change held back behind a local change not yet in the cloud: %1 (%2)");

    // One day of balance in the unit the balance travels in (1/10000 hour).
    constexpr double kSaldoPerDay = 240000.0;

    // The stores catch their own failures; a look-up that still raises means
    // "not applied", never an end of the receive loop.
    template <typename F> bool Guarded(F&& apply)
    {
        try {
            return apply();
        } catch (const std::exception&) {
            return false;
        }
    }

} // namespace

bool TSyncReceiver::OnInsertInJournal(const QString& persSID, const QString& costSID, int actDate, int startTime,
    int endTime, const QString& remText, const QString& origin, const QString& catSID, TDBUpdateAction action)
{
    return Guarded([&] {
        if (WaitForRecord(
                SyncCmd::DoJournal(actDate, startTime, endTime, persSID, costSID, catSID, remText, false), origin))
            return false;
        return fStores.Journal().ReceiveJournal(
            persSID, costSID, actDate, startTime, endTime, remText, origin, catSID, action);
    });
}

bool TSyncReceiver::OnDeleteFromJournal(
    const QString& persSID, int actDate, int startTime, const QString& origin, TDBUpdateAction action)
{
    return Guarded([&] {
        if (WaitForRecord(SyncCmd::DoJournal(actDate, startTime, 0, persSID, {}, {}, {}, true), origin))
            return false;
        return fStores.Journal().ReceiveJournalDelete(persSID, actDate, startTime, origin, action);
    });
}

bool TSyncReceiver::OnInsertOrUpdateExpense(const QString& persSID, const QString& costSID, int actDate, int typ,
    int belegNo, const QString& remText, int amount, int param1, int param2, double param3, const QString& param4,
    const QString& origin, TDBUpdateAction action)
{
    return Guarded([&] {
        if (WaitForRecord(SyncCmd::DoExpense(actDate, persSID, costSID, remText, belegNo, typ, amount, param1, param2,
                              param3, param4, false),
                origin))
            return false;
        return fStores.Journal().ReceiveExpense(
            persSID, costSID, actDate, typ, belegNo, remText, amount, param1, param2, param3, param4, origin, action);
    });
}

bool TSyncReceiver::OnDeleteExpense(const QString& persSID, const QString& costSID, int actDate, int typ, int belegNo,
    const QString& origin, TDBUpdateAction action)
{
    return Guarded([&] {
        if (WaitForRecord(
                SyncCmd::DoExpense(actDate, persSID, costSID, {}, belegNo, typ, 0, 0, 0, 0.0, {}, true), origin))
            return false;
        return fStores.Journal().ReceiveExpenseDelete(persSID, costSID, actDate, typ, belegNo, origin, action);
    });
}

bool TSyncReceiver::OnInsertOrUpdatePersonel(const QString& persSID, const QString& firstName, const QString& lastName,
    const QString& id, const QString& address1, const QString& address2, int saldoDate, int saldoTime, int style,
    int persID, const QString& origin, TDBUpdateAction action)
{
    return Guarded([&] {
        const bool applied = fStores.Master().ReceivePersonel(persSID, firstName, lastName, id, address1, address2,
            saldoDate, saldoTime / kSaldoPerDay, style, persID, origin, action);
        if (applied)
            RecordArrived(persSID, false, action);
        return applied;
    });
}

bool TSyncReceiver::OnDeletePersonel(const QString& persSID, const QString& origin, TDBUpdateAction action)
{
    return Guarded([&] {
        const bool applied = fStores.Master().DeletePersonel(persSID, origin, action);
        RecordArrived(persSID, true, action);
        return applied;
    });
}

bool TSyncReceiver::OnInsertOrUpdateCat(const QString& catSID, const QString& catText, const QString& shortText,
    int catId, const QString& origin, TDBUpdateAction action)
{
    return Guarded([&] {
        const bool applied = fStores.Master().ReceiveCat(catSID, catText, shortText, catId, origin, action);
        if (applied)
            RecordArrived(catSID, false, action);
        return applied;
    });
}

bool TSyncReceiver::OnDeleteCat(const QString& catSID, const QString& origin, TDBUpdateAction action)
{
    return Guarded([&] {
        const bool applied = fStores.Master().DeleteCat(catSID, origin, action);
        // An entry of a deleted category keeps its row without it.
        RecordArrived(catSID, false, action);
        return applied;
    });
}

bool TSyncReceiver::OnInsertOrUpdateCost(const QString& costSID, const QString& cGroupSID, const QString& costName,
    int color, int attribut, int costId, const QString& groupPath, const QString& address, const QString& origin,
    TDBUpdateAction action)
{
    return Guarded([&] {
        const bool applied = fStores.Master().ReceiveCost(
            costSID, cGroupSID, costName, color, attribut, costId, groupPath, address, origin, action);
        if (applied)
            RecordArrived(costSID, false, action);
        return applied;
    });
}

bool TSyncReceiver::OnDeleteCost(const QString& costSID, const QString& origin, TDBUpdateAction action)
{
    return Guarded([&] {
        const bool applied = fStores.Master().DeleteCost(costSID, origin, action);
        RecordArrived(costSID, true, action);
        return applied;
    });
}

bool TSyncReceiver::OnInsertOrUpdateCostGroup(const QString& cGroupSID, const QString& groupName,
    const QString& cGroupParentSID, const QString& groupPath, int groupId, const QString& origin,
    TDBUpdateAction action)
{
    return Guarded([&] {
        return fStores.CostTree().InsertOrUpdateCostGroup(
            cGroupSID, groupName, cGroupParentSID, groupPath, groupId, origin, action);
    });
}

bool TSyncReceiver::OnDeleteCostGroup(
    const QString& cGroupSID, const QString& groupName, const QString& origin, TDBUpdateAction action)
{
    return Guarded([&] { return fStores.CostTree().DeleteCostGroup(cGroupSID, groupName, origin, action); });
}

bool TSyncReceiver::OnExchangeCatIds(const QString& catSID, const QString& swapSID, int /*catId*/, int /*swapId*/,
    const QString& origin, TDBUpdateAction action)
{
    return Guarded([&] { return fStores.Master().ReceiveExchangeIds(false, catSID, swapSID, origin, action); });
}

bool TSyncReceiver::OnExchangePersIds(const QString& persSID, const QString& swapSID, int /*persId*/, int /*swapId*/,
    const QString& origin, TDBUpdateAction action)
{
    return Guarded([&] { return fStores.Master().ReceiveExchangeIds(true, persSID, swapSID, origin, action); });
}

bool TSyncReceiver::OnInsertOrUpdatePTime(
    const QString& persSID, const std::array<int, 7>& days, const QString& origin, TDBUpdateAction action)
{
    return Guarded([&] { return fStores.TargetTime().InsertOrUpdatePTime(persSID, days, origin, action); });
}

bool TSyncReceiver::OnDeletePTime(const QString& persSID, const QString& origin, TDBUpdateAction action)
{
    return Guarded([&] { return fStores.TargetTime().DeletePTime(persSID, origin, action); });
}

bool TSyncReceiver::OnInsertUpdateDeleteSTime(
    const QString& persSID, int actDate, int day, const QString& origin, TDBUpdateAction action)
{
    return Guarded([&] { return fStores.TargetTime().InsertUpdateDeleteSTime(persSID, actDate, day, origin, action); });
}

bool TSyncReceiver::OnUpdateControl(const QString& ctrlName, const QString& userName, const QString& ctrlValue,
    const QString& origin, TDBUpdateAction action)
{
    return Guarded(
        [&] { return fStores.DataMain().Control().UpdateControl(ctrlName, userName, ctrlValue, origin, action); });
}

void TSyncReceiver::ReceiveInOneCommit(const TReceiveMark& mark, const std::function<void()>& apply)
{
    TDatabase& db = fStores.DataMain().Db();
    if (!db.isOpen()) {
        if (apply)
            apply();
        return;
    }
    TTransaction tr(db);
    if (apply)
        apply();
    TControlStore& control = fStores.DataMain().Control();
    control.WriteControlString(kSynch, kLastJournalId, LastJournalIdToText(mark.LastUTC), csAll);
    control.WriteControlString(kSynch, kLastJournalIds, ListToCommaText(mark.LastIDs), csAll);
    tr.commit();
}

void TSyncReceiver::OnChangeNotApplied(const TSyncPayload& change, const QString& origin, TNotAppliedReason reason)
{
    fStores.DataMain().Audit().AuditTrail(taCloud, iWarning,
        (reason == TNotAppliedReason::Older ? kOlderChange : kHeldBack).arg(ChangeAsText(change), origin));
}

QList<THeldChange> TSyncReceiver::LoadHeldChanges()
{
    if (!fStores.DataMain().Db().isOpen())
        return {};
    return HeldChangesFromText(fStores.DataMain().Control().ReadControlString(kSynch, kHeldBackName, {}, csAll));
}

void TSyncReceiver::StoreHeldChanges(const QList<THeldChange>& held)
{
    fStores.DataMain().Control().WriteControlString(kSynch, kHeldBackName, HeldChangesToText(held), csAll);
}

bool TSyncReceiver::ReceiveMustWait() const
{
    const TDatabase& db = fStores.DataMain().Db();
    return db.isOpen() && db.inTransaction();
}

} // namespace hl
