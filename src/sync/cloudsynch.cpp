#include "sync/cloudsynch.h"

#include "cloud/authapi.h"
#include "cloud/clouderrors.h"
#include "cloud/firestoredatabase.h"
#include "cloud/firestoretransaction.h"
#include "cloud/helpers.h"
#include "crypto/symcrypto.h"
#include "platform/errortext.h"
#include "platform/inifile.h"
#include "sync/synctexts.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <chrono>
#include <exception>

namespace hl {

namespace {

    const QString kUpdated = QString::fromLatin1(SyncText::kUpdatedField);

    constexpr double kMsPerDay = 86400000.0;

} // namespace

TCloudSynchThread::TCloudSynchThread(const TSyncEngineParams& params, const TCloudSynchDeployment& deployment)
    : TCloudSynchThread(params, deployment.CreateConfiguration())
{
}

TCloudSynchThread::TCloudSynchThread(
    const TSyncEngineParams& params, IFirebaseConfigurationPtr config, TCloudSynchTiming timing)
    : fConfig(std::move(config))
    , fTiming(timing)
    , fOnSyncStateChange(params.OnSyncStateChange)
    , fOnSyncError(params.OnSyncError)
    , fAutoStartSynch(params.AutoStartSynch)
{
    fIdentity.LicId = LicPathElement(params.LicIdWithoutPrefix);
    fIdentity.DatabaseID = params.DatabaseID;
    fIdentity.InstanceID = params.SystemID;
    fGatherTimer.setSingleShot(true);
    connect(&fGatherTimer, &QTimer::timeout, this, [this] { ApplyReceived(); });
}

TCloudSynchThread::~TCloudSynchThread()
{
    if (fStarted && !fStopped) {
        // A running thread must not be destroyed: end it, losing only what the
        // missing Stop would have handed back.
        qCritical("%s", SyncText::kStopBeforeFree);
        if (fDatabase)
            fDatabase->StopListener(true);
        {
            std::lock_guard lock(fLock);
            fTerminated = true;
        }
        fWake.notify_all();
        wait();
    }
}

// ---------------------------------------------------------------- GUI thread

bool TCloudSynchThread::CheckFBID(const QString& fbid) const
{
    return fbid.isEmpty() || (fConfig && fbid.compare(fConfig->ProjectID(), Qt::CaseInsensitive) == 0);
}

QString TCloudSynchThread::ProjectID() const { return fConfig ? fConfig->ProjectID() : QString(); }

QString TCloudSynchThread::AuthUID() const
{
    std::lock_guard lock(fLock);
    return fIdentity.UserID;
}

QDateTime TCloudSynchThread::LastUTCSynch() const
{
    if (fLastUTCSynch <= 0)
        return {};
    return FSTDateTimeToQDateTime(fLastUTCSynch, Qt::UTC);
}

void TCloudSynchThread::SetLastUTCSynch(const QDateTime& utc)
{
    fLastUTCSynch = utc.isValid() ? FSQDateTimeToTDateTime(utc.toUTC()) : 0;
    // Ids handed in before the time belong to it.
    for (TDateTime& t : fAppliedIDs)
        if (t <= 0)
            t = fLastUTCSynch;
}

void TCloudSynchThread::SetLastUTCSynchIDs(const QStringList& ids)
{
    fAppliedIDs.clear();
    for (const QString& id : ids)
        fAppliedIDs.insert(id, fLastUTCSynch);
}

int TCloudSynchThread::PendingQueueCmd() const
{
    std::lock_guard lock(fLock);
    return static_cast<int>(fQueue.size() + fOverflow.size());
}

std::unique_ptr<TSyncCmd> TCloudSynchThread::MakeCommand(const TSyncPayload& payload)
{
    if (!fDatabase)
        fDatabase = fConfig->Database(QString::fromLatin1(SyncText::kDefaultDatabase));
    TSyncIdentity identity;
    {
        std::lock_guard lock(fLock);
        identity = fIdentity;
    }
    // A command of an earlier run keeps its document: sent again, it can only
    // find it written already.
    QString id = payload.DocID;
    if (id.isEmpty())
        id = NewDocumentID();
    else if (fLastSyncID < id)
        fLastSyncID = id;
    TSyncPayload withId = payload;
    withId.DocID = id;
    auto cmd = TSyncCmd::FromPayload(withId, identity, *fDatabase, id);
    cmd->SyncDoc().SetCrypto(TSymmetricCrypto::GetSingletonIfUsed());
    return cmd;
}

QString TCloudSynchThread::NewDocumentID()
{
    fLastSyncID = NextSyncID(fLastSyncID);
    return fLastSyncID;
}

void TCloudSynchThread::NoteLocalChange(const TSyncPayload& cmd)
{
    // Before a receiver is connected only the commands left unsent by the
    // last run come (the data module notes them all and connects it before
    // handing them on). One without its document id yet is noted when queued.
    if (!cmd.DocID.isEmpty())
        fOrder.NoteLocal(cmd, fReceiver != nullptr && !cmd.SentBefore);
}

void TCloudSynchThread::SendCommand(const TSyncPayload& payload)
{
    auto cmd = MakeCommand(payload);
    NoteLocalChange(cmd->Payload());
    {
        std::lock_guard lock(fLock);
        // Once the queue is full, everything waits in the overflow, so the
        // order of sending is kept.
        if (fOverflow.empty() && static_cast<int>(fQueue.size()) < kQueueCapacity)
            fQueue.push_back(std::move(cmd));
        else
            fOverflow.push_back(std::move(cmd));
    }
    fWake.notify_all();
}

void TCloudSynchThread::StartUserLogin(
    const QString& userEMail, const QString& userPwd, TOnAuthenticated onAuthenticated)
{
    CloudAssert(fConfig != nullptr, SyncText::kConfigMissingLogin);
    fOnAuthenticated = std::move(onAuthenticated);
    QPointer<TCloudSynchThread> self(this);
    fConfig->Auth()->SignInWithEmailAndPassword(
        userEMail, userPwd,
        [self](const QString&, IFirebaseUserPtr user) {
            if (self)
                self->OnUserResponse(user);
        },
        [self](const QString&, const QString& msg) {
            if (self)
                self->OnUserError(msg);
        });
}

void TCloudSynchThread::ChangeOwnPassword(const QString& newUserPwd, TOnSyncOk onOk, TOnSyncFailed onError)
{
    CloudAssert(fConfig != nullptr, SyncText::kConfigMissingPassword);
    fConfig->Auth()->ChangeProfile(
        QString(), newUserPwd, QString(), QString(),
        [onOk](const QString&, IFirebaseResponsePtr) {
            if (onOk)
                onOk();
        },
        [onError](const QString&, const QString& msg) {
            if (onError)
                onError(msg);
        });
}

void TCloudSynchThread::OnUserResponse(const IFirebaseUserPtr& user)
{
    if (fStopped)
        return;
    {
        std::lock_guard lock(fLock);
        fIdentity.UserID = user->UID();
    }
    fAuthEMail = user->EMail();
    const QString displayName = user->IsDisplayNameAvailable() ? user->DisplayName() : QString();
    fUserInfo = displayName.isEmpty() ? fAuthEMail : displayName + QStringLiteral("\r\n\t\t") + fAuthEMail;
    fAuthState = asLoggedIn;
    if (fOnAuthenticated)
        fOnAuthenticated(fConfig->Auth());
    if (fAutoStartSynch && !fListenerStarted)
        StartListener();
}

void TCloudSynchThread::OnUserError(const QString& msg)
{
    if (fStopped)
        return;
    fAuthFailReason = msg;
    fAuthState = asFailed;
    fListenerConnected = false;
    if (fOnSyncStateChange)
        fOnSyncStateChange(ssHLCloudNotConnected);
    else if (fOnAuthenticated)
        fOnAuthenticated(nullptr);
}

void TCloudSynchThread::StartListener()
{
    if (!fDatabase)
        fDatabase = fConfig->Database(QString::fromLatin1(SyncText::kDefaultDatabase));
    // The filter is written from the UTC value itself: local time cannot
    // express the repeated autumn hour.
    TDateTime from = fLastUTCSynch > 0 ? fLastUTCSynch - fTiming.SubscribeMarginMs / kMsPerDay : 0;
    if (from < 0)
        from = 0;
    fSubscribedFrom = FSCodeRFC3339DateTimeUTC(from);

    QPointer<TCloudSynchThread> self(this);
    const quint32 target = fDatabase->SubscribeQuery(
        SyncQuery(fSubscribedFrom),
        [self](IFirestoreDocumentPtr doc) {
            if (self)
                self->OnChangedDocument(doc);
        },
        [](const QString&, TDateTime) {}, { QString::fromLatin1(SyncText::kLicensesCollection), fIdentity.LicId });
    fDatabase->SetSnapshotHandler(target, [self](TDateTime readTimeUTC) {
        if (self)
            self->OnSnapshot(readTimeUTC);
    });
    fDatabase->StartListener(
        TOnStopListenEvent([](const QString&) {}),
        [self](const QString&, const QString& msg) {
            if (self && !self->fStopped)
                self->ReportError(TSyncOpCategory::OnError, msg);
        },
        [self](bool tokenRenewPassed) {
            if (self && tokenRenewPassed)
                self->fLastTokenRenew = TFirebaseHelpers::NowLocal();
        },
        [self](bool connected) {
            if (!self || self->fStopping)
                return;
            if (connected && !self->fListenerConnected.exchange(true)) {
                // A commit that failed while the line was down is tried at
                // once, not after a pause that grew in the meantime.
                {
                    std::lock_guard lock(self->fLock);
                    self->fReconnected = true;
                }
                self->fWake.notify_all();
            }
            self->fListenerConnected = connected;
            if (self->fOnSyncStateChange)
                self->fOnSyncStateChange(connected ? ssHLCloudConnected : ssHLCloudNotConnected);
        });
    fListenerStarted = true;
    fStarted = true;
    start();
}

IStructuredQueryPtr TCloudSynchThread::SyncQuery(const QString& updatedAfterUTC)
{
    auto filter = std::make_shared<TQueryFilter>(kUpdated + WhereOperatorSign(woGreaterThan) + updatedAfterUTC);
    TJsonNode field = TJsonNode::MakeObject();
    field.Add(QStringLiteral("fieldPath"), TJsonNode::MakeString(kUpdated));
    TJsonNode value = TJsonNode::MakeObject();
    value.Add(QStringLiteral("timestampValue"), TJsonNode::MakeString(updatedAfterUTC));
    filter->AddPair(QStringLiteral("field"), field);
    filter->AddPair(QStringLiteral("op"), WhereOperatorText(woGreaterThan));
    filter->AddPair(QStringLiteral("value"), value);
    auto query = TStructuredQuery::CreateForCollection(QString::fromLatin1(SyncText::kSyncsCollection), false);
    query->QueryForFieldFilter(filter);
    query->OrderBy(kUpdated, odAscending);
    return query;
}

void TCloudSynchThread::ReportError(TSyncOpCategory operation, const QString& msg)
{
    if (fOnSyncError)
        fOnSyncError(operation, msg);
}

void TCloudSynchThread::Stop(const TDoStoreSync& doStoreSync)
{
    fStopping = true;
    fReceiver = nullptr;
    fHeldStore = nullptr;
    // Gathered documents are not applied: the stored watermark does not
    // cover them, so the next start receives them again.
    fGatherTimer.stop();
    fGathered.clear();
    // The listener goes first: no document can arrive while commands are
    // handed back.
    if (fListenerStarted && fDatabase)
        fDatabase->StopListener(true);
    fListenerConnected = false;
    std::vector<TSyncPayload> unsent;
    {
        std::lock_guard lock(fLock);
        // Set under the queue's lock: from now on the worker takes nothing, so
        // every command is either held or still queued.
        fTerminated = true;
        // The commands being written are the oldest: handed back first, so
        // that a later change of the same record is stored after them.
        for (const auto& cmd : fProcessing)
            if (cmd->HasSyncDoc())
                unsent.push_back(cmd->Payload());
        for (const auto* list : { &fQueue, &fOverflow })
            for (const auto& cmd : *list)
                if (cmd->HasSyncDoc())
                    unsent.push_back(cmd->Payload());
        fQueue.clear();
        fOverflow.clear();
    }
    fWake.notify_all();
    if (doStoreSync) {
        int no = 0;
        for (const TSyncPayload& p : unsent)
            doStoreSync(++no, p);
    }
    if (fStarted) {
        {
            std::lock_guard lock(fLock);
            fQueue.push_back(TSyncCmd::DoStop());
        }
        fWake.notify_all();
        wait();
    }
    fStopped = true;
}

// ---------------------------------------------------------------- worker

bool TCloudSynchThread::Terminated() const
{
    std::lock_guard lock(fLock);
    return fTerminated;
}

bool TCloudSynchThread::Pause(int ms)
{
    std::unique_lock lock(fLock);
    return !fWake.wait_for(
        lock, std::chrono::milliseconds(ms < 0 ? fTiming.RetryPauseMs : ms), [this] { return fTerminated; });
}

bool TCloudSynchThread::PauseUntilReconnected(int ms)
{
    std::unique_lock lock(fLock);
    fWake.wait_for(lock, std::chrono::milliseconds(ms), [this] { return fTerminated || fReconnected; });
    return std::exchange(fReconnected, false);
}

void TCloudSynchThread::TakeBatch()
{
    const auto limit = static_cast<std::size_t>(std::max(1, fTiming.MaxCommandsPerCommit));
    // The queue holds the older commands, the overflow the younger ones.
    for (auto* list : { &fQueue, &fOverflow }) {
        while (!list->empty() && fProcessing.size() < limit && list->front()->SyncOpCat() != TSyncOpCategory::OnStop) {
            fProcessing.push_back(std::move(list->front()));
            list->pop_front();
        }
        if (!list->empty())
            break;
    }
    while (!fOverflow.empty() && static_cast<int>(fQueue.size()) < kQueueCapacity) {
        fQueue.push_back(std::move(fOverflow.front()));
        fOverflow.pop_front();
    }
    fTotalProcessed += static_cast<int>(fProcessing.size());
}

void TCloudSynchThread::run()
{
    QString lastError;
    // A write error that repeats is tried again after a pause that doubles
    // up to its limit (a refused session, a service that is down).
    int backoffMs = fTiming.RetryPauseMs;
    while (!Terminated()) {
        if (!fListenerConnected) {
            PauseUntilReconnected(fTiming.RetryPauseMs);
            continue;
        }
        try {
            // fProcessing changes only here, under the lock; reading it on
            // this thread needs none.
            if (fProcessing.empty()) {
                lastError.clear();
                std::unique_lock lock(fLock);
                fWake.wait(lock, [this] { return fTerminated || !fQueue.empty(); });
                if (fTerminated || fQueue.front()->SyncOpCat() == TSyncOpCategory::OnStop)
                    break;
                TakeBatch();
            }
            if (!fListenerConnected) {
                PauseUntilReconnected(fTiming.RetryPauseMs);
                continue;
            }
            {
                // Only a reconnect from this try on cuts its pause short: one
                // from before would skip the pause after its failure.
                std::lock_guard lock(fLock);
                fReconnected = false;
            }
            WriteBatch();
            backoffMs = fTiming.RetryPauseMs;
            QList<std::int64_t> committed;
            for (const auto& cmd : fProcessing)
                if (const std::int64_t no = cmd->Payload().OutboxNo; no != 0)
                    committed << no;
            {
                std::lock_guard lock(fLock);
                fProcessing.clear();
            }
            if (!committed.isEmpty()) {
                QPointer<TCloudSynchThread> self(this);
                QMetaObject::invokeMethod(
                    this,
                    [self, committed] {
                        for (std::int64_t no : committed)
                            if (self && !self->fStopped && self->fOnCommitted)
                                self->fOnCommitted(no);
                    },
                    Qt::QueuedConnection);
            }
        } catch (const std::exception& e) {
            // The whole commit failed: it is written again, in the same order.
            const QString msg = ErrorText(e);
            if (msg.compare(lastError, Qt::CaseInsensitive) != 0) {
                lastError = msg;
                if (fOnSyncError)
                    ReportErrorFromWorker(
                        fProcessing.empty() ? TSyncOpCategory::OnError : fProcessing.front()->SyncOpCat(), msg);
            } else if (PauseUntilReconnected(backoffMs)) {
                backoffMs = fTiming.RetryPauseMs;
            } else {
                backoffMs = std::min(2 * backoffMs, std::max(fTiming.RetryPauseMs, fTiming.RetryPauseMaxMs));
            }
        }
    }
}

void TCloudSynchThread::WriteBatch()
{
    IFirestoreWriteTransactionPtr transaction = fDatabase->BeginWriteTransaction();
    for (const auto& cmd : fProcessing) {
        CloudAssert(cmd->HasSyncDoc(), SyncText::kSyncDocMissing);
        TSyncDoc& doc = cmd->SyncDoc();
        if (doc.Created.isEmpty()) {
            // Sent before the sign-in had answered.
            std::lock_guard lock(fLock);
            doc.Created = fIdentity.UserID;
        }
        IFirestoreDocumentPtr plain = doc.SaveObjectToDocument({ omSupressSaveDefVal });
        auto transform = TFirestoreDocTransform::Create();
        transform->SetServerTime(kUpdated);
        // A create: the service refuses it once the document exists, so a
        // command sent again never writes its change a second time.
        transaction->CreateDoc(plain, transform);
    }
    try {
        fDatabase->CommitWriteTransactionSynchronous(transaction);
        fRefusedAlone = 0;
    } catch (const std::exception& e) {
        const QString why = ErrorText(e);
        const auto* answer = dynamic_cast<const EFirebaseResponse*>(&e);
        const int status = answer ? answer->Status() : 0;
        // Not served now (no answer, a service busy or down, a token to
        // renew): the same commit is tried again as it is. A commit whose
        // answer was lost and that did go through is refused when tried
        // again, and found below then.
        if (answer && (status == 0 || status == 401 || status == 429 || status >= 500))
            throw;
        // Refused as a whole: where documents of the commit exist already
        // they count as committed, and the rest is written without them.
        // Where that cannot be found out, the commit's own error counts.
        const std::exception_ptr refused = std::current_exception();
        bool dropped = false;
        try {
            dropped = DropCommittedBefore();
        } catch (const std::exception&) {
            std::rethrow_exception(refused);
        }
        if (!dropped && !NarrowRefusal(status, why))
            std::rethrow_exception(refused);
        if (!fProcessing.empty())
            WriteBatch();
    }
}

void TCloudSynchThread::ReportErrorFromWorker(TSyncOpCategory operation, const QString& msg)
{
    WaitForGuiThread([this, operation, msg] {
        ReportError(operation, msg);
        return true;
    });
}

bool TCloudSynchThread::WaitForGuiThread(std::function<bool()> step)
{
    {
        std::lock_guard lock(fLock);
        if (fTerminated)
            return false;
        fGuiStepPending = true;
        fGuiStepAnswer = false;
    }
    // Queued, and waited for on a condition that Stop also ends: a blocking
    // call could deadlock with a GUI thread that waits in Stop.
    QPointer<TCloudSynchThread> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, step = std::move(step)] {
            if (!self)
                return;
            const bool answer = !self->fStopped && step();
            {
                std::lock_guard lock(self->fLock);
                self->fGuiStepPending = false;
                self->fGuiStepAnswer = answer;
            }
            self->fWake.notify_all();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(fLock);
    fWake.wait(lock, [this] { return !fGuiStepPending || fTerminated; });
    return !fGuiStepPending && fGuiStepAnswer;
}

TSyncEngineFactory CloudSynchEngineFactory()
{
    return [](const TSyncEngineParams& params) -> std::unique_ptr<ISyncEngine> {
        const TCloudSynchDeployment deployment
            = TCloudSynchDeployment::FromIni(params.IniFileName.isEmpty() ? TIniFile() : TIniFile(params.IniFileName));
        if (!deployment.IsConfigured())
            return nullptr;
        return std::make_unique<TCloudSynchThread>(params, deployment);
    };
}

} // namespace hl
