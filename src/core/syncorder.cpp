#include "core/syncorder.h"

#include <QCryptographicHash>
#include <QStringList>

#include <algorithm>
#include <cstring>

namespace hl {

namespace {

    constexpr int kUnitsOfDay = 240000;

    QString Join(std::initializer_list<QString> parts) { return QStringList(parts).join(QChar(0x1f)); }

    QString N(int v) { return QString::number(v); }

    // A digest no input can be made to share with another: a received
    // change must never meet the record of a local change that is not its
    // own. Valid until the next call on this thread.
    QByteArrayView Digest(const QString& text)
    {
        thread_local QCryptographicHash hash(QCryptographicHash::Blake2s_128);
        hash.reset();
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(text.utf16()), text.size() * 2));
        return hash.resultView();
    }

} // namespace

bool operator<(const TChangeVersion& a, const TChangeVersion& b)
{
    if (a.UTC != b.UTC)
        return a.UTC < b.UTC;
    return a.DocID < b.DocID;
}

QString TChangeOrder::Key(const TSyncPayload& payload)
{
    const std::optional<TSyncChange> change = DecodeChange(payload);
    return change ? Key(*change) : QString();
}

QString TChangeOrder::Key(const TSyncChange& change)
{
    // An entry's start may carry days beyond its date; the record is its day's.
    const auto entry = [](const QString& pers, int date, int start) {
        return Join({ QStringLiteral("J"), pers, N(date), N(start % kUnitsOfDay) });
    };
    const auto expense = [](const auto& c) {
        return Join({ QStringLiteral("E"), c.PersSID, c.CostSID, N(c.ActDate), N(c.BelegNo) });
    };
    const auto one = [](const char* kind, const QString& sid) { return Join({ QString::fromLatin1(kind), sid }); };
    // An exchange of ids changes two records at once: never ordered.
    return std::visit(TOverloaded {
                          [&](const TJournalEntry& c) { return entry(c.PersSID, c.ActDate, c.StartTime); },
                          [&](const TJournalDelete& c) { return entry(c.PersSID, c.ActDate, c.StartTime); },
                          [&](const TExpenseChange& c) { return expense(c); },
                          [&](const TExpenseDelete& c) { return expense(c); },
                          [&](const TPersonChange& c) { return one("P", c.PersSID); },
                          [&](const TPersonDelete& c) { return one("P", c.PersSID); },
                          [&](const TCategoryChange& c) { return one("C", c.CatSID); },
                          [&](const TCategoryDelete& c) { return one("C", c.CatSID); },
                          [&](const TCostChange& c) { return one("K", c.CostSID); },
                          [&](const TCostDelete& c) { return one("K", c.CostSID); },
                          [&](const TCostGroupChange& c) { return one("G", c.CGroupSID); },
                          [&](const TCostGroupDelete& c) { return one("G", c.CGroupSID); },
                          [](const TCatIdExchange&) { return QString(); },
                          [](const TPersIdExchange&) { return QString(); },
                          [&](const TPlanChange& c) { return one("T", c.PersSID); },
                          [&](const TPlanDelete& c) { return one("T", c.PersSID); },
                          [&](const TPlanDayChange& c) {
                              return Join({ QStringLiteral("S"), c.PersSID, N(c.ActDate) });
                          },
                          [&](const TControlChange& c) {
                              return Join({ QStringLiteral("O"), c.CtrlName, c.UserName });
                          },
                      },
        change);
}

std::optional<TChangeOrder::TRecord> TChangeOrder::RecordOf(const TSyncPayload& change)
{
    const QString key = Key(change);
    if (key.isEmpty())
        return std::nullopt;
    const QByteArrayView digest = Digest(key);
    TRecord record;
    std::memcpy(&record.Hi, digest.data(), sizeof record.Hi);
    std::memcpy(&record.Lo, digest.data() + sizeof record.Hi, sizeof record.Lo);
    return record;
}

quint64 TChangeOrder::DocOf(const QString& docID)
{
    if (docID.isEmpty())
        return 0;
    quint64 doc = 0;
    std::memcpy(&doc, Digest(docID).data(), sizeof doc);
    return doc == 0 ? 1 : doc;
}

