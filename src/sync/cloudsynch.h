#pragma once
// The synchronisation engine of one installation: signs the user in,
// listens to the account's sync documents and hands every change of another
// installation to the data module's receiver, and writes the changes the
// data module sends, many to a commit and in their order, on a worker thread
// of its own.
//
// Every public member is called on the GUI thread, and every callback runs
// there. The only hand-over between the GUI thread and the worker is the
// command queue (10 commands; the rest wait in order in an overflow list, so
// SendCommand never blocks).

#include "cloud/firestorequery.h"
#include "core/syncengine.h"
#include "core/syncorder.h"
#include "core/syncpayload.h"
#include "core/syncreceiverif.h"
#include "core/syncstate.h"
#include "core/updateaction.h"
#include "sync/synccmd.h"
#include "sync/syncdeploy.h"

#include <QHash>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace hl {

class TCloudSynchThread : public QThread, public ISyncEngine {
public:
    static constexpr int kQueueCapacity = 10;

    // The program's engine on the organisation's project (endpoints from the
    // environment).
    TCloudSynchThread(const TSyncEngineParams& params, const TCloudSynchDeployment& deployment);
    // With a ready configuration (tests, tools).
    TCloudSynchThread(const TSyncEngineParams& params, IFirebaseConfigurationPtr config, TCloudSynchTiming timing = {});
    ~TCloudSynchThread() override;

    // ISyncOutbox
    void SendCommand(const TSyncPayload& cmd) override;
    // ISyncEngine's parts
    bool CheckFBID(const QString& fbid) const override;
    void StartUserLogin(const QString& userEMail, const QString& userPwd, TOnAuthenticated onAuthenticated) override;
    void ChangeOwnPassword(const QString& newUserPwd, TOnSyncOk onOk, TOnSyncFailed onError) override;
    void Stop(const TDoStoreSync& doStoreSync) override;
    QString NewDocumentID() override;
    void NoteLocalChange(const TSyncPayload& cmd) override;
    // A receiver that keeps held-back changes (its HeldChangeStore) hands
    // them back here the first time: they are decided again.
    void SetReceiver(ISyncReceiver* receiver) override;
    void SetOnCommitted(TOnSyncCommitted onCommitted) override { fOnCommitted = std::move(onCommitted); }
    void SetOnRenewed(TOnSyncRenewed onRenewed) override { fOnRenewed = std::move(onRenewed); }
    TAuthState AuthState() const override { return fAuthState; }
    QString AuthFailReason() const override { return fAuthFailReason; }
    QString AuthUID() const override;
    QString AuthEMail() const override { return fAuthEMail; }
    QString UserInfo() const override { return fUserInfo; }
    bool IsStarted() const override { return fStarted; }
    QDateTime LastUTCSynch() const override;
    void SetLastUTCSynch(const QDateTime& utc) override;
    QStringList LastUTCSynchIDs() const override { return fAppliedIDs.keys(); }
    void SetLastUTCSynchIDs(const QStringList& ids) override;
    QString ProjectID() const override;
    int PendingQueueCmd() const override;
    int TotalProcessedQueueCmd() const override { return fTotalProcessed; }
    int UpdatedJournals() const override { return fUpdatedJournals; }
    int UpdatedExpenses() const override { return fUpdatedExpenses; }
    int UpdatedPersonel() const override { return fUpdatedPersonel; }
    int UpdatedCat() const override { return fUpdatedCat; }
    int UpdatedCost() const override { return fUpdatedCost; }
    int UpdatedCostGrp() const override { return fUpdatedCostGrp; }
    int UpdatedPSTime() const override { return fUpdatedPSTime; }
    int UpdatedControl() const override { return fUpdatedControl; }
    int UpdatedDelayed() const override { return fUpdatedDelayed; }
    int UpdatedGUI() const override { return fUpdatedGUI; }

    IFirebaseConfigurationPtr Config() const override { return fConfig; }
    QString LicId() const override { return fIdentity.LicId; }
    void SetLicId(const QString& licId) { fIdentity.LicId = licId; }
    QString DatabaseID() const override { return fIdentity.DatabaseID; }
    bool ListenerConnected() const { return fListenerConnected; }
    TDateTime LastTokenRenew() const { return fLastTokenRenew; }
    // The UTC text the subscription of the last start filtered "Updated" with.
    QString SubscribedFrom() const { return fSubscribedFrom; }
    // Received documents gathered and not yet applied: the rest of a burst,
    // or all of them while the receiver's database has another write's
    // transaction open (see IHeldChangeStore::ReceiveMustWait).
    int WaitingDocuments() const { return static_cast<int>(fGathered.size()); }

