#include "desktop/views/calendarprint.h"

#include "desktop/views/framecalendar.h"

#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>

namespace hl {

TPrinterDialog DefaultPrinterDialog(QWidget* parent)
{
    return [parent](QPrinter& printer) {
        QPrintDialog dialog(&printer, parent);
        dialog.setOption(QAbstractPrintDialog::PrintToFile, false);
        return dialog.exec() == QDialog::Accepted;
    };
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

} // namespace hl
