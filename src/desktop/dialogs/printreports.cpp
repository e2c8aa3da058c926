/*
 * Owns one report per tab, together with the database source they read, the shared page settings
 * and a printer created on first use. Create must run before Report or Setup returns anything;
 * SetupPrinter calls it itself. Page settings and the printer's orientation are pushed to every
 * existing report, so all tabs print alike.
 */
#include "desktop/dialogs/printreports.h"

#include "core/clock.h"
#include "core/datamain.h"
#include "core/datastores.h"
#include "desktop/widgets/waitcursor.h"
#include "reports/dbreportsource.h"

#include <QPrinter>

#include <algorithm>

namespace hl {

TPrintReports::TPrintReports(const TDesktopContext& context, TReportSettings& layout, QObject* parent)
    : QObject(parent)
    , fContext(context)
    , fLayout(layout)
{
    // The working-time report reads addresses, balances and target times: the
    // source needs every store, not only the cost tree.
    fSource = std::make_unique<TDbReportSource>(fContext.Stores, [this] { return fContext.Clock.NowDateTime(); });
}

// Any report still preparing is cancelled before the reports and their source are destroyed.
TPrintReports::~TPrintReports() { Cancel(); }

void TPrintReports::Create()
{
    // Reports are made only once. If any report already exists, the whole step, including
    // reloading the page settings, is skipped.
    if (std::any_of(fReports.begin(), fReports.end(), [](const auto& r) { return r != nullptr; }))
        return;
    TWaitCursor wait;
    // Every report shares one context built from the same source, prompt, layout settings and
    // clock.
    const TReportContext context { *fSource, fContext.Prompt, fLayout, fContext.Clock };
    for (int tab = 0; tab < kPrintTabCount; ++tab) {
        const TPrintReportKind& kind = PrintReportKinds()[static_cast<size_t>(tab)];
        // A tab with no Create function keeps a null report.
        if (!kind.Create)
            continue;
        fReports[static_cast<size_t>(tab)] = kind.Create(context);
        // Each report's progress is forwarded through this object's own Progress signal.
        connect(fReports[static_cast<size_t>(tab)].get(), &TFormRepBasis::Progress, this, &TPrintReports::Progress);
    }
    // The stored page settings are loaded from the control record and then given to every report.
    PageSet.Load(fContext.Stores.DataMain().Control());
    DistributePageSet();
}

void TPrintReports::DistributePageSet()
{
    const TPageSetup setup = PageSet.ToPageSetup();
    for (const auto& r : fReports)
        if (r)
            r->SetPageSetup(setup);
}

TFormRepBasis* TPrintReports::Report(int tab) const
{
    // Out-of-range tabs yield null, just as tabs without a report do.
    return tab >= 0 && tab < kPrintTabCount ? fReports[static_cast<size_t>(tab)].get() : nullptr;
}

void TPrintReports::Setup(int tab, const TPrintSelection& selection)
{
    TFormRepBasis* report = Report(tab);
    // Both a report and a set-up step are needed; otherwise the choices are ignored.
    if (report && PrintReportKinds()[static_cast<size_t>(tab)].Setup)
        PrintReportKinds()[static_cast<size_t>(tab)].Setup(*report, selection);
}

void TPrintReports::ApplyLogo(TFormRepBasis& report) const
{
    report.SetLogo(fLayout.TextLines, fLayout.DTPrint, fLayout.TimePrint);
}

void TPrintReports::ApplyLogoToAll()
{
    for (const auto& r : fReports)
        if (r)
            ApplyLogo(*r);
}

void TPrintReports::Cancel()
{
    for (const auto& r : fReports)
        if (r)
            r->Cancel();
}

bool TPrintReports::SetupPrinter(int tab, const TPrinterDialog& dialog)
{
    // Making the reports first lets printer set-up work before any preview has run.
    Create();
    TFormRepBasis* report = Report(tab);
    if (!report)
        return false;
    QPrinter& printer = Printer();
    // The dialog opens with the orientation of the tab's own report.
    printer.setPageOrientation(report->PageSetup().Orientation());
    if (!dialog(printer))
        return false;
    const bool portrait = printer.pageLayout().orientation() == QPageLayout::Portrait;
    // The chosen orientation is kept in PageSet as well as in the reports.
    PageSet.OrientationHoch = portrait;
    for (const auto& r : fReports) {
        if (!r)
            continue;
        // Each report keeps its other page settings; only the orientation is replaced.
        TPageSetup setup = r->PageSetup();
        setup.Portrait = portrait;
        r->SetPageSetup(setup);
    }
    return true;
}

QPrinter& TPrintReports::Printer()
{
    // The printer is created in high resolution on first request and then reused.
    if (!fPrinter)
        fPrinter = std::make_unique<QPrinter>(QPrinter::HighResolution);
    return *fPrinter;
}

} // namespace hl
