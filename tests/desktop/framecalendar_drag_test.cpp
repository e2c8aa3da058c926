// The calendar page driven with the mouse on a demo database: what a drag
// writes to the journal, and what it refuses.

#include "desktop/views/framecalendar.h"

#include "core/rights.h"
#include "desktop/views/period.h"
#include "framecalendar_fixture.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

namespace hl {
namespace {

    using test::FrameCalendarTest;
    using test::kH;
    using test::kThursday;
    using test::kToday;
    using test::kTuesday;
    using test::Pixels;
    using test::Row;

    // ------------------------------------------------------------ drags

    enum TAnchor { aTop, aMiddle, aBottom };

    // Each case presses on the Tuesday 09:00-12:00 entry at its top, middle or bottom, moves once
    // and releases. It then checks the journal rows, the fake editor's calls, that no error was
    // shown, and that the drag mode is back to _Off. The edge cases pin the resize zone: 5 pixels
    // inside an edge resizes, 6 pixels inside moves.
    TEST_F(FrameCalendarTest, MouseSequencesOnAnEntry)
    {
        // Tuesday 09:00-12:00 at 54.8 pixels an hour, quarter-hour steps.
        struct Case {
            const char* name;
            TAnchor anchor;
            // Pixels added to the anchor's y at the press; positive is downwards, so aBottom cases
            // use negative values to land inside the box.
            int pressOffset;
            int days; // columns to the right at release
            // Extra pixels added at release on top of the whole day columns.
            int dx, dy;
            // Modifiers sent with the press and with the release; the two Ctrl cases show that
            // only the release modifiers choose between copy and move.
            Qt::KeyboardModifiers atPress, atRelease;
            // Expected journal after release, as Row strings in the order Rows() returns them.
            QStringList rows;
            // Expected fake editor calls joined by '|'; empty when the editor must not open.
            QString editor;
        };
        const Qt::KeyboardModifiers none = Qt::NoModifier;
        const Qt::KeyboardModifiers ctrl = Qt::ControlModifier;
        // What a click on the entry passes to Mutate, as the fake editor formats it: person 1,
        // Tuesday, the unchanged 09:00-12:00, text "work", cost 2 and -1 last.
        const QString mutate = QStringLiteral("Mutate 1 2026-03-17 90000 120000 work 2 -1");
        // Worked number: 55 pixels is a little over one hour at 54.8 pixels an hour. Downwards
        // this gives 10:00-13:00, but upwards the expected row is 82500-112500, 08:15-11:15, only
        // 45 minutes earlier. Likewise 7 pixels down already gives a full quarter hour, while (3,
        // 3) still counts as a click.
        const Case cases[] = {
            { "5 below the top edge: resize the start", aTop, 5, 0, 0, -55, none, none,
                { Row(1, kTuesday, 8 * kH, 12 * kH) }, {} },
            { "6 below the top edge: move", aTop, 6, 0, 0, 55, none, none, { Row(1, kTuesday, 10 * kH, 13 * kH) }, {} },
            { "5 above the bottom edge: resize the end", aBottom, -5, 0, 0, 55, none, none,
                { Row(1, kTuesday, 9 * kH, 13 * kH) }, {} },
            { "6 above the bottom edge: move up", aBottom, -6, 0, 0, -55, none, none,
                { Row(1, kTuesday, 82500, 112500) }, {} },
            { "moved 6 pixels: a click opens the editor", aMiddle, 0, 0, 3, 3, none, none,
                { Row(1, kTuesday, 9 * kH, 12 * kH) }, mutate },
            { "moved 7 pixels: a quarter hour later", aMiddle, 0, 0, 0, 7, none, none,
                { Row(1, kTuesday, 92500, 122500) }, {} },
            { "to Thursday: moved by two days", aMiddle, 0, 2, 0, 0, none, none, { Row(1, kThursday, 9 * kH, 12 * kH) },
                {} },
            { "Ctrl at release: copied", aMiddle, 0, 2, 0, 0, none, ctrl,
                { Row(1, kTuesday, 9 * kH, 12 * kH), Row(1, kThursday, 9 * kH, 12 * kH) }, {} },
            { "Ctrl on the button press only: moved", aTop, 10, 1, 0, 0, ctrl, none,
                { Row(1, kTuesday.addDays(1), 9 * kH, 12 * kH) }, {} },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            // Each case starts from an empty journal with no errors or calls, then adds the single
            // entry.
            Reset();
            Add(kTuesday, 9 * kH, 12 * kH);
            // DrawCalendar reloads the journal, so Entry(0) is the entry just added.
            Frame->DrawCalendar();
            const TBox b = Entry(0).Area;
            // aTop and aBottom start on the box edge itself, and aMiddle on its vertical centre.
            const int y = c.anchor == aTop ? b.Top : c.anchor == aBottom ? b.Bottom : (b.Top + b.Bottom) / 2;
            const QPoint from(Centre(b).x(), y + c.pressOffset);
            // Geo().w is the width of one day column, so days counts whole columns: 2 takes
            // Tuesday to Thursday.
            const QPoint to = from + QPoint(static_cast<int>(c.days * Geo().w) + c.dx, c.dy);
            QTest::mousePress(Frame.get(), Qt::LeftButton, c.atPress, from);
            QTest::mouseMove(Frame.get(), to);
            QTest::mouseRelease(Frame.get(), Qt::LeftButton, c.atRelease, to);
            EXPECT_EQ(Rows(), c.rows);
            EXPECT_EQ(Editor.Calls.join(QLatin1Char('|')), c.editor);
            EXPECT_TRUE(Main.Errors.isEmpty()) << Main.Errors.join(QLatin1Char('|'));
            // Every sequence, the click included, must leave the frame out of drag mode.
            EXPECT_EQ(Frame->DragMode(), _Off);
        }
    }

