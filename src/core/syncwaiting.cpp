// Received entries and expenses whose person or cost centre is not here yet.
// The listen channel does not hand over a backlog (the documents of a
// restart's subscription, or of one commit) in the order of their commits, so
// an entry may come before the record it names. Such a change waits, kept in
// the database with the watermark that passed it, until its record arrives;
// a delete of a person or cost centre takes it with it, an entry whose
// category is deleted takes effect without it, and any later change of the
// same entry or expense (received, or made here) replaces it. Only a record known to be
// deleted refuses (or clears) at once (core/masterwriter_cascade.cpp).
#include "core/syncreceive.h"

#include "core/audit.h"
#include "core/datastores.h"
#include "core/syncorder.h"
#include "core/syncstore.h"

namespace hl {

namespace {

    const QString kSynch = QStringLiteral("Synch");
    const QString kWaitingName = QStringLiteral("Waiting");
    const QString kWaits = QStringLiteral("Received change waits for %1 %2, not known here yet: %3 (%4)");
    const QString kGone = QStringLiteral("Received change dropped, %1 was deleted: %2 (%3)");

} // namespace

bool TSyncReceiver::Unknown(const QString& sid, TWaitFor kind) const
{
    if (sid.isEmpty())
        return false;
    TMasterData& md = fStores.Master();
    int id = -1;
    const bool known = kind == TWaitFor::Person ? md.TryGetPersonIDbySID(sid, id)
        : kind == TWaitFor::Cost                ? md.TryGetCostIDbySID(sid, id)
                                                : md.TryGetCatIDbySID(sid, id);
    return !known && !md.WasDeleted(sid);
}

QList<THeldChange> TSyncReceiver::Supersede(const QString& key)
{
    QList<THeldChange> waiting = LoadWaiting();
    QList<THeldChange> older;
    for (auto it = waiting.begin(); it != waiting.end();) {
        if (TChangeOrder::Key(it->Change) == key) {
            older.append(*it);
            it = waiting.erase(it);
        } else {
            ++it;
        }
    }
    if (older.isEmpty())
        return waiting;
    StoreWaiting(waiting);
    for (const THeldChange& h : older)
        OnChangeNotApplied(h.Change, h.Version.DocID, TNotAppliedReason::Older);
    return waiting;
}

void TSyncReceiver::LocalChange(const TSyncPayload& change)
{
    if (change.SyncOp == soInsertJournal || change.SyncOp == soDeleteJournal || change.SyncOp == soInsertOrUpdateExpense
        || change.SyncOp == soDeleteExpense)
        Supersede(TChangeOrder::Key(change));
}

bool TSyncReceiver::WaitForRecord(const TSyncChange& received, const QString& origin)
{
    // Whether it waits or takes effect, a change the order let through is
    // later than one of its record still waiting: that one, applied once its
    // record came, would put the older change back over it.
    QList<THeldChange> waiting = Supersede(TChangeOrder::Key(received));
    const TSyncPayload change = EncodeChange(received);
    QString what;
    QString sid;
    if (Unknown(change.PersSID, TWaitFor::Person)) {
        what = QStringLiteral("person");
        sid = change.PersSID;
    } else if (change.SyncOp != soDeleteJournal && Unknown(change.CostSID, TWaitFor::Cost)) {
        what = QStringLiteral("cost center");
        sid = change.CostSID;
    } else if (change.SyncOp == soInsertJournal && Unknown(change.CatSID, TWaitFor::Category)) {
        // Kept without it here, with it elsewhere, the rows would differ for good.
        what = QStringLiteral("category");
        sid = change.CatSID;
    } else {
        return false;
    }
    waiting.append(THeldChange { change, TChangeVersion { 0, origin } });
    StoreWaiting(waiting);
    fStores.DataMain().Audit().AuditTrail(taCloud, iWarning, kWaits.arg(what, sid, ChangeAsText(change), origin));
    return true;
}

void TSyncReceiver::RecordArrived(const QString& sid, bool deleted, TDBUpdateAction action)
{
    QList<THeldChange> waiting = LoadWaiting();
    if (waiting.isEmpty())
        return;
    const auto names = [&sid](const THeldChange& h) {
        return h.Change.PersSID == sid || h.Change.CostSID == sid || h.Change.CatSID == sid;
    };
    QList<THeldChange> due;
    QList<THeldChange> rest;
    for (const THeldChange& h : waiting)
        (names(h) ? due : rest).append(h);
    if (due.isEmpty())
        return;
    StoreWaiting(rest);
    for (const THeldChange& h : due) {
        if (deleted) {
            fStores.DataMain().Audit().AuditTrail(
                taCloud, iInfo, kGone.arg(sid, ChangeAsText(h.Change), h.Version.DocID));
            continue;
        }
        // Applied in the order it came, or waiting again for its other record.
        if (const std::optional<TSyncChange> change = DecodeChange(h.Change))
            OnReceived(*change, h.Version.DocID, action);
    }
}

QList<THeldChange> TSyncReceiver::LoadWaiting() const
{
    return HeldChangesFromText(fStores.DataMain().Control().ReadControlString(kSynch, kWaitingName, {}, csAll));
}

void TSyncReceiver::StoreWaiting(const QList<THeldChange>& waiting)
{
    fStores.DataMain().Control().WriteControlString(kSynch, kWaitingName, HeldChangesToText(waiting), csAll);
}

} // namespace hl
