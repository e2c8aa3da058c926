/*
 * Turns the calendar's paint box size, period and time settings into pixel positions and back. The
 * constructor picks year (PeriodRows below 0), day (0) or week/month rows and fixes LeftX, TopY,
 * the row height hweek, the column width w and the hour height h. The methods map day cells, entry
 * boxes and hour labels to pixels, and points and drag distances back to cells, times and interval
 * counts. Free functions for hour labels, dotted lines, stored colours and hatch brushes are
 * shared with the analysis view.
 */
#include "desktop/views/calendargeometry.h"

#include "core/encodings.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace hl {

namespace {
    int Rnd(double v) { return static_cast<int>(Round(v)); }
    int Trc(double v) { return static_cast<int>(Trunc(v)); }
    int FloorDiv(int a, int b) { return static_cast<int>(std::floor(static_cast<double>(a) / b)); }
} // namespace

TCalendarGeometry::TCalendarGeometry(const TCalendarInput& in)
    : Width(in.Width)
    , Height(in.Height)
    , Hours(std::max(1, in.Hours))
    , IntervallDD(std::max(1, in.IntervallDD))
    , MorningTime(in.MorningTime)
    , EveningTime(in.EveningTime)
{
    // A non-positive scale counts as 1; Hours and IntervallDD are raised to 1 so their divisions
    // stay defined.
    const double s = in.Scale > 0.0 ? in.Scale : 1.0;
    // A short time format of fewer than six characters (H:MM) needs a
    // narrower margin than one with seconds or AM/PM.
    if (in.TimeFormatChars < 6) {
        // Other format lengths keep the members' default factors.
        cwWeek = 1.8;
        cwDay = 1.2;
    }
    LeftX = Rnd((6 * in.TimeFormatChars + 20) * s);
    // LeftX is scaled for large fonts before the layout, but TopY only at the end, so hweek is
    // computed from the unscaled TopY.
    if (in.LargeFontFact > 0.0)
        LeftX = Rnd(LeftX * in.LargeFontFact);

    const int nw = in.PeriodRows;
    const double wi = in.Width;
    const double he = in.Height;
    if (nw < 0) {
        TopY = Rnd(20 * s);
        NoWeek = -1;
        NoDay = 30;
        // Year view: twelve month rows of up to 31 day columns; a day's time area takes 90% of its
        // row.
        hweek = Rnd((he - 2.0 * TopY + 6.0) / 12.0);
        w = (wi - 1.8 * LeftX) / 31.0;
        hd = 0.9 * hweek;
        h = hd / Hours;
    } else if (nw == 0) {
        TopY = Rnd(35 * s);
        NoWeek = 0;
        NoDay = 0;
        hweek = Rnd(he - 1.5 * TopY);
        w = wi - cwDay * LeftX;
        h = static_cast<double>(hweek) / Hours;
    } else {
        TopY = Rnd(35 * s);
        NoWeek = nw - 1;
        NoDay = 6;
        hweek = Rnd((he - 1.5 * TopY + nw / 2.0) / nw + 0.5);
        w = (wi - cwWeek * LeftX) / 7.0;
        // Month rows keep room under the cell for the next row's dates.
        h = hweek * (1.0 - 0.075 * (nw - 1)) / Hours;
    }
    Noxx = in.CalendarOne ? 1 : std::max(1, in.Persons);
    if (in.LargeFontFact > 0.0)
        TopY = Trc(in.LargeFontFact * TopY);
}

// ---------------------------------------------------------------- day cells

int TCalendarGeometry::ColumnX(int col) const { return LeftX + Trc(col * w); }

int TCalendarGeometry::CellWidth() const { return Trc(0.95 * w) + 1; }

int TCalendarGeometry::CellHeight() const { return TimeAreaHeight() + 1; }

int TCalendarGeometry::TimeAreaHeight() const { return YearView() ? Trc(hd) : Trc(Hours * h); }

