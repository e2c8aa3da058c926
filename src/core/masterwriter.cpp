// Writes of persons, categories and cost centres, shared by the editors and the
// received changes. From the arriving id X and SID S, and what the database
// holds (the SID s at X, the id i of S), each write decides whether the record
// is new, an update, renumbered or in conflict.

#include "core/masterwriter.h"

#include "core/costtree.h"
#include "core/db.h"
#include "platform/errortext.h"

#include <QList>

#include <cmath>
#include <optional>
#include <utility>

namespace hl {

namespace {

    // Audit texts, filled by arg in placeholder order; in the "Inconsistencies" texts the number
    // before the origin tells the branches apart: 3 for id and SID both known but not matching, 2
    // for an id held by another SID, 1 for the remaining refusal.
    const QString kPersUpdated = QStringLiteral("Personel entry for %1 (%2) updated by %3");
    const QString kPersCreated = QStringLiteral("Personel entry for %1 (%2) created by %3");
    const QString kPersRenumbered = QStringLiteral("Personel entry for %1 (%2 former %3) updated by %4");
    const QString kPersInconsistent = QStringLiteral("Inconsistencies in personel SID %1 ? %2 by %3.%4");
    const QString kPersWriteException = QStringLiteral("Exception when insert/update personel: %1");
    const QString kPersNotFound = QStringLiteral("Personel entry to delete not found %1 by %2");
    const QString kPersDeleted = QStringLiteral("Personel entry for %1 (%2) deleted by %3");
    const QString kPersDeleteException = QStringLiteral("Exception when delete personel: %1");

    // In the category texts "%1 > %2" is the category text followed by its short text.
    const QString kCatUpdated = QStringLiteral("Category entry for %1 > %2 (%3) updated by %4");
    const QString kCatCreated = QStringLiteral("Category entry for %1 > %2 (%3) created by %4");
    const QString kCatOverwritten = QStringLiteral("Category entry for %1 > %2 (%3 former %4) updated by %5");
    const QString kCatInconsistent = QStringLiteral("Inconsistencies in category SID %1 ? %2 by %3.%4");
    const QString kCatWriteException = QStringLiteral("Exception when insert/update category: %1");
    const QString kCatNotFound = QStringLiteral("Category entry to delete not found %1 by %2");
    const QString kCatDeleted = QStringLiteral("Category entry for %1 (%2 > %3) deleted by %4");
    const QString kCatDeleteException = QStringLiteral("Exception when delete category: %1");

    // The cost texts give name, id and SID, in that order, before the origin.
    const QString kCostCreated = QStringLiteral("Cost center entry for %1 (%2 > %3) created by %4");
    const QString kCostUpdated = QStringLiteral("Cost center entry for %1 (%2 > %3) updated by %4");
    const QString kCostDeleted = QStringLiteral("Cost center entry for %1 (%2 > %3) deleted by %4");
    const QString kCostWriteException = QStringLiteral("Exception when insert/update cost center: %1");
    const QString kCostGroupMissing
        = QStringLiteral("Missing cost center group %1 for cost center %2 referenced in docId %3");
    const QString kCostInconsistent = QStringLiteral("Inkonsistenz in cost center SID %1 ? %2 by %3.%4");
    const QString kCostDeleteException = QStringLiteral("Exception when delete cost center: %1");
    // Used when a delete by SID finds no cost centre for it.
    const QString kCostIdMissing = QStringLiteral("Missing cost center Id %1 referenced in docId %2");
    const QString kDbgInfo = QStringLiteral(", DbgInfo: ");