    // The worker waits for the GUI thread: to take a write error's report,
    // or to keep the new ids of commands (a stop must end that wait at once).
    bool WorkerWaitsForReport() const
    {
        std::lock_guard lock(fLock);
        return fGuiStepPending;
    }
    // The listener's handler of one received document; tools and tests hand
    // documents in here themselves.
    void OnChangedDocument(const IFirestoreDocumentPtr& doc);
    // The listener's handler of a consistent snapshot: every sync document
    // up to this server time (UTC) has been handed in. Only such a time moves
    // the watermark, once the documents before it are applied: the newest
    // document seen may have overtaken older ones still on their way.
    void OnSnapshot(TDateTime readTimeUTC);
    // What the listener subscribes under the account's path: the sync
    // documents updated after the time (RFC 3339, UTC), in their order.
    static IStructuredQueryPtr SyncQuery(const QString& updatedAfterUTC);

protected:
    void run() override;

private:
    void OnUserResponse(const IFirebaseUserPtr& user);
    void OnUserError(const QString& msg);
    void StartListener();
    // A received document, as far as its receipt needs it.
    struct TReceivedDoc {
        QString Error; // why it could not be read; reported in its place
        QString Instance;
        QString Author; // the uid that wrote it (the rules hold it to the writer's)
        QString DBID;
        // Decoded once, as the document came in: the order, the receiver and
        // what is held back all take this change. None for an operation not
        // known here (Op), which is reported in its place.
        std::optional<TSyncChange> Change;
        int Op = 0;
        TChangeVersion Version;
    };
    // Applies the gathered documents in their order, up to the limit to a
    // commit, each commit with the watermark its last document reaches; or
    // looks again later while the receiver must wait.
    void ApplyReceived();
    // snapshotUTC: the consistent snapshot these documents complete (0: none).
    void ApplyBatch(const std::vector<TReceivedDoc>& batch, bool moreGathered, TDateTime snapshotUTC);
    bool ReceiverMustWait() const { return fHeldStore && fHeldStore->ReceiveMustWait(); }
    // The held-back changes stored at the last run, decided again.
    void RestoreHeld();
    // Hands the change to the receiver; true when it was applied.
    bool Dispatch(const TSyncChange& change, const QString& origin, TDBUpdateAction action);
    // The count of applied changes an operation adds to.
    int& UpdatedCounter(TSynchOp op);
    // What a received document does within its commit: its change, the held
    // change its return releases, or the audit entry of a change not applied.
    // moreFollow: further received documents are about to be applied.
    std::function<void()> ReceivedChange(const TReceivedDoc& doc, bool moreFollow);
    // Written by this installation under the signed-in user: its origin
    // alone can be forged by any member.
    bool IsOwn(const TReceivedDoc& doc) const;
    // An own document seen before that a command sent again waits for.
    bool AwaitedOwn(const TReceivedDoc& doc) const;
    void ReportError(TSyncOpCategory operation, const QString& msg);
    // Keeps an applied document's id while a restart may receive it again.
    void NoteApplied(const QString& docID, TDateTime updatedUTC);
    // The watermark goes to a consistent snapshot (never back); ids below
    // its margin are forgotten.
    void MoveWatermark(TDateTime snapshotUTC);
    // An own document the worker found written already when it sent it
    // again: it takes its place in the order as its echo would (the
    // command's change, decoded here as a received document is).
    void OwnDocumentFound(const TSyncPayload& command, const TChangeVersion& version);
    // A received change's effect outside a burst, in one commit with the
    // watermark and with what is held back now.
    void CommitEffect(const std::function<void()>& effect);

    // Worker side.
    std::unique_ptr<TSyncCmd> MakeCommand(const TSyncPayload& payload);
    // Under fLock: moves the next commands, up to a stop, into fProcessing.
    void TakeBatch();
    void WriteBatch();
    // After a commit refused (by the rules, or as malformed) although none of
    // its documents exists and each could be read (cloudsynch_refusal.cpp): the
    // service refuses what it was given, not the session. Several commands: the younger half waits and
    // the older half is written alone, so the refused command is found
    // without holding up the rest. One command refused again: it leaves the
    // queue, reported whole, and its record is free for received changes.
    // False when the refusal is to be retried as it is.
    bool NarrowRefusal(int status, const QString& msg);
    void CommandRefused(const TSyncPayload& change, const QString& msg);
    // After a refused commit: the commands whose documents exist already
    // (committed before, the answer lost or the installation stopped) leave
    // fProcessing. Their return is announced with the time the service gave
    // them, as if their echo had come. A document counts as a command's own
    // only when its author, its installation and its change are the
    // command's; at any other the command gets a new id, under which it goes
    // out only once the id is kept (KeepRenewedIds). True when any command
    // left or got a new id.
    bool DropCommittedBefore();
    // A command's id that another document took (another member's, or
    // another change): the command is sent again under NewDocID.
    struct TIdClash {
        TSyncPayload Change; // with its old id
        QString NewDocID;
        QString Author; // of the document found
        QString Instance;
    };
    // Worker: waits until the new ids are kept (IdsTakenByAnother), asking
    // again after a pause while they cannot be; false when the engine stops
    // first.
    bool KeepRenewedIds(const std::vector<TIdClash>& clashes);
    // GUI thread: the commands' rows keep their new ids (fOnRenewed), then
    // their records wait for the new documents and the clashes go to the
    // audit trail; false when the ids could not be kept now.
    bool IdsTakenByAnother(const std::vector<TIdClash>& clashes);
    // Waits (on the worker) until the GUI thread has shown the error, or the
    // engine stops.
    void ReportErrorFromWorker(TSyncOpCategory operation, const QString& msg);
    // Runs step on the GUI thread and waits (on the worker) for its answer;
    // false when the engine stops first or the engine has stopped.
    bool WaitForGuiThread(std::function<bool()> step);
    // Sleeps for the retry pause (ms; the timing's when negative) unless the
    // engine stops first; false when stopping.
    bool Pause(int ms = -1);
    // The pause while the line is down or after a failed commit: ends early
    // when the listen channel connects again (the network is back), which
    // the answer says.
    bool PauseUntilReconnected(int ms);
    bool Terminated() const;

