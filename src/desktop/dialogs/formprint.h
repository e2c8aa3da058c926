#pragma once
// The print and export dialog: one report kind per tab (cost centre,
// personnel, working time, combined, expenses), a period, a live preview
// with page navigation and zoom, the page and format settings; in export
// mode the cost-centre, personnel and expenses tabs write an export file.
// Made once at start-up; the reports are made on first use and all draw
// into the one preview.

#include "core/clock.h"
#include "core/costtree.h"
#include "desktop/app/desktopcontext.h"
#include "desktop/dialogs/formprint_reports.h"
#include "desktop/views/calendarprint.h"
#include "reports/exportwriter.h"
#include "reports/reportsettings.h"

#include <QDialog>
#include <QPointer>

#include <array>
#include <functional>
#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QListWidget;
class QPrinter;
class QPushButton;
class QScrollArea;
class QStatusBar;
class QTabWidget;
class QTimer;
class QToolButton;

namespace hl {

class IControlStore;
class IFormMainLink;
class TCostComboBox;
class TDbReportSource;
class TFormPopupCost;
class TFrameSearch;
class TReportPreview;

namespace formprinttexts {
    inline const QString Print = QStringLiteral("Print");
    inline const QString Export = QStringLiteral("Export");
    inline const QString ActionPrint = QStringLiteral("&Print");
    inline const QString ActionExport = QStringLiteral("&Export");
    inline const QString All = QStringLiteral("All");
    inline const QString PageOf = QStringLiteral("Page %d of %d");
    inline const QString NoBudget = QStringLiteral("There is no budget defined for this cost center folder");
    inline const QString HelpPrint = QStringLiteral("print.htm");
    inline const QString HelpExport = QStringLiteral("export.htm");
} // namespace formprinttexts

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
    // The export file: the name chosen (empty when cancelled) and the filter.
    std::function<QString(QWidget* parent, QString* filter)> AskSaveFile;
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
    void DistributePageSet();
    void CreateReports();
    void FillCostCenterList();
    QString GetSuppressedPersons() const;
    bool UseIndustrialMinutes() const;
    // Writes the export file of the active tab.
    void StartExport(bool ExpensesOrJournal);
    void EndPreview();
    // The active tab's report is set up from the dialog's choices.
    void SetupReport(int tab);
    // Refresh of the budget box and, with the preview open, of the preview.
    void ActualiseVorschau();
    TFormRepBasis* Report(int tab) const;
    QPrinter& Printer();

    int BigWidth = 0;
    int MinWidth = 0;
    int BigHeight = 0;
    bool PrintFlag = true;
    TCostIndex IndCost;
    TCostNames CostNames;
    std::vector<int> IndPers;
    int LastZoom = -10;
    double Progress = 0;
    bool ResizeAllow = true;
    bool InhibtCb = false;
    int GroupSel = -1;
    int GroupSelExp = -1;
    bool InPreview = false;
    TPageSettings PageSet;

    QTabWidget* PageControl = nullptr;
    TCostComboBox* ComboBoxCost = nullptr;
    QToolButton* SpeedButtonDropDown = nullptr;
    QListWidget* CheckListBoxPersonal = nullptr;
    QCheckBox* CheckBoxAllCostPos = nullptr;
    QCheckBox* CheckBoxCostBudget = nullptr;
    QLabel* lblNoBudget = nullptr;
    QComboBox* ComboBoxPers = nullptr;
    QComboBox* ComboBoxPersHour = nullptr;
    QCheckBox* CheckBoxMailForm = nullptr;
    TFrameSearch* FrameSearch = nullptr;
    TCostComboBox* ComboBoxCostExp = nullptr;
    QToolButton* SpeedButtonDropDown2 = nullptr;
    QCheckBox* CheckBoxAllCostPosExp = nullptr;
    QComboBox* ComboBoxPersExp = nullptr;
    QLabel* LabelCost = nullptr;
    QLabel* LabelPerson = nullptr;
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
    QWidget* PanelRight = nullptr;
    QScrollArea* PreviewArea = nullptr;
    TReportPreview* QRPreview = nullptr;
    std::array<QToolButton*, 9> SpeedButton {}; // 1 to 8 as in their names
    QStatusBar* StatusBar = nullptr;
    std::array<QLabel*, 4> StatusPanel {};
    QTimer* TimerEndPreview = nullptr;

    // Navigation and zoom of the preview.
    void FirstPage();
    void PriorPage();
    void NextPage();
    void LastPage();
    void ZoomIn();
    void ZoomOut();
    void ZoomBy(int step);
    void PageView();
    void PageWidthView();
    void TogglePreview();
    void ButtonActionClick();
    void ButtonPrtSetClick();
    void ButtonOptionClick();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool PrinterSetupWith(const TPrinterDialog& dialog);
    class TProgressPanel;
    void PrepareControls(bool PrintOrExport);
    void BuildForm();
    QWidget* BuildCostTab();
    QWidget* BuildPersonalTab();
    QWidget* BuildHourTab();
    QWidget* BuildCombiTab();
    QWidget* BuildSpesenTab();
    QWidget* BuildPreviewPanel();
    void Connect();
    void FillPersons();
    void PreselectCost();
    void ClosePreviewPanel();
    void StartPreview();
    // Prepares the active tab's report into the preview; a refresh that
    // arrives meanwhile cancels it and prepares again after it returned.
    void RunPreview();
    void CancelReports();
    void ApplyLogo(TFormRepBasis& report) const;
    void ApplyLastZoom();
    void WritePanels();
    void PageAvailable();
    void ProgressReport(int percent);
    void TimerEndPreviewTick();
    void PersonChanged(QComboBox* source);
    void CostTextChanged(bool exp);
    void EndPopupCost(bool exp);
    void OpenPicker(bool exp);
    void SyncCostTab(bool fromExp);
    void AllCostPosClicked(bool exp);
    void PersHourChanged();
    void PersonalItemChanged();
    void FullTimeClicked();
    void CenterOnScreen();
    void FitTabs();
    TPrintSelection Selection() const;

    TDesktopContext fContext;
    TFormPrintDeps fDeps;
    std::unique_ptr<TDbReportSource> fSource;
    std::array<std::unique_ptr<TFormRepBasis>, kPrintTabCount> fReports;
    std::unique_ptr<QPrinter> fPrinter;
    QWidget* fProgressPanel = nullptr;
    int fOwnIndex = 0;
    int fSyncDepth = 0;
    bool fFilling = false;
    bool fPreparing = false;
    bool fRestart = false;
};

} // namespace hl
