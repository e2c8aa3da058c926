#include "core/syncorder.h"

#include "crypto/digest.h"

#include <QStringList>

#include <algorithm>
#include <array>
#include <cstdint>
#include <iterator>

namespace hl {

namespace {

    constexpr int kUnitsOfDay = 240000;
    constexpr char16_t kPartSeparator = 0x1f;

    using TDigest = std::array<std::uint64_t, 2>;

    // The parts of a record's key, texts and numbers, as views into the
    // change: the key text joins them, the record's digest is taken of the
    // same characters without making that text (it is taken three times per
    // local change).
    class TKeyParts {
    public:
        TKeyParts& operator<<(QStringView text)
        {
            fParts[fCount++] = TPart { text, 0, false };
            return *this;
        }
        TKeyParts& operator<<(int number)
        {
            fParts[fCount++] = TPart { {}, number, true };
            return *this;
        }
        bool isEmpty() const { return fCount == 0; }

        QString Joined() const
        {
            QString key;
            ForEachText([&key](QStringView text) { key += text; });
            return key;
        }
        // A digest no input can be made to share with another: a received
        // change must never meet the record of a local change that is not
        // its own.
        TDigest Digest() const
        {
            TProcessKeyedDigest hash;
            ForEachText([&hash](QStringView text) { hash.Add(text.utf16(), std::size_t(text.size()) * 2); });
            return hash.Final();
        }

    private:
        struct TPart {
            QStringView Text;
            int Number = 0;
            bool IsNumber = false;
        };
        template <class F> void ForEachText(F&& f) const
        {
            static constexpr char16_t separator[] = { kPartSeparator };
            for (int i = 0; i < fCount; ++i) {
                if (i > 0)
                    f(QStringView(separator, 1));
                const TPart& p = fParts[static_cast<std::size_t>(i)];
                if (!p.IsNumber) {
                    f(p.Text);
                    continue;
                }
                // As QString::number writes it.
                char16_t digits[12];
                qsizetype at = std::size(digits);
                qint64 v = p.Number;
                const bool negative = v < 0;
                if (negative)
                    v = -v;
                do {
                    digits[--at] = static_cast<char16_t>(u'0' + v % 10);
                    v /= 10;
                } while (v != 0);
                if (negative)
                    digits[--at] = u'-';
                f(QStringView(digits + at, static_cast<qsizetype>(std::size(digits)) - at));
            }
        }

        std::array<TPart, 5> fParts;
        int fCount = 0;
    };

    // The keys of the records, whether read from a decoded change or from a
    // local command's slots.
    TKeyParts EntryKey(const QString& pers, int date, int start)
    {
        // An entry's start may carry days beyond its date; the record is its day's.
        return TKeyParts() << u"J" << pers << date << start % kUnitsOfDay;
    }
    TKeyParts ExpenseKey(const QString& pers, const QString& cost, int date, int belegNo)
    {
        return TKeyParts() << u"E" << pers << cost << date << belegNo;
    }
    TKeyParts OneKey(QStringView kind, const QString& sid) { return TKeyParts() << kind << sid; }
    TKeyParts PlanDayKey(const QString& pers, int date) { return TKeyParts() << u"S" << pers << date; }
    TKeyParts ControlKey(const QString& name, const QString& user) { return TKeyParts() << u"O" << name << user; }

    // An exchange of ids changes two records at once: never ordered (no parts).
    TKeyParts KeyParts(const TSyncChange& change)
    {
        return std::visit(
            TOverloaded {
                [](const TJournalEntry& c) { return EntryKey(c.PersSID, c.ActDate, c.StartTime); },
                [](const TJournalDelete& c) { return EntryKey(c.PersSID, c.ActDate, c.StartTime); },
                [](const TExpenseChange& c) { return ExpenseKey(c.PersSID, c.CostSID, c.ActDate, c.BelegNo); },
                [](const TExpenseDelete& c) { return ExpenseKey(c.PersSID, c.CostSID, c.ActDate, c.BelegNo); },
                [](const TPersonChange& c) { return OneKey(u"P", c.PersSID); },
                [](const TPersonDelete& c) { return OneKey(u"P", c.PersSID); },
                [](const TCategoryChange& c) { return OneKey(u"C", c.CatSID); },
                [](const TCategoryDelete& c) { return OneKey(u"C", c.CatSID); },
                [](const TCostChange& c) { return OneKey(u"K", c.CostSID); },
                [](const TCostDelete& c) { return OneKey(u"K", c.CostSID); },
                [](const TCostGroupChange& c) { return OneKey(u"G", c.CGroupSID); },
                [](const TCostGroupDelete& c) { return OneKey(u"G", c.CGroupSID); },
                [](const TCatIdExchange&) { return TKeyParts(); },
                [](const TPersIdExchange&) { return TKeyParts(); },
                [](const TPlanChange& c) { return OneKey(u"T", c.PersSID); },
                [](const TPlanDelete& c) { return OneKey(u"T", c.PersSID); },
                [](const TPlanDayChange& c) { return PlanDayKey(c.PersSID, c.ActDate); },
                [](const TControlChange& c) { return ControlKey(c.CtrlName, c.UserName); },
            },
            change);
    }

