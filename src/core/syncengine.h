#pragma once
// The synchronisation engine as the data module and the desktop drive it, and how one is made.

#include "core/syncpayload.h"
#include "core/syncstate.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <functional>
#include <memory>

namespace hl {

class IFirebaseAuthentication;
class IFirebaseConfiguration;
class ISyncReceiver;

// Callbacks of the engine; each runs on the GUI thread.
using TOnSyncStateChange = std::function<void(TSyncState state)>;
using TOnSynchError = std::function<void(TSyncOpCategory operation, const QString& msg)>;
// The sign-in result: the signed-in authentication, or null after a failure.
using TOnAuthenticated = std::function<void(std::shared_ptr<IFirebaseAuthentication> auth)>;
// One unsent command handed back at Stop; ids count from 1 in sending order.
using TDoStoreSync = std::function<void(int id, const TSyncPayload& payload)>;
// A command with a non-zero OutboxNo has been committed in the cloud.
using TOnSyncCommitted = std::function<void(std::int64_t outboxNo)>;
// Commands the engine sends again under new document ids, because another
// document took their ids: each with its OutboxNo and its new DocID. None
// goes out under its new id before this returned true, so whoever keeps the
// commands keeps the new ids durably first: a command sent again after a
// crash must go out under the id it may have been committed with. False: not
// kept now; the engine asks again after a pause.
using TOnSyncRenewed = std::function<bool(const QList<TSyncPayload>& renewed)>;
using TOnSyncOk = std::function<void()>;
using TOnSyncFailed = std::function<void(const QString& errMsg)>;

// The engine's interface comes in one part per concern, so that whoever needs
// one part (a dialog reading the configuration, a fake in a test) takes only
// it; ISyncEngine is all of them, as the data module's glue holds it. Every
// member is called on the GUI thread.

// Sign-in and the signed-in account.
class ISyncAccount {
public:
    virtual ~ISyncAccount() = default;
    // True when fbid is empty or names this engine's cloud project (case-blind).
    virtual bool CheckFBID(const QString& fbid) const = 0;
    // Signs in asynchronously; after success the listener and worker start.
    virtual void StartUserLogin(const QString& userEMail, const QString& userPwd, TOnAuthenticated onAuthenticated) = 0;
    virtual void ChangeOwnPassword(const QString& newUserPwd, TOnSyncOk onOk, TOnSyncFailed onError) = 0;
    virtual TAuthState AuthState() const = 0;
    virtual QString AuthFailReason() const = 0;
    virtual QString AuthUID() const = 0;
    virtual QString AuthEMail() const = 0;
    virtual QString UserInfo() const = 0;
};

// The queue of outgoing commands and the receiver of incoming ones.
// SendCommand (of ISyncOutbox) queues and never blocks the GUI thread.
class ISyncQueue : public ISyncOutbox {
public:
    // Disconnects the receiver, stops the listener and the worker, and hands
    // every unsent command back: the one being written first, then the queue,
    // then the overflow. Call once, before the engine is destroyed.
    virtual void Stop(const TDoStoreSync& doStoreSync) = 0;

    // A new document id for a change about to be queued: it sorts after every
    // id this engine made before, and the change keeps it for life (see
    // TSyncPayload::DocID). Empty: the engine gives the change its id itself.
    virtual QString NewDocumentID() { return {}; }
    // A change made here, committed in its outbox row, before it is queued
    // (the outbox hands rows on only as the queue has room): from now on a
    // received change of its record waits for its return. SendCommand notes
    // it too, so noting is optional and may come more than once.
    virtual void NoteLocalChange(const TSyncPayload& cmd) { (void)cmd; }

    // Null disconnects.
    virtual void SetReceiver(ISyncReceiver* receiver) = 0;
    virtual void SetOnCommitted(TOnSyncCommitted onCommitted) = 0;
    // Null disconnects. An engine that never gives a command a new id ignores it.
    virtual void SetOnRenewed(TOnSyncRenewed onRenewed) { (void)onRenewed; }

    // The worker thread has been started (after a successful sign-in).
    virtual bool IsStarted() const = 0;
};

// How far receiving has come; the data module stores it and hands it back
// at the next start.
class ISyncWatermark {
public:
    virtual ~ISyncWatermark() = default;
    // Server time (UTC) of the last received change; invalid when none.
    virtual QDateTime LastUTCSynch() const = 0;
    virtual void SetLastUTCSynch(const QDateTime& utc) = 0;
    // Ids of the received documents applied shortly before LastUTCSynch; kept
    // with it, so that a restart, which subscribes a little earlier, applies
    // none of them twice.
    virtual QStringList LastUTCSynchIDs() const = 0;
    virtual void SetLastUTCSynchIDs(const QStringList& ids) = 0;
};

// Where the engine works: the cloud project, the account and the database.
class ISyncProject {
public:
    virtual ~ISyncProject() = default;
    // The cloud project's id.
    virtual QString ProjectID() const = 0;
    // The cloud project the engine works on: the document database and the
    // storage that the cloud backup, the update download and the problem
    // report use beside the engine.
    virtual std::shared_ptr<IFirebaseConfiguration> Config() const = 0;
    // The account's path element ("-" and the account id; empty: no account).
    virtual QString LicId() const = 0;
    // The database id the engine writes its documents under.
    virtual QString DatabaseID() const = 0;
};

// What the engine has sent and received, in numbers: the glue feeds the queue
// by the first, the information dialog and the problem report show them all.
class ISyncCounters {
public:
    virtual ~ISyncCounters() = default;
    // Commands waiting (queue and overflow).
    virtual int PendingQueueCmd() const = 0;
    // Commands taken by the worker since creation.
    virtual int TotalProcessedQueueCmd() const = 0;
    // Received changes applied, by kind.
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

// The synchronisation engine as the data module drives it.
class ISyncEngine : public ISyncAccount,
                    public ISyncQueue,
                    public ISyncWatermark,
                    public ISyncProject,
                    public ISyncCounters { };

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
