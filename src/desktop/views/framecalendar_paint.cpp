// How the calendar paints itself, on the screen and on a printed page.
#include "desktop/views/framecalendar.h"

#include "core/appident.h"
#include "core/clock.h"
#include "core/datastores.h"
#include "core/encodings.h"
#include "desktop/shared/formmainlink.h"
#include "desktop/views/period.h"

#include <QFontMetrics>
#include <QLocale>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>

#include <algorithm>
#include <array>
#include <utility>

namespace hl {

namespace {

    // Fill colours for day cells come in pairs: the "Future" shade is used for days after today
    // unless future colouring is switched off in the settings. The remaining colours are for cell
    // shadows, hour lines, the dark label shade and the band hatch.
    const QColor kWorkDay(255, 255, 255);
    const QColor kWorkDayFuture(255, 192, 192);
    const QColor kFreeDay(160, 160, 160);
    const QColor kFreeDayFuture(192, 160, 160);
    const QColor kCellShadow(128, 128, 128);
    const QColor kHourLine(176, 176, 176);
    const QColor kHourLineFuture(255, 176, 176);
    const QColor kLabelShade(80, 80, 80);
    const QColor kBandHatch(192, 192, 192);

    // Divides a count of time units by kUnitsPerDay to get a fraction of a day. kUnitsPerDay units
    // give 1.0, and half as many give 0.5.
    TDateTime DayFraction(int units) { return static_cast<double>(units) / kUnitsPerDay; }

    // Label text as the calendar writes it: the text in its colour over the
    // same text in dark grey one pixel up and left.
    void EmbossedText(QPainter& p, const QRect& box, int flags, const QString& text, const QColor& colour)
    {
        // The shade is drawn first so that the coloured text, drawn second, lands on top and the
        // grey shows only at its upper-left edge.
        p.setPen(kLabelShade);
        p.drawText(box.translated(-1, -1), flags, text);
        p.setPen(colour);
        p.drawText(box, flags, text);
    }