    // Drags the Tuesday entry two columns right onto Thursday, where 10:00-11:00 is taken. Every
    // case expects both rows unchanged and the editor untouched; only the error list differs.
    TEST_F(FrameCalendarTest, OccupiedTimeWritesNothing)
    {
        struct Case {
            const char* name;
            Qt::KeyboardModifiers atRelease;
            // Worked number: 90 pixels below 09:00 at 54.8 pixels an hour is about 10:38, so the
            // release lands over Thursday's 10:00-11:00 box. 10 pixels is about 09:11, above that
            // box, yet the moved 09:00-12:00 would still overlap it.
            int pressBelowTop;
            QStringList errors;
        };
        const Case cases[] = {
            // 09:00-12:00 onto Thursday, where 10:00-11:00 is taken.
            { "copy", Qt::ControlModifier, 10, { calendartexts::TimeSpaceOccupied } },
            { "move", Qt::NoModifier, 10, { calendartexts::TimeSpaceOccupied } },
            // Released over the other entry: the no-drop cursor, nothing said.
            { "drop onto the other entry", Qt::NoModifier, 90, {} },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Reset();
            Add(kTuesday, 9 * kH, 12 * kH);
            Add(kThursday, 10 * kH, 11 * kH);
            Frame->DrawCalendar();
            const TBox b = Entry(0).Area;
            const QPoint from(Centre(b).x(), b.Top + c.pressBelowTop);
            Drag(from, from + QPoint(static_cast<int>(2 * Geo().w), 0), c.atRelease);
            EXPECT_EQ(Rows(), QStringList({ Row(1, kTuesday, 9 * kH, 12 * kH), Row(1, kThursday, 10 * kH, 11 * kH) }));
            EXPECT_EQ(Main.Errors, c.errors);
            EXPECT_TRUE(Editor.Calls.isEmpty());
        }
    }

