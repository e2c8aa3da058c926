/*
 * Tests TCalendarGeometry, which turns a TCalendarInput (pixel size, font factor, time format
 * width, view mode, hours, persons, interval count, working day) into a pixel layout for the
 * calendar views. The tests cover margins and cell and hour heights in each mode, where entries
 * and day cells fall, what a point hits, how drag distances become interval steps, which hour
 * labels are drawn, and how stored colours and hatch styles decode. Each test builds a geometry
 * and checks a table of cases, and SCOPED_TRACE names the failing row.
 */
#include "desktop/views/calendargeometry.h"

#include <gtest/gtest.h>

namespace hl {
namespace {

    // 800 x 600 pixels at 96 dpi, a working day of 08:00 to 18:00, two persons,
    // quarter-hour steps; timeChars is the length of the locale's short time
    // format ("HH:mm" 5, "h:mm AP" 7).
    TCalendarGeometry Layout(int rows, int timeChars = 5, double largeFontFact = 0.0, bool one = false)
    {
        TCalendarInput in;
        in.Width = 800;
        in.Height = 600;
        in.LargeFontFact = largeFontFact;
        in.Scale = 1.0;
        in.TimeFormatChars = timeChars;
        // The tables use rows as the view mode: 0 day, 1 week, 5 or 6 a month of that many week
        // rows, -1 year.
        in.PeriodRows = rows;
        in.Hours = 10;
        in.Persons = 2;
        in.CalendarOne = one;
        // Four intervals an hour gives the quarter-hour steps that DragArithmetic traces, at 2500
        // time units each.
        in.IntervallDD = 4;
        // Times are in units of 10000 an hour, so 80000 is 08:00 and 180000 is 18:00.
        in.MorningTime = 80000;
        in.EveningTime = 180000;
        return TCalendarGeometry(in);
    }

