// The calendar page driven with the mouse on a demo database: what the user
// sees, in pixels of grab() and of a printout.

#include "desktop/views/framecalendar.h"

#include "core/rights.h"
#include "desktop/views/period.h"
#include "framecalendar_fixture.h"

#include <QFontMetrics>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace hl {
namespace {

    using test::FrameCalendarTest;
    using test::kH;
    using test::kThursday;
    using test::kToday;
    using test::kTuesday;
    using test::Pixels;

    // ------------------------------------------------------------ drawing

    TEST_F(FrameCalendarTest, DayColoursAndTodaysOutline)
    {
        Main.Show(_Month, kToday); // grid from Monday 23 February to Sunday 5 April
        Frame->DrawCalendar();
        const QImage img = Screen();
        // Days outside the shown month are expected in the palette's button colour.
        const QColor buttonFace = Frame->palette().color(QPalette::Button);
        struct Case {
            QDate day;
            QColor fill;
            QColor outline;
        };
        const Case cases[] = {
            { QDate(2026, 3, 19), QColor(255, 192, 192), Qt::black }, // future work day
            { QDate(2026, 3, 7), QColor(160, 160, 160), Qt::black }, // past Saturday
            { QDate(2026, 3, 28), QColor(192, 160, 160), Qt::black }, // future Saturday
            { QDate(2026, 3, 16), Qt::white, Qt::black }, // past work day
            { kToday, Qt::white, Qt::red }, // today
            { QDate(2026, 2, 24), buttonFace, Qt::black }, // before the month
        };
        // Day number of the grid's first cell; subtracting it gives the grid index that
        // DayPosition expects.
        const int start = DateToDayNo(QDate(2026, 2, 23));
        for (const Case& c : cases) {
            SCOPED_TRACE(c.day.toString(Qt::ISODate));
            int col = 0;
            int row = 0;
            Geo().DayPosition(DateToDayNo(c.day) - start, col, row);
            const TBox cell = Geo().DayCell(col, row);
            const int y = (cell.Top + cell.Bottom) / 2;
            // One pixel inside the left edge is the fill, the left edge itself the outline, and
            // the right edge the grey shadow.
            EXPECT_EQ(img.pixelColor(cell.Left + 1, y), c.fill);
            EXPECT_EQ(img.pixelColor(cell.Left, y), c.outline);
            EXPECT_EQ(img.pixelColor(cell.Right, y), QColor(128, 128, 128)); // shadow
        }
    }

    // Pixels of the entry's cost colour inside its outline.
    int HatchPixels(const QImage& img, const TBox& b, const QColor& colour)
    {
        int n = 0;
        // Skips the outline on the left and top and two pixels at the right and bottom, so only
        // the interior is counted.
        for (int x = b.Left + 1; x < b.Right - 1; ++x)
            for (int y = b.Top + 1; y < b.Bottom - 1; ++y)
                n += img.pixelColor(x, y) == colour ? 1 : 0;
        return n;
    }

    // Three stored person styles, a negative one among them, must each draw a patterned entry on
    // screen, with some but not all of the interior green. On paper the same entry has no green
    // inside but a green left edge.
    TEST_F(FrameCalendarTest, HatchedOnScreenPlainInPrint)
    {
        const QColor green(0, 128, 0);
        // Any stored style gives one of the six hatches.
        for (int style : { 5, 13, -2 }) {
            SCOPED_TRACE(style);
            Reset();
            Db().exec(QStringLiteral("UPDATE Pers SET Style = ? WHERE PersId = 1"), { style });
            Demo.Stores().Master().SetPersOrder();
            Add(kThursday, 9 * kH, 12 * kH);
            Frame->DrawCalendar();
            ASSERT_EQ(Frame->Browser().size(), 1u);
            const TBox box = Entry(0).Area;
            // Exactly the number of pixels HatchPixels scans.
            const int area = (box.Right - box.Left - 2) * (box.Bottom - box.Top - 2);
            const int hatched = HatchPixels(Screen(), box, green);
            // More than a twentieth and fewer than all: a hatch, neither empty nor solid.
            EXPECT_GT(hatched, area / 20);
            EXPECT_LT(hatched, area);

            QImage paper(1600, 1100, QImage::Format_RGB32);
            paper.fill(Qt::white);
            QPainter painter(&paper);
            // PrintCalendar returns the geometry it used on the paper, so the entry is found there
            // by the same column, row and times.
            const TCalendarGeometry printed = Frame->PrintCalendar(painter, paper.rect());
            painter.end();
            const TBox onPaper = printed.EntryBox(Entry(0).Col, Entry(0).Row, 1, 9 * kH, 12 * kH);
            EXPECT_EQ(HatchPixels(paper, onPaper, green), 0);
            EXPECT_EQ(paper.pixelColor(onPaper.Left, (onPaper.Top + onPaper.Bottom) / 2), green);
        }
    }