    // Moves a one-hour entry past the shown start or end of the day and expects it to stop at the
    // boundary with its length kept.
    TEST_F(FrameCalendarTest, MovesKeepTheDurationAtTheEndsOfTheDay)
    {
        struct Case {
            const char* name;
            // Shown start and end of the day as fractions of a day, as the settings store them;
            // 10.0 / 24 is 10:00.
            double morning, evening;
            // Entry times in 1/10000 hour: 5000 is 00:30 and 225000 is 22:30.
            int start, end;
            int dy;
            QString row;
        };
        // The second row ends at 0, which Row prints as 24:00, so it expects 23:00-24:00 on the
        // same Tuesday. The first expects 00:00-01:00.
        const Case cases[] = {
            { "up an hour from 00:30", 0.0, 10.0 / 24, 5000, 15000, -60, Row(1, kTuesday, 0, 10000) },
            { "down an hour from 22:30", 14.0 / 24, 1.0, 225000, 235000, 60, Row(1, kTuesday, 230000, 0) },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Reset();
            // Set in every case, because Reset leaves settings as the previous case left them.
            Demo.Stores().Settings().MorningTime = c.morning;
            Demo.Stores().Settings().EveningTime = c.evening;
            Add(kTuesday, c.start, c.end);
            Frame->DrawCalendar();
            const TBox b = Entry(0).Area;
            // Pressed 6 pixels from the far edge, so the pointer stays in the day.
            const QPoint from(Centre(b).x(), c.dy < 0 ? b.Bottom - 6 : b.Top + 6);
            Drag(from, from + QPoint(0, c.dy));
            EXPECT_EQ(Rows(), QStringList { c.row });
            EXPECT_TRUE(Main.Errors.isEmpty()) << Main.Errors.join(QLatin1Char('|'));
        }
    }

    // With Main.Person 1, an entry of person 2 is foreign: without rtChangeAll in Main.Key, a
    // click, move, resize or copy shows NoPermission and opens nothing. The last two cases open
    // the editor, once for an own entry with no rights at all and once for a foreign entry with
    // the right.
    TEST_F(FrameCalendarTest, ForeignEntriesNeedTheRightToChangeAll)
    {
        struct Case {
            const char* name;
            // Rights bitmask put into Main.Key; 0 grants none.
            std::uint32_t key;
            // Person owning the entry; person 1 is the current user.
            int pers;
            TAnchor anchor;
            int days, dy;
            Qt::KeyboardModifiers atRelease;
            QStringList errors;
            QString editor;
        };
        // Rights are single bits numbered by the rt constants.
        const std::uint32_t all = 1u << rtChangeAll;
        const QString foreign = calendartexts::NoPermission;
        const Case cases[] = {
            { "click", 0, 2, aMiddle, 0, 0, Qt::NoModifier, { foreign }, {} },
            { "move", 0, 2, aMiddle, 1, 0, Qt::NoModifier, { foreign }, {} },
            { "resize", 0, 2, aBottom, 0, 40, Qt::NoModifier, { foreign }, {} },
            { "copy", 0, 2, aMiddle, 1, 0, Qt::ControlModifier, { foreign }, {} },
            { "own entry without the right", 0, 1, aMiddle, 0, 0, Qt::NoModifier, {},
                QStringLiteral("Mutate 1 2026-03-17 90000 120000 work 2 -1") },
            { "foreign entry with the right", all, 2, aMiddle, 0, 0, Qt::NoModifier, {},
                QStringLiteral("Mutate 2 2026-03-17 90000 120000 work 2 -1") },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Reset();
            Main.Key = c.key;
            Add(kTuesday, 9 * kH, 12 * kH, c.pers);
            Frame->DrawCalendar();
            const TBox b = Entry(0).Area;
            // 2 pixels above the bottom edge lies in the zone where a press resizes.
            const int y = c.anchor == aBottom ? b.Bottom - 2 : Centre(b).y();
            const QPoint from(Centre(b).x(), y);
            Drag(from, from + QPoint(static_cast<int>(c.days * Geo().w), c.dy), c.atRelease);
            // Even the cases that open the editor keep the row, since the fake editor only records
            // the call.
            EXPECT_EQ(Rows(), QStringList { Row(c.pers, kTuesday, 9 * kH, 12 * kH) });
            EXPECT_EQ(Main.Errors, c.errors);
            EXPECT_EQ(Editor.Calls.join(QLatin1Char('|')), c.editor);
        }
    }

