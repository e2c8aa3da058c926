/*
 * Keeps in-memory maps between the local ids and SIDs of persons, cost centres and categories,
 * along with person names, order and styles and category short texts. The Set*Order methods
 * rebuild a kind's maps from its table, and the Keep*, Forget* and RemoveCostSID methods patch
 * them after writes. Look-ups try the map, then a set of remembered misses, then the table, and
 * cache what they find; the misses hold only until the connection writes or opens another
 * database. FreeId gives the next id above every id a kind's own table uses or other tables' rows
 * name, and KeepTaken makes a forgotten id count as used.
 */
#include "core/mastermaps.h"

#include "core/db.h"
#include "platform/errortext.h"

#include <algorithm>
#include <cstdint>
#include <exception>
#include <limits>

namespace hl {

namespace {

    // Texts of the maps, kept together.
    const QString kExceptionIn = QStringLiteral("Exception in %1: %2");
    // Prefixes of the ELookupError texts that the Get* look-ups throw; the id or SID is appended.
    const QString kUnknownPersonId = QStringLiteral("Unknown PersonId ");
    const QString kUnknownPersonSID = QStringLiteral("Unknown PersonSID ");
    const QString kUnknownCostId = QStringLiteral("Unknown CostId ");
    const QString kUnknownCostSID = QStringLiteral("Unknown CostSID ");
    const QString kUnknownCatId = QStringLiteral("Unknown CatId ");
    const QString kUnknownCatSID = QStringLiteral("Unknown CatSID ");
    // Shown for a person without a name and by GetWorkName for an unknown category.
    const QString kNoName = QStringLiteral("-");
    const QString kCrLf = QStringLiteral("\r\n");
    // %1 is the record kind's name from kFreeIdSources and %2 the highest id found.
    const QString kNoFreeId = QStringLiteral("No free %1 id left: the highest id in use is %2");

    // What was missed holds until the connection writes or opens another file.
    void Current(TDatabase& db, TLookupMisses& misses)
    {
        // Misses recorded before the last write or reopen are dropped, since the missing row may
        // exist now; the maps of hits are not touched here.
        const std::int64_t changes = db.totalChanges();
        if (misses.Changes == changes && misses.Opening == db.openSerial())
            return;
        misses.Ids.clear();
        misses.Sids.clear();
        misses.Changes = changes;
        misses.Opening = db.openSerial();
    }

    // id -> SID: the map first, then what was missed, then the table; a hit
    // or a miss is kept unless it is a temporary id of an exchange.
    bool LookupSid(TDatabase& db, QMap<int, QString>& map, TLookupMisses& misses, const QString& sql, int id,
        bool skipTempIds, QString& sid)
    {
        // A cached entry is returned without a query even after writes; only LookupSid, the Keep*,
        // Forget* and RemoveCostSID calls or a rebuild change it.
        const auto it = map.constFind(id);
        if (it != map.constEnd()) {
            sid = *it;
            return true;
        }
        // sid is cleared before every miss path, so callers get an empty string whenever the
        // result is false.
        sid.clear();
        Current(db, misses);
        if (misses.Ids.contains(id))
            return false;
        // skipTempIds is true for persons and categories. An id at or above kTempIdOffset is a
        // temporary id of an exchange, so neither its hit nor its miss is cached. Example:
        // kTempIdOffset + 3 is queried on every call.
        const bool keep = !skipTempIds || id < TMasterMaps::kTempIdOffset;
        const auto found = db.scalar(sql, { id });
        if (!found) {
            if (keep)
                misses.Ids.insert(id);
            return false;
        }
        sid = found->toString();
        if (keep)
            map.insert(id, sid);
        return true;
    }

    // SID -> id. An empty SID belongs to no record in particular (records created
    // without SID all carry it), so it never resolves.
    bool LookupId(
        TDatabase& db, QHash<QString, int>& map, TLookupMisses& misses, const QString& sql, const QString& sid, int& id)
    {
        // id is -1 on every false return.
        id = -1;
        if (sid.isEmpty())
            return false;
        const auto it = map.constFind(sid);
        if (it != map.constEnd()) {
            id = *it;
            return true;
        }
        Current(db, misses);
        if (misses.Sids.contains(sid))
            return false;
        const auto found = db.scalar(sql, { sid });
        if (!found) {
            // Unlike LookupSid, every hit and miss is cached here; there is no temporary case for
            // SIDs.
            misses.Sids.insert(sid);
            return false;
        }
        id = found->toInt();
        map.insert(sid, id);
        return true;
    }

