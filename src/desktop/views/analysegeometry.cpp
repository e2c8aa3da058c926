/*
 * Computes the pixel layout of the working-hours view from the paint box size, the mode, the
 * working-day length and the number of persons. The constructor fixes the row height hweek, the
 * day width w, the hour height h and the person column count Noxx. The other methods turn these
 * into positions for labels, dotted lines, bars and target lines. Hour label and dotted line
 * choices reuse the calendar's HourLabelShown and DotsPerHour rules.
 */
#include "desktop/views/analysegeometry.h"

#include "core/encodings.h"
#include "desktop/views/calendargeometry.h"

#include <QLine>

#include <algorithm>
#include <cmath>

namespace hl {

namespace {
    int R(double v) { return static_cast<int>(Round(v)); }
    int T(double v) { return static_cast<int>(std::trunc(v)); }
} // namespace

TAnalyseGeometry::TAnalyseGeometry(const TAnalyseInput& in)
{
    // A missing or non-positive scale counts as 1, and Hours is raised to at least 1, so later
    // divisions by Hours and by n stay defined.
    const double s = in.Scale > 0 ? in.Scale : 1.0;
    const double c = 35 * s;
    Hours = std::max(1, in.Hours);
    // With scale 1 and 5 format characters, LeftX = (5*6+20) = 50.
    LeftX = R((in.TimeFormatChars * 6 + 20) * s);
    switch (in.Mode) {
    case TAnalyseMode::Year:
        Year = true;
        NoWeek = -1;
        TopY = R(20 * s);
        NoDay = in.LeapYear ? 366 : 365;
        hweek = R((in.Height - R(1.5 * c) + 6) / 12.0);
        w = (in.Width - 1.8 * LeftX) / 31;
        hd = 0.9 * hweek;
        h = hd / Hours;
        break;
    case TAnalyseMode::Week:
    case TAnalyseMode::Month: {
        const int n = std::max(1, in.Rows);
        NoWeek = n - 1;
        TopY = R(c);
        NoDay = 6;
        // Example: 2 rows, height 400, scale 1: TopY 35, hweek = R((400-52.5+1)/2+0.5) = R(174.75)
        // = 175.
        hweek = R((in.Height - 1.5 * TopY + n / 2.0) / n + 0.5);
        w = (in.Width - 1.8 * LeftX) / 7;
        // Leaves 7.5% of hweek per extra row free under the boxes; for 2 rows and 8 hours h =
        // (175-13.125)/8 ≈ 20.23, so DottedLines gives quarter hours.
        h = (hweek - (n - 1) * 0.075 * hweek) / Hours;
        break;
    }
    case TAnalyseMode::Day:
        NoWeek = 0;
        TopY = R(c);
        NoDay = 0;
        hweek = R(in.Height - 1.5 * TopY);
        w = in.Width - 1.4 * LeftX;
        h = static_cast<double>(hweek) / Hours;
        break;
    }
    // One person column when only the own person is analysed.
    Noxx = in.AnalyseOne ? 1 : std::max(1, in.Persons);
}

int TAnalyseGeometry::DayX(int day) const { return LeftX + T(day * w); }

int TAnalyseGeometry::BoxWidth() const { return T(0.95 * w); }

int TAnalyseGeometry::BoxHeight() const { return T(Hours * h); }

std::vector<TAnalyseGeometry::THourLabel> TAnalyseGeometry::HourLabels(int row, int f) const
{
    std::vector<THourLabel> labels;
    if (Year || f <= 0)
        return labels;
    for (int i = 0; i <= Hours; ++i) {
        if (!HourLabelShown(i, f, Hours, h, hweek))
            continue;
        // Subtracts half the font height so the text is centred on the hour line.
        int y = RowTop(row) + T(i * h) - f / 2;
        // Squeezed hours: the last label moves up off the frame below.
        if (i == Hours && h <= f / 4.0)
            y -= 2;
        labels.push_back({ i, y });
    }
    return labels;
}

// Dates need days wider than 45 pixels, and below the first row only rows taller than four font
// heights.
bool TAnalyseGeometry::ShowsDates(int row, int f) const { return !Year && w > 45 && (row == 0 || hweek > 4 * f); }

std::vector<int> TAnalyseGeometry::DottedLines() const
{
    std::vector<int> lines;
    if (Year)
        return lines;
    const int dots = DotsPerHour(h);
    for (int i = 0; i < Hours; ++i)
        for (int j = 1; j < dots; ++j)
            lines.push_back(T((i + static_cast<double>(j) / dots) * h));
    return lines;
}

// Centres the month name on the month row's hd-high box, with a 5-pixel lift.
int TAnalyseGeometry::MonthLabelY(int month) const { return R(hweek * month + hd / 2 + TopY - 5); }

// With w 100 and 2 persons: T(100/2*0.1)+1 = 6 pixels.
int TAnalyseGeometry::Gap() const { return T(w / Noxx * 0.1) + 1; }

QRect TAnalyseGeometry::BarRect(int row, double x, int j, long long s) const
{
    const int top0 = RowTop(row);
    const int left = LeftX + Gap() + T(x) + T(w * 0.95 / Noxx * (j - 1));
    const int right = LeftX + T(x) + T(w * 0.95 / Noxx * j) - Gap();
    const double hoursWorked = s / 10000.0;
    // Sums of Hours or more start the bar at the row top; e.g. 8 hours, s = 40000 gives 4 h and a
    // bar starting T(4*h) below the top.
    const int top = hoursWorked < Hours ? top0 + T((Hours - hoursWorked) * h) : top0;
    const int bottom = top0 + T(Hours * h) - 2;
    return QRect(QPoint(left, top), QPoint(right, bottom));
}

QLine TAnalyseGeometry::TargetLine(int row, int day, int j, int t) const
{
    if (t <= 0)
        return {};
    const double hh = h;
    // A target above the working day sits slightly above the box, at -0.05 of an hour.
    const double y = t > Hours * 10000 ? -0.05 * hh : (Hours - t / 10000.0) * hh;
    const int yy = RowTop(row) + T(y);
    const int x1 = LeftX + Gap() + T(day * w + 1 + w * 0.95 / Noxx * (j - 1));
    const int x2 = LeftX + T(day * w - 1 + w * 0.95 / Noxx * j) - Gap();
    return QLine(x1, yy, x2, yy);
}

} // namespace hl