    IFirebaseConfigurationPtr fConfig;
    IFirestoreDatabasePtr fDatabase; // taken on the GUI thread before the worker starts
    TCloudSynchTiming fTiming;
    TSyncIdentity fIdentity; // UserID guarded by fLock once the worker runs
    TOnSyncStateChange fOnSyncStateChange;
    TOnSynchError fOnSyncError;
    TOnAuthenticated fOnAuthenticated;
    TOnSyncCommitted fOnCommitted;
    TOnSyncRenewed fOnRenewed;
    ISyncReceiver* fReceiver = nullptr;
    IHeldChangeStore* fHeldStore = nullptr;
    bool fHeldRestored = false;
    // The revision of the held-back changes last stored by the receiver.
    int fHeldStored = 0;
    bool fAutoStartSynch = true;

    TAuthState fAuthState = asPending;
    QString fAuthFailReason;
    QString fAuthEMail;
    QString fUserInfo;
    bool fListenerStarted = false;
    bool fStarted = false;
    bool fStopping = false; // Stop has begun
    bool fStopped = false;
    std::atomic<bool> fListenerConnected { false };
    TDateTime fLastTokenRenew = 0;
    TDateTime fLastUTCSynch = 0;
    // Ids of applied documents near the watermark, with their "Updated" (UTC).
    QHash<QString, TDateTime> fAppliedIDs;
    // Which received change takes effect (GUI thread only).
    TChangeOrder fOrder;
    int fReceivedSincePrune = 0;
    // Received documents of a burst not yet applied (GUI thread only): the
    // order decides on them only when they are applied, so that a local
    // change made meanwhile counts as later, as it will be in the cloud.
    std::vector<TReceivedDoc> fGathered;
    // The last consistent snapshot received and how many of the gathered
    // documents come before it (0 with none pending).
    TDateTime fSnapshotPending = 0;
    std::size_t fSnapshotCovers = 0;
    QTimer fGatherTimer;
    QString fSubscribedFrom;

    // Shared with the worker.
    mutable std::mutex fLock;
    std::condition_variable fWake;
    std::deque<std::unique_ptr<TSyncCmd>> fQueue;
    std::deque<std::unique_ptr<TSyncCmd>> fOverflow;
    // The commands of the commit being written, in their order.
    std::vector<std::unique_ptr<TSyncCmd>> fProcessing;
    // The id of the last document made (GUI thread): ids grow in sending order.
    QString fLastSyncID;
    bool fTerminated = false;
    // The listen channel connected again since the worker last looked.
    bool fReconnected = false;
    // A step of the worker's runs on the GUI thread (WaitForGuiThread), and
    // what it answered.
    bool fGuiStepPending = false;
    bool fGuiStepAnswer = false;
    // Worker only: how often in a row the one command being written alone
    // was refused.
    int fRefusedAlone = 0;
    std::atomic<int> fTotalProcessed { 0 };

    int fUpdatedJournals = 0;
    int fUpdatedExpenses = 0;
    int fUpdatedPersonel = 0;
    int fUpdatedCat = 0;
    int fUpdatedCost = 0;
    int fUpdatedCostGrp = 0;
    int fUpdatedPSTime = 0;
    int fUpdatedControl = 0;
    int fUpdatedDelayed = 0;
    int fUpdatedGUI = 0;
};

// The maker the program installs for the data module: the project that the
// params' Horalog.ini names (Horalog.ini itself when none is given), and no
// engine when it names none.
TSyncEngineFactory CloudSynchEngineFactory();

} // namespace hl
