// The working-hours view: its layout per mode, the bars and target lines of
// the period, the grid's figures and balances, and the hover panels.

#include "core/rights.h"
#include "core/targettime.h"
#include "desktop/views/analysegeometry.h"
#include "desktop/views/frameanalyse.h"
#include "formmain_fixture.h"

#include <QAction>
#include <QCoreApplication>
#include <QLabel>
#include <QSplitter>
#include <QStatusBar>
#include <QTableView>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    // One hour in the journal's time unit: Put multiplies the start hour and the end hour by it,
    // and the tests turn expected hours into stored times with it.
    constexpr int H = 10000;

    // Every case uses a 1000x600 box at scale 1, with 10 hours and 3 persons. The box height
    // divided by Hours gives h: 548 / 10 = 54.8 for day and week, and 77 / 10 = 7.7 for a month of
    // five weeks. Day 1's left edge is LeftX plus w: 50 + 130 = 180 in week mode.
    TEST(AnalyseGeometry, LayoutPerModeAt1000x600)
    {
        struct Case {
            const char* Name;
            TAnalyseMode Mode;
            int Rows;
            bool Leap;
            int NoWeek, NoDay, TopY, hweek;
            double w, h;
            // Day 1's left edge, the box, the dotted lines (count and first),
            // the hour labels at a 15-pixel font (count, first top), dates shown.
            int DayX1, BoxW, BoxH, Dotted, FirstDotted, Labels, FirstLabelY;
            bool Dates;
        };
        // Day and week have h = 54.8, which is above 20, so they get three dotted quarter lines
        // per hour (30 in all), the first at int(54.8 / 4) = 13. They get eleven labels, from 0 to
        // 10, the first at TopY 35 less half the 15-pixel font, which is 28. A month with h = 7.7
        // gets no dotted lines and six thinned labels. Year mode gets neither.
        const Case cases[] = {
            { "day", TAnalyseMode::Day, 1, false, 0, 0, 35, 548, 930.0, 54.8, 980, 883, 548, 30, 13, 11, 28, true },
            { "week", TAnalyseMode::Week, 1, false, 0, 6, 35, 548, 130.0, 54.8, 180, 123, 548, 30, 13, 11, 28, true },
            { "month of five weeks", TAnalyseMode::Month, 5, false, 4, 6, 35, 110, 130.0, 7.7, 180, 123, 77, 0, -1, 6,
                28, true },
            { "year", TAnalyseMode::Year, 1, false, -1, 365, 20, 46, 910.0 / 31, 0.9 * 46 / 10, 79, 27, 41, 0, -1, 0, 0,
                false },
            { "leap year", TAnalyseMode::Year, 1, true, -1, 366, 20, 46, 910.0 / 31, 0.9 * 46 / 10, 79, 27, 41, 0, -1,
                0, 0, false },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Name);
            TAnalyseInput in;
            in.Width = 1000;
            in.Height = 600;
            in.Scale = 1.0;
            in.TimeFormatChars = 5;
            in.Mode = c.Mode;
            in.Rows = c.Rows;
            in.LeapYear = c.Leap;
            in.Hours = 10;
            in.Persons = 3;
            // The geometry is built once from the input. Each expectation below reads a field or a
            // method of that one object.
            const TAnalyseGeometry g(in);
            EXPECT_EQ(g.LeftX, 50);
            EXPECT_EQ(g.NoWeek, c.NoWeek);
            EXPECT_EQ(g.NoDay, c.NoDay);
            EXPECT_EQ(g.TopY, c.TopY);
            EXPECT_EQ(g.hweek, c.hweek);
            EXPECT_NEAR(g.w, c.w, 1e-9);
            EXPECT_NEAR(g.h, c.h, 1e-9);
            // Noxx follows Persons here, because AnalyseOne is not set.
            EXPECT_EQ(g.Noxx, 3);
            EXPECT_EQ(g.DayX(1), c.DayX1);
            EXPECT_EQ(g.BoxWidth(), c.BoxW);
            EXPECT_EQ(g.BoxHeight(), c.BoxH);
            const std::vector<int> dotted = g.DottedLines();
            EXPECT_EQ(static_cast<int>(dotted.size()), c.Dotted);
            EXPECT_EQ(dotted.empty() ? -1 : dotted.front(), c.FirstDotted);
            const auto labels = g.HourLabels(0, 15);
            EXPECT_EQ(static_cast<int>(labels.size()), c.Labels);
            if (!labels.empty()) {
                EXPECT_EQ(labels.front().Index, 0);
                EXPECT_EQ(labels.front().Y, c.FirstLabelY);
                EXPECT_EQ(labels.back().Index, 10);
            }
            EXPECT_EQ(g.ShowsDates(0, 15), c.Dates);
        }
        // Year mode: month names beside their rows, day numbers above the
        // first and below the last row, day 31 at the right end.
        TAnalyseInput year;
        year.Width = 1000;
        year.Height = 600;
        year.Mode = TAnalyseMode::Year;
        year.Hours = 10;
        const TAnalyseGeometry y(year);
        // Month rows step by hweek: 36 + 11 * 46 = 542 for December. Day 30 sits at 50 + int(30 *
        // 910 / 31) = 930.
        EXPECT_EQ(y.MonthLabelY(0), 36);
        EXPECT_EQ(y.MonthLabelY(11), 542);
        EXPECT_EQ(y.DayNumbersTopY(), 0);
        EXPECT_EQ(y.DayNumbersBottomY(), 577);
        EXPECT_EQ(y.DayX(30), 930);

        // With AnalyseOne set, Noxx is 1 even though Persons says 5.
        TAnalyseInput one;
        one.Persons = 5;
        one.AnalyseOne = true;
        EXPECT_EQ(TAnalyseGeometry(one).Noxx, 1);
    }

    TEST(AnalyseGeometry, HourLabelsThinOutWithTheHourHeight)
    {
        // Six weeks of 24 hours in 300 pixels: an hour is 1.09 pixels high.
        TAnalyseInput in;
        in.Width = 1000;
        in.Height = 300;
        in.Mode = TAnalyseMode::Month;
        in.Rows = 6;
        in.Hours = 24;
        // Six week rows share 300 pixels at 42 pixels each. The box's 24 hours take 26.25 of those
        // pixels, so h = 26.25 / 24 = 1.09375.
        const TAnalyseGeometry g(in);
        ASSERT_EQ(g.hweek, 42);
        ASSERT_NEAR(g.h, 1.09375, 1e-9);
        EXPECT_TRUE(g.DottedLines().empty());
        // Font of 15: only the first and the last label, the last 2 pixels up.
        const auto two = g.HourLabels(1, 15);
        ASSERT_EQ(two.size(), 2u);
        EXPECT_EQ(two[0].Index, 0);
        EXPECT_EQ(two[0].Y, g.RowTop(1) - 7);
        EXPECT_EQ(two[1].Index, 24);
        // The last label is placed by the 26-pixel box height rather than by 24 * h. It is shifted
        // up by half the font (7) and by 2 more pixels.
        EXPECT_EQ(two[1].Y, g.RowTop(1) + 26 - 7 - 2);
        // A row not higher than twice the font: none.
        EXPECT_TRUE(g.HourLabels(1, 21).empty());
        // Dates only in the first row of rows lower than four fonts.
        EXPECT_TRUE(g.ShowsDates(0, 15));
        // Row 1 shows dates only when 42 reaches four fonts: at font 15 it needs 60 and fails, at
        // font 10 it needs 40 and passes.
        EXPECT_FALSE(g.ShowsDates(1, 15));
        EXPECT_TRUE(g.ShowsDates(1, 10));
        // Half hours between 10 and 20 pixels an hour.
        in.Height = 1200;
        in.Rows = 1;
        in.Hours = 60;
        // One row of 60 hours in 1200 pixels puts h between 10 and 20, so there is one dotted
        // half-hour line per hour. The second of them lies at 1.5 h, which puts the first at 0.5
        // h.
        const TAnalyseGeometry half(in);
        ASSERT_GT(half.h, 10);
        ASSERT_LE(half.h, 20);
        ASSERT_EQ(half.DottedLines().size(), 60u);
        EXPECT_EQ(half.DottedLines()[1], static_cast<int>(1.5 * half.h));
    }

    // Builds the main form from TMainFixture and opens the working-hours page. Entries written
    // with Put before Start appear in the first drawing. Entries written after it need another
    // DrawCalendar(true).
    class FrameAnalyse : public ::testing::Test {
    protected:
        // Logs in as SERVICE with the given rights key and sizes the window to 1024x700. It then
        // opens the week of 25 March 2026 on the working-hours page. The day must be chosen before
        // SwitchMode, so that the week is the one around it.
        void Start(std::uint32_t key)
        {
            m = &f.Create();
            m->SetUser(QStringLiteral("SERVICE"), key, 1, true);
            m->resize(1024, 700);
            m->show();
            m->GotoDay(QDate(2026, 3, 25)); // a day ...
            m->SwitchMode(_Week); // ... and its week
            m->ActivatePage(pgWorkingHours);
            frame = m->FrameAnalyse();
            ASSERT_NE(frame, nullptr);
            frame->DrawCalendar(true);
        }
        // Inserts a journal entry for a person and a cost centre, lasting hours whole hours from
        // start o'clock on the given day. The assertion fails the test if the insert is refused.
        void Put(int pers, int cost, const QDate& day, int start, int hours)
        {
            ASSERT_TRUE(f.Demo.Stores().Journal().InsertInJournal(pers, cost, DateToDayNo(day), start * H,
                (start + hours) * H, QStringLiteral("x"), QString(), -1, uaNone));
        }
        // Returns an empty string when no label has that object name. A missing panel therefore
        // reads the same as an empty one.
        QString Label(const char* name)
        {
            auto* l = m->findChild<QLabel*>(QString::fromLatin1(name));
            return l ? l->text() : QString();
        }

        TMainFixture f;
        TFormMain* m = nullptr;
        // Both pointers are set only by Start. They stay null until it has run.
        TFrameAnalyse* frame = nullptr;
    };

    TEST_F(FrameAnalyse, BarsCountOnlyWorkAndOverlongDaysStartAtTheTop)
    {
        // Tuesday: person 1 only on the holiday cost centre (attribute 1).
        Put(1, 1, QDate(2026, 3, 24), 8, 4);
        // Cost centre 2 gets attribute 3 before its entry is written. Neither of Tuesday's entries
        // may produce a bar, so Browser ends up holding Wednesday's bar alone.
        f.Demo.DM().Db().exec(QStringLiteral("UPDATE Cost SET Attrib = 3 WHERE CostId = 2"));
        Put(1, 2, QDate(2026, 3, 24), 13, 2);
        Start(kAllRights);
        const int hours = frame->Geometry().Hours;
        // Wednesday: person 2 longer than the day.
        Put(2, 4, QDate(2026, 3, 25), 0, hours + 2);
        frame->DrawCalendar(true);

        const int tuesday = DateToDayNo(QDate(2026, 3, 24));
        const int wednesday = DateToDayNo(QDate(2026, 3, 25));
        ASSERT_EQ(frame->Browser().size(), 1u);
        const TAnalyseBar& bar = frame->Browser()[0];
        EXPECT_EQ(bar.ActDate, wednesday);
        EXPECT_EQ(bar.Rect.top(), frame->Geometry().RowTop(0));
        EXPECT_EQ(bar.Ist, (hours + 2) * H);

        // Tuesday keeps its target lines, drawn red.
        const TAnalyseTarget* target = nullptr;
        // Targets keep the day as an offset from the period's StartDay. The column is the one
        // PersOrder gives at index 1.
        for (const TAnalyseTarget& t : frame->Targets())
            if (t.Day == tuesday - m->StartDay() && t.Column == f.Demo.Stores().Master().PersOrder()[1])
                target = &t;
        ASSERT_NE(target, nullptr);
        EXPECT_GT(target->Soll, 0);
        const QLine line = frame->Geometry().TargetLine(target->Row, target->Day, target->Column, target->Soll);
        const QImage shot = frame->PaintBox()->grab().toImage();
        // The line must be red at its centre and one pixel below, so it is at least two pixels
        // thick.
        EXPECT_EQ(shot.pixelColor(line.center()), QColor(Qt::red));
        EXPECT_EQ(shot.pixelColor(line.center() + QPoint(0, 1)), QColor(Qt::red));
    }

    TEST_F(FrameAnalyse, GridFiguresBalancesAndTotal)
    {
        // Person 2's balance date lies after the period, which gives the "<<<<" text. Person 1 has
        // no balance date and gets "####".
        f.Demo.DM().Db().exec(QStringLiteral("UPDATE Pers SET SaldoDate = %1, SaldoTime = 0 WHERE PersID = 2")
                                  .arg(DateToDayNo(QDate(2027, 1, 1))));
        Put(1, 4, QDate(2026, 3, 24), 8, 4);
        Start(kAllRights);
        const auto& rows = frame->GridRows();
        // Two person rows plus the Total row.
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].Name, QStringLiteral("Marek Holtby"));
        EXPECT_EQ(rows[0].Actual, Time100MinToStr(false, 4 * H));
        EXPECT_EQ(rows[0].Balance, QStringLiteral("     ####"));
        EXPECT_EQ(rows[1].Balance, QStringLiteral("     <<<<"));
        EXPECT_EQ(rows[2].Name, QStringLiteral("Total"));
        EXPECT_FALSE(rows[2].Target.isEmpty());
        // The column headers are padded on the left to a width of nine characters.
        EXPECT_EQ(frame->Grid()->model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("   Actual"));
        EXPECT_EQ(frame->Grid()->model()->headerData(4, Qt::Horizontal).toString(), QStringLiteral("  Balance"));
        // The splitter handle stays visible while more than one person is listed.
        EXPECT_FALSE(frame->Splitter()->handle(1)->isHidden());
    }

    // "     ####" is the text for a person without a balance date (the demo's
    // persons have none), not a figure cut off: the column holds it, and a
    // large carried-forward balance, whole.
    TEST_F(FrameAnalyse, TheBalanceColumnHoldsItsTextsWhole)
    {
        // Person 2 carries -9999 hours from 1 January 2026. The target time from then up to the
        // period's end lowers this to -10426:30, which is the widest balance text the grid has to
        // hold.
        f.Demo.DM().Db().exec(QStringLiteral("UPDATE Pers SET SaldoDate = %1, SaldoTime = %2 WHERE PersID = 2")
                                  .arg(DateToDayNo(QDate(2026, 1, 1)))
                                  .arg(-9999LL * H));
        Start(kAllRights);
        const auto& rows = frame->GridRows();
        ASSERT_EQ(rows.size(), 3u);
        EXPECT_EQ(rows[0].Balance, QStringLiteral("     ####"));
        // -9999 hours carried from 1 January, less the target time since.
        EXPECT_EQ(rows[1].Balance, QStringLiteral("-10426:30"));
        const QFontMetrics metrics = frame->Grid()->fontMetrics();
        // The fit is measured with the grid's own font against column 4, the Balance column.
        for (const auto& row : rows)
            EXPECT_LT(metrics.horizontalAdvance(row.Balance), frame->Grid()->columnWidth(4))
                << row.Balance.toStdString();
    }

    TEST_F(FrameAnalyse, OwnHoursOnlyShowOneRowWithoutTotal)
    {
        Put(1, 4, QDate(2026, 3, 24), 8, 4);
        Put(2, 4, QDate(2026, 3, 24), 8, 4);
        // Setting the rtWorkingHoursAll bit on top of kAllRights leaves only one row: no Total
        // row, one column of bars, and a hidden splitter handle. Person 2's entry on Tuesday then
        // produces no bar.
        Start(kAllRights | (1u << rtWorkingHoursAll));
        ASSERT_EQ(frame->GridRows().size(), 1u);
        EXPECT_EQ(frame->GridRows()[0].Name, QStringLiteral("Marek Holtby"));
        EXPECT_EQ(frame->Geometry().Noxx, 1);
        ASSERT_EQ(frame->Browser().size(), 1u);
        EXPECT_TRUE(frame->Splitter()->handle(1)->isHidden());
    }

    TEST_F(FrameAnalyse, AHoveredBarFillsTheStatusPanels)
    {
        Put(2, 4, QDate(2026, 3, 24), 8, 4);
        Start(kAllRights);
        ASSERT_EQ(frame->Browser().size(), 1u);
        const TAnalyseBar& bar = frame->Browser()[0];
        // A refusal in bold stands in the status bar: the bar's panels replace it.
        m->ShowErrorStatus(QStringLiteral("refused"));
        QCoreApplication::processEvents(); // the refusal arrives queued
        ASSERT_TRUE(m->statusBar()->font().bold());
        ASSERT_FALSE(m->statusBar()->currentMessage().isEmpty());
        // Found gives the index of the bar under the point in Browser. Hovering over it clears the
        // error message and its bold font, then fills panel 2 with the name and panel 3 with Ist,
        // Soll and Diff.
        frame->Hover(bar.Rect.center());
        EXPECT_EQ(frame->Found(), 0);
        EXPECT_TRUE(m->statusBar()->currentMessage().isEmpty());
        EXPECT_FALSE(m->statusBar()->font().bold());
        EXPECT_EQ(Label("StatusPanel2"), QStringLiteral("Ivo Brandel"));
        EXPECT_TRUE(Label("StatusPanel3").startsWith(QStringLiteral("Ist: ")));
        EXPECT_TRUE(Label("StatusPanel3").contains(QStringLiteral("  Soll: ")));
        EXPECT_TRUE(Label("StatusPanel3").contains(QStringLiteral("  Diff: ")));
        EXPECT_FALSE(Label("StatusPanel1").isEmpty());
        // A point outside every bar sets Found to -1 and empties panel 3.
        frame->Hover(QPoint(1, 1));
        EXPECT_EQ(frame->Found(), -1);
        EXPECT_TRUE(Label("StatusPanel3").isEmpty());
    }

    // Counts the pixels of a colour along a row of the image from x1 to x2.
    int CountOnRow(const QImage& image, int y, int x1, int x2, const QColor& colour)
    {
        int n = 0;
        for (int x = x1; x <= x2; ++x)
            n += image.pixelColor(x, y) == colour ? 1 : 0;
        return n;
    }

    TEST_F(FrameAnalyse, HourLinesAreSolidAndQuarterHoursDotted)
    {
        Start(kAllRights);
        const TAnalyseGeometry& g = frame->Geometry();
        // The check stops the test early when h is 20 or less, because quarter-hour lines would
        // not be drawn.
        ASSERT_GT(g.h, 20) << "the week at this size has room for quarter hours";
        // Saturday 28 March: no target, no bar; after today, so light red lines.
        const int saturday = 5;
        const QImage shot = frame->PaintBox()->grab().toImage();
        // The span starts 3 pixels in from each side of the box.
        const int left = g.DayX(saturday) + 3;
        const int right = g.DayX(saturday) + g.BoxWidth() - 1 - 3;
        const int span = right - left + 1;
        const QColor line(255, 176, 176);
        // The last hour of the box, below the date written at its top.
        const int last = g.Hours - 1;
        const int hourY = g.RowTop(0) + static_cast<int>(last * g.h);
        // The solid hour line covers every pixel of the span.
        EXPECT_EQ(CountOnRow(shot, hourY, left, right, line), span);
        const std::vector<int> dotted = g.DottedLines();
        ASSERT_EQ(dotted.size(), static_cast<size_t>(3 * g.Hours));
        for (int k = 0; k < 3; ++k) {
            SCOPED_TRACE(k);
            // The three quarter lines of the last hour come at indices 3 * last to 3 * last + 2.
            // Each must cover between a fifth and four fifths of the span, which shows it is
            // dotted: neither missing nor solid.
            const int y = g.RowTop(0) + dotted[static_cast<size_t>(3 * last + k)];
            EXPECT_GT(y, hourY);
            const int n = CountOnRow(shot, y, left, right, line);
            EXPECT_GT(n, span / 5);
            EXPECT_LT(n, span * 4 / 5);
        }
        // Between the lines the box keeps its fill.
        EXPECT_EQ(CountOnRow(shot, hourY + 2, left, right, QColor(192, 160, 160)), span);
    }

    TEST_F(FrameAnalyse, YearModeNamesTheMonthsAndNumbersTheDays)
    {
        Start(kAllRights);
        m->SwitchMode(_Year);
        frame->DrawCalendar(true);
        const TAnalyseGeometry& g = frame->Geometry();
        ASSERT_TRUE(g.Year);
        const QImage shot = frame->PaintBox()->grab().toImage();
        const QColor ink(80, 80, 80);
        // Each probe rectangle is one font height tall.
        const int f = frame->PaintBox()->fontMetrics().height();
        // Counts the ink pixels inside a rectangle, clipped to the image so that rectangles at the
        // margins stay in range.
        const auto inked = [&](const QRect& r) {
            int n = 0;
            for (int y = std::max(0, r.top()); y <= r.bottom() && y < shot.height(); ++y)
                n += CountOnRow(shot, y, std::max(0, r.left()), std::min(shot.width() - 1, r.right()), ink);
            return n;
        };
        // The first and the last day column carry numbers both above the top row and below the
        // bottom row.
        for (const int day : { 0, 30 }) {
            SCOPED_TRACE(day);
            EXPECT_GT(inked(QRect(g.DayX(day), g.DayNumbersTopY() - 1, g.BoxWidth(), f)), 0);
            EXPECT_GT(inked(QRect(g.DayX(day), g.DayNumbersBottomY() - 1, g.BoxWidth(), f)), 0);
        }
        for (const int month : { 0, 11 }) {
            SCOPED_TRACE(month);
            EXPECT_GT(inked(QRect(0, g.MonthLabelY(month) - 1, g.LeftX - 10, f)), 0);
            // The month names are written in the left margin and again at the right edge, 14
            // pixels in from the start of the right-hand margin.
            EXPECT_GT(inked(QRect(frame->PaintBox()->width() - g.LeftX + 14, g.MonthLabelY(month) - 1, g.LeftX, f)), 0);
        }
        // No hour labels in year mode: the left margin between the month names stays clear.
        EXPECT_EQ(
            inked(QRect(0, g.MonthLabelY(0) + f + 2, g.LeftX - 12, g.MonthLabelY(1) - g.MonthLabelY(0) - f - 4)), 0);
    }

    TEST_F(FrameAnalyse, BalanceBeforeThePeriodCarriesTheDaysUpToItsEnd)
    {
        const int saldoDate = DateToDayNo(QDate(2026, 2, 2));
        f.Demo.DM().Db().exec(
            QStringLiteral("UPDATE Pers SET SaldoDate = %1, SaldoTime = 123400 WHERE PersID = 1").arg(saldoDate));
        Put(1, 4, QDate(2026, 2, 10), 8, 3); // before the period
        Put(1, 4, QDate(2026, 3, 24), 8, 5); // in it
        Start(kAllRights);
        TTargetTime& targets = f.Demo.Stores().TargetTime();
        // The balance is the stored 123400 plus Ist minus Soll from the balance date up to the
        // period's last day. The February entry counts as well as the March one.
        const long long expected
            = 123400 + targets.GetIstSum(1, saldoDate, m->LastDay()) - targets.GetSollSum(1, saldoDate, m->LastDay());
        ASSERT_FALSE(frame->GridRows().empty());
        EXPECT_EQ(frame->GridRows()[0].Balance, Time100MinToStr(false, expected));
        // A balance date inside the period.
        const int inPeriod = DateToDayNo(QDate(2026, 3, 24));
        f.Demo.DM().Db().exec(QStringLiteral("UPDATE Pers SET SaldoDate = %1 WHERE PersID = 1").arg(inPeriod));
        // The balance date is changed in the database, so the grid has to be recomputed before it
        // reflects the change.
        frame->DrawCalendar(true);
        EXPECT_EQ(frame->GridRows()[0].Balance,
            Time100MinToStr(false,
                123400 + targets.GetIstSum(1, inPeriod, m->LastDay()) - targets.GetSollSum(1, inPeriod, m->LastDay())));
    }

    TEST_F(FrameAnalyse, CopyItemsWaitForTheirHandlersAndTimeFormatSwitches)
    {
        Start(kAllRights);
        // The grid shows the frame's own model.
        EXPECT_EQ(frame->GridModel(), frame->Grid()->model());
        ASSERT_NE(frame->CopyGridAction(), nullptr);
        // Both copy actions stay disabled until handlers are supplied.
        EXPECT_FALSE(frame->CopyGridAction()->isEnabled());
        EXPECT_FALSE(frame->CopyViewAction()->isEnabled());
        EXPECT_EQ(frame->CopyGridAction()->text(), QStringLiteral("Copy to clipboard"));
        QStringList copied;
        frame->SetCopyHandlers([&] { copied << QStringLiteral("grid"); }, [&] { copied << QStringLiteral("view"); });
        EXPECT_TRUE(frame->CopyGridAction()->isEnabled());
        EXPECT_TRUE(frame->CopyViewAction()->isEnabled());
        frame->CopyViewAction()->trigger();
        frame->CopyGridAction()->trigger();
        // Each action calls only its own handler, in the order the actions were triggered.
        EXPECT_EQ(copied, (QStringList { QStringLiteral("view"), QStringLiteral("grid") }));
        // A null grid handler disables the grid action again.
        frame->SetCopyHandlers(nullptr, [] {});
        EXPECT_FALSE(frame->CopyGridAction()->isEnabled());

        // "Hour.Hundredth of Hour" of the view's menu switches the program's time format.
        Put(1, 4, QDate(2026, 3, 24), 8, 4);
        frame->DrawCalendar(true);
        QAction* hundredth = nullptr;
        // The time-format action is found by its text among the paint box's actions.
        for (QAction* a : frame->PaintBox()->findChildren<QAction*>())
            if (a->text() == QStringLiteral("Hour.Hundredth of Hour"))
                hundredth = a;
        ASSERT_NE(hundredth, nullptr);
        hundredth->trigger();
        EXPECT_TRUE(f.Demo.DM().UseIndustrieMinutes);
        // The grid's Actual text switches to the hundredth-hour format without a further
        // DrawCalendar call.
        EXPECT_EQ(frame->GridRows()[0].Actual, Time100MinToStr(true, 4 * H));
    }

} // namespace
} // namespace hl::test
