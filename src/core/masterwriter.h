#pragma once
// The writes of persons, categories and cost centres: the editors', the
// import's, the deletes with what they take along, and the exchange of two
// ids by which persons and categories are reordered. Received changes are
// written through the same methods once they are placed by their SID.

#include "core/mastermaps.h"

#include <QString>

#include <cstdint>

namespace hl {

class TCostTree;

class TMasterWriter : public TMasterMaps {
public:
    // The cost tree creates the groups of imported cost-centre paths.
    TMasterWriter(TMasterDataContext& context, TCostTree& costTree);

    // Records of the import: no audit entry, nothing sent.
    int InsertNewPers(const QString& persName, bool emptySID);
    // An imported "First Last" split at the first blank; a name without one
    // is all last name, and the last name keeps 999 characters at most.
    static void SplitPersName(const QString& persName, QString& firstName, QString& lastName);
    int InsertNewCost(const QString& costName, bool emptySID);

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

    // The SID of a person, category or cost centre that has been deleted:
    // no received change brings it back.
    bool WasDeleted(const QString& sid) const;

protected:
    TCostTree& fCostTree;

private:
    // The rule for entries of deleted records (masterwriter_cascade.cpp); what
    // names the deleted record in the audit entries.
    void RemoveEntriesOf(bool person, int id, const QString& what, const QString& origin, TDBUpdateAction action);
    void ClearCategoryOf(int catId, const QString& what, const QString& origin, TDBUpdateAction action);
    void EntriesChanged(TDBUpdateAction action);
    void KeepDeleted(const QString& sid);

    enum class TKind { Pers, Cat };
    void WritePersonel(const QString& sid, const QString& firstName, const QString& lastName, const QString& id,
        const QString& address1, const QString& address2, int saldoDate, std::int64_t saldo, int style, int persId);
    void PersonelChanged(const TSyncPayload& cmd, bool send, TDBUpdateAction action);
    void CatChanged(const TSyncPayload& cmd, bool send, TDBUpdateAction action);
    bool Exchange(TKind kind, const QString& sid, const QString& swapSID, int id, int swapId, const QString& origin,
        TDBUpdateAction action);
    void ExchangeDone(TKind kind, const QString& sid, const QString& swapSID, int id, int swapId, const QString& origin,
        TDBUpdateAction action);
};

} // namespace hl
