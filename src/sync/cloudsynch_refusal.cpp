// A commit the service refuses while it answers reads: the rules (a text
// beyond their size, a malformed field) refuse a document of it, not the
// session. A session the rules refuse (a user who is not a member) cannot
// read either, so its commands stay queued and are tried again, as the listen
// side keeps trying; a refused document, written again and again, would hold
// every later change behind it for good.
//
// A commit refused because a document of it exists already was written
// before (its answer lost, or an earlier run's), unless the document is not
// the command's own: then the command goes out again under a new id, once
// whoever keeps the command (the outbox row) keeps that id.
#include "sync/cloudsynch.h"

#include "cloud/firestoredatabase.h"
#include "cloud/helpers.h"
#include "crypto/symcrypto.h"
#include "sync/synctexts.h"

#include <QMetaObject>
#include <QPointer>

#include <algorithm>
#include <stdexcept>

namespace hl {

namespace {

    const QString kUpdated = QString::fromLatin1(SyncText::kUpdatedField);

    // The audit entry of a change whose document id another document took.
    constexpr const char* kIdTakenByAnother
        = "The sync document %s was written before by user %s of installation %s with other content, "
          "not by the change %s: the change is sent again as %s";

    // Times the one command left is refused on its own before it is given up.
    constexpr int kRefusalsAlone = 3;

    // A request refused for what it carries (the rules, or a malformed or
    // oversized document), as against one the service could not serve now
    // (which is tried again however often it fails): by the answer's status,
    // or, where an error came without one, by the service's words.
    bool IsRefusal(int status, const QString& msg)
    {
        if (status != 0)
            return status == 400 || status == 403 || status == 413;
        static const char* const kWords[]
            = { "permission", "invalid_argument", "invalid argument", "exceeds", "for 'create'", "too large" };
        for (const char* word : kWords)
            if (msg.contains(QLatin1String(word), Qt::CaseInsensitive))
                return true;
        return false;
    }

} // namespace

bool TCloudSynchThread::NarrowRefusal(int status, const QString& msg)
{
    if (!IsRefusal(status, msg))
        return false;
    if (fProcessing.size() > 1) {
        // The younger half goes back to the front of the queue, in order.
        std::lock_guard lock(fLock);
        const std::size_t keep = fProcessing.size() / 2;
        // Counted again when they are taken again.
        fTotalProcessed -= static_cast<int>(fProcessing.size() - keep);
        for (std::size_t i = fProcessing.size(); i > keep; --i)
            fQueue.push_front(std::move(fProcessing[i - 1]));
        fProcessing.resize(keep);
        return true;
    }
    if (fProcessing.empty() || ++fRefusedAlone < kRefusalsAlone)
        return false;
    fRefusedAlone = 0;
    const TSyncPayload change = fProcessing.front()->Payload();
    {
        std::lock_guard lock(fLock);
        fProcessing.clear();
    }
    QPointer<TCloudSynchThread> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, change, msg] {
            if (self && !self->fStopped)
                self->CommandRefused(change, msg);
        },
        Qt::QueuedConnection);
    return true;
}

void TCloudSynchThread::CommandRefused(const TSyncPayload& change, const QString& msg)
{
    ReportError(TSyncOpCategory::OnSyncDocReceive,
        FormatText(QString::fromLatin1(SyncText::kCommandRefused), { ChangeAsText(change), msg }));
    // The record waited for this change's document, which will never come.
    if (const std::optional<THeldChange> held = fOrder.Abandoned(change))
        CommitEffect([this, h = *held] { Dispatch(h.Change, h.Version.DocID, uaGUI); });
    // Its outbox row goes: sent again it would only be refused again.
    if (change.OutboxNo != 0 && fOnCommitted)
        fOnCommitted(change.OutboxNo);
}

