#pragma once
// Cloud synchronisation as the data module runs it: the engine's creation at
// login, the hand-over of the database's identity and of the commands left
// unsent, the receive handlers, the delayed view update after a burst of
// received changes, the cloud state texts and the shut-down hand-back.
// Everything here runs on the GUI thread.

#include "core/datamain_if.h"
#include "core/syncengine.h"
#include "core/syncpayload.h"
#include "core/syncreceive.h"
#include "core/syncstate.h"
#include "core/syncstore.h"
#include "core/updateaction.h"

#include <QString>
#include <QTimer>

#include <deque>
#include <functional>
#include <memory>
#include <vector>

namespace hl {

class IPrompt;
class TDataMain;
class TDataStores;

// csNoProject: Horalog.ini names no cloud project, so the program runs without cloud.
enum TCloudState { csNoInstance, csNoEMail, csAuthPending, csAuthFailed, csAuthorized, csError, csNoProject };

namespace SyncGlueTexts {
    inline const QString InvalidAccountKey
        = QStringLiteral("The cloud account key in Horalog.ini is not valid; cloud synchronisation not started.");
    inline const QString MismatchFBID = QStringLiteral("Cloud synchronisation not started because of mismatch FBID!");
    inline const QString FBIDStored = QStringLiteral("FBID stored for safe cloud synchronisation");
    inline const QString CannotStartAgain = QStringLiteral("Cloud synchronzation cannot be started again");
    inline const QString NewVersion = QStringLiteral("New Version %1");
    inline const QString NoCloudProject = QStringLiteral("No cloud project configured");
} // namespace SyncGlueTexts

struct TSyncGlueDeps {
    // Null: no engine is ever made (the update check runs instead). A maker
    // that makes none says the installation has no cloud project.
    TSyncEngineFactory EngineFactory;
    IPrompt* Prompt = nullptr;
    // The main window's state display.
    TOnSyncStateChange OnStateChange;
    // The main window's new-version button: shown with this caption.
    std::function<void(const QString& caption)> ShowNewVersion;
    // The update check (web manifest without authentication, or the cloud
    // record with it); empty until the update check is built.
    std::function<void(std::shared_ptr<IFirebaseAuthentication> auth)> StartUpdateCheck;
    std::function<void()> DownloadNewVersion;
    // 0 or 1, for the spread of the next update check.
    std::function<int()> RandomDay;
    int DelayedUpdateMs = 150;
    // Committed commands leave the Sync table with the next sent one, or
    // after this idle time: one commit instead of two per change.
    int CommittedFlushMs = 1000;
};

class TSyncGlue : public ISyncEngineLink, public IDelayedGUIUpdate, private ISyncOutbox {
public:
    TSyncGlue(TDataMain& dm, TDataStores& stores, TSyncGlueDeps deps);
    ~TSyncGlue() override;
    // Rows noted, and rows handed on, per event-loop turn.
    static constexpr int kFeedSlice = 2000;
    // Committed rows removed per event-loop turn; as many waiting are
    // removed without waiting for the idle time.
    static constexpr int kFlushSlice = 5000;
    // Committed rows that leave the table with a change's own row. More than
    // these leave as soon as the engine holds nothing more and nothing waits
    // to be handed on: the end of a drain has nothing to wait for.
    static constexpr int kRemovedWithChange = 64;

    TSyncGlue(const TSyncGlue&) = delete;
    TSyncGlue& operator=(const TSyncGlue&) = delete;

    // After a successful login: an e-mail login with an account id in
    // Horalog.ini starts synchronisation, anything else the update check.
    void StartCloudSync(const QString& eMail, const QString& pwd);
    // A new sign-in of the existing engine (the main window's reconnect).
    void StartUserLogin(const QString& eMail, const QString& pwd);
    void OnAuthenticated(std::shared_ptr<IFirebaseAuthentication> auth);
    void OnSyncError(TSyncOpCategory operation, const QString& msg);
    // number "?" means the check failed with errorText.
    void OnVersionCheck(bool newVersionAvailable, const QString& newVersionNumber, const QString& errorText = {});
    void DownloadNewHLVersion();

