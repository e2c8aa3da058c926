/*
 * Tests TPeriod, which turns a date and a mode (day, week, month, year) into a first day, an
 * exclusive last day, a grid start day and a row count. It also covers stepping with Next and
 * Prior, switching modes with remembered weeks and months, ISO week numbers, header texts under
 * the pinned en_US locale, and how the main window keeps Goto Date and stepping within the years
 * 1900 to 9998.
 */
#include "desktop/views/period.h"

#include "desktop/mainwindow/formmain_gotodate.h"
#include "formmain_fixture.h"

#include <QAction>
#include <QDateEdit>
#include <QTest>

#include <gtest/gtest.h>

namespace hl {
namespace {

    // The mode and first day must be set before CalcPeriod, which works out the derived fields
    // from them.
    TPeriod InMode(TPeriodMode mode, const QDate& day)
    {
        TPeriod p(day);
        p.Mode = mode;
        p.SetFirstDay(day);
        p.CalcPeriod();
        return p;
    }

    TEST(Period, MonthRows)
    {
        struct Case {
            QDate day;
            int rows;
            QDate start;
        };
        // A month grid starts on the Monday on or before the 1st. For example, 1 Aug 2021 is a
        // Sunday, so the grid starts on 26 Jul and needs 6 rows to reach 31 Aug. 1 Apr 2026 is a
        // Wednesday, so the grid starts on 30 Mar and 5 rows reach 30 Apr.
        const Case cases[] = {
            { QDate(2021, 2, 10), 4, QDate(2021, 2, 1) }, // the 1st is a Monday, 28 days
            { QDate(2021, 8, 10), 6, QDate(2021, 7, 26) }, // 31 days beginning on a Sunday
            { QDate(2024, 12, 24), 6, QDate(2024, 11, 25) },
            { QDate(2026, 4, 15), 5, QDate(2026, 3, 30) },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.day.toString());
            const TPeriod p = InMode(_Month, c.day);
            EXPECT_EQ(p.NoWeek, c.rows);
            EXPECT_EQ(p.StartDay, c.start);
            EXPECT_EQ(p.FirstDay.day(), 1);
        }
    }

    TEST(Period, PeriodsPerMode)
    {
        // LastDay is the day after the period. For the week of Wednesday 18 Mar, that runs from
        // Monday the 16th to the 23rd.
        const QDate wed(2026, 3, 18);
        TPeriod d = InMode(_Day, wed);
        EXPECT_EQ(d.FirstDay, wed);
        EXPECT_EQ(d.LastDay, wed.addDays(1));
        EXPECT_EQ(d.NoWeek, 0);
        TPeriod w = InMode(_Week, wed);
        EXPECT_EQ(w.FirstDay, QDate(2026, 3, 16));
        EXPECT_EQ(w.LastDay, QDate(2026, 3, 23));
        EXPECT_EQ(w.NoWeek, 1);
        TPeriod y = InMode(_Year, wed);
        EXPECT_EQ(y.FirstDay, QDate(2026, 1, 1));
        EXPECT_EQ(y.LastDay, QDate(2027, 1, 1));
        EXPECT_EQ(y.NoWeek, -1);
    }

    TEST(Period, YearBoundaryBothWays)
    {
        TPeriod m = InMode(_Month, QDate(2025, 12, 5));
        m.Next();
        EXPECT_EQ(m.FirstDay, QDate(2026, 1, 1));
        EXPECT_EQ(m.LMonth, QDate(2026, 1, 1));
        m.Prior();
        EXPECT_EQ(m.FirstDay, QDate(2025, 12, 1));
        EXPECT_EQ(m.LastDay, QDate(2026, 1, 1));
        m.Prior();
        EXPECT_EQ(m.FirstDay, QDate(2025, 11, 1));
        // 31 Dec 2025 is a Wednesday, so its week begins on 29 Dec and Next moves to 5 Jan 2026.
        TPeriod w = InMode(_Week, QDate(2025, 12, 31));
        w.Next();
        EXPECT_EQ(w.FirstDay, QDate(2026, 1, 5));
        TPeriod y = InMode(_Year, QDate(2025, 6, 1));
        y.Prior();
        EXPECT_EQ(y.FirstDay, QDate(2024, 1, 1));
    }