    // IsBlockedOldEntry takes the entry's day and today's day as day numbers. The two 31 March
    // rows pin the boundary between the 7th and the 8th of the following month.
    TEST(CalendarLock, OldEntriesAreBlockedAfterAWeekOfTheNextMonth)
    {
        struct Case {
            QDate entry, today;
            bool blocked;
        };
        const Case cases[] = {
            { QDate(2026, 3, 31), QDate(2026, 4, 7), false },
            { QDate(2026, 3, 31), QDate(2026, 4, 8), true },
            { QDate(2026, 4, 1), QDate(2026, 4, 30), false }, // same month
            { QDate(2026, 3, 31), QDate(2026, 3, 20), false }, // future
            { QDate(2025, 12, 20), QDate(2026, 1, 5), true },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.entry.toString(Qt::ISODate) + QStringLiteral(" on ") + c.today.toString(Qt::ISODate));
            EXPECT_EQ(IsBlockedOldEntry(DateToDayNo(c.entry), DateToDayNo(c.today)), c.blocked);
        }
    }

    // Month view of March with the lock right. Moving or copying an own entry onto a grey February
    // day of the grid is refused with BlockedOldEntry and writes nothing. Moving within March, or
    // without the lock bit, goes through.
    TEST_F(FrameCalendarTest, LockedOldEntriesRefuseMovesToAndFromOldDays)
    {
        Frame->resize(1000, 1200);
        const QDate monday(2026, 3, 2);
        struct Case {
            const char* name;
            std::uint32_t key;
            QDate entry; // in the grid of March: Monday 23 February to Sunday 5 April
            int days; // grid days to move by
            Qt::KeyboardModifiers atRelease;
            QStringList rows;
            QStringList errors;
        };
        // Both bits; the last case keeps only rtChangeAll, and its move onto February goes
        // through.
        const std::uint32_t lock = (1u << rtChangeAll) | (1u << rtLockOldEntries);
        const QString blocked = calendartexts::BlockedOldEntry;
        const Case cases[] = {
            { "within March", lock, monday, 1, Qt::NoModifier, { Row(1, monday.addDays(1), 9 * kH, 12 * kH) }, {} },
            { "onto a February day", lock, monday, -3, Qt::NoModifier, { Row(1, monday, 9 * kH, 12 * kH) },
                { blocked } },
            { "copied onto a February day", lock, monday, -3, Qt::ControlModifier, { Row(1, monday, 9 * kH, 12 * kH) },
                { blocked } },
            { "onto a February day without the lock", 1u << rtChangeAll, monday, -3, Qt::NoModifier,
                { Row(1, monday.addDays(-3), 9 * kH, 12 * kH) }, {} },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Reset();
            Main.Key = c.key;
            // Month view of March, whose grid starts on Monday 23 February.
            Main.Show(_Month, kToday);
            Add(c.entry, 9 * kH, 12 * kH);
            Frame->DrawCalendar();
            const TBox b = Entry(0).Area;
            int col = 0;
            int row = 0;
            // Grid index of the target day. 2 March is column 0 of row 1, index 7; with days -3
            // that gives 4, Friday 27 February in row 0.
            const int index = Entry(0).Col + 7 * Entry(0).Row + c.days;
            // DayPosition turns the grid index back into a column and row.
            Geo().DayPosition(index, col, row);
            const QPoint from = Centre(b);
            // Keeps the pointer's offset inside the day cell, shifted by whole columns and by
            // hweek for each grid row.
            const QPoint to(Geo().ColumnX(col) + (from.x() - Geo().ColumnX(Entry(0).Col)),
                from.y() + (row - Entry(0).Row) * Geo().hweek);
            Drag(from, to, c.atRelease);
            EXPECT_EQ(Rows(), c.rows);
            EXPECT_EQ(Main.Errors, c.errors);
        }
        // An entry of February itself is locked as it stands.
        Reset();
        // From here the shown month is February, so the entry lies in the grid's own month rather
        // than on a grey day.
        Main.Key = lock;
        Main.Show(_Month, QDate(2026, 2, 1));
        Add(QDate(2026, 2, 10), 9 * kH, 12 * kH);
        Frame->DrawCalendar();
        const QPoint from = Centre(Entry(0).Area);
        // Even a one-day move within February is refused with BlockedOldEntry.
        Drag(from, from + QPoint(static_cast<int>(Geo().w), 0));
        EXPECT_EQ(Rows(), QStringList { Row(1, QDate(2026, 2, 10), 9 * kH, 12 * kH) });
        EXPECT_EQ(Main.Errors, QStringList { blocked });
    }

