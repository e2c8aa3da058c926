/*
 * Builds the print and export dialog's widgets, wires their signals, and runs each showing.
 * PrepareForm resets the controls while a TQuiet guard holds the choices quiet, so none of those
 * resets fires a refresh, then refreshes once. Every change of tab, date, choice or full-time box
 * goes through ActualiseVorschau. With the preview open, that starts RunPreview, which prepares
 * the active tab's report on this thread. Meanwhile ProgressReport pumps events, so a new change
 * can cancel the preparation and set fRestart, which makes RunPreview loop and prepare again. The
 * action button prints the same report, or in export mode calls StartExport and closes the dialog;
 * fPreparing and fRestart are the state these paths share.
 */
#include "desktop/dialogs/formprint.h"

#include "core/datamain.h"
#include "core/datastores.h"
#include "core/pagequeries.h"
#include "core/prompt.h"
#include "desktop/dialogs/printchoices.h"
#include "desktop/dialogs/printcombitab.h"
#include "desktop/dialogs/printcostchoice.h"
#include "desktop/dialogs/printcosttab.h"
#include "desktop/dialogs/printhourtab.h"
#include "desktop/dialogs/printpersonaltab.h"
#include "desktop/dialogs/printpreviewpanel.h"
#include "desktop/dialogs/printprogresspanel.h"
#include "desktop/dialogs/printreports.h"
#include "desktop/dialogs/printspesentab.h"
#include "desktop/mainwindow/formmain_rights.h"
#include "desktop/shared/formmainlink.h"
#include "desktop/views/framesearch.h"
#include "desktop/widgets/costcombobox.h"
#include "desktop/widgets/dateinput.h"
#include "desktop/widgets/waitcursor.h"
#include "reports/dbreportsource.h"
#include "reports/pagesetupdialog.h"
#include "reports/reportpreview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>

namespace hl {

namespace {

