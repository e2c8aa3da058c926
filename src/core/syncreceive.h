#pragma once
// Received changes applied to the stores: one overload per operation, each
// forwarding to the store that owns the rows.

#include "core/syncorder.h"
#include "core/syncpayload.h"
#include "core/syncreceiverif.h"
#include "core/updateaction.h"

#include <QSet>

#include <optional>
#include <utility>

namespace hl {

class TDataStores;

class TSyncReceiver : public ISyncReceiver, public IHeldChangeStore {
public:
    explicit TSyncReceiver(TDataStores& stores)
        : fStores(stores)
    {
    }

    bool OnReceived(const TSyncChange& change, const QString& origin, TDBUpdateAction action) override;

    // The change and the watermark it reaches in one commit.
    void ReceiveInOneCommit(const TReceiveMark& mark, const std::function<void()>& apply) override;
    // Written whole into the audit trail.
    void OnChangeNotApplied(const TSyncChange& change, const QString& origin, TNotAppliedReason reason) override;

    IHeldChangeStore* HeldChangeStore() override { return this; }
    // IHeldChangeStore: held-back changes in Control Synch.HeldBack.
    QList<THeldChange> LoadHeldChanges() override;
    void StoreHeldChanges(const QList<THeldChange>& held) override;
    // While a transaction of another write is open.
    bool ReceiveMustWait() const override;

    // A local change of an entry, expense, cost centre or group, inside its
    // writer's transaction: a received change of the same one still waiting
    // for its record is older.
    void LocalChange(const TSyncPayload& change);

    // How often the waiting list was read from the database.
    int WaitingReads() const { return fWaitingReads; }

private:
    // Each operation's change, applied to the store that owns its rows.
    bool Apply(const TJournalEntry& c, const QString& origin, TDBUpdateAction action);
    bool Apply(const TJournalDelete& c, const QString& origin, TDBUpdateAction action);
    bool Apply(const TExpenseChange& c, const QString& origin, TDBUpdateAction action);
    bool Apply(const TExpenseDelete& c, const QString& origin, TDBUpdateAction action);
    bool Apply(const TPersonChange& c, const QString& origin, TDBUpdateAction action);
    bool Apply(const TPersonDelete& c, const QString& origin, TDBUpdateAction action);
    bool Apply(const TCategoryChange& c, const QString& origin, TDBUpdateAction action);
    bool Apply(const TCategoryDelete& c, const QString& origin, TDBUpdateAction action);
    bool Apply(const TCostChange& c, const QString& origin, TDBUpdateAction action);
    bool Apply(const TCostDelete& c, const QString& origin, TDBUpdateAction action);
    bool Apply(const TCostGroupChange& c, const QString& origin, TDBUpdateAction action);
    bool Apply(const TCostGroupDelete& c, const QString& origin, TDBUpdateAction action);
    bool Apply(const TCatIdExchange& c, const QString& origin, TDBUpdateAction action);
    bool Apply(const TPersIdExchange& c, const QString& origin, TDBUpdateAction action);
    bool Apply(const TPlanChange& c, const QString& origin, TDBUpdateAction action);
    bool Apply(const TPlanDelete& c, const QString& origin, TDBUpdateAction action);
    bool Apply(const TPlanDayChange& c, const QString& origin, TDBUpdateAction action);
    bool Apply(const TControlChange& c, const QString& origin, TDBUpdateAction action);

    // Changes whose record has not come yet (syncwaiting.cpp): kept in
    // Control Synch.Waiting until it comes.
    enum class TWaitFor { Person, Cost, Category, Group };
    bool Unknown(const QString& sid, TWaitFor kind) const;
    // The kind (for the audit entry) and SID of a record the change names
    // that is neither here nor known as deleted; empty when there is none.
    std::pair<QString, QString> MissingRecord(const TSyncChange& received) const;
    // True when the change waits (and is kept) instead of being applied now.
    bool WaitForRecord(const TSyncChange& change, const QString& origin);
    // Drops what waits for its record with this record key: older than the
    // change of the key that came now.
    // Returns what still waits, read once for the caller.
    QList<THeldChange> Supersede(const QString& key);
    // A person, cost centre, category or group came (or a person or cost
    // centre was deleted: deleted): what waited for it is applied (or
    // dropped) in the order it came.
    void RecordArrived(const QString& sid, bool deleted, TDBUpdateAction action);
    // The list as the database holds it, from memory: read once, and again
    // only while a write of it may not have committed.
    const QList<THeldChange>& LoadWaiting();
    QString ReadWaitingText();
    void StoreWaiting(const QList<THeldChange>& waiting);

    TDataStores& fStores;
    // The list as last committed. Memory follows a write only once it
    // commits, so a rollback leaves it as the database is.
    bool fWaitingLoaded = false;
    QList<THeldChange> fWaiting;
    QString fWaitingText;
    // The list written by a transaction not seen committed yet (perhaps
    // rolled back), compared with the database until then.
    std::optional<QList<THeldChange>> fUncommitted;
    QString fUncommittedText;
    // The record keys of the two lists' changes: a local change asks these,
    // not each waiting change anew (an import makes one per line).
    QSet<QString> fWaitingKeys;
    QSet<QString> fUncommittedKeys;
    int fWaitingReads = 0;
};

} // namespace hl
