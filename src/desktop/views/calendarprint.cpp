#include "desktop/views/calendarprint.h"

#include "core/prompt.h"
#include "desktop/views/framecalendar.h"

#include <QAction>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

namespace hl {

std::unique_ptr<QPrintDialog> MakePrintDialog(QPrinter& printer, QWidget* parent)
{
    auto dialog = std::make_unique<QPrintDialog>(&printer, parent);
    // Most desktops have no printer configured: printing to a file is then
    // the only way to paper, so it is always offered beside the printers.
    dialog->setOption(QAbstractPrintDialog::PrintToFile, true);
    return dialog;
}

TPrinterDialog DefaultPrinterDialog(QWidget* parent)
{
    return [parent](QPrinter& printer) { return MakePrintDialog(printer, parent)->exec() == QDialog::Accepted; };
}

QString PrinterNotStartedText(const QPrinter& printer)
{
    const QString target = printer.outputFileName().isEmpty() ? printer.printerName() : printer.outputFileName();
    return kPrinterNotStarted.arg(QLatin1Char('"') + target + QLatin1Char('"'));
}

TCalendarPrint PrintCalendarWithDialog(TFrameCalendar& calendar, QPrinter& printer, const TPrinterDialog& dialog)
{
    if (!dialog(printer))
        return TCalendarPrint::Cancelled;
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(kCalendarJobTitle);
    QPainter painter;
    if (!painter.begin(&printer))
        return TCalendarPrint::Failed;
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    calendar.PrintCalendar(painter, QRect(QPoint(0, 0), page.size()));
    return painter.end() ? TCalendarPrint::Printed : TCalendarPrint::Failed;
}

TCalendarMenu::TCalendarMenu(TFrameCalendar& calendar, IPrompt& prompt, std::function<void()> beforePrint)
    : QObject(&calendar)
    , fCalendar(calendar)
    , fPrompt(prompt)
    , fBeforePrint(std::move(beforePrint))
{
    fPrint = new QAction(QStringLiteral("&Print..."), &calendar);
    fCopy = new QAction(QStringLiteral("Copy to clipboard"), &calendar);
    // The clipboard wizard is not there yet.
    fCopy->setEnabled(false);
    connect(fPrint, &QAction::triggered, this, &TCalendarMenu::Print);
    calendar.addAction(fPrint);
    calendar.addAction(fCopy);
    calendar.setContextMenuPolicy(Qt::ActionsContextMenu);
}

void TCalendarMenu::Print()
{
    if (fBeforePrint)
        fBeforePrint();
    QPrinter printer(QPrinter::HighResolution);
    const TCalendarPrint result = PrintCalendarWithDialog(
        fCalendar, printer, fPrinterDialog ? fPrinterDialog : DefaultPrinterDialog(fCalendar.window()));
    if (result == TCalendarPrint::Failed)
        fPrompt.ShowMessage(PrinterNotStartedText(printer), TPromptKind::Error);
}

} // namespace hl