    // Sets the object name of a freshly made widget and hands the widget back, so that creating,
    // naming and storing it fit in one expression.
    template <class W> W* Named(W* w, const char* name)
    {
        w->setObjectName(QString::fromLatin1(name));
        return w;
    }

} // namespace

TFormPrint::TFormPrint(const TDesktopContext& context, TFormPrintDeps deps, QWidget* parent)
    : QDialog(parent)
    , fContext(context)
    , fDeps(std::move(deps))
{
    setObjectName(QStringLiteral("FormPrint"));
    // Layout is dereferenced here, so the deps must carry a non-null layout before the dialog is
    // built.
    Reports = std::make_unique<TPrintReports>(fContext, *fDeps.Layout);
    // Missing dialog callbacks get defaults here, so the later calls through PrinterDialog,
    // PrinterSetupDialog and AskSaveFile need no null check.
    if (!fDeps.PrinterDialog)
        fDeps.PrinterDialog = DefaultPrinterDialog(this);
    if (!fDeps.PrinterSetupDialog)
        fDeps.PrinterSetupDialog = DefaultPrinterSetupDialog(this);
    if (!fDeps.AskSaveFile)
        fDeps.AskSaveFile = AskExportFile;
    BuildForm();
    Connect();

    // FormCreate: the dialog's sizes with and without the preview.
    ResizeAllow = true;
    // FitTabs runs before adjustSize so that the size hint already counts the width of the whole
    // tab bar.
    FitTabs();
    adjustSize();
    // A dialog wider than the screen's available area is cut to that width less 10 pixels.
    if (const QScreen* screen = this->screen(); screen && width() > screen->availableGeometry().width())
        resize(screen->availableGeometry().width() - 10, height());
    // The width with the preview open is the left panel plus 620 pixels, and at least 1000: a
    // 450-pixel panel gives max(1070, 1000) = 1070, while a 300-pixel panel gives 1000.
    BigWidth = std::max(PanelLeft->sizeHint().width() + 620, 1000);
    BigHeight = sizeHint().height();
    // The least width with the preview open is the left panel plus 312 pixels (4 × 28 + 200): a
    // 450-pixel panel gives 762.
    MinWidth = PanelLeft->sizeHint().width() + 4 * 28 + 200;
    // The dialog starts with the preview closed, at the left panel's width. Making BigHeight the
    // minimum height keeps the dialog from shrinking vertically when the preview closes.
    resize(PanelLeft->sizeHint().width(), BigHeight);
    setMinimumHeight(BigHeight);
    Choices->CostTab->lblNoBudget->hide();
    PanelRight->hide();
}

TFormPrint::~TFormPrint() = default;

void TFormPrint::BuildForm()
{
    // A zero-margin column: the left panel and the preview side by side, with the status bar below
    // them.
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto* split = new QHBoxLayout;
    outer->addLayout(split, 1);

    PanelLeft = Named(new QWidget(this), "PanelLeft");
    auto* left = new QVBoxLayout(PanelLeft);
    PageControl = Named(new QTabWidget(PanelLeft), "PageControl");
    // The order of addTab must match TPrintTab, because tab indices are compared with ptCostPos to
    // ptSpesen throughout.
    Choices = new TPrintChoices(*fDeps.FormMain, fContext.Stores, *fDeps.PopupCost, PageControl);
    PageControl->addTab(Choices->CostTab, QStringLiteral("Cost Center"));
    PageControl->addTab(Choices->PersonalTab, QStringLiteral("Personnel"));
    PageControl->addTab(Choices->HourTab, QStringLiteral("Working Time"));
    PageControl->addTab(Choices->CombiTab, QStringLiteral("Combined"));
    PageControl->addTab(Choices->SpesenTab, QStringLiteral("Expenses"));
    left->addWidget(PageControl, 1);
    left->addWidget(BuildPeriod());

    auto* settings = new QHBoxLayout;
    ButtonPrtSet = Named(new QPushButton(QStringLiteral("&Page Settings...")), "ButtonPrtSet");
    ButtonOption = Named(new QPushButton(QStringLiteral("&Format Settings...")), "ButtonOption");
    // The checked state mirrors whether the preview is open; TogglePreview and ClosePreviewPanel
    // set it to match.
    SpeedButtonPrev = Named(new QPushButton(QStringLiteral("&Preview  >")), "SpeedButtonPrev");
    SpeedButtonPrev->setCheckable(true);
    settings->addWidget(ButtonPrtSet);
    settings->addWidget(ButtonOption);
    settings->addStretch(1);
    settings->addWidget(SpeedButtonPrev);
    left->addLayout(settings);

    auto* buttons = new QHBoxLayout;
    ButtonHelp = Named(new QPushButton(QStringLiteral("&Help")), "ButtonHelp");
    ButtonAction = Named(new QPushButton(formprinttexts::ActionPrint), "ButtonAction");
    // As the default button, Enter triggers print or export.
    ButtonAction->setDefault(true);
    ButtonCancel = Named(new QPushButton(QStringLiteral("Cancel")), "ButtonCancel");
    buttons->addWidget(ButtonHelp);
    buttons->addStretch(1);
    buttons->addWidget(ButtonAction);
    buttons->addWidget(ButtonCancel);
    left->addLayout(buttons);
    split->addWidget(PanelLeft);

    // The stretch factor of 1 gives all extra width to the preview, while the left panel keeps its
    // hint.
    PanelRight = new TPrintPreviewPanel(this);
    split->addWidget(PanelRight, 1);

    BuildStatusBar();
    outer->addWidget(StatusBar);
}

QWidget* TFormPrint::BuildPeriod()
{
    GroupBoxPeriode = Named(new QGroupBox(QStringLiteral("Interval"), PanelLeft), "GroupBoxPeriode");
    auto* period = new QGridLayout(GroupBoxPeriode);
    CheckBoxFullTime = Named(new QCheckBox(QStringLiteral("No Date Definition")), "CheckBoxFullTime");
    DateEdit1 = Named(new QDateEdit, "DateEdit1");
    DateEdit2 = Named(new QDateEdit, "DateEdit2");
    for (QDateEdit* d : { DateEdit1, DateEdit2 })
        SetUpDateEdit(d, false);
    // The full-time box spans both columns, above the two labelled dates.
    period->addWidget(CheckBoxFullTime, 0, 0, 1, 2);
    period->addWidget(new QLabel(QStringLiteral("Start Date:")), 1, 0);
    period->addWidget(DateEdit1, 1, 1);
    period->addWidget(new QLabel(QStringLiteral("End Date:")), 2, 0);
    period->addWidget(DateEdit2, 2, 1);
    return GroupBoxPeriode;
}

void TFormPrint::BuildStatusBar()
{
    StatusBar = Named(new QStatusBar(this), "StatusBar");
    StatusBar->setSizeGripEnabled(false);
    ProgressPanel = new TPrintProgressPanel(fDeps.EndPreviewMs, this);
    StatusBar->addWidget(ProgressPanel);
    // Slot 0 stays null because the progress panel takes the first place. Slots 1 to 3 are labels,
    // 100, 100 and 50 pixels wide.
    StatusPanel[0] = nullptr;
    for (int i = 1; i <= 3; ++i) {
        auto* panel = new QLabel(StatusBar);
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setFixedWidth(i == 3 ? 50 : 100);
        panel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        StatusBar->addWidget(panel);
        StatusPanel[static_cast<size_t>(i)] = panel;
    }
}

void TFormPrint::Connect()
{
    // Every choice change routes through ActualiseVorschau, which returns at once while the
    // choices are quiet.
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { ActualiseVorschau(); });
    for (QDateEdit* d : { DateEdit1, DateEdit2 })
        connect(d, &QDateEdit::dateChanged, this, [this] { ActualiseVorschau(); });
    connect(Choices, &TPrintChoices::Changed, this, [this] { ActualiseVorschau(); });
    connect(CheckBoxFullTime, &QCheckBox::toggled, this, [this] { FullTimeClicked(); });

