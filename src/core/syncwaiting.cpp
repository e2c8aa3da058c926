// Received changes whose record is not here yet: entries and expenses whose
// person, cost centre or category has not come, cost centres whose group has
// not come, groups whose parent group has not come. The listen channel does
// not hand over a backlog (the documents of a restart's subscription, or of
// one commit) in the order of their commits, so a change may come before the
// record it names. Such a change waits, kept in the database with the
// watermark that passed it, until its record arrives; a delete of a person
// or cost centre takes it with it, an entry whose category is deleted takes
// effect without it, a cost centre or group whose group is deleted takes
// effect at the root, and any later change of the same record (received, or
// made here) replaces it. Only a record known to be deleted refuses (or
// clears) at once (core/masterwriter_cascade.cpp, core/costtree.cpp).
// The list is held as the changes were decoded on receipt: made into its
// stored text only when it is written, and read back only when it is loaded.
#include "core/syncreceive.h"

#include "core/audit.h"
#include "core/datastores.h"
#include "core/db.h"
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
        : kind == TWaitFor::Group               ? fStores.CostTree().TryGetCostGroupIDBySID(sid, id)
                                                : md.TryGetCatIDbySID(sid, id);
    return !known && !md.WasDeleted(sid);
}

namespace {

    // The SIDs of the records a waiting change may wait for.
    QStringList NamedRecords(const TSyncChange& change)
    {
        return std::visit(TOverloaded {
                              [](const TJournalEntry& c) {
                                  return QStringList { c.PersSID, c.CostSID, c.CatSID };
                              },
                              [](const TJournalDelete& c) { return QStringList { c.PersSID }; },
                              [](const TExpenseChange& c) {
                                  return QStringList { c.PersSID, c.CostSID };
                              },
                              [](const TExpenseDelete& c) {
                                  return QStringList { c.PersSID, c.CostSID };
                              },
                              [](const TCostChange& c) { return QStringList { c.CGroupSID }; },
                              [](const TCostGroupChange& c) { return QStringList { c.CGroupParentSID }; },
                              // No change of another operation waits.
                              [](const auto&) { return QStringList(); },
                          },
            change);
    }

    QSet<QString> RecordKeys(const QList<THeldChange>& waiting)
    {
        QSet<QString> keys;
        keys.reserve(waiting.size());
        for (const THeldChange& h : waiting)
            keys.insert(TChangeOrder::Key(h.Change));
        return keys;
    }

} // namespace

std::pair<QString, QString> TSyncReceiver::MissingRecord(const TSyncChange& received) const
{
    using TMissing = std::pair<QString, QString>;
    const auto group = [this](const QString& sid) {
        return Unknown(sid, TWaitFor::Group) ? TMissing { QStringLiteral("cost center group"), sid } : TMissing();
    };
    const auto personOrCost = [this](const QString& pers, const QString& cost) {
        if (Unknown(pers, TWaitFor::Person))
            return TMissing { QStringLiteral("person"), pers };
        if (Unknown(cost, TWaitFor::Cost))
            return TMissing { QStringLiteral("cost center"), cost };
        return TMissing();
    };
    return std::visit(TOverloaded {
                          [&](const TJournalEntry& c) {
                              TMissing missing = personOrCost(c.PersSID, c.CostSID);
                              // Kept without it here, with it elsewhere, the rows would differ for good.
                              if (missing.second.isEmpty() && Unknown(c.CatSID, TWaitFor::Category))
                                  missing = { QStringLiteral("category"), c.CatSID };
                              return missing;
                          },
                          [&](const TJournalDelete& c) { return personOrCost(c.PersSID, {}); },
                          [&](const TExpenseChange& c) { return personOrCost(c.PersSID, c.CostSID); },
                          [&](const TExpenseDelete& c) { return personOrCost(c.PersSID, c.CostSID); },
                          [&](const TCostChange& c) { return group(c.CGroupSID); },
                          [&](const TCostGroupChange& c) { return group(c.CGroupParentSID); },
                          [](const auto&) { return TMissing(); },
                      },
        received);
}

