#include "core/syncglue.h"

#include "cloud/helpers.h"
#include "core/datamain.h"
#include "core/datastores.h"
#include "core/db.h"
#include "core/prompt.h"
#include "crypto/symcrypto.h"
#include "platform/inifile.h"

#include <QLocale>
#include <QRandomGenerator>
#include <QScopeGuard>

#include <QHash>
#include <QSet>

#include <algorithm>
#include <exception>

namespace hl {

namespace {

    const QString kSynch = QStringLiteral("Synch");
    const QString kFBID = QStringLiteral("FBID");
    const QString kLastJournalId = QStringLiteral("LastJournalId");
    // The ids of the documents applied just before that time, so that a restart
    // applies none of them twice.
    const QString kLastJournalIds = QStringLiteral("LastJournalIds");
    const QString kVersionCheck = QStringLiteral("VersionCheck");
    const QString kAccountID = QStringLiteral("AccountID");
    const QString kAccountKey = QStringLiteral("AccountKey");

    const QString kStartFrom = QStringLiteral("Start cloud synchronisation from %1");
    const QString kLoaded = QStringLiteral("%1 loaded synchronizations");
    const QString kSyncWarning = QStringLiteral("Warning while cloud synchronization %1");
    const QString kSyncError = QStringLiteral("Error while cloud synchronization at %1: %2");
    const QString kVersionCheckError = QStringLiteral("Error while cloud version check: %1");
    const QString kOutboxError = QStringLiteral("Exception when storing synchronization: %1");