    connect(SpeedButtonPrev, &QPushButton::clicked, this, [this] { TogglePreview(); });
    connect(ButtonAction, &QPushButton::clicked, this, [this] { ButtonActionClick(); });
    // Cancel goes through the overridden done, like any other close.
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonPrtSet, &QPushButton::clicked, this, [this] { ButtonPrtSetClick(); });
    connect(ButtonOption, &QPushButton::clicked, this, [this] { ButtonOptionClick(); });
    connect(ButtonHelp, &QPushButton::clicked, this, [this] {
        // The help topic is picked at click time, from the current mode.
        if (fDeps.ShowHelp)
            fDeps.ShowHelp(PrintFlag ? formprinttexts::HelpPrint : formprinttexts::HelpExport);
    });
    connect(PanelRight, &TPrintPreviewPanel::ViewChanged, this, [this] { WritePanels(); });
    // A shown page completes the progress display.
    connect(PanelRight, &TPrintPreviewPanel::PageShown, ProgressPanel, &TPrintProgressPanel::Complete);
    // Progress comes from the report preparation; ProgressReport may re-enter the event loop from
    // there.
    connect(Reports.get(), &TPrintReports::Progress, this, [this](int percent) { ProgressReport(percent); });
}

void TFormPrint::ShowForm(bool PrintOrExport)
{
    PrepareForm(PrintOrExport);
    // Blocks until done ends the modal loop.
    exec();
}

void TFormPrint::PrepareForm(bool PrintOrExport)
{
    {
        // While this guard lives, Choices->Quiet() is true, so the signals fired by the resets in
        // PrepareControls reach ActualiseVorschau and return at once. The single refresh after the
        // scope ends covers them all.
        TPrintChoices::TQuiet quiet(*Choices);
        PrepareControls(PrintOrExport);
    }
    ActualiseVorschau();
}