    TEST(Period, WeekToMonthToWeekReturnsToTheSameWeek)
    {
        TPeriod p = InMode(_Week, QDate(2026, 3, 18));
        // Sets the remembered week, so switching back from month mode can return to it.
        p.LWeek = p.FirstDay;
        p.SwitchMode(_Month);
        EXPECT_EQ(p.FirstDay, QDate(2026, 3, 1));
        p.SwitchMode(_Week);
        EXPECT_EQ(p.FirstDay, QDate(2026, 3, 16));
        // A remembered week outside the month shown gives way to the week of the 1st.
        p.SwitchMode(_Month);
        p.Next();
        p.SwitchMode(_Week);
        EXPECT_EQ(p.FirstDay, QDate(2026, 3, 30));
        EXPECT_FALSE(p.SwitchMode(_Week));
    }

    TEST(Period, GotoDayFromMonthThenBack)
    {
        TPeriod p = InMode(_Month, QDate(2026, 3, 18));
        p.GotoDay(QDate(2026, 7, 9));
        EXPECT_EQ(p.Mode, _Day);
        EXPECT_EQ(p.FirstDay, QDate(2026, 7, 9));
        // Going to a day keeps the month that was shown as LMonth, yet switching back to month
        // mode shows the month of the day, July.
        EXPECT_EQ(p.LMonth, QDate(2026, 3, 1));
        p.SwitchMode(_Month);
        EXPECT_EQ(p.FirstDay, QDate(2026, 7, 1));
    }

