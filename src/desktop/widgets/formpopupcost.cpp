/*
 * Provides a popup tree for picking a cost centre or cost-centre group, tied to a caller's combo
 * box. ShowPopup stores the combo, the id-to-index map and the callback, rebuilds the tree,
 * preselects the node that matches the combo and shows the popup under it. Moving the current node
 * writes the choice into the combo at once and records it in fSel or fGroupSel. A click, a
 * double-click or Enter closes the popup, and Escape first restores the index the combo had on
 * opening. On hide, the stored callback is queued once, unless the popup was only hidden for the
 * search prompt.
 */
#include "desktop/widgets/formpopupcost.h"

#include "core/prompt.h"

#include <QApplication>
#include <QComboBox>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWindow>

namespace hl {

namespace {
    // Holds the node's Id, which IdOf reads back.
    constexpr int kIdRole = Qt::UserRole;
    // Marks group nodes; IsGroup reads it back.
    constexpr int kGroupRole = Qt::UserRole + 1;
    // Added to the combo's width to size the popup, and also widens the area that mousePressEvent
    // treats as the caller's row.
    constexpr int kExtraWidth = 27;
    // Cost-node ids above this are never written back to the combo.
    constexpr int kMaxPickableId = 32766;

    // Sorted by text as the user reads it: case does not separate names.
    class TCostItem : public QTreeWidgetItem {
    public:
        using QTreeWidgetItem::QTreeWidgetItem;
        bool operator<(const QTreeWidgetItem& other) const override
        {
            // Compares without case first; equal names then fall back to a case-sensitive order so
            // the sort is fixed: "Abc" against "abc" compares equal, then 'A' (0x41) sorts before
            // 'a' (0x61), so "Abc" comes first.
            const int c = text(0).compare(other.text(0), Qt::CaseInsensitive);
            return c != 0 ? c < 0 : text(0) < other.text(0);
        }
    };

    // Returns 0 when the item carries no id, because toInt gives 0 for an empty variant.
    int IdOf(const QTreeWidgetItem* item) { return item->data(0, kIdRole).toInt(); }
    bool IsGroup(const QTreeWidgetItem* item) { return item->data(0, kGroupRole).toBool(); }

    // The path as the combo boxes list it: group names below the root and the
    // node's own name, joined by "/".
    QString PathOf(const QTreeWidgetItem* item)
    {
        QString path = item->text(0);
        // Stops before the top-level root, whose parent is null, so the root's name is left out:
        // root > "Prod" > "Saw" gives "Prod/Saw".
        for (const QTreeWidgetItem* p = item->parent(); p && p->parent(); p = p->parent())
            path = p->text(0) + QLatin1Char('/') + path;
        return path;
    }

    void ExpandAncestors(QTreeWidgetItem* item)
    {
        // Expands every ancestor up to and including the root, so the item is visible.
        for (QTreeWidgetItem* p = item->parent(); p; p = p->parent())
            p->setExpanded(true);
    }
} // namespace

// Qt::Popup makes the window take the mouse and close when the user clicks outside it.
TFormPopupCost::TFormPopupCost(TCostTree& costTree, IPrompt& prompt, QWidget* parent)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint)
    , fCostTree(costTree)
    , fPrompt(prompt)
{
    setObjectName(QStringLiteral("FormPopupCost"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel"));
    panel->setFrameStyle(QFrame::Box | QFrame::Plain);
    panel->setLineWidth(1);
    layout->addWidget(panel);
    auto* inner = new QVBoxLayout(panel);
    inner->setContentsMargins(1, 1, 1, 1);
    fTree = new QTreeWidget(panel);
    fTree->setObjectName(QStringLiteral("TreeView"));
    fTree->setHeaderHidden(true);
    fTree->setIndentation(24);
    fTree->setEditTriggers(QAbstractItemView::NoEditTriggers);
    fTree->setSelectionMode(QAbstractItemView::SingleSelection);
    fTree->setFrameShape(QFrame::NoFrame);
    inner->addWidget(fTree);
    // Routes Enter, Escape and F3 on the tree through eventFilter before the tree handles them
    // itself.
    fTree->installEventFilter(this);

    // Clearing and refilling the tree fires this signal, sometimes with a null item; fFilling
    // keeps those calls from writing into the combo.
    connect(fTree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* current) {
        if (!fFilling && current)
            TreeViewChange(current);
    });
    connect(fTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) { TreeViewClick(item); });
    connect(fTree, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) { TreeViewDblClick(item); });
}

TFormPopupCost::~TFormPopupCost() = default;

