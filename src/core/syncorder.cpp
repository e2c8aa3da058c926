#include "core/syncorder.h"

#include <QStringList>

#include <algorithm>

namespace hl {

namespace {

    constexpr int kUnitsOfDay = 240000;

    QString Join(std::initializer_list<QString> parts) { return QStringList(parts).join(QChar(0x1f)); }

    QString N(int v) { return QString::number(v); }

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

void TChangeOrder::NoteLocal(const TSyncPayload& change, bool recordHoldsIt)
{
    const QString key = Key(change);
    if (key.isEmpty())
        return;
    QStringList& pending = fPending[key];
    // Noted when it was made, and once more when it is queued.
    if (!change.DocID.isEmpty() && pending.contains(change.DocID))
        return;
    pending.append(change.DocID);
    // A change sent again leaves the mark as it is: its record holds it (a
    // received change that met it before the restart was held back and comes
    // back with the held ones), or holds what the order decided once its
    // document had come back before the restart, which its return must not
    // undo.
    if (recordHoldsIt)
        fReceivedLast.remove(key);
}

bool TChangeOrder::Awaits(const TSyncPayload& change, const QString& docID) const
{
    const QString key = Key(change);
    if (key.isEmpty())
        return false;
    const auto it = fPending.constFind(key);
    return it != fPending.constEnd() && !docID.isEmpty() && it->contains(docID);
}

bool TChangeOrder::IsPending(const TSyncPayload& change) const
{
    const QString key = Key(change);
    return !key.isEmpty() && fPending.contains(key);
}

void TChangeOrder::Raise(const QString& key, const TChangeVersion& version)
{
    auto it = fVersions.find(key);
    if (it == fVersions.end())
        fVersions.insert(key, version);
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
    const QString key = Key(change);
    if (key.isEmpty())
        return TVerdict::Apply;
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
    const QString key = Key(change);
    if (key.isEmpty())
        return r;
    Raise(key, version);
    auto pending = fPending.find(key);
    if (pending != fPending.end()) {
        // A change without an id (queued by an engine that gives none) is
        // matched by its record alone.
        qsizetype at = pending->indexOf(version.DocID);
        if (at < 0)
            at = pending->indexOf(QString());
        // Not a document a change is waiting for: an own change of an
        // earlier run, or the same document once more. A local change of the
        // record is still on its way and will decide.
        if (at < 0)
            return r;
        pending->removeAt(at);
        if (!pending->isEmpty())
            return r;
        fPending.erase(pending);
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
    const QString key = Key(change);
    auto pending = fPending.find(key);
    if (key.isEmpty() || pending == fPending.end())
        return std::nullopt;
    if (!pending->removeOne(change.DocID))
        pending->removeOne(QString());
    if (!pending->isEmpty())
        return std::nullopt;
    fPending.erase(pending);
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
    const QString key = Key(change);
    if (key.isEmpty())
        return;
    QStringList& pending = fPending[key];
    qsizetype at = pending.indexOf(change.DocID);
    if (at < 0)
        at = pending.indexOf(QString());
    if (at < 0)
        pending.append(newDocID);
    else
        pending[at] = newDocID;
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
    const QString key = Key(change);
    if (!key.isEmpty())
        Raise(key, version);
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
