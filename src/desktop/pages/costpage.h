#pragma once
// The cost-centre page (the tree and the figures of the selected node) and
// the personnel page (the persons and the figures of the current one).

#include "desktop/shared/desktopcontext.h"
#include "desktop/views/figurespanel.h"

#include <QWidget>

#include <functional>

class QAction;
class QSplitter;
class QTreeWidgetItem;

namespace hl {

class IFormMainLink;
class TCostTreeView;
class TDataStores;
class TPersonnelListPage;

class TCostPage : public QWidget {
    Q_OBJECT

public:
    TCostPage(const TDesktopContext& context, IFormMainLink& main, QWidget* parent = nullptr);

    TCostTreeView* Tree() const { return fTree; }
    TFiguresPanel* Panel() const { return fPanel; }
    // "Copy to clipboard" of the tree and of the figures grid; disabled
    // until something is connected to them.
    QAction* TreeCopyAction() const { return fTreeCopy; }
    QAction* FiguresCopyAction() const { return fFiguresCopy; }
    // The figures of the selected node for the main window's period.
    void Actualise(bool debugMode);

    // Modify and double-click on a cost centre: set once its editor exists.
    void SetOpenCostHandler(std::function<void(int costId)> open) { fOpenCost = std::move(open); }
    bool CanOpenCost() const { return static_cast<bool>(fOpenCost); }
    // Opens the editor for node when it is a cost centre; false otherwise.
    bool OpenCost(const QTreeWidgetItem* node);

private:
    TDataStores& fStores;
    IFormMainLink& fMain;
    std::function<void(int costId)> fOpenCost;
    TCostTreeView* fTree = nullptr;
    TFiguresPanel* fPanel = nullptr;
    QAction* fTreeCopy = nullptr;
    QAction* fFiguresCopy = nullptr;
};

class TPersonnelPage : public QWidget {
    Q_OBJECT

public:
    TPersonnelPage(TDataStores& stores, IFormMainLink& main, QWidget* parent = nullptr);

    TPersonnelListPage* List() const { return fList; }
    TFiguresPanel* Panel() const { return fPanel; }
    QAction* FiguresCopyAction() const { return fFiguresCopy; }
    void Actualise(bool debugMode);

private:
    TDataStores& fStores;
    IFormMainLink& fMain;
    TPersonnelListPage* fList = nullptr;
    TFiguresPanel* fPanel = nullptr;
    QAction* fFiguresCopy = nullptr;
};

} // namespace hl
