// The receiving side of the engine: each received document decides, by the
// order of changes, what its change does, and goes to the receiver together
// with the watermark it reaches, so that both are kept in one commit. The
// documents of a burst (those the listener already holds) share that commit.
#include "cloud/firestoredatabase.h"
#include "cloud/helpers.h"
#include "crypto/symcrypto.h"
#include "sync/cloudsynch.h"
#include "sync/synctexts.h"

#include <algorithm>
#include <cmath>

namespace hl {

namespace {

    constexpr double kMsPerDay = 86400000.0;
    // Versions are pruned once per this many received documents.
    constexpr int kPruneEvery = 256;

    QString ErrorText(const std::exception& e)
    {
        if (const auto* c = dynamic_cast<const ECloudError*>(&e))
            return c->Message();
        return QString::fromUtf8(e.what());
    }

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

void TCloudSynchThread::OnChangedDocument(const IFirestoreDocumentPtr& received)
{
    // Stopping: nothing is applied, and the watermark stays where it is.
    if (fStopping)
        return;
    try {
        TSyncDoc doc;
        doc.SetCrypto(TSymmetricCrypto::GetSingletonIfUsed());
        doc.LoadObjectFromDocument(*received);
        fGathered.push_back({ {}, doc.Instance, doc.DBID, PayloadOf(doc), { doc.UpdatedUTC(), doc.SynclID() } });
    } catch (const std::exception& e) {
        fGathered.push_back({ ErrorText(e), {}, {}, {}, {} });
    }
    // The rest of a burst follows at once: it goes into the same commit.
    const bool more = fDatabase && fDatabase->CheckListenerHasUnprocessedDocuments();
    if (more && static_cast<int>(fGathered.size()) < std::max(1, fTiming.MaxReceivedPerCommit)) {
        if (!fGatherTimer.isActive())
            fGatherTimer.start();
        return;
    }
    ApplyReceived();
}

void TCloudSynchThread::ApplyReceived()
{
    fGatherTimer.stop();
    std::vector<TReceivedDoc> batch;
    batch.swap(fGathered);
    if (batch.empty() || fStopping)
        return;
    const TDateTime lastBefore = fLastUTCSynch;
    const QHash<QString, TDateTime> idsBefore = fAppliedIDs;
    try {
        const bool listenerHasMore = fDatabase && fDatabase->CheckListenerHasUnprocessedDocuments();
        std::vector<std::function<void()>> applies;
        int changes = 0;
        for (std::size_t i = 0; i < batch.size(); ++i) {
            const TReceivedDoc& doc = batch[i];
            // An unreadable document leaves the watermark where it is.
            if (!doc.Error.isEmpty()) {
                applies.push_back([this, error = doc.Error] { ReportError(TSyncOpCategory::OnSyncDocReceive, error); });
                continue;
            }
            // Seen before the last restart, inside the subscription's margin:
            // only its place in the order counts.
            if (fAppliedIDs.contains(doc.Version.DocID)) {
                fOrder.Seen(doc.Change, doc.Version);
                continue;
            }
            applies.push_back(ReceivedChange(doc, i + 1 < batch.size() || listenerHasMore));
            AdvanceWatermark(doc.Version.DocID, doc.Version.UTC);
            ++changes;
        }
        const auto applyAll = [&applies] {
            for (const auto& apply : applies)
                if (apply)
                    apply();
        };
        if (changes == 0) {
            applyAll();
            return;
        }
        const TReceiveMark mark { LastUTCSynch(), LastUTCSynchIDs() };
        if (fReceiver)
            fReceiver->ReceiveInOneCommit(mark, applyAll);
        else
            applyAll();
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

std::function<void()> TCloudSynchThread::ReceivedChange(const TReceivedDoc& doc, bool moreFollow)
{
    const TSyncPayload& change = doc.Change;
    const TChangeVersion& version = doc.Version;
    if (doc.Instance == fIdentity.InstanceID) {
        // An own change came back: it now has its place in the order, and a
        // change held back behind it may turn out to be the later one.
        const std::optional<THeldChange> held = fOrder.Returned(change, version);
        if (!held)
            return {};
        return [this, h = *held] { Dispatch(h.Change, h.Version.DocID, uaGUI); };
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
            idReport = FormatText(
                QString::fromLatin1(SyncText::kDatabaseIDMismatch), { fIdentity.DatabaseID, doc.DBID });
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
    if (idReport.isEmpty())
        return effect;
    return [this, idReport, effect] {
        ReportError(TSyncOpCategory::OnError, idReport);
        if (effect)
            effect();
    };
}

void TCloudSynchThread::AdvanceWatermark(const QString& docID, TDateTime updatedUTC)
{
    // A late commit may carry an older time than what was already seen: the
    // watermark never goes back.
    if (updatedUTC > fLastUTCSynch)
        fLastUTCSynch = updatedUTC;
    const TDateTime keepFrom = fLastUTCSynch - fTiming.SubscribeMarginMs / kMsPerDay;
    for (auto it = fAppliedIDs.begin(); it != fAppliedIDs.end();)
        it = it.value() < keepFrom ? fAppliedIDs.erase(it) : std::next(it);
    if (updatedUTC >= keepFrom)
        fAppliedIDs.insert(docID, updatedUTC);
}

bool TCloudSynchThread::Dispatch(const TSyncPayload& doc, const QString& origin, TDBUpdateAction action)
{
    const int op = static_cast<int>(doc.SyncOp);
    if (op < soInsertJournal || op > soUpdateControl) {
        ReportError(TSyncOpCategory::OnError, FormatText(QString::fromLatin1(SyncText::kUnsupportedSyncOp), { op }));
        return false;
    }
    ISyncReceiver* r = fReceiver;
    if (!r)
        return false;
    const TPI& pi = doc.PI;
    const TPS& ps = doc.PS;
    bool applied = false;
    int* counter = nullptr;
    switch (doc.SyncOp) {
    case soInsertJournal:
        applied
            = r->OnInsertInJournal(doc.PersSID, doc.CostSID, pi[0], pi[1], pi[2], ps[0], origin, doc.CatSID, action);
        counter = &fUpdatedJournals;
        break;
    case soDeleteJournal:
        applied = r->OnDeleteFromJournal(doc.PersSID, pi[0], pi[1], origin, action);
        counter = &fUpdatedJournals;
        break;
    case soInsertOrUpdateExpense:
        applied = r->OnInsertOrUpdateExpense(
            doc.PersSID, doc.CostSID, pi[0], pi[2], pi[1], ps[0], pi[3], pi[4], pi[5], doc.PF, ps[1], origin, action);
        counter = &fUpdatedExpenses;
        break;
    case soDeleteExpense:
        applied = r->OnDeleteExpense(doc.PersSID, doc.CostSID, pi[0], pi[2], pi[1], origin, action);
        counter = &fUpdatedExpenses;
        break;
    case soInsertOrUpdatePersonel:
        applied = r->OnInsertOrUpdatePersonel(
            doc.PersSID, ps[0], ps[1], ps[2], ps[3], ps[4], pi[0], pi[1], pi[2], pi[3], origin, action);
        counter = &fUpdatedPersonel;
        break;
    case soDeletePersonel:
        applied = r->OnDeletePersonel(doc.PersSID, origin, action);
        counter = &fUpdatedPersonel;
        break;
    case soInsertOrUpdateCat:
        applied = r->OnInsertOrUpdateCat(doc.CatSID, ps[0], ps[1], pi[0], origin, action);
        counter = &fUpdatedCat;
        break;
    case soDeleteCat:
        applied = r->OnDeleteCat(doc.CatSID, origin, action);
        counter = &fUpdatedCat;
        break;
    case soInsertOrUpdateCost:
        // Texts: name, group SID, group path, address.
        applied = r->OnInsertOrUpdateCost(doc.CostSID, ps[1], ps[0], pi[2], pi[1], pi[0], ps[2], ps[3], origin, action);
        counter = &fUpdatedCost;
        break;
    case soDeleteCost:
        applied = r->OnDeleteCost(doc.CostSID, origin, action);
        counter = &fUpdatedCost;
        break;
    case soInsertOrUpdateCostGroup:
        // Texts: name, group SID, group path, parent SID.
        applied = r->OnInsertOrUpdateCostGroup(ps[1], ps[0], ps[3], ps[2], pi[0], origin, action);
        counter = &fUpdatedCostGrp;
        break;
    case soDeleteCostGroup:
        applied = r->OnDeleteCostGroup(ps[1], ps[0], origin, action);
        counter = &fUpdatedCostGrp;
        break;
    case soExchangeCatIds:
        applied = r->OnExchangeCatIds(doc.CatSID, doc.CostSID, pi[0], pi[1], origin, action);
        counter = &fUpdatedCat;
        break;
    case soExchangePersIds:
        applied = r->OnExchangePersIds(doc.PersSID, doc.CostSID, pi[3], pi[1], origin, action);
        counter = &fUpdatedPersonel;
        break;
    case soInsertOrUpdatePTime: {
        // Day6 travels in the real slot as a whole number.
        const std::array<int, 7> days { pi[0], pi[1], pi[2], pi[3], pi[4], pi[5],
            static_cast<int>(std::nearbyint(doc.PF)) };
        applied = r->OnInsertOrUpdatePTime(doc.PersSID, days, origin, action);
        counter = &fUpdatedPSTime;
        break;
    }
    case soDeletePTime:
        applied = r->OnDeletePTime(doc.PersSID, origin, action);
        counter = &fUpdatedPSTime;
        break;
    case soInsertUpdateDeleteSTime:
        applied = r->OnInsertUpdateDeleteSTime(doc.PersSID, pi[0], pi[1], origin, action);
        counter = &fUpdatedPSTime;
        break;
    case soUpdateControl:
        applied = r->OnUpdateControl(ps[0], ps[1], ps[2], origin, action);
        counter = &fUpdatedControl;
        break;
    }
    if (applied && counter)
        ++*counter;
    return applied;
}

} // namespace hl
