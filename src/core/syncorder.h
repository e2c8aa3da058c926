#pragma once
// The order in which received changes take effect. Every installation must end
// with the same rows whatever the order in which documents arrive, so for each
// record (its key: a journal entry's person, day and start; an expense's
// person, cost centre, day and reference number; a master record's SID; ...)
// the change the cloud committed last wins:
// - a local change whose own document has not come back yet counts as later
//   than anything received (it will be committed after what this installation
//   has already seen);
// - a received change older (by its commit time, then document id) than the
//   last one taken for that record is ignored;
// - a received change that meets a local change still on its way is held back:
//   once that change comes back with its commit time, the held change takes
//   effect after all when it turns out to be the later one.

#include "core/encodings.h"
#include "core/syncpayload.h"

#include <QHash>
#include <QString>

#include <optional>

namespace hl {

// The commit time (UTC, days) and document id of a change in the cloud.
struct TChangeVersion {
    TDateTime UTC = 0;
    QString DocID;
};
bool operator<(const TChangeVersion& a, const TChangeVersion& b);

// A received change held back behind a local one.
struct THeldChange {
    TSyncPayload Change;
    TChangeVersion Version;
};

class TChangeOrder {
public:
    // The record a change writes; empty for changes that no later change can
    // undo in another way (the id exchanges are local orderings).
    static QString Key(const TSyncPayload& change);

    // A change of this installation handed to the engine.
    void NoteLocal(const TSyncPayload& change);

    enum class TVerdict { Apply, Older, HeldBack };
    // A change of another installation arrives: apply it now, ignore it (an
    // older one than what the record holds), or hold it back (a local change
    // of the record is still on its way).
    TVerdict Admit(const TSyncPayload& change, const TChangeVersion& version);

    // The own document of a local change came back with its commit time. When
    // it was the last local change of its record still on its way, a held-back
    // change that is later than it is returned, to be applied now.
    std::optional<THeldChange> Returned(const TSyncPayload& change, const TChangeVersion& version);

    // A document taken before a restart comes again: only its version counts.
    void Seen(const TSyncPayload& change, const TChangeVersion& version);

    // Versions older than this can no longer be overtaken: they are dropped.
    void ForgetBefore(TDateTime utc);

    bool IsPending(const TSyncPayload& change) const;
    int PendingCount() const { return static_cast<int>(fPending.size()); }

private:
    void Raise(const QString& key, const TChangeVersion& version);

    QHash<QString, int> fPending;
    QHash<QString, TChangeVersion> fVersions;
    QHash<QString, THeldChange> fHeld;
};

// The whole change as one line for the audit trail: operation, SIDs and payload.
QString ChangeAsText(const TSyncPayload& change);

} // namespace hl