    // A local command's record read from the slots DecodeChange reads it
    // from, without making the change: a drain notes each of up to a million
    // commands twice. A payload that does not decode has none.
    TKeyParts KeyParts(const TSyncPayload& p)
    {
        if (!PayloadRangeError(p).isEmpty())
            return {};
        const TPI& pi = p.PI;
        switch (p.SyncOp) {
        case soInsertJournal:
        case soDeleteJournal:
            return EntryKey(p.PersSID, pi[0], pi[1]);
        case soInsertOrUpdateExpense:
        case soDeleteExpense:
            return ExpenseKey(p.PersSID, p.CostSID, pi[0], pi[1]);
        case soInsertOrUpdatePersonel:
        case soDeletePersonel:
            return OneKey(u"P", p.PersSID);
        case soInsertOrUpdateCat:
        case soDeleteCat:
            return OneKey(u"C", p.CatSID);
        case soInsertOrUpdateCost:
        case soDeleteCost:
            return OneKey(u"K", p.CostSID);
        case soInsertOrUpdateCostGroup:
        case soDeleteCostGroup:
            return OneKey(u"G", p.PS[1]);
        case soExchangeCatIds:
        case soExchangePersIds:
            return {};
        case soInsertOrUpdatePTime:
        case soDeletePTime:
            return OneKey(u"T", p.PersSID);
        case soInsertUpdateDeleteSTime:
            return PlanDayKey(p.PersSID, pi[0]);
        case soUpdateControl:
            return ControlKey(p.PS[0], p.PS[1]);
        }
        return {};
    }

    std::optional<TDigest> DigestOf(const TKeyParts& parts)
    {
        return parts.isEmpty() ? std::nullopt : std::optional(parts.Digest());
    }

    TDigest Digest(const QString& text) { return (TKeyParts() << text).Digest(); }

