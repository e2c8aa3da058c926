/*
 * Builds the cost-centre page and the personnel page, each a splitter with a tree or list on the
 * left and a figures panel on the right. Actualise reads the current tree node or list row, sets
 * the panel title, loads the hours between the main window's first and last day and hands the
 * computed figures to the panel. With no valid selection it clears the panel and loads nothing.
 * Opening a cost centre goes through a handler that stays empty until set, so OpenCost returns
 * false until then.
 */
#include "desktop/pages/costpage.h"

#include "core/costtree.h"
#include "core/datastores.h"
#include "core/masterdata.h"
#include "core/pagequeries.h"
#include "desktop/pages/listpages.h"
#include "desktop/shared/formmainlink.h"
#include "desktop/views/calendargeometry.h"
#include "desktop/views/costtreeview.h"
#include "desktop/widgets/waitcursor.h"

#include <QAction>
#include <QHBoxLayout>
#include <QSet>
#include <QSplitter>
#include <QTableView>

namespace hl {

namespace {

    // Lays the page out with no margins around a horizontal splitter; stretch factor 1 on the
    // second widget gives the right-hand one the width gained when the page grows, while the left
    // keeps its size.
    QSplitter* Split(QWidget* page, QWidget* left, QWidget* right)
    {
        auto* box = new QHBoxLayout(page);
        box->setContentsMargins(0, 0, 0, 0);
        auto* split = new QSplitter(Qt::Horizontal, page);
        split->addWidget(left);
        split->addWidget(right);
        split->setStretchFactor(1, 1);
        box->addWidget(split);
        return split;
    }