    // Person 70000 and cost 70001 are above 65535. The loaded entry must keep both ids, and a drag
    // must write them back whole with the new date.
    TEST_F(FrameCalendarTest, IdsAboveSixteenBitsStayWhole)
    {
        Db().exec(QStringLiteral("INSERT INTO Pers (PersID, FirstName, LastName, Style, SyncID) "
                                 "VALUES (70000, 'Wide', 'Id', 2, 'P70000')"));
        Db().exec(QStringLiteral("INSERT INTO Cost (CostId, CostName, Color, GroupID, SyncID) "
                                 "VALUES (70001, 'Far', 255, 0, 'C70001')"));
        Demo.Stores().Master().SetPersOrder();
        Add(kTuesday, 9 * kH, 12 * kH, 70000, 70001);
        Frame->DrawCalendar();
        ASSERT_EQ(Frame->Browser().size(), 1u);
        EXPECT_EQ(Entry(0).PId, 70000);
        EXPECT_EQ(Entry(0).CId, 70001);
        const QPoint from = Centre(Entry(0).Area);
        // A one-column move to Wednesday; exactly one journal row must remain, carrying both ids.
        Drag(from, from + QPoint(static_cast<int>(Geo().w), 0));
        TStatement st(Db(), QStringLiteral("SELECT PersId, CostId, ActDate FROM Journal"));
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.integer(0), 70000);
        EXPECT_EQ(st.integer(1), 70001);
        EXPECT_EQ(DayNoToQDate(st.integer(2)), kTuesday.addDays(1));
        EXPECT_FALSE(st.step());
    }

    // Presses on Tuesday's entry and moves, then deletes that row and redraws before the release.
    // The release must write nothing and leave drag mode _Off, so Thursday's row is the only one
    // left.
    TEST_F(FrameCalendarTest, AReloadDuringADragCancelsIt)
    {
        Add(kTuesday, 9 * kH, 12 * kH);
        Add(kThursday, 9 * kH, 12 * kH);
        Frame->DrawCalendar();
        const QPoint from = Centre(Entry(0).Area);
        const QPoint to = from + QPoint(static_cast<int>(Geo().w), 0);
        QTest::mousePress(Frame.get(), Qt::LeftButton, Qt::NoModifier, from);
        QTest::mouseMove(Frame.get(), to);
        // Bound to Tuesday's day number, the form in which ActDate is stored.
        Db().exec(QStringLiteral("DELETE FROM Journal WHERE ActDate = ?"), { DateToDayNo(kTuesday) });
        Frame->DrawCalendar(); // the Tuesday entry went away meanwhile
        QTest::mouseRelease(Frame.get(), Qt::LeftButton, Qt::NoModifier, to);
        EXPECT_EQ(Rows(), QStringList { Row(1, kThursday, 9 * kH, 12 * kH) });
        EXPECT_EQ(Frame->DragMode(), _Off);
    }

    // ------------------------------------------------------------ new entries

    TEST_F(FrameCalendarTest, DraggingOverFreeTimeOpensANewEntry)
    {
        // Thursday, 54.8 pixels an hour from 08:00 at y 35.
        enum TPress { pOwnColumn, pOtherColumn, pLeftMargin };
        struct Case {
            const char* name;
            // Where the press lands: person 1's or person 2's sub-column on Thursday, or 5 pixels
            // left of the grid.
            TPress press;
            bool ownTaken; // Thursday 09:00-12:00 of the user
            // fromHour counts hours after 08:00; the press sits 3 pixels below that hour's line.
            int fromHour, dx, dy;
            QString editor;
            QStringList errors;
        };
        // Worked number: 110 pixels is about two hours at 54.8 pixels an hour. So a drag down from
        // 10:00, or up from 12:00, both open 10:00-12:00 for person 1 on Thursday.
        const QString tenToTwelve = QStringLiteral("NewCalendar 1 2026-03-19 100000 120000");
        const Case cases[] = {
            { "downwards", pOwnColumn, false, 2, 0, 110, tenToTwelve, {} },
            { "upwards", pOwnColumn, false, 4, 0, -110, tenToTwelve, {} },
            { "beside the other person's entry", pOwnColumn, false, 6, 0, 110,
                QStringLiteral("NewCalendar 1 2026-03-19 140000 160000"), {} },
            { "too short", pOwnColumn, false, 2, 7, 0, {}, {} },
            { "from the left margin", pLeftMargin, false, 2, 0, 110, {}, {} },
            { "a click on free time", pOwnColumn, false, 2, 0, 0, {}, { calendartexts::NoEntrySelected } },
            { "own column taken", pOtherColumn, true, 2, 0, 110, {}, { calendartexts::TimeSpaceOccupied } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Reset();
            // Person 2 holds 14:00-16:00 in every case; the third case shows it does not stop
            // person 1's new entry at the same time.
            Add(kThursday, 14 * kH, 16 * kH, 2);
            if (c.ownTaken)
                Add(kThursday, 9 * kH, 12 * kH, 1);
            Frame->DrawCalendar();
            // PersonColumnCentre(3, person) is the middle of that person's sub-column on day 3 of
            // the week, Thursday.
            const int x = c.press == pOwnColumn ? Geo().PersonColumnCentre(3, 1)
                : c.press == pOtherColumn       ? Geo().PersonColumnCentre(3, 2)
                                                : Geo().LeftX - 5;
            const QPoint from(x, Geo().TopY + static_cast<int>(c.fromHour * Geo().h) + 3);
            Drag(from, from + QPoint(c.dx, c.dy));
            EXPECT_EQ(Editor.Calls.join(QLatin1Char('|')), c.editor);
            // The last case presses in person 2's column, yet TimeSpaceOccupied comes from person
            // 1's own 09:00-12:00. A drag of only 7 pixels, or one from the margin, opens nothing
            // and says nothing.
            EXPECT_EQ(Main.Errors, c.errors);
        }
    }

    // Month grid of March: a drag over grey Tuesday 24 February opens nothing and shows no error.
    // The same drag one row lower, on 3 March, opens a new entry for person 1.
    TEST_F(FrameCalendarTest, NoNewEntryOnTheGreyDaysOfTheMonthGrid)
    {
        Main.Show(_Month, kToday);
        Frame->resize(1000, 1200);
        Frame->DrawCalendar();
        // Tuesday 24 February, before the month shown.
        const QPoint from(Geo().PersonColumnCentre(1, 1), Geo().RowY(0) + static_cast<int>(2 * Geo().h));
        Drag(from, from + QPoint(0, static_cast<int>(3 * Geo().h)));
        EXPECT_TRUE(Editor.Calls.isEmpty());
        EXPECT_TRUE(Main.Errors.isEmpty());
        // The same on Tuesday 3 March opens the editor.
        const QPoint march = from + QPoint(0, Geo().hweek);
        // hweek is the height of one grid week, so this point is the same weekday a week later, 3
        // March.
        Drag(march, march + QPoint(0, static_cast<int>(3 * Geo().h)));
        ASSERT_EQ(Editor.Calls.size(), 1);
        EXPECT_TRUE(Editor.Calls.first().startsWith(QStringLiteral("NewCalendar 1 2026-03-03 ")));
    }

    // ------------------------------------------------------------ drag feedback

    TEST_F(FrameCalendarTest, DragFeedbackInTheStatusBar)
    {
        // Each case presses on the Tuesday entry, optionally holds Ctrl through CtrlPressKey, and
        // moves once. It checks the last SimpleStatusText, the cursor and the silver rubber band,
        // then releases back at the press point and expects the status empty and the band gone.
        struct Case {
            const char* name;
            TAnchor anchor;
            int pressOffset;
            int days, dy;
            bool ctrl;
            // "Move" or "Copy" for the middle, "Increase" or "Decrease" for an edge, then the
            // change. A 4-pixel move leaves "Move entry " with nothing after it.
            QString status;
        };
        // Worked number: 18 pixels is about 20 minutes at 54.8 pixels an hour and shows as 0:15,
        // while 55 pixels up shows as -0:45.
        const Case cases[] = {
            { "down an hour", aMiddle, 0, 0, 55, false, QStringLiteral("Move entry by 1:00") },
            { "up", aMiddle, 0, 0, -55, false, QStringLiteral("Move entry by -0:45") },
            { "not at all", aMiddle, 0, 0, 4, false, QStringLiteral("Move entry ") },
            { "two days", aMiddle, 0, 2, 0, false, QStringLiteral("Move entry by 2 day(s)") },
            { "a day back, Ctrl held", aMiddle, 0, -1, 0, true, QStringLiteral("Copy entry by -1 day(s)") },
            { "bottom edge down", aBottom, -2, 0, 55, false, QStringLiteral("Increase entry by 1:00") },
            { "top edge in", aTop, 2, 0, 18, false, QStringLiteral("Decrease entry by 0:15") },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            Reset();
            Add(kTuesday, 9 * kH, 12 * kH);
            Frame->DrawCalendar();
            QSignalSpy spy(Frame.get(), &TFrameCalendar::SimpleStatusText);
            const QColor silver(192, 192, 192);
            // Silver pixels already on screen, so the rubber band is measured as a difference.
            const int before = Pixels(Screen(), silver);
            const TBox b = Entry(0).Area;
            const int y = c.anchor == aTop ? b.Top : c.anchor == aBottom ? b.Bottom : Centre(b).y();
            const QPoint from(Centre(b).x(), y + c.pressOffset);
            const QPoint to = from + QPoint(static_cast<int>(c.days * Geo().w), c.dy);
            QTest::mousePress(Frame.get(), Qt::LeftButton, Qt::NoModifier, from);
            // Ctrl is handed to the frame after the press, while the button is held.
            Frame->CtrlPressKey(c.ctrl);
            QTest::mouseMove(Frame.get(), to);
            ASSERT_FALSE(spy.isEmpty());
            EXPECT_EQ(spy.last().first().toString(), c.status);
            EXPECT_EQ(Frame->cursor().shape(),
                c.anchor == aMiddle ? (c.ctrl ? Qt::DragCopyCursor : Qt::DragMoveCursor) : Qt::SizeVerCursor);
            // The rubber band: silver hatch while dragging, gone after.
            EXPECT_GT(Pixels(Screen(), silver), before + 50);
            Frame->CtrlPressKey(false);
            // Released at the press point, not at the move target.
            QTest::mouseRelease(Frame.get(), Qt::LeftButton, Qt::NoModifier, from);
            EXPECT_TRUE(spy.last().first().toString().isEmpty());
            // The silver count must return exactly to its value before the press.
            EXPECT_EQ(Pixels(Screen(), silver), before);
        }
    }

} // namespace
} // namespace hl
