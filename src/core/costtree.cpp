// A deleted cost-centre group is final, as a deleted person, category or
// cost centre is (core/masterwriter_cascade.cpp), wherever the delete comes
// from: its SID is kept as deleted, so that no change of it received later
// brings it back, and what it held (its cost centres and the groups directly
// below it) goes to the root. A received cost centre or group that names a
// deleted group lands at the root too; one that names a group not here yet
// waits for it (core/syncwaiting.cpp). The root, not the deleted group's
// parent: that may differ between installations at the moment of the delete,
// the root does not, so every installation ends with the same rows and no
// row names a group that is gone.
#include "core/costtree.h"

#include "core/db.h"
#include "platform/errortext.h"

#include <QSet>

#include <exception>

namespace hl {

namespace {

    // Texts of the cost tree, kept together.
    const QString kGroupCreated = QStringLiteral("Cost center group for %1 (%2 > %3) below (%4 > %5) created by %6");
    const QString kGroupUpdateFailure
        = QStringLiteral("Failure while cost center group update for %1 (%2 > \"%3\" in \"%4\") by %5");
    const QString kGroupUpdated = QStringLiteral("Cost center group for %1 (%2 > %3) in %4 updated by %5");
    const QString kCostResorted = QStringLiteral("Cost center entry for %1 (%2 > %3) resorted by %4");
    const QString kGroupDeleted = QStringLiteral("Cost center group %1 (%2 > %3) deleted by %4");
    const QString kMissingParent
        = QStringLiteral("Missing parent group while cost center group update for %1 (%2) because of \"%3\" by %4");
    const QString kGroupIdInUse = QStringLiteral("Id of cost center group for %1 already in use (%2 > %3) by %4");
    const QString kGroupUpdateException = QStringLiteral("Exception when insert/update cost center group: %1");
    const QString kGroupNotFound = QStringLiteral("Cost center group %1 (%2) not found to delete by %3");
    const QString kGroupDeleteException = QStringLiteral("Exception when delete cost center group: %1");
    const QString kUnknownGroupSID = QStringLiteral("Unknown GroupSID ");
    const QString kGroupReleased
        = QStringLiteral("%1 cost centers and %2 groups of deleted cost center group %3 (%4) moved to the root by %5");
    const QString kGroupDeletedBefore
        = QStringLiteral("Cost center group %1 was deleted before: change not applied (%2)");
    const QString kAtRootForDeleted
        = QStringLiteral("%1 placed at the root: its cost center group %2 was deleted (%3)");
    const QString kBudget = QStringLiteral("Budget");

    // Budget shares are stored as integers scaled by this factor: 0.5 is kept as 50000.
    constexpr double kBudgetScale = 100000.0;

    QString N(std::int64_t v) { return QString::number(v); }

