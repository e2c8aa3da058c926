#pragma once
// Persons, categories and cost centres by local id and by sync id (SID): the
// in-memory maps between the two, the person list in display order, look-ups,
// names, free ids, the inserts of the import, and the exchange of two ids by
// which persons and categories are reordered.

#include "core/md_common.h"
#include "core/sidlookup.h"

#include <QHash>
#include <QMap>
#include <QString>

#include <cstdint>

#include <functional>
#include <stdexcept>
#include <vector>

namespace hl {

class TCostTree;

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

class TMasterData : public ISidLookup {
public:
    // The cost tree creates the groups of imported cost-centre paths.
    TMasterData(TMasterDataContext& context, TCostTree& costTree);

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
    int CountPers();
    int CountCost();
    int CountCostGroup();
    int CountCat();
    int CountJournal();
    int CountExpenses();

    // Records of the import: no audit entry, nothing sent.
    int InsertNewPers(const QString& persName, bool emptySID);
    // An imported "First Last" split at the first blank; a name without one
    // is all last name, and the last name keeps 999 characters at most.
    static void SplitPersName(const QString& persName, QString& firstName, QString& lastName);
    int InsertNewCost(const QString& costName, bool emptySID);

    // Neighbours in id order.
    bool EvalSortInfoForPersId(int persId, int& prevID, int& nextID);
    bool EvalSortInfoForCatId(int catId, int& prevID, int& nextID);
    // Swap the ids of two records with every row that refers to them; all or nothing.
    bool ExchangePersonIds(const QString& personSID, const QString& swapSID, int persId, int swapId,
        const QString& origin, TDBUpdateAction action);
    bool ExchangeCatIds(const QString& catSID, const QString& swapSID, int catId, int swapId, const QString& origin,
        TDBUpdateAction action);

    // Writes of the editors and of received records. Whether the record is
    // new, updated, renumbered or in conflict follows from its id and SID;
    // each write is recorded in the audit trail and then sent (local change)
    // or shown (received change). False: refused or failed.
    // saldoDate: day number, 0 for none; saldoTime: signed balance in days.
    bool InsertOrUpdatePersonel(const QString& personSID, const QString& firstName, const QString& lastName,
        const QString& id, const QString& address1, const QString& address2, int saldoDate, double saldoTime, int style,
        int persId, const QString& origin, TDBUpdateAction action);
    // persId deletes a local person without SID (never sent); ignored otherwise.
    bool DeletePersonel(const QString& personSID, const QString& origin, TDBUpdateAction action, int persId = -1);
    bool InsertOrUpdateCat(const QString& categorySID, const QString& catText, const QString& shortText, int catId,
        const QString& origin, TDBUpdateAction action);
    // catId deletes a local category without SID (never sent); ignored otherwise.
    bool DeleteCat(const QString& categorySID, const QString& origin, TDBUpdateAction action, int catId = -1);
    // The cost-centre editor's write: exactly one of newFlag and updateFlag is set.
    bool InsertOrUpdateCost(const QString& cSID, const QString& costName, int color, int attribut, int costId,
        int costGroupId, const QString& address, const QString& origin, bool newFlag, bool updateFlag,
        TDBUpdateAction action);
    // A received cost centre; an empty group SID places it at the root.
    bool InsertOrUpdateCost(const QString& costSID, const QString& cGroupSID, const QString& costName, int color,
        int attribut, int costId, const QString& groupPath, const QString& address, const QString& origin,
        TDBUpdateAction action);
    bool DeleteCost(int id, const QString& origin, TDBUpdateAction action);
    bool DeleteCost(const QString& costSID, const QString& origin, TDBUpdateAction action);

    // Received records, placed by their SID (md_receive.cpp): the local id of
    // a known SID, else the sender's id when free here, else a free id.
    bool ReceivePersonel(const QString& personSID, const QString& firstName, const QString& lastName, const QString& id,
        const QString& address1, const QString& address2, int saldoDate, double saldoTime, int style, int persId,
        const QString& origin, TDBUpdateAction action);
    bool ReceiveCat(const QString& categorySID, const QString& catText, const QString& shortText, int catId,
        const QString& origin, TDBUpdateAction action);
    bool ReceiveCost(const QString& costSID, const QString& cGroupSID, const QString& costName, int color, int attribut,
        int costId, const QString& groupPath, const QString& address, const QString& origin, TDBUpdateAction action);
    bool ReceiveExchangeIds(
        bool persons, const QString& sid, const QString& swapSID, const QString& origin, TDBUpdateAction action);
    // The SID of a person, category or cost centre that has been deleted:
    // no received change brings it back.
    bool WasDeleted(const QString& sid) const;

private:
    // The rule for entries of deleted records (md_cascade.cpp); what names
    // the deleted record in the audit entries.
    void RemoveEntriesOf(bool person, int id, const QString& what, const QString& origin, TDBUpdateAction action);
    void ClearCategoryOf(int catId, const QString& what, const QString& origin, TDBUpdateAction action);
    void EntriesChanged(TDBUpdateAction action);
    void KeepDeleted(const QString& sid);
    bool RefuseDeleted(const QString& what, const QString& sid, const QString& origin);
    int LocalIdOfReceived(bool sidKnown, int knownId, int sentId, bool sentIdUsed, const QString& sid,
        const QString& pattern, const std::function<int()>& freeId, const QString& origin);
    enum class TKind { Pers, Cat };
    void WritePersonel(const QString& sid, const QString& firstName, const QString& lastName, const QString& id,
        const QString& address1, const QString& address2, int saldoDate, std::int64_t saldo, int style, int persId);
    void PersonelChanged(const TSyncPayload& cmd, bool send, TDBUpdateAction action);
    void CatChanged(const TSyncPayload& cmd, bool send, TDBUpdateAction action);
    void CostRefresh(TDBUpdateAction action, bool deleted);
    void KeepPersMaps(int persId, const QString& sid, const QString& name);
    void KeepCatMaps(int catId, const QString& sid, const QString& shortText);
    bool Exchange(TKind kind, const QString& sid, const QString& swapSID, int id, int swapId, const QString& origin,
        TDBUpdateAction action);
    void ExchangeDone(TKind kind, const QString& sid, const QString& swapSID, int id, int swapId, const QString& origin,
        TDBUpdateAction action);
    bool EvalSortInfo(TKind kind, int id, int& prevID, int& nextID);
    int ScalarInt(const QString& sql);
    int FreeIdAbove(const QString& maxSql, const QString& what);

    TMasterDataContext& fCtx;
    TCostTree& fCostTree;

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
};

} // namespace hl
