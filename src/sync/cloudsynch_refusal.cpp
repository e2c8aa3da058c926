// A commit the service refuses while it answers reads: the rules (a text
// beyond their size, a malformed field) refuse a document of it, not the
// session. A session the rules refuse (a user who is not a member) cannot
// read either, so its commands stay queued and are tried again, as the listen
// side keeps trying; a refused document, written again and again, would hold
// every later change behind it for good.
#include "sync/cloudsynch.h"
#include "sync/synctexts.h"

#include <QMetaObject>
#include <QPointer>

namespace hl {

namespace {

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

} // namespace hl