    // Queries used by LookupSid and LookupId, one per kind and direction.
    const QString kPersSidById = QStringLiteral("SELECT SyncID FROM Pers WHERE PersId = ?");
    const QString kPersIdBySid = QStringLiteral("SELECT PersId FROM Pers WHERE SyncID = ?");
    const QString kCostSidById = QStringLiteral("SELECT SyncID FROM Cost WHERE CostId = ?");
    const QString kCostIdBySid = QStringLiteral("SELECT CostId FROM Cost WHERE SyncID = ?");
    const QString kCatSidById = QStringLiteral("SELECT SyncID FROM Cat WHERE CatId = ?");
    const QString kCatIdBySid = QStringLiteral("SELECT CatId FROM Cat WHERE SyncID = ?");

} // namespace

TMasterMaps::TMasterMaps(TMasterDataContext& context)
    : fCtx(context)
{
}

// ---------------------------------------------------------------- maps

void TMasterMaps::SetPersOrder()
{
    // The SID, reverse and name maps are cleared before the read. If the read throws, they stay
    // empty while fPersOrder, fPersBSTab and fPersIdTab keep their earlier contents.
    fPersSID.clear();
    fPersSIDRe.clear();
    fPersName.clear();
    fNoPersonal = 0;
    try {
        struct TRow {
            int Id;
            int Style;
            QString Name;
            QString Sid;
        };
        std::vector<TRow> rows;
        {
            // The statement lives only in this block, so it is done before the maps are filled.
            // Each name is the first and last name joined by a space and trimmed, so a person with
            // only a last name has no leading space.
            TStatement st(fCtx.Db,
                QStringLiteral("SELECT PersId, Style, FirstName, LastName, SyncID FROM Pers ORDER BY PersId ASC"));
            while (st.step())
                rows.push_back({ st.integer(0), st.integer(1), (st.text(2) + QLatin1Char(' ') + st.text(3)).trimmed(),
                    st.text(4) });
        }
        fPersOrder.clear();
        fPersBSTab.clear();
        fPersOrder.reserve(static_cast<qsizetype>(rows.size()));
        fPersBSTab.reserve(static_cast<qsizetype>(rows.size()));
        // Indexed by position: entries 1 to n hold the ids in PersId order, and index 0 and n+1
        // stay -1. Example: ids 3, 8 and 10 give [-1, 3, 8, 10, -1].
        fPersIdTab.assign(rows.size() + 2, -1);
        int j = 0;
        for (const TRow& row : rows) {
            ++j;
            fPersSID.insert(row.Id, row.Sid);
            if (!row.Sid.isEmpty())
                fPersSIDRe.insert(row.Sid, row.Id);
            // A negative id still gets a SID, a name, a position slot and a count in fNoPersonal,
            // but no order or style entry.
            if (row.Id >= 0) {
                // The position is 1-based in PersId order, the same index fPersIdTab uses.
                fPersOrder.insert(row.Id, j);
                fPersBSTab.insert(row.Id, row.Style);
            }
            fPersIdTab[static_cast<std::size_t>(j)] = row.Id;
            ++fNoPersonal;
            fPersName.insert(row.Id, row.Name);
        }
    } catch (const std::exception& e) {
        fCtx.Audit.AuditTrail(taDB, iFatal, kExceptionIn.arg(QStringLiteral("SetPersOrder"), ErrorText(e)));
    }
}

void TMasterMaps::SetCostOrder()
{
    fCostSID.clear();
    fCostSIDRe.clear();
    try {
        TStatement st(fCtx.Db, QStringLiteral("SELECT CostId, SyncID FROM Cost ORDER BY CostId"));
        while (st.step()) {
            const int id = st.integer(0);
            const QString sid = st.text(1);
            fCostSID.insert(id, sid);
            // An empty SID is kept in the id map but never becomes a reverse key, since many
            // records may carry it.
            if (!sid.isEmpty())
                fCostSIDRe.insert(sid, id);
        }
    } catch (const std::exception& e) {
        fCtx.Audit.AuditTrail(taDB, iFatal, kExceptionIn.arg(QStringLiteral("SetCostOrder"), ErrorText(e)));
    }
}

void TMasterMaps::SetCatOrder()
{
    fCatSID.clear();
    fCatSIDRe.clear();
    fCatShortText.clear();
    try {
        TStatement st(fCtx.Db, QStringLiteral("SELECT CatId, ShortText, SyncID FROM Cat ORDER BY CatId"));
        while (st.step()) {
            const int id = st.integer(0);
            const QString sid = st.text(2);
            fCatSID.insert(id, sid);
            if (!sid.isEmpty())
                fCatSIDRe.insert(sid, id);
            fCatShortText.insert(st.text(1), id);
        }
    } catch (const std::exception& e) {
        fCtx.Audit.AuditTrail(taDB, iFatal, kExceptionIn.arg(QStringLiteral("SetCatOrder"), ErrorText(e)));
    }
}

void TMasterMaps::RemoveCostSID(int costId)
{
    // The id is counted as taken before its mapping goes, so FreeId does not hand it out again
    // while the named maximum is cached.
    KeepTaken(kCostRecord, costId);
    const auto it = fCostSID.find(costId);
    if (it == fCostSID.end())
        return;
    // The reverse entry goes only if it still points at this id; an entry mapping the SID to
    // another id stays.
    if (!it->isEmpty() && fCostSIDRe.value(*it, -1) == costId)
        fCostSIDRe.remove(*it);
    fCostSID.erase(it);
}

void TMasterMaps::KeepPersMaps(int persId, const QString& sid, const QString& name)
{
    KeepPersSID(persId, sid);
    // The name is stored even when empty; GetPersName then shows "-".
    fPersName.insert(persId, name);
}

void TMasterMaps::KeepPersSID(int persId, const QString& sid)
{
    fPersSID.insert(persId, sid);
    if (!sid.isEmpty())
        fPersSIDRe.insert(sid, persId);
}

void TMasterMaps::KeepCostSID(int costId, const QString& sid)
{
    fCostSID.insert(costId, sid);
    if (!sid.isEmpty())
        fCostSIDRe.insert(sid, costId);
}

void TMasterMaps::KeepCatMaps(int catId, const QString& sid, const QString& shortText)
{
    const auto old = fCatSID.constFind(catId);
    // When the id had another SID that still maps back to it, that reverse entry is dropped, so
    // the old SID no longer resolves to this category.
    if (old != fCatSID.constEnd() && *old != sid && fCatSIDRe.value(*old, -1) == catId)
        fCatSIDRe.remove(*old);
    fCatSID.insert(catId, sid);
    if (!sid.isEmpty())
        fCatSIDRe.insert(sid, catId);
    fCatShortText.insert(shortText, catId);
}

// Several ids may share one SID. Each id is kept taken and loses its SID and name, while the
// order, style and position maps keep it until SetPersOrder runs.
void TMasterMaps::ForgetPers(const QList<int>& ids, const QString& sid)
{
    for (int id : ids) {
        KeepTaken(kPersRecord, id);
        fPersSID.remove(id);
        fPersName.remove(id);
    }
    fPersSIDRe.remove(sid);
}

// The next rebuild is exact; until then no id is left mapped to the SID.
void TMasterMaps::ForgetCat(int catId, const QString& sid)
{
    // The id stays taken. With an empty SID, only this id's mapping goes, because empty SIDs are
    // never reverse keys.
    KeepTaken(kCatRecord, catId);
    if (sid.isEmpty()) {
        fCatSID.remove(catId);
        return;
    }
    for (auto it = fCatSID.begin(); it != fCatSID.end();)
        it = *it == sid ? fCatSID.erase(it) : std::next(it);
    fCatSIDRe.remove(sid);
}

// ---------------------------------------------------------------- look-ups

QString TMasterMaps::GetPersonSIDbyID(int persId)
{
    QString sid;
    if (!LookupSid(fCtx.Db, fPersSID, fMisses[kPersRecord], kPersSidById, persId, true, sid))
        throw ELookupError(kUnknownPersonId + AuditNum(persId));
    return sid;
}

bool TMasterMaps::TryGetPersonSIDbyID(int persId, QString& sid)
{
    return LookupSid(fCtx.Db, fPersSID, fMisses[kPersRecord], kPersSidById, persId, true, sid);
}

int TMasterMaps::GetPersonIDbySID(const QString& sid)
{
    int id = -1;
    // An empty SID also throws here, because LookupId never resolves it.
    if (!LookupId(fCtx.Db, fPersSIDRe, fMisses[kPersRecord], kPersIdBySid, sid, id))
        throw ELookupError(kUnknownPersonSID + sid);
    return id;
}

bool TMasterMaps::TryGetPersonIDbySID(const QString& sid, int& persId)
{
    return LookupId(fCtx.Db, fPersSIDRe, fMisses[kPersRecord], kPersIdBySid, sid, persId);
}

QString TMasterMaps::GetCostSIDbyID(int costId)
{
    QString sid;
    if (!LookupSid(fCtx.Db, fCostSID, fMisses[kCostRecord], kCostSidById, costId, false, sid))
        throw ELookupError(kUnknownCostId + AuditNum(costId));
    return sid;
}

bool TMasterMaps::TryGetCostSIDbyID(int costId, QString& sid)
{
    return LookupSid(fCtx.Db, fCostSID, fMisses[kCostRecord], kCostSidById, costId, false, sid);
}

int TMasterMaps::GetCostIDbySID(const QString& sid)
{
    int id = -1;
    if (!LookupId(fCtx.Db, fCostSIDRe, fMisses[kCostRecord], kCostIdBySid, sid, id))
        throw ELookupError(kUnknownCostSID + sid);
    return id;
}

bool TMasterMaps::TryGetCostIDbySID(const QString& sid, int& costId)
{
    return LookupId(fCtx.Db, fCostSIDRe, fMisses[kCostRecord], kCostIdBySid, sid, costId);
}

QString TMasterMaps::GetCatSIDbyID(int catId)
{
    // A negative id is "no category".
    if (catId < 0)
        return {};
    QString sid;
    if (!LookupSid(fCtx.Db, fCatSID, fMisses[kCatRecord], kCatSidById, catId, true, sid))
        throw ELookupError(kUnknownCatId + AuditNum(catId));
    return sid;
}

bool TMasterMaps::TryGetCatSIDbyID(int catId, QString& sid)
{
    // A negative id is "no category": there is nothing to look up.
    if (catId < 0) {
        sid.clear();
        return false;
    }
    return LookupSid(fCtx.Db, fCatSID, fMisses[kCatRecord], kCatSidById, catId, true, sid);
}

int TMasterMaps::GetCatIDbySID(const QString& sid)
{
    // Unlike persons and cost centres, an empty category SID is no error here: it means no
    // category and gives -1.
    if (sid.isEmpty())
        return -1;
    int id = -1;
    if (!LookupId(fCtx.Db, fCatSIDRe, fMisses[kCatRecord], kCatIdBySid, sid, id))
        throw ELookupError(kUnknownCatSID + sid);
    return id;
}

bool TMasterMaps::TryGetCatIDbySID(const QString& sid, int& catId)
{
    return LookupId(fCtx.Db, fCatSIDRe, fMisses[kCatRecord], kCatIdBySid, sid, catId);
}

// ---------------------------------------------------------------- names and records

QString TMasterMaps::GetPersName(int persId)
{
    // Names come only from fPersName, which SetPersOrder and KeepPersMaps fill. The table is not
    // read, so an id missing from the map shows "-".
    const QString name = fPersName.value(persId);
    return name.isEmpty() ? kNoName : name;
}

QString TMasterMaps::GetPersAddr(int id)
{
    TStatement st(fCtx.Db, QStringLiteral("SELECT FirstName, LastName, Address1, Address2 FROM Pers WHERE PersId = ?"));
    st.bind(1, id);
    if (!st.step())
        return {};
    // The first line is the first and last name joined by a space, untrimmed; then each
    // comma-separated entry of Address1 gets its own line, each ending in CRLF.
    QString addr = st.text(0) + QLatin1Char(' ') + st.text(1) + kCrLf;
    for (const QString& line : CommaTextToList(st.text(2)))
        addr += line + kCrLf;
    // What follows the first ";" is not meant for address blocks.
    const QString address2 = st.text(3);
    const qsizetype semi = address2.indexOf(QLatin1Char(';'));
    // Example: an Address2 of "Main Street 1;ring twice" adds "Main Street 1", with no CRLF after
    // this last line.
    addr += semi < 0 ? address2 : address2.left(semi);
    return addr;
}

QString TMasterMaps::GetWorkName(int id, bool shortText)
{
    TStatement st(fCtx.Db, QStringLiteral("SELECT ShortText, CatText FROM Cat WHERE CatId = ?"));
    st.bind(1, id);
    // An unknown id gives "-" rather than an exception.
    if (!st.step())
        return kNoName;
    return shortText ? st.text(0) : st.text(1);
}

QString TMasterMaps::GenerateSID() { return fCtx.GenerateSID(); }

// ---------------------------------------------------------------- free ids and counts

int TMasterMaps::ScalarInt(const QString& sql)
{
    const auto value = fCtx.Db.scalar(sql);
    // An absent value reads as 0.
    return value ? value->toInt() : 0;
}

namespace {
    // Per kind of record: its name in messages, the highest id of its own
    // table (by its key), and the highest id the rows of other tables name.
    struct TFreeIdSource {
        const char* What;
        const char* OwnMax;
        const char* NamedMax;
    };
    // In the order of TRecord.
    constexpr TFreeIdSource kFreeIdSources[] = {
        { "person", "SELECT MAX(PersID) FROM Pers",
            "SELECT MAX(COALESCE((SELECT MAX(PersId) FROM Journal), 0), "
            "COALESCE((SELECT MAX(PersId) FROM Expense), 0), COALESCE((SELECT MAX(PersID) FROM Users), 0), "
            "COALESCE((SELECT MAX(PersID) FROM PTime), 0), COALESCE((SELECT MAX(PersID) FROM STime), 0))" },
        { "cost center", "SELECT MAX(CostId) FROM Cost",
            "SELECT MAX(COALESCE((SELECT MAX(CostId) FROM Journal), 0), "
            "COALESCE((SELECT MAX(CostId) FROM Expense), 0))" },
        { "category", "SELECT MAX(CatId) FROM Cat", "SELECT MAX(CatId) FROM Journal" },
    };