    // INSERT OR REPLACE lets one statement serve both new and changed records: a row whose unique
    // key clashes with the values is replaced. The value list in WritePersonel must follow this
    // column order.
    const QString kPersWrite = QStringLiteral(
        "INSERT OR REPLACE INTO Pers (PersId, SyncID, FirstName, LastName, ID, Style, Address1, Address2, SaldoDate, "
        "SaldoTime) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    const QString kCatWrite
        = QStringLiteral("INSERT OR REPLACE INTO Cat (CatId, SyncID, CatText, ShortText) VALUES (?, ?, ?, ?)");
    const QString kCostWrite = QStringLiteral("INSERT OR REPLACE INTO Cost (CostId, SyncID, CostName, Color, Attrib, "
                                              "GroupID, Address) VALUES (?, ?, ?, ?, ?, ?, ?)");

    // One day of balance in the stored unit of 1/10000 hour.
    constexpr double kSaldoPerDay = 240000.0;

    // Only uaGUI and uaGUIDelayed count here. For them an empty SID is refused, and a delete may
    // not fall back to a bare id.
    bool IsReceived(TDBUpdateAction action) { return action == uaGUI || action == uaGUIDelayed; }

    // A record without SID names no record of another installation in particular:
    // arriving from the cloud it cannot be placed and is refused.
    void RefuseEmptySid(IAuditTrail& audit, const QString& text, int id, const QString& origin)
    {
        // The SID slot is left empty and case 1 is logged at error level under the cloud trigger.
        // Nothing is written.
        audit.AuditTrail(taCloud, iError, text.arg(QString(), AuditNum(id), AuditNum(1), origin));
    }

} // namespace

// The maps are built on the same context the writes use, so KeepPersMaps and the other Keep and
// Forget calls update the cache that the Try look-ups read.
TMasterWriter::TMasterWriter(TMasterDataContext& context, TCostTree& costTree)
    : TMasterMaps(context)
    , fCostTree(costTree)
{
}

// ---------------------------------------------------------------- persons

void TMasterWriter::WritePersonel(const QString& sid, const QString& firstName, const QString& lastName,
    const QString& id, const QString& address1, const QString& address2, int saldoDate, std::int64_t saldo, int style,
    int persId)
{
    // The values follow the column order of kPersWrite, with persId first. The balance goes in as
    // qlonglong so the bound value keeps 64 bits.
    fCtx.Db.exec(kPersWrite,
        { persId, sid, firstName, lastName, id, style, address1, address2, saldoDate, static_cast<qlonglong>(saldo) });
}

// Sends first, before any refresh, so the command also goes out for uaNone. Whether it is sent at
// all is decided by the caller.
void TMasterWriter::PersonelChanged(const TSyncPayload& cmd, bool send, TDBUpdateAction action)
{
    if (send)
        fCtx.Send(action, cmd);
    // uaNone stops here: no views are refreshed and the person order is not rebuilt.
    if (action == uaNone)
        return;
    if (fCtx.Views)
        fCtx.Views->RefreshPersTable();
    // A delayed update only marks the personal and date refreshes as pending. It skips
    // SetPersOrder, so positions and the id table lag behind until that later refresh.
    if (action == uaGUIDelayed) {
        fCtx.MarkDelayed(DelayedSet(duPersonal) | DelayedSet(duDate));
        return;
    }
    // Rebuilds positions, styles and the id table, so the working-hours views refreshed next
    // include this person.
    SetPersOrder();
    if (fCtx.Views)
        fCtx.Views->RefreshWorkingHoursPersons();
    fCtx.ActualiseDate();
}

// Compares the arriving id X and SID S with the database: the SID s stored at X and the id i
// stored for S. From these it picks update, create, renumber, create at a fresh id, or refusal.
// Returns false on refusal or on any exception.
bool TMasterWriter::InsertOrUpdatePersonel(const QString& personSID, const QString& firstName, const QString& lastName,
    const QString& id, const QString& address1, const QString& address2, int saldoDate, double saldoTime, int style,
    int persId, const QString& origin, TDBUpdateAction action)
{
    try {
        // A received write without SID cannot be placed, so it is refused before any look-up.
        if (IsReceived(action) && personSID.isEmpty()) {
            RefuseEmptySid(fCtx.Audit, kPersInconsistent, persId, origin);
            return false;
        }
        const QString name = firstName + QLatin1Char(' ') + lastName;
        QString s;
        int i = -1;
        // Both look-ups read the maps first and fall back to the table. They decide the branch
        // below.
        const bool idUsed = TryGetPersonSIDbyID(persId, s);
        const bool sidKnown = TryGetPersonIDbySID(personSID, i);
        int target = persId;
        QString entry;
        // Both known: they must name each other. If X holds another SID, or S lives at another id,
        // the write is refused as fatal case 3.
        if (idUsed && sidKnown) {
            if (i != persId || s != personSID) {
                fCtx.Audit.AuditTrail(
                    taCloud, iFatal, kPersInconsistent.arg(personSID, AuditNum(persId), AuditNum(3), origin));
                return false;
            }
            entry = kPersUpdated.arg(name, AuditNum(persId), origin);
        } else if (!idUsed && !sidKnown) {
            entry = kPersCreated.arg(name, AuditNum(persId), origin);
        } else if (sidKnown) {
            entry = kPersRenumbered.arg(name, AuditNum(persId), AuditNum(i), origin);
        } else if (s != personSID) {
            fCtx.Audit.AuditTrail(
                taCloud, iError, kPersInconsistent.arg(personSID, AuditNum(persId), AuditNum(2), origin));
            target = GetFreePersId();
            entry = kPersCreated.arg(name, AuditNum(target), origin);
        } else if (personSID.isEmpty()) {
            // A local person without SID: its own row, kept out of the cloud.
            entry = kPersUpdated.arg(name, AuditNum(persId), origin);
        } else {
            fCtx.Audit.AuditTrail(taCloud, iFatal, kPersInconsistent.arg(s, personSID, AuditNum(1), origin));
            return false;
        }
        // The row, its audit entry and its outbox row commit together.
        TTransaction tr(fCtx.Db);
        // Rounded half to even, as the stored balances always were.
        const auto saldo = static_cast<std::int64_t>(std::nearbyint(saldoTime * kSaldoPerDay));
        // Writes at target, which differs from persId only in the fresh-id branch.
        WritePersonel(personSID, firstName, lastName, id, address1, address2, saldoDate, saldo, style, target);
        fCtx.Audit.AuditTrail(TriggerOfAction(action), iInfo, entry);
        // Trimmed so the map holds "Smith" for an empty first name, not " Smith". The audit entry
        // keeps the untrimmed text.
        KeepPersMaps(target, personSID, name.trimmed());
        // Runs inside the transaction, so the command it sends commits or fails with the row. A
        // person without SID is never sent.
        PersonelChanged(SyncCmd::DoPersonel(personSID, firstName, lastName, id, address1, address2, saldoDate,
                            static_cast<int>(saldo), style, target, false),
            !personSID.isEmpty(), action);
        tr.commit();
        return true;
    } catch (const std::exception& e) {
        // Any throw from the look-ups, the write or the commit ends here as a fatal database
        // entry, and the call returns false.
        fCtx.Audit.AuditTrail(taDB, iFatal, kPersWriteException.arg(ErrorText(e)));
        return false;
    }
}

// With a SID, every row carrying it goes. Without one, only a local action may delete by id, and
// only a row whose SyncID is empty or null. Returns false when nothing matched.
bool TMasterWriter::DeletePersonel(const QString& personSID, const QString& origin, TDBUpdateAction action, int persId)
{
    try {
        QList<int> ids;
        if (!personSID.isEmpty()) {
            TStatement st(fCtx.Db, QStringLiteral("SELECT PersId FROM Pers WHERE SyncID = ?"));
            st.bind(1, personSID);
            while (st.step())
                ids << st.integer(0);
        } else if (!IsReceived(action) && persId >= 0
            && fCtx.Db.scalar(
                QStringLiteral("SELECT 1 FROM Pers WHERE PersId = ? AND COALESCE(SyncID, '') = ''"), { persId })) {
            ids << persId;
        }
        // KeepDeleted runs even when nothing was found, so a later arriving change for this SID is
        // not taken as new.
        if (ids.isEmpty()) {
            // Gone already, or never here: still no later change brings it back.
            KeepDeleted(personSID);
            fCtx.Audit.AuditTrail(TriggerOfAction(action), iWarning, kPersNotFound.arg(personSID, origin));
            return false;
        }
        // The audit name comes from the row the maps give for the SID, if any, else from the first
        // row found.
        int nameId = ids.first();
        if (int mapped = -1; TryGetPersonIDbySID(personSID, mapped))
            nameId = mapped;
        QString name;
        {
            TStatement st(fCtx.Db, QStringLiteral("SELECT FirstName, LastName FROM Pers WHERE PersId = ?"));
            st.bind(1, nameId);
            if (st.step())
                name = st.text(0) + QLatin1Char(' ') + st.text(1);
        }
        TTransaction tr(fCtx.Db);
        // Deletes by id only for a local person without SID. Otherwise every row of the SID goes
        // in one statement, matching the ids collected above.
        if (personSID.isEmpty())
            fCtx.Db.exec(QStringLiteral("DELETE FROM Pers WHERE PersId = ?"), { persId });
        else
            fCtx.Db.exec(QStringLiteral("DELETE FROM Pers WHERE SyncID = ?"), { personSID });
        fCtx.Audit.AuditTrail(TriggerOfAction(action), iInfo, kPersDeleted.arg(name, personSID, origin));
        // Each collected id has its dependent rows removed, not just the one named in the audit
        // entry.
        for (int id : ids)
            RemoveEntriesOf(true, id, name, origin, action);
        KeepDeleted(personSID);
        // Drops every collected id and the SID from the maps, so later look-ups miss and read the
        // table again.
        ForgetPers(ids, personSID);
        // The delete command carries only the SID and the delete flag. It is sent only when the
        // SID is not empty.
        PersonelChanged(
            SyncCmd::DoPersonel(personSID, {}, {}, {}, {}, {}, 0, 0, 0, 0, true), !personSID.isEmpty(), action);
        tr.commit();
        return true;
    } catch (const std::exception& e) {
        fCtx.Audit.AuditTrail(taDB, iFatal, kPersDeleteException.arg(ErrorText(e)));
        return false;
    }
}

// ---------------------------------------------------------------- categories

void TMasterWriter::CatChanged(const TSyncPayload& cmd, bool send, TDBUpdateAction action)
{
    // Sends before the switch, so uaNone still sends when the caller asks for it.
    if (send)
        fCtx.Send(action, cmd);
    // uaCloudSynch and uaGUI rebuild the category maps at once, before the views that show
    // categories refresh. uaGUIDelayed only marks the category and date refreshes as pending.
    switch (action) {
    case uaCloudSynch:
    case uaGUI:
        SetCatOrder();
        if (fCtx.Views)
            fCtx.Views->RefreshCatTable();
        fCtx.ActualiseDate();
        if (fCtx.Views)
            fCtx.Views->RefreshJournalEditorCats();
        break;
    case uaGUIDelayed:
        fCtx.MarkDelayed(DelayedSet(duCat) | DelayedSet(duDate));
        break;
    case uaNone:
        break;
    }
}

// Decides like the person write, but a category is never renumbered or moved to a fresh id. It is
// always written at catId, or refused.
bool TMasterWriter::InsertOrUpdateCat(const QString& categorySID, const QString& catText, const QString& shortText,
    int catId, const QString& origin, TDBUpdateAction action)
{
    try {
        // A received category without SID is refused before any look-up.
        if (IsReceived(action) && categorySID.isEmpty()) {
            RefuseEmptySid(fCtx.Audit, kCatInconsistent, catId, origin);
            return false;
        }
        QString s;
        int i = -1;
        const bool idUsed = TryGetCatSIDbyID(catId, s);
        const bool sidKnown = TryGetCatIDbySID(categorySID, i);
        QString entry;
        // Id and SID found and naming each other: a plain update.
        if (idUsed && sidKnown && i == catId && s == categorySID) {
            entry = kCatUpdated.arg(catText, shortText, AuditNum(catId), origin);
        } else if (!idUsed) {
            entry = kCatCreated.arg(catText, shortText, AuditNum(catId), origin);
        } else if (categorySID.isEmpty() && s.isEmpty()) {
            // A local category without SID: its own row, kept out of the cloud.
            entry = kCatUpdated.arg(catText, shortText, AuditNum(catId), origin);
        } else if (sidKnown) {
            fCtx.Audit.AuditTrail(
                taCloud, iFatal, kCatInconsistent.arg(categorySID, AuditNum(catId), AuditNum(3), origin));
            return false;
        } else {
            // catId holds another SID and the arriving SID is unknown. The row at catId is
            // overwritten, and the entry shows -1 as the former id.
            entry = kCatOverwritten.arg(catText, shortText, AuditNum(catId), AuditNum(-1), origin);
        }
        TTransaction tr(fCtx.Db);
        fCtx.Db.exec(kCatWrite, { catId, categorySID, catText, shortText });
        fCtx.Audit.AuditTrail(TriggerOfAction(action), iInfo, entry);
        // Keeps the SID and short-text maps current, so no rebuild is needed for later look-ups.
        KeepCatMaps(catId, categorySID, shortText);
        CatChanged(SyncCmd::DoCategory(categorySID, catText, shortText, catId, false), !categorySID.isEmpty(), action);
        tr.commit();
        return true;
    } catch (const std::exception& e) {
        fCtx.Audit.AuditTrail(taDB, iFatal, kCatWriteException.arg(ErrorText(e)));
        return false;
    }
}

// Finds the category by SID, or, for a local action without SID, by an id whose row has no SyncID.
// A miss is logged as a warning and returns false.
bool TMasterWriter::DeleteCat(const QString& categorySID, const QString& origin, TDBUpdateAction action, int catId)
{
    try {
        std::optional<std::pair<int, QString>> found;
        {
            const bool bySid = !categorySID.isEmpty();
            // A received delete without SID reads nothing and ends as not found.
            if (bySid || (!IsReceived(action) && catId >= 0)) {
                TStatement st(fCtx.Db,
                    bySid ? QStringLiteral("SELECT CatId, CatText FROM Cat WHERE SyncID = ?")
                          : QStringLiteral(
                              "SELECT CatId, CatText FROM Cat WHERE CatId = ? AND COALESCE(SyncID, '') = ''"));
                if (bySid)
                    st.bind(1, categorySID);
                else
                    st.bind(1, catId);
                if (st.step())
                    found = std::make_pair(st.integer(0), st.text(1));
            }
        }
        if (!found) {
            KeepDeleted(categorySID);
            fCtx.Audit.AuditTrail(TriggerOfAction(action), iWarning, kCatNotFound.arg(categorySID, origin));
            return false;
        }
        TTransaction tr(fCtx.Db);
        // Every row of the SID goes, and so every id its entries may name.
        QList<int> ids { found->first };
        if (!categorySID.isEmpty()) {
            TStatement st(fCtx.Db, QStringLiteral("SELECT CatId FROM Cat WHERE SyncID = ? AND CatId <> ?"));
            st.bind(1, categorySID).bind(2, found->first);
            while (st.step())
                ids << st.integer(0);
        }
        // Without SID only the one local row goes; with a SID every row carrying it goes.
        if (categorySID.isEmpty())
            fCtx.Db.exec(QStringLiteral("DELETE FROM Cat WHERE CatId = ?"), { found->first });
        else
            fCtx.Db.exec(QStringLiteral("DELETE FROM Cat WHERE SyncID = ?"), { categorySID });
        fCtx.Audit.AuditTrail(TriggerOfAction(action), iInfo,
            kCatDeleted.arg(found->second, AuditNum(found->first), categorySID, origin));
        // Every id goes through ClearCategoryOf with the name of the first row found.
        for (int id : ids)
            ClearCategoryOf(id, found->second, origin, action);
        KeepDeleted(categorySID);
        // With a SID this forgets every id the SID had; with an empty SID only found->first.
        ForgetCat(found->first, categorySID);
        CatChanged(SyncCmd::DoCategory(categorySID, {}, {}, 0, true), !categorySID.isEmpty(), action);
        tr.commit();
        return true;
    } catch (const std::exception& e) {
        fCtx.Audit.AuditTrail(taDB, iFatal, kCatDeleteException.arg(ErrorText(e)));
        return false;
    }
}

// ---------------------------------------------------------------- cost centres

bool TMasterWriter::InsertOrUpdateCost(const QString& cSID, const QString& costName, int color, int attribut,
    int costId, int costGroupId, const QString& address, const QString& origin, bool newFlag, bool updateFlag,
    TDBUpdateAction action)
{
    (void)updateFlag; // the complement of newFlag
    // The last step reached, for the exception's audit entry.
    QString step = QStringLiteral("???");
    // step holds the last point reached, so the exception's audit entry says how far the write
    // got.
    try {
        // Set to the SQL text before the statement runs, so a failing exec reports the statement.
        step = kCostWrite;
        TTransaction tr(fCtx.Db);
        fCtx.Db.exec(kCostWrite, { costId, cSID, costName, color, attribut, costGroupId, address });
        step = QStringLiteral("After ExecSQL");
        fCtx.Audit.AuditTrail(TriggerOfAction(action), iInfo,
            (newFlag ? kCostCreated : kCostUpdated).arg(costName, AuditNum(costId), cSID, origin));
        step = QStringLiteral("Before SendCommand");
        // Only a cloud-synch action with the cloud active and a SID present sends the cost centre,
        // with its group SID and position path read from the cost tree.
        if (action == uaCloudSynch && fCtx.IsCloudSynchActive() && !cSID.isEmpty())
            fCtx.Send(action,
                SyncCmd::DoCost(cSID, costName, address, fCostTree.GetCostGroupSID(costGroupId),
                    fCostTree.GetCostPosPath(costId), color, attribut, costId, false));
        // Commits before any view work, so a failing refresh cannot undo the written row.
        tr.commit();
        step = QStringLiteral("Before Refresh");
        // uaNone rebuilds the cost maps but refreshes no view.
        if (action == uaNone) {
            SetCostOrder();
            return true;
        }
        IMasterDataViews* views = fCtx.Views;
        if (views)
            views->RefreshCostTable();
        // The cost order is rebuilt after the cost table view refreshes and before the journal
        // views, which refresh next.
        SetCostOrder();
        step = QStringLiteral("After Refresh-1");
        if (views) {
            views->RefreshJournalEditorCosts();
            views->RefreshJournalQueries();
        }
        if (fCtx.MainWindow)
            fCtx.MainWindow->ActualiseCostPos();
        step = QStringLiteral("After Refresh-2");
        // A local edit reloads the tree view row; when that call returns true, the whole cost tree
        // is reloaded.
        if (action == uaGUI && fCtx.MainWindow) {
            if (fCtx.MainWindow->ReloadTreeView(costId, costGroupId, costName, attribut))
                fCtx.MainWindow->ReloadCostTree();
        } else if (action == uaGUIDelayed)
            fCtx.MarkDelayed(DelayedSet(duCost));
        return true;
    } catch (const std::exception& e) {
        fCtx.Audit.AuditTrail(taDB, iFatal, kCostWriteException.arg(ErrorText(e)) + kDbgInfo + step);
        return false;
    }
}

// The received form: it resolves the group SID to an id, then picks create, update or refusal, and
// hands the write to the other overload. The group path is not used.
bool TMasterWriter::InsertOrUpdateCost(const QString& costSID, const QString& cGroupSID, const QString& costName,
    int color, int attribut, int costId, const QString& /*groupPath*/, const QString& address, const QString& origin,
    TDBUpdateAction action)
{
    try {
        // Every received cost centre must carry a SID; there is no local branch here.
        if (costSID.isEmpty()) {
            RefuseEmptySid(fCtx.Audit, kCostInconsistent, costId, origin);
            return false;
        }
        // A cost centre directly below the root has no group and so no group
        // SID; one whose group was deleted here goes there too.
        int group = 0;
        // A failed group resolution refuses the write, logged at error level with the missing
        // group SID.
        if (!fCostTree.ReceivedGroupId(cGroupSID, group, QStringLiteral("Cost center %1").arg(costSID), origin)) {
            fCtx.Audit.AuditTrail(taCloud, iError, kCostGroupMissing.arg(cGroupSID, costSID, origin));
            return false;
        }
        QString s;
        int i = -1;
        const bool idUsed = TryGetCostSIDbyID(costId, s);
        const bool sidKnown = TryGetCostIDbySID(costSID, i);
        // Passes isNew and its complement as the new and update flags, with the resolved group id.
        const auto write = [&](bool isNew, int id) {
            return InsertOrUpdateCost(
                costSID, costName, color, attribut, id, group, address, origin, isNew, !isNew, action);
        };
        // Both known must agree; otherwise it is refused as fatal case 3 with the stored SID.
        if (idUsed && sidKnown) {
            if (s == costSID && i == costId)
                return write(false, costId);
            fCtx.Audit.AuditTrail(taCloud, iFatal, kCostInconsistent.arg(s, AuditNum(costId), AuditNum(3), origin));
            return false;
        }
        // Neither known: created at the arriving id.
        if (!idUsed && !sidKnown)
            return write(true, costId);
        // The id is held but the SID is unknown: the row at costId is updated in place with the
        // arriving SID.
        if (idUsed)
            return write(false, costId);
        // Reached only when the SID is known and costId is free. If the SIDs differ, case 2 is
        // logged and the cost centre is written as new at one above the highest id.
        if (s != costSID) {
            fCtx.Audit.AuditTrail(taCloud, iError, kCostInconsistent.arg(s, AuditNum(costId), AuditNum(2), origin));
            return write(true, GetFreeCostId());
        }
        fCtx.Audit.AuditTrail(taCloud, iFatal, kCostInconsistent.arg(s, costSID, AuditNum(1), origin));
        return false;
    } catch (const std::exception& e) {
        // The trailing '2' tells this overload's exception entry apart from the other's.
        fCtx.Audit.AuditTrail(taDB, iFatal, kCostWriteException.arg(ErrorText(e)) + QLatin1Char('2'));
        return false;
    }
}

// Returns false with no audit entry when no cost centre has the id. In that case, unlike the SID
// form, KeepDeleted is not called.
bool TMasterWriter::DeleteCost(int id, const QString& origin, TDBUpdateAction action)
{
    try {
        QString sid;
        QString name;
        {
            TStatement st(fCtx.Db, QStringLiteral("SELECT SyncID, CostName from Cost WHERE CostId = ?"));
            st.bind(1, id);
            if (!st.step())
                return false;
            sid = st.text(0);
            name = st.text(1);
        }
        TTransaction tr(fCtx.Db);
        // Removes both map entries inside the transaction, before the row is deleted.
        RemoveCostSID(id);
        fCtx.Db.exec(QStringLiteral("DELETE FROM Cost WHERE CostId = ?"), { id });
        fCtx.Audit.AuditTrail(TriggerOfAction(action), iInfo, kCostDeleted.arg(name, AuditNum(id), sid, origin));
        RemoveEntriesOf(false, id, name, origin, action);
        // Records the SID as deleted, so a later arriving change for it does not recreate the cost
        // centre.
        KeepDeleted(sid);
        // Only a cost centre with a SID is announced; the command carries its name, id and the
        // delete flag.
        if (!sid.isEmpty())
            fCtx.Send(action, SyncCmd::DoCost(sid, name, {}, {}, {}, 0, 0, id, true));
        tr.commit();
        // The cost order is rebuilt after the commit, for every action including uaNone.
        SetCostOrder();
        if (action == uaNone)
            return true;
        if (IMasterDataViews* views = fCtx.Views) {
            views->RefreshCostTable();
            views->RefreshJournalEditorCosts();
            views->RefreshJournalQueries();
        }
        // A cloud synch updates the cost positions, and a local edit reloads the tree. A delayed
        // update only marks the cost refresh as pending.
        if (action == uaCloudSynch && fCtx.MainWindow)
            fCtx.MainWindow->ActualiseCostPos();
        else if (action == uaGUI && fCtx.MainWindow)
            fCtx.MainWindow->ReloadCostTree();
        else if (action == uaGUIDelayed)
            fCtx.MarkDelayed(DelayedSet(duCost));
        return true;
    } catch (const std::exception& e) {
        fCtx.Audit.AuditTrail(taDB, iFatal, kCostDeleteException.arg(ErrorText(e)));
        return false;
    }
}

// Resolves the SID through the maps and then the table, and deletes by id. An unknown SID is still
// recorded as deleted and logged as a database error before returning false.
bool TMasterWriter::DeleteCost(const QString& costSID, const QString& origin, TDBUpdateAction action)
{
    try {
        int id = -1;
        if (TryGetCostIDbySID(costSID, id))
            return DeleteCost(id, origin, action);
        KeepDeleted(costSID);
        fCtx.Audit.AuditTrail(taDB, iError, kCostIdMissing.arg(costSID, origin));
        return false;
    } catch (const std::exception& e) {
        fCtx.Audit.AuditTrail(taDB, iFatal, kCostDeleteException.arg(ErrorText(e)));
        return false;
    }
}

} // namespace hl