bool TCloudSynchThread::DropCommittedBefore()
{
    std::vector<std::pair<TSyncPayload, TChangeVersion>> found;
    // Documents another wrote at a command's id: the command, sent again
    // under a new id, and who wrote the document.
    std::vector<TIdClash> clashes;
    // Per command: the command to send in its place where another document
    // took its id, and whether it was written before.
    std::vector<std::unique_ptr<TSyncCmd>> replaced(fProcessing.size());
    std::vector<bool> written(fProcessing.size(), false);
    for (std::size_t i = 0; i < fProcessing.size(); ++i) {
        const TSyncCmd& cmd = *fProcessing[i];
        const TSyncDoc& doc = cmd.SyncDoc();
        IFirestoreDocumentsPtr docs = fDatabase->GetSynchronous(TSyncDoc::DBPath(fIdentity.LicId, cmd.Payload().DocID));
        if (!docs || docs->Count() == 0)
            continue;
        const IFirestoreDocumentPtr stored = docs->Document(0);
        TSyncDoc there;
        there.SetCrypto(TSymmetricCrypto::GetSingletonIfUsed());
        bool own = false;
        try {
            there.LoadObjectFromDocument(*stored);
            own = there.IsCommitOf(doc);
        } catch (const std::exception&) {
            // Not readable with this installation's key: not its own.
        }
        if (own) {
            TDateTime updated = stored->GetTimeStampValueDef(kUpdated, 0, tzUTC);
            if (const TDateTime server = stored->UpdateTime(tzUTC); server > 0 && (updated <= 0 || updated > server))
                updated = server;
            found.emplace_back(cmd.Payload(), TChangeVersion { updated, doc.SynclID() });
            written[i] = true;
            continue;
        }
        // Another member's document (or another change) at this id: counted
        // as this change's commit, the change would exist nowhere.
        TSyncPayload renamed = cmd.Payload();
        renamed.DocID = RenewedSyncID(renamed.DocID);
        TSyncIdentity identity;
        {
            std::lock_guard lock(fLock);
            identity = fIdentity;
        }
        replaced[i] = TSyncCmd::FromPayload(renamed, identity, *fDatabase, renamed.DocID);
        replaced[i]->SyncDoc().SetCrypto(TSymmetricCrypto::GetSingletonIfUsed());
        replaced[i]->SyncDoc().Created = doc.Created;
        clashes.push_back({ cmd.Payload(), renamed.DocID, there.Created, there.Instance });
    }
    if (found.empty() && clashes.empty())
        return false;
    // A command committed under its new id and then sent again under its old
    // one (after a crash) would meet the other document once more and be
    // committed a second time.
    if (!clashes.empty() && !KeepRenewedIds(clashes))
        throw std::runtime_error(SyncText::kStopped);
    {
        // Stop reads the commands being written under the lock: it hands
        // back either these, with their new ids, or the commands as they
        // were, and then none of them is sent.
        std::lock_guard lock(fLock);
        if (fTerminated)
            throw std::runtime_error(SyncText::kStopped);
        std::vector<std::unique_ptr<TSyncCmd>> rest;
        for (std::size_t i = 0; i < fProcessing.size(); ++i)
            if (replaced[i])
                rest.push_back(std::move(replaced[i]));
            else if (!written[i])
                rest.push_back(std::move(fProcessing[i]));
        fProcessing = std::move(rest);
    }
    QList<std::int64_t> committed;
    for (const auto& [payload, version] : found)
        if (payload.OutboxNo != 0)
            committed << payload.OutboxNo;
    QPointer<TCloudSynchThread> self(this);
    QMetaObject::invokeMethod(
        this,
        [self, found, committed] {
            if (!self || self->fStopped)
                return;
            for (const auto& [payload, version] : found)
                self->OwnDocumentFound(payload, version);
            if (self->fOnCommitted)
                for (std::int64_t no : committed)
                    self->fOnCommitted(no);
        },
        Qt::QueuedConnection);
    return true;
}

bool TCloudSynchThread::KeepRenewedIds(const std::vector<TIdClash>& clashes)
{
    int pauseMs = fTiming.RetryPauseMs;
    while (!WaitForGuiThread([this, clashes] { return IdsTakenByAnother(clashes); })) {
        if (!Pause(pauseMs))
            return false;
        pauseMs = std::min(2 * pauseMs, std::max(fTiming.RetryPauseMs, fTiming.RetryPauseMaxMs));
    }
    return true;
}

bool TCloudSynchThread::IdsTakenByAnother(const std::vector<TIdClash>& clashes)
{
    if (fOnRenewed) {
        QList<TSyncPayload> renewed;
        for (const TIdClash& clash : clashes) {
            renewed << clash.Change;
            renewed.last().DocID = clash.NewDocID;
        }
        if (!fOnRenewed(renewed))
            return false;
    }
    for (const TIdClash& clash : clashes) {
        // The record now waits for the new document; the old id will never
        // bring its change back.
        fOrder.Renamed(clash.Change, clash.NewDocID);
        ReportError(TSyncOpCategory::OnError,
            FormatText(QString::fromLatin1(kIdTakenByAnother),
                { clash.Change.DocID, clash.Author, clash.Instance, ChangeAsText(clash.Change), clash.NewDocID }));
    }
    return true;
}

} // namespace hl