    bool IsValidAccountKey(const QString& key)
    {
        try {
            TSymmetricCrypto probe;
            probe.SetKeyAndIV(key);
            return probe.HasKeyAndIV();
        } catch (const std::exception&) {
            return false;
        }
    }

} // namespace

TSyncGlue::TSyncGlue(TDataMain& dm, TDataStores& stores, TSyncGlueDeps deps)
    : fDM(dm)
    , fStores(stores)
    , fDeps(std::move(deps))
    , fSyncs(dm.Db())
    , fReceiver(stores)
{
    fTimer.setSingleShot(true);
    fTimer.setInterval(fDeps.DelayedUpdateMs);
    QObject::connect(&fTimer, &QTimer::timeout, [this] { TimerDelayedGUIUpdateTimer(); });
    fFlushTimer.setSingleShot(true);
    fFlushTimer.setInterval(fDeps.CommittedFlushMs);
    QObject::connect(&fFlushTimer, &QTimer::timeout, [this] { FlushCommitted(); });
    fFeedTimer.setSingleShot(true);
    QObject::connect(&fFeedTimer, &QTimer::timeout, [this] { Feed(); });
    fStores.SetDelayedGUIUpdate(this);
    fDM.SetSyncEngine(this);
}

TSyncGlue::~TSyncGlue()
{
    fTimer.stop();
    fFlushTimer.stop();
    fFeedTimer.stop();
    if (fEngine)
        DropEngine();
    fStores.SetDelayedGUIUpdate(nullptr);
    fDM.SetSyncEngine(nullptr);
}

// ---------------------------------------------------------------- start

void TSyncGlue::StartCloudSync(const QString& eMail, const QString& pwd)
{
    fValidUserEMail = TFirebaseHelpers::IsEMailAdress(eMail);
    const QString accountId = fDM.Ini().ReadString(kAccountID).trimmed();
    if (!fValidUserEMail || accountId.isEmpty() || !fDeps.EngineFactory) {
        if (fDeps.StartUpdateCheck)
            fDeps.StartUpdateCheck(nullptr);
        return;
    }
    if (fEngine) {
        // A programming error: the login runs once per program run.
        fDM.Audit().AuditTrail(taCloud, iFatal, SyncGlueTexts::CannotStartAgain);
        return;
    }
    // A key that cannot be used must not let texts leave unencrypted.
    fAccountKey = fDM.Ini().ReadString(kAccountKey).trimmed();
    if (!fAccountKey.isEmpty() && !IsValidAccountKey(fAccountKey)) {
        fAccountKey.clear();
        fDM.Audit().AuditTrail(taCloud, iError, SyncGlueTexts::InvalidAccountKey);
        if (fDeps.Prompt)
            fDeps.Prompt->ShowMessage(SyncGlueTexts::InvalidAccountKey, TPromptKind::Error);
        return;
    }
    TSyncEngineParams params;
    params.LicIdWithoutPrefix = accountId;
    params.DatabaseID = fDM.DBID;
    params.SystemID = fDM.SystemID;
    params.OnSyncStateChange = [this](TSyncState state) {
        if (fDeps.OnStateChange)
            fDeps.OnStateChange(state);
    };
    params.OnSyncError = [this](TSyncOpCategory op, const QString& msg) { OnSyncError(op, msg); };
    params.AutoStartSynch = true;
    params.IniFileName = fDM.Ini().FileName();
    fEngine = fDeps.EngineFactory(params);
    if (!fEngine) {
        NoCloudProject();
        return;
    }
    fEngine->SetOnCommitted([this](std::int64_t no) { OnCommitted(no); });
    fEngine->SetOnRenewed([this](const QList<TSyncPayload>& renewed) { return KeepRenewed(renewed); });
    fStores.SetSyncOutbox(this);

    TControlStore& control = fDM.Control();
    const QString storedFBID = control.ReadControlString(kSynch, kFBID, {}, csAll);
    if (!fEngine->CheckFBID(storedFBID)) {
        // The engine stays and collects local changes, but never signs in.
        fDM.Audit().AuditTrail(taCloud, iWarning, SyncGlueTexts::MismatchFBID);
        if (fDeps.Prompt)
            fDeps.Prompt->ShowMessage(SyncGlueTexts::MismatchFBID, TPromptKind::Warning);
        return;
    }
    InitCloudSynch();
    StartUserLogin(eMail, pwd);
    if (storedFBID.isEmpty()) {
        control.WriteControlString(kSynch, kFBID, fEngine->ProjectID(), csAll);
        fDM.Audit().AuditTrail(taCloud, iInfo, SyncGlueTexts::FBIDStored);
    }
}

void TSyncGlue::NoCloudProject()
{
    // Said once: nothing retries, and the update check asks the web site.
    fNoCloudProject = true;
    fDM.Audit().AuditTrail(taCloud, iWarning, SyncGlueTexts::NoCloudProject);
    if (fDeps.OnStateChange)
        fDeps.OnStateChange(ssNoSynch);
    if (fDeps.StartUpdateCheck)
        fDeps.StartUpdateCheck(nullptr);
}

void TSyncGlue::StartUserLogin(const QString& eMail, const QString& pwd)
{
    if (fEngine)
        fEngine->StartUserLogin(
            eMail, pwd, [this](std::shared_ptr<IFirebaseAuthentication> auth) { OnAuthenticated(std::move(auth)); });
}

void TSyncGlue::InitCloudSynch()
{
    if (!fAccountKey.isEmpty())
        TSymmetricCrypto::GetSingleton().SetKeyAndIV(fAccountKey);

    TControlStore& control = fDM.Control();
    const QDateTime last = LastJournalIdFromText(control.ReadControlString(kSynch, kLastJournalId, {}, csAll));
    fEngine->SetLastUTCSynch(last);
    fEngine->SetLastUTCSynchIDs(CommaTextToList(control.ReadControlString(kSynch, kLastJournalIds, {}, csAll)));
    const QDateTime shown
        = last.isValid() ? last.toLocalTime() : QDateTime(QDate(1899, 12, 30), QTime(0, 0), Qt::LocalTime);
    fDM.Audit().AuditTrail(taDB, iHint, kStartFrom.arg(QLocale().toString(shown, QLocale::ShortFormat)));

    // Unsent commands of the last run go first, in their order, and keep their
    // rows and their documents. They are read and handed on in slices as the
    // engine has room (a table of an offline import may hold a great many),
    // the first before the receiver is connected, so that the records they
    // change wait for them.
    fResendUpTo = fSyncs.LastSyncId();
    fSentUpTo = 0;
    fNotedUpTo = 0;
    fNotedRows.clear();
    fNotedAllKept = true;
    if (fResendUpTo > 0)
        fDM.Audit().AuditTrail(taDB, iHint, kLoaded.arg(fSyncs.CountSyncs()));
    Feed();
    fEngine->SetReceiver(&fReceiver);
}

// ---------------------------------------------------------------- outbox

namespace {