    TEST(CalendarGeometry, LayoutPerMode)
    {
        struct Case {
            const char* name;
            int rows;
            int timeChars;
            double largeFontFact;
            int leftX, topY, noWeek, noDay, hweek;
            double w, h, hd;
        };
        // In day and week the hour height h is hweek over the ten hours: 548 / 10 = 54.8. Only the
        // year view has a non-zero hd, and printing doubles both margins (50 to 100, 35 to 70).
        const Case cases[] = {
            { "day", 0, 5, 0.0, 50, 35, 0, 0, 548, 740.0, 54.8, 0.0 },
            { "week", 1, 5, 0.0, 50, 35, 0, 6, 548, 710.0 / 7, 54.8, 0.0 },
            { "month of 5 rows", 5, 5, 0.0, 50, 35, 4, 6, 110, 710.0 / 7, 7.7, 0.0 },
            { "month of 6 rows", 6, 5, 0.0, 50, 35, 5, 6, 92, 710.0 / 7, 5.75, 0.0 },
            { "year", -1, 5, 0.0, 50, 20, -1, 30, 47, 710.0 / 31, 4.23, 42.3 },
            { "week, time with AM/PM", 1, 7, 0.0, 62, 35, 0, 6, 548, (800 - 1.9 * 62) / 7, 54.8, 0.0 },
            { "day, time with AM/PM", 0, 7, 0.0, 62, 35, 0, 0, 548, 800 - 1.6 * 62, 54.8, 0.0 },
            // Printing: margins scaled, rows laid out with the unscaled top margin.
            { "week printed", 1, 5, 2.0, 100, 70, 0, 6, 548, 620.0 / 7, 54.8, 0.0 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const TCalendarGeometry g = Layout(c.rows, c.timeChars, c.largeFontFact);
            EXPECT_EQ(g.LeftX, c.leftX);
            EXPECT_EQ(g.TopY, c.topY);
            EXPECT_EQ(g.NoWeek, c.noWeek);
            EXPECT_EQ(g.NoDay, c.noDay);
            EXPECT_EQ(g.hweek, c.hweek);
            EXPECT_NEAR(g.w, c.w, 1e-9);
            EXPECT_NEAR(g.h, c.h, 1e-9);
            EXPECT_NEAR(g.hd, c.hd, 1e-9);
            // Noxx matches Persons unless CalendarOne is set, and then it is 1.
            EXPECT_EQ(g.Noxx, 2);
        }
        EXPECT_EQ(Layout(1, 5, 0.0, true).Noxx, 1);
    }

    TEST(CalendarGeometry, EntryBoxes)
    {
        const TCalendarGeometry week = Layout(1);
        const TCalendarGeometry month = Layout(5);
        const TCalendarGeometry year = Layout(-1);
        struct Case {
            const char* name;
            const TCalendarGeometry& g;
            int col, row, person, start, end;
            TBox box;
        };
        // Each person has a column 48 pixels wide inside the day column starting at 151. An entry
        // box is 36 wide and centred in it, so the first person's box 157..193 is centred on 175.
        const Case cases[] = {
            // Tuesday 09:00-12:00: one hour below the top, 54.8 pixels an hour.
            { "Tuesday 09-12, first person", week, 1, 0, 1, 90000, 120000, { 157, 90, 193, 253 } },
            { "Tuesday 09-12, second person", week, 1, 0, 2, 90000, 120000, { 205, 90, 241, 253 } },
            // Before the working day: squeezed onto the top of the cell.
            { "06:00-09:00", week, 0, 0, 1, 60000, 90000, { 56, 36, 92, 88 } },
            // A midnight end (stored as 0) reaches the bottom of the cell.
            { "17:00-24:00", week, 0, 0, 1, 170000, 0, { 56, 529, 92, 582 } },
            { "month, third row, Friday", month, 4, 2, 1, 100000, 110000, { 461, 271, 497, 277 } },
            { "year, 29 February", year, 28, 1, 1, 80000, 180000, { 693, 68, 699, 108 } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            const TBox b = c.g.EntryBox(c.col, c.row, c.person, c.start, c.end);
            EXPECT_EQ(b.Left, c.box.Left);
            EXPECT_EQ(b.Top, c.box.Top);
            EXPECT_EQ(b.Right, c.box.Right);
            EXPECT_EQ(b.Bottom, c.box.Bottom);
        }
        // The own column's centre, where a new entry would go.
        EXPECT_EQ(week.PersonColumnCentre(1, 1), 151 + 24);
        EXPECT_EQ(week.PersonColumnCentre(1, 2), 151 + 72);
    }

    TEST(CalendarGeometry, DayCellsAndTimeArea)
    {
        const TCalendarGeometry g = Layout(5);
        // In a five-row month a cell is 97 pixels wide and 78 high, and rows start 110 apart. The
        // space between 113 and the next row is gap, not time area.
        EXPECT_EQ(g.DayCell(0, 0), (TBox { 50, 35, 147, 113 }));
        EXPECT_EQ(g.DayCell(6, 4), (TBox { 658, 475, 755, 553 }));
        struct Case {
            QPoint p;
            bool inside;
            int col, row;
        };
        // TimeAreaAt sets col and row even when it returns false. For example, (770 - 50) / (710 /
        // 7) is about 7.1, giving column 7 in the right margin, and (600 - 35) / 110 is about 5.1,
        // giving row 5. The time area leaves out the cell's right and bottom edges, so 147 and 113
        // fall outside it.
        const Case cases[] = {
            { { 50, 35 }, true, 0, 0 },
            { { 146, 112 }, true, 0, 0 }, // far corner of the time area
            { { 147, 60 }, false, 0, 0 }, // right of the cell, before the next column
            { { 60, 113 }, false, 0, 0 }, // below the time area, in the row's gap
            { { 49, 60 }, false, -1, 0 }, // left margin
            { { 60, 30 }, false, 0, -1 }, // top margin
            { { 770, 500 }, false, 7, 4 }, // right margin
            { { 60, 600 }, false, 0, 5 }, // below the last row
            { { 300, 280 }, true, 2, 2 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.p.x() << "," << c.p.y());
            int col = -9;
            int row = -9;
            EXPECT_EQ(g.TimeAreaAt(c.p, col, row), c.inside);
            EXPECT_EQ(col, c.col);
            EXPECT_EQ(row, c.row);
        }
    }

    TEST(CalendarGeometry, HitTestTakesTheLastBoxEdgesIncluded)
    {
        const std::vector<TBox> boxes = { { 10, 10, 50, 50 }, { 30, 30, 70, 70 } };
        // When boxes overlap, the later box wins (40,40 is in both and gives 1). Edges count as
        // inside (70,70). An empty list gives -1.
        EXPECT_EQ(TCalendarGeometry::HitTest(boxes, { 10, 10 }), 0);
        EXPECT_EQ(TCalendarGeometry::HitTest(boxes, { 40, 40 }), 1);
        EXPECT_EQ(TCalendarGeometry::HitTest(boxes, { 70, 70 }), 1);
        EXPECT_EQ(TCalendarGeometry::HitTest(boxes, { 71, 70 }), -1);
        EXPECT_EQ(TCalendarGeometry::HitTest({}, { 40, 40 }), -1);
    }

    TEST(CalendarGeometry, EdgesWithinFivePixels)
    {
        const TBox box { 100, 100, 140, 200 };
        struct Case {
            int y;
            TCalendarGeometry::TEdge edge;
        };
        const Case cases[] = {
            { 100, TCalendarGeometry::edTop },
            { 105, TCalendarGeometry::edTop },
            { 106, TCalendarGeometry::edNone },
            { 194, TCalendarGeometry::edNone },
            { 195, TCalendarGeometry::edBottom },
            { 200, TCalendarGeometry::edBottom },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.y);
            EXPECT_EQ(TCalendarGeometry::EdgeAt(box, c.y), c.edge);
        }
        // A box lower than ten pixels: the top edge wins.
        EXPECT_EQ(TCalendarGeometry::EdgeAt(TBox { 0, 100, 10, 106 }, 104), TCalendarGeometry::edTop);
    }

    TEST(CalendarGeometry, DragArithmetic)
    {
        const TCalendarGeometry g = Layout(1); // 54.8 pixels an hour, quarter hours
        struct Case {
            int dy;
            int shift;
            int edge;
        };
        // The shift adds half an hour's pixels before truncating towards zero: dy 55 gives (220 +
        // 27.4) / 54.8 = 4.5, so 4, and dy -55 gives -3.5, so -3. The edge rounds dy times 4 over
        // 54.8 to the nearest step: -62 gives -4.53, so -5.
        const Case cases[] = {
            { 0, 0, 0 },
            { 6, 0, 0 },
            { 7, 1, 1 }, // (28 + 27.4) / 54.8
            { -7, 0, -1 }, // a move up truncates towards zero, an edge rounds
            { -14, 0, -1 },
            { 55, 4, 4 },
            { -55, -3, -4 },
            { -62, -4, -5 },
            { 110, 8, 8 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.dy);
            EXPECT_EQ(g.ShiftIntervals(c.dy), c.shift);
            EXPECT_EQ(g.EdgeIntervals(300, 300 + c.dy), c.edge);
        }
        EXPECT_EQ(g.IntervalUnits(1), 2500);
        EXPECT_EQ(g.IntervalUnits(-3), -7500);
        // Snapping down to the quarter-hour grid of the row (13.7 pixels).
        EXPECT_EQ(g.SnapDown(35), 35);
        EXPECT_EQ(g.SnapDown(48), 35);
        EXPECT_EQ(g.SnapDown(49), 48);
        EXPECT_EQ(g.SnapDown(35 + 55), 35 + 54);
        // The time at an offset from the row top, to the nearest quarter hour.
        EXPECT_EQ(g.TimeAtOffset(0), 80000);
        EXPECT_EQ(g.TimeAtOffset(6), 80000);
        EXPECT_EQ(g.TimeAtOffset(7), 82500);
        EXPECT_EQ(g.TimeAtOffset(110), 100000);

        TCalendarInput fiveMinutes;
        fiveMinutes.Width = 800;
        fiveMinutes.Height = 600;
        fiveMinutes.IntervallDD = 12;
        const TCalendarGeometry fine(fiveMinutes);
        // With twelve intervals an hour, one step is 10000 / 12 = 833.3, truncated to 833, while
        // twelve steps give the exact hour.
        EXPECT_EQ(fine.IntervalUnits(1), 833);
        EXPECT_EQ(fine.IntervalUnits(12), 10000);
    }

    TEST(CalendarGeometry, HourLabelsThinOut)
    {
        // Font of 13 pixels; h decides how many of the labels 0..10 are drawn.
        struct Case {
            int rows;
            int height;
            QString shown;
        };
        // As h falls against the 13-pixel font, fewer labels are drawn: first every second hour,
        // then every fourth. In month views the row height decides: rows of 40 show only 0 and 10,
        // and rows of 17 show none.
        const Case cases[] = {
            { 1, 600, QStringLiteral("0,1,2,3,4,5,6,7,8,9,10") }, // h 54.8
            { 1, 152, QStringLiteral("0,2,4,6,8,10") }, // h 10
            { 1, 102, QStringLiteral("0,4,8") }, // h 5
            { 5, 250, QStringLiteral("0,10") }, // h 2.8, rows of 40 > 26
            { 6, 150, QStringLiteral("") }, // h 1.06, rows of 17
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.height);
            TCalendarInput in;
            in.Width = 800;
            in.Height = c.height;
            in.PeriodRows = c.rows;
            in.Hours = 10;
            const TCalendarGeometry g(in);
            QStringList shown;
            for (int k = 0; k <= 10; ++k)
                if (g.HourLabelShown(k, 13))
                    shown << QString::number(k);
            EXPECT_EQ(shown.join(QLatin1Char(',')), c.shown);
        }
        EXPECT_EQ(Layout(1).DotsPerHour(), 4);
        // The year view draws no hour dots, while the week view draws one per interval.
        EXPECT_EQ(Layout(-1).DotsPerHour(), 0);
    }

