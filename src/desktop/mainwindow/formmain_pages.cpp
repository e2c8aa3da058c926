/*
 * Builds the main window's tab pages and passes the data module's update calls on to them.
 * CreatePages makes one empty, disabled page widget per tab. It then creates the journal and
 * expense views, and through CreateListPages the personnel, working-hours, cost-centre, user,
 * category and audit views, enabling each page as its view goes in. The views share the stores,
 * the grid order and one cost-path cache. Most refresh methods act only on the active tab.
 * ModifyEntry tries the active page's own editor first and otherwise calls the registered handler.
 */
#include "desktop/mainwindow/formmain.h"

#include "desktop/editors/formeditcostgroup.h"

// The pages of the main window: their views, and what the data module's
// calls do to them.

#include "core/costtree.h"
#include "core/datastores.h"
#include "core/prompt.h"
#include "desktop/editors/formeditcostgroup.h"
#include "desktop/mainwindow/pageinfo.h"
#include "desktop/mainwindow/pagetabbar.h"
#include "desktop/pages/costpage.h"
#include "desktop/pages/journalpage.h"
#include "desktop/pages/listpages.h"
#include "desktop/views/costtreeview.h"
#include "desktop/views/figurespanel.h"
#include "desktop/views/frameanalyse.h"
#include "desktop/views/framecalendar.h"
#include "desktop/views/journalgrids.h"

#include <QAction>
#include <QItemSelectionModel>
#include <QLayout>
#include <QPushButton>
#include <QTableView>