TBox TCalendarGeometry::DayCell(int col, int row) const
{
    const int x0 = ColumnX(col);
    const int y0 = RowY(row);
    return { x0, y0, x0 + CellWidth(), y0 + CellHeight() };
}

void TCalendarGeometry::DayPosition(int dayIndex, int& col, int& row) const
{
    col = dayIndex % 7;
    row = dayIndex / 7;
}

// Floors, so points left of LeftX give a negative column that callers reject.
int TCalendarGeometry::ColumnAt(int x) const { return w > 0.0 ? static_cast<int>(std::floor((x - LeftX) / w)) : -1; }

int TCalendarGeometry::RowAt(int y) const { return hweek > 0 ? FloorDiv(y - TopY, hweek) : -1; }

bool TCalendarGeometry::TimeAreaAt(const QPoint& p, int& col, int& row) const
{
    col = ColumnAt(p.x());
    row = RowAt(p.y());
    const int lastRow = YearView() ? 11 : NoWeek;
    // The point must fall inside the grid, then inside the 95%-wide cell and its time area, not
    // the gap between cells or rows.
    if (col < 0 || col > NoDay || row < 0 || row > lastRow)
        return false;
    const int x0 = ColumnX(col);
    const int y0 = RowY(row);
    return p.x() >= x0 && p.x() <= x0 + Trc(0.95 * w) && p.y() >= y0 && p.y() <= y0 + TimeAreaHeight();
}

// ---------------------------------------------------------------- entries

double TCalendarGeometry::StartOffset(int time) const
{
    // Clamps times to the visible day: before MorningTime to the top, after EveningTime to offset
    // Hours.
    if (time < MorningTime)
        return 0.0;
    if (time > EveningTime)
        return Hours;
    return (time - MorningTime) / static_cast<double>(kUnitsPerHour);
}

// An end time of 0 is read as the end of the day.
double TCalendarGeometry::EndOffset(int time) const { return StartOffset(time == 0 ? kUnitsPerDay : time); }

TBox TCalendarGeometry::EntryBox(int col, int row, int persCol, int start, int end) const
{
    const int x = Trc(col * w);
    const double pw = 0.95 * w / Noxx;
    const int m = Trc(w / Noxx * 0.1);
    const int y0 = RowY(row);
    // Year view spreads the hours over hd rather than the full row height.
    const double hh = YearView() ? hd / Hours : h;
    TBox b;
    // Each person gets 95% of the column divided by Noxx, with a 10% margin and a 1-pixel inset on
    // each side.
    b.Left = LeftX + x + Trc(pw * (persCol - 1)) + m + 1;
    b.Right = LeftX + x + Trc(pw * persCol) - m - 1;
    b.Top = y0 + Trc(StartOffset(start) * hh) + 1;
    b.Bottom = y0 + Trc(EndOffset(end) * hh) - 1;
    return b;
}

int TCalendarGeometry::PersonColumnCentre(int col, int persCol) const
{
    return ColumnX(col) + Trc(0.95 * w / Noxx * (persCol - 0.5));
}

int TCalendarGeometry::HitTest(const std::vector<TBox>& boxes, const QPoint& p)
{
    // Searches backwards, so of overlapping boxes the one last in the list wins.
    for (int i = static_cast<int>(boxes.size()) - 1; i >= 0; --i)
        if (boxes[static_cast<size_t>(i)].Contains(p))
            return i;
    return -1;
}

TCalendarGeometry::TEdge TCalendarGeometry::EdgeAt(const TBox& box, int y)
{
    // Within 5 pixels of both edges the top edge wins.
    if (std::abs(y - box.Top) <= 5)
        return edTop;
    if (std::abs(box.Bottom - y) <= 5)
        return edBottom;
    return edNone;
}

// ---------------------------------------------------------------- drags

int TCalendarGeometry::SnapDown(int y) const
{
    if (h <= 0.0)
        return y;
    const int row = RowAt(y);
    const int offset = y - RowY(row);
    const double step = h / IntervallDD;
    // Snaps down within the point's row; e.g. h 20, IntervallDD 4: step 5, offset 13 gives 10.
    return RowY(row) + Trc(Trc(offset / step) * step);
}