void TFormPrint::PrepareControls(bool PrintOrExport)
{
    namespace T = formprinttexts;
    ProgressPanel->InPreview = true;
    ResizeAllow = true;
    fDeps.FormMain->CancelHint();
    // Search changes refresh the preview only while it is open. The second callback closes an open
    // preview, because TogglePreview on an open preview closes it.
    Choices->CombiTab->FrameSearch->Init(
        [this] {
            if (!PanelRight->isHidden())
                ActualiseVorschau();
        },
        [this] {
            if (!PanelRight->isHidden())
                TogglePreview();
        },
        fDeps.Layout->UseWorkCat, false);
    // Unset, so that the first opening of the preview in this showing chooses the whole page.
    PanelRight->LastZoom = TPrintPreviewPanel::kZoomUnset;

    // Without a MainView callback, ActivePage 0 applies and the cost-centre tab opens.
    const TPrintMainView view = fDeps.MainView ? fDeps.MainView() : TPrintMainView();
    // Main-window pages map to tabs; any page not listed opens the cost-centre tab.
    int tab = ptCostPos;
    if (view.ActivePage == pgPersonnel)
        tab = ptPersonal;
    else if (view.ActivePage == pgWorkingHours)
        tab = ptHour;
    else if (view.ActivePage == pgExpenses)
        tab = ptSpesen;

    Reports->Create();

    PrintFlag = PrintOrExport;
    setWindowTitle(PrintOrExport ? T::Print : T::Export);
    ButtonAction->setText(PrintOrExport ? T::ActionPrint : T::ActionExport);
    ButtonPrtSet->setVisible(PrintOrExport);
    // Format settings appear only in print mode, and only when a FormatSettings callback exists.
    ButtonOption->setVisible(PrintOrExport && fDeps.FormatSettings);
    // Only real changes: told to show a tab already shown, the tab bar
    // forgets the relayout that hiding others left pending, and the hidden
    // tabs leave a gap.
    for (const auto& [t, on] :
        { std::pair { ptHour, PrintOrExport }, std::pair { ptCombi, PrintOrExport }, std::pair { ptSpesen, true } })
        if (PageControl->isTabVisible(t) != on)
            PageControl->setTabVisible(t, on);
    // ActualiseVorschau tests this box's visibility, so hiding it in export mode also stops the
    // budget display.
    Choices->CostTab->CheckBoxCostBudget->setVisible(PrintOrExport);
    // The working-time tab does not export: its page opens the export on
    // the first tab rather than on a hidden one.
    if (!PageControl->isTabVisible(tab))
        tab = ptCostPos;
    // The currentChanged this fires is swallowed, since the choices are still quiet.
    PageControl->setCurrentIndex(tab);
    // Runs after the tab visibility changed, so the minimum width follows the tabs now shown.
    FitTabs();
    // Page and zoom belong to the preview of print mode.
    for (int i : { 1, 2 }) {
        StatusPanel[static_cast<size_t>(i)]->clear();
        StatusPanel[static_cast<size_t>(i)]->setVisible(PrintOrExport);
    }

    // Each showing starts with the preview closed, and any preparation still pending is cancelled.
    ClosePreviewPanel();
    Choices->CostTab->CheckBoxCostBudget->setChecked(false);
    CheckBoxFullTime->setChecked(false);
    ProgressPanel->Progress = 0;
    // Runs after the close, because closing the preview sets the final width.
    CenterOnScreen();
    SpeedButtonPrev->setChecked(false);
    PanelRight->QRPreview->SetZoom(70);

    // The period runs from the main window's first day to one day before its LastDay: FirstDay 100
    // and LastDay 107 give days 100 to 106.
    DateEdit1->setDate(DayNoToQDate(fDeps.FormMain->FirstDay()));
    DateEdit2->setDate(DayNoToQDate(fDeps.FormMain->LastDay() - 1));

    Choices->Prepare(PrintOrExport, view.ActivePage, view.NodeSelected, view.NodeId, view.NodeIsFolder);

    ResizeAllow = false;
    setWindowState(Qt::WindowNoState);
    ProgressPanel->InPreview = false;
}

