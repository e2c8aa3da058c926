/*
 * Shows the cost tree held by TCostTree as a one-column QTreeWidget of folders (groups) and cost
 * centres. Renames, new folders, deletions and drag-and-drop moves go through TCostTree first, and
 * only then are the items changed. Each item keeps its id, its group flag and its last stored name
 * in item data roles; an id only names a node together with the group flag. The fFilling flag is
 * set around every change the view makes itself, so the itemChanged and currentItemChanged
 * handlers let those changes pass. Search walks all items in pre-order and goes on from the
 * current item.
 */
#include "desktop/views/costtreeview.h"

#include "core/audit.h"
#include "core/costtree.h"
#include "core/prompt.h"

#include <QDragMoveEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>

#include <functional>

namespace hl {

namespace {

    QIcon DrawImage(const std::function<void(QPainter&)>& draw)
    {
        // Every icon is a 16 by 16 pixmap on a transparent background, drawn antialiased by the
        // given function.
        QPixmap pixmap(16, 16);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        draw(p);
        return QIcon(pixmap);
    }

    // A sheet in the attribute's colour; the selected one with a dark frame.
    QIcon CostImageOf(const QColor& colour, bool selected)
    {
        return DrawImage([&](QPainter& p) {
            p.setPen(QPen(selected ? Qt::black : QColor(90, 90, 90), selected ? 2 : 1));
            p.setBrush(colour);
            p.drawRoundedRect(QRectF(3, 2, 10, 12), 2, 2);
        });
    }

    // Pre-order walk of the whole tree.
    void Walk(QTreeWidgetItem* item, QList<QTreeWidgetItem*>& out)
    {
        // The parent comes before its children, so the list follows the order the rows appear in
        // when the tree is fully expanded.
        out << item;
        for (int i = 0; i < item->childCount(); ++i)
            Walk(item->child(i), out);
    }

} // namespace

const QList<QIcon>& CostTreeImages()
{
    // Built once on first use: index 0 and 1 are the two fixed pictures, and index 1 is the one
    // every group gets. After them come an unselected and a selected sheet for each of the four
    // attributes, ten icons in all.
    static const QList<QIcon> images = [] {
        QList<QIcon> list;
        list << DrawImage([](QPainter& p) {
            p.setPen(QColor(60, 60, 120));
            p.setBrush(QColor(120, 140, 210));
            p.drawRect(QRectF(2.5, 1.5, 11, 13));
        });
        list << DrawImage([](QPainter& p) {
            p.setPen(QColor(150, 110, 20));
            p.setBrush(QColor(240, 200, 80));
            p.drawRect(QRectF(1.5, 4.5, 13, 9));
            p.drawRect(QRectF(1.5, 2.5, 6, 2));
        });
        // Attributes 0 to 3: active, inactive, and the two kinds that do not
        // count as working time.
        const QColor colours[]
            = { QColor(255, 255, 255), QColor(190, 190, 190), QColor(170, 220, 170), QColor(170, 200, 240) };
        for (const QColor& c : colours)
            list << CostImageOf(c, false) << CostImageOf(c, true);
        return list;
    }();
    return images;
}

// The attribute is taken modulo 4 and made non-negative: attribute -1 gives 3, so index 2 + 6 = 8,
// or 9 when selected; attribute 5 gives 1, so index 4.
int CostImage(int attribute, bool selected) { return 2 + 2 * (((attribute % 4) + 4) % 4) + (selected ? 1 : 0); }

TCostTreeView::TCostTreeView(TCostTree& tree, IPrompt& prompt, IAuditTrail& audit, QWidget* parent)
    : QTreeWidget(parent)
    , fTree(tree)
    , fPrompt(prompt)
    , fAudit(audit)
{
    setObjectName(QStringLiteral("TreeViewCost"));
    setHeaderHidden(true);
    setColumnCount(1);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setEditTriggers(QAbstractItemView::EditKeyPressed | QAbstractItemView::SelectedClicked);
    setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
    connect(this, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        // Selections made while the view fills itself are not reported; Reload reports its end
        // with a null node instead.
        if (!fFilling)
            Q_EMIT NodeSelected(current);
    });
    connect(this, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) {
        // Only groups with an id other than 0 can be renamed, matching the editable flag that
        // AddNode sets.
        if (!fFilling && IsGroup(item) && IdOf(item) != 0)
            RenameFolder(item);
    });
    connect(this, &QTreeWidget::itemCollapsed, this, [this](QTreeWidgetItem* item) {
        // The book stays open while it is the selected node.
        const QTreeWidgetItem* selected = currentItem();
        // Collapsing the id-0 group is undone only while it is the current item; any other group
        // collapses normally.
        if (selected && IsGroup(selected) && IdOf(selected) == 0 && item == selected)
            item->setExpanded(true);
    });
}

