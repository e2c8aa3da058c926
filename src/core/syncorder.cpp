#include "core/syncorder.h"

#include <QStringList>

namespace hl {

namespace {

constexpr int kUnitsOfDay = 240000;

QString Join(std::initializer_list<QString> parts)
{
    return QStringList(parts).join(QChar(0x1f));
}

QString N(int v)
{
    return QString::number(v);
}

} // namespace

bool operator<(const TChangeVersion& a, const TChangeVersion& b)
{
    if (a.UTC != b.UTC)
        return a.UTC < b.UTC;
    return a.DocID < b.DocID;
}

QString TChangeOrder::Key(const TSyncPayload& c)
{
    switch (c.SyncOp) {
    case soInsertJournal:
    case soDeleteJournal:
        return Join({QStringLiteral("J"), c.PersSID, N(c.PI[0]), N(c.PI[1] % kUnitsOfDay)});
    case soInsertOrUpdateExpense:
    case soDeleteExpense:
        return Join({QStringLiteral("E"), c.PersSID, c.CostSID, N(c.PI[0]), N(c.PI[1])});
    case soInsertOrUpdatePersonel:
    case soDeletePersonel:
        return Join({QStringLiteral("P"), c.PersSID});
    case soInsertOrUpdateCat:
    case soDeleteCat:
        return Join({QStringLiteral("C"), c.CatSID});
    case soInsertOrUpdateCost:
    case soDeleteCost:
        return Join({QStringLiteral("K"), c.CostSID});
    case soInsertOrUpdateCostGroup:
    case soDeleteCostGroup:
        return Join({QStringLiteral("G"), c.PS[1]});
    case soInsertOrUpdatePTime:
    case soDeletePTime:
        return Join({QStringLiteral("T"), c.PersSID});
    case soInsertUpdateDeleteSTime:
        return Join({QStringLiteral("S"), c.PersSID, N(c.PI[0])});
    case soUpdateControl:
        return Join({QStringLiteral("O"), c.PS[0], c.PS[1]});
    case soExchangeCatIds:
    case soExchangePersIds:
        break;
    }
    return {};
}

void TChangeOrder::NoteLocal(const TSyncPayload& change)
{
    const QString key = Key(change);
    if (!key.isEmpty())
        ++fPending[key];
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

TChangeOrder::TVerdict TChangeOrder::Admit(const TSyncPayload& change, const TChangeVersion& version)
{
    const QString key = Key(change);
    if (key.isEmpty())
        return TVerdict::Apply;
    if (fPending.contains(key)) {
        // Of several held changes only the latest can matter.
        auto held = fHeld.find(key);
        if (held == fHeld.end())
            fHeld.insert(key, THeldChange{change, version});
        else if (held->Version < version)
            *held = THeldChange{change, version};
        return TVerdict::HeldBack;
    }
    const auto it = fVersions.constFind(key);
    if (it != fVersions.constEnd() && version < *it)
        return TVerdict::Older;
    fVersions.insert(key, version);
    return TVerdict::Apply;
}

std::optional<THeldChange> TChangeOrder::Returned(const TSyncPayload& change, const TChangeVersion& version)
{
    const QString key = Key(change);
    if (key.isEmpty())
        return std::nullopt;
    Raise(key, version);
    auto pending = fPending.find(key);
    // A change sent twice (handed back at a stop after it was written) comes
    // back twice: the count never goes below nothing.
    if (pending != fPending.end() && --*pending > 0)
        return std::nullopt;
    if (pending != fPending.end())
        fPending.erase(pending);
    const auto held = fHeld.find(key);
    if (held == fHeld.end())
        return std::nullopt;
    THeldChange h = *held;
    fHeld.erase(held);
    if (!(fVersions.value(key) < h.Version))
        return std::nullopt;
    fVersions.insert(key, h.Version);
    return h;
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
