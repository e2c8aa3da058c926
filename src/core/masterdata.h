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

#include <stdexcept>
#include <vector>

namespace hl {

class TCostTree;

// A look-up for an id or SID that must exist did not find it.
class ELookupError : public std::runtime_error {
public:
    explicit ELookupError(const QString& msg) : std::runtime_error(msg.toStdString()) {}
    QString message() const { return QString::fromStdString(what()); }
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
    // Position from 1 by PersId; -1 for an id without person.
    const std::vector<int>& PersOrder() const { return fPersOrder; }
    // Style by PersId; 0 for an id without person.
    const std::vector<int>& PersBSTab() const { return fPersBSTab; }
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
    // Position on a record; true when it exists.
    bool GotoPersonal(int persId);
    bool GotoCategory(int catId);
    bool GotoCostId(int costId);
    int CurrentPersId() const { return fCurrentPersId; }
    int CurrentCatId() const { return fCurrentCatId; }
    int CurrentCostId() const { return fCurrentCostId; }
    QString GenerateSID();

    // Free ids and counts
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
    int InsertNewCost(const QString& costName, bool emptySID);

    // Neighbours in id order.
    bool EvalSortInfoForPersId(int persId, int& prevID, int& nextID);
    bool EvalSortInfoForCatId(int catId, int& prevID, int& nextID);
    // Swap the ids of two records with every row that refers to them; all or nothing.
    bool ExchangePersonIds(const QString& personSID, const QString& swapSID, int persId, int swapId,
                           const QString& origin, TDBUpdateAction action);
    bool ExchangeCatIds(const QString& catSID, const QString& swapSID, int catId, int swapId, const QString& origin,
                        TDBUpdateAction action);

private:
    enum class TKind { Pers, Cat };
    bool Exchange(TKind kind, const QString& sid, const QString& swapSID, int id, int swapId, const QString& origin,
                  TDBUpdateAction action);
    void ExchangeDone(TKind kind, const QString& sid, const QString& swapSID, int id, int swapId,
                      const QString& origin, TDBUpdateAction action);
    bool EvalSortInfo(TKind kind, int id, int& prevID, int& nextID);
    int ScalarInt(const QString& sql);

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
    std::vector<int> fPersOrder;
    std::vector<int> fPersBSTab;
    std::vector<int> fPersIdTab;
    int fNoPersonal = 0;
    int fCurrentPersId = -1;
    int fCurrentCatId = -1;
    int fCurrentCostId = -1;
};

} // namespace hl