    // The view's context menu gets "Copy to clipboard", inert until wired.
    QAction* AddCopyItem(QWidget* view)
    {
        auto* copy = new QAction(ListPageTexts::CopyToClipboard, view);
        copy->setObjectName(QStringLiteral("CopyToClipboard"));
        copy->setEnabled(false);
        view->addAction(copy);
        // With ActionsContextMenu the view's own action list is its context menu, so the disabled
        // copy item shows there on right-click.
        view->setContextMenuPolicy(Qt::ActionsContextMenu);
        return copy;
    }

} // namespace

TCostPage::TCostPage(const TDesktopContext& context, IFormMainLink& main, QWidget* parent)
    : QWidget(parent)
    , fStores(context.Stores)
    , fMain(main)
{
    setObjectName(QStringLiteral("CostPage"));
    // The tree gets the cost tree, the prompt and the main data module's audit from the context.
    fTree = new TCostTreeView(context.Stores.CostTree(), context.Prompt, context.Stores.DataMain().Audit(), this);
    fPanel = new TFiguresPanel(true, this);
    Split(this, fTree, fPanel);
    fTreeCopy = AddCopyItem(fTree);
    fFiguresCopy = AddCopyItem(fPanel->Grid());
}

void TCostPage::Actualise(bool debugMode)
{
    const QTreeWidgetItem* node = fTree->currentItem();
    // No current node: the panel is emptied and no database read happens.
    if (!node) {
        fPanel->Clear();
        return;
    }
    TWaitCursor busy;
    TCostTree& tree = fStores.CostTree();
    TDatabase& db = fStores.DataMain().Db();
    const int id = TCostTreeView::IdOf(node);
    const bool folder = TCostTreeView::IsGroup(node);
    QString title;
    std::optional<QColor> colour;
    // A folder's title is its caption; a cost centre's is its full path, and only a cost centre
    // passes a colour. In debug mode the title also gets the id and SID, the folder's SID from the
    // tree and the cost centre's from the master data.
    if (folder) {
        title = QStringLiteral(" Folder : ") + node->text(0);
        if (debugMode)
            title += QStringLiteral("  GrpId:%1 SID:%2").arg(id).arg(tree.GetCostGroupSID(id));
    } else {
        title = QLatin1Char(' ') + tree.GetCostPosFullPath(id);
        colour = QColor(StoredColourToRgb(tree.GetCostColor(id)));
        if (debugMode)
            title += QStringLiteral("  CostId:%1 SID:%2").arg(id).arg(fStores.Master().GetCostSIDbyID(id));
    }
    fPanel->SetTitle(title, colour);

    const int first = fMain.FirstDay();
    const int last = fMain.LastDay();
    // A folder's figures cover every cost id CostIdsInGroup returns for the group; a cost centre
    // is a list of one.
    const std::vector<int> costIds = folder ? CostIdsInGroup(db, id) : std::vector<int> { id };
    const TPageFigures figures = CostCentreFigures(LoadPersons(db), LoadPeriodHours(db, first, last), costIds);
    const bool industrial = fStores.DataMain().UseIndustrieMinutes;
    fPanel->ShowFigures(figures, industrial);
    // The budget stays 0 for a cost centre and for a folder whose budget workload is 0 or less;
    // only a positive workload is turned into budget hours for the period.
    std::int64_t budget = 0;
    if (folder) {
        const double workload = tree.GetCostGroupBudgetPensum(id);
        if (workload > 0)
            budget = fStores.TargetTime().CalcBudgetHours(workload, first, last);
    }
    fPanel->ShowBudget(BudgetFigures(budget, figures.Total, industrial));
}

bool TCostPage::OpenCost(const QTreeWidgetItem* node)
{
    // Null node, a folder, or no handler set yet all give false without calling anything.
    if (!node || TCostTreeView::IsGroup(node) || !fOpenCost)
        return false;
    fOpenCost(TCostTreeView::IdOf(node));
    return true;
}

TPersonnelPage::TPersonnelPage(TDataStores& stores, IFormMainLink& main, QWidget* parent)
    : QWidget(parent)
    , fStores(stores)
    , fMain(main)
{
    setObjectName(QStringLiteral("PersonnelPage"));
    fList = new TPersonnelListPage(stores, this);
    fPanel = new TFiguresPanel(false, this);
    Split(this, fList, fPanel);
    fFiguresCopy = AddCopyItem(fPanel->Grid());
}

void TPersonnelPage::Actualise(bool debugMode)
{
    const int row = fList->CurrentRow();
    const auto& persons = fList->Rows();
    // A row of -1 (no current row) or past the end of the list's rows clears the panel.
    if (row < 0 || row >= static_cast<int>(persons.size())) {
        fPanel->Clear();
        return;
    }
    TWaitCursor busy;
    const TPersonRow& p = persons[static_cast<size_t>(row)];
    QString title = QLatin1Char(' ') + p.FirstName + QLatin1Char(' ') + p.LastName;
    if (debugMode)
        title += QStringLiteral("  PersId:%1 SID: %2").arg(p.PersID).arg(p.SyncID);
    fPanel->SetTitle(title, std::nullopt);
    TDatabase& db = fStores.DataMain().Db();
    TCostTree& tree = fStores.CostTree();
    std::vector<TCostCentreInfo> costs;
    for (const TCostRow& c : LoadCostCentres(db))
        costs.push_back({ c.CostId, c.CostName, QString(), c.Color });
    const std::vector<THoursRow> hours = LoadPeriodHours(db, fMain.FirstDay(), fMain.LastDay());
    // Paths only of the cost centres booked on: the rows shown.
    QSet<int> booked;
    // Only hours of this person with a positive time mark a cost centre; e.g. hours on cost 3
    // alone give only cost 3 a path, so the tree is asked for no other path.
    for (const THoursRow& h : hours)
        if (h.PersId == p.PersID && h.Time100Min > 0)
            booked.insert(h.CostId);
    for (TCostCentreInfo& c : costs)
        if (booked.contains(c.CostId))
            c.Path = tree.GetCostPosPath(c.CostId);
    fPanel->ShowFigures(PersonnelFigures(p.PersID, costs, hours), fStores.DataMain().UseIndustrieMinutes);
}

} // namespace hl
