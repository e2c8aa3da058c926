#pragma once
// The layout of the working-hours view for one size of its paint box: rows,
// day columns, hour height and person columns, and where a bar or a target
// line of a person on a day goes. Plain numbers, tested without widgets.

#include <QLine>
#include <QRect>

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
