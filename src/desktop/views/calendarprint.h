#pragma once
// Printing from the program's windows: Qt's own print dialog (the printers
// the system offers, and printing to a PDF file), the message when a printer
// cannot be started, and the calendar printout: one landscape page under a
// fixed job title with as many copies as chosen.

#include <QString>

#include <functional>
#include <memory>

class QPrintDialog;
class QPrinter;
class QWidget;

namespace hl {

class TFrameCalendar;

inline const QString kCalendarJobTitle = QStringLiteral("Horalog Calendar");
inline const QString kPrinterNotStarted = QStringLiteral("The printer %1 could not be started!");

// Shows the printer dialog for the printer; false when cancelled.
using TPrinterDialog = std::function<bool(QPrinter& printer)>;
// The dialog behind DefaultPrinterDialog, not yet shown. A machine without a
// configured printer still prints to a PDF file through it.
std::unique_ptr<QPrintDialog> MakePrintDialog(QPrinter& printer, QWidget* parent);
TPrinterDialog DefaultPrinterDialog(QWidget* parent);
// The message for a printer (or file) that could not be opened, naming it.
QString PrinterNotStartedText(const QPrinter& printer);

enum class TCalendarPrint { Cancelled, Printed, Failed };

// Failed when the chosen printer (or file) could not be opened for printing.
TCalendarPrint PrintCalendarWithDialog(TFrameCalendar& calendar, QPrinter& printer, const TPrinterDialog& dialog);

} // namespace hl