// Rounds a pixel shift to intervals; h 20, IntervallDD 4, dy 13: T((52+10)/20) = 3.
int TCalendarGeometry::ShiftIntervals(int dy) const { return h > 0.0 ? Trc((dy * IntervallDD + h / 2.0) / h) : 0; }

int TCalendarGeometry::EdgeIntervals(int edgeY, int y) const
{
    if (h <= 0.0)
        return 0;
    const int d = y - edgeY;
    // Rounds the magnitude and then restores the sign, so -13 pixels gives -3 as 13 gives 3.
    const int n = Trc((0.5 * h + std::abs(d) * IntervallDD) / h);
    return d > 0 ? n : -n;
}

int TCalendarGeometry::TimeAtOffset(int offset) const
{
    if (h <= 0.0)
        return MorningTime;
    // Rounds the offset to the nearest interval before converting it to time units.
    return MorningTime + IntervalUnits(Trc(offset / h * IntervallDD + 0.5));
}

int TCalendarGeometry::IntervalUnits(int n) const { return Rnd(n * static_cast<double>(kUnitsPerHour) / IntervallDD); }

// ---------------------------------------------------------------- grid

bool HourLabelShown(int k, int f, int hours, double h, int hweek)
{
    // All hours are labelled when an hour is taller than the font; every second above half the
    // font height, every fourth above a quarter; otherwise only the first and last, and only in
    // rows taller than two font heights. E.g. f 12, h 8 gives even hours.
    if (h > f)
        return true;
    if (h > f / 2.0)
        return k % 2 == 0;
    if (h > f / 4.0)
        return k % 4 == 0;
    return (k == 0 || k == hours) && 2 * f < hweek;
}

int DotsPerHour(double h)
{
    if (h > 20.0)
        return 4;
    if (h > 10.0)
        return 2;
    return 0;
}

bool TCalendarGeometry::HourLabelShown(int k, int f) const { return hl::HourLabelShown(k, f, Hours, h, hweek); }

int TCalendarGeometry::DotsPerHour() const { return hl::DotsPerHour(h); }

// ---------------------------------------------------------------- year view

bool TCalendarGeometry::YearDayAt(const QPoint& p, int& day, int& month) const
{
    if (w <= 0.0 || hweek <= 0 || p.x() < LeftX || p.y() < TopY)
        return false;
    day = Trc((p.x() - LeftX) / w) + 1;
    month = (p.y() - TopY) / hweek + 1;
    // Accepts any day from 1 to 31 whatever the month.
    return day <= 31 && month <= 12;
}

// ---------------------------------------------------------------- colours

QRgb StoredColourToRgb(int stored)
{
    // Takes the absolute value, then the low byte is red, the next green and the next blue; e.g.
    // -255 gives pure red.
    const long long c = std::llabs(static_cast<long long>(stored));
    return qRgb(static_cast<int>(c & 0xff), static_cast<int>((c >> 8) & 0xff), static_cast<int>((c >> 16) & 0xff));
}

bool CheckColBright(std::int64_t colour)
{
    const int r = static_cast<int>(colour & 0xFF);
    const int g = static_cast<int>((colour >> 8) & 0xFF);
    const int b = static_cast<int>((colour >> 16) & 0xFF);
    // True for dark colours, whose channels sum below 384; (100,100,100) sums to 300 and gives
    // true.
    return r + g + b < 384;
}

// Maps any integer, negatives included, to 0..5; -1 gives 5.
int HatchIndex(int style) { return ((style % 6) + 6) % 6; }

Qt::BrushStyle HatchBrush(int style)
{
    static constexpr Qt::BrushStyle kHatches[6] = { Qt::HorPattern, Qt::VerPattern, Qt::FDiagPattern, Qt::BDiagPattern,
        Qt::CrossPattern, Qt::DiagCrossPattern };
    return kHatches[HatchIndex(style)];
}

} // namespace hl
