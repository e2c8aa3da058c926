#pragma once
// A change on its way to the cloud as plain data (core never sees sync documents), its builders, its outbox.

#include <QString>

#include <array>
#include <cstdint>

namespace hl {

// Stored as ordinals in the Sync table and in sync documents.
enum TSynchOp {
    soInsertJournal = 0,
    soDeleteJournal = 1,
    soInsertOrUpdateExpense = 2,
    soDeleteExpense = 3,
    soInsertOrUpdatePersonel = 4,
    soDeletePersonel = 5,
    soInsertOrUpdateCat = 6,
    soDeleteCat = 7,
    soInsertOrUpdateCost = 8,
    soDeleteCost = 9,
    soInsertOrUpdateCostGroup = 10,
    soDeleteCostGroup = 11,
    soExchangeCatIds = 12,
    soExchangePersIds = 13,
    soInsertOrUpdatePTime = 14,
    soDeletePTime = 15,
    soInsertUpdateDeleteSTime = 16,
    soUpdateControl = 17,
};

using TPI = std::array<std::int32_t, 6>;
using TPS = std::array<QString, 5>;

struct TSyncPayload {
    TSynchOp SyncOp = soInsertJournal;
    QString PersSID;
    QString CostSID;
    QString CatSID;
    TPI PI {};
    TPS PS {};
    double PF = 0.0;
    // The sender's own number for this change (its outbox row); the engine
    // reports it back once the change is committed in the cloud. 0: none.
    std::int64_t OutboxNo = 0;
    // The id of the change's document in the cloud, fixed when the change is
    // queued and kept with it until the cloud has committed it: a change sent
    // again writes the same document, so it can never count as a newer one,
    // and its return is recognised whatever happened in between. Empty: the
    // engine gives it one when it queues it.
    QString DocID;
    // A command of an earlier run sent again (not stored): its record holds
    // it, or what the order decided once its document had come back.
    bool SentBefore = false;
};

// The engine as the data module sees it: commands are queued, never waited for.
class ISyncOutbox {
public:
    virtual ~ISyncOutbox() = default;
    virtual void SendCommand(const TSyncPayload& cmd) = 0;
    // Many commands written in one long transaction (an import) come between
    // these two calls: the outbox keeps nothing of them in memory but their
    // rows, and hands them on once the transaction has committed, in bounded
    // batches. EndBulk comes before the commit or the rollback.
    virtual void BeginBulk() { }
    virtual void EndBulk() { }
};

// Payload builders, one per kind of change; slots as the sync documents carry them.
namespace SyncCmd {
    TSyncPayload DoJournal(int actDate, int startTime, int endTime, const QString& persSID, const QString& costSID,
        const QString& catSID, const QString& text, bool toDelete);
    TSyncPayload DoExpense(int actDate, const QString& persSID, const QString& costSID, const QString& text,
        int belegNo, int typ, int amount, int param1, int param2, double param3, const QString& param4, bool toDelete);
    TSyncPayload DoPersonel(const QString& persSID, const QString& firstName, const QString& lastName,
        const QString& id, const QString& address1, const QString& address2, int saldoDate, int saldoTime, int style,
        int persID, bool toDelete);
    TSyncPayload DoCategory(
        const QString& catSID, const QString& catText, const QString& shortText, int catId, bool toDelete);
    TSyncPayload DoExchangeCatIds(const QString& catSID, const QString& swapSID, int catId, int swapId);
    TSyncPayload DoExchangePersIds(const QString& persSID, const QString& swapSID, int persId, int swapId);
    TSyncPayload DoCost(const QString& costSID, const QString& costName, const QString& address,
        const QString& cGroupSID, const QString& groupPath, int color, int attribut, int costId, bool toDelete);
    TSyncPayload DoCostGroup(const QString& cGroupSID, const QString& groupName, const QString& cGroupParentSID,
        const QString& groupPath, int groupId, bool toDelete);
    TSyncPayload DoPTime(const QString& persSID, const std::array<int, 7>& days, bool toDelete);
    TSyncPayload DoSTime(const QString& persSID, int actDate, int day);
    TSyncPayload DoControl(const QString& ctrlName, const QString& userName, const QString& ctrlValue);
} // namespace SyncCmd

} // namespace hl