    // Labels are placed in a 1000-pixel square and positioned by alignment flags, so a label can
    // be anchored at a point without measuring the text. For example, RightOf(50, 200) spans x
    // 50..1049 and y -300..699, and AlignVCenter then centres the text on y 200.
    constexpr int kTextBox = 1000;
    QRect RightOf(int x, int yCentre) { return QRect(x, yCentre - kTextBox / 2, kTextBox, kTextBox); }
    QRect LeftOf(int x, int yCentre) { return QRect(x - kTextBox, yCentre - kTextBox / 2, kTextBox, kTextBox); }
    QRect Above(int xCentre, int bottom)
    {
        return QRect(xCentre - kTextBox / 2, bottom - kTextBox, kTextBox, kTextBox);
    }
    QRect Below(int xCentre, int top) { return QRect(xCentre - kTextBox / 2, top, kTextBox, kTextBox); }

} // namespace

// ---------------------------------------------------------------- painting

void TFrameCalendar::paintEvent(QPaintEvent*)
{
    // The band is painted after the calendar and its entries so that it lies over them. It is
    // drawn only while fLastRect is non-null.
    QPainter p(this);
    PaintCalendar(p, fGeo, true, fFont);
    if (!fLastRect.IsNull())
        PaintBand(p);
}

void TFrameCalendar::PaintCalendar(QPainter& p, const TCalendarGeometry& geo, bool screen, const QFont& font) const
{
    // On screen the background is the palette window colour; on a printed page it is white. A
    // cleared calendar is filled with the button colour and nothing else is drawn.
    const QColor background = screen ? palette().color(QPalette::Window) : QColor(Qt::white);
    if (fCleared) {
        p.fillRect(QRect(0, 0, geo.Width, geo.Height), palette().color(QPalette::Button));
        return;
    }
    p.fillRect(QRect(0, 0, geo.Width, geo.Height), background);
    p.setFont(font);
    // pixelSize() is -1 for a font sized in points, so the value is clamped to at least 1. Entries
    // are painted after the grid so that they lie over the cells.
    const int f = std::max(1, font.pixelSize());
    if (geo.YearView())
        PaintYearGrid(p, geo, screen, f);
    else
        PaintGrid(p, geo, screen, f);
    PaintEntries(p, geo, screen);
}

void TFrameCalendar::PaintDayCell(
    QPainter& p, const TCalendarGeometry& geo, const TBox& cell, const QDate& day, bool inPeriod, bool screen) const
{
    (void)screen;
    const TProgramSettings& settings = fStores.Settings();
    const int dayNo = DateToDayNo(day);
    const int today = fClock.Today();
    // A day counts as future only when its day number is strictly greater than today's.
    const bool future = dayNo > today && !settings.DisableFuCol;
    QColor fill;
    // Days outside the period get the button colour. Days inside it get the work or free colour,
    // each with its future variant.
    if (!inPeriod)
        fill = palette().color(QPalette::Button);
    else if (settings.IsWorkDay(day, true))
        fill = future ? kWorkDayFuture : kWorkDay;
    else
        fill = future ? kFreeDayFuture : kFreeDay;

    const int cw = cell.Right - cell.Left;
    const int ch = cell.Bottom - cell.Top;
    p.fillRect(QRect(cell.Left, cell.Top, cw, ch), fill);
    p.setPen(dayNo == today ? QColor(Qt::red) : QColor(Qt::black));
    p.setBrush(Qt::NoBrush);
    // The outline is one pixel smaller than the fill so that it stays inside the cell; today's
    // outline is red. Two 2-pixel strips offset by 2 then form a drop shadow below and to the
    // right.
    p.drawRect(QRect(cell.Left, cell.Top, cw - 1, ch - 1));
    p.fillRect(QRect(cell.Left + 2, cell.Bottom, cw, 2), kCellShadow);
    p.fillRect(QRect(cell.Right, cell.Top + 2, 2, ch), kCellShadow);

    // Hour lines are drawn only for in-period days in week layout; year layout shows bare cells.
    if (!inPeriod || geo.YearView())
        return;
    const QColor line = future ? kHourLineFuture : kHourLine;
    // Lines span 95% of geo.w, inset by 3 pixels on each side. With geo.w 100, inner is 95 and a
    // line runs from Left+3 to Left+92.
    const int inner = static_cast<int>(Trunc(0.95 * geo.w));
    p.setPen(line);
    // k runs from 1 to Hours-1, so lines fall between hours and never on the cell's top or bottom
    // edge. With Hours 10 and geo.h 20, the lines are at Top+20 through Top+180.
    for (int k = 1; k < geo.Hours; ++k) {
        const int y = cell.Top + static_cast<int>(Trunc(k * geo.h));
        p.drawLine(cell.Left + 3, y, cell.Left + inner - 3, y);
    }
    const int dots = geo.DotsPerHour();
    // Zero dots per hour means no dotted sub-lines; with one, the inner loop does nothing.
    if (dots == 0)
        return;
    p.setPen(QPen(line, 0, Qt::DotLine));
    // Each hour gets dots-1 dotted lines. With dots 4 and geo.h 20, they sit at 5, 10 and 15
    // pixels into each hour.
    for (int k = 0; k < geo.Hours; ++k)
        for (int j = 1; j < dots; ++j) {
            const int y = cell.Top + static_cast<int>(Trunc((k + static_cast<double>(j) / dots) * geo.h));
            p.drawLine(cell.Left + 2, y, cell.Left + inner - 2, y);
        }
}

void TFrameCalendar::PaintGrid(QPainter& p, const TCalendarGeometry& geo, bool screen, int f) const
{
    const bool industrial = fStores.Settings().UseIndustrieMinutes();
    const int today = fClock.Today();
    const QDate start = DayNoToQDate(fStartDay);
    const QLocale locale;
    // Both loops are inclusive. Each row is one week, because a cell's day is fStartDay + 7*r + c.
    for (int r = 0; r <= geo.NoWeek; ++r) {
        const int y0 = geo.RowY(r);
        for (int k = 0; k <= geo.Hours; ++k) {
            // Hour labels appear on both sides of each row and are skipped where HourLabelShown
            // rejects them. Label k shows MorningTime plus k hours.
            if (!geo.HourLabelShown(k, f))
                continue;
            const QString text = TimeOfDayToStrFmt(industrial, DayFraction(geo.MorningTime + k * kUnitsPerHour));
            int yc = y0 + static_cast<int>(Trunc(k * geo.h));
            // When hour rows are very short, the last label is lifted by 2 pixels. For example,
            // with f 12 this happens once geo.h is 3 or less.
            if (k == geo.Hours && geo.h <= f / 4.0)
                yc -= 2;
            EmbossedText(p, LeftOf(geo.LeftX - 10, yc), Qt::AlignRight | Qt::AlignVCenter, text, Qt::white);
            EmbossedText(p, RightOf(geo.Width + f - geo.LeftX, yc), Qt::AlignLeft | Qt::AlignVCenter, text, Qt::white);
        }
        for (int c = 0; c <= geo.NoDay; ++c) {
            const int offset = 7 * r + c;
            const QDate day = start.addDays(offset);
            const int dayNo = fStartDay + offset;
            const int x0 = geo.ColumnX(c);
            const QColor labelColour = dayNo == today ? QColor(Qt::red) : QColor(Qt::white);
            // Header labels need geo.w above 20. The weekday name sits above the first row only,
            // f+3 pixels over TopY. The date needs geo.w above 45 and appears over the first row,
            // or over every row once a week row is taller than four font heights.
            if (geo.w > 20.0 && geo.h > 0.0) {
                const int xc = x0 + static_cast<int>(geo.w / 2.0);
                if (r == 0)
                    EmbossedText(p, Above(xc, geo.TopY - f - 3), Qt::AlignHCenter | Qt::AlignBottom,
                        TPeriod::WeekDayAbbrev(day.dayOfWeek()), labelColour);
                if (geo.w > 45.0 && (r == 0 || 4 * f < geo.hweek))
                    EmbossedText(p, Above(xc, y0), Qt::AlignHCenter | Qt::AlignBottom,
                        locale.toString(day, QLocale::ShortFormat), labelColour);
            }
            // The period includes fFirstDay and excludes fLastDay.
            PaintDayCell(p, geo, geo.DayCell(c, r), day, dayNo >= fFirstDay && dayNo < fLastDay, screen);
        }
    }
}

void TFrameCalendar::PaintYearGrid(QPainter& p, const TCalendarGeometry& geo, bool screen, int f) const
{
    (void)f;
    // The year is taken from fStartDay and each row is one month. Every day of the month is
    // treated as in period, so no day is greyed out.
    const int year = DayNoToQDate(fStartDay).year();
    const QLocale locale;
    const int hd = static_cast<int>(Trunc(geo.hd));
    for (int m = 0; m < 12; ++m) {
        const int y0 = geo.RowY(m);
        const QString name = locale.monthName(m + 1, QLocale::ShortFormat);
        // Month names start 5 pixels above the middle of the row's first hd pixels, on both sides
        // of the grid.
        const int top = y0 + hd / 2 - 5;
        EmbossedText(p, QRect(geo.LeftX - 10 - kTextBox, top, kTextBox, kTextBox), Qt::AlignRight | Qt::AlignTop, name,
            Qt::white);
        EmbossedText(p, QRect(geo.Width - geo.LeftX + 15, top, kTextBox, kTextBox), Qt::AlignLeft | Qt::AlignTop, name,
            Qt::white);
        const QDate first(year, m + 1, 1);
        // Only the month's real days get cells, so February leaves the cells after 28 or 29 empty.
        for (int c = 0; c < first.daysInMonth(); ++c)
            PaintDayCell(p, geo, geo.DayCell(c, m), first.addDays(c), true, screen);
    }
    // Day numbers 1..31 are drawn twice: along the top edge, and 5 pixels below the bottom of the
    // twelfth row.
    for (int c = 0; c < 31; ++c) {
        const int xc = geo.ColumnX(c) + geo.CellWidth() / 2;
        const QString number = QString::number(c + 1);
        EmbossedText(p, Below(xc, 0), Qt::AlignHCenter | Qt::AlignTop, number, Qt::white);
        EmbossedText(p, Below(xc, geo.TopY + 12 * geo.hweek + 5), Qt::AlignHCenter | Qt::AlignTop, number, Qt::white);
    }
}

void TFrameCalendar::PaintEntries(QPainter& p, const TCalendarGeometry& geo, bool screen) const
{
    // Hatching is used only on screen and only when ColError is off; printed entries get an
    // outline alone. An extra shadow line is added when geo.w / geo.Noxx exceeds 20.
    const bool hatch = screen && !fStores.Settings().ColError;
    const bool wide = geo.w / geo.Noxx > 20.0;
    for (const TBrowser& e : fBrowser) {
        const TBox b = geo.EntryBox(e.Col, e.Row, PersonColumn(e.PId), e.STime, e.ETime);
        // normalized() keeps a box with swapped corners drawable, and the right and bottom edges
        // are treated as exclusive.
        const QRect r = QRect(QPoint(b.Left, b.Top), QPoint(b.Right - 1, b.Bottom - 1)).normalized();
        // The white fill goes first so that the hatch shows over white instead of the cell colour.
        p.fillRect(r, Qt::white);
        const QColor colour(e.Colour);
        p.setPen(colour);
        p.setBrush(hatch ? QBrush(colour, HatchBrush(e.Style)) : QBrush(Qt::NoBrush));
        p.drawRect(r.adjusted(0, 0, -1, -1));
        // The shadow is drawn in the entry's own colour, as an L along the bottom and right plus a
        // second line one pixel further right.
        const QPoint shadow[3] = { { b.Left + 2, b.Bottom }, { b.Right, b.Bottom }, { b.Right, b.Top + 1 } };
        p.drawPolyline(shadow, 3);
        p.drawLine(b.Right + 1, b.Top + 2, b.Right + 1, b.Bottom + 1);
        if (wide)
            p.drawLine(b.Right + 2, b.Top + 3, b.Right + 2, b.Bottom + 1);
    }
}

QRect TFrameCalendar::BandRect(const TBox& band) const
{
    // Uses the same exclusive-edge, normalized conversion as the entry boxes.
    return QRect(QPoint(band.Left, band.Top), QPoint(band.Right - 1, band.Bottom - 1)).normalized();
}

void TFrameCalendar::PaintBand(QPainter& p) const
{
    p.setPen(QPen(Qt::black, 0, Qt::DotLine));
    // The hatch pattern follows fLastBS, drawn under a dotted black outline.
    p.setBrush(QBrush(kBandHatch, HatchBrush(fLastBS)));
    p.drawRect(BandRect(fLastRect).adjusted(0, 0, -1, -1));
}

TCalendarGeometry TFrameCalendar::PrintCalendar(QPainter& painter, const QRect& page)
{
    // DrawCalendar runs before the page geometry is worked out. The font height is 1/75 of the
    // page height, at least 1; a 1500-pixel page gives 20 pixels and a geometry scale of 20/15,
    // about 1.33.
    DrawCalendar();
    const int fontHeight = std::max(1, page.height() / 75);
    QFont font = fFont;
    font.setPixelSize(fontHeight);
    const TCalendarGeometry geo
        = ResizeCalendar(page.width(), static_cast<int>(Round(0.975 * page.height())), fontHeight / 15.0);
    // save/restore leaves the caller's painter transform unchanged after shifting to the page
    // origin. The geometry is returned so the caller can use the layout that was printed.
    painter.save();
    painter.translate(page.topLeft());
    PaintCalendar(painter, geo, false, font);
    painter.restore();
    return geo;
}

} // namespace hl
