#pragma once
// The export files: journal entries or expenses of a period as comma- or
// tab-separated text (one row per line, read back by the import) or as an
// HTML table. No widgets: the print dialog asks for the file and shows the
// progress, this writes the rows.

#include "reports/dbreportsource_export.h"
#include "reports/reportsource.h"

#include <QList>
#include <QString>

#include <functional>
#include <stdexcept>

class QIODevice;

namespace hl {

class IClock;
class TDatabase;

// The save dialog's filters in their order (its filter index, 1-based).
enum class TExportFormat { Comma = 1, Tab = 2, Html = 3 };

namespace ExportTexts {
    inline const QString FilterComma = QStringLiteral("Kommadateien (*.csv *.CSV)");
    inline const QString FilterTab = QStringLiteral("Tabulatordateien (*.txt *.TXT)");
    inline const QString FilterHtml = QStringLiteral("HTML (*.htm *.HTM)");
    inline const QString SaveTitle = QStringLiteral("Exportdatei speichern unter");
    inline const QString Overwrite = QStringLiteral("The file already exists! Do you want to overwrite it?");
    inline const QString WriteError = QStringLiteral("Error during creation or writing of file : ");
} // namespace ExportTexts

// The filters of the save dialog, in the order of TExportFormat.
QStringList ExportFilters();
// The format of a chosen filter; Comma for an unknown one.
TExportFormat ExportFormatOfFilter(const QString& filter);
// ".csv", ".txt" or ".htm".
QString ExportDefaultExtension(TExportFormat format);
// The name with the format's extension when it has none.
QString ExportFileName(const QString& chosen, TExportFormat format);

// A device that refused bytes.
class EExportWrite : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TExportRequest {
    TExportFormat Format = TExportFormat::Comma;
    // True: expenses (expenses tab); false: journal entries.
    bool Expenses = false;
    // Journal: from the cost-centre tab (else from the personnel tab).
    bool FromCostTab = true;
    bool Dated = false;
    int FirstDay = 0;
    // The last day of the period, included.
    int LastDay = 0;
    bool UseWorkCat = false;
    bool UseIndustrieMinutes = false;
    // Only the own entries (the user's right); OwnPersonId is the own person.
    bool OnlyOwn = false;
    int OwnPersonId = -1;
    // Persons unticked on the cost-centre tab; left out only from that tab.
    QList<int> Suppressed;
    // The chosen cost centre (below 1: all) and person (below 0: all).
    int CostId = -1;
    int PersId = -1;
    // The combo box text of the HTML group line (journal).
    QString GroupText;
};

// A text between double quotes: a quote inside is doubled, a line break
// (CR LF, CR or LF) becomes "|", any other control character a blank.
QString QuoteExportText(const QString& text);

class TExportWriter {
public:
    TExportWriter(TDatabase& db, IReportSource& source, const IClock& clock);

    // Share of the rows written, 0 to 1; 1 at the end.
    std::function<void(double)> OnProgress;

    // Writes the selected rows as UTF-8 with CR LF line ends; returns the
    // rows written. Throws EExportWrite when the device refuses bytes.
    int Write(const TExportRequest& request, QIODevice& out);

private:
    class TImpl;
    // The rows come from the row source; this only writes them.
    TDbExportRows fRows;
    IReportSource& fSource;
    const IClock& fClock;
};

} // namespace hl