    bool IsCloudSynchActive() const { return fEngine != nullptr; }
    bool IsCloudSynchRunning() const;
    TCloudState GetCloudState() const;
    QString GetCloudStateStr() const;
    QString GetCloudUser() const;
    // The account's symmetric key string, empty when none is in use.
    QString AccountKey() const { return fAccountKey; }
    // The cloud project the database was first synchronised with.
    QString StoredFBID() const;
    ISyncEngine* Engine() const { return fEngine.get(); }
    TSyncTable& Syncs() { return fSyncs; }

    // ISyncEngineLink (shut-down)
    QString LastJournalIdText() const override;
    void ClearSyncs() override;
    int StopAndStoreUnsent() override;

    // IDelayedGUIUpdate: the views are updated once, DelayedUpdateMs after
    // the last received change of a burst.
    void DelayedGUIUpdate(TDelayedGUIUpdateSet updates) override;
    void TimerDelayedGUIUpdateTimer();
    TDelayedGUIUpdateSet PendingGUIUpdate() const { return fPendingGUIUpdate; }
    const QTimer& DelayedUpdateTimer() const { return fTimer; }
    const QTimer& CommittedFlushTimer() const { return fFlushTimer; }

private:
    void InitCloudSynch();
    void NoCloudProject();
    // ISyncOutbox for the stores, called inside the change's transaction: the
    // Sync table row commits with the change, the engine gets the command
    // after that commit, and the row stays until the cloud has committed it.
    void SendCommand(const TSyncPayload& cmd) override;
    void BeginBulk() override { ++fBulk; }
    void EndBulk(TBulkEnd end) override;
    // Writes the rows of a bulk's commands kept so far.
    void WriteBulk();
    // Hands the committed rows not yet handed to the engine on, in their
    // order and read back from the table, while the engine holds fewer than
    // a bound of commands; a slice per event-loop turn.
    void Feed();
    // Tells the engine of the committed rows it has not been told of, so
    // that the order knows each local change from its commit on, however
    // long the row waits for room in the queue. A slice per event-loop turn
    // (a bulk import leaves a great many at once); true when more may follow.
    bool NoteNew();
    TSyncPayload SentAgain(const TStoredSync& row);
    void OnCommitted(std::int64_t outboxNo);
    // The engine sends these commands again under new document ids: their
    // rows keep the new ids, committed before the engine sends them. False
    // while another write's transaction is open, or when the rows could not
    // be written.
    bool KeepRenewed(const QList<TSyncPayload>& renewed);
    void FlushCommitted();
    // Starts the removal of the committed rows at once when a drain has ended.
    void FlushIfDrained();
    void DropEngine();

    TDataMain& fDM;
    TDataStores& fStores;
    TSyncGlueDeps fDeps;
    TSyncTable fSyncs;
    TSyncReceiver fReceiver;
    std::unique_ptr<ISyncEngine> fEngine;
    QString fAccountKey;
    bool fValidUserEMail = false;
    bool fNoCloudProject = false;
    TDelayedGUIUpdateSet fPendingGUIUpdate = 0;
    QTimer fTimer;
    // Rows the cloud has committed, to be removed from the table.
    std::vector<std::int64_t> fCommitted;
    QTimer fFlushTimer;
    // The highest row handed to the engine, and the highest it was told of:
    // row ids only grow, so every row above them is new to it.
    std::int64_t fSentUpTo = 0;
    std::int64_t fNotedUpTo = 0;
    // The first rows noted and not yet handed on, as they were read, so that
    // the feed need not read them again; while fNotedAllKept, every such
    // row. Bounded: the rows of a bulk import are noted far ahead of the
    // engine's room.
    std::deque<TStoredSync> fNotedRows;
    bool fNotedAllKept = true;
    // The highest row of the last run (sent again at the start).
    std::int64_t fResendUpTo = 0;
    int fBulk = 0;
    // A bulk's commands not written yet: their rows go several to a
    // statement, in the bulk's transaction.
    std::vector<TSyncPayload> fBulkRows;
    bool fFeeding = false;
    QTimer fFeedTimer;
};

} // namespace hl
