/*
 * Checks the holiday calendar TFeiertage: its default set, its work-day test and its text form.
 * Fixed days recur every year, while dated days hold only in their own year; the default's dated
 * days are checked against an Easter Sunday worked out locally. The text is a run of
 * "day.month.year|" items, with fixed days first under year 0, and years 2001 to 2099 written as
 * their last two digits. Reading a text replaces the whole calendar, and a bad item throws
 * EConvertError and leaves the calendar as it was.
 */
#include "core/holidays.h"

#include "core/encodings.h"

#include <gtest/gtest.h>

namespace hl {
namespace {

    // Anonymous Gregorian computus, written here independently of the program's list.
    QDate EasterSunday(int y)
    {
        // Everything here is integer division; for 2024 it ends with month 3 and day 31, Easter
        // Sunday on 31 March.
        const int a = y % 19, b = y / 100, c = y % 100, d = b / 4, e = b % 4;
        const int f = (b + 8) / 25, g = (b - f + 1) / 3, h = (19 * a + b - d - g + 15) % 30;
        const int i = c / 4, k = c % 4, l = (32 + 2 * e + 2 * i - h - k) % 7;
        const int m = (a + 11 * h + 22 * l) / 451;
        const int month = (h + l - 7 * m + 114) / 31, day = (h + l - 7 * m + 114) % 31 + 1;
        return QDate(y, month, day);
    }

    TEST(Holidays, DefaultDatedDaysFollowEaster)
    {
        TFeiertage cal;
        cal.SetDefault();
        QList<QDate> expected;
        // Offsets -2, 1, 39 and 50 from Easter Sunday give four dates a year, 100 over the 25
        // years.
        for (int y = 2001; y <= 2025; ++y)
            for (const int offset : { -2, 1, 39, 50 })
                expected.append(EasterSunday(y).addDays(offset));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(cal.Dated(), expected);
        EXPECT_EQ(cal.Dated().size(), 100);
    }

    TEST(Holidays, DefaultTextBeginsWithFixedDaysThenGoodFriday2001)
    {
        TFeiertage cal;
        cal.SetDefault();
        // The first dated item, 13.4.1, is Good Friday 2001 with its year written as 1, and the
        // last item ends in a bar like the rest.
        EXPECT_TRUE(cal.ToString().startsWith("1.1.0|2.1.0|1.8.0|15.8.0|1.11.0|25.12.0|26.12.0|13.4.1|"));
        EXPECT_TRUE(cal.ToString().endsWith("|"));
    }

    TEST(Holidays, IsWorkDayHonoursWeekendAndSatFlag)
    {
        TFeiertage cal;
        cal.SetDefault();
        const QDate saturday(2026, 3, 14), sunday(2026, 3, 15), monday(2026, 3, 16);
        // A Saturday is free only when both withWeekend and satFlag are set, and a Sunday whenever
        // withWeekend is. A fixed day such as 1 August is free in any year, a dated day only in
        // its listed year, so Whit Monday 2026 is a work day.
        const struct {
            QDate date;
            bool withWeekend, satFlag, expected;
        } cases[] = {
            { saturday, true, true, false },
            { saturday, true, false, true },
            { saturday, false, true, true },
            { sunday, true, false, false },
            { sunday, false, true, true },
            { monday, true, true, true },
            { QDate(2026, 8, 1), false, false, false },
            { QDate(1999, 8, 1), false, false, false },
            { QDate(2025, 6, 9), false, false, false }, // Whit Monday 2025
            { QDate(2026, 5, 25), false, false, true }, // Whit Monday 2026: not in the list
            { QDate(2025, 8, 2), true, true, false }, // Saturday
            { QDate(2025, 12, 24), true, true, true },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.date.toString(Qt::ISODate).toStdString() + " " + std::to_string(c.withWeekend) + " "
                + std::to_string(c.satFlag));
            EXPECT_EQ(cal.IsWorkDay(c.date, c.withWeekend, c.satFlag), c.expected);
        }
    }