    // With ColError set, the entry's interior has no green at all.
    TEST_F(FrameCalendarTest, NoPatternWithTheErrorColourSetting)
    {
        Add(kThursday, 9 * kH, 12 * kH);
        Demo.Stores().Settings().ColError = true;
        Frame->DrawCalendar();
        EXPECT_EQ(HatchPixels(Screen(), Entry(0).Area, QColor(0, 128, 0)), 0);
    }

    // Deleting the rows leaves the green on screen, since painting draws the cache; only
    // DrawCalendar reloads and clears it.
    TEST_F(FrameCalendarTest, PaintingDrawsTheCacheAndDrawCalendarReloads)
    {
        const QColor green(0, 128, 0);
        Add(kThursday, 9 * kH, 12 * kH);
        Frame->DrawCalendar();
        const TBox box = Entry(0).Area;
        Db().exec(QStringLiteral("DELETE FROM Journal"));
        EXPECT_GT(HatchPixels(Screen(), box, green), 0);
        Frame->DrawCalendar();
        EXPECT_TRUE(Frame->Browser().empty());
        EXPECT_EQ(HatchPixels(Screen(), box, green), 0);
    }

    // Two persons' entries at the same time give two columns, Noxx 2. With rtCalendarAll added to
    // the rights, only person 1's entry is loaded and Noxx drops to 1.
    TEST_F(FrameCalendarTest, OwnCalendarShowsOwnEntriesInOneColumn)
    {
        Add(kTuesday, 9 * kH, 12 * kH, 1);
        Add(kTuesday, 9 * kH, 12 * kH, 2);
        Frame->DrawCalendar();
        EXPECT_EQ(Frame->Browser().size(), 2u);
        EXPECT_EQ(Geo().Noxx, 2);
        Main.Key |= 1u << rtCalendarAll; // withheld
        Frame->DrawCalendar();
        ASSERT_EQ(Frame->Browser().size(), 1u);
        EXPECT_EQ(Entry(0).PId, 1);
        EXPECT_EQ(Geo().Noxx, 1);
    }

    // ------------------------------------------------------------ hover

    TEST_F(FrameCalendarTest, HoverShowsTheEntryInTheStatusPanels)
    {
        Add(kTuesday, 9 * kH, 12 * kH);
        Frame->DrawCalendar();
        const TBox b = Entry(0).Area;
        // The centre finds entry 0 and fills panel 1 with the cost name, panel 2 with the person,
        // and panel 3 with times and text.
        Hover(Centre(b));
        EXPECT_EQ(Frame->Found(), 0);
        EXPECT_EQ(Main.Hover.value(1), QStringLiteral("Accounts"));
        EXPECT_EQ(Main.Hover.value(2), QStringLiteral("Marek Holtby"));
        EXPECT_EQ(Main.Hover.value(3), QStringLiteral("09:00 - 12:00 : work"));
        EXPECT_EQ(Frame->toolTip(), QStringLiteral("work"));
        EXPECT_EQ(Frame->cursor().shape(), Qt::ArrowCursor);
        // 2 pixels below the top edge gives the resize cursor.
        Hover({ Centre(b).x(), b.Top + 2 });
        EXPECT_EQ(Frame->cursor().shape(), Qt::SizeVerCursor);
        // 20 pixels right of the box finds nothing: Found is -1 and the panels and tooltip are
        // cleared.
        Hover({ b.Right + 20, b.Top + 2 });
        EXPECT_EQ(Frame->Found(), -1);
        EXPECT_TRUE(Main.Hover.value(1).isEmpty());
        EXPECT_TRUE(Main.Hover.value(3).isEmpty());
        EXPECT_TRUE(Frame->toolTip().isEmpty());
    }

