#pragma once
// The tree of cost-centre folders and cost centres on the cost-centre page:
// filled from the data module's tree, folders renamed in place, made and
// deleted, nodes moved by drag and drop, and searched by text.

#include <QIcon>
#include <QList>
#include <QTreeWidget>

namespace hl {

class IAuditTrail;
class IPrompt;
class TCostTree;
struct TCostTreeNode;

namespace CostTreeTexts {
    inline const QString NewFolder = QStringLiteral("New Folder");
    inline const QString MustNotDelete = QStringLiteral("\"%1\" must not be deleted!");
    inline const QString NotEmpty = QStringLiteral("The folder \"%1\" is not empty! ");
    inline const QString ConfirmDelete = QStringLiteral("Should the folder be \"%1\" deleted?");
    inline const QString NoCopyToItself = QStringLiteral("A folder cannot be copied to itself!");
    inline const QString NotFoundAnymore = QStringLiteral("Text not found anymore");
    inline const QString InvalidParent
        = QStringLiteral("Invalid tree structure: Parent of cost center node is not a group");
    // "/" separates the names of a path: cost centres and folders refuse it.
    inline const QString NoSlash = QStringLiteral("The special character \"/\" is not permitted!");
    inline const QString NoName = QStringLiteral("The folder needs a name!");
} // namespace CostTreeTexts

// The ten node images: 1 a folder; a cost centre by its attribute mod 4,
// 2/3, 4/5, 6/7, 8/9 (normal/selected). Image 0 is the book itself.
const QList<QIcon>& CostTreeImages();
int CostImage(int attribute, bool selected);

class TCostTreeView : public QTreeWidget {
    Q_OBJECT

public:
    static constexpr int kIdRole = Qt::UserRole + 1;
    static constexpr int kGroupRole = Qt::UserRole + 2;
    // A folder's name as stored, to go back to when a new one is refused.
    static constexpr int kStoredNameRole = Qt::UserRole + 3;

    TCostTreeView(TCostTree& tree, IPrompt& prompt, IAuditTrail& audit, QWidget* parent = nullptr);

    // Refills from the data module: top node expanded one level, sorted.
    void Reload();
    // One cost centre updated in place; true asks for a reload of the tree.
    bool UpdateCostNode(int costId, int costGroupId, const QString& costName, int attribute);

    static int IdOf(const QTreeWidgetItem* item);
    static bool IsGroup(const QTreeWidgetItem* item);
    QTreeWidgetItem* FindNode(int id, bool isGroup) const;

    void NewFolder();
    void DeleteFolder();
    void ExpandTree() { expandAll(); }
    // "&Search..." (next false) and "Se&arch next" (next true).
    void Search(bool next);
    bool CanSearchNext() const { return !fSearchText.isEmpty(); }

    // The drop rules and the move itself, also used by the drag events.
    bool CanDrop(const QTreeWidgetItem* dragged, const QTreeWidgetItem* target) const;
    bool DropOn(QTreeWidgetItem* dragged, QTreeWidgetItem* target);

Q_SIGNALS:
    // The selected node changed (null: none).
    void NodeSelected(QTreeWidgetItem* item);
    // A folder got a new name: titles and paths that show it follow.
    void FolderRenamed(QTreeWidgetItem* item);
    void SearchNextChanged(bool enabled);

protected:
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void RenameFolder(QTreeWidgetItem* item);
    QTreeWidgetItem* AddNode(QTreeWidgetItem* parent, const TCostTreeNode& node);
    void SetNodeImages(QTreeWidgetItem* item, bool isGroup, int attribute);
    QTreeWidgetItem* DropTargetAt(const QPoint& pos) const;
    void ClearSearch();

    TCostTree& fTree;
    IPrompt& fPrompt;
    IAuditTrail& fAudit;
    QString fSearchText;
    bool fFilling = false;
};

} // namespace hl