    // Commands the engine may hold before the glue hands it more.
    constexpr int kFeedBound = 500;
    // Rows noted that the feed keeps to hand on without reading them again.
    constexpr std::size_t kKeptNotedRows = 2 * TSyncGlue::kFeedSlice;
    // A feed that met another write's open transaction looks again after this.
    constexpr int kFeedRetryMs = 50;

    QList<std::int64_t> Front(const std::vector<std::int64_t>& ids, std::size_t n)
    {
        QList<std::int64_t> list;
        n = std::min(n, ids.size());
        list.reserve(static_cast<qsizetype>(n));
        for (std::size_t i = 0; i < n; ++i)
            list << ids[i];
        return list;
    }

    void Erase(std::vector<std::int64_t>& ids, const QList<std::int64_t>& removed)
    {
        if (removed.isEmpty())
            return;
        // Most often the front, as it was taken.
        if (removed.size() <= static_cast<qsizetype>(ids.size())
            && std::equal(removed.begin(), removed.end(), ids.begin())) {
            ids.erase(ids.begin(), ids.begin() + removed.size());
            return;
        }
        const QSet<std::int64_t> gone(removed.begin(), removed.end());
        std::erase_if(ids, [&gone](std::int64_t id) { return gone.contains(id); });
    }

} // namespace

// Called inside the writer's transaction: the outbox row, with the change's
// document id, commits with the change and its audit entry, and the engine
// gets the command only once that commit is durable (never for a change that
// was rolled back), read back from its row. A failing outbox row fails the
// change with it: a change that is saved but never sent would leave the
// other installations behind for good.
void TSyncGlue::SendCommand(const TSyncPayload& cmd)
{
    if (!fEngine)
        return;
    fReceiver.LocalChange(cmd);
    TDatabase& db = fDM.Db();
    TSyncPayload kept = cmd;
    if (kept.DocID.isEmpty())
        kept.DocID = fEngine->NewDocumentID();
    if (fBulk > 0) {
        if (fBulkRows.empty())
            fBulkRows.reserve(kRowsPerInsert);
        fBulkRows.push_back(std::move(kept));
        if (fBulkRows.size() >= kRowsPerInsert)
            WriteBulk();
        return;
    }
    const QList<std::int64_t> removed = Front(fCommitted, kRemovedWithChange);
    // Inside the writer's transaction the row simply joins it.
    fSyncs.AppendSync(kept, removed);
    db.AfterCommit([this, removed] {
        Erase(fCommitted, removed);
        if (fCommitted.empty())
            fFlushTimer.stop();
        Feed();
    });
}

void TSyncGlue::WriteBulk()
{
    // Emptied either way, and its room kept for the next rows of the bulk.
    const auto empty = qScopeGuard([this] { fBulkRows.clear(); });
    fSyncs.AppendSyncs(fBulkRows);
}

void TSyncGlue::EndBulk(TBulkEnd end)
{
    if (fBulk > 0)
        --fBulk;
    // The rows of a bulk being rolled back have no change to go with.
    if (end == TBulkEnd::Commit)
        WriteBulk();
    else
        fBulkRows.clear();
    fDM.Db().AfterCommit([this] { Feed(); });
}

void TSyncGlue::Feed()
{
    if (!fEngine || fFeeding || !fDM.Db().isOpen())
        return;
    // Inside another write's transaction the table shows rows that may
    // still be rolled back.
    if (fDM.Db().inTransaction()) {
        fFeedTimer.start(kFeedRetryMs);
        return;
    }
    fFeeding = true;
    int handed = 0;
    bool more = false;
    bool moreToNote = false;
    try {
        moreToNote = NoteNew();
        // A row goes out only once it is noted: the engine notes what it is
        // sent itself, and would note it twice.
        const auto send = [this, &handed](const TStoredSync& row) {
            fSentUpTo = row.Id;
            if (row.Id <= fResendUpTo)
                fEngine->SendCommand(SentAgain(row));
            else
                fEngine->SendCommand(row.Cmd);
            ++handed;
        };
        while (fEngine && !fNotedRows.empty() && handed < kFeedSlice && fEngine->PendingQueueCmd() < kFeedBound) {
            const TStoredSync row = std::move(fNotedRows.front());
            fNotedRows.pop_front();
            send(row);
            more = true;
        }
        while (fEngine && fNotedRows.empty() && fSentUpTo < fNotedUpTo && handed < kFeedSlice
            && fEngine->PendingQueueCmd() < kFeedBound) {
            const QList<TStoredSync> rows
                = fSyncs.LoadSyncsAfter(fSentUpTo, std::min(kFeedBound - fEngine->PendingQueueCmd(), kFeedSlice));
            if (rows.isEmpty())
                break;
            for (const TStoredSync& row : rows) {
                if (row.Id > fNotedUpTo)
                    break;
                send(row);
            }
            more = true;
        }
        if (fSentUpTo >= fNotedUpTo) {
            fNotedRows.clear();
            fNotedAllKept = true;
        }
    } catch (const std::exception& e) {
        fDM.Audit().AuditTrail(taDB, iError, kOutboxError.arg(QString::fromUtf8(e.what())));
        more = false;
        moreToNote = false;
    }
    fFeeding = false;
    // The rest follows on the next turn, or once the engine has room.
    if (moreToNote || (more && handed >= kFeedSlice))
        fFeedTimer.start(0);
    FlushIfDrained();
}

bool TSyncGlue::NoteNew()
{
    QList<TStoredSync> rows = fSyncs.LoadSyncsAfter(fNotedUpTo, kFeedSlice);
    for (TStoredSync& row : rows) {
        fNotedUpTo = row.Id;
        // A row of the last run keeps the document id it is given here.
        TStoredSync noted { row.Id, row.Id <= fResendUpTo ? SentAgain(row) : std::move(row.Cmd) };
        fEngine->NoteLocalChange(noted.Cmd);
        if (fNotedAllKept && fNotedRows.size() < kKeptNotedRows)
            fNotedRows.push_back(std::move(noted));
        else
            fNotedAllKept = false;
    }
    return rows.size() >= kFeedSlice;
}

// A row of the last run. One of an older program without a document id
// gets one now, kept in the row before the command leaves.
TSyncPayload TSyncGlue::SentAgain(const TStoredSync& row)
{
    TSyncPayload cmd = row.Cmd;
    cmd.SentBefore = true;
    if (cmd.DocID.isEmpty()) {
        cmd.DocID = fEngine->NewDocumentID();
        if (!cmd.DocID.isEmpty())
            fSyncs.SetDocId(row.Id, cmd);
    }
    return cmd;
}

// A committed command left in the table by a crash is sent once more with
// its document id: the service refuses to write it again, and the engine
// counts it as committed.
void TSyncGlue::OnCommitted(std::int64_t outboxNo)
{
    if (outboxNo <= 0)
        return;
    fCommitted.push_back(outboxNo);
    // A drain does not wait for the idle time once a slice is waiting: the
    // ids would pile up meanwhile.
    if (fCommitted.size() == static_cast<std::size_t>(kFlushSlice))
        fFlushTimer.start(0);
    else
        FlushIfDrained();
    if (!fFlushTimer.isActive())
        fFlushTimer.start(fDeps.CommittedFlushMs);
    // The engine has room again.
    if (!fFeeding && !fFeedTimer.isActive())
        fFeedTimer.start(0);
}

// Sent again after a crash under its old id, a command committed under its
// new one would meet the other document there once more and be committed a
// second time. Inside another write's transaction the new id would commit or
// roll back with that write: the engine asks again.
bool TSyncGlue::KeepRenewed(const QList<TSyncPayload>& renewed)
{
    TDatabase& db = fDM.Db();
    if (!db.isOpen() || db.inTransaction())
        return false;
    try {
        TTransaction tr(db);
        for (const TSyncPayload& cmd : renewed)
            if (cmd.OutboxNo > 0)
                fSyncs.SetDocId(cmd.OutboxNo, cmd);
        tr.commit();
        return true;
    } catch (const std::exception& e) {
        fDM.Audit().AuditTrail(taDB, iError, kOutboxError.arg(QString::fromUtf8(e.what())));
        return false;
    }
}

// Waiting only pays while the next change could take the rows with it, or
// while the drain goes on; once everything sent is committed and nothing
// more is to be sent, more rows than a change takes would need a commit of
// their own anyway.
void TSyncGlue::FlushIfDrained()
{
    if (fCommitted.size() > static_cast<std::size_t>(kRemovedWithChange) && !fFeeding && !fFeedTimer.isActive()
        && fNotedRows.empty() && fSentUpTo >= fNotedUpTo && fEngine && fEngine->PendingQueueCmd() == 0)
        fFlushTimer.start(0);
}

// Committed rows leave in slices, each one statement per few hundred ids in
// one transaction, so that no slice keeps the user waiting.
void TSyncGlue::FlushCommitted()
{
    if (fCommitted.empty() || !fDM.Db().isOpen())
        return;
    try {
        TDatabase& db = fDM.Db();
        const QList<std::int64_t> removed = Front(fCommitted, TSyncGlue::kFlushSlice);
        TTransaction tr(db);
        fSyncs.RemoveSyncs(removed);
        tr.commit();
        db.AfterCommit([this, removed] {
            Erase(fCommitted, removed);
            if (!fCommitted.empty())
                fFlushTimer.start(0);
        });
    } catch (const std::exception& e) {
        fDM.Audit().AuditTrail(taDB, iError, kOutboxError.arg(QString::fromUtf8(e.what())));
    }
}

// ---------------------------------------------------------------- callbacks

void TSyncGlue::OnAuthenticated(std::shared_ptr<IFirebaseAuthentication> auth)
{
    if (!fDM.fNewHLVersion.isEmpty()) {
        if (fDeps.ShowNewVersion)
            fDeps.ShowNewVersion(SyncGlueTexts::NewVersion.arg(fDM.fNewHLVersion));
        if (IMainWindow* mw = fStores.Context().MainWindow)
            mw->ToolBarMenuResize();
    } else if (fDM.fPendingVersionCheck) {
        if (fDeps.StartUpdateCheck)
            fDeps.StartUpdateCheck(std::move(auth));
        fDM.fPendingVersionCheck = false;
    }
}

void TSyncGlue::OnSyncError(TSyncOpCategory operation, const QString& msg)
{
    if (fDM.ApplicationTerminated)
        return;
    if (operation == TSyncOpCategory::OnError)
        fDM.Audit().AuditTrail(taCloud, iWarning, kSyncWarning.arg(msg));
    else
        fDM.Audit().AuditTrail(taCloud, iError, kSyncError.arg(SyncOpCategoryName(operation), msg));
}

void TSyncGlue::OnVersionCheck(bool newVersionAvailable, const QString& newVersionNumber, const QString& errorText)
{
    TControlStore& control = fDM.Control();
    const int spread = fDeps.RandomDay ? fDeps.RandomDay() : QRandomGenerator::global()->bounded(2);
    control.WriteControlInteger(kVersionCheck, QStringLiteral("NextCheck"), fDM.Clock().Today() + 2 + spread, csAll);
    if (newVersionNumber == QLatin1String("?"))
        fDM.Audit().AuditTrail(taCloud, iError, kVersionCheckError.arg(errorText));
    if (!newVersionAvailable)
        return;
    fDM.fNewHLVersion = newVersionNumber;
    control.WriteControlString(kVersionCheck, QStringLiteral("NewVersion"), newVersionNumber, csAll);
    if (fDeps.ShowNewVersion)
        fDeps.ShowNewVersion(SyncGlueTexts::NewVersion.arg(newVersionNumber));
    if (IMainWindow* mw = fStores.Context().MainWindow)
        mw->ToolBarMenuResize();
}

void TSyncGlue::DownloadNewHLVersion()
{
    fDM.Control().WriteControlString(kVersionCheck, QStringLiteral("NewVersion"), {}, csAll);
    if (fDeps.DownloadNewVersion)
        fDeps.DownloadNewVersion();
}

// ---------------------------------------------------------------- state

bool TSyncGlue::IsCloudSynchRunning() const
{
    return fEngine && fEngine->AuthState() == asLoggedIn && fEngine->IsStarted();
}

TCloudState TSyncGlue::GetCloudState() const
{
    if (fEngine) {
        switch (fEngine->AuthState()) {
        case asPending:
            return csAuthPending;
        case asFailed:
            return csAuthFailed;
        case asLoggedIn:
            return csAuthorized;
        }
        return csError;
    }
    if (!fValidUserEMail)
        return csNoEMail;
    if (fNoCloudProject)
        return csNoProject;
    return fDM.SystemID.isEmpty() ? csNoInstance : csError;
}

QString TSyncGlue::GetCloudStateStr() const
{
    switch (GetCloudState()) {
    case csNoInstance:
        return QStringLiteral("No valid identification");
    case csNoEMail:
        return QStringLiteral("No valid user name");
    case csAuthPending:
        return QStringLiteral("Connecting");
    case csAuthFailed:
        return QStringLiteral("No connection");
    case csAuthorized:
        return QStringLiteral("Connected with ") + QStringLiteral("Production");
    case csError:
        return QStringLiteral("Error in cloud synchronization");
    case csNoProject:
        return SyncGlueTexts::NoCloudProject;
    }
    return QStringLiteral("?");
}

QString TSyncGlue::GetCloudUser() const
{
    if (!fEngine || fEngine->AuthState() != asLoggedIn)
        return {};
    QString user = fEngine->UserInfo();
    if (fDM.DebugMode)
        user += QStringLiteral("\r\n\t") + fEngine->AuthUID();
    return user;
}

// ---------------------------------------------------------------- shut-down

QString TSyncGlue::LastJournalIdText() const
{
    return fEngine ? LastJournalIdToText(fEngine->LastUTCSynch()) : QString();
}

// Nothing to empty: the rows are the changes not yet in the cloud. With an
// engine the close keeps exactly those (StopAndStoreUnsent); without one, this
// run sent nothing, and the rows of an earlier run wait for a run that does.
void TSyncGlue::ClearSyncs() { }

// Every row the glue has not seen committed stays, whatever its id and
// whether or not the engine had it: the rows are the changes themselves, in
// the order of their commits. One the engine committed without saying so
// before it stopped goes out once more at the next start with its document
// id, which the cloud takes as committed. A command handed back without its
// row is stored anew behind them.
int TSyncGlue::StopAndStoreUnsent()
{
    if (!fEngine)
        return 0;
    fTimer.stop();
    fFlushTimer.stop();
    fFeedTimer.stop();
    QList<TSyncPayload> handedBack;
    fEngine->Stop([&handedBack](int, const TSyncPayload& payload) { handedBack.append(payload); });
    const QStringList ids = fEngine->LastUTCSynchIDs();
    DropEngine();
    if (!fDM.Db().isOpen())
        return 0;
    TTransaction tr(fDM.Db());
    fSyncs.RemoveSyncs(Front(fCommitted, fCommitted.size()));
    fCommitted.clear();
    QHash<std::int64_t, QString> docIds;
    for (const TStoredSync& row : fSyncs.LoadSyncs())
        docIds.insert(row.Id, row.Cmd.DocID);
    for (const TSyncPayload& payload : handedBack) {
        const auto row = docIds.constFind(payload.OutboxNo);
        if (row == docIds.constEnd())
            fSyncs.AppendSync(payload);
        else if (*row != payload.DocID && !payload.DocID.isEmpty())
            // The engine gave it its document id: the next start sends that one.
            fSyncs.SetDocId(payload.OutboxNo, payload);
    }
    fDM.Control().WriteControlString(kSynch, kLastJournalIds, ListToCommaText(ids), csAll);
    tr.commit();
    return fSyncs.CountSyncs();
}

QString TSyncGlue::StoredFBID() const { return fDM.Control().ReadControlString(kSynch, kFBID, {}, csAll); }

void TSyncGlue::DropEngine()
{
    // Received changes stop before the stores close.
    fEngine->SetReceiver(nullptr);
    fEngine->SetOnCommitted(nullptr);
    fEngine->SetOnRenewed(nullptr);
    fStores.SetSyncOutbox(nullptr);
    fEngine.reset();
    fNotedRows.clear();
    fNotedAllKept = true;
}

} // namespace hl
