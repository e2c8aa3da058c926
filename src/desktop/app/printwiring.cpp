/*
 * Builds the run's print and export dialog over the main window, the report layout and the cost
 * popup, then routes the Print, Export and Print Setup commands to it. The caller owns the
 * returned dialog.
 */
#include "desktop/app/printwiring.h"

#include "desktop/dialogs/formprint.h"
#include "desktop/dialogs/formsettings.h"
#include "desktop/mainwindow/formmain.h"
#include "desktop/pages/costpage.h"
#include "desktop/views/costtreeview.h"
#include "desktop/widgets/nohelp.h"

#include <QTabWidget>

namespace hl {

std::unique_ptr<TFormPrint> WirePrint(TFormMain& form, const TDesktopContext& context, TReportSettings& layout,
    TFormPopupCost& popupCost, TFormSettings* settings)
{
    TFormPrintDeps deps;
    deps.Layout = &layout;
    deps.PopupCost = &popupCost;
    deps.FormMain = &form;
    // Reads the main window each time the dialog asks, so it sees the page and cost node selected
    // at that moment, not at wiring time.
    deps.MainView = [&form] {
        TPrintMainView view;
        view.ActivePage = form.Pages()->currentIndex();
        // With no cost page or no current node, the node fields keep TPrintMainView's defaults.
        if (TCostPage* page = form.CostPage()) {
            if (const QTreeWidgetItem* node = page->Tree()->currentItem()) {
                view.NodeSelected = true;
                view.NodeId = TCostTreeView::IdOf(node);
                view.NodeIsFolder = TCostTreeView::IsGroup(node);
            }
        }
        return view;
    };
    // A null settings dialog leaves FormatSettings empty.
    if (settings)
        deps.FormatSettings = [settings] { settings->ShowFormPrint(); };
    deps.ShowHelp = NoHelpPages(context.Prompt);
    auto print = std::make_unique<TFormPrint>(context, std::move(deps), &form);
    TFormPrint* p = print.get();
    // The handlers hold a raw pointer, so the returned dialog must outlive any call to these
    // commands. ShowForm gets true for Print and false for Export.
    form.SetCommandHandler(TMainCommand::Print, [p] { p->ShowForm(true); });
    form.SetCommandHandler(TMainCommand::Export, [p] { p->ShowForm(false); });
    form.SetCommandHandler(TMainCommand::PrintSetup, [p] { p->PrinterSetupOnly(); });
    return print;
}

} // namespace hl
