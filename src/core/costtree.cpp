#include "core/costtree.h"

#include "core/db.h"
#include "platform/errortext.h"

#include <QSet>

#include <exception>

namespace hl {

namespace {

    // Texts of the cost tree, kept together.
    const QString kRootText = QStringLiteral("Cost Center Book");
    const QString kExceptionIn = QStringLiteral("Exception in %1: %2");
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
    const QString kBudget = QStringLiteral("Budget");

    constexpr int kGroupImage = 1;
    constexpr double kBudgetScale = 100000.0;

    QString N(std::int64_t v) { return QString::number(v); }

    // A row of "SELECT GroupID, GroupName, Parent, SyncID FROM CostGrp".
    TCostGroupRow GroupRowOf(const TStatement& st)
    {
        TCostGroupRow row;
        row.GroupID = st.integer(0);
        row.GroupName = st.text(1);
        if (!st.isNull(2))
            row.Parent = st.integer(2);
        row.SyncID = st.text(3);
        return row;
    }

    // Attrib without the inactive bit (NULL counts as 0).
    bool IsActive(int attrib) { return (attrib & 2) == 0; }

    int AttribMod4(int attrib) { return ((attrib % 4) + 4) % 4; }

    struct TCostRow {
        int CostId = 0;
        QString CostName;
        int GroupID = 0;
        int Attrib = 0;
    };

    std::vector<TCostRow> LoadCosts(TDatabase& db)
    {
        std::vector<TCostRow> rows;
        TStatement st(db, QStringLiteral("SELECT CostId, CostName, GroupID, Attrib FROM Cost ORDER BY CostId"));
        while (st.step())
            rows.push_back({ st.integer(0), st.text(1), st.integer(2), st.isNull(3) ? 0 : st.integer(3) });
        return rows;
    }

} // namespace

// ---------------------------------------------------------------- TCostTreeNode

TCostTreeNode* TCostTreeNode::AddChild(int id, bool isGroup, const QString& text, int image, int selectedImage)
{
    auto node = std::make_unique<TCostTreeNode>();
    node->Id = id;
    node->IsGroup = isGroup;
    node->Text = text;
    node->ImageIndex = image;
    node->SelectedIndex = selectedImage;
    node->Parent = this;
    Children.push_back(std::move(node));
    return Children.back().get();
}

const TCostTreeNode* TCostTreeNode::Find(int id, bool isGroup) const
{
    if (Id == id && IsGroup == isGroup)
        return this;
    for (const auto& child : Children)
        if (const TCostTreeNode* found = child->Find(id, isGroup))
            return found;
    return nullptr;
}

int TCostTreeNode::CountDescendants() const
{
    int n = 0;
    for (const auto& child : Children)
        n += 1 + child->CountDescendants();
    return n;
}

// ---------------------------------------------------------------- TCostTree

TCostTree::TCostTree(TMasterDataContext& context)
    : fCtx(context)
{
}

QString TCostTree::RootText() { return kRootText; }

std::vector<TCostGroupRow> TCostTree::LoadGroupsOrdered() const
{
    std::vector<TCostGroupRow> rows;
    TStatement st(fCtx.Db, QStringLiteral("SELECT GroupID, GroupName, Parent, SyncID FROM CostGrp ORDER BY GroupID"));
    while (st.step())
        rows.push_back(GroupRowOf(st));
    return rows;
}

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

namespace {

