#pragma once
// The calendar printout: the printer dialog (no printing to a file), then
// one landscape page under a fixed job title with as many copies as chosen.

#include <QString>

#include <functional>

class QPrinter;
class QWidget;

namespace hl {

class TFrameCalendar;

inline const QString kCalendarJobTitle = QStringLiteral("Horalog Calendar");

// Shows the printer dialog for the printer; false when cancelled.
using TPrinterDialog = std::function<bool(QPrinter& printer)>;
TPrinterDialog DefaultPrinterDialog(QWidget* parent);

enum class TCalendarPrint { Cancelled, Printed, Failed };
inline const QString kCalendarPrintFailed = QStringLiteral("The printer %1 could not be started!");

// Failed when the chosen printer (or file) could not be opened for printing.
TCalendarPrint PrintCalendarWithDialog(TFrameCalendar& calendar, QPrinter& printer, const TPrinterDialog& dialog);

} // namespace hl