    // A cost name too wide for the panel is cut from the front: ".." and then the end of the name,
    // no wider than 200 pixels in the frame's font.
    TEST_F(FrameCalendarTest, LongCostNamesKeepTheirEndInTheHoverPanel)
    {
        const QString name = QStringLiteral("Administration of the northern branch offices and their archives");
        Db().exec(QStringLiteral("UPDATE Cost SET CostName = ? WHERE CostId = 2"), { name });
        Add(kTuesday, 9 * kH, 12 * kH);
        Frame->DrawCalendar();
        Hover(Centre(Entry(0).Area));
        const QString shown = Main.Hover.value(1);
        EXPECT_TRUE(shown.startsWith(QStringLiteral(".."))) << shown;
        EXPECT_TRUE(name.endsWith(shown.mid(2))) << shown;
        EXPECT_LT(shown.length(), name.length());
        EXPECT_LE(QFontMetrics(Frame->font()).horizontalAdvance(shown), 200);
    }

    // ------------------------------------------------------------ year view

    TEST_F(FrameCalendarTest, YearViewClickGoesToThatDay)
    {
        Main.Show(_Year, QDate(2024, 6, 1));
        Frame->DrawCalendar();
        // Columns are days 1 to 31 and rows months 1 to 12, with the point a few pixels inside the
        // cell.
        auto dayPoint
            = [this](int day, int month) { return QPoint(Geo().ColumnX(day - 1) + 3, Geo().RowY(month - 1) + 5); };
        // 2024 is a leap year, so 29 February is a real day and the click goes there.
        QTest::mouseClick(Frame.get(), Qt::LeftButton, Qt::NoModifier, dayPoint(29, 2));
        EXPECT_EQ(Main.Gotos, QList<QDate> { QDate(2024, 2, 29) });
        Main.Gotos.clear();
        // 31 February, a click in the margin and a 7-pixel drag must all give no goto and no
        // error.
        QTest::mouseClick(Frame.get(), Qt::LeftButton, Qt::NoModifier, dayPoint(31, 2));
        QTest::mouseClick(Frame.get(), Qt::LeftButton, Qt::NoModifier, QPoint(Geo().LeftX - 5, Geo().RowY(1) + 5));
        Drag(dayPoint(5, 3), dayPoint(5, 3) + QPoint(4, 3)); // moved 7 pixels: no click
        EXPECT_TRUE(Main.Gotos.isEmpty());
        EXPECT_TRUE(Main.Errors.isEmpty());
    }

    TEST_F(FrameCalendarTest, YearViewHoverNamesTheDay)
    {
        Main.Show(_Year, QDate(2024, 6, 1));
        Add(QDate(2024, 2, 29), 9 * kH, 12 * kH);
        Frame->DrawCalendar();
        ASSERT_EQ(Frame->Browser().size(), 1u);
        // In the year view an entry sits at column day - 1 and row month - 1.
        EXPECT_EQ(Entry(0).Col, 28);
        EXPECT_EQ(Entry(0).Row, 1);
        Hover(Centre(Entry(0).Area));
        // In the year view, panel 3 puts the day before the times.
        EXPECT_EQ(Main.Hover.value(3), QStringLiteral("29.Feb 09:00 - 12:00 : work"));
        EXPECT_EQ(Frame->cursor().shape(), Qt::ArrowCursor); // no resizing in the year view
    }

} // namespace
} // namespace hl