bool TChangeOrder::PendingHas(const TRecord& record, quint64 doc) const
{
    const auto it = fPending.constFind(record);
    return it != fPending.constEnd() && (it->Doc == doc || (it->Count > 1 && fMorePending.contains(record, doc)));
}

void TChangeOrder::AddPending(const TRecord& record, quint64 doc)
{
    const auto it = fPending.find(record);
    if (it == fPending.end()) {
        fPending.insert(record, TPending { doc, 1 });
        return;
    }
    fMorePending.insert(record, doc);
    ++it->Count;
}

bool TChangeOrder::TakePending(const TRecord& record, quint64 doc)
{
    const auto it = fPending.find(record);
    if (it == fPending.end())
        return false;
    if (it->Doc == doc) {
        if (it->Count == 1) {
            fPending.erase(it);
            return true;
        }
        const auto next = fMorePending.find(record);
        it->Doc = next.value();
        fMorePending.erase(next);
    } else {
        const auto more = fMorePending.find(record, doc);
        if (more == fMorePending.end())
            return false;
        fMorePending.erase(more);
    }
    --it->Count;
    return true;
}

bool TChangeOrder::ReplacePending(const TRecord& record, quint64 doc, quint64 by)
{
    const auto it = fPending.find(record);
    if (it == fPending.end())
        return false;
    if (it->Doc == doc) {
        it->Doc = by;
        return true;
    }
    const auto more = fMorePending.find(record, doc);
    if (more == fMorePending.end())
        return false;
    fMorePending.erase(more);
    fMorePending.insert(record, by);
    return true;
}

void TChangeOrder::NoteLocal(const TSyncPayload& change, bool recordHoldsIt)
{
    const std::optional<TRecord> record = RecordOf(change);
    if (!record)
        return;
    const quint64 doc = DocOf(change.DocID);
    // Noted when it was made, and once more when it is queued.
    if (doc != 0 && PendingHas(*record, doc))
        return;
    AddPending(*record, doc);
    // A change sent again leaves the mark as it is: its record holds it (a
    // received change that met it before the restart was held back and comes
    // back with the held ones), or holds what the order decided once its
    // document had come back before the restart, which its return must not
    // undo.
    if (recordHoldsIt)
        fReceivedLast.remove(*record);
}

bool TChangeOrder::Awaits(const TSyncPayload& change, const QString& docID) const
{
    const std::optional<TRecord> record = RecordOf(change);
    return record && !docID.isEmpty() && PendingHas(*record, DocOf(docID));
}

bool TChangeOrder::IsPending(const TSyncPayload& change) const
{
    const std::optional<TRecord> record = RecordOf(change);
    return record && fPending.contains(*record);
}

void TChangeOrder::Raise(const TRecord& record, const TChangeVersion& version)
{
    auto it = fVersions.find(record);
    if (it == fVersions.end())
        fVersions.insert(record, version);
    else if (*it < version)
        *it = version;
}

bool TChangeOrder::IsFinal(const TSyncPayload& change)
{
    return change.SyncOp == soDeletePersonel || change.SyncOp == soDeleteCat || change.SyncOp == soDeleteCost
        || change.SyncOp == soDeleteCostGroup;
}

TChangeOrder::TVerdict TChangeOrder::Admit(const TSyncPayload& change, const TChangeVersion& version)
{
    const std::optional<TRecord> record = RecordOf(change);
    if (!record)
        return TVerdict::Apply;
    const TRecord& key = *record;
    if (IsFinal(change)) {
        Raise(key, version);
        fReceivedLast.insert(key);
        return TVerdict::Apply;
    }
    if (fPending.contains(key)) {
        // Of several held changes only the latest can matter.
        auto held = fHeld.find(key);
        if (held == fHeld.end()) {
            fHeld.insert(key, THeldChange { change, version });
            ++fHeldRevision;
        } else if (held->Version < version) {
            *held = THeldChange { change, version };
            ++fHeldRevision;
        }
        return TVerdict::HeldBack;
    }
    const auto it = fVersions.constFind(key);
    if (it != fVersions.constEnd() && version < *it)
        return TVerdict::Older;
    fVersions.insert(key, version);
    fReceivedLast.insert(key);
    return TVerdict::Apply;
}

