#pragma once
// Outgoing changes as plain data. The synchronisation engine turns each into a
// sync document; core never sees documents or the network.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>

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

// What a data-module write does after the row is written.
enum TDBUpdateAction { uaNone, uaCloudSynch, uaGUI, uaGUIDelayed };

using TPI = std::array<std::int32_t, 6>;
using TPS = std::array<QString, 5>;

struct TSyncPayload {
    TSynchOp SyncOp = soInsertJournal;
    QString PersSID;
    QString CostSID;
    QString CatSID;
    TPI PI{};
    TPS PS{};
    double PF = 0.0;
    // The sender's own number for this change (its outbox row); the engine
    // reports it back once the change is committed in the cloud. 0: none.
    std::int64_t OutboxNo = 0;
};

// The engine as the data module sees it: commands are queued, never waited for.
class ISyncOutbox {
public:
    virtual ~ISyncOutbox() = default;
    virtual void SendCommand(const TSyncPayload& cmd) = 0;
};

// Payload builders, one per kind of change; slots as the sync documents carry them.
namespace SyncCmd {
TSyncPayload DoJournal(int actDate, int startTime, int endTime, const QString& persSID, const QString& costSID,
                       const QString& catSID, const QString& text, bool toDelete);
TSyncPayload DoExpense(int actDate, const QString& persSID, const QString& costSID, const QString& text, int belegNo,
                       int typ, int amount, int param1, int param2, double param3, const QString& param4,
                       bool toDelete);
TSyncPayload DoPersonel(const QString& persSID, const QString& firstName, const QString& lastName, const QString& id,
                        const QString& address1, const QString& address2, int saldoDate, int saldoTime, int style,
                        int persID, bool toDelete);
TSyncPayload DoCategory(const QString& catSID, const QString& catText, const QString& shortText, int catId,
                        bool toDelete);
TSyncPayload DoExchangeCatIds(const QString& catSID, const QString& swapSID, int catId, int swapId);
TSyncPayload DoExchangePersIds(const QString& persSID, const QString& swapSID, int persId, int swapId);
TSyncPayload DoCost(const QString& costSID, const QString& costName, const QString& address, const QString& cGroupSID,
                    const QString& groupPath, int color, int attribut, int costId, bool toDelete);
TSyncPayload DoCostGroup(const QString& cGroupSID, const QString& groupName, const QString& cGroupParentSID,
                         const QString& groupPath, int groupId, bool toDelete);
TSyncPayload DoPTime(const QString& persSID, const std::array<int, 7>& days, bool toDelete);
TSyncPayload DoSTime(const QString& persSID, int actDate, int day);
TSyncPayload DoControl(const QString& ctrlName, const QString& userName, const QString& ctrlValue);
} // namespace SyncCmd

} // namespace hl

