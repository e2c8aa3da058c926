// The node structure of the cost trees the views show, and the lists of
// cost-centre paths the choosers fill from.
#include "core/costtree.h"

#include "core/db.h"
#include "platform/errortext.h"

#include <QSet>

#include <exception>

namespace hl {

namespace {

    // Texts of the trees and lists, kept together.
    const QString kRootText = QStringLiteral("Cost Center Book");
    const QString kExceptionIn = QStringLiteral("Exception in %1: %2");

    constexpr int kGroupImage = 1;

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

// ---------------------------------------------------------------- trees

QString TCostTree::RootText() { return kRootText; }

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

} // namespace hl