void TFormPrint::FitTabs()
{
    // A tab widget asks for no more than 200 pixels of its tab bar, which
    // hides tabs behind scroll arrows: the dialog is as wide as the tabs
    // shown, and no wider.
    const int frame = 2 * PageControl->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    // The minimum width is the tab bar's hint plus the frame on both sides: a 480-pixel bar with a
    // 1-pixel frame gives 482.
    PageControl->setMinimumWidth(PageControl->tabBar()->sizeHint().width() + frame);
    PageControl->tabBar()->updateGeometry();
    PanelLeft->updateGeometry();
    // Activating the layout at once makes PanelLeft's sizeHint correct for callers that read it
    // right after, such as the constructor and ClosePreviewPanel.
    if (QLayout* l = PanelLeft->layout())
        l->activate();
}

void TFormPrint::CenterOnScreen()
{
    if (const QScreen* s = screen()) {
        const QRect a = s->availableGeometry();
        // Places the top-left corner so that the dialog's centre lands on the available area's
        // centre. A 1920 × 1040 area centred at (959, 519) puts an 800 × 600 dialog at (559, 219).
        move(a.center() - QPoint(width() / 2, height() / 2));
    }
}

bool TFormPrint::UseIndustrialMinutes() const
{
    // Print mode takes the layout's print option; export mode takes the stored data setting.
    return PrintFlag ? fDeps.Layout->UseIndustrie4Prt : fContext.Stores.DataMain().UseIndustrieMinutes;
}

TPrintSelection TFormPrint::Selection() const
{
    TPrintSelection s;
    // A period applies only while the full-time box is unchecked.
    s.CheckOn = !CheckBoxFullTime->isChecked();
    s.S = DateToTDateTime(DateEdit1->date());
    s.E = DateToTDateTime(DateEdit2->date());
    s.UseWorkCat = fDeps.Layout->UseWorkCat;
    s.UseLongCName = fDeps.Layout->UseLongCName;
    s.UseIndMin = UseIndustrialMinutes();
    s.UseIndustrie4Prt = fDeps.Layout->UseIndustrie4Prt;
    Choices->AddTo(s);
    return s;
}

void TFormPrint::FullTimeClicked()
{
    const bool on = CheckBoxFullTime->isChecked();
    for (QDateEdit* d : { DateEdit1, DateEdit2 }) {
        d->setEnabled(!on);
        QPalette p = d->palette();
        // Disabled date fields take the button colour as their background, so they look inactive.
        p.setColor(QPalette::Base, palette().color(on ? QPalette::Button : QPalette::Base));
        d->setPalette(p);
    }
    ActualiseVorschau();
}

void TFormPrint::done(int result)
{
    // A dialog closed while minimised opens normal the next time.
    if (windowState() & Qt::WindowMinimized)
        setWindowState(windowState() & ~Qt::WindowMinimized);
    QDialog::done(result);
}

void TFormPrint::ClosePreviewPanel()
{
    // Cancelling lets a running preparation return. RunPreview then stops looping, because the
    // panel is hidden.
    Reports->Cancel();
    SpeedButtonPrev->setChecked(false);
    // setFixedWidth pins both the minimum and the maximum width; TogglePreview lifts the maximum
    // again when the preview opens.
    setMinimumWidth(0);
    PanelRight->hide();
    // Page and zoom were the closed preview's.
    StatusPanel[1]->clear();
    StatusPanel[2]->clear();
    const int left = PanelLeft->sizeHint().width();
    setFixedWidth(left);
    resize(left, BigHeight);
    if (const QScreen* s = screen())
        move(s->availableGeometry().center().x() - left / 2, y());
    ResizeAllow = false;
}

