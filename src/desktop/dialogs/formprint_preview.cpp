// The print dialog's preview, printing and page settings.

#include "desktop/dialogs/formprint.h"

#include "core/datamain.h"
#include "core/datastores.h"
#include "core/prompt.h"
#include "desktop/widgets/waitcursor.h"
#include "reports/dbreportsource.h"
#include "reports/pagesetupdialog.h"
#include "reports/reportpreview.h"

#include <QCheckBox>
#include <QLabel>
#include <QPrinter>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>

namespace hl {

// Builds the reports only once per dialog. There is one report per tab whose kind supplies a
// Create, and each report's Progress signal feeds ProgressReport. Afterwards the stored page
// settings are loaded and handed to every report that was created.
void TFormPrint::CreateReports()
{
    // If any report already exists, the whole setup has run before. Later calls, such as those
    // from PrepareControls and PrinterSetupWith, therefore neither rebuild the reports nor reload
    // the page settings.
    if (std::any_of(fReports.begin(), fReports.end(), [](const auto& r) { return r != nullptr; }))
        return;
    TWaitCursor wait;
    const TReportContext context { *fSource, fContext.Prompt, *fDeps.Layout, fContext.Clock };
    for (int tab = 0; tab < kPrintTabCount; ++tab) {
        const TPrintReportKind& kind = PrintReportKinds()[static_cast<size_t>(tab)];
        if (!kind.Create)
            continue;
        // A tab whose kind has no Create keeps an empty slot, and every loop over fReports skips
        // it.
        fReports[static_cast<size_t>(tab)] = kind.Create(context);
        connect(fReports[static_cast<size_t>(tab)].get(), &TFormRepBasis::Progress, this,
            [this](int percent) { ProgressReport(percent); });
    }
    // The page settings are loaded only after all reports exist, so that DistributePageSet reaches
    // each of them.
    PageSet.Load(fContext.Stores.DataMain().Control());
    DistributePageSet();
}

// Converts PageSet once and gives the same setup to every existing report. It runs after loading
// and again after the page settings dialog closes.
void TFormPrint::DistributePageSet()
{
    const TPageSetup setup = PageSet.ToPageSetup();
    for (const auto& r : fReports)
        if (r)
            r->SetPageSetup(setup);
}

// Copies the layout's text lines, DTPrint and TimePrint onto the report. It runs before each
// preparation, so changes from the format settings reach the next preview or printout.
void TFormPrint::ApplyLogo(TFormRepBasis& report) const
{
    report.SetLogo(fDeps.Layout->TextLines, fDeps.Layout->DTPrint, fDeps.Layout->TimePrint);
}

// Asks every existing report to stop. This is used when the preview closes and when a choice
// changes during a preparation.
void TFormPrint::CancelReports()
{
    for (const auto& r : fReports)
        if (r)
            r->Cancel();
}

// Collapses the dialog to its left panel. It cancels any preparation, clears the page and zoom
// panels, and fixes the width at the left panel's size hint so the user cannot stretch the empty
// area. It then centres the dialog horizontally on its screen and keeps its vertical position.
void TFormPrint::ClosePreviewPanel()
{
    CancelReports();
    SpeedButtonPrev->setChecked(false);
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

// Opens the preview if it is hidden and closes it otherwise. Opening re-allows resizing between
// MinWidth and any width, widens the dialog to BigWidth, centres it and refreshes every report's
// logo. A preparation then starts only if the panel ended up visible.
void TFormPrint::TogglePreview()
{
    if (!PanelRight->isHidden()) {
        ClosePreviewPanel();
    } else {
        ResizeAllow = true;
        setMinimumWidth(MinWidth);
        setMaximumWidth(QWIDGETSIZE_MAX);
        resize(BigWidth, height());
        if (const QScreen* s = screen())
            move(s->availableGeometry().center().x() - BigWidth / 2, y());
        SpeedButtonPrev->setChecked(true);
        PanelRight->show();
        for (const auto& r : fReports)
            if (r)
                ApplyLogo(*r);
        // PrepareControls leaves LastZoom at -10. The first opening turns it into 0, which
        // ApplyLastZoom reads as "fit the whole page".
        if (LastZoom == -10)
            LastZoom = 0;
    }
    // The preparation runs here and now: its progress starts from nothing
    // and its last page leaves the display at 100 % until the timer ends it.
    Progress = 0;
    if (!PanelRight->isHidden())
        StartPreview();
}

// Central refresh after any choice changes. Nothing happens while a TQuiet is active or the person
// lists are being filled. On the cost positions tab, the budget box is enabled unless GroupSel is
// -1, and the no-budget label shows when the box is ticked and the group's budget pensum is 0.
void TFormPrint::ActualiseVorschau()
{
    if (fSyncDepth > 0 || fFilling)
        return;
    if (CheckBoxCostBudget->isVisibleTo(this) && PageControl->currentIndex() == ptCostPos) {
        CheckBoxCostBudget->setEnabled(GroupSel != -1);
        lblNoBudget->setVisible(CheckBoxCostBudget->isEnabled() && CheckBoxCostBudget->isChecked()
            && fContext.Stores.CostTree().GetCostGroupBudgetPensum(GroupSel) == 0);
    }
    Progress = 0;
    if (!PanelRight->isHidden()) {
        // ProgressReport processes events during Prepare, so this can run inside RunPreview.
        // Starting a second preparation from here would nest it inside the first, so the running
        // one is cancelled and flagged instead.
        if (fPreparing) {
            // The running preparation returns first; then it starts again.
            CancelReports();
            fRestart = true;
        } else {
            StartPreview();
        }
    }
}

// Every fresh preview starts on page 1.
void TFormPrint::StartPreview()
{
    QRPreview->SetPageNumber(1);
    InPreview = true;
    RunPreview();
}

// Prepares the current tab's report for the preview. ButtonAction stays disabled meanwhile, so
// printing cannot start during a preparation. When ActualiseVorschau sets fRestart during Prepare,
// the loop runs again with the current tab and choices. It stops once the panel is hidden. A tab
// without a report clears the preview.
void TFormPrint::RunPreview()
{
    TWaitCursor wait;
    ButtonAction->setEnabled(false);
    do {
        fRestart = false;
        const int tab = PageControl->currentIndex();
        TFormRepBasis* report = Report(tab);
        if (!report) {
            QRPreview->SetDocument(nullptr);
            break;
        }
        Progress = 0;
        SetupReport(tab);
        ApplyLogo(*report);
        InPreview = true;
        fPreparing = true;
        TReportDocumentPtr doc = report->Prepare();
        fPreparing = false;
        // A document that came from a cancelled or outdated run, or that finished after the
        // preview closed, is dropped rather than shown.
        if (doc && !fRestart && !PanelRight->isHidden())
            QRPreview->SetDocument(std::move(doc));
    } while (fRestart && !PanelRight->isHidden());
    ButtonAction->setEnabled(true);
}

// Turns the report's percent into a fraction from 0 to 1. The value only rises, so the bar never
// steps back within one run; callers reset Progress to 0 before each run. Each report restarts
// TimerEndPreview, so the timer fires only once reports have stopped.
void TFormPrint::ProgressReport(int percent)
{
    const double p = percent / 100.0;
    if (p > Progress) {
        Progress = p;
        fProgressPanel->update();
    }
    TimerEndPreview->start();
    // The preparation runs on this thread, with the database: the user may
    // still page, zoom or change a choice, which cancels and restarts it.
    if (fPreparing)
        QCoreApplication::processEvents();
}

// Called when the preview has a page to show. It applies the remembered zoom, updates the status
// panels, shows the bar as full and restarts the end timer.
void TFormPrint::PageAvailable()
{
    ApplyLastZoom();
    WritePanels();
    Progress = 1;
    fProgressPanel->update();
    TimerEndPreview->start();
}

// LastZoom encodes the view. A value above 0 is a percentage, for example 120 sets 120 %. A value
// of 0 fits the whole page and -1 fits the page width. Any other value, such as -10, leaves the
// current zoom as it is.
void TFormPrint::ApplyLastZoom()
{
    const QSize viewport = PreviewArea->viewport()->size();
    if (LastZoom > 0)
        QRPreview->SetZoom(LastZoom);
    else if (LastZoom == 0)
        QRPreview->SetZoom(QRPreview->ZoomForWholePage(viewport));
    else if (LastZoom == -1)
        QRPreview->SetZoom(QRPreview->ZoomForPageWidth(viewport));
}

// PageOf supplies the two numbers in order, for example "Page 2 of 5". The zoom panel reads, for
// example, "Zoom 70%".
void TFormPrint::WritePanels()
{
    StatusPanel[1]->setText(QString::asprintf(
        formprinttexts::PageOf.toLatin1().constData(), QRPreview->PageNumber(), QRPreview->PageCount()));
    StatusPanel[2]->setText(QStringLiteral("Zoom ") + QString::number(QRPreview->Zoom()) + QLatin1Char('%'));
}

void TFormPrint::EndPreview()
{
    InPreview = false;
    fProgressPanel->update();
}

// A tick while InPreview is set only ends the preview state. A tick after that resets the progress
// display to empty and stops the timer.
void TFormPrint::TimerEndPreviewTick()
{
    if (InPreview) {
        EndPreview();
        return;
    }
    Progress = 0;
    fProgressPanel->update();
    TimerEndPreview->stop();
}

// Each navigation step rewrites the status panels so the page number matches the preview.
void TFormPrint::FirstPage()
{
    QRPreview->SetPageNumber(1);
    WritePanels();
}

void TFormPrint::PriorPage()
{
    QRPreview->SetPageNumber(QRPreview->PageNumber() - 1);
    WritePanels();
}

void TFormPrint::NextPage()
{
    QRPreview->SetPageNumber(QRPreview->PageNumber() + 1);
    WritePanels();
}

void TFormPrint::LastPage()
{
    QRPreview->SetPageNumber(QRPreview->PageCount());
    WritePanels();
}

// Buttons step the zoom by 10 percentage points; a Ctrl+wheel step moves it by 1.
void TFormPrint::ZoomIn() { ZoomBy(10); }

void TFormPrint::ZoomOut() { ZoomBy(-10); }

// Steps the zoom only while it is below 300 going up or above 10 going down. For example, 70 plus
// 10 gives 80, while a step up at 300 is ignored. LastZoom keeps the resulting percentage, so
// later pages keep it instead of a fit mode.
void TFormPrint::ZoomBy(int step)
{
    const int z = QRPreview->Zoom();
    if ((step > 0 && z < 300) || (step < 0 && z > 10))
        QRPreview->SetZoom(z + step);
    LastZoom = QRPreview->Zoom();
    WritePanels();
}

void TFormPrint::PageView()
{
    LastZoom = 0;
    ApplyLastZoom();
    WritePanels();
}

void TFormPrint::PageWidthView()
{
    LastZoom = -1;
    ApplyLastZoom();
    WritePanels();
}

// Uses the full printer dialog. PrinterSetupOnly below uses the setup-only dialog, and both go
// through PrinterSetupWith.
bool TFormPrint::PrinterSetup() { return PrinterSetupWith(fDeps.PrinterDialog); }

bool TFormPrint::PrinterSetupOnly() { return PrinterSetupWith(fDeps.PrinterSetupDialog); }

// Returns false when the current tab has no report or the dialog is cancelled. The printer starts
// with the current report's orientation. If the dialog is accepted, only the chosen orientation is
// copied into PageSet and into every report's setup; all other page settings are kept.
bool TFormPrint::PrinterSetupWith(const TPrinterDialog& dialog)
{
    CreateReports();
    TFormRepBasis* report = Report(PageControl->currentIndex());
    if (!report)
        return false;
    QPrinter& printer = Printer();
    printer.setPageOrientation(report->PageSetup().Orientation());
    if (!dialog(printer))
        return false;
    const bool portrait = printer.pageLayout().orientation() == QPageLayout::Portrait;
    PageSet.OrientationHoch = portrait;
    for (const auto& r : fReports) {
        if (!r)
            continue;
        TPageSetup setup = r->PageSetup();
        setup.Portrait = portrait;
        r->SetPageSetup(setup);
    }
    return true;
}

// In export mode this starts the export, with a flag telling whether the expenses tab is current,
// and closes the dialog. In print mode, cancelling the printer dialog leaves the dialog open.
// Otherwise the current tab's report is prepared anew from the present choices and printed, and
// the dialog stays open afterwards.
void TFormPrint::ButtonActionClick()
{
    const int tab = PageControl->currentIndex();
    if (!PrintFlag) {
        StartExport(tab == ptSpesen);
        accept();
        return;
    }
    if (!PrinterSetup())
        return;
    // The report here is not null: PrinterSetup returns true only after finding a report for this
    // same current tab.
    TFormRepBasis* report = Report(tab);
    SetupReport(tab);
    ApplyLogo(*report);
    TWaitCursor wait;
    TReportDocumentPtr doc = report->Prepare();
    if (!doc)
        return;
    // The pages chosen in the printer dialog; 0 and 0 when it asked for all.
    QPrinter& printer = Printer();
    if (!doc->Print(printer, printer.fromPage(), printer.toPage()))
        fContext.Prompt.ShowMessage(PrinterNotStartedText(printer), TPromptKind::Error);
}

// DistributePageSet and the refresh run whether or not the dialog was accepted. The reports always
// receive PageSet as it stands afterwards.
void TFormPrint::ButtonPrtSetClick()
{
    TFormPageSet dialog(PageSet, fContext.Stores.DataMain().Control(), this);
    dialog.exec();
    DistributePageSet();
    ActualiseVorschau();
}

// Without a FormatSettings handler there is nothing to do; ButtonOption is shown only when one
// exists. Afterwards, logos are reapplied so the new layout shows in the refreshed preview.
void TFormPrint::ButtonOptionClick()
{
    if (!fDeps.FormatSettings)
        return;
    fDeps.FormatSettings();
    for (const auto& r : fReports)
        if (r)
            ApplyLogo(*r);
    ActualiseVorschau();
}

} // namespace hl