    TEST(Period, IsoWeeks)
    {
        struct Case {
            QDate day;
            int week;
        };
        // These dates lie across year ends. 1 Jan 2021, a Friday, falls in week 53 of 2020; 31 Dec
        // 2024, a Tuesday, falls in week 1 of 2025. Each result is also checked against
        // QDate::weekNumber.
        const Case cases[] = {
            { QDate(2021, 1, 1), 53 },
            { QDate(2024, 12, 31), 1 },
            { QDate(2021, 1, 4), 1 },
            { QDate(2026, 3, 16), 12 },
            { QDate(2020, 12, 31), 53 },
            { QDate(2023, 1, 1), 52 },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.day.toString());
            EXPECT_EQ(TPeriod::IsoWeekNumber(c.day), c.week);
            EXPECT_EQ(TPeriod::IsoWeekNumber(c.day), c.day.weekNumber());
        }
    }

    TEST(Period, HeaderTexts)
    {
        TPeriod d = InMode(_Day, QDate(2026, 3, 22)); // a Sunday
        EXPECT_EQ(d.DateText(), QStringLiteral("Su 3/22/26"));
        EXPECT_TRUE(d.WeekTextVisible());
        EXPECT_EQ(d.WeekText(), QStringLiteral("CW 12"));
        EXPECT_EQ(d.YearText(), QStringLiteral("March / 2026"));
        TPeriod w = InMode(_Week, QDate(2026, 3, 18));
        EXPECT_EQ(w.DateText(), QStringLiteral("3/16/26 - 3/22/26"));
        TPeriod m = InMode(_Month, QDate(2026, 3, 18));
        EXPECT_FALSE(m.WeekTextVisible());
        TPeriod y = InMode(_Year, QDate(2026, 3, 18));
        EXPECT_EQ(y.YearText(), QStringLiteral("2026"));
        // 1 Jan 2026 falls in week 1, so "CW 52" shows that a period only constructed has not
        // taken the given date as its week.
        EXPECT_EQ(TPeriod(QDate(2026, 1, 1)).WeekText(), QStringLiteral("CW 52")); // 30 Dec 1899 before any login
    }

    TEST(Period, ShowsIsInclusiveAtBothEnds)
    {
        const TPeriod w = InMode(_Week, QDate(2026, 3, 18));
        EXPECT_TRUE(w.Shows(w.LastDay));
        EXPECT_TRUE(w.Shows(w.StartDay));
        EXPECT_FALSE(w.Shows(w.LastDay.addDays(1)));
    }

    TEST(Period, StartLoginModes)
    {
        const QDate today(2026, 3, 18);
        TPeriod p(today.addYears(-1));
        // The first argument picks the starting mode; only these three values are checked.
        p.StartLogin(2, today);
        EXPECT_EQ(p.Mode, _Month);
        p.StartLogin(7, today);
        EXPECT_EQ(p.Mode, _Year);
        p.StartLogin(0, today);
        EXPECT_EQ(p.FirstDay, today);
    }

    // Goto Date takes only dates whose periods the store and the views
    // handle; Next and Prior stop at the ends, so no year of five digits.
    TEST(Period, DatesStayInTheHandledRange)
    {
        using C = TMainCommand;
        TFormGotoDate dialog;
        dialog.SetDate(QDate(2026, 3, 18));
        dialog.show();
        QDateEdit* edit = dialog.DateEdit();
        edit->setFocus();
        edit->setCurrentSection(QDateTimeEdit::YearSection);
        edit->setSelectedSection(QDateTimeEdit::YearSection);
        // Typing the year 9999 into the year section is clamped by the edit's maximum, so the
        // picked date stays within 9998.
        QTest::keyClicks(edit, QStringLiteral("9999"));
        edit->interpretText();
        EXPECT_LE(dialog.PickedDate().year(), 9998);
        EXPECT_EQ(edit->maximumDate(), QDate(9998, 12, 31));
        EXPECT_EQ(edit->minimumDate(), QDate(1900, 1, 1));

        test::TMainFixture f;
        TFormMain& m = f.Create();
        m.SetUser(QStringLiteral("USER"), 0, 1, true);
        struct Case {
            TPeriodMode Mode;
            QDate Asked;
            C Step;
            QDate First; // the period's first day after two steps
        };
        const Case cases[] = {
            { _Year, QDate(9999, 6, 1), C::Next, QDate(9998, 1, 1) },
            { _Month, QDate(9998, 11, 30), C::Next, QDate(9998, 12, 1) },
            { _Week, QDate(9998, 12, 31), C::Next, QDate(9998, 12, 28) },
            { _Day, QDate(9998, 12, 30), C::Next, QDate(9998, 12, 31) },
            { _Year, QDate(1900, 6, 1), C::Prior, QDate(1900, 1, 1) },
            { _Day, QDate(1900, 1, 2), C::Prior, QDate(1900, 1, 1) },
            { _Day, QDate(1850, 1, 2), C::Prior, QDate(1900, 1, 1) },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Asked.toString(Qt::ISODate).toStdString());
            // The date asker replaces the dialog, so 9999 and 1850 reach the main window
            // unclamped, and the main window must clamp them itself.
            m.SetDateAsker([&c](const QDate&) -> std::optional<QDate> { return c.Asked; });
            m.Action(C::GotoDate)->trigger();
            m.SwitchMode(c.Mode);
            // Two steps from near a range end show that the second step is refused. Year 9998
            // cannot step on to 9999, and the week of Monday 28 Dec 9998 stays put.
            m.Action(c.Step)->trigger();
            m.Action(c.Step)->trigger();
            EXPECT_EQ(m.Period().FirstDay, c.First);
            EXPECT_LE(m.Period().LastDay, QDate(10000, 1, 1));
            EXPECT_GE(m.Period().StartDay, QDate(1900, 1, 1));
            EXPECT_TRUE(m.Period().YearText().endsWith(QString::number(c.First.year())))
                << m.Period().YearText().toStdString();
        }
    }

} // namespace
} // namespace hl