void TFormPrint::TogglePreview()
{
    if (!PanelRight->isHidden()) {
        ClosePreviewPanel();
    } else {
        ResizeAllow = true;
        setMinimumWidth(MinWidth);
        // Lifts the maximum width that ClosePreviewPanel pinned.
        setMaximumWidth(QWIDGETSIZE_MAX);
        resize(BigWidth, height());
        if (const QScreen* s = screen())
            move(s->availableGeometry().center().x() - BigWidth / 2, y());
        SpeedButtonPrev->setChecked(true);
        PanelRight->show();
        Reports->ApplyLogoToAll();
        // Only the first opening in a showing sets the whole-page zoom; later openings keep the
        // last zoom.
        if (PanelRight->LastZoom == TPrintPreviewPanel::kZoomUnset)
            PanelRight->LastZoom = TPrintPreviewPanel::kZoomWholePage;
    }
    // The preparation runs here and now: its progress starts from nothing
    // and its last page leaves the display at 100 % until the timer ends it.
    ProgressPanel->Progress = 0;
    if (!PanelRight->isHidden())
        StartPreview();
}

void TFormPrint::ActualiseVorschau()
{
    if (Choices->Quiet())
        return;
    // The budget state shows only in print mode, where the box is visible, and only on the
    // cost-centre tab.
    if (Choices->CostTab->CheckBoxCostBudget->isVisibleTo(this) && PageControl->currentIndex() == ptCostPos)
        Choices->CostTab->ShowBudgetState(fContext.Stores.CostTree());
    ProgressPanel->Progress = 0;
    if (!PanelRight->isHidden()) {
        // fPreparing is true only when this call arrives through the processEvents in
        // ProgressReport, inside RunPreview. Starting another preparation there would nest one
        // inside the other.
        if (fPreparing) {
            // The running preparation returns first; then it starts again.
            Reports->Cancel();
            fRestart = true;
        } else {
            StartPreview();
        }
    }
}

void TFormPrint::StartPreview()
{
    // Each new preview starts at page 1.
    PanelRight->QRPreview->SetPageNumber(1);
    ProgressPanel->InPreview = true;
    RunPreview();
}

void TFormPrint::RunPreview()
{
    TWaitCursor wait;
    // The action button stays disabled while preparing, so the events pumped meanwhile cannot
    // start a print.
    ButtonAction->setEnabled(false);
    do {
        fRestart = false;
        const int tab = PageControl->currentIndex();
        TFormRepBasis* report = Reports->Report(tab);
        // A tab without a report leaves the preview empty and ends the loop.
        if (!report) {
            PanelRight->QRPreview->SetDocument(nullptr);
            break;
        }
        ProgressPanel->Progress = 0;
        Reports->Setup(tab, Selection());
        Reports->ApplyLogo(*report);
        ProgressPanel->InPreview = true;
        fPreparing = true;
        // Prepare may re-enter the event loop through Progress. Meanwhile fRestart may be set, or
        // the preview closed.
        TReportDocumentPtr doc = report->Prepare();
        fPreparing = false;
        // The document is dropped when a restart was asked for or the preview was closed
        // meanwhile. A null document leaves the earlier one showing.
        if (doc && !fRestart && !PanelRight->isHidden())
            PanelRight->QRPreview->SetDocument(std::move(doc));
    } while (fRestart && !PanelRight->isHidden());
    ButtonAction->setEnabled(true);
}

void TFormPrint::ProgressReport(int percent)
{
    ProgressPanel->Report(percent);
    // The preparation runs on this thread, with the database: the user may
    // still page, zoom or change a choice, which cancels and restarts it.
    if (fPreparing)
        QCoreApplication::processEvents();
}