// A null item gives -1 and counts as no group, so callers may pass currentItem() without checking
// it.
int TCostTreeView::IdOf(const QTreeWidgetItem* item) { return item ? item->data(0, kIdRole).toInt() : -1; }

bool TCostTreeView::IsGroup(const QTreeWidgetItem* item) { return item && item->data(0, kGroupRole).toBool(); }

void TCostTreeView::SetNodeImages(QTreeWidgetItem* item, bool isGroup, int attribute)
{
    const QList<QIcon>& images = CostTreeImages();
    // Groups always show the group picture, whatever attribute is passed; cost centres show the
    // unselected sheet of their attribute.
    item->setIcon(0, isGroup ? images[1] : images[CostImage(attribute, false)]);
}

QTreeWidgetItem* TCostTreeView::AddNode(QTreeWidgetItem* parent, const TCostTreeNode& node)
{
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(this);
    item->setText(0, node.Text);
    // The stored name is the text last written to the tree, which RenameFolder uses to detect and
    // undo an edit.
    item->setData(0, kStoredNameRole, node.Text);
    item->setData(0, kIdRole, node.Id);
    item->setData(0, kGroupRole, node.IsGroup);
    const QList<QIcon>& images = CostTreeImages();
    // An ImageIndex outside the icon list leaves the node without a picture instead of failing.
    item->setIcon(0, node.ImageIndex >= 0 && node.ImageIndex < images.size() ? images[node.ImageIndex] : QIcon());
    Qt::ItemFlags flags = Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsDragEnabled;
    if (node.IsGroup)
        flags |= Qt::ItemIsDropEnabled;
    if (node.IsGroup && node.Id != 0)
        flags |= Qt::ItemIsEditable;
    // Top-level nodes cannot be dragged, which CanDrop also enforces by refusing nodes without a
    // parent.
    if (!parent)
        flags &= ~Qt::ItemIsDragEnabled;
    item->setFlags(flags);
    // Children are added depth first, so AddNode returns the node's item with its whole subtree
    // already attached.
    for (const auto& child : node.Children)
        AddNode(item, *child);
    return item;
}

void TCostTreeView::Reload()
{
    // Clearing and refilling fire itemChanged and currentItemChanged, which fFilling keeps from
    // reaching the handlers.
    fFilling = true;
    clear();
    // When the tree gives no root the view stays empty, and NodeSelected(nullptr) is still
    // emitted.
    const std::unique_ptr<TCostTreeNode> root = fTree.FillGroupTree();
    if (root) {
        QTreeWidgetItem* top = AddNode(nullptr, *root);
        sortItems(0, Qt::AscendingOrder);
        top->setExpanded(true);
    }
    fFilling = false;
    Q_EMIT NodeSelected(nullptr);
}

QTreeWidgetItem* TCostTreeView::FindNode(int id, bool isGroup) const
{
    // The first match in pre-order wins; a group and a cost centre may share an id, so the group
    // flag has to match too.
    for (int t = 0; t < topLevelItemCount(); ++t) {
        QList<QTreeWidgetItem*> all;
        Walk(topLevelItem(t), all);
        for (QTreeWidgetItem* item : all)
            if (IdOf(item) == id && IsGroup(item) == isGroup)
                return item;
    }
    return nullptr;
}

bool TCostTreeView::UpdateCostNode(int costId, int costGroupId, const QString& costName, int attribute)
{
    // Returns true when the node is left as it is: no such cost centre, or one found under a
    // different group. Returns false once the name and picture are updated.
    QTreeWidgetItem* node = FindNode(costId, false);
    if (!node)
        return true;
    if (costGroupId > 0 && node->parent()) {
        // A cost centre under something other than a group is logged as fatal, but its name and
        // picture are still updated.
        if (!IsGroup(node->parent()))
            fAudit.AuditTrail(taDB, iFatal, CostTreeTexts::InvalidParent);
        else if (IdOf(node->parent()) != costGroupId)
            return true;
    }
    // setText and setIcon fire itemChanged, which fFilling keeps from reaching the rename handler.
    fFilling = true;
    node->setText(0, costName);
    SetNodeImages(node, false, attribute);
    fFilling = false;
    return false;
}

