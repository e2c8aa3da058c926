#pragma once
// The clipboard export wizard: figure grids, database grids, the cost tree
// as text (time format, columns, separator, layout chosen page by page) and
// painted views as a picture.

#include "desktop/views/rowgridmodel.h"

#include <QDialog>
#include <QStringList>

#include <functional>

class QAbstractItemModel;
class QButtonGroup;
class QCheckBox;
class QLabel;
class QListWidget;
class QPushButton;
class QStackedWidget;
class QTableView;
class QTreeWidget;
class QTreeWidgetItem;

namespace hl {

// The role under which grid models name a column's field; the duration
// column answers "Calc".
inline constexpr int kFieldNameRole = kGridFieldNameRole;

// Choices kept for the rest of the run.
struct TClipboardOptions {
    int Separator = 0; // Tab, ",", ";", blank
    int Layout = 0;
    bool TitleLine = true;
    QStringList Unticked;
};

// "hh:mm" as decimal hours ("%6.2f"), an optional "-" first; other texts
// unchanged.
QString ClipboardDecimalHours(const QString& text);
// A column caption without the sort arrow and its padding.
QString ClipboardCaption(const QString& caption);

class TFormClipboard : public QDialog {
public:
    enum TPage { pgTimeFormat, pgColSelect, pgColumnDel, pgCostUnit, pgFinish, pgNoData };

    TClipboardOptions& Options() { return fOptions; }
    TFormClipboard(TClipboardOptions& options, bool industrial, QWidget* parent = nullptr);

    void SetHelpHandler(std::function<void(const QString&)> showHelp);
    // Paths of a cost centre and of a folder (group id) for the tree layouts.
    void SetPaths(std::function<QString(int)> costPath, std::function<QString(int)> groupPath);

    // Each prepares the wizard; Exec* also show it modally.
    void PrepareStringGrid(QAbstractItemModel* model);
    void PrepareDBGrid(QTableView* grid, bool useTimeFormat, bool all);
    void PrepareTreeView(QTreeWidget* tree);
    void PreparePaintBox(QWidget* box);

    TPage Page() const;
    void GoOn();
    void Back();

private:
    void ShowPage(TPage page, bool back, bool goOn);
    void Finish(const QString& what, const QString& unit);
    void FillColumns();
    QString Separator() const;
    bool Decimal() const;
    QString ExportStrings() const;
    QString ExportDB();
    QString ExportTree();
    void TreeLines(QTreeWidgetItem* item, int depth, QStringList& lines) const;
    void RememberSeparator();

    TClipboardOptions& fOptions;
    std::function<void(const QString&)> fShowHelp;
    std::function<QString(int)> fCostPath;
    std::function<QString(int)> fGroupPath;
    QAbstractItemModel* fSG = nullptr;
    QTableView* fDG = nullptr;
    QTreeWidget* fTV = nullptr;
    bool fCopyAll = false;
    bool fGraphics = false;

    QStackedWidget* fPages = nullptr;
    QButtonGroup* fTimeFormat = nullptr;
    QButtonGroup* fSeparator = nullptr;
    QButtonGroup* fLayout = nullptr;
    QCheckBox* fTitleLine = nullptr;
    QListWidget* fColumns = nullptr;
    QLabel* fFinishText = nullptr;
    QPushButton* fBack = nullptr;
    QPushButton* fGoOn = nullptr;
    QPushButton* fClose = nullptr;
    QPushButton* fHelp = nullptr;
};

// The entry points: the wizard for one view, shown modally.
void ExportStringGrid(TClipboardOptions& options, bool industrial, QAbstractItemModel* model, QWidget* parent);
void ExportDBGrid(TClipboardOptions& options, bool industrial, QTableView* grid, bool useTimeFormat, bool all);
void ExportTreeView(TClipboardOptions& options, bool industrial, QTreeWidget* tree,
    std::function<QString(int)> costPath, std::function<QString(int)> groupPath);
void ExportPaintBox(TClipboardOptions& options, bool industrial, QWidget* box);

} // namespace hl
