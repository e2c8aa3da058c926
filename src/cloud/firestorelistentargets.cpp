// The listen channel's targets as the server reports them: added, reset,
// current and removed, the documents a reset leaves out, and the consistent
// snapshots each target reaches.
#include "cloud/firestorelisten.h"

#include <algorithm>

namespace hl {

// An empty list stands for every target of this listener; a non-empty list is returned unchanged,
// even if it holds IDs this listener does not have.
std::vector<quint32> TFSListenerThread::TargetsOf(const std::vector<quint32>& TargetIds) const
{
    if (!TargetIds.empty())
        return TargetIds;
    std::vector<quint32> all;
    for (const TTarget& t : fTargets)
        all.push_back(t.TargetID);
    return all;
}

// The pointer points into fTargets and stays valid only while that vector is not resized.
TTarget* TFSListenerThread::FindTarget(quint32 TargetID)
{
    auto it = std::find_if(
        fTargets.begin(), fTargets.end(), [TargetID](const TTarget& t) { return t.TargetID == TargetID; });
    return it == fTargets.end() ? nullptr : &*it;
}

// Dropping the name from Known keeps a later reset from reporting the same deletion again. A read
// time of 0 or less is replaced by the current local time.
void TFSListenerThread::DeliverDeleted(TTarget& Target, const QString& DocumentName, TDateTime ReadTimeUTC)
{
    fTargetDocs[Target.TargetID].Known.erase(DocumentName);
    const TDateTime time = ReadTimeUTC > 0 ? FSForZone(ReadTimeUTC, tzLocalTime) : TFirebaseHelpers::NowLocal();
    if (Target.OnDeletedDoc)
        Deliver([cb = Target.OnDeletedDoc, DocumentName, time] { cb(DocumentName, time); }, false);
}

void TFSListenerThread::DocumentDeleted(
    const QString& DocumentName, TDateTime ReadTimeUTC, const std::vector<quint32>& TargetIds)
{
    for (const quint32 id : TargetIds)
        if (TTarget* target = FindTarget(id))
            DeliverDeleted(*target, DocumentName, ReadTimeUTC);
}

// A reset clears Seen so that the documents resent afterwards can be collected; TargetCurrent
// later compares them against Known.
void TFSListenerThread::TargetReset(const std::vector<quint32>& TargetIds)
{
    ConfirmIfAdded();
    for (const quint32 id : TargetsOf(TargetIds)) {
        TTargetDocs& docs = fTargetDocs[id];
        docs.Resetting = true;
        docs.Current = false;
        docs.Seen.clear();
    }
}

// Only IDs of this listener's own targets count. Each one loses its current state until the server
// marks it current again.
void TFSListenerThread::TargetAdded(const std::vector<quint32>& TargetIds)
{
    for (const quint32 id : TargetsOf(TargetIds))
        if (FindTarget(id)) {
            fTargetDocs[id].Current = false;
            fAddedPending = true;
        }
}

void TFSListenerThread::TargetRemoved(const std::vector<quint32>& TargetIds)
{
    fAddedPending = false;
    for (const quint32 id : TargetsOf(TargetIds))
        fTargetDocs[id].Current = false;
}

// Only targets already marked current get a snapshot; the others wait for TargetCurrent.
void TFSListenerThread::ConsistentAt(const std::vector<quint32>& TargetIds, TDateTime ReadTimeUTC)
{
    ConfirmIfAdded();
    for (const quint32 id : TargetsOf(TargetIds))
        if (fTargetDocs[id].Current)
            DeliverSnapshot(id, ReadTimeUTC);
}

// Example: the last snapshot was at 10. A read time of 10 is dropped, 11 is delivered, and 11
// becomes the new floor.
void TFSListenerThread::DeliverSnapshot(quint32 TargetID, TDateTime ReadTimeUTC)
{
    TTargetDocs& docs = fTargetDocs[TargetID];
    const TTarget* target = FindTarget(TargetID);
    // Read times only grow within a stream; one not past the last is news
    // to nobody.
    if (!target || ReadTimeUTC <= docs.Snapshot || fStopWaiting)
        return;
    docs.Snapshot = ReadTimeUTC;
    // Queued behind the changes that lead up to it.
    if (target->OnSnapshot)
        Deliver([cb = target->OnSnapshot, ReadTimeUTC] { cb(ReadTimeUTC); }, false);
}

// Marks each of this listener's targets current. A target ending a reset reports as deleted each
// Known document not Seen since the reset. Example: Known {a,b,c} and Seen {a,c} deliver a
// deletion of b.
void TFSListenerThread::TargetCurrent(const std::vector<quint32>& TargetIds, TDateTime ReadTimeUTC)
{
    bool ours = false;
    for (const quint32 id : TargetsOf(TargetIds)) {
        if (!FindTarget(id))
            continue;
        ours = true;
        TTargetDocs& docs = fTargetDocs[id];
        docs.Current = true;
        if (docs.Resetting) {
            docs.Resetting = false;
            QStringList gone;
            for (const auto& [name, version] : docs.Known)
                if (!docs.Seen.count(name))
                    gone << name;
            docs.Seen.clear();
            if (TTarget* target = FindTarget(id))
                for (const QString& name : gone)
                    DeliverDeleted(*target, name, ReadTimeUTC);
        }
        // A read time of 0 marks the target current without delivering a snapshot.
        if (ReadTimeUTC > 0)
            DeliverSnapshot(id, ReadTimeUTC);
    }
    // The session is confirmed only when at least one listed ID belongs to this listener.
    if (ours)
        SessionConfirmed();
}

} // namespace hl