namespace hl {

void TFormMain::CreatePages()
{
    fPages = new TPageControl(this);
    fPages->setObjectName(QStringLiteral("PageControl"));
    fPages->setTabPosition(QTabWidget::East);
    // Tabs are appended in page order, so tab index p is page p, and fPageWidgets can be indexed
    // by TMainPage.
    for (int p = 0; p < kMainPageCount; ++p) {
        auto* page = new QWidget(fPages);
        page->setObjectName(QString::fromLatin1(kPageInfo[p].ObjectName));
        auto* l = new QVBoxLayout(page);
        l->setContentsMargins(0, 0, 0, 0);
        // The page's view is set in once it exists; until then the page stays
        // empty and inert instead of offering what it cannot do.
        page->setEnabled(false);
        fPageWidgets[p] = page;
        fPages->addTab(page, QString::fromLatin1(kPageInfo[p].Tab));
    }
    // Connected only after all tabs exist, so the currentChanged sent when the first tab is added
    // does not reach PageChanged before any view is built.
    connect(fPages, &QTabWidget::currentChanged, this, [this] { PageChanged(); });

    // Full paths are computed on demand from the cost tree and held until RefreshJournalQueries
    // clears them; the journal and expense views get a reference to the same cache.
    fCostPaths = std::make_unique<TCostPathCache>([this](int id) { return fStores.CostTree().GetCostPosFullPath(id); });
    // All three pages share one switch: the flag lives in the store, and ChangedTimeFormat redraws
    // every view, so a toggle on one page shows on all.
    const auto setIndustrial = [this](bool industrial) {
        fStores.DataMain().UseIndustrieMinutes = industrial;
        ChangedTimeFormat();
    };
    const auto industrial = [this] { return fStores.DataMain().UseIndustrieMinutes; };
    fJournalPage = new TJournalPage(
        fStores, *this, fOrder, *fCostPaths, [this](const TJournalRow& row) { ModifyJournalEntry(row); },
        fPageWidgets[pgJournal]);
    fJournalPage->SetTimeFormatHooks(industrial, setIndustrial);
    // The row is ignored here; the journal's gate follows only the Modify command's enabled state.
    fJournalPage->SetModifyGate([this](int) { return ModifyEnabled(); });
    fPageWidgets[pgJournal]->layout()->addWidget(fJournalPage);
    fPageWidgets[pgJournal]->setEnabled(true);
    fExpensePage = new TExpensePage(fStores, fOrder, *fCostPaths, fPageWidgets[pgExpenses]);
    fExpensePage->SetTimeFormatHooks(industrial, setIndustrial);
    // An out-of-range row, e.g. -1 with nothing selected, yields false before the vector is
    // indexed. The foreign-entry check runs only after both earlier tests pass, because of the
    // short-circuit.
    fExpensePage->SetModifyGate([this](int row) {
        const auto& rows = fStores.Journal().ExpenseRows();
        return ModifyEnabled() && row >= 0 && row < static_cast<int>(rows.size())
            && MayChangeEntryOf(rows[static_cast<size_t>(row)].PersId, rtExpenseOthers);
    });
    fPageWidgets[pgExpenses]->layout()->addWidget(fExpensePage);
    fPageWidgets[pgExpenses]->setEnabled(true);
    CreateListPages();
    // fFrameAnalyse is created in CreateListPages, so this must follow it; the connect below needs
    // fStatus to exist already.
    fFrameAnalyse->SetTimeFormatHooks(industrial, setIndustrial);
    connect(fFrameAnalyse, &TFrameAnalyse::SimpleStatusText, fStatus, &TMainStatusBar::SimpleStatusText);
}

void TFormMain::CreateListPages()
{
    const auto place = [this](TMainPage page, QWidget* view) {
        fPageWidgets[page]->layout()->addWidget(view);
        fPageWidgets[page]->setEnabled(true);
    };
    fPersonnelPage = new TPersonnelPage(fStores, *this, fPageWidgets[pgPersonnel]);
    place(pgPersonnel, fPersonnelPage);
    // Moving the personnel grid's current row recomputes the figures; ActualisePersPos does this
    // only while that page is shown.
    connect(fPersonnelPage->List()->Grid()->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
        [this] { ActualisePersPos(); });
    fFrameAnalyse = new TFrameAnalyse(Context(), *this, fPageWidgets[pgWorkingHours]);
    place(pgWorkingHours, fFrameAnalyse);
    fCostPage = new TCostPage(Context(), *this, fPageWidgets[pgCostCenter]);
    place(pgCostCenter, fCostPage);
    connect(fCostPage->Tree(), &TCostTreeView::NodeSelected, this, &TFormMain::CostNodeSelected);
    // A renamed folder changes the paths shown in the grids, so the queries are run again after
    // the figures.
    connect(fCostPage->Tree(), &TCostTreeView::FolderRenamed, this, [this] {
        ActualiseCostPos();
        RefreshJournalQueries();
    });
    // Without rtChangeCost a double-click does nothing; a folder opens its budget, any other node
    // its cost-centre editor.
    connect(fCostPage->Tree(), &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* node) {
        if (!Has(rtChangeCost))
            return;
        if (TCostTreeView::IsGroup(node))
            EditBudget(node);
        else
            fCostPage->OpenCost(node);
    });
    // "Budget" under the chart edits the selected folder's budget, as a
    // double-click on the folder does.
    connect(fCostPage->Panel()->BudgetButton(), &QPushButton::clicked, this, [this] {
        QTreeWidgetItem* node = fCostPage->Tree()->currentItem();
        if (TCostTreeView::IsGroup(node) && Has(rtChangeCost))
            EditBudget(node);
    });
    // Both charts show their labels alike.
    for (TFiguresPanel* panel : { fCostPage->Panel(), fPersonnelPage->Panel() })
        connect(panel, &TFiguresPanel::PercentLabelsChosen, this, [this](bool percent) {
            fCostPage->Panel()->SetPercentLabels(percent);
            fPersonnelPage->Panel()->SetPercentLabels(percent);
        });
    fUserPage = new TUserListPage(fStores, fPageWidgets[pgUser]);
    place(pgUser, fUserPage);
    fCategoryPage = new TCategoryListPage(fStores, fPageWidgets[pgCategory]);
    place(pgCategory, fCategoryPage);
    // The three lists open an editor only where the Modify command is enabled, matching
    // ModifyEntry's path.
    for (TListPage* list : { static_cast<TListPage*>(fPersonnelPage->List()), static_cast<TListPage*>(fUserPage),
             static_cast<TListPage*>(fCategoryPage) })
        list->SetOpenGate([this] { return ModifyEnabled(); });
    fAuditPage = new TAuditListPage(fStores, fPageWidgets[pgAuditTrail]);
    place(pgAuditTrail, fAuditPage);
    connect(fAuditPage, &TAuditListPage::UpdateRequested, this, &TFormMain::ActualiseAuditTrail);
}

void TFormMain::ReloadShownList()
{
    // Only the shown list reloads; on any other page the call does nothing.
    switch (ActivePage()) {
    case pgPersonnel:
        fPersonnelPage->List()->Reload();
        break;
    case pgUser:
        fUserPage->Reload();
        break;
    case pgCategory:
        fCategoryPage->Reload();
        break;
    default:
        break;
    }
}

void TFormMain::DrawAnalyse()
{
    if (ActivePage() == pgWorkingHours)
        fFrameAnalyse->DrawCalendar(true);
}

TPersonnelListPage* TFormMain::PersonnelList() const { return fPersonnelPage->List(); }

void TFormMain::ActualisePersPos()
{
    if (ActivePage() == pgPersonnel)
        fPersonnelPage->Actualise(fDebugMode);
}

void TFormMain::ActualiseCostPos()
{
    if (ActivePage() == pgCostCenter)
        fCostPage->Actualise(fDebugMode);
}

void TFormMain::EditBudget(QTreeWidgetItem* folder)
{
    // The dialog lives on the stack; the figures are refreshed only when Mutate reports a change.
    const int id = TCostTreeView::IdOf(folder);
    TFormEditCostGroup dlg(*this, Context(), this);
    if (dlg.Mutate(id, fStores.CostTree().GetGroupPath(id, false)))
        ActualiseCostPos();
}