    // Places group rows below their parents' nodes in passes: a row whose parent
    // is not placed yet waits for the next pass. A parent of 0 or below, or one
    // that names no group, means the root. Rows of a parent cycle never find their
    // parent and are left out once the passes run out.
    template <typename Accept>
    void PlaceGroups(TCostTreeNode& root, const std::vector<TCostGroupRow>& rows, const QHash<int, bool>& isGroup,
        QHash<int, TCostTreeNode*>& nodes, Accept accept)
    {
        const int limit = static_cast<int>(rows.size());
        for (int pass = 1; pass <= limit; ++pass) {
            bool skipped = false;
            for (std::size_t i = 0; i < rows.size(); ++i) {
                const TCostGroupRow& row = rows[i];
                const bool unchecked = pass == 1 && i == 0;
                if (!unchecked && (nodes.contains(row.GroupID) || !accept(row)))
                    continue;
                const int parent = row.Parent.value_or(0);
                TCostTreeNode* under = &root;
                if (parent > 0 && isGroup.contains(parent)) {
                    under = nodes.value(parent, nullptr);
                    if (!under) {
                        skipped = true;
                        continue;
                    }
                }
                nodes.insert(row.GroupID, under->AddChild(row.GroupID, true, row.GroupName, kGroupImage, kGroupImage));
            }
            if (!skipped)
                break;
        }
    }