TChangeOrder::TReturn TChangeOrder::Returned(const TSyncPayload& change, const TChangeVersion& version)
{
    TReturn r;
    const std::optional<TRecord> record = RecordOf(change);
    if (!record)
        return r;
    const TRecord& key = *record;
    Raise(key, version);
    if (fPending.contains(key)) {
        // Not a document a change is waiting for: an own change of an
        // earlier run, or the same document once more. A local change of the
        // record is still on its way and will decide. A change without an id
        // (queued by an engine that gives none) is matched by its record
        // alone.
        if (!TakePending(key, DocOf(version.DocID)) && !TakePending(key, 0))
            return r;
        if (fPending.contains(key))
            return r;
    }
    if (const auto held = fHeld.find(key); held != fHeld.end()) {
        THeldChange h = *held;
        fHeld.erase(held);
        ++fHeldRevision;
        // The held change itself may have been seen again meanwhile (a
        // document delivered twice): an equal version is its own.
        if (!(h.Version < fVersions.value(key))) {
            fVersions.insert(key, h.Version);
            fReceivedLast.insert(key);
            r.Apply = h;
            return r;
        }
        r.Dropped = h;
    }
    // The cloud committed this change last: the record takes it again where
    // a received change has overwritten it.
    if (fReceivedLast.contains(key) && !(version < fVersions.value(key))) {
        fReceivedLast.remove(key);
        r.Apply = THeldChange { change, version };
    }
    return r;
}

std::optional<THeldChange> TChangeOrder::Abandoned(const TSyncPayload& change)
{
    const std::optional<TRecord> record = RecordOf(change);
    if (!record || !fPending.contains(*record))
        return std::nullopt;
    const TRecord& key = *record;
    if (!TakePending(key, DocOf(change.DocID)))
        TakePending(key, 0);
    if (fPending.contains(key))
        return std::nullopt;
    const auto held = fHeld.find(key);
    if (held == fHeld.end())
        return std::nullopt;
    THeldChange h = *held;
    fHeld.erase(held);
    ++fHeldRevision;
    Raise(key, h.Version);
    fReceivedLast.insert(key);
    return h;
}

void TChangeOrder::Renamed(const TSyncPayload& change, const QString& newDocID)
{
    const std::optional<TRecord> record = RecordOf(change);
    if (!record)
        return;
    const quint64 doc = DocOf(newDocID);
    if (!ReplacePending(*record, DocOf(change.DocID), doc) && !ReplacePending(*record, 0, doc))
        AddPending(*record, doc);
}

QList<THeldChange> TChangeOrder::Held() const
{
    QList<THeldChange> held = fHeld.values();
    std::sort(
        held.begin(), held.end(), [](const THeldChange& a, const THeldChange& b) { return a.Version < b.Version; });
    return held;
}

void TChangeOrder::Seen(const TSyncPayload& change, const TChangeVersion& version)
{
    if (const std::optional<TRecord> record = RecordOf(change))
        Raise(*record, version);
}

void TChangeOrder::ForgetBefore(TDateTime utc)
{
    for (auto it = fVersions.begin(); it != fVersions.end();)
        it = it->UTC < utc ? fVersions.erase(it) : std::next(it);
    // Without its version a record's mark could let a stale own document
    // back in.
    for (auto it = fReceivedLast.begin(); it != fReceivedLast.end();)
        it = fVersions.contains(*it) || fPending.contains(*it) ? std::next(it) : fReceivedLast.erase(it);
}

QString ChangeAsText(const TSyncPayload& c)
{
    QStringList pi;
    for (int v : c.PI)
        pi << N(v);
    QStringList ps;
    for (const QString& s : c.PS)
        ps << s;
    return QStringLiteral("op %1, person %2, cost center %3, category %4, values %5, texts \"%6\", %7")
        .arg(N(static_cast<int>(c.SyncOp)), c.PersSID, c.CostSID, c.CatSID, pi.join(QLatin1Char('/')),
            ps.join(QStringLiteral("\" \"")), QString::number(c.PF, 'g', 15));
}

} // namespace hl