    TEST(Holidays, RoundTripOfTextKeepsTheCalendar)
    {
        TFeiertage cal;
        cal.SetDefault();
        cal.SetFixed(2, 30, true); // flags of days that do not exist are kept too
        // The year 2000 and years outside 2001 to 2099 are written with all four digits, so 2099
        // appears as 99. The doubled 2010 date is written twice and read back twice.
        cal.AddDated(QDate(1999, 12, 31));
        cal.AddDated(QDate(2000, 6, 1));
        cal.AddDated(QDate(2099, 12, 31));
        cal.AddDated(QDate(2100, 1, 4));
        cal.AddDated(QDate(2150, 7, 7));
        cal.AddDated(QDate(2010, 5, 5));
        cal.AddDated(QDate(2010, 5, 5));
        cal.Sort();
        TFeiertage back;
        back.FromString(cal.ToString());
        EXPECT_EQ(back, cal);
        EXPECT_TRUE(cal.ToString().contains("|31.12.1999|"));
        EXPECT_TRUE(cal.ToString().contains("|1.6.2000|"));
        EXPECT_TRUE(cal.ToString().contains("|31.12.99|"));
        EXPECT_TRUE(cal.ToString().contains("|4.1.2100|"));
        EXPECT_EQ(back.Dated().count(QDate(2010, 5, 5)), 2);
    }

    TEST(Holidays, FromStringReadsYearsAndSorts)
    {
        TFeiertage cal;
        // A two-digit year reads as 2000 plus the number, so 25 is 2025, while 150 stays year 150.
        // Text after the last bar is ignored, and the dated days come back sorted.
        cal.FromString("5.6.25|24.12.0|1.1.1999|3.3.150|tail without bar");
        EXPECT_EQ(cal.Dated(), (QList<QDate> { QDate(150, 3, 3), QDate(1999, 1, 1), QDate(2025, 6, 5) }));
        EXPECT_TRUE(cal.Fixed(12, 24));
        EXPECT_FALSE(cal.Fixed(1, 1));
        EXPECT_EQ(cal.ToString(), "24.12.0|3.3.150|1.1.1999|5.6.25|");
    }

    TEST(Holidays, EmptyTextGivesEmptyCalendar)
    {
        TFeiertage cal;
        cal.SetDefault();
        // The empty text clears the defaults as well, which makes 1 January 2026 a work day.
        cal.FromString("");
        EXPECT_EQ(cal, TFeiertage());
        EXPECT_EQ(cal.ToString(), "");
        EXPECT_TRUE(cal.IsWorkDay(QDate(2026, 1, 1), false, true));
    }

    TEST(Holidays, BadItemsAreRefusedWithoutTouchingTheCalendar)
    {
        TFeiertage def;
        def.SetDefault();
        // Each text has a day or month out of range, a day its month lacks, a non-number, a
        // missing or extra part, or a sign.
        for (const char* text :
            { "1.1.0|32.1.0|", "1.13.0|", "0.5.0|", "30.2.5|", "x.1.0|", "1.1|", "1.1.a|", "1.1.0.1|", "-1.1.0|" }) {
            SCOPED_TRACE(text);
            // Starting each case from a copy of the default lets the comparison show that the
            // failed read left the calendar untouched.
            TFeiertage cal = def;
            EXPECT_THROW(cal.FromString(text), EConvertError);
            EXPECT_EQ(cal, def);
        }
    }

    TEST(Holidays, DuplicateDatedHolidayStays)
    {
        TFeiertage cal;
        cal.AddDated(QDate(2026, 3, 18));
        cal.AddDated(QDate(2026, 3, 18));
        cal.AddDated(QDate(2026, 3, 1));
        // The duplicate survives Sort, giving three entries, and 1 March comes first.
        cal.Sort();
        EXPECT_EQ(cal.Dated().size(), 3);
        EXPECT_EQ(cal.Dated().first(), QDate(2026, 3, 1));
        EXPECT_FALSE(cal.IsWorkDay(QDate(2026, 3, 18), true, true));
        EXPECT_TRUE(cal.IsWorkDay(QDate(2026, 3, 19), true, true));
    }

} // namespace
} // namespace hl