void TFormMain::CostNodeSelected(QTreeWidgetItem* node)
{
    using C = TMainCommand;
    const bool folder = TCostTreeView::IsGroup(node);
    const bool mayNew = node && Has(rtNewDeleteCost);
    // Modify and New are set only while the cost page is active, so a tree signal on a hidden page
    // does not overwrite another page's commands.
    if (ActivePage() == pgCostCenter) {
        SetAllowed(C::ModifyEntry, node && Has(rtChangeCost));
        SetAllowed(C::NewEntry, mayNew);
    }
    // Example: a cost centre (not a folder) selected with rtNewDeleteCost allows New Entry but
    // neither New Folder nor Folder Delete; with no node, mayNew is false and all three are off.
    SetAllowed(C::NewFolder, mayNew && folder);
    SetAllowed(C::FolderDelete, mayNew && folder);
    fCostPage->Panel()->BudgetButton()->setEnabled(folder && Has(rtChangeCost));
    ActualiseCostPos();
}

bool TFormMain::PageCanModify(TMainPage page) const
{
    // The null checks make this return false before CreatePages has run; the journal and any other
    // page fall to false.
    switch (page) {
    case pgPersonnel:
        return fPersonnelPage && PersonnelList()->CanOpen();
    case pgExpenses:
        return fExpensePage && fExpensePage->CanModify();
    case pgUser:
        return fUserPage && fUserPage->CanOpen();
    case pgCategory:
        return fCategoryPage && fCategoryPage->CanOpen();
    case pgCostCenter:
        return fCostPage && fCostPage->CanOpenCost();
    default:
        return false;
    }
}

bool TFormMain::ReloadTreeView(int costId, int costGroupId, const QString& costName, int attribute)
{
    // The tree's answer is passed on; true tells the caller that a full reload of the tree is
    // needed.
    return fCostPage->Tree()->UpdateCostNode(costId, costGroupId, costName, attribute);
}

void TFormMain::ActualiseAuditTrail()
{
    // The audit page gets the View item's state and the period's first and last day.
    fAuditPage->Actualise(ViewAction(pgAuditTrail)->isChecked(), FirstDay(), LastDay());
}

void TFormMain::JournalUpdated()
{
    // The calendar is redrawn only while shown, but the journal sum is always updated.
    if (ActivePage() == pgCalendar)
        DrawCalendar();
    DrawAnalyse();
    fJournalPage->UpdateSum();
}

void TFormMain::ExpenseUpdated() { fExpensePage->UpdateSum(); }

void TFormMain::ReloadCostTree()
{
    fCostPage->Tree()->Reload();
    RefreshJournalQueries();
}

void TFormMain::RefreshJournalQueries()
{
    // Paths of moved or renamed cost centres are looked up again.
    fCostPaths->Clear();
    fStores.Journal().RefreshJournal();
    fStores.Journal().RefreshSpesen();
}

void TFormMain::ChangedTimeFormat()
{
    // The store recomputes its duration texts; the grids follow its reload.
    fStores.ChangedTimeFormat();
    // The store goes first so that every view redrawn below reads the new texts.
    DrawAnalyse();
    ActualiseCostPos();
    ActualisePersPos();
    fJournalPage->UpdateSum();
    fExpensePage->UpdateSum();
}

void TFormMain::ModifyEntry()
{
    // The journal uses the store's current position; when it is out of range, nothing opens and
    // the handler is not tried either.
    if (ActivePage() == pgJournal) {
        const auto& rows = fStores.Journal().JournalRows();
        const int pos = fStores.Journal().JournalPos();
        if (pos >= 0 && pos < static_cast<int>(rows.size()))
            ModifyJournalEntry(rows[static_cast<size_t>(pos)]);
        return;
    }
    if (ActivePage() == pgCostCenter) {
        QTreeWidgetItem* node = fCostPage->Tree()->currentItem();
        if (TCostTreeView::IsGroup(node)) {
            EditBudget(node);
            return;
        }
        // When OpenCost fails, control falls through the later checks to the registered handler.
        if (fCostPage->OpenCost(node))
            return;
    }
    if (ActivePage() == pgPersonnel && PersonnelList()->CanOpen()) {
        PersonnelList()->OpenCurrent();
        return;
    }
    if (ActivePage() == pgCategory && fCategoryPage->CanOpen()) {
        fCategoryPage->OpenCurrent();
        return;
    }
    if (ActivePage() == pgExpenses && fExpensePage->CanModify()) {
        fExpensePage->ModifyCurrent();
        return;
    }
    if (ActivePage() == pgUser && fUserPage->CanOpen()) {
        fUserPage->OpenCurrent();
        return;
    }
    // An empty handler converts to false, so the command then does nothing.
    if (const auto& handler = fCommands->Handler(TMainCommand::ModifyEntry))
        handler();
}

} // namespace hl
