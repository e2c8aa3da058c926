/*
 * Connects the copy commands of the main window's pages to exports of their grids, tree or
 * drawings. Any wizard entry point left empty in TClipboardEntries is filled with the real export.
 * Every handler reaches the options through a pointer and reads the industrial-minutes setting
 * when it runs, not when it is wired. Pages or actions the form does not provide are skipped.
 */
#include "desktop/app/clipboardwiring.h"

#include "core/costtree.h"
#include "core/datastores.h"
#include "desktop/mainwindow/formmain.h"
#include "desktop/pages/costpage.h"
#include "desktop/pages/journalpage.h"
#include "desktop/pages/listpages.h"
#include "desktop/views/calendarprint.h"
#include "desktop/views/costtreeview.h"
#include "desktop/views/frameanalyse.h"
#include "desktop/views/framecalendar.h"
#include "desktop/wizards/formclipboard.h"

#include <QAction>
#include <QTableView>

namespace hl {

namespace {

    // A missing action is left alone. The action is enabled only once it has a handler, and as the
    // connection's context object it takes the handler with it when it goes.
    void Wire(QAction* copy, std::function<void()> run)
    {
        if (!copy)
            return;
        QObject::connect(copy, &QAction::triggered, copy, std::move(run));
        copy->setEnabled(true);
    }

} // namespace

void WireClipboard(TFormMain& form, TDataStores& stores, TClipboardOptions& options, TClipboardEntries entries)
{
    // Captures stores by reference so that each copy reads the current setting; stores must
    // outlive every wired handler.
    auto industrial = [&stores] { return stores.DataMain().UseIndustrieMinutes; };
    auto* o = &options;
    if (!entries.StringGrid)
        entries.StringGrid
            = [=](QAbstractItemModel* model, QWidget* parent) { ExportStringGrid(*o, industrial(), model, parent); };
    if (!entries.TreeView)
        entries.TreeView = [=, &stores](QTreeWidget* tree) {
            TCostTree& costs = stores.CostTree();
            ExportTreeView(
                *o, industrial(), tree, [&costs](int id) { return costs.GetCostPosPath(id); },
                [&costs](int id) { return costs.GetGroupPath(id, false); });
        };
    // Makes one handler per figures panel, passing that panel's grid model, with the panel as
    // parent, to whichever StringGrid entry is in effect.
    auto figures = [grid = entries.StringGrid](
                       TFiguresPanel* panel) { return [grid, panel] { grid(panel->Grid()->model(), panel); }; };
    if (TCostPage* costs = form.CostPage()) {
        Wire(costs->TreeCopyAction(), [tree = entries.TreeView, view = costs->Tree()] { tree(view); });
        Wire(costs->FiguresCopyAction(), figures(costs->Panel()));
    }
    if (TPersonnelPage* persons = form.PersonnelPage())
        Wire(persons->FiguresCopyAction(), figures(persons->Panel()));
    if (TJournalPage* journal = form.JournalPage())
        journal->SetCopyHandler([=] { ExportDBGrid(*o, industrial(), journal->Grid(), true, false); });
    if (TExpensePage* expenses = form.ExpensePage())
        expenses->SetCopyHandler([=] { ExportDBGrid(*o, industrial(), expenses->Grid(), false, false); });
    // The three list pages use the database-grid export with the last flag set; the journal and
    // expense pages differ from them only in the flags they pass.
    for (TListPage* list : { static_cast<TListPage*>(form.PersonnelList()), static_cast<TListPage*>(form.UserPage()),
             static_cast<TListPage*>(form.CategoryPage()) })
        if (list)
            list->SetCopyHandler([=] { ExportDBGrid(*o, industrial(), list->Grid(), false, true); });
    if (TFrameAnalyse* analyse = form.FrameAnalyse())
        analyse->SetCopyHandlers([grid = entries.StringGrid, analyse] { grid(analyse->GridModel(), analyse); },
            [=] { ExportPaintBox(*o, industrial(), analyse->PaintBox()); });
    // The calendar copy is wired only when the calendar menu and its action both exist; the
    // calendar frame is looked up once, here.
    if (QAction* copy = form.CalendarMenu() ? form.CalendarMenu()->CopyAction() : nullptr) {
        TFrameCalendar* calendar = form.FrameCalendar();
        Wire(copy, [=] { ExportPaintBox(*o, industrial(), calendar); });
    }
}

} // namespace hl
