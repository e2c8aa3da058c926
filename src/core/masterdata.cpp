// Received persons, categories and cost centres. A record is known by its SID
// on every installation; its id is local. So a received record whose SID is
// known updates the local record of that SID whatever its id here, a new SID
// takes the sender's id when that is free here and a free id otherwise (with
// an error entry), and no received record ever replaces a local record of
// another SID. The writes themselves are those of the editors.
#include "core/masterdata.h"

#include "core/costtree.h"
#include "core/db.h"
#include "platform/errortext.h"

namespace hl {

namespace {

    const QString kPersInconsistent = QStringLiteral("Inconsistencies in personel SID %1 ? %2 by %3.%4");
    const QString kCatInconsistent = QStringLiteral("Inconsistencies in category SID %1 ? %2 by %3.%4");
    const QString kCostInconsistent = QStringLiteral("Inkonsistenz in cost center SID %1 ? %2 by %3.%4");
    const QString kCostGroupMissing
        = QStringLiteral("Missing cost center group %1 for cost center %2 referenced in docId %3");
    const QString kReceiveException = QStringLiteral("Exception when receiving %1: %2");
    const QString kDeletedBefore = QStringLiteral("%1 %2 was deleted before: change not applied (%3)");
    const QString kExchangeUnknown = QStringLiteral("Id exchange of %1 and %2 refused: a SID is not known here (%3)");

    // Rows that name an id of a deleted record: a received record that took the
    // id would show them as its own.
    bool Referenced(TDatabase& db, std::initializer_list<const char*> tables, const char* column, int id)
    {
        for (const char* table : tables)
            if (db.scalar(QStringLiteral("SELECT 1 FROM %1 WHERE %2 = ? LIMIT 1")
                              .arg(QLatin1String(table), QLatin1String(column)),
                    { id }))
                return true;
        return false;
    }

} // namespace

bool TMasterData::RefuseDeleted(const QString& what, const QString& sid, const QString& origin)
{
    if (!WasDeleted(sid))
        return false;
    fCtx.Audit.AuditTrail(taCloud, iWarning, kDeletedBefore.arg(what, sid, origin));
    return true;
}

int TMasterData::LocalIdOfReceived(bool sidKnown, int knownId, int sentId, bool sentIdUsed, const QString& sid,
    const QString& pattern, const std::function<int()>& freeId, const QString& origin)
{
    if (sidKnown)
        return knownId;
    if (!sentIdUsed)
        return sentId;
    // The sender's id belongs to another record here: both are kept.
    fCtx.Audit.AuditTrail(taCloud, iError, pattern.arg(sid, AuditNum(sentId), AuditNum(2), origin));
    return freeId();
}

bool TMasterData::ReceivePersonel(const QString& personSID, const QString& firstName, const QString& lastName,
    const QString& id, const QString& address1, const QString& address2, int saldoDate, double saldoTime, int style,
    int persId, const QString& origin, TDBUpdateAction action)
{
    try {
        if (RefuseDeleted(QStringLiteral("Person"), personSID, origin))
            return false;
        int local = persId;
        if (!personSID.isEmpty()) {
            int known = -1;
            QString used;
            const bool sidKnown = TryGetPersonIDbySID(personSID, known);
            const bool idTaken = !sidKnown
                && (TryGetPersonSIDbyID(persId, used)
                    || Referenced(fCtx.Db, { "Journal", "Expense", "Users", "PTime", "STime" }, "PersID", persId));
            local = LocalIdOfReceived(
                sidKnown, known, persId, idTaken, personSID, kPersInconsistent, [this] { return GetFreePersId(); },
                origin);
        }
        return InsertOrUpdatePersonel(
            personSID, firstName, lastName, id, address1, address2, saldoDate, saldoTime, style, local, origin, action);
    } catch (const std::exception& e) {
        fCtx.Audit.AuditTrail(taDB, iFatal, kReceiveException.arg(QStringLiteral("personel"), ErrorText(e)));
        return false;
    }
}

bool TMasterData::ReceiveCat(const QString& categorySID, const QString& catText, const QString& shortText, int catId,
    const QString& origin, TDBUpdateAction action)
{
    try {
        if (RefuseDeleted(QStringLiteral("Category"), categorySID, origin))
            return false;
        int local = catId;
        if (!categorySID.isEmpty()) {
            int known = -1;
            QString used;
            const bool sidKnown = TryGetCatIDbySID(categorySID, known);
            const bool idTaken
                = !sidKnown && (TryGetCatSIDbyID(catId, used) || Referenced(fCtx.Db, { "Journal" }, "CatId", catId));
            local = LocalIdOfReceived(
                sidKnown, known, catId, idTaken, categorySID, kCatInconsistent, [this] { return GetFreeCatId(); },
                origin);
        }
        return InsertOrUpdateCat(categorySID, catText, shortText, local, origin, action);
    } catch (const std::exception& e) {
        fCtx.Audit.AuditTrail(taDB, iFatal, kReceiveException.arg(QStringLiteral("category"), ErrorText(e)));
        return false;
    }
}

bool TMasterData::ReceiveCost(const QString& costSID, const QString& cGroupSID, const QString& costName, int color,
    int attribut, int costId, const QString& groupPath, const QString& address, const QString& origin,
    TDBUpdateAction action)
{
    try {
        if (RefuseDeleted(QStringLiteral("Cost center"), costSID, origin))
            return false;
        if (costSID.isEmpty())
            return InsertOrUpdateCost(
                costSID, cGroupSID, costName, color, attribut, costId, groupPath, address, origin, action);
        // A cost centre directly below the root has no group and so no group
        // SID; one whose group was deleted here goes there too.
        int group = 0;
        if (!fCostTree.ReceivedGroupId(cGroupSID, group, QStringLiteral("Cost center %1").arg(costSID), origin)) {
            fCtx.Audit.AuditTrail(taCloud, iError, kCostGroupMissing.arg(cGroupSID, costSID, origin));
            return false;
        }
        int known = -1;
        QString used;
        const bool sidKnown = TryGetCostIDbySID(costSID, known);
        const bool idTaken = !sidKnown
            && (TryGetCostSIDbyID(costId, used) || Referenced(fCtx.Db, { "Journal", "Expense" }, "CostId", costId));
        const int local = LocalIdOfReceived(
            sidKnown, known, costId, idTaken, costSID, kCostInconsistent, [this] { return GetFreeCostId(); }, origin);
        return InsertOrUpdateCost(
            costSID, costName, color, attribut, local, group, address, origin, !sidKnown, sidKnown, action);
    } catch (const std::exception& e) {
        fCtx.Audit.AuditTrail(taDB, iFatal, kReceiveException.arg(QStringLiteral("cost center"), ErrorText(e)));
        return false;
    }
}

bool TMasterData::ReceiveExchangeIds(
    bool persons, const QString& sid, const QString& swapSID, const QString& origin, TDBUpdateAction action)
{
    // The sender's ids are its own: the two records are found here by their SIDs.
    int id = -1;
    int swapId = -1;
    const bool known = persons ? TryGetPersonIDbySID(sid, id) && TryGetPersonIDbySID(swapSID, swapId)
                               : TryGetCatIDbySID(sid, id) && TryGetCatIDbySID(swapSID, swapId);
    if (!known) {
        fCtx.Audit.AuditTrail(taCloud, iError, kExchangeUnknown.arg(sid, swapSID, origin));
        return false;
    }
    return persons ? ExchangePersonIds(sid, swapSID, id, swapId, origin, action)
                   : ExchangeCatIds(sid, swapSID, id, swapId, origin, action);
}

} // namespace hl