void TCostTreeView::RenameFolder(QTreeWidgetItem* item)
{
    const QString name = item->text(0);
    // itemChanged also fires for changes other than the text, so only a name that differs from the
    // stored one counts as a rename.
    if (name == item->data(0, kStoredNameRole).toString())
        return;
    // A folder without a name would stand as a blank node and a blank part
    // of every path below it.
    const bool blank = name.trimmed().isEmpty();
    // A slash is refused because paths join folder names with '/'; the old name is put back under
    // fFilling, since that also fires itemChanged.
    if (blank || name.contains(QLatin1Char('/'))) {
        fFilling = true;
        item->setText(0, item->data(0, kStoredNameRole).toString());
        fFilling = false;
        fPrompt.ShowMessage(blank ? CostTreeTexts::NoName : CostTreeTexts::NoSlash, TPromptKind::Warning);
        return;
    }
    // The tree is changed before the stored name, so a later unchanged edit is recognised against
    // the new name.
    fTree.ChangeGroupName(IdOf(item), name);
    fFilling = true;
    item->setData(0, kStoredNameRole, name);
    fFilling = false;
    Q_EMIT FolderRenamed(item);
}

void TCostTreeView::NewFolder()
{
    QTreeWidgetItem* parent = currentItem();
    // A folder can only be created inside the current item, and only when that item is a group.
    if (!parent || !IsGroup(parent))
        return;
    const int id = fTree.CreateNewGroup(IdOf(parent), CostTreeTexts::NewFolder);
    TCostTreeNode node;
    node.Id = id;
    node.IsGroup = true;
    node.Text = CostTreeTexts::NewFolder;
    node.ImageIndex = 1;
    fFilling = true;
    QTreeWidgetItem* item = AddNode(parent, node);
    fFilling = false;
    parent->setExpanded(true);
    setCurrentItem(item);
    // The new folder is selected and its name editor opened at once; when the edit is confirmed,
    // RenameFolder stores the typed name.
    editItem(item, 0);
}

void TCostTreeView::DeleteFolder()
{
    QTreeWidgetItem* item = currentItem();
    if (!item || !IsGroup(item))
        return;
    const QString name = item->text(0);
    // The id-0 group and folders that still hold children are refused; a one-button question
    // serves as the warning.
    if (IdOf(item) == 0) {
        fPrompt.Question(CostTreeTexts::MustNotDelete.arg(name), { TPromptAnswer::Yes }, TPromptKind::Warning);
        return;
    }
    if (item->childCount() > 0) {
        fPrompt.Question(CostTreeTexts::NotEmpty.arg(name), { TPromptAnswer::Yes }, TPromptKind::Warning);
        return;
    }
    if (fPrompt.Question(CostTreeTexts::ConfirmDelete.arg(name), { TPromptAnswer::Yes, TPromptAnswer::No },
            TPromptKind::Confirmation)
        != TPromptAnswer::Yes)
        return;
    const int id = IdOf(item);
    fTree.DeleteGroup(id);
    // Folder ids are reused (the highest + 1): a later folder must not
    // inherit this one's budget.
    fTree.SetCostGroupBudgetPensum(id, 0);
    // The item is removed only after the tree has deleted the group and cleared its budget.
    delete item;
}

void TCostTreeView::ClearSearch()
{
    fSearchText.clear();
    // Listeners learn that "search next" has nothing to continue from.
    Q_EMIT SearchNextChanged(false);
}

void TCostTreeView::Search(bool next)
{
    // A new search, or a "next" without a search text, asks for the text first, filled in with the
    // last one; cancelling leaves everything unchanged.
    if (!next || fSearchText.isEmpty()) {
        QString text = fSearchText;
        if (!fPrompt.InputQuery(QStringLiteral("Search text in cost center tree"), QStringLiteral("Remark"), text))
            return;
        fSearchText = text;
    }
    if (topLevelItemCount() == 0 || fSearchText.isEmpty())
        return;
    if (!currentItem())
        setCurrentItem(topLevelItem(0));
    QList<QTreeWidgetItem*> all;
    for (int t = 0; t < topLevelItemCount(); ++t)
        Walk(topLevelItem(t), all);
    // The scan starts after the current item and wraps around, ending on the current item itself:
    // with 5 items and the current at 3, it checks 4, 0, 1, 2, 3.
    const int start = static_cast<int>(all.indexOf(currentItem()));
    QTreeWidgetItem* found = nullptr;
    for (int i = 1; i <= all.size() && !found; ++i) {
        QTreeWidgetItem* item = all[(start + i) % all.size()];
        // The match is case-sensitive and may lie anywhere in the label.
        if (item->text(0).contains(fSearchText, Qt::CaseSensitive))
            found = item;
    }
    if (!found) {
        fPrompt.ShowMessage(QStringLiteral("Text not found"));
        ClearSearch();
        return;
    }
    // During "next", ending up back on the current item means it is the only match left, so the
    // search ends instead of staying there.
    if (next && found == currentItem()) {
        fPrompt.ShowMessage(CostTreeTexts::NotFoundAnymore);
        ClearSearch();
        return;
    }
    setCurrentItem(found);
    found->setExpanded(true);
    scrollToItem(found);
    Q_EMIT SearchNextChanged(true);
}