namespace hl {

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

namespace hl {

class IFirebaseAuthentication;

// Connection state of the synchronisation engine, as the main window shows it;
// the engine itself reports only the two middle values.
enum TSyncState : int { ssNoSynch, ssHLCloudNotConnected, ssHLCloudConnected, ssError };

// Sign-in state of the engine.
enum TAuthState : int { asPending, asFailed, asLoggedIn };

// Category of a sync command, and of an error the engine reports.
enum class TSyncOpCategory : int { OnError, OnStop, OnSyncDocReceive };

inline QString SyncOpCategoryName(TSyncOpCategory cat)
{
    switch (cat) {
    case TSyncOpCategory::OnError:
        return QStringLiteral("OnError");
    case TSyncOpCategory::OnStop:
        return QStringLiteral("OnStop");
    case TSyncOpCategory::OnSyncDocReceive:
        return QStringLiteral("OnSyncDocReceive");
    }
    return QStringLiteral("?");
}

// The receive watermark: the server time (UTC) of the last received change and
// the ids of the documents applied shortly before it.
struct TReceiveMark {
    QDateTime LastUTC;
    QStringList LastIDs;
};

enum class TNotAppliedReason { Older, HeldBack };

// The data module's handlers of received changes, one per operation, called on
// the GUI thread. Origin is the id of the received sync document; the action
// is uaGUI or uaGUIDelayed. True: the change was applied. Dates are day
// numbers, times 1/10000 hour.
class ISyncReceiver {
public:
    virtual ~ISyncReceiver() = default;
    // 0
    virtual bool OnInsertInJournal(const QString& persSID, const QString& costSID, int actDate, int startTime,
                                   int endTime, const QString& remText, const QString& origin, const QString& catSID,
                                   TDBUpdateAction action) = 0;
    // 1
    virtual bool OnDeleteFromJournal(const QString& persSID, int actDate, int startTime, const QString& origin,
                                     TDBUpdateAction action) = 0;
    // 2
    virtual bool OnInsertOrUpdateExpense(const QString& persSID, const QString& costSID, int actDate, int typ,
                                         int belegNo, const QString& remText, int amount, int param1, int param2,
                                         double param3, const QString& param4, const QString& origin,
                                         TDBUpdateAction action) = 0;
    // 3
    virtual bool OnDeleteExpense(const QString& persSID, const QString& costSID, int actDate, int typ, int belegNo,
                                 const QString& origin, TDBUpdateAction action) = 0;
    // 4
    virtual bool OnInsertOrUpdatePersonel(const QString& persSID, const QString& firstName, const QString& lastName,
                                          const QString& id, const QString& address1, const QString& address2,
                                          int saldoDate, int saldoTime, int style, int persID, const QString& origin,
                                          TDBUpdateAction action) = 0;
    // 5
    virtual bool OnDeletePersonel(const QString& persSID, const QString& origin, TDBUpdateAction action) = 0;
    // 6
    virtual bool OnInsertOrUpdateCat(const QString& catSID, const QString& catText, const QString& shortText,
                                     int catId, const QString& origin, TDBUpdateAction action) = 0;
    // 7
    virtual bool OnDeleteCat(const QString& catSID, const QString& origin, TDBUpdateAction action) = 0;
    // 8
    virtual bool OnInsertOrUpdateCost(const QString& costSID, const QString& cGroupSID, const QString& costName,
                                      int color, int attribut, int costId, const QString& groupPath,
                                      const QString& address, const QString& origin, TDBUpdateAction action) = 0;
    // 9
    virtual bool OnDeleteCost(const QString& costSID, const QString& origin, TDBUpdateAction action) = 0;
    // 10
    virtual bool OnInsertOrUpdateCostGroup(const QString& cGroupSID, const QString& groupName,
                                           const QString& cGroupParentSID, const QString& groupPath, int groupId,
                                           const QString& origin, TDBUpdateAction action) = 0;
    // 11
    virtual bool OnDeleteCostGroup(const QString& cGroupSID, const QString& groupName, const QString& origin,
                                   TDBUpdateAction action) = 0;
    // 12
    virtual bool OnExchangeCatIds(const QString& catSID, const QString& swapSID, int catId, int swapId,
                                  const QString& origin, TDBUpdateAction action) = 0;
    // 13
    virtual bool OnExchangePersIds(const QString& persSID, const QString& swapSID, int persId, int swapId,
                                   const QString& origin, TDBUpdateAction action) = 0;
    // 14: Monday (Day0) .. Sunday (Day6)
    virtual bool OnInsertOrUpdatePTime(const QString& persSID, const std::array<int, 7>& days,
                                       const QString& origin, TDBUpdateAction action) = 0;
    // 15
    virtual bool OnDeletePTime(const QString& persSID, const QString& origin, TDBUpdateAction action) = 0;
    // 16
    virtual bool OnInsertUpdateDeleteSTime(const QString& persSID, int actDate, int day, const QString& origin,
                                           TDBUpdateAction action) = 0;
    // 17
    virtual bool OnUpdateControl(const QString& ctrlName, const QString& userName, const QString& ctrlValue,
                                 const QString& origin, TDBUpdateAction action) = 0;

