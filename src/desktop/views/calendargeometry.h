#pragma once
// Where the calendar draws things and what lies under the mouse: the layout
// per period mode, day cells, entry boxes, hit tests, edge detection and the
// snapping of drags to the drag-and-drop interval. Integers and doubles only,
// so every rule is tested with tables and no window.

#include <QPoint>
#include <QRgb>

#include <cstdint>
#include <vector>

namespace hl {

// A box as the calendar draws it: the outline covers Left .. Right - 1 and
// Top .. Bottom - 1, the shadow lies along Right and Bottom. Hit tests
// include all four edges.
struct TBox {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;

    bool Contains(int x, int y) const { return x >= Left && x <= Right && y >= Top && y <= Bottom; }
    bool Contains(const QPoint& p) const { return Contains(p.x(), p.y()); }
    bool IsNull() const { return Top <= 0 && Bottom <= 0; }
    bool operator==(const TBox&) const = default;
};

// What the layout depends on.
struct TCalendarInput {
    int Width = 0;
    int Height = 0;
    // Above 0 when printing: scales the margins for the printer's font.
    double LargeFontFact = 0.0;
    // Pixels per inch of the screen / 96.
    double Scale = 1.0;
    // Characters of the locale's short time format.
    int TimeFormatChars = 5;
    // Week rows of the period: -1 year, 0 day, 1 week, the month's rows.
    int PeriodRows = 1;
    // Whole hours of the working day, at least 1.
    int Hours = 10;
    int Persons = 1;
    bool CalendarOne = false;
    // Drag-and-drop steps per hour (1, 2, 4, 6 or 12).
    int IntervallDD = 4;
    // Working day shown, in 1/10000 hour.
    int MorningTime = 80000;
    int EveningTime = 180000;
};

class TCalendarGeometry {
public:
    TCalendarGeometry() = default;
    explicit TCalendarGeometry(const TCalendarInput& in);

    // ------------------------------------------------ layout
    int Width = 0;
    int Height = 0;
    int LeftX = 0;
    int TopY = 0;
    int NoWeek = 0; // index of the last week row: -1 year, 0 day and week
    int NoDay = 0; // index of the last day column (year view: set per month)
    int hweek = 0; // height of a week row (year view: a month row)
    double w = 0.0; // width of a day column
    double hd = 0.0; // height of a day cell in the year view
    double h = 0.0; // pixels per hour
    double cwWeek = 1.9;
    double cwDay = 1.6;
    int Noxx = 1; // person columns per day
    int Hours = 1;
    int IntervallDD = 4;
    int MorningTime = 80000;
    int EveningTime = 180000;

    bool YearView() const { return NoWeek < 0; }
    bool DayView() const { return NoDay == 0 && !YearView(); }

    // ------------------------------------------------ day cells
    int ColumnX(int col) const;
    int RowY(int row) const { return TopY + row * hweek; }
    // Width and height of a day cell's outline.
    int CellWidth() const;
    int CellHeight() const;
    // Height of the time area of a day cell (the year view: the day cell);
    // a point at most this far below the row top is inside.
    int TimeAreaHeight() const;
    TBox DayCell(int col, int row) const;

    // Column and row of a day index (days since the first day drawn); the
    // year view takes the day of month index and the month index instead.
    void DayPosition(int dayIndex, int& col, int& row) const;
    // Column and row under a point, rounded towards minus infinity, so a
    // point left of or above the grid never lands on the first day.
    int ColumnAt(int x) const;
    int RowAt(int y) const;
    // True when the point lies in the time area of a day cell; col and row
    // then name that cell.
    bool TimeAreaAt(const QPoint& p, int& col, int& row) const;

    // ------------------------------------------------ entries
    // Hours from the top of the day cell; times outside the working day are
    // squeezed onto the cell's upper or lower edge. Times in 1/10000 hour; an
    // end of 0 is midnight at the end of the day.
    double StartOffset(int time) const;
    double EndOffset(int time) const;
    // The box of an entry of the person in column persCol (1-based).
    TBox EntryBox(int col, int row, int persCol, int start, int end) const;
    // The horizontal centre of the person's column in a day.
    int PersonColumnCentre(int col, int persCol) const;

    // The last box that contains the point, -1 for none.
    static int HitTest(const std::vector<TBox>& boxes, const QPoint& p);
    enum TEdge { edNone, edTop, edBottom };
    // Within 5 pixels of the top edge wins over the bottom edge.
    static TEdge EdgeAt(const TBox& box, int y);

    // ------------------------------------------------ drags
    // A y snapped down to the interval grid of its row.
    int SnapDown(int y) const;
    // Intervals a move drag shifts by for a vertical distance in pixels.
    int ShiftIntervals(int dy) const;
    // Intervals an edge moves towards a pointer at y: positive downwards.
    int EdgeIntervals(int edgeY, int y) const;
    // The time at a pixel offset from the top of the row, rounded to the
    // nearest interval (may lie outside the working day).
    int TimeAtOffset(int offset) const;
    // Length of n intervals in 1/10000 hour.
    int IntervalUnits(int n) const;

    // ------------------------------------------------ grid
    // Whether the hour label k (0 .. Hours) is drawn for a font of f pixels.
    bool HourLabelShown(int k, int f) const;
    // Dotted lines per hour inside a day cell: 4, 2 or none (0).
    int DotsPerHour() const;

    // ------------------------------------------------ year view
    // Day of month and month (1-based) under a point of the year view;
    // false outside the grid. The caller checks that the date exists.
    bool YearDayAt(const QPoint& p, int& day, int& month) const;
};

// Whether the hour label k (0 .. hours) of a day is drawn for a font of f
// pixels, when an hour is h pixels high and a row hweek pixels: every label
// while they fit, then every second or fourth, then only the first and the
// last while a row is higher than two fonts. Shared by the calendar and the
// working-hours view.
bool HourLabelShown(int k, int f, int hours, double h, int hweek);
// Dotted lines per hour inside a day for an hour h pixels high: 4, 2 or
// none (0).
int DotsPerHour(double h);

// Manhattan distance, the measure of "moved" between press and release.
inline int MouseDistance(const QPoint& a, const QPoint& b) { return (a - b).manhattanLength(); }

// A cost centre's colour is stored as a Windows colour value (blue in the
// high byte); negative values are taken as their absolute value.
QRgb StoredColourToRgb(int stored);
// True for a dark colour (stored as 0x00BBGGRR): red + green + blue below 384.
bool CheckColBright(std::int64_t colour);
// The hatch index 0..5 of a person's stored style, whatever is stored.
int HatchIndex(int style);
// The hatch of a person's stored style, shared by the calendar, the
// personnel grid and the cost-centre chart.
Qt::BrushStyle HatchBrush(int style);

} // namespace hl
