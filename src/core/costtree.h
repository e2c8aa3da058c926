#pragma once
// The tree of cost-centre groups below the cost-centre book: the node
// structure that the views show, group and cost-centre paths, group changes
// made here and received from other installations, and the budget workloads
// of groups.

#include "core/md_common.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>
#include <vector>

namespace hl {

class TDatabase;

// One node of a cost tree: the root (Id 0, a group), a group or a cost centre.
struct TCostTreeNode {
    int Id = 0;
    bool IsGroup = true;
    QString Text;
    int ImageIndex = 0;
    int SelectedIndex = 0;
    TCostTreeNode* Parent = nullptr;
    std::vector<std::unique_ptr<TCostTreeNode>> Children;

    TCostTreeNode* AddChild(int id, bool isGroup, const QString& text, int image, int selectedImage);
    // Depth-first search below and including this node; null when absent.
    const TCostTreeNode* Find(int id, bool isGroup) const;
    // Number of nodes below this one.
    int CountDescendants() const;
};

using TCostIndex = QList<int>;
using TCostNames = QStringList;

// One CostGrp row.
struct TCostGroupRow {
    int GroupID = 0;
    QString GroupName;
    std::optional<int> Parent; // NULL ends a path walk
    QString SyncID;
};

class TCostTree {
public:
    explicit TCostTree(TMasterDataContext& context);

    // Root text of both trees.
    static QString RootText();

    // Trees
    std::unique_ptr<TCostTreeNode> FillGroupTree();
    std::unique_ptr<TCostTreeNode> FillGroupTreeAct();
    // The node to select for the cost centre the cost table stands on.
    static const TCostTreeNode* FindCostNode(const TCostTreeNode& root, int costId);

    // Full paths of all (or the active) cost centres in CostId order; see the
    // out parameters in the implementation. Errors end in the audit trail and
    // return the list built so far.
    QStringList FillAllCostCenters(TCostIndex& costIndexes, TCostNames& costNames, TCostIndex& ids, int offset);
    QStringList FillActiveCostCenters(TCostIndex& costIndexes, TCostNames& costNames, TCostIndex& ids, int offset);

    // Paths and look-ups
    QString GetGroupPath(int id, bool space);
    bool IfParent(int parent, int id);
    bool IfCostParent(int parent, int id);
    int GetCostPosGroup(int id);
    QString GetCostPosName(int id);
    QString GetCostPosPath(int id, bool space = false);
    QString GetCostPosFullPath(int id, bool space = false);
    int SearchCostWithPath(const QString& costName);
    int GetCostColor(int id);
    QString GetCostGroupSID(int id);
    int GetCostGroupIDBySID(const QString& sid);
    bool TryGetCostGroupIDBySID(const QString& sid, int& id);
    bool TryGetCostGroupSIDByID(int id, QString& sid);
    int GetFreeCostGroupId();
    // The local group a received record names by SID: 0 (the root) for none
    // and for a group deleted here (what: the record, for the audit entry);
    // false for a group not known here.
    bool ReceivedGroupId(const QString& sid, int& id, const QString& what, const QString& origin);
    // The child group named name directly below parent (0 for the root level:
    // any parent of 0 or below); -1 when there is none.
    int FindGroupByName(int parent, const QString& name);

    // Local group changes
    int CreateNewGroup(int parent, const QString& groupName);
    void ChangeGroupName(int id, const QString& groupName);
    bool ChangeGroupParent(int id, int parentId);
    void ChangeCostGroup(int id, int parent);
    void DeleteGroup(int id);

    // Received group changes
    bool InsertOrUpdateCostGroup(const QString& cGroupSID, const QString& groupName, const QString& cGroupParentSID,
        const QString& groupPath, int groupID, const QString& origin, TDBUpdateAction action);
    bool DeleteCostGroup(
        const QString& cGroupSID, const QString& groupName, const QString& origin, TDBUpdateAction action);

    // Budgets
    double GetCostGroupBudgetPensum(int id);
    void SetCostGroupBudgetPensum(int id, double val);

private:
    using TGroupTable = QHash<int, TCostGroupRow>;
    TGroupTable LoadGroups() const;
    std::vector<TCostGroupRow> LoadGroupsOrdered() const;
    std::optional<TCostGroupRow> FindGroup(int id) const;
    static QString GroupPathIn(const TGroupTable& groups, int id, bool space);
    static bool IfParentIn(const TGroupTable& groups, int parent, int id);
    QStringList FillCostCenters(bool activeOnly, TCostIndex& costIndexes, TCostNames& costNames, TCostIndex& ids,
        int offset, const char* where);
    void SendGroup(const TCostGroupRow& group, bool toDelete);
    // The delete of a group, wherever it comes from: what it held goes to
    // the root, and its SID is kept as deleted.
    void RemoveGroup(const TCostGroupRow& group, const QString& origin, TAuditTrigger trigger);
    void GroupChanged(const TCostGroupRow& group);
    void RefreshAfterReceive(TDBUpdateAction action);
    QStringList ReadBudget() const;

    TMasterDataContext& fCtx;
};

} // namespace hl