void TFormPrint::WritePanels()
{
    StatusPanel[1]->setText(PanelRight->PageText());
    StatusPanel[2]->setText(PanelRight->ZoomText());
}

bool TFormPrint::PrinterSetup() { return Reports->SetupPrinter(PageControl->currentIndex(), fDeps.PrinterDialog); }

bool TFormPrint::PrinterSetupOnly()
{
    return Reports->SetupPrinter(PageControl->currentIndex(), fDeps.PrinterSetupDialog);
}

void TFormPrint::ButtonActionClick()
{
    const int tab = PageControl->currentIndex();
    if (!PrintFlag) {
        // Export passes true for the expenses tab only, then closes the dialog whatever the
        // export's outcome.
        StartExport(tab == ptSpesen);
        accept();
        return;
    }
    // A false result means the setup was cancelled or the tab has no report, so a report exists
    // past this line.
    if (!PrinterSetup())
        return;
    TFormRepBasis* report = Reports->Report(tab);
    Reports->Setup(tab, Selection());
    Reports->ApplyLogo(*report);
    TWaitCursor wait;
    TReportDocumentPtr doc = report->Prepare();
    if (!doc)
        return;
    // The pages chosen in the printer dialog; 0 and 0 when it asked for all.
    QPrinter& printer = Reports->Printer();
    // On failure, the user is told the printer could not be started.
    if (!doc->Print(printer, printer.fromPage(), printer.toPage()))
        fContext.Prompt.ShowMessage(PrinterNotStartedText(printer), TPromptKind::Error);
}

void TFormPrint::StartExport(bool ExpensesOrJournal)
{
    const int tab = PageControl->currentIndex();
    const TPrintSelection s = Selection();
    TExportRequest r;
    r.Expenses = ExpensesOrJournal;
    // Outside the expenses tab, the cost-centre tab exports by cost id and every other tab by
    // person id.
    r.FromCostTab = tab == ptCostPos;
    r.Dated = s.CheckOn;
    r.FirstDay = DateToDayNo(DateEdit1->date());
    r.LastDay = DateToDayNo(DateEdit2->date());
    r.UseWorkCat = s.UseWorkCat;
    r.UseIndustrieMinutes = s.UseIndMin;
    r.OnlyOwn = s.OnlyOwnPerson;
    r.OwnPersonId = s.PersonID;
    // The suppressed persons are a comma list: "3,,7" gives 3 and 7, since empty parts are
    // skipped.
    for (const QString& id : s.SuppressedPersons.split(QLatin1Char(','), Qt::SkipEmptyParts))
        r.Suppressed << id.toInt();
    if (ExpensesOrJournal) {
        r.CostId = s.ExpCostId;
        r.PersId = s.ExpPers;
    } else if (r.FromCostTab) {
        r.CostId = s.CostId;
        r.GroupText = Choices->CostTab->Cost->Combo->currentText();
    } else {
        r.PersId = s.PersId;
        r.GroupText = Choices->PersonalTab->ComboBoxPers->currentText();
    }
    // The writer reports its progress as a share, shown on the progress panel.
    ExportToFile(fContext, Reports->Source(), r, fDeps.AskSaveFile, this,
        [this](double share) { ProgressPanel->ShowShare(share); });
}

void TFormPrint::ButtonPrtSetClick()
{
    // The page dialog edits Reports->PageSet. Its result is ignored, so the page set is always
    // distributed afterwards.
    TFormPageSet dialog(Reports->PageSet, fContext.Stores.DataMain().Control(), this);
    dialog.exec();
    // Copies the page set to every report, then refreshes the preview.
    Reports->DistributePageSet();
    ActualiseVorschau();
}

void TFormPrint::ButtonOptionClick()
{
    if (!fDeps.FormatSettings)
        return;
    fDeps.FormatSettings();
    // The format settings may change the logo, so every report takes it again before the refresh.
    Reports->ApplyLogoToAll();
    ActualiseVorschau();
}

} // namespace hl
