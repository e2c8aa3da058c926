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
//   effect after all when it turns out to be the later one;
// - an own change that comes back as the last one of its record while the
//   record holds a received change (one taken after the own change was made,
//   or a change of an earlier run sent again) takes effect here as well: the
//   cloud committed it last, so every other installation takes it;
// - a delete of a person, category, cost centre or cost-centre group is
//   final: it is applied wherever and whenever it arrives (the receiver keeps
//   its SID as deleted and refuses any later change of it), since the entries
//   of the record, or what the group held, go with it;
// - an own change is known by its document id: only the return of the very
//   document still on its way decides for it, and an own document that is no
//   longer on its way (one of an earlier run, or a copy) only takes its place
//   in the order, never the record over a newer local change.

#include "core/encodings.h"
#include "core/syncpayload.h"

#include <QHash>
#include <QList>
#include <QMultiHash>
#include <QSet>
#include <QString>

#include <array>
#include <deque>
#include <functional>
#include <optional>
#include <queue>
#include <vector>

namespace hl {

// The commit time (UTC, days) and document id of a change in the cloud.
struct TChangeVersion {
    TDateTime UTC = 0;
    QString DocID;
};
bool operator<(const TChangeVersion& a, const TChangeVersion& b);

// A received change held back behind a local one (or waiting in the
// receiver for its record), decoded as it arrived.
struct THeldChange {
    TSyncChange Change;
    TChangeVersion Version;
};

// Received changes come decoded: the engine decodes a document once, where
// it enters, and hands that change on to the order, to the receiver and to
// what is held back. Local changes come as their commands' payloads (a
// drain hands over up to a million at a time): their records are read from
// the payload's slots, the same keys a decoded change of the record has.
class TChangeOrder {
public:
    // The record a change writes; empty for changes that no later change can
    // undo in another way (the id exchanges are local orderings), and for a
    // payload that does not decode.
    static QString Key(const TSyncChange& change);
    static QString Key(const TSyncPayload& local);
    // A change that takes effect whatever the order says (see above).
    static bool IsFinal(const TSyncChange& change);

    // A change of this installation handed to the engine. recordHoldsIt:
    // made in this run, so its record holds it now; false for a change of an
    // earlier run sent again, whose record holds either it or what the order
    // decided when its document came back before the restart.
    void NoteLocal(const TSyncPayload& local, bool recordHoldsIt = true);
    // A local change still waits for this very document: its return decides
    // for the record even where the document was seen before a restart.
    bool Awaits(const TSyncChange& change, const QString& docID) const;

    enum class TVerdict { Apply, Older, HeldBack };
    // A change of another installation arrives: apply it now, ignore it (an
    // older one than what the record holds), or hold it back (a local change
    // of the record is still on its way).
    TVerdict Admit(const TSyncChange& change, const TChangeVersion& version);

    // What the return of an own document decides.
    struct TReturn {
        // To be applied now: the held-back change that turned out later, or
        // the own change itself when the record holds an older received one.
        std::optional<THeldChange> Apply;
        // A held-back change that turned out older than the own one.
        std::optional<THeldChange> Dropped;
    };
    // The own document (version.DocID) of a local change came back with its
    // commit time. Only the last local change of its record still on its way
    // decides; an own document no change is waiting for takes a record only
    // where none of its local changes is on its way and a received older
    // change holds it.
    TReturn Returned(const TSyncChange& change, const TChangeVersion& version);

    // A local command the cloud refused for good: no document of it will
    // come back. The record no longer waits for it; a change held back behind
    // it is returned, to be applied now.
    std::optional<THeldChange> Abandoned(const TSyncPayload& local);

    // A local command goes out again under another document id (another
    // document took its own): its record waits for the new one in its place.
    void Renamed(const TSyncPayload& local, const QString& newDocID);

    // A document taken before a restart comes again: only its version counts.
    void Seen(const TSyncChange& change, const TChangeVersion& version);

    // Versions older than this can no longer be overtaken: they are dropped.
    void ForgetBefore(TDateTime utc);

    bool IsPending(const TSyncChange& change) const;
    int PendingCount() const { return static_cast<int>(fPending.size()); }