QList<THeldChange> TSyncReceiver::Supersede(const QString& key)
{
    const QList<THeldChange>& current = LoadWaiting();
    if (current.isEmpty())
        return {};
    // Asked once per line of an import: the waiting changes' keys are not made anew.
    if (!(fUncommitted ? fUncommittedKeys : fWaitingKeys).contains(key))
        return current;
    QList<THeldChange> waiting = current;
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
    switch (change.SyncOp) {
    case soInsertJournal:
    case soDeleteJournal:
    case soInsertOrUpdateExpense:
    case soDeleteExpense:
    case soInsertOrUpdateCost:
    case soDeleteCost:
    case soInsertOrUpdateCostGroup:
    case soDeleteCostGroup:
        // Nothing to ask per line of an import while nothing waits.
        if (!LoadWaiting().isEmpty())
            Supersede(TChangeOrder::Key(change));
        break;
    // No received change of these waits for a record: a new operation whose
    // changes may wait belongs above.
    case soInsertOrUpdatePersonel:
    case soDeletePersonel:
    case soInsertOrUpdateCat:
    case soDeleteCat:
    case soExchangeCatIds:
    case soExchangePersIds:
    case soInsertOrUpdatePTime:
    case soDeletePTime:
    case soInsertUpdateDeleteSTime:
    case soUpdateControl:
        break;
    }
}

bool TSyncReceiver::WaitForRecord(const TSyncChange& received, const QString& origin)
{
    // Whether it waits or takes effect, a change the order let through is
    // later than one of its record still waiting: that one, applied once its
    // record came, would put the older change back over it.
    QList<THeldChange> waiting = Supersede(TChangeOrder::Key(received));
    const auto [what, sid] = MissingRecord(received);
    if (sid.isEmpty())
        return false;
    waiting.append(THeldChange { received, TChangeVersion { 0, origin } });
    StoreWaiting(waiting);
    fStores.DataMain().Audit().AuditTrail(taCloud, iWarning, kWaits.arg(what, sid, ChangeAsText(received), origin));
    return true;
}

void TSyncReceiver::RecordArrived(const QString& sid, bool deleted, TDBUpdateAction action)
{
    QList<THeldChange> waiting = LoadWaiting();
    if (waiting.isEmpty() || sid.isEmpty())
        return;
    const auto names = [&sid](const THeldChange& h) { return NamedRecords(h.Change).contains(sid); };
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
        OnReceived(h.Change, h.Version.DocID, action);
    }
}

QString TSyncReceiver::ReadWaitingText()
{
    ++fWaitingReads;
    return fStores.DataMain().Control().ReadControlString(kSynch, kWaitingName, {}, csAll);
}

const QList<THeldChange>& TSyncReceiver::LoadWaiting()
{
    if (!fWaitingLoaded) {
        fWaitingText = ReadWaitingText();
        fWaiting = HeldChangesFromText(fWaitingText);
        fWaitingKeys = RecordKeys(fWaiting);
        fWaitingLoaded = true;
    }
    if (!fUncommitted)
        return fWaiting;
    // A write not seen committed: the database tells whether it still
    // stands (its transaction open) or was rolled back.
    const QString text = ReadWaitingText();
    if (text == fWaitingText) {
        fUncommitted.reset();
        return fWaiting;
    }
    if (text != fUncommittedText) {
        fUncommittedText = text;
        fUncommitted = HeldChangesFromText(text);
        fUncommittedKeys = RecordKeys(*fUncommitted);
    }
    return *fUncommitted;
}

void TSyncReceiver::StoreWaiting(const QList<THeldChange>& waiting)
{
    const QString text = HeldChangesToText(waiting);
    fStores.DataMain().Control().WriteControlString(kSynch, kWaitingName, text, csAll);
    fUncommitted = waiting;
    fUncommittedText = text;
    fUncommittedKeys = RecordKeys(waiting);
    // Dropped with a rollback, which leaves memory as the database is.
    fStores.DataMain().Db().AfterCommit([this, waiting, text, keys = fUncommittedKeys] {
        fWaiting = waiting;
        fWaitingText = text;
        fWaitingKeys = keys;
        fWaitingLoaded = true;
        fUncommitted.reset();
    });
}

} // namespace hl
