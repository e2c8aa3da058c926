#pragma once
// The main window's "Copy to clipboard" items handed to the clipboard wizard.

#include <functional>

class QAbstractItemModel;
class QTreeWidget;
class QWidget;

namespace hl {

class TDataStores;
class TFormMain;
struct TClipboardOptions;

// The wizard's entry points for the figure grids and the cost tree; an empty
// one is the wizard itself (tests put recorders in).
struct TClipboardEntries {
    std::function<void(QAbstractItemModel* model, QWidget* parent)> StringGrid;
    std::function<void(QTreeWidget* tree)> TreeView;
};

// options live as long as the program run; the pages must exist already.
void WireClipboard(TFormMain& form, TDataStores& stores, TClipboardOptions& options, TClipboardEntries entries = {});

} // namespace hl