    // Every received document, own ones included, passes here: apply (may be
    // empty) runs its change, and the receiver stores the watermark the
    // document reaches in the same commit, so that a restart after a crash
    // neither loses nor repeats a change.
    virtual void ReceiveInOneCommit(const TReceiveMark& mark, const std::function<void()>& apply)
    {
        (void)mark;
        if (apply)
            apply();
    }
    // A received change that does not take effect (now): an older change than
    // the record's last one, or one held back behind a local change still on
    // its way to the cloud.
    virtual void OnChangeNotApplied(const TSyncPayload& change, const QString& origin, TNotAppliedReason reason)
    {
        (void)change;
        (void)origin;
        (void)reason;
    }
};

// Callbacks of the engine; each runs on the GUI thread.
using TOnSyncStateChange = std::function<void(TSyncState state)>;
using TOnSynchError = std::function<void(TSyncOpCategory operation, const QString& msg)>;
// The sign-in result: the signed-in authentication, or null after a failure.
using TOnAuthenticated = std::function<void(std::shared_ptr<IFirebaseAuthentication> auth)>;
// One unsent command handed back at Stop; ids count from 1 in sending order.
using TDoStoreSync = std::function<void(int id, const TSyncPayload& payload)>;
// A command with a non-zero OutboxNo has been committed in the cloud.
using TOnSyncCommitted = std::function<void(std::int64_t outboxNo)>;
using TOnSyncOk = std::function<void()>;
using TOnSyncFailed = std::function<void(const QString& errMsg)>;

// The synchronisation engine as the data module drives it. SendCommand (of
// ISyncOutbox) queues and never blocks the GUI thread. Every member is called
// on the GUI thread.
class ISyncEngine : public ISyncOutbox {
public:
    // True when fbid is empty or names this engine's cloud project (case-blind).
    virtual bool CheckFBID(const QString& fbid) const = 0;
    // Signs in asynchronously; after success the listener and worker start.
    virtual void StartUserLogin(const QString& userEMail, const QString& userPwd,
                                TOnAuthenticated onAuthenticated) = 0;
    virtual void ChangeOwnPassword(const QString& newUserPwd, TOnSyncOk onOk, TOnSyncFailed onError) = 0;
    // Disconnects the receiver, stops the listener and the worker, and hands
    // every unsent command back: the one being written first, then the queue,
    // then the overflow. Call once, before the engine is destroyed.
    virtual void Stop(const TDoStoreSync& doStoreSync) = 0;

    // Null disconnects.
    virtual void SetReceiver(ISyncReceiver* receiver) = 0;
    virtual void SetOnCommitted(TOnSyncCommitted onCommitted) = 0;

    virtual TAuthState AuthState() const = 0;
    virtual QString AuthFailReason() const = 0;
    virtual QString AuthUID() const = 0;
    virtual QString AuthEMail() const = 0;
    virtual QString UserInfo() const = 0;
    // The worker thread has been started (after a successful sign-in).
    virtual bool IsStarted() const = 0;

    // Server time (UTC) of the last received change; invalid when none.
    virtual QDateTime LastUTCSynch() const = 0;
    virtual void SetLastUTCSynch(const QDateTime& utc) = 0;
    // Ids of the received documents applied shortly before LastUTCSynch; kept
    // with it, so that a restart, which subscribes a little earlier, applies
    // none of them twice.
    virtual QStringList LastUTCSynchIDs() const = 0;
    virtual void SetLastUTCSynchIDs(const QStringList& ids) = 0;

    // The cloud project's id.
    virtual QString ProjectID() const = 0;
    // Commands waiting (queue and overflow).
    virtual int PendingQueueCmd() const = 0;
    // Commands taken by the worker since creation.
    virtual int TotalProcessedQueueCmd() const = 0;

    // Counters of received changes.
    virtual int UpdatedJournals() const = 0;
    virtual int UpdatedExpenses() const = 0;
    virtual int UpdatedPersonel() const = 0;
    virtual int UpdatedCat() const = 0;
    virtual int UpdatedCost() const = 0;
    virtual int UpdatedCostGrp() const = 0;
    virtual int UpdatedPSTime() const = 0;
    virtual int UpdatedControl() const = 0;
    virtual int UpdatedDelayed() const = 0;
    virtual int UpdatedGUI() const = 0;
};

// What the data module hands the engine when it creates one. An empty account
// id leaves the account's path element empty.
struct TSyncEngineParams {
    QString LicIdWithoutPrefix;
    QString DatabaseID;
    QString SystemID;
    TOnSyncStateChange OnSyncStateChange;
    TOnSynchError OnSyncError;
    bool AutoStartSynch = true;
    // The Horalog.ini that names the cloud project.
    QString IniFileName;
};

// Makes the engine; the program installs the synchronisation library's maker,
// tests their own. No engine (null) when the installation names no cloud
// project: the program then runs without cloud.
using TSyncEngineFactory = std::function<std::unique_ptr<ISyncEngine>(const TSyncEngineParams& params)>;

} // namespace hl
