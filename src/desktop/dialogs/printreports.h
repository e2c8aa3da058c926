#pragma once
// The print dialog's reports, one per tab, made on first use: their common
// page settings, the printer they print on and the set-up of that printer,
// whose orientation holds for all of them.

#include "desktop/dialogs/printreportkind.h"
#include "desktop/shared/desktopcontext.h"
#include "desktop/views/calendarprint.h"
#include "reports/reportsettings.h"

#include <QObject>

#include <array>
#include <memory>

class QPrinter;

namespace hl {

class TDbReportSource;

class TPrintReports : public QObject {
    Q_OBJECT

public:
    TPrintReports(const TDesktopContext& context, TReportSettings& layout, QObject* parent = nullptr);
    ~TPrintReports() override;

    // Makes the reports the first time and gives them the stored page settings.
    void Create();
    void DistributePageSet();
    // Null for a tab without a report (or before Create).
    TFormRepBasis* Report(int tab) const;
    // The tab's report set up from the dialog's choices.
    void Setup(int tab, const TPrintSelection& selection);
    // The header and footer lines of the format settings.
    void ApplyLogo(TFormRepBasis& report) const;
    void ApplyLogoToAll();
    void Cancel();
    // The printer set-up of the tab's report, its orientation copied to all;
    // false when cancelled or no report belongs to the tab.
    bool SetupPrinter(int tab, const TPrinterDialog& dialog);
    QPrinter& Printer();
    // What the reports and the export read.
    TDbReportSource& Source() { return *fSource; }

    TPageSettings PageSet;

Q_SIGNALS:
    // A report's preparation in percent.
    void Progress(int percent);

private:
    TDesktopContext fContext;
    TReportSettings& fLayout;
    std::unique_ptr<TDbReportSource> fSource;
    std::array<std::unique_ptr<TFormRepBasis>, kPrintTabCount> fReports;
    std::unique_ptr<QPrinter> fPrinter;
};

} // namespace hl
