/*
 * Applies changes received from the cloud to the local stores, with one Apply overload per change
 * type, reached through OnReceived's visit over the change variant. Journal, expense, cost and
 * cost-group changes first ask WaitForRecord and are not applied when it answers true. Person,
 * category, cost and cost-group applies report the SID to RecordArrived, and cost and cost-group
 * deletes first call Supersede with the change's order key. ReceiveInOneCommit writes a batch of
 * applies and the receive mark in one transaction; held-back changes are kept as text in the
 * control table.
 */
#include "core/syncreceive.h"

#include "core/datastores.h"
#include "core/db.h"
#include "core/md_common.h"
#include "core/syncorder.h"
#include "core/syncstore.h"

namespace hl {

namespace {

    // Section and keys in the control table for the receive mark and the held-back list, all
    // written with csAll.
    const QString kSynch = QStringLiteral("Synch");
    const QString kLastJournalId = QStringLiteral("LastJournalId");
    const QString kLastJournalIds = QStringLiteral("LastJournalIds");
    const QString kHeldBackName = QStringLiteral("HeldBack");
    // %1 is the change as text, %2 its origin.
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
            // Only std::exception is caught; a thrown value of any other type still leaves the
            // receive loop.
            return apply();
        } catch (const std::exception&) {
            return false;
        }
    }

} // namespace

bool TSyncReceiver::OnReceived(const TSyncChange& change, const QString& origin, TDBUpdateAction action)
{
    // Overload resolution on the concrete alternative picks the Apply for that change type; a
    // std::exception thrown in any of them becomes false.
    return Guarded([&] { return std::visit([&](const auto& c) { return Apply(c, origin, action); }, change); });
}

bool TSyncReceiver::Apply(const TJournalEntry& c, const QString& origin, TDBUpdateAction action)
{
    // When WaitForRecord answers true, the change never reaches the store and counts as not
    // applied.
    if (WaitForRecord(c, origin))
        return false;
    return fStores.Journal().ReceiveJournal(
        c.PersSID, c.CostSID, c.ActDate, c.StartTime, c.EndTime, c.Text, origin, c.CatSID, action);
}

bool TSyncReceiver::Apply(const TJournalDelete& c, const QString& origin, TDBUpdateAction action)
{
    if (WaitForRecord(c, origin))
        return false;
    return fStores.Journal().ReceiveJournalDelete(c.PersSID, c.ActDate, c.StartTime, origin, action);
}

bool TSyncReceiver::Apply(const TExpenseChange& c, const QString& origin, TDBUpdateAction action)
{
    if (WaitForRecord(c, origin))
        return false;
    return fStores.Journal().ReceiveExpense(c.PersSID, c.CostSID, c.ActDate, c.Typ, c.BelegNo, c.Text, c.Amount,
        c.Param1, c.Param2, c.Param3, c.Param4, origin, action);
}

bool TSyncReceiver::Apply(const TExpenseDelete& c, const QString& origin, TDBUpdateAction action)
{
    if (WaitForRecord(c, origin))
        return false;
    return fStores.Journal().ReceiveExpenseDelete(c.PersSID, c.CostSID, c.ActDate, c.Typ, c.BelegNo, origin, action);
}

bool TSyncReceiver::Apply(const TPersonChange& c, const QString& origin, TDBUpdateAction action)
{
    // SaldoTime travels in 1/10000 hour and the store takes days: 120000 / 240000 gives 0.5 day,
    // and a negative balance stays negative.
    const bool applied = fStores.Master().ReceivePersonel(c.PersSID, c.FirstName, c.LastName, c.ID, c.Address1,
        c.Address2, c.SaldoDate, c.SaldoTime / kSaldoPerDay, c.Style, c.PersID, origin, action);
    // RecordArrived runs only when the store applied the change, with false for "not deleted".
    if (applied)
        RecordArrived(c.PersSID, false, action);
    return applied;
}

bool TSyncReceiver::Apply(const TPersonDelete& c, const QString& origin, TDBUpdateAction action)
{
    const bool applied = fStores.Master().DeletePersonel(c.PersSID, origin, action);
    // RecordArrived runs whether or not the delete applied, with true marking the SID as deleted.
    RecordArrived(c.PersSID, true, action);
    return applied;
}

bool TSyncReceiver::Apply(const TCategoryChange& c, const QString& origin, TDBUpdateAction action)
{
    const bool applied = fStores.Master().ReceiveCat(c.CatSID, c.CatText, c.ShortText, c.CatId, origin, action);
    if (applied)
        RecordArrived(c.CatSID, false, action);
    return applied;
}

bool TSyncReceiver::Apply(const TCategoryDelete& c, const QString& origin, TDBUpdateAction action)
{
    const bool applied = fStores.Master().DeleteCat(c.CatSID, origin, action);
    // An entry of a deleted category keeps its row without it.
    RecordArrived(c.CatSID, false, action);
    return applied;
}

bool TSyncReceiver::Apply(const TCostChange& c, const QString& origin, TDBUpdateAction action)
{
    if (WaitForRecord(c, origin))
        return false;
    const bool applied = fStores.Master().ReceiveCost(
        c.CostSID, c.CGroupSID, c.CostName, c.Color, c.Attribut, c.CostId, c.GroupPath, c.Address, origin, action);
    if (applied)
        RecordArrived(c.CostSID, false, action);
    return applied;
}

