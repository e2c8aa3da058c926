#pragma once
// The cost-centre picker: one drop-down tree of cost-centre groups and cost
// centres, shared by every editor and dialog that chooses a cost centre. It
// opens under the caller's combo box and writes the choice back into it.

#include "core/costtree.h"

#include <QIcon>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QComboBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace hl {

class IPrompt;

namespace popupcosttexts {
    inline const QString SearchCaption = QStringLiteral("Search text in cost center tree");
    inline const QString SearchPrompt = QStringLiteral("Remark");
    inline const QString TextNotFound = QStringLiteral("Text not found");
} // namespace popupcosttexts

// The keys that open the picker from a cost-centre combo instead of
// stepping through its items.
bool IsPickerOpeningKey(int key);

class TFormPopupCost : public QWidget {
    Q_OBJECT

public:
    using TChangeEvent = std::function<void()>;

    TFormPopupCost(TCostTree& costTree, IPrompt& prompt, QWidget* parent = nullptr);
    ~TFormPopupCost() override;

    // Opens the picker under cb. cIndex maps a CostId to cb's item index (the
    // caller keeps it alive while the picker is open). all: the full tree, and
    // cb's item 0 stands for all cost centres; selectTree: folders may be
    // chosen. chEv, when set, runs once after the picker has closed.
    void ShowPopup(QComboBox* cb, const TCostIndex* cIndex, int h, TChangeEvent chEv, bool all, bool selectTree);

    bool AllSelected(bool includeAll) const;
    bool GroupSelected(bool includeAll) const;
    int Sel() const { return fSel; }
    int GroupSel() const { return fGroupSel; }

    // The main window's tree images by image index; without them the style's
    // folder and file icons stand in.
    void SetImages(const QList<QIcon>& images) { fImages = images; }

    QTreeWidget* TreeView() const { return fTree; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void FillTree(bool all);
    void AddNodes(QTreeWidgetItem* parentItem, const TCostTreeNode& node);
    QIcon ImageOf(int index, bool isGroup) const;
    void Preselect(bool selectTree);
    void TreeViewChange(QTreeWidgetItem* current);
    void TreeViewClick(QTreeWidgetItem* item);
    void TreeViewDblClick(QTreeWidgetItem* item);
    void SearchTree();
    void ClosePopup();
    QList<QTreeWidgetItem*> NodesInOrder() const;

    TCostTree& fCostTree;
    IPrompt& fPrompt;
    QTreeWidget* fTree = nullptr;
    QList<QIcon> fImages;

    QPointer<QComboBox> fCombo;
    const TCostIndex* fCostIndex = nullptr;
    int fOldSel = -1;
    bool fAllF = false;
    bool fWithTree = false;
    int fSel = -1;
    int fGroupSel = -1;
    TChangeEvent fChangeEvent;
    QString fSearchTreeText;
    bool fFilling = false;
    bool fAsking = false;
};

} // namespace hl