void TFormPopupCost::ShowPopup(
    QComboBox* cb, const TCostIndex* cIndex, int h, TChangeEvent chEv, bool all, bool selectTree)
{
    fCombo = cb;
    fAllF = all;
    fCostIndex = cIndex;
    // Kept so that Escape can put the combo back.
    fOldSel = cb->currentIndex();
    fSearchTreeText.clear();
    fGroupSel = -1;

    resize(cb->width() + kExtraWidth, h);
    move(cb->mapToGlobal(QPoint(0, cb->height())));

    fWithTree = selectTree;
    // Must follow the assignments above, because Preselect reads fAllF, fOldSel and fCostIndex.
    // Its setCurrentItem runs TreeViewChange as well.
    FillTree(all);
    Preselect(selectTree);

    // Cleared after Preselect, so the preselection's write-back does not count as a choice until
    // the user moves the current node.
    fSel = -1;
    fChangeEvent = std::move(chEv);

    // A modal caller must not block its own drop-down.
    winId();
    if (QWindow* owner = cb->window()->windowHandle())
        windowHandle()->setTransientParent(owner);
    show();
    fTree->setFocus();
}

// With includeAll, combo item 0 is the "all cost centres" entry.
bool TFormPopupCost::AllSelected(bool includeAll) const { return includeAll && fCombo && fCombo->currentIndex() == 0; }

bool TFormPopupCost::GroupSelected(bool includeAll) const { return AllSelected(includeAll) || fGroupSel >= 0; }

void TFormPopupCost::FillTree(bool all)
{
    fFilling = true;
    fTree->clear();
    // The root is freed when this method returns; the tree items keep copies of its text, ids and
    // image indexes.
    const std::unique_ptr<TCostTreeNode> root = all ? fCostTree.FillGroupTree() : fCostTree.FillGroupTreeAct();
    auto* top = new TCostItem(fTree);
    top->setText(0, root->Text);
    top->setData(0, kIdRole, root->Id);
    top->setData(0, kGroupRole, true);
    top->setIcon(0, ImageOf(root->ImageIndex, true));
    AddNodes(top, *root);
    // Sorting applies TCostItem::operator< to every level of the tree.
    fTree->sortItems(0, Qt::AscendingOrder);
    // Leaves no node current, so only Preselect decides what starts selected.
    fTree->setCurrentItem(nullptr);
    fTree->clearSelection();
    fFilling = false;
}

void TFormPopupCost::AddNodes(QTreeWidgetItem* parentItem, const TCostTreeNode& node)
{
    for (const auto& child : node.Children) {
        auto* item = new TCostItem(parentItem);
        item->setText(0, child->Text);
        item->setData(0, kIdRole, child->Id);
        item->setData(0, kGroupRole, child->IsGroup);
        item->setIcon(0, ImageOf(child->ImageIndex, child->IsGroup));
        AddNodes(item, *child);
    }
}

QIcon TFormPopupCost::ImageOf(int index, bool isGroup) const
{
    // An index outside the image list falls back to the style's folder or file icon.
    if (index >= 0 && index < fImages.size())
        return fImages.at(index);
    return style()->standardIcon(isGroup ? QStyle::SP_DirIcon : QStyle::SP_FileIcon);
}

QList<QTreeWidgetItem*> TFormPopupCost::NodesInOrder() const
{
    QList<QTreeWidgetItem*> nodes;
    // Walks every item in pre-order, whether or not it is expanded, so hidden nodes are included
    // too.
    for (QTreeWidgetItemIterator it(fTree); *it; ++it)
        nodes << *it;
    return nodes;
}

void TFormPopupCost::Preselect(bool selectTree)
{
    QTreeWidgetItem* top = fTree->topLevelItem(0);
    if (top)
        top->setExpanded(true);
    if (!fCombo)
        return;
    // A chosen folder is no item of the combo, only its text.
    const QString comboText = fCombo->currentText();
    // Returns when the combo has no selection, unless folder mode is on and the combo shows a path
    // to match.
    if (fOldSel < 0 && !(selectTree && !comboText.isEmpty()))
        return;
    // Removes the "all" item's offset: with fAllF and fOldSel 3, wanted is 2, and it is compared
    // with the fCostIndex entries.
    const int wanted = fOldSel - (fAllF ? 1 : 0);
    QTreeWidgetItem* found = nullptr;
    for (QTreeWidgetItem* item : NodesInOrder()) {
        if (selectTree) {
            // In folder mode the match is by path text, because a chosen folder has no combo
            // index; the root is excluded.
            if (item != top && PathOf(item) == comboText) {
                found = item;
                break;
            }
        } else if (!IsGroup(item) && fCostIndex) {
            const int id = IdOf(item);
            if (id >= 0 && id < fCostIndex->size() && fCostIndex->at(id) == wanted) {
                found = item;
                break;
            }
        }
    }
    if (found) {
        ExpandAncestors(found);
        fTree->setCurrentItem(found);
        fTree->scrollToItem(found);
    }
}

