#pragma once
// The layout of the working-hours view for one size of its paint box: rows,
// day columns, hour height and person columns, and where a bar or a target
// line of a person on a day goes. Plain numbers, tested without widgets.

#include <QLine>
#include <QRect>

#include <vector>

namespace hl {

enum class TAnalyseMode { Day, Week, Month, Year };

struct TAnalyseInput {
    int Width = 0;
    int Height = 0;
    double Scale = 1.0; // pixels per inch / 96
    int TimeFormatChars = 5; // length of the short time format text
    TAnalyseMode Mode = TAnalyseMode::Week;
    int Rows = 1; // week rows of the period (week 1, month 4 to 6)
    int Hours = 8; // length of the working day, at least 1
    int Persons = 1;
    bool AnalyseOne = false;
    bool LeapYear = false;
};

class TAnalyseGeometry {
public:
    TAnalyseGeometry() = default;
    explicit TAnalyseGeometry(const TAnalyseInput& in);

    int NoWeek = 0; // rows - 1; -1 in year mode (12 month rows)
    int NoDay = 0; // days per row - 1; in year mode the days of the year
    int TopY = 0;
    int LeftX = 0;
    double w = 0;
    double h = 0;
    double hd = 0;
    int hweek = 0;
    int Noxx = 1;
    int Hours = 8;
    bool Year = false;

    int RowCount() const { return Year ? 12 : NoWeek + 1; }
    int RowTop(int row) const { return TopY + hweek * row; }
    // Left edge of the day with index `day` in its row, and the size of a day box.
    int DayX(int day) const;
    int BoxWidth() const;
    int BoxHeight() const;

    // Hour labels of a row for font height f: which hour (0 at the top) and
    // the top of its text.
    struct THourLabel {
        int Index;
        int Y;
    };
    std::vector<THourLabel> HourLabels(int row, int f) const;
    // Whether the date is written at the top of the boxes of a row.
    bool ShowsDates(int row, int f) const;
    // Dotted lines inside a day box, as offsets from its top: quarter hours
    // when an hour is higher than 20 pixels, half hours above 10 pixels.
    std::vector<int> DottedLines() const;

    // Year mode: the top of the month names of a row, and the tops of
    // the day numbers above the first and below the last row.
    int MonthLabelY(int month) const;
    int DayNumbersTopY() const { return TopY - 20; }
    int DayNumbersBottomY() const { return TopY + 12 * hweek + 5; }
    // The gap between two person columns of a day.
    int Gap() const;
    // The bar of person column j (from 1) for sum s (1/10000 h) on the day
    // at offset x pixels within row `row`.
    QRect BarRect(int row, double x, int j, long long s) const;
    // The target line (first of its two pixel rows) of column j for target t
    // on the day with index `day` in its row; empty for no target.
    QLine TargetLine(int row, int day, int j, int t) const;
};

} // namespace hl