    std::unique_ptr<TCostTreeNode> NewRoot()
    {
        auto root = std::make_unique<TCostTreeNode>();
        root->Id = 0;
        root->IsGroup = true;
        root->Text = kRootText;
        return root;
    }

} // namespace

std::unique_ptr<TCostTreeNode> TCostTree::FillGroupTree()
{
    auto root = NewRoot();
    const auto rows = LoadGroupsOrdered();
    QHash<int, bool> isGroup;
    for (const auto& row : rows)
        isGroup.insert(row.GroupID, true);
    QHash<int, TCostTreeNode*> nodes;
    PlaceGroups(*root, rows, isGroup, nodes, [](const TCostGroupRow&) { return true; });
    for (const TCostRow& cost : LoadCosts(fCtx.Db)) {
        TCostTreeNode* under = nodes.value(cost.GroupID, root.get());
        const int m = AttribMod4(cost.Attrib);
        under->AddChild(cost.CostId, false, cost.CostName, 2 + 2 * m, 3 + 2 * m);
    }
    return root;
}

std::unique_ptr<TCostTreeNode> TCostTree::FillGroupTreeAct()
{
    auto root = NewRoot();
    const auto rows = LoadGroupsOrdered();
    const auto costs = LoadCosts(fCtx.Db);
    TGroupTable groups;
    QHash<int, bool> isGroup;
    for (const auto& row : rows) {
        groups.insert(row.GroupID, row);
        isGroup.insert(row.GroupID, true);
    }
    // A group holds an active cost centre when one lies in it or in a group
    // below it: mark every ancestor of each active cost centre's group.
    QSet<int> holdsActive;
    for (const TCostRow& cost : costs) {
        if (!IsActive(cost.Attrib))
            continue;
        int cur = cost.GroupID;
        while (groups.contains(cur) && !holdsActive.contains(cur)) {
            holdsActive.insert(cur);
            const int parent = groups.value(cur).Parent.value_or(0);
            if (parent <= 0)
                break;
            cur = parent;
        }
    }
    QHash<int, TCostTreeNode*> nodes;
    PlaceGroups(
        *root, rows, isGroup, nodes, [&](const TCostGroupRow& row) { return holdsActive.contains(row.GroupID); });
    for (const TCostRow& cost : costs) {
        if (!IsActive(cost.Attrib))
            continue;
        TCostTreeNode* under = nodes.value(cost.GroupID, root.get());
        const int m = AttribMod4(cost.Attrib);
        under->AddChild(cost.CostId, false, cost.CostName, 2 + 2 * m, 3 + 2 * m);
    }
    return root;
}

const TCostTreeNode* TCostTree::FindCostNode(const TCostTreeNode& root, int costId) { return root.Find(costId, false); }

// ---------------------------------------------------------------- lists of cost centres

QStringList TCostTree::FillAllCostCenters(TCostIndex& costIndexes, TCostNames& costNames, TCostIndex& ids, int offset)
{
    return FillCostCenters(false, costIndexes, costNames, ids, offset, "FillAllCostCenters");
}

QStringList TCostTree::FillActiveCostCenters(
    TCostIndex& costIndexes, TCostNames& costNames, TCostIndex& ids, int offset)
{
    return FillCostCenters(true, costIndexes, costNames, ids, offset, "FillActiveCostCenters");
}

// The list holds the full paths; CostIndexes maps a CostId to offset + its
// list index, Ids the list positions (from offset) back to CostIds, CostNames
// the upper-case names by position for type-ahead search.
QStringList TCostTree::FillCostCenters(
    bool activeOnly, TCostIndex& costIndexes, TCostNames& costNames, TCostIndex& ids, int offset, const char* where)
{
    QStringList list;
    try {
        const auto maxId = fCtx.Db.scalar(QStringLiteral("SELECT max(CostId) FROM Cost"));
        const int n = (maxId && !maxId->isNull()) ? maxId->toInt() + offset + 1 : offset;
        costIndexes = TCostIndex(qMax(n, 0), 0);
        costNames = TCostNames(qMax(n, 0), QStringLiteral("a"));
        const int count = fCtx.Db.scalar(QStringLiteral("SELECT count(*) FROM Cost"))->toInt();
        ids = TCostIndex(qMax(offset + count, 0), 0);

        const TGroupTable groups = LoadGroups();
        TStatement st(fCtx.Db, QStringLiteral("SELECT CostId, CostName, GroupID, Attrib FROM Cost ORDER BY CostId"));
        int j = offset;
        while (st.step()) {
            const int costId = st.integer(0);
            const QString name = st.text(1);
            const int attrib = st.isNull(3) ? 0 : st.integer(3);
            if (activeOnly && !IsActive(attrib))
                continue;
            const QString path = GroupPathIn(groups, st.integer(2), false);
            // Rows may have been added since the count: grow rather than write past the end.
            if (j >= ids.size())
                ids.resize(j + 1, 0);
            if (j >= costNames.size())
                costNames.resize(j + 1, QStringLiteral("a"));
            ids[j] = costId;
            list << (path.isEmpty() ? name : path + QLatin1Char('/') + name);
            if (costId >= 0) {
                if (costId >= costIndexes.size())
                    costIndexes.resize(costId + 1, 0);
                costIndexes[costId] = offset + static_cast<int>(list.size()) - 1;
            }
            costNames[j] = name.toUpper();
            ++j;
        }
    } catch (const std::exception& e) {
        fCtx.Audit.AuditTrail(taDB, iFatal, kExceptionIn.arg(QString::fromLatin1(where), ErrorText(e)));
    }
    return list;
}

// ---------------------------------------------------------------- paths and look-ups

QString TCostTree::GroupPathIn(const TGroupTable& groups, int id, bool space)
{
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

bool TCostTree::IfCostParent(int parent, int id)
{
    const auto group = fCtx.Db.scalar(QStringLiteral("SELECT GroupId FROM Cost WHERE CostId = ?"), { id });
    if (!group)
        return false;
    return IfParent(parent, group->toInt());
}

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
    const QString path = GetGroupPath(st.integer(0), false);
    const QString name = st.text(1);
    return path.isEmpty() ? name : path + QLatin1Char('/') + name;
}

int TCostTree::SearchCostWithPath(const QString& costName)
{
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
    const auto maxId = fCtx.Db.scalar(QStringLiteral("SELECT COALESCE(MAX(GroupId),0) FROM CostGrp"));
    return (maxId ? maxId->toInt() : 0) + 1;
}

int TCostTree::FindGroupByName(int parent, const QString& name)
{
    for (const auto& row : LoadGroupsOrdered()) {
        const int p = row.Parent.value_or(0);
        const bool sameLevel = parent <= 0 ? p <= 0 : p == parent;
        if (sameLevel && row.GroupName == name)
            return row.GroupID;
    }
    return -1;
}

// ---------------------------------------------------------------- local group changes

void TCostTree::SendGroup(const TCostGroupRow& group, bool toDelete)
{
    if (!fCtx.IsCloudSynchActive())
        return;
    if (toDelete) {
        fCtx.Send(uaCloudSynch, SyncCmd::DoCostGroup(group.SyncID, group.GroupName, {}, {}, group.GroupID, true));
        return;
    }
    const int parent = group.Parent.value_or(0);
    fCtx.Send(uaCloudSynch,
        SyncCmd::DoCostGroup(
            group.SyncID, group.GroupName, GetCostGroupSID(parent), GetGroupPath(parent, false), group.GroupID, false));
}

int TCostTree::CreateNewGroup(int parent, const QString& groupName)
{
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
    if (group.SyncID.isEmpty() || (parent > 0 && parentSid.isEmpty())) {
        fCtx.Audit.AuditTrail(taDB, iError,
            kGroupUpdateFailure.arg(group.GroupName, N(group.GroupID), group.SyncID, parentSid, fCtx.CurrentUserName));
        return;
    }
    fCtx.Audit.AuditTrail(taUser, iInfo,
        kGroupUpdated.arg(group.GroupName, N(group.GroupID), group.SyncID, parentSid, fCtx.CurrentUserName));
    SendGroup(group, false);
}

void TCostTree::ChangeGroupName(int id, const QString& groupName)
{
    auto group = FindGroup(id);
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
    if (IfParent(id, parentId))
        return false;
    auto group = FindGroup(id);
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
    fCtx.Db.exec(QStringLiteral("DELETE FROM CostGrp WHERE GroupID = ?"), { id });
    fCtx.Audit.AuditTrail(
        taUser, iInfo, kGroupDeleted.arg(group->GroupName, N(id), group->SyncID, fCtx.CurrentUserName));
    SendGroup(*group, true);
    tr.commit();
}

// ---------------------------------------------------------------- received group changes

void TCostTree::RefreshAfterReceive(TDBUpdateAction action)
{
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

bool TCostTree::InsertOrUpdateCostGroup(const QString& cGroupSID, const QString& groupName,
    const QString& cGroupParentSID, const QString& /*groupPath*/, int groupID, const QString& origin,
    TDBUpdateAction action)
{
    try {
        int known = -1;
        const bool isKnown = TryGetCostGroupIDBySID(cGroupSID, known);
        QString usedSid;
        const bool idInUse = TryGetCostGroupSIDByID(groupID, usedSid);
        int parent = -1;
        if (!TryGetCostGroupIDBySID(cGroupParentSID, parent)) {
            parent = -1;
            if (!cGroupParentSID.isEmpty())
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
        fCtx.Audit.AuditTrail(taDB, iFatal, kGroupUpdateException.arg(ErrorText(e)));
        return false;
    }
}

bool TCostTree::DeleteCostGroup(
    const QString& cGroupSID, const QString& groupName, const QString& origin, TDBUpdateAction action)
{
    try {
        int id = -1;
        std::optional<TCostGroupRow> group;
        if (TryGetCostGroupIDBySID(cGroupSID, id))
            group = FindGroup(id);
        if (!group) {
            fCtx.Audit.AuditTrail(taCloud, iError, kGroupNotFound.arg(groupName, cGroupSID, origin));
            return false;
        }
        fCtx.Db.exec(QStringLiteral("DELETE FROM CostGrp WHERE GroupID = ?"), { id });
        fCtx.Audit.AuditTrail(taUser, iInfo, kGroupDeleted.arg(group->GroupName, N(id), group->SyncID, origin));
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
    const auto value = fCtx.Db.scalar(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = ?"), { kBudget });
    if (!value || value->isNull())
        return {};
    return CommaTextToList(value->toString());
}

double TCostTree::GetCostGroupBudgetPensum(int id)
{
    const QString value = ListValue(ReadBudget(), N(id));
    bool ok = false;
    const qlonglong scaled = value.toLongLong(&ok);
    return ok ? static_cast<double>(scaled) / kBudgetScale : 0.0;
}

void TCostTree::SetCostGroupBudgetPensum(int id, double val)
{
    QStringList items = ReadBudget();
    SetListValue(items, N(id), N(Round(val * kBudgetScale)));
    fCtx.Db.exec(QStringLiteral("INSERT OR REPLACE INTO Control(CtrlName, CtrlVal) VALUES(?, ?)"),
        { kBudget, ListToCommaText(items) });
}

} // namespace hl
