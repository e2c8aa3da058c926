#pragma once
// Received changes applied to the stores: one handler per kind of change, each
// forwarding to the store that owns the rows.

#include "core/syncorder.h"
#include "core/syncpayload.h"
#include "core/syncreceiverif.h"
#include "core/updateaction.h"

namespace hl {

class TDataStores;

class TSyncReceiver : public ISyncReceiver, public IHeldChangeStore {
public:
    explicit TSyncReceiver(TDataStores& stores)
        : fStores(stores)
    {
    }

    bool OnInsertInJournal(const QString& persSID, const QString& costSID, int actDate, int startTime, int endTime,
        const QString& remText, const QString& origin, const QString& catSID, TDBUpdateAction action) override;
    bool OnDeleteFromJournal(
        const QString& persSID, int actDate, int startTime, const QString& origin, TDBUpdateAction action) override;
    bool OnInsertOrUpdateExpense(const QString& persSID, const QString& costSID, int actDate, int typ, int belegNo,
        const QString& remText, int amount, int param1, int param2, double param3, const QString& param4,
        const QString& origin, TDBUpdateAction action) override;
    bool OnDeleteExpense(const QString& persSID, const QString& costSID, int actDate, int typ, int belegNo,
        const QString& origin, TDBUpdateAction action) override;
    bool OnInsertOrUpdatePersonel(const QString& persSID, const QString& firstName, const QString& lastName,
        const QString& id, const QString& address1, const QString& address2, int saldoDate, int saldoTime, int style,
        int persID, const QString& origin, TDBUpdateAction action) override;
    bool OnDeletePersonel(const QString& persSID, const QString& origin, TDBUpdateAction action) override;
    bool OnInsertOrUpdateCat(const QString& catSID, const QString& catText, const QString& shortText, int catId,
        const QString& origin, TDBUpdateAction action) override;
    bool OnDeleteCat(const QString& catSID, const QString& origin, TDBUpdateAction action) override;
    bool OnInsertOrUpdateCost(const QString& costSID, const QString& cGroupSID, const QString& costName, int color,
        int attribut, int costId, const QString& groupPath, const QString& address, const QString& origin,
        TDBUpdateAction action) override;
    bool OnDeleteCost(const QString& costSID, const QString& origin, TDBUpdateAction action) override;
    bool OnInsertOrUpdateCostGroup(const QString& cGroupSID, const QString& groupName, const QString& cGroupParentSID,
        const QString& groupPath, int groupId, const QString& origin, TDBUpdateAction action) override;
    bool OnDeleteCostGroup(
        const QString& cGroupSID, const QString& groupName, const QString& origin, TDBUpdateAction action) override;
    bool OnExchangeCatIds(const QString& catSID, const QString& swapSID, int catId, int swapId, const QString& origin,
        TDBUpdateAction action) override;
    bool OnExchangePersIds(const QString& persSID, const QString& swapSID, int persId, int swapId,
        const QString& origin, TDBUpdateAction action) override;
    bool OnInsertOrUpdatePTime(
        const QString& persSID, const std::array<int, 7>& days, const QString& origin, TDBUpdateAction action) override;
    bool OnDeletePTime(const QString& persSID, const QString& origin, TDBUpdateAction action) override;
    bool OnInsertUpdateDeleteSTime(
        const QString& persSID, int actDate, int day, const QString& origin, TDBUpdateAction action) override;
    bool OnUpdateControl(const QString& ctrlName, const QString& userName, const QString& ctrlValue,
        const QString& origin, TDBUpdateAction action) override;

    // The change and the watermark it reaches in one commit.
    void ReceiveInOneCommit(const TReceiveMark& mark, const std::function<void()>& apply) override;
    // Written whole into the audit trail.
    void OnChangeNotApplied(const TSyncPayload& change, const QString& origin, TNotAppliedReason reason) override;

    // IHeldChangeStore: held-back changes in Control Synch.HeldBack.
    QList<THeldChange> LoadHeldChanges() override;
    void StoreHeldChanges(const QList<THeldChange>& held) override;
    // While a transaction of another write is open.
    bool ReceiveMustWait() const override;

    // A local change of an entry or expense, inside its writer's transaction:
    // a received change of the same one still waiting for its record is older.
    void LocalChange(const TSyncPayload& change);

private:
    // Entries and expenses whose person or cost centre has not come yet
    // (syncwaiting.cpp): kept in Control Synch.Waiting until it comes.
    enum class TWaitFor { Person, Cost, Category };
    bool Unknown(const QString& sid, TWaitFor kind) const;
    // True when the change waits (and is kept) instead of being applied now.
    bool WaitForRecord(const TSyncPayload& change, const QString& origin);
    // Drops what waits for its record with the same key as change: older.
    void Supersede(const TSyncPayload& change);
    // A person, cost centre or category came (or a person or cost centre
    // was deleted: deleted): what waited for it is applied (or dropped) in
    // the order it came.
    void RecordArrived(const QString& sid, bool deleted, TDBUpdateAction action);
    void Replay(const TSyncPayload& change, const QString& origin, TDBUpdateAction action);
    QList<THeldChange> LoadWaiting() const;
    void StoreWaiting(const QList<THeldChange>& waiting);

    TDataStores& fStores;
};

} // namespace hl