    TEST(CalendarGeometry, YearViewDayUnderPoint)
    {
        const TCalendarGeometry g = Layout(-1); // w 22.9, rows of 47 from 20
        struct Case {
            QPoint p;
            bool hit;
            int day, month;
        };
        // The year view's day width is 710 / 31 = 22.9. Adding 5 pixels keeps a point inside the
        // column, and the second row of 47 pixels is February. Column 30 returns day 31 even in
        // February, because YearDayAt does not check dates.
        const Case cases[] = {
            { { 50, 20 }, true, 1, 1 },
            { { 50 + 28 * 229 / 10 + 5, 20 + 47 + 10 }, true, 29, 2 },
            { { 50 + 30 * 229 / 10 + 5, 20 + 47 + 10 }, true, 31, 2 }, // the caller finds no such date
            { { 49, 100 }, false, 0, 0 }, // left margin is no day 1
            { { 60, 19 }, false, 0, 0 },
            { { 780, 100 }, false, 0, 0 }, // right margin
            { { 60, 20 + 12 * 47 }, false, 0, 0 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << c.p.x() << "," << c.p.y());
            int day = 0;
            int month = 0;
            ASSERT_EQ(g.YearDayAt(c.p, day, month), c.hit);
            if (c.hit) {
                EXPECT_EQ(day, c.day);
                EXPECT_EQ(month, c.month);
            }
        }
    }

    TEST(CalendarGeometry, StoredColoursAndHatches)
    {
        // The stored value keeps red in the low byte and blue in the high byte, so 32768
        // (0x008000) is green 128. A negated value decodes like its positive.
        EXPECT_EQ(StoredColourToRgb(0x0000ff), qRgb(255, 0, 0));
        EXPECT_EQ(StoredColourToRgb(32768), qRgb(0, 128, 0));
        EXPECT_EQ(StoredColourToRgb(0xff0000), qRgb(0, 0, 255));
        EXPECT_EQ(StoredColourToRgb(0x123456), qRgb(0x56, 0x34, 0x12));
        EXPECT_EQ(StoredColourToRgb(-0x0000ff), qRgb(255, 0, 0));
        struct Case {
            int style, hatch;
        };
        // Styles wrap over six hatches, and negative styles wrap from the top: 13 gives 1, and -1
        // gives 5.
        const Case cases[] = { { 0, 0 }, { 5, 5 }, { 6, 0 }, { 7, 1 }, { 13, 1 }, { -1, 5 }, { -6, 0 } };
        for (const Case& c : cases)
            EXPECT_EQ(HatchIndex(c.style), c.hatch) << c.style;
    }

} // namespace
} // namespace hl