    QString N(int v) { return QString::number(v); }

} // namespace

bool operator<(const TChangeVersion& a, const TChangeVersion& b)
{
    if (a.UTC != b.UTC)
        return a.UTC < b.UTC;
    return a.DocID < b.DocID;
}

QString TChangeOrder::Key(const TSyncChange& change) { return KeyParts(change).Joined(); }

QString TChangeOrder::Key(const TSyncPayload& local) { return KeyParts(local).Joined(); }

std::optional<TChangeOrder::TRecord> TChangeOrder::RecordOf(const TSyncChange& change)
{
    const std::optional<TDigest> digest = DigestOf(KeyParts(change));
    return digest ? std::optional(TRecord { (*digest)[0], (*digest)[1] }) : std::nullopt;
}

std::optional<TChangeOrder::TRecord> TChangeOrder::RecordOf(const TSyncPayload& local)
{
    const std::optional<TDigest> digest = DigestOf(KeyParts(local));
    return digest ? std::optional(TRecord { (*digest)[0], (*digest)[1] }) : std::nullopt;
}

quint64 TChangeOrder::DocOf(const QString& docID)
{
    if (docID.isEmpty())
        return 0;
    const quint64 doc = Digest(docID)[0];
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

void TChangeOrder::NoteLocal(const TSyncPayload& local, bool recordHoldsIt)
{
    const std::optional<TRecord> record = RecordOf(local);
    if (!record)
        return;
    const quint64 doc = DocOf(local.DocID);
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

bool TChangeOrder::Awaits(const TSyncChange& change, const QString& docID) const
{
    const std::optional<TRecord> record = RecordOf(change);
    return record && !docID.isEmpty() && PendingHas(*record, DocOf(docID));
}

bool TChangeOrder::IsPending(const TSyncChange& change) const
{
    const std::optional<TRecord> record = RecordOf(change);
    return record && fPending.contains(*record);
}

std::optional<TChangeVersion> TChangeOrder::VersionOf(const TRecord& record) const
{
    const auto it = fVersions.constFind(record);
    if (it == fVersions.constEnd())
        return std::nullopt;
    if (it->Length == TKeptVersion::kLong)
        return TChangeVersion { it->UTC, fLongDocIds.value(record) };
    return TChangeVersion { it->UTC, QString::fromLatin1(it->Id.data(), it->Length) };
}

void TChangeOrder::KeepVersion(const TRecord& record, const TChangeVersion& version)
{
    TKeptVersion kept;
    kept.UTC = version.UTC;
    const QString& id = version.DocID;
    const bool fits = id.size() <= TKeptVersion::kInPlace
        && std::all_of(id.begin(), id.end(), [](QChar c) { return c.unicode() < 0x80; });
    if (fits) {
        kept.Length = static_cast<quint8>(id.size());
        for (qsizetype i = 0; i < id.size(); ++i)
            kept.Id[static_cast<std::size_t>(i)] = static_cast<char>(id[i].unicode());
        fLongDocIds.remove(record);
    } else {
        kept.Length = TKeptVersion::kLong;
        fLongDocIds.insert(record, id);
    }
    fVersions.insert(record, kept);
    if (fInOrder.empty() || !(kept.UTC < fInOrder.back().UTC))
        fInOrder.push_back(TKeptAt { kept.UTC, record });
    else
        fByAge.push(TKeptAt { kept.UTC, record });
}

// Every own document that comes back raises its record: compared in place,
// without making the kept id's text.
void TChangeOrder::Raise(const TRecord& record, const TChangeVersion& version)
{
    const auto it = fVersions.constFind(record);
    if (it == fVersions.constEnd() || it->UTC < version.UTC) {
        KeepVersion(record, version);
        return;
    }
    if (version.UTC < it->UTC)
        return;
    const bool older = it->Length == TKeptVersion::kLong
        ? fLongDocIds.value(record) < version.DocID
        : QStringView(version.DocID).compare(QLatin1StringView(it->Id.data(), it->Length)) > 0;
    if (older)
        KeepVersion(record, version);
}

bool TChangeOrder::IsFinal(const TSyncChange& change)
{
    return std::holds_alternative<TPersonDelete>(change) || std::holds_alternative<TCategoryDelete>(change)
        || std::holds_alternative<TCostDelete>(change) || std::holds_alternative<TCostGroupDelete>(change);
}

TChangeOrder::TVerdict TChangeOrder::Admit(const TSyncChange& change, const TChangeVersion& version)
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
    if (const std::optional<TChangeVersion> kept = VersionOf(key); kept && version < *kept)
        return TVerdict::Older;
    KeepVersion(key, version);
    fReceivedLast.insert(key);
    return TVerdict::Apply;
}

TChangeOrder::TReturn TChangeOrder::Returned(const TSyncChange& change, const TChangeVersion& version)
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
        if (!(h.Version < VersionOf(key).value_or(TChangeVersion {}))) {
            KeepVersion(key, h.Version);
            fReceivedLast.insert(key);
            r.Apply = h;
            return r;
        }
        r.Dropped = h;
    }
    // The cloud committed this change last: the record takes it again where
    // a received change has overwritten it.
    if (fReceivedLast.contains(key) && !(version < VersionOf(key).value_or(TChangeVersion {}))) {
        fReceivedLast.remove(key);
        r.Apply = THeldChange { change, version };
    }
    return r;
}

std::optional<THeldChange> TChangeOrder::Abandoned(const TSyncPayload& local)
{
    const std::optional<TRecord> record = RecordOf(local);
    if (!record || !fPending.contains(*record))
        return std::nullopt;
    const TRecord& key = *record;
    if (!TakePending(key, DocOf(local.DocID)))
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

void TChangeOrder::Renamed(const TSyncPayload& local, const QString& newDocID)
{
    const std::optional<TRecord> record = RecordOf(local);
    if (!record)
        return;
    const quint64 doc = DocOf(newDocID);
    if (!ReplacePending(*record, DocOf(local.DocID), doc) && !ReplacePending(*record, 0, doc))
        AddPending(*record, doc);
}

QList<THeldChange> TChangeOrder::Held() const
{
    QList<THeldChange> held = fHeld.values();
    std::sort(
        held.begin(), held.end(), [](const THeldChange& a, const THeldChange& b) { return a.Version < b.Version; });
    return held;
}

void TChangeOrder::Seen(const TSyncChange& change, const TChangeVersion& version)
{
    if (const std::optional<TRecord> record = RecordOf(change))
        Raise(*record, version);
}

void TChangeOrder::ForgetBefore(TDateTime utc)
{
    const auto forget = [this, utc](const TRecord& record) {
        const auto it = fVersions.find(record);
        // Gone already, or kept again since with a later version.
        if (it == fVersions.end() || !(it->UTC < utc))
            return;
        if (it->Length == TKeptVersion::kLong)
            fLongDocIds.remove(record);
        fVersions.erase(it);
    };
    while (!fInOrder.empty() && fInOrder.front().UTC < utc) {
        forget(fInOrder.front().Record);
        fInOrder.pop_front();
    }
    while (!fByAge.empty() && fByAge.top().UTC < utc) {
        forget(fByAge.top().Record);
        fByAge.pop();
    }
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

QString ChangeAsText(const TSyncChange& change) { return ChangeAsText(EncodeChange(change)); }

} // namespace hl