void TFormPopupCost::TreeViewChange(QTreeWidgetItem* current)
{
    // A group choice lasts only until the current node moves again.
    fGroupSel = -1;
    if (!fCombo)
        return;
    const int id = IdOf(current);
    if (!IsGroup(current)) {
        // Id 0, ids above kMaxPickableId and ids past the index map leave the combo and fSel
        // unchanged.
        if (id >= 1 && id <= kMaxPickableId && fCostIndex && id < fCostIndex->size()) {
            fCombo->setCurrentIndex(fCostIndex->at(id));
            fSel = fCombo->currentIndex();
        }
    } else if (fAllF && current == fTree->topLevelItem(0)) {
        fCombo->setCurrentIndex(0);
        fSel = 0;
    } else if (fWithTree) {
        // The folder is no item of the combo: its path stands in the edit.
        fCombo->setCurrentIndex(-1);
        if (fCombo->isEditable())
            fCombo->setEditText(PathOf(current));
        fGroupSel = id;
    } else {
        // Any other folder outside folder mode cancels the choice, so a click on it cannot close
        // the popup.
        fSel = -1;
    }
}

void TFormPopupCost::TreeViewClick(QTreeWidgetItem*)
{
    // Closes only when the combo still shows the recorded choice; in folder mode a single click
    // never closes.
    if (fCombo && fCombo->currentIndex() == fSel && fSel >= 0 && !fWithTree)
        ClosePopup();
}

void TFormPopupCost::TreeViewDblClick(QTreeWidgetItem* item)
{
    // A leaf, or any node in folder mode, closes the popup; a group otherwise goes through the
    // click rule.
    if (!IsGroup(item) || fWithTree)
        ClosePopup();
    else
        TreeViewClick(item);
}

void TFormPopupCost::SearchTree()
{
    // The first F3 asks for the text; later presses reuse it to find the next match.
    if (fSearchTreeText.isEmpty()) {
        // The input box must not fight the drop-down for the keyboard: step
        // aside while it is open, keeping everything chosen so far.
        QString text;
        // While fAsking is set, hideEvent neither runs nor drops the change callback.
        fAsking = true;
        hide();
        const bool ok = fPrompt.InputQuery(popupcosttexts::SearchCaption, popupcosttexts::SearchPrompt, text);
        show();
        fTree->setFocus();
        fAsking = false;
        if (!ok || text.isEmpty())
            return;
        fSearchTreeText = text;
    }
    QTreeWidgetItem* current = fTree->currentItem();
    if (!current)
        return;
    const QList<QTreeWidgetItem*> nodes = NodesInOrder();
    const qsizetype n = nodes.size();
    // Starts from the current node; k runs to n, so the current node itself is tested last. With n
    // = 5 and from = 3, the order is 4, 0, 1, 2, 3.
    const qsizetype from = nodes.indexOf(current);
    for (qsizetype k = 1; k <= n; ++k) {
        QTreeWidgetItem* item = nodes.at((from + k) % n);
        if (item->text(0).contains(fSearchTreeText, Qt::CaseSensitive)) {
            ExpandAncestors(item);
            fTree->setCurrentItem(item);
            item->setExpanded(true);
            fTree->scrollToItem(item);
            return;
        }
    }
    // Clearing the text makes the next F3 ask again.
    fPrompt.ShowMessage(popupcosttexts::TextNotFound);
    fSearchTreeText.clear();
}

void TFormPopupCost::ClosePopup() { close(); }

bool TFormPopupCost::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == fTree && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        switch (key->key()) {
        // The choice is already in the combo, so Enter only closes.
        case Qt::Key_Return:
        case Qt::Key_Enter:
            ClosePopup();
            return true;
        case Qt::Key_Escape:
            if (fCombo)
                fCombo->setCurrentIndex(fOldSel);
            ClosePopup();
            return true;
        default:
            break;
        }
    } else if (watched == fTree && event->type() == QEvent::KeyRelease) {
        // F3 is handled on release, not on press.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_F3) {
            SearchTree();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFormPopupCost::mousePressEvent(QMouseEvent* event)
{
    // A press outside closes the picker. On the caller's row (its combo and
    // the drop-down button beside it) the press only closes: replayed, it
    // would open the picker again at once.
    if (fCombo && !rect().contains(event->position().toPoint())) {
        const QPoint local = fCombo->mapFromGlobal(event->globalPosition().toPoint());
        // The x test uses the popup's width rather than the combo's, so the strip to the right of
        // the combo counts as part of the row. WA_NoMouseReplay keeps Qt from passing the press on
        // to the widget under it.
        if (local.y() >= 0 && local.y() < fCombo->height() && local.x() >= 0 && local.x() < width())
            setAttribute(Qt::WA_NoMouseReplay);
    }
    QWidget::mousePressEvent(event);
}

void TFormPopupCost::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    if (fAsking || !fChangeEvent)
        return;
    // The caller hears of the choice once the closing click has been handled.
    TChangeEvent ev = std::move(fChangeEvent);
    fChangeEvent = nullptr;
    // When the QPointer to the combo is still alive, the combo becomes the timer's context, so the
    // callback is dropped if the combo is destroyed first.
    QObject* context = fCombo ? static_cast<QObject*>(fCombo.data()) : this;
    // A zero timeout queues the call until after the current event has been handled.
    QTimer::singleShot(0, context, std::move(ev));
}

bool IsPickerOpeningKey(int key)
{
    switch (key) {
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
    case Qt::Key_End:
    case Qt::Key_Home:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_F2:
        return true;
    default:
        return false;
    }
}

} // namespace hl
