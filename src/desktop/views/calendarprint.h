#pragma once
// Printing from the program's windows: Qt's own print dialog (the printers
// the system offers, and printing to a PDF file), the message when a printer
// cannot be started, and the calendar printout: one landscape page under a
// fixed job title with as many copies as chosen, from the calendar's context
// menu.

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class QAction;
class QPrintDialog;
class QPrinter;
class QWidget;

namespace hl {

class IPrompt;
class TFrameCalendar;

inline const QString kCalendarJobTitle = QStringLiteral("Horalog Calendar");
inline const QString kPrinterNotStarted = QStringLiteral("The printer %1 could not be started!");

// Shows the printer dialog for the printer; false when cancelled.
using TPrinterDialog = std::function<bool(QPrinter& printer)>;
// The dialog behind DefaultPrinterDialog, not yet shown. A machine without a
// configured printer still prints to a PDF file through it.
std::unique_ptr<QPrintDialog> MakePrintDialog(QPrinter& printer, QWidget* parent);
TPrinterDialog DefaultPrinterDialog(QWidget* parent);
// The same dialog for setting the printer up without printing: nothing is
// written, so an existing output file is kept named without the question
// whether to overwrite it.
std::unique_ptr<QPrintDialog> MakePrintSetupDialog(QPrinter& printer, QWidget* parent);
TPrinterDialog DefaultPrinterSetupDialog(QWidget* parent);
// The message for a printer (or file) that could not be opened, naming it.
QString PrinterNotStartedText(const QPrinter& printer);

enum class TCalendarPrint { Cancelled, Printed, Failed };

// Failed when the chosen printer (or file) could not be opened for printing.
TCalendarPrint PrintCalendarWithDialog(TFrameCalendar& calendar, QPrinter& printer, const TPrinterDialog& dialog);

// The calendar's context menu: "&Print..." prints it, saying so when the
// printer cannot be started; "Copy to clipboard" runs once it is wired.
class TCalendarMenu : public QObject {
    Q_OBJECT

public:
    // beforePrint: closes what must not stand over the printer dialog.
    TCalendarMenu(TFrameCalendar& calendar, IPrompt& prompt, std::function<void()> beforePrint);

    QAction* PrintAction() const { return fPrint; }
    QAction* CopyAction() const { return fCopy; }
    // The printer dialog; by default the system's.
    void SetPrinterDialog(TPrinterDialog dialog) { fPrinterDialog = std::move(dialog); }
    void Print();

private:
    TFrameCalendar& fCalendar;
    IPrompt& fPrompt;
    std::function<void()> fBeforePrint;
    TPrinterDialog fPrinterDialog;
    QAction* fPrint = nullptr;
    QAction* fCopy = nullptr;
};

} // namespace hl
