#pragma once
// Persons, categories and cost centres as the program looks them up: the
// in-memory maps between local ids and sync ids (SID), the person list in
// display order, names, free ids and counts. The maps cache the tables: a
// look-up that misses reads the table and keeps what it finds, and the writes
// keep the maps current as they change the rows. What a look-up did not find
// is kept too, until the connection writes again.

#include "core/md_common.h"
#include "core/sidlookup.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <vector>

namespace hl {

// A look-up for an id or SID that must exist did not find it.
class ELookupError : public std::runtime_error {
public:
    explicit ELookupError(const QString& msg)
        : std::runtime_error(msg.toStdString())
    {
    }
    QString message() const { return QString::fromStdString(what()); }
};

// No id is left above the highest one in use (2^31-1).
class ENoFreeId : public std::runtime_error {
public:
    explicit ENoFreeId(const QString& msg)
        : std::runtime_error(msg.toStdString())
    {
    }
};

// Keys a look-up found no row for. They hold while the connection has written
// nothing since (any write may be the row): a look-up for them reads nothing.
// Rows written by another connection are not seen, as with the rows the maps
// hold.
struct TLookupMisses {
    QSet<int> Ids;
    QSet<QString> Sids;
    std::int64_t Changes = -1;
    std::uint64_t Opening = 0;
};

class TMasterMaps : public ISidLookup {
public:
    explicit TMasterMaps(TMasterDataContext& context);

    // While two records exchange their ids one of them holds its id plus this
    // (minus, near the top of the id range) for the length of one transaction;
    // such ids never enter the maps.
    static constexpr int kTempIdOffset = 10000;

    // Rebuilding the maps; errors end in the audit trail and leave a map partly filled.
    void SetPersOrder();
    void SetCostOrder();
    void SetCatOrder();

    // Maps and lists
    const QMap<int, QString>& PersSID() const { return fPersSID; }
    const QHash<QString, int>& PersSIDRe() const { return fPersSIDRe; }
    const QMap<int, QString>& CostSID() const { return fCostSID; }
    const QHash<QString, int>& CostSIDRe() const { return fCostSIDRe; }
    const QMap<int, QString>& CatSID() const { return fCatSID; }
    const QHash<QString, int>& CatSIDRe() const { return fCatSIDRe; }
    const QHash<QString, int>& CatShortText() const { return fCatShortText; }
    // PersId -> "FirstName LastName", in id order.
    const QMap<int, QString>& PersName() const { return fPersName; }
    // Position from 1 by PersId. Keyed by id, not indexed: ids of other
    // installations may be anywhere up to 2^31-1.
    const QHash<int, int>& PersOrder() const { return fPersOrder; }
    // -1 for an id without person.
    int PersPosition(int persId) const { return fPersOrder.value(persId, -1); }
    // Style by PersId.
    const QHash<int, int>& PersBSTab() const { return fPersBSTab; }
    // 0 for an id without person.
    int PersStyle(int persId) const { return fPersBSTab.value(persId, 0); }
    // PersId by position from 1; -1 beyond the last.
    const std::vector<int>& PersIdTab() const { return fPersIdTab; }
    int NoPersonal() const { return fNoPersonal; }
    // A deleted cost centre leaves both cost maps.
    void RemoveCostSID(int costId);

    // ISidLookup: maps first, then the table (a hit is kept in the map).
    QString GetPersonSIDbyID(int persId) override;
    bool TryGetPersonSIDbyID(int persId, QString& sid) override;
    int GetPersonIDbySID(const QString& sid) override;
    bool TryGetPersonIDbySID(const QString& sid, int& persId) override;
    QString GetCostSIDbyID(int costId) override;
    bool TryGetCostSIDbyID(int costId, QString& sid) override;
    int GetCostIDbySID(const QString& sid) override;
    bool TryGetCostIDbySID(const QString& sid, int& costId) override;
    QString GetCatSIDbyID(int catId) override;
    bool TryGetCatSIDbyID(int catId, QString& sid) override;
    int GetCatIDbySID(const QString& sid) override;
    bool TryGetCatIDbySID(const QString& sid, int& catId) override;
    QString GetPersName(int persId) override;

    // Names and records
    QString GetPersAddr(int id);
    QString GetWorkName(int id, bool shortText);
    QString GenerateSID();

    // Free ids (one above the highest; ENoFreeId at 2^31-1) and counts
    int GetFreePersId();
    int GetFreeCostId();
    int GetFreeCatId();
    // One above the highest id of the category records: what a list of the
    // categories needs. It reads no entries, which may still name deleted
    // categories above it: a new category takes GetFreeCatId.
    int CatIdBound();
    int CountPers();
    int CountCost();
    int CountCostGroup();
    int CountCat();
    int CountJournal();
    int CountExpenses();

    // Neighbours in id order.
    bool EvalSortInfoForPersId(int persId, int& prevID, int& nextID);
    bool EvalSortInfoForCatId(int catId, int& prevID, int& nextID);

protected:
    // What the writes change in the maps, so that they need no rebuild.
    void KeepPersMaps(int persId, const QString& sid, const QString& name);
    // An imported person: its name is known to the maps after the next rebuild.
    void KeepPersSID(int persId, const QString& sid);
    void KeepCostSID(int costId, const QString& sid);
    void KeepCatMaps(int catId, const QString& sid, const QString& shortText);
    // The ids are every row the SID had.
    void ForgetPers(const QList<int>& ids, const QString& sid);
    // An empty SID forgets catId alone, a SID every id it had.
    void ForgetCat(int catId, const QString& sid);

    TMasterDataContext& fCtx;

private:
    enum class TKind { Pers, Cat };
    enum TRecord { kPersRecord, kCostRecord, kCatRecord, kRecordKinds };
    bool EvalSortInfo(TKind kind, int id, int& prevID, int& nextID);
    int ScalarInt(const QString& sql);
    int FreeId(TRecord record);
    // A record deleted here may leave rows naming it (an older program's
    // entries): its id is not handed out again.
    void KeepTaken(TRecord record, int id);

    QMap<int, QString> fPersSID;
    QHash<QString, int> fPersSIDRe;
    QMap<int, QString> fCostSID;
    QHash<QString, int> fCostSIDRe;
    QMap<int, QString> fCatSID;
    QHash<QString, int> fCatSIDRe;
    QHash<QString, int> fCatShortText;
    QMap<int, QString> fPersName;
    QHash<int, int> fPersOrder;
    QHash<int, int> fPersBSTab;
    std::vector<int> fPersIdTab;
    int fNoPersonal = 0;
    TLookupMisses fMisses[kRecordKinds];
    // The highest id that rows of other tables (entries, expenses, users,
    // plans) name, per kind of record, read once for the opened database: the
    // journal has millions of rows. Entries are written only for records that
    // exist, and a record's delete takes its entries, so only a delete can
    // leave an id named beyond the record table's own highest.
    std::optional<std::int64_t> fNamedMax[kRecordKinds];
    std::uint64_t fNamedOpening = 0;
};

} // namespace hl