bool TSyncReceiver::Apply(const TCostDelete& c, const QString& origin, TDBUpdateAction action)
{
    // Supersede is called with this change's TChangeOrder key before the store deletes the cost.
    Supersede(TChangeOrder::Key(c));
    const bool applied = fStores.Master().DeleteCost(c.CostSID, origin, action);
    // Passes true like the person delete, unlike the category and cost-group deletes.
    RecordArrived(c.CostSID, true, action);
    return applied;
}

bool TSyncReceiver::Apply(const TCostGroupChange& c, const QString& origin, TDBUpdateAction action)
{
    if (WaitForRecord(c, origin))
        return false;
    const bool applied = fStores.CostTree().InsertOrUpdateCostGroup(
        c.CGroupSID, c.GroupName, c.CGroupParentSID, c.GroupPath, c.GroupId, origin, action);
    if (applied)
        RecordArrived(c.CGroupSID, false, action);
    return applied;
}

bool TSyncReceiver::Apply(const TCostGroupDelete& c, const QString& origin, TDBUpdateAction action)
{
    Supersede(TChangeOrder::Key(c));
    const bool applied = fStores.CostTree().DeleteCostGroup(c.CGroupSID, c.GroupName, origin, action);
    // What waited for the group takes effect at the root.
    RecordArrived(c.CGroupSID, false, action);
    return applied;
}

bool TSyncReceiver::Apply(const TCatIdExchange& c, const QString& origin, TDBUpdateAction action)
{
    // false here and true in the person exchange below are the only difference between the two
    // calls.
    return fStores.Master().ReceiveExchangeIds(false, c.CatSID, c.SwapSID, origin, action);
}

bool TSyncReceiver::Apply(const TPersIdExchange& c, const QString& origin, TDBUpdateAction action)
{
    return fStores.Master().ReceiveExchangeIds(true, c.PersSID, c.SwapSID, origin, action);
}

bool TSyncReceiver::Apply(const TPlanChange& c, const QString& origin, TDBUpdateAction action)
{
    return fStores.TargetTime().InsertOrUpdatePTime(c.PersSID, c.Days, origin, action);
}

bool TSyncReceiver::Apply(const TPlanDelete& c, const QString& origin, TDBUpdateAction action)
{
    return fStores.TargetTime().DeletePTime(c.PersSID, origin, action);
}

bool TSyncReceiver::Apply(const TPlanDayChange& c, const QString& origin, TDBUpdateAction action)
{
    return fStores.TargetTime().InsertUpdateDeleteSTime(c.PersSID, c.ActDate, c.Day, origin, action);
}

bool TSyncReceiver::Apply(const TControlChange& c, const QString& origin, TDBUpdateAction action)
{
    return fStores.DataMain().Control().UpdateControl(c.CtrlName, c.UserName, c.CtrlValue, origin, action);
}

void TSyncReceiver::ReceiveInOneCommit(const TReceiveMark& mark, const std::function<void()>& apply)
{
    TDatabase& db = fStores.DataMain().Db();
    // With no open database the changes still run, but no transaction is opened and the mark is
    // not written.
    if (!db.isOpen()) {
        if (apply)
            apply();
        return;
    }
    // The changes and the mark share one transaction, so the stored mark advances only together
    // with the changes it covers; if apply throws, commit is not reached.
    TTransaction tr(db);
    // An empty function leaves only the mark to write.
    if (apply)
        apply();
    TControlStore& control = fStores.DataMain().Control();
    // Stores the last UTC mark as text under LastJournalId and the IDs, joined by commas, under
    // LastJournalIds.
    control.WriteControlString(kSynch, kLastJournalId, LastJournalIdToText(mark.LastUTC), csAll);
    control.WriteControlString(kSynch, kLastJournalIds, ListToCommaText(mark.LastIDs), csAll);
    tr.commit();
}

void TSyncReceiver::OnChangeNotApplied(const TSyncChange& change, const QString& origin, TNotAppliedReason reason)
{
    // Older picks the text for a change whose record already holds a later one; any other reason
    // gives the held-back text.
    fStores.DataMain().Audit().AuditTrail(taCloud, iWarning,
        (reason == TNotAppliedReason::Older ? kOlderChange : kHeldBack).arg(ChangeAsText(change), origin));
}

QList<THeldChange> TSyncReceiver::LoadHeldChanges()
{
    // A closed database gives an empty list; otherwise the list is parsed from the stored text,
    // with an empty text as the default.
    if (!fStores.DataMain().Db().isOpen())
        return {};
    return HeldChangesFromText(fStores.DataMain().Control().ReadControlString(kSynch, kHeldBackName, {}, csAll));
}

void TSyncReceiver::StoreHeldChanges(const QList<THeldChange>& held)
{
    // Replaces the whole stored list with held.
    fStores.DataMain().Control().WriteControlString(kSynch, kHeldBackName, HeldChangesToText(held), csAll);
}

bool TSyncReceiver::ReceiveMustWait() const
{
    const TDatabase& db = fStores.DataMain().Db();
    // True only while the database is open and inside a transaction.
    return db.isOpen() && db.inTransaction();
}

} // namespace hl