    // A row of "SELECT GroupID, GroupName, Parent, SyncID FROM CostGrp".
    TCostGroupRow GroupRowOf(const TStatement& st)
    {
        // A NULL Parent stays an empty optional; callers read it with value_or(0), so it counts as
        // the root.
        TCostGroupRow row;
        row.GroupID = st.integer(0);
        row.GroupName = st.text(1);
        if (!st.isNull(2))
            row.Parent = st.integer(2);
        row.SyncID = st.text(3);
        return row;
    }

} // namespace

// ---------------------------------------------------------------- TCostTree

TCostTree::TCostTree(TMasterDataContext& context)
    : fCtx(context)
{
}

// Sorted by ascending GroupID, so FindGroupByName returns the lowest id among groups with equal
// names.
std::vector<TCostGroupRow> TCostTree::LoadGroupsOrdered() const
{
    std::vector<TCostGroupRow> rows;
    TStatement st(fCtx.Db, QStringLiteral("SELECT GroupID, GroupName, Parent, SyncID FROM CostGrp ORDER BY GroupID"));
    while (st.step())
        rows.push_back(GroupRowOf(st));
    return rows;
}

// Each call reads the whole table anew, keyed by GroupID.
TCostTree::TGroupTable TCostTree::LoadGroups() const
{
    TGroupTable groups;
    for (auto& row : LoadGroupsOrdered())
        groups.insert(row.GroupID, row);
    return groups;
}

std::optional<TCostGroupRow> TCostTree::FindGroup(int id) const
{
    TStatement st(fCtx.Db, QStringLiteral("SELECT GroupID, GroupName, Parent, SyncID FROM CostGrp WHERE GroupID = ?"));
    st.bind(1, id);
    if (!st.step())
        return std::nullopt;
    return GroupRowOf(st);
}

// ---------------------------------------------------------------- paths and look-ups

QString TCostTree::GroupPathIn(const TGroupTable& groups, int id, bool space)
{
    // Walks up from id and puts each name in front: group 3 "Travel" below group 1 "Sales" gives
    // "Sales/Travel", or "Sales/ Travel" with space. The walk ends at a NULL parent, at an id not
    // in the table or at an id seen before, so a cycle ends instead of looping; an unknown id
    // gives an empty path.
    const QString sep = space ? QStringLiteral("/ ") : QStringLiteral("/");
    QString text;
    QSet<int> seen;
    int cur = id;
    for (;;) {
        const auto it = groups.constFind(cur);
        if (it == groups.constEnd() || seen.contains(cur))
            break;
        seen.insert(cur);
        text = text.isEmpty() ? it->GroupName : it->GroupName + sep + text;
        if (!it->Parent)
            break;
        cur = *it->Parent;
    }
    return text;
}

// True when parent is id or any group above it: with 5 below 3 below 1, the pairs (1, 5) and (3,
// 5) are true and (2, 5) is false. The walk stops at a parent of 0, which matches only when parent
// is 0, and gives false at an unknown id or at a repeated one.
bool TCostTree::IfParentIn(const TGroupTable& groups, int parent, int id)
{
    if (parent == id)
        return true;
    QSet<int> seen;
    int cur = id;
    for (;;) {
        const auto it = groups.constFind(cur);
        if (it == groups.constEnd() || seen.contains(cur))
            return false;
        seen.insert(cur);
        const int up = it->Parent.value_or(0);
        if (up == parent)
            return true;
        if (up == 0)
            return false;
        cur = up;
    }
}

QString TCostTree::GetGroupPath(int id, bool space) { return GroupPathIn(LoadGroups(), id, space); }

bool TCostTree::IfParent(int parent, int id) { return IfParentIn(LoadGroups(), parent, id); }

// Looks up the cost centre's group first; an unknown cost centre gives false.
bool TCostTree::IfCostParent(int parent, int id)
{
    const auto group = fCtx.Db.scalar(QStringLiteral("SELECT GroupId FROM Cost WHERE CostId = ?"), { id });
    if (!group)
        return false;
    return IfParent(parent, group->toInt());
}

// -1 when there is no such cost centre.
int TCostTree::GetCostPosGroup(int id)
{
    const auto group = fCtx.Db.scalar(QStringLiteral("SELECT GroupID FROM Cost WHERE CostId = ?"), { id });
    return group ? group->toInt() : -1;
}

QString TCostTree::GetCostPosName(int id)
{
    const auto name = fCtx.Db.scalar(QStringLiteral("SELECT CostName FROM Cost WHERE CostId = ?"), { id });
    return name ? name->toString() : QString();
}

// The space flag is ignored; "?" means no such cost centre, while a cost centre at the root or in
// a missing group gets an empty path.
QString TCostTree::GetCostPosPath(int id, bool /*space*/)
{
    const auto group = fCtx.Db.scalar(QStringLiteral("SELECT GroupID FROM Cost WHERE CostId = ?"), { id });
    if (!group)
        return QStringLiteral("?");
    return GetGroupPath(group->toInt(), false);
}

QString TCostTree::GetCostPosFullPath(int id, bool /*space*/)
{
    TStatement st(fCtx.Db, QStringLiteral("SELECT GroupID, CostName FROM Cost WHERE CostId = ?"));
    st.bind(1, id);
    // Decided on the row itself, so a group whose name starts with "?" keeps its path.
    if (!st.step())
        return {};
    // A root cost centre returns its bare name: "Hotel" rather than "/Hotel".
    const QString path = GetGroupPath(st.integer(0), false);
    const QString name = st.text(1);
    return path.isEmpty() ? name : path + QLatin1Char('/') + name;
}

int TCostTree::SearchCostWithPath(const QString& costName)
{
    // Splits at the last slash: "Sales/Travel/Hotel" gives the name "Hotel" and the group path
    // "Sales/Travel"; without a slash the group path is empty, so only cost centres at the root or
    // in a missing group match.
    const qsizetype slash = costName.lastIndexOf(QLatin1Char('/'));
    const QString name = costName.mid(slash + 1, 999);
    const QString groupPath = slash < 0 ? QString() : costName.left(slash);
    std::vector<int> candidates;
    {
        TStatement st(fCtx.Db, QStringLiteral("SELECT CostId FROM Cost WHERE CostName = ?"));
        st.bind(1, name);
        while (st.step())
            candidates.push_back(st.integer(0));
    }
    // The name must match exactly and the group path in any letter case; the first candidate in
    // query order wins, and -1 means none.
    for (const int id : candidates)
        if (GetCostPosPath(id, false).compare(groupPath, Qt::CaseInsensitive) == 0)
            return id;
    return -1;
}

int TCostTree::GetCostColor(int id)
{
    const auto color = fCtx.Db.scalar(QStringLiteral("SELECT Color FROM Cost WHERE CostId = ?"), { id });
    return color ? color->toInt() : 0;
}

// Negative ids, 0 and unknown ids all give an empty SID.
QString TCostTree::GetCostGroupSID(int id)
{
    if (id < 0)
        return {};
    const auto sid = fCtx.Db.scalar(QStringLiteral("SELECT SyncID FROM CostGrp WHERE GroupID = ?"), { id });
    return sid ? sid->toString() : QString();
}

int TCostTree::GetCostGroupIDBySID(const QString& sid)
{
    if (sid.isEmpty())
        return -1;
    const auto id = fCtx.Db.scalar(QStringLiteral("SELECT GroupID FROM CostGrp WHERE SyncID = ?"), { sid });
    // Unlike TryGetCostGroupIDBySID, an unknown non-empty SID throws EDatabaseError; an empty one
    // gives -1.
    if (!id)
        throw EDatabaseError(kUnknownGroupSID + sid);
    return id->toInt();
}

bool TCostTree::TryGetCostGroupIDBySID(const QString& sid, int& id)
{
    id = -1;
    if (sid.isEmpty())
        return false;
    const auto found = fCtx.Db.scalar(QStringLiteral("SELECT GroupID FROM CostGrp WHERE SyncID = ?"), { sid });
    if (!found)
        return false;
    id = found->toInt();
    return true;
}

bool TCostTree::TryGetCostGroupSIDByID(int id, QString& sid)
{
    sid.clear();
    // Ids of 0 or below never have a SID, so a root parent reports false.
    if (id <= 0)
        return false;
    const auto found = fCtx.Db.scalar(QStringLiteral("SELECT SyncID FROM CostGrp WHERE GroupID = ?"), { id });
    if (!found)
        return false;
    sid = found->toString();
    return true;
}

int TCostTree::GetFreeCostGroupId()
{
    // One above the largest id, and 1 for an empty table; an id freed by deleting the highest
    // group is handed out again.
    const auto maxId = fCtx.Db.scalar(QStringLiteral("SELECT COALESCE(MAX(GroupId),0) FROM CostGrp"));
    return (maxId ? maxId->toInt() : 0) + 1;
}

int TCostTree::FindGroupByName(int parent, const QString& name)
{
    for (const auto& row : LoadGroupsOrdered()) {
        const int p = row.Parent.value_or(0);
        // A parent of 0 or below asks for the top level, where NULL, 0 and -1 parents all count;
        // names are compared case-sensitively.
        const bool sameLevel = parent <= 0 ? p <= 0 : p == parent;
        if (sameLevel && row.GroupName == name)
            return row.GroupID;
    }
    return -1;
}

// ---------------------------------------------------------------- local group changes

void TCostTree::SendGroup(const TCostGroupRow& group, bool toDelete)
{
    // Nothing is sent while cloud synchronisation is inactive; the delete command carries no
    // parent SID or path.
    if (!fCtx.IsCloudSynchActive())
        return;
    if (toDelete) {
        fCtx.Send(uaCloudSynch, SyncCmd::DoCostGroup(group.SyncID, group.GroupName, {}, {}, group.GroupID, true));
        return;
    }
    // A root group sends an empty parent SID and path, because 0 has none.
    const int parent = group.Parent.value_or(0);
    fCtx.Send(uaCloudSynch,
        SyncCmd::DoCostGroup(
            group.SyncID, group.GroupName, GetCostGroupSID(parent), GetGroupPath(parent, false), group.GroupID, false));
}

int TCostTree::CreateNewGroup(int parent, const QString& groupName)
{
    // The id and SID are taken before the transaction; the row, its audit entry and the outbox row
    // then commit together.
    const int id = GetFreeCostGroupId();
    const QString sid = fCtx.GenerateSID();
    // Each local change commits with its audit entry and its outbox row.
    TTransaction tr(fCtx.Db);
    fCtx.Db.exec(QStringLiteral("INSERT INTO CostGrp (GroupID, GroupName, Parent, SyncID) VALUES (?, ?, ?, ?)"),
        { id, groupName, parent, sid });
    fCtx.Audit.AuditTrail(taUser, iInfo,
        kGroupCreated.arg(groupName, N(id), sid, N(parent), GetCostGroupSID(parent), fCtx.CurrentUserName));
    TCostGroupRow row { id, groupName, parent, sid };
    SendGroup(row, false);
    tr.commit();
    return id;
}

// Sends a renamed or moved group, unless it or its parent has no SID: then the
// other installations could not place it, and the failure is recorded.
void TCostTree::GroupChanged(const TCostGroupRow& group)
{
    const int parent = group.Parent.value_or(0);
    const QString parentSid = GetCostGroupSID(parent);
    // A top-level group needs no parent SID; only a non-root parent without one blocks sending.
    if (group.SyncID.isEmpty() || (parent > 0 && parentSid.isEmpty())) {
        fCtx.Audit.AuditTrail(taDB, iError,
            kGroupUpdateFailure.arg(group.GroupName, N(group.GroupID), group.SyncID, parentSid, fCtx.CurrentUserName));
        // The local change stays and is committed by the caller; the error entry takes the place
        // of the update entry and the send.
        return;
    }
    fCtx.Audit.AuditTrail(taUser, iInfo,
        kGroupUpdated.arg(group.GroupName, N(group.GroupID), group.SyncID, parentSid, fCtx.CurrentUserName));
    SendGroup(group, false);
}

void TCostTree::ChangeGroupName(int id, const QString& groupName)
{
    auto group = FindGroup(id);
    // An unknown id is ignored without an audit entry.
    if (!group)
        return;
    TTransaction tr(fCtx.Db);
    fCtx.Db.exec(QStringLiteral("UPDATE CostGrp SET GroupName = ? WHERE GroupID = ?"), { groupName, id });
    group->GroupName = groupName;
    GroupChanged(*group);
    tr.commit();
}

bool TCostTree::ChangeGroupParent(int id, int parentId)
{
    // Refuses when the new parent is the group itself or lies below it, which would make a cycle;
    // moving to 0, the root, passes this test.
    if (IfParent(id, parentId))
        return false;
    auto group = FindGroup(id);
    // An unknown group reports true: nothing was refused, and nothing changed.
    if (!group)
        return true;
    TTransaction tr(fCtx.Db);
    fCtx.Db.exec(QStringLiteral("UPDATE CostGrp SET Parent = ? WHERE GroupID = ?"), { parentId, id });
    group->Parent = parentId;
    GroupChanged(*group);
    tr.commit();
    return true;
}

void TCostTree::ChangeCostGroup(int id, int parent)
{
    TStatement st(
        fCtx.Db, QStringLiteral("SELECT CostName, Address, SyncID, Color, Attrib FROM Cost WHERE CostId = ?"));
    st.bind(1, id);
    // An unknown cost centre is ignored; a NULL Attrib is sent as 0.
    if (!st.step())
        return;
    const QString name = st.text(0);
    const QString address = st.text(1);
    const QString sid = st.text(2);
    const int color = st.integer(3);
    const int attrib = st.isNull(4) ? 0 : st.integer(4);
    st.reset();
    TTransaction tr(fCtx.Db);
    fCtx.Db.exec(QStringLiteral("UPDATE Cost SET GroupID = ? WHERE CostId = ?"), { parent, id });
    fCtx.Audit.AuditTrail(taUser, iInfo, kCostResorted.arg(name, N(id), sid, fCtx.CurrentUserName));
    // The cost centre goes out with the new group's SID and path.
    if (fCtx.IsCloudSynchActive())
        fCtx.Send(uaCloudSynch,
            SyncCmd::DoCost(
                sid, name, address, GetCostGroupSID(parent), GetGroupPath(parent, false), color, attrib, id, false));
    tr.commit();
}

void TCostTree::DeleteGroup(int id)
{
    const auto group = FindGroup(id);
    if (!group)
        return;
    TTransaction tr(fCtx.Db);
    // The delete and its send share one transaction; the group is sent with its SID and name only.
    RemoveGroup(*group, fCtx.CurrentUserName, taUser);
    SendGroup(*group, true);
    tr.commit();
}

// Used by both local and received deletes. Only the direct children move to the root (0); groups
// further down keep their parents. Deleting group 3 that holds cost centres 7 and 8 and child
// group 4 writes "2 cost centers and 1 groups ... moved to the root". The SID is kept as deleted
// last, so no later change brings the group back.
void TCostTree::RemoveGroup(const TCostGroupRow& group, const QString& origin, TAuditTrigger trigger)
{
    const int id = group.GroupID;
    fCtx.Db.exec(QStringLiteral("DELETE FROM CostGrp WHERE GroupID = ?"), { id });
    // This entry uses taUser whatever the trigger; the release entry below uses the trigger passed
    // in.
    fCtx.Audit.AuditTrail(taUser, iInfo, kGroupDeleted.arg(group.GroupName, N(id), group.SyncID, origin));
    const int costs = fCtx.Db.exec(QStringLiteral("UPDATE Cost SET GroupID = 0 WHERE GroupID = ?"), { id });
    const int groups = fCtx.Db.exec(QStringLiteral("UPDATE CostGrp SET Parent = 0 WHERE Parent = ?"), { id });
    if (costs + groups > 0)
        fCtx.Audit.AuditTrail(
            trigger, iInfo, kGroupReleased.arg(N(costs), N(groups), group.GroupName, group.SyncID, origin));
    fCtx.KeepDeleted(group.SyncID);
}

// Resolves a received group SID to a local id: an empty SID or the SID of a deleted group gives
// the root 0 and true, a known one gives its id and true; an unknown SID that was never deleted
// gives false, so the caller can treat the parent as missing.
bool TCostTree::ReceivedGroupId(const QString& sid, int& id, const QString& what, const QString& origin)
{
    id = 0;
    if (sid.isEmpty())
        return true;
    if (TryGetCostGroupIDBySID(sid, id))
        return true;
    id = 0;
    if (!fCtx.WasDeleted(sid))
        return false;
    fCtx.Audit.AuditTrail(taCloud, iInfo, kAtRootForDeleted.arg(what, sid, origin));
    return true;
}

// ---------------------------------------------------------------- received group changes

void TCostTree::RefreshAfterReceive(TDBUpdateAction action)
{
    // uaCloudSynch and uaGUI refresh the group table, the journal editor's costs, the main
    // window's tree and the date at once; uaGUIDelayed only marks the cost-group and date updates
    // for later.
    switch (action) {
    case uaCloudSynch:
    case uaGUI:
        if (fCtx.Views) {
            fCtx.Views->RefreshGroupTable();
            fCtx.Views->RefreshJournalEditorCosts();
        }
        if (fCtx.MainWindow)
            fCtx.MainWindow->ReloadCostTree();
        fCtx.ActualiseDate();
        break;
    case uaGUIDelayed:
        fCtx.MarkDelayed(DelayedSet(duCostGroup) | DelayedSet(duDate));
        break;
    case uaNone:
        break;
    }
}

// Applies a received group without sending it on: a group deleted here before is refused, a known
// SID keeps its local id, and an unknown one gets the next free id. The sender's groupID is only
// compared with local ids to report a collision; the path argument is not used.
bool TCostTree::InsertOrUpdateCostGroup(const QString& cGroupSID, const QString& groupName,
    const QString& cGroupParentSID, const QString& /*groupPath*/, int groupID, const QString& origin,
    TDBUpdateAction action)
{
    try {
        if (fCtx.WasDeleted(cGroupSID)) {
            fCtx.Audit.AuditTrail(taCloud, iWarning, kGroupDeletedBefore.arg(cGroupSID, origin));
            return false;
        }
        int known = -1;
        const bool isKnown = TryGetCostGroupIDBySID(cGroupSID, known);
        QString usedSid;
        const bool idInUse = TryGetCostGroupSIDByID(groupID, usedSid);
        int parent = -1;
        // No parent SID stores -1 as the parent, which top-level look-ups treat like the root; a
        // parent whose group was deleted here gives 0.
        if (cGroupParentSID.isEmpty())
            parent = -1;
        else if (!ReceivedGroupId(
                     cGroupParentSID, parent, QStringLiteral("Cost center group %1").arg(cGroupSID), origin)) {
            // An unresolved parent also ends at -1 with a warning, and the group is stored all the
            // same.
            parent = -1;
            fCtx.Audit.AuditTrail(
                taCloud, iWarning, kMissingParent.arg(groupName, N(groupID), cGroupParentSID, origin));
        }
        // Ids differ between installations: the group is matched by its SID only.
        const int localId = isKnown ? known : GetFreeCostGroupId();
        fCtx.Db.exec(
            QStringLiteral("INSERT OR REPLACE INTO CostGrp (GroupID, GroupName, Parent, SyncID) VALUES (?, ?, ?, ?)"),
            { localId, groupName, parent, cGroupSID });
        if (isKnown)
            fCtx.Audit.AuditTrail(
                taUser, iInfo, kGroupUpdated.arg(groupName, N(localId), cGroupSID, cGroupParentSID, origin));
        else if (idInUse)
            fCtx.Audit.AuditTrail(taCloud, iWarning, kGroupIdInUse.arg(groupName, N(groupID), N(localId), origin));
        else
            fCtx.Audit.AuditTrail(taCloud, iInfo,
                kGroupCreated.arg(groupName, N(localId), cGroupSID, N(parent), cGroupParentSID, origin));
        RefreshAfterReceive(action);
        return true;
    } catch (const std::exception& e) {
        // Any exception becomes a fatal entry and false.
        fCtx.Audit.AuditTrail(taDB, iFatal, kGroupUpdateException.arg(ErrorText(e)));
        return false;
    }
}

// Applies a received delete without sending it on; the trigger of the release entry follows the
// action.
bool TCostTree::DeleteCostGroup(
    const QString& cGroupSID, const QString& groupName, const QString& origin, TDBUpdateAction action)
{
    try {
        int id = -1;
        std::optional<TCostGroupRow> group;
        if (TryGetCostGroupIDBySID(cGroupSID, id))
            group = FindGroup(id);
        if (!group) {
            // Final all the same: the group may still come.
            fCtx.KeepDeleted(cGroupSID);
            // The SID was recorded first, so a later insert of this group is refused even though
            // nothing was removed.
            fCtx.Audit.AuditTrail(taCloud, iError, kGroupNotFound.arg(groupName, cGroupSID, origin));
            return false;
        }
        RemoveGroup(*group, origin, TriggerOfAction(action));
        RefreshAfterReceive(action);
        return true;
    } catch (const std::exception& e) {
        fCtx.Audit.AuditTrail(taDB, iFatal, kGroupDeleteException.arg(ErrorText(e)));
        return false;
    }
}

// ---------------------------------------------------------------- budgets

QStringList TCostTree::ReadBudget() const
{
    // The budget lives in the Control row "Budget", read by name alone, as comma text; no row or a
    // NULL value gives an empty list.
    const auto value = fCtx.Db.scalar(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = ?"), { kBudget });
    if (!value || value->isNull())
        return {};
    return CommaTextToList(value->toString());
}

double TCostTree::GetCostGroupBudgetPensum(int id)
{
    // Keyed by the group id as text; a stored 50000 gives 0.5, and a missing or non-integer value
    // gives 0.0.
    const QString value = ListValue(ReadBudget(), N(id));
    bool ok = false;
    const qlonglong scaled = value.toLongLong(&ok);
    return ok ? static_cast<double>(scaled) / kBudgetScale : 0.0;
}

void TCostTree::SetCostGroupBudgetPensum(int id, double val)
{
    QStringList items = ReadBudget();
    // Round(0.123456 * 100000) stores 12346, which reads back as 0.12346. The row is written
    // directly, without an audit entry or outbox row.
    SetListValue(items, N(id), N(Round(val * kBudgetScale)));
    fCtx.Db.exec(QStringLiteral("INSERT OR REPLACE INTO Control(CtrlName, CtrlVal) VALUES(?, ?)"),
        { kBudget, ListToCommaText(items) });
}

} // namespace hl
