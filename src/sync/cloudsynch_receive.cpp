// The receiving side of the engine: each received document is decoded once,
// as it comes in, into the change it carries (one of an operation not known
// here is reported in its place); that change decides, by the order of
// changes, what it does, and goes to the receiver together
// with the watermark, so that both are kept in one commit. The documents of a
// burst (those the listener already holds) share that commit. The watermark
// is the last consistent snapshot whose documents are all applied; the ids of
// the documents applied since are kept with it, so that a restart, which
// subscribes from shortly before it, applies none of them twice.
#include "cloud/firestoredatabase.h"
#include "cloud/helpers.h"
#include "crypto/symcrypto.h"
#include "platform/errortext.h"
#include "sync/cloudsynch.h"
#include "sync/synctexts.h"

#include <algorithm>
#include <cmath>

namespace hl {

namespace {

    constexpr double kMsPerDay = 86400000.0;
    // A document may claim a time this far beyond the local clock where the
    // service's own update time is not known.
    constexpr double kFutureToleranceMs = 10 * 60 * 1000.0;
    // Rounding of the two time stamps.
    constexpr double kSameTimeMs = 1.0;
    // Versions are pruned once per this many received documents.
    constexpr int kPruneEvery = 256;

    TSyncPayload PayloadOf(const TSyncDoc& doc)
    {
        TSyncPayload p;
        p.SyncOp = doc.SynchOp;
        p.PersSID = doc.PersSID;
        p.CostSID = doc.CostSID;
        p.CatSID = doc.CatSID;
        p.PI = doc.PI;
        p.PS = doc.GetPS();
        p.PF = doc.PF;
        return p;
    }

} // namespace

void TCloudSynchThread::SetReceiver(ISyncReceiver* receiver)
{
    fReceiver = receiver;
    fHeldStore = receiver ? receiver->HeldChangeStore() : nullptr;
    if (fHeldStore && !fHeldRestored) {
        fHeldRestored = true;
        RestoreHeld();
    }
}

void TCloudSynchThread::RestoreHeld()
{
    try {
        const QList<THeldChange> stored = fHeldStore->LoadHeldChanges();
        if (stored.isEmpty())
            return;
        // The commands of the last run are queued again by now: a record
        // still waiting for one keeps its change held back, any other takes it
        // (an own change committed later comes back and takes its record
        // again).
        QList<std::pair<THeldChange, TChangeOrder::TVerdict>> decided;
        for (const THeldChange& h : stored)
            decided.append({ h, fOrder.Admit(h.Change, h.Version) });
        const QList<THeldChange> held = fOrder.Held();
        IHeldChangeStore* store = fHeldStore;
        fReceiver->ReceiveInOneCommit({ LastUTCSynch(), LastUTCSynchIDs() }, [this, decided, held, store] {
            for (const auto& [h, verdict] : decided) {
                if (verdict == TChangeOrder::TVerdict::Apply)
                    Dispatch(h.Change, h.Version.DocID, uaGUIDelayed);
                else if (verdict == TChangeOrder::TVerdict::Older && fReceiver)
                    fReceiver->OnChangeNotApplied(h.Change, h.Version.DocID, TNotAppliedReason::Older);
            }
            store->StoreHeldChanges(held);
        });
        fHeldStored = fOrder.HeldRevision();
    } catch (const std::exception& e) {
        ReportError(TSyncOpCategory::OnSyncDocReceive, ErrorText(e));
    }
}

void TCloudSynchThread::OnChangedDocument(const IFirestoreDocumentPtr& received)
{
    // Stopping: nothing is applied, and the watermark stays where it is.
    if (fStopping)
        return;
    try {
        TSyncDoc doc;
        doc.SetCrypto(TSymmetricCrypto::GetSingletonIfUsed());
        doc.LoadObjectFromDocument(*received);
        // "Updated" is what the writer asked the service to set, and so the
        // service's commit time; a document claiming a later time (written
        // by hand, or before the rules forced the service's time) would move
        // the watermark past everything still to come. It is reported, not
        // applied, and does not move the watermark.
        const TDateTime server = received->UpdateTime(tzUTC);
        const TDateTime present = server > 0 ? server : TFirebaseHelpers::NowUTC() + kFutureToleranceMs / kMsPerDay;
        if (doc.UpdatedUTC() > present + kSameTimeMs / kMsPerDay)
            throw std::runtime_error(FormatText(QString::fromLatin1(SyncText::kUpdatedInFuture),
                { doc.SynclID(), FSCodeRFC3339DateTimeUTC(doc.UpdatedUTC()), FSCodeRFC3339DateTimeUTC(present) })
                                         .toStdString());
        fGathered.push_back({ {}, doc.Instance, doc.Created, doc.DBID, DecodeChange(PayloadOf(doc)),
            static_cast<int>(doc.SynchOp), { doc.UpdatedUTC(), doc.SynclID() } });
    } catch (const std::exception& e) {
        fGathered.push_back({ ErrorText(e), {}, {}, {}, {}, 0, {} });
    }
    // The rest of a burst follows at once: it goes into the same commit.
    const bool more = fDatabase && fDatabase->CheckListenerHasUnprocessedDocuments();
    if (more && static_cast<int>(fGathered.size()) < std::max(1, fTiming.MaxReceivedPerCommit)) {
        if (!fGatherTimer.isActive())
            fGatherTimer.start(std::max(0, fTiming.ReceiveGatherMs));
        return;
    }
    ApplyReceived();
}

void TCloudSynchThread::OnSnapshot(TDateTime readTimeUTC)
{
    if (fStopping || readTimeUTC <= fLastUTCSynch)
        return;
    // A newer snapshot covers what an older one still pending does.
    fSnapshotPending = std::max(fSnapshotPending, readTimeUTC);
    fSnapshotCovers = fGathered.size();
    ApplyReceived();
}

void TCloudSynchThread::ApplyReceived()
{
    fGatherTimer.stop();
    if ((fGathered.empty() && fSnapshotPending <= 0) || fStopping)
        return;
    if (ReceiverMustWait()) {
        // Another write's transaction is open (an import): what is received
        // now would commit or roll back with it. Its end, by commit or by
        // rollback, is not announced, so the engine looks again; nothing
        // overtakes the gathered documents meanwhile.
        fGatherTimer.start(std::max(1, fTiming.RetryPauseMs));
        return;
    }
    const std::size_t limit = static_cast<std::size_t>(std::max(1, fTiming.MaxReceivedPerCommit));
    do {
        const std::size_t n = std::min(limit, fGathered.size());
        std::vector<TReceivedDoc> batch(std::make_move_iterator(fGathered.begin()),
            std::make_move_iterator(fGathered.begin() + static_cast<std::ptrdiff_t>(n)));
        fGathered.erase(fGathered.begin(), fGathered.begin() + static_cast<std::ptrdiff_t>(n));
        // The snapshot goes with the batch that applies its last document.
        TDateTime snapshot = 0;
        if (fSnapshotPending > 0 && fSnapshotCovers <= n) {
            snapshot = fSnapshotPending;
            fSnapshotPending = 0;
            fSnapshotCovers = 0;
        } else if (fSnapshotPending > 0) {
            fSnapshotCovers -= n;
        }
        ApplyBatch(batch, !fGathered.empty(), snapshot);
    } while (!fGathered.empty() && !fStopping);
}

void TCloudSynchThread::ApplyBatch(const std::vector<TReceivedDoc>& batch, bool moreGathered, TDateTime snapshotUTC)
{
    const TDateTime lastBefore = fLastUTCSynch;
    const QHash<QString, TDateTime> idsBefore = fAppliedIDs;
    try {
        const bool more = moreGathered || (fDatabase && fDatabase->CheckListenerHasUnprocessedDocuments());
        std::vector<std::function<void()>> applies;
        int changes = 0;
        for (std::size_t i = 0; i < batch.size(); ++i) {
            const TReceivedDoc& doc = batch[i];
            // An unreadable document leaves the watermark where it is.
            if (!doc.Error.isEmpty()) {
                applies.push_back([this, error = doc.Error] { ReportError(TSyncOpCategory::OnSyncDocReceive, error); });
                continue;
            }
            // Seen before (before the last restart, inside the subscription's
            // margin, or once more after the listener resumed its session):
            // only its place in the order counts. An own document that a
            // change sent again after a restart waits for still decides for
            // it, or every later change of the record would wait for good.
            if (fAppliedIDs.contains(doc.Version.DocID) && !AwaitedOwn(doc)) {
                if (doc.Change)
                    fOrder.Seen(*doc.Change, doc.Version);
                continue;
            }
            applies.push_back(ReceivedChange(doc, i + 1 < batch.size() || more));
            NoteApplied(doc.Version.DocID, doc.Version.UTC);
            ++changes;
        }
        const bool moved = snapshotUTC > fLastUTCSynch;
        if (moved)
            MoveWatermark(snapshotUTC);
        const int heldRevision = fOrder.HeldRevision();
        const bool storeHeld = fHeldStore && heldRevision != fHeldStored;
        const auto applyAll = [this, &applies, storeHeld] {
            for (const auto& apply : applies)
                if (apply)
                    apply();
            // What is held back now is kept with the watermark that passes it.
            if (storeHeld)
                fHeldStore->StoreHeldChanges(fOrder.Held());
        };
        // Only reports: no commit. Held-back changes that moved are stored in
        // one, as with any other batch.
        if (changes == 0 && !storeHeld && !moved) {
            applyAll();
            return;
        }
        const TReceiveMark mark { LastUTCSynch(), LastUTCSynchIDs() };
        if (fReceiver)
            fReceiver->ReceiveInOneCommit(mark, applyAll);
        else
            applyAll();
        if (fHeldStore)
            fHeldStored = heldRevision;
        fReceivedSincePrune += changes;
        if (fReceivedSincePrune >= kPruneEvery) {
            fReceivedSincePrune = 0;
            fOrder.ForgetBefore(fLastUTCSynch - 2 * fTiming.SubscribeMarginMs / kMsPerDay);
        }
    } catch (const std::exception& e) {
        fLastUTCSynch = lastBefore;
        fAppliedIDs = idsBefore;
        ReportError(TSyncOpCategory::OnSyncDocReceive, ErrorText(e));
    }
}

bool TCloudSynchThread::IsOwn(const TReceivedDoc& doc) const
{
    const QString uid = AuthUID();
    return doc.Instance == fIdentity.InstanceID && !uid.isEmpty() && doc.Author == uid;
}

bool TCloudSynchThread::AwaitedOwn(const TReceivedDoc& doc) const
{
    return IsOwn(doc) && doc.Change && fOrder.Awaits(*doc.Change, doc.Version.DocID);
}

std::function<void()> TCloudSynchThread::ReceivedChange(const TReceivedDoc& doc, bool moreFollow)
{
    const TChangeVersion& version = doc.Version;
    if (IsOwn(doc)) {
        if (!doc.Change)
            return {};
        // An own change came back: it now has its place in the order, and a
        // change held back behind it may turn out to be the later one.
        const TChangeOrder::TReturn r = fOrder.Returned(*doc.Change, version);
        if (!r.Apply && !r.Dropped)
            return {};
        return [this, r] {
            if (r.Dropped && fReceiver)
                fReceiver->OnChangeNotApplied(r.Dropped->Change, r.Dropped->Version.DocID, TNotAppliedReason::Older);
            if (r.Apply)
                Dispatch(r.Apply->Change, r.Apply->Version.DocID, uaGUI);
        };
    }
    // Reported when the change is applied, so that reports keep the order
    // of the documents.
    QString idReport;
    if (doc.DBID != fIdentity.DatabaseID) {
        if (fIdentity.DatabaseID.isEmpty()) {
            {
                std::lock_guard lock(fLock);
                fIdentity.DatabaseID = doc.DBID;
            }
            idReport = FormatText(QString::fromLatin1(SyncText::kNoDatabaseID), { doc.DBID });
        } else {
            idReport
                = FormatText(QString::fromLatin1(SyncText::kDatabaseIDMismatch), { fIdentity.DatabaseID, doc.DBID });
        }
    }
    TDBUpdateAction action = uaGUI;
    if (moreFollow) {
        action = uaGUIDelayed;
        ++fUpdatedDelayed;
    } else {
        ++fUpdatedGUI;
    }
    const QString origin = version.DocID;
    std::function<void()> effect;
    if (!doc.Change) {
        // Reported in its place, as its change would have been applied.
        effect = [this, op = doc.Op] {
            ReportError(
                TSyncOpCategory::OnError, FormatText(QString::fromLatin1(SyncText::kUnsupportedSyncOp), { op }));
        };
    } else {
        const TSyncChange& change = *doc.Change;
        switch (fOrder.Admit(change, version)) {
        case TChangeOrder::TVerdict::Apply:
            effect = [this, change, origin, action] { Dispatch(change, origin, action); };
            break;
        case TChangeOrder::TVerdict::Older:
            effect = [this, change, origin] {
                if (fReceiver)
                    fReceiver->OnChangeNotApplied(change, origin, TNotAppliedReason::Older);
            };
            break;
        case TChangeOrder::TVerdict::HeldBack:
            effect = [this, change, origin] {
                if (fReceiver)
                    fReceiver->OnChangeNotApplied(change, origin, TNotAppliedReason::HeldBack);
            };
            break;
        }
    }
    if (idReport.isEmpty())
        return effect;
    return [this, idReport, effect] {
        ReportError(TSyncOpCategory::OnError, idReport);
        if (effect)
            effect();
    };
}

void TCloudSynchThread::NoteApplied(const QString& docID, TDateTime updatedUTC)
{
    // Below the margin a restart's subscription does not reach.
    if (updatedUTC >= fLastUTCSynch - fTiming.SubscribeMarginMs / kMsPerDay)
        fAppliedIDs.insert(docID, updatedUTC);
}

void TCloudSynchThread::MoveWatermark(TDateTime snapshotUTC)
{
    if (snapshotUTC > fLastUTCSynch)
        fLastUTCSynch = snapshotUTC;
    const TDateTime keepFrom = fLastUTCSynch - fTiming.SubscribeMarginMs / kMsPerDay;
    for (auto it = fAppliedIDs.begin(); it != fAppliedIDs.end();)
        it = it.value() < keepFrom ? fAppliedIDs.erase(it) : std::next(it);
}

void TCloudSynchThread::OwnDocumentFound(const TSyncPayload& command, const TChangeVersion& version)
{
    const std::optional<TSyncChange> change = DecodeChange(command);
    if (fStopping || (fAppliedIDs.contains(version.DocID) && !(change && fOrder.Awaits(*change, version.DocID))))
        return;
    // Kept as applied near the watermark, so that its echo, if the
    // subscription still brings it, only confirms its place.
    NoteApplied(version.DocID, version.UTC);
    TReceivedDoc doc;
    doc.Instance = fIdentity.InstanceID;
    doc.Author = AuthUID();
    doc.DBID = fIdentity.DatabaseID;
    doc.Change = change;
    doc.Op = static_cast<int>(command.SyncOp);
    doc.Version = version;
    CommitEffect(ReceivedChange(doc, false));
}

void TCloudSynchThread::CommitEffect(const std::function<void()>& effect)
{
    const int heldRevision = fOrder.HeldRevision();
    const bool storeHeld = fHeldStore && heldRevision != fHeldStored;
    if (!effect && !storeHeld)
        return;
    try {
        const auto apply = [this, &effect, storeHeld] {
            if (effect)
                effect();
            if (storeHeld)
                fHeldStore->StoreHeldChanges(fOrder.Held());
        };
        if (fReceiver)
            fReceiver->ReceiveInOneCommit({ LastUTCSynch(), LastUTCSynchIDs() }, apply);
        else
            apply();
        if (fHeldStore)
            fHeldStored = heldRevision;
    } catch (const std::exception& e) {
        ReportError(TSyncOpCategory::OnSyncDocReceive, ErrorText(e));
    }
}

bool TCloudSynchThread::Dispatch(const TSyncChange& change, const QString& origin, TDBUpdateAction action)
{
    if (!fReceiver || !fReceiver->OnReceived(change, origin, action))
        return false;
    // The alternatives stand in the order of the operations.
    ++UpdatedCounter(static_cast<TSynchOp>(change.index()));
    return true;
}

int& TCloudSynchThread::UpdatedCounter(TSynchOp op)
{
    switch (op) {
    case soInsertJournal:
    case soDeleteJournal:
        return fUpdatedJournals;
    case soInsertOrUpdateExpense:
    case soDeleteExpense:
        return fUpdatedExpenses;
    case soInsertOrUpdatePersonel:
    case soDeletePersonel:
    case soExchangePersIds:
        return fUpdatedPersonel;
    case soInsertOrUpdateCat:
    case soDeleteCat:
    case soExchangeCatIds:
        return fUpdatedCat;
    case soInsertOrUpdateCost:
    case soDeleteCost:
        return fUpdatedCost;
    case soInsertOrUpdateCostGroup:
    case soDeleteCostGroup:
        return fUpdatedCostGrp;
    case soInsertOrUpdatePTime:
    case soDeletePTime:
    case soInsertUpdateDeleteSTime:
        return fUpdatedPSTime;
    case soUpdateControl:
        break;
    }
    return fUpdatedControl;
}

} // namespace hl
