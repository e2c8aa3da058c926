#pragma once
// The print and export dialog: one report kind per tab (cost centre,
// personnel, working time, combined, expenses), a period, a live preview
// with page navigation and zoom, the page and format settings; in export
// mode the cost-centre, personnel and expenses tabs write an export file.
// Made once at start-up; the reports are made on first use and all draw
// into the one preview. The dialog keeps the tabs' choices in step (one
// person, one cost centre across the tabs) and runs the preview; each tab,
// the preview, the progress display and the reports are classes of their own.

#include "desktop/dialogs/formprinttexts.h"
#include "desktop/dialogs/printexport.h"
#include "desktop/dialogs/printreportkind.h"
#include "desktop/shared/desktopcontext.h"
#include "desktop/views/calendarprint.h"
#include "reports/reportsettings.h"

#include <QDialog>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QPushButton;
class QStatusBar;
class QTabWidget;

namespace hl {

class IFormMainLink;
class TFormPopupCost;
class TPrintChoices;
class TPrintPreviewPanel;
class TPrintProgressPanel;
class TPrintReports;

// The tabs in their order.
enum TPrintTab : int { ptCostPos = 0, ptPersonal = 1, ptHour = 2, ptCombi = 3, ptSpesen = 4 };

// What the main window shows when the dialog opens.
struct TPrintMainView {
    int ActivePage = 0;
    // The selected node of the cost tree on the cost-centre page.
    bool NodeSelected = false;
    int NodeId = 0;
    bool NodeIsFolder = false;
};

// What the print and export dialog needs beside the desktop context.
struct TFormPrintDeps {
    // The program's report layout (also the print options).
    TReportSettings* Layout = nullptr;
    TFormPopupCost* PopupCost = nullptr;
    IFormMainLink* FormMain = nullptr;
    std::function<TPrintMainView()> MainView;
    std::function<void(const QString& topic)> ShowHelp;
    // "&Format Settings...": the print page of the settings dialog; the
    // button is hidden without it.
    std::function<void()> FormatSettings;
    // The printer set-up; by default the system's print dialog.
    TPrinterDialog PrinterDialog;
    // File > Print Setup, where nothing is printed: by default the same
    // dialog without the question whether to overwrite the output file.
    TPrinterDialog PrinterSetupDialog;
    // The export file; by default the system's save dialog.
    TSaveFileAsker AskSaveFile;
    int EndPreviewMs = 600;
};

class TFormPrint : public QDialog {
    Q_OBJECT

public:
    TFormPrint(const TDesktopContext& context, TFormPrintDeps deps, QWidget* parent = nullptr);
    ~TFormPrint() override;

    // Prepares the dialog and shows it modally: print mode or export mode.
    void ShowForm(bool PrintOrExport);
    void done(int result) override;
    // The steps of ShowForm before the modal show (tests drive it this way).
    void PrepareForm(bool PrintOrExport);
    // The printer set-up of the active tab's report, its orientation copied
    // to all; false when cancelled or no report belongs to the tab.
    bool PrinterSetup();
    // The menu's Print Setup: the printer set up, nothing printed.
    bool PrinterSetupOnly();
    bool UseIndustrialMinutes() const;
    // Writes the export file of the active tab.
    void StartExport(bool ExpensesOrJournal);
    // Refresh of the budget box and, with the preview open, of the preview.
    void ActualiseVorschau();
    void TogglePreview();
    void ButtonActionClick();

    int BigWidth = 0;
    int MinWidth = 0;
    int BigHeight = 0;
    bool PrintFlag = true;
    bool ResizeAllow = true;

    QTabWidget* PageControl = nullptr;
    // The tabs and their choices.
    TPrintChoices* Choices = nullptr;
    QGroupBox* GroupBoxPeriode = nullptr;
    QCheckBox* CheckBoxFullTime = nullptr;
    QDateEdit* DateEdit1 = nullptr;
    QDateEdit* DateEdit2 = nullptr;
    QPushButton* ButtonPrtSet = nullptr;
    QPushButton* ButtonOption = nullptr;
    QPushButton* SpeedButtonPrev = nullptr;
    QPushButton* ButtonHelp = nullptr;
    QPushButton* ButtonAction = nullptr;
    QPushButton* ButtonCancel = nullptr;
    QWidget* PanelLeft = nullptr;
    TPrintPreviewPanel* PanelRight = nullptr;
    QStatusBar* StatusBar = nullptr;
    // 0: the progress panel; 1: page; 2: zoom; 3: free.
    std::array<QLabel*, 4> StatusPanel {};
    TPrintProgressPanel* ProgressPanel = nullptr;
    std::unique_ptr<TPrintReports> Reports;

private:
    void PrepareControls(bool PrintOrExport);
    void BuildForm();
    QWidget* BuildPeriod();
    void BuildStatusBar();
    void Connect();
    void ClosePreviewPanel();
    void StartPreview();
    // Prepares the active tab's report into the preview; a refresh that
    // arrives meanwhile cancels it and prepares again after it returned.
    void RunPreview();
    void WritePanels();
    void ProgressReport(int percent);
    void FullTimeClicked();
    void ButtonPrtSetClick();
    void ButtonOptionClick();
    void CenterOnScreen();
    void FitTabs();
    TPrintSelection Selection() const;

    TDesktopContext fContext;
    TFormPrintDeps fDeps;
    bool fPreparing = false;
    bool fRestart = false;
};

} // namespace hl
