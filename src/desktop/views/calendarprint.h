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

// False when the dialog was cancelled or the printer could not start.
bool PrintCalendarWithDialog(TFrameCalendar& calendar, QPrinter& printer, const TPrinterDialog& dialog);

} // namespace hl