    std::int64_t MaxId(TDatabase& db, const char* sql)
    {
        const auto value = db.scalar(QString::fromLatin1(sql));
        // MAX over an empty table gives NULL, which is read here as 0.
        return value && !value->isNull() ? value->toLongLong() : 0;
    }
} // namespace

// A deleted record leaves its entries behind (and its users and plans): its
// id stays taken while rows still name it, or the next record to take it
// would show them as its own. Read as 64 bits: the highest id may be the
// largest 32-bit one.
int TMasterMaps::FreeId(TRecord record)
{
    // The table is indexed by record, so its entries must stay in TRecord order.
    const TFreeIdSource& source = kFreeIdSources[record];
    // The named maximum is cached per open database and dropped when another one is opened; the
    // own table's maximum is read on every call.
    if (fNamedOpening != fCtx.Db.openSerial()) {
        for (auto& named : fNamedMax)
            named.reset();
        fNamedOpening = fCtx.Db.openSerial();
    }
    std::optional<std::int64_t>& named = fNamedMax[record];
    if (!named)
        named = MaxId(fCtx.Db, source.NamedMax);
    // Example: if Pers holds ids up to 7 and Journal names 12, the next person id is 13; with no
    // ids anywhere the result is 1.
    const std::int64_t maxId = std::max(MaxId(fCtx.Db, source.OwnMax), *named);
    // At the largest 32-bit id no next id fits in an int, so ENoFreeId is thrown instead.
    if (maxId >= std::numeric_limits<std::int32_t>::max())
        throw ENoFreeId(kNoFreeId.arg(QLatin1String(source.What), AuditNum(maxId)));
    // A negative maximum counts as 0, which gives 1.
    return static_cast<int>(std::max<std::int64_t>(maxId, 0)) + 1;
}

void TMasterMaps::KeepTaken(TRecord record, int id)
{
    // Example: with the cached named maximum at 5, keeping id 9 raises it to 9, so FreeId returns
    // at least 10 until another database is opened.
    std::optional<std::int64_t>& named = fNamedMax[record];
    // Not read yet: reading it will find what rows name the id.
    if (named && fNamedOpening == fCtx.Db.openSerial())
        named = std::max<std::int64_t>(*named, id);
}

int TMasterMaps::GetFreePersId() { return FreeId(kPersRecord); }

int TMasterMaps::GetFreeCostId() { return FreeId(kCostRecord); }

int TMasterMaps::GetFreeCatId() { return FreeId(kCatRecord); }

// Gives a bound above every CatId in the Cat table only; rows of Journal are not read. The clamp
// means it never overflows or throws. Example: a largest CatId of 41 gives 42, and an empty table
// gives 1.
int TMasterMaps::CatIdBound()
{
    const std::int64_t maxId = MaxId(fCtx.Db, kFreeIdSources[kCatRecord].OwnMax);
    return static_cast<int>(std::clamp<std::int64_t>(maxId, 0, std::numeric_limits<std::int32_t>::max() - 1)) + 1;
}

int TMasterMaps::CountPers() { return ScalarInt(QStringLiteral("SELECT count(*) FROM Pers")); }

int TMasterMaps::CountCost() { return ScalarInt(QStringLiteral("SELECT count(*) FROM Cost")); }

int TMasterMaps::CountCostGroup() { return ScalarInt(QStringLiteral("SELECT count(*) FROM CostGrp")); }

int TMasterMaps::CountCat() { return ScalarInt(QStringLiteral("SELECT count(*) FROM Cat")); }

int TMasterMaps::CountJournal() { return ScalarInt(QStringLiteral("SELECT count(*) FROM Journal")); }

int TMasterMaps::CountExpenses() { return ScalarInt(QStringLiteral("SELECT count(*) FROM Expense")); }

// ---------------------------------------------------------------- order

bool TMasterMaps::EvalSortInfo(TKind kind, int id, int& prevID, int& nextID)
{
    // The neighbours are the next lower and next higher ids in the id-to-SID map, which is ordered
    // by id; each is -1 when there is none.
    prevID = -1;
    nextID = -1;
    QMap<int, QString>& map = kind == TKind::Pers ? fPersSID : fCatSID;
    QHash<QString, int>& reMap = kind == TKind::Pers ? fPersSIDRe : fCatSIDRe;
    // An id not cached yet is loaded from its table first. When no such row exists, the result is
    // false and both neighbours stay -1.
    if (!map.contains(id)) {
        const auto sid = fCtx.Db.scalar(kind == TKind::Pers ? kPersSidById : kCatSidById, { id });
        if (!sid)
            return false;
        map.insert(id, sid->toString());
        if (!sid->toString().isEmpty())
            reMap.insert(sid->toString(), id);
    }
    auto it = map.constFind(id);
    // Neighbours come only from ids present in the map, that is, ids loaded by a rebuild or by
    // earlier look-ups.
    if (it != map.constBegin())
        prevID = std::prev(it).key();
    if (std::next(it) != map.constEnd())
        nextID = std::next(it).key();
    return true;
}

bool TMasterMaps::EvalSortInfoForPersId(int persId, int& prevID, int& nextID)
{
    return EvalSortInfo(TKind::Pers, persId, prevID, nextID);
}

bool TMasterMaps::EvalSortInfoForCatId(int catId, int& prevID, int& nextID)
{
    return EvalSortInfo(TKind::Cat, catId, prevID, nextID);
}

} // namespace hl