bool TCostTreeView::CanDrop(const QTreeWidgetItem* dragged, const QTreeWidgetItem* target) const
{
    // The target must be a group other than the dragged node, and top-level nodes never move.
    if (!dragged || !target || !IsGroup(target) || dragged == target || !dragged->parent())
        return false;
    // A group may not go into itself or any of its descendants: walking up from the target must
    // never meet the dragged group.
    if (IsGroup(dragged))
        for (const QTreeWidgetItem* p = target; p; p = p->parent())
            if (p == dragged)
                return false;
    return true;
}

bool TCostTreeView::DropOn(QTreeWidgetItem* dragged, QTreeWidgetItem* target)
{
    if (!CanDrop(dragged, target))
        return false;
    if (IsGroup(dragged)) {
        // The tree may still refuse a new parent for a group, and then nothing moves. For a cost
        // centre the tree's answer is not checked.
        if (!fTree.ChangeGroupParent(IdOf(dragged), IdOf(target))) {
            fPrompt.ShowMessage(CostTreeTexts::NoCopyToItself, TPromptKind::Warning);
            return false;
        }
    } else {
        fTree.ChangeCostGroup(IdOf(dragged), IdOf(target));
    }
    fFilling = true;
    // The item is moved by hand under fFilling, keeping its subtree, and then made current so the
    // selection follows it.
    QTreeWidgetItem* from = dragged->parent();
    from->takeChild(from->indexOfChild(dragged));
    target->addChild(dragged);
    fFilling = false;
    setCurrentItem(dragged);
    return true;
}

QTreeWidgetItem* TCostTreeView::DropTargetAt(const QPoint& pos) const
{
    QTreeWidgetItem* item = itemAt(pos);
    if (!item)
        return nullptr;
    // Only on the node's picture or label, not on the empty rest of the row.
    const QRect r = visualItemRect(item);
    // Only points up to the end of the label count, measured as the row's left edge plus the icon
    // width, plus 8, plus the text's width.
    const int labelEnd = r.left() + iconSize().width() + 8 + fontMetrics().horizontalAdvance(item->text(0));
    return pos.x() <= labelEnd ? item : nullptr;
}

void TCostTreeView::dragEnterEvent(QDragEnterEvent* event)
{
    // Only drags that start in this view are accepted.
    if (event->source() == this)
        event->acceptProposedAction();
    else
        event->ignore();
}

void TCostTreeView::dragMoveEvent(QDragMoveEvent* event)
{
    const QPoint pos = event->position().toPoint();
    const int h = viewport()->height();
    // Within the top or bottom tenth of the viewport the view scrolls one step, and one item per
    // step in ScrollPerItem mode; elsewhere a group under the pointer opens.
    if (pos.y() < h / 10)
        verticalScrollBar()->setValue(verticalScrollBar()->value() - 1);
    else if (pos.y() > h - h / 10)
        verticalScrollBar()->setValue(verticalScrollBar()->value() + 1);
    else if (QTreeWidgetItem* under = itemAt(pos); under && IsGroup(under))
        under->setExpanded(true);
    // The current item is taken as the dragged node, for the answer shown here and for the drop
    // itself.
    if (CanDrop(currentItem(), DropTargetAt(pos)))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TCostTreeView::dropEvent(QDropEvent* event)
{
    QTreeWidgetItem* target = DropTargetAt(event->position().toPoint());
    // The view never moves items by itself: the data module decides.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    DropOn(currentItem(), target);
}

void TCostTreeView::keyPressEvent(QKeyEvent* event)
{
    // Delete while a label is being edited goes to the editor, not to folder deletion.
    if (event->key() == Qt::Key_Delete && state() != QAbstractItemView::EditingState) {
        DeleteFolder();
        return;
    }
    QTreeWidget::keyPressEvent(event);
}

} // namespace hl