    // The changes held back now, oldest first.
    QList<THeldChange> Held() const;
    // Counts every change of what is held back, so that the engine stores it
    // with the commit that changed it.
    int HeldRevision() const { return fHeldRevision; }

private:
    // A record, known by a 128-bit digest of its key: an import leaves a
    // million unsent changes, each a record of its own, and the key texts
    // would cost the process hundreds of bytes each.
    struct TRecord {
        quint64 Hi = 0;
        quint64 Lo = 0;
        friend bool operator==(const TRecord&, const TRecord&) = default;
        friend size_t qHash(const TRecord& r, size_t seed = 0) noexcept { return qHashMulti(seed, r.Hi, r.Lo); }
    };
    // The local changes of a record on their way, each known by a digest of
    // its document id (0: a change without an id, matched by its record
    // alone): the first here, any further one in fMorePending.
    struct TPending {
        quint64 Doc = 0;
        quint32 Count = 0;
    };

    static std::optional<TRecord> RecordOf(const TSyncChange& change);
    static std::optional<TRecord> RecordOf(const TSyncPayload& local);
    static quint64 DocOf(const QString& docID);
    bool PendingHas(const TRecord& record, quint64 doc) const;
    void AddPending(const TRecord& record, quint64 doc);
    // Removes one change of the record waiting for doc; false when none does.
    bool TakePending(const TRecord& record, quint64 doc);
    bool ReplacePending(const TRecord& record, quint64 doc, quint64 by);
    void Raise(const TRecord& record, const TChangeVersion& version);

    // The version a record holds, its document id kept in place: every own
    // document that comes back leaves one, and an id in a text of its own
    // would cost about as much again. An id that does not fit (longer, or
    // not ASCII) is kept in fLongDocIds.
    struct TKeptVersion {
        // Room for the ids this system gives (24 characters) and more.
        static constexpr int kInPlace = 31;
        static constexpr quint8 kLong = 0xff;
        TDateTime UTC = 0;
        quint8 Length = 0;
        std::array<char, kInPlace> Id {};
    };
    std::optional<TChangeVersion> VersionOf(const TRecord& record) const;
    void KeepVersion(const TRecord& record, const TChangeVersion& version);

    QHash<TRecord, TPending> fPending;
    QMultiHash<TRecord, quint64> fMorePending;
    QHash<TRecord, TKeptVersion> fVersions;
    QHash<TRecord, QString> fLongDocIds;
    // Every version kept, oldest first (one kept again for a record leaves
    // its older entry behind, skipped when it comes up), so that forgetting
    // takes only what it drops: it runs every few hundred received documents.
    struct TKeptAt {
        TDateTime UTC = 0;
        TRecord Record;
        bool operator>(const TKeptAt& other) const { return UTC > other.UTC; }
    };
    // Versions come mostly in the order of their commits: those that come
    // in order queue in fInOrder, the others in the heap fByAge.
    std::deque<TKeptAt> fInOrder;
    std::priority_queue<TKeptAt, std::vector<TKeptAt>, std::greater<>> fByAge;
    QHash<TRecord, THeldChange> fHeld;
    // Records whose row holds a received change taken after their last local
    // change (or may hold one: a change of an earlier run sent again).
    QSet<TRecord> fReceivedLast;
    int fHeldRevision = 0;
};

// What a receiver with a database of its own offers the engine beyond
// ISyncReceiver; the engine asks for it by a cast.
class IHeldChangeStore {
public:
    virtual ~IHeldChangeStore() = default;
    // The held-back changes as the last StoreHeldChanges left them: a restart
    // decides them again, since the stored watermark has passed them.
    virtual QList<THeldChange> LoadHeldChanges() = 0;
    // Called inside the commit of ReceiveInOneCommit whenever what is held
    // back changes, so that it is kept together with the watermark.
    virtual void StoreHeldChanges(const QList<THeldChange>& held) = 0;
    // Another write holds a transaction open (an import waiting for the
    // user): a change received now would commit or roll back with it, while
    // the engine's watermark moves on. The engine keeps received documents
    // until it ends.
    virtual bool ReceiveMustWait() const = 0;
};

// The whole change as one line for the audit trail: operation, SIDs and
// payload (a decoded change as its payload carries it).
QString ChangeAsText(const TSyncPayload& change);
QString ChangeAsText(const TSyncChange& change);

} // namespace hl
