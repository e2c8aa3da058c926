#pragma once
// The cost-centre page (the tree and the figures of the selected node) and
// the personnel page (the persons and the figures of the current one).

#include "desktop/views/figurespanel.h"

#include <QWidget>

class QSplitter;

namespace hl {

class IFormMainLink;
class IPrompt;
class TCostTreeView;
class TDataStores;
class TPersonnelListPage;

class TCostPage : public QWidget {
    Q_OBJECT

public:
    TCostPage(TDataStores& stores, IFormMainLink& main, IPrompt& prompt, QWidget* parent = nullptr);

    TCostTreeView* Tree() const { return fTree; }
    TFiguresPanel* Panel() const { return fPanel; }
    // The figures of the selected node for the main window's period.
    void Actualise(bool debugMode);

private:
    TDataStores& fStores;
    IFormMainLink& fMain;
    TCostTreeView* fTree = nullptr;
    TFiguresPanel* fPanel = nullptr;
};

class TPersonnelPage : public QWidget {
    Q_OBJECT

public:
    TPersonnelPage(TDataStores& stores, IFormMainLink& main, QWidget* parent = nullptr);

    TPersonnelListPage* List() const { return fList; }
    TFiguresPanel* Panel() const { return fPanel; }
    void Actualise(bool debugMode);

private:
    TDataStores& fStores;
    IFormMainLink& fMain;
    TPersonnelListPage* fList = nullptr;
    TFiguresPanel* fPanel = nullptr;
};

} // namespace hl
