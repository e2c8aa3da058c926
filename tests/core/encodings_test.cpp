/*
 * Checks the conversions in core/encodings and the audit-trail time text against fixed tables of
 * inputs and expected texts or values. Times appear either as day fractions, where 1.0 is one day
 * and the integer part counts days from 30 December 1899, or as integers in ten-thousandths of an
 * hour, so 85000 is 8:30. Amounts are integers in the smallest currency unit, scaled by the number
 * of currency decimals; tests pin that number with SetCurrencyDecimalsOverride and hand it back to
 * the locale with -1. Tests that depend on the default locale switch it through LocaleGuard for
 * their own scope.
 */
#include "core/encodings.h"
#include "core/journal_texts.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace hl {
namespace {

    // Sets the default QLocale for one scope and restores the earlier one on destruction, so a
    // failing expectation cannot leave another locale in force for later tests.
    class LocaleGuard {
    public:
        // fOld is initialised from QLocale() before setDefault runs, so it holds the default that
        // was in force on entry.
        explicit LocaleGuard(const QLocale& loc)
            : fOld(QLocale())
        {
            QLocale::setDefault(loc);
        }
        ~LocaleGuard() { QLocale::setDefault(fOld); }

    private:
        QLocale fOld;
    };

    // One Time100MinToStr case: whether decimal hours are asked for, the value in ten-thousandths
    // of an hour, and the exact expected text including its padding.
    struct DurationCase {
        bool industrial;
        std::int64_t value;
        const char* text;
    };

    TEST(Encodings, Time100MinToStr)
    {
        // Texts are padded on the left to nine characters, the minus sign included and placed
        // before the padding. 9990 is 59.94 minutes and rounds up to 1:00, and 1500 is 0.15 h, or
        // 9 minutes. In decimal form 85000 shows as 8.50 and 9999 rounds to 1.00.
        const DurationCase cases[] = {
            { false, 0, "     0:00" },
            { false, 239999, "    24:00" },
            { false, -15000, "-    1:30" },
            { false, 9990, "     1:00" },
            { false, 85000, "     8:30" },
            { true, 85000, "     8.50" },
            { true, 0, "     0.00" },
            { true, 9999, "     1.00" },
            { false, 1000000, "   100:00" },
            { false, -1000000, "-  100:00" },
            { false, 10000000000LL, "1000000:00" },
            { false, -1004265000, "-100426:30" },
            { false, -10000000000LL, "-1000000:00" },
            { false, 1500, "     0:09" },
            { true, 500, "     0.05" },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.value);
            EXPECT_EQ(Time100MinToStr(c.industrial, c.value), QString::fromLatin1(c.text));
        }
    }

    TEST(Encodings, TimeOfDayTexts)
    {
        struct Case {
            double time;
            const char* minutes;
            const char* industrial;
        };
        // The integer part of the day fraction is dropped, as the 46000 case shows. 1.0 and a
        // value 12 seconds short of it both show as 24:00. 0.99 of a day, 23.76 hours, shows as
        // 23:45 in minutes and 23.76 in decimal hours.
        const Case cases[] = {
            { 1.0, "24:00", "24.00" },
            { 1.0 - 1.0 / 7200.0, "24:00", "24.00" },
            { 0.99, "23:45", "23.76" },
            { 0.0, "00:00", "00.00" },
            { 8.5 / 24.0, "08:30", "08.50" },
            { 13.25 / 24.0, "13:15", "13.25" },
            { 46000.0 + 8.5 / 24.0, "08:30", "08.50" },
            { (8 * 3600 + 29 * 60 + 59.7) / 86400.0, "08:30", "08.50" },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.time);
            EXPECT_EQ(TimeOfDayToStr(c.time), QString::fromLatin1(c.minutes));
            EXPECT_EQ(TimeOfDayToStrFmt(false, c.time), QString::fromLatin1(c.minutes));
            EXPECT_EQ(TimeOfDayToStrFmt(true, c.time), QString::fromLatin1(c.industrial));
        }
        // With a German default the decimal form takes the locale's comma.
        LocaleGuard de(QLocale(QLocale::German, QLocale::Germany));
        EXPECT_EQ(TimeOfDayToStrFmt(true, 8.5 / 24.0), QStringLiteral("08,50"));
    }

    TEST(Encodings, StrToTimeOfDay)
    {
        EXPECT_DOUBLE_EQ(StrToTimeOfDay(QStringLiteral("24:00")), 1.0);
        EXPECT_DOUBLE_EQ(StrToTimeOfDay(QStringLiteral("8:30")), 8.5 / 24.0);
        EXPECT_DOUBLE_EQ(StrToTimeOfDay(QStringLiteral(" 8:30")), 8.5 / 24.0);
        EXPECT_DOUBLE_EQ(StrToTimeOfDay(QStringLiteral("08:30:36")), (8 * 3600 + 30 * 60 + 36) / 86400.0);
        // The refused texts cover empty and non-numeric input, hours past 24, minutes past 59, any
        // time past 24:00 and an hour with no minutes.
        for (const char* bad : { "", "abc", "25:00", "8:61", "24:01", "8" }) {
            SCOPED_TRACE(bad);
            EXPECT_THROW(StrToTimeOfDay(QString::fromLatin1(bad)), EConvertError);
        }
    }

    // Round sends exact halves to the even neighbour, below zero too, and Trunc cuts towards zero,
    // so -2.7 gives -2.
    TEST(Encodings, RoundIsHalfToEven)
    {
        EXPECT_EQ(Round(2.5), 2);
        EXPECT_EQ(Round(3.5), 4);
        EXPECT_EQ(Round(-2.5), -2);
        EXPECT_EQ(Round(2.6), 3);
        EXPECT_EQ(Trunc(-2.7), -2);
    }

    TEST(Encodings, Calendar)
    {
        // 2100 is divisible by 100 but not by 400, so it is no leap year, while 2000 is.
        EXPECT_EQ(DaysOfMonth(2, 2024), 29);
        EXPECT_EQ(DaysOfMonth(2, 2100), 28);
        EXPECT_EQ(DaysOfMonth(2, 2000), 29);
        // A month outside 1..12 gives -1 rather than a day count.
        EXPECT_EQ(DaysOfMonth(13, 2024), -1);
        EXPECT_EQ(DaysOfMonth(0, 2024), -1);
        EXPECT_EQ(DaysOfMonth(4, 2024), 30);
        const double feb2024 = DateToTDateTime(QDate(2024, 2, 10));
        EXPECT_TRUE(IsLeapYearOf(feb2024));
        EXPECT_EQ(DaysInMonthOf(feb2024), 29);
        EXPECT_FALSE(IsLeapYearOf(DateToTDateTime(QDate(2100, 6, 1))));
        int d = 0, m = 0;
        // The decoded indices are zero-based, so 31 December yields day 30 and month 11.
        DecodeDayMonthIndex(DateToTDateTime(QDate(2024, 12, 31)), d, m);
        EXPECT_EQ(d, 30);
        EXPECT_EQ(m, 11);
    }

    TEST(Encodings, DayNumbersAndTimeUnits)
    {
        // Day 0 is 30 December 1899, which makes 1 January 2000 day 36526.
        EXPECT_EQ(DateToDayNo(QDate(1899, 12, 30)), 0);
        EXPECT_EQ(DateToDayNo(QDate(2000, 1, 1)), 36526);
        EXPECT_EQ(DayNoToQDate(36526), QDate(2000, 1, 1));
        // The day-number text drops the time part, so 36526.75 reads as 36526.
        EXPECT_EQ(DateToDayNoStr(36526.75), QStringLiteral("36526"));
        EXPECT_DOUBLE_EQ(DayNoToDate(36526), 36526.0);
        // 8.5 hours are 8.5 × 10000 = 85000 units, and the date part of 36526 + 8.5/24 is ignored.
        EXPECT_EQ(TimeToTime100MinStr(8.5 / 24.0), QStringLiteral("85000"));
        EXPECT_EQ(TimeToTime100Min(36526.0 + 8.5 / 24.0), 85000);
        EXPECT_EQ(TimeToTime100Min(1.0), 0); // 24:00 as a time of day is stored as 0
        // 120000 units are 12 hours, half a day.
        EXPECT_DOUBLE_EQ(Time100MinToTime(120000), 0.5);
        const QDateTime dt(QDate(2026, 3, 17), QTime(12, 0));
        EXPECT_DOUBLE_EQ(DateTimeToTDateTime(dt), DateToDayNo(QDate(2026, 3, 17)) + 0.5);
        EXPECT_EQ(TDateTimeToDateTime(DateTimeToTDateTime(dt)), dt);
    }

    // Texts that read as numbers but are no amounts fall back to the default
    // like any other unreadable text, with no undefined conversion on the way.
    TEST(Encodings, AmountsPastTheIntegersAreRefused)
    {
        // With two decimals the default of 3 is worth 300. Each text gives that default, whether
        // it overflows to infinity, is NaN, or names hundredths past the 64-bit integers, such as
        // 92233720368547758.08, which is exactly 2^63 hundredths.
        SetCurrencyDecimalsOverride(2);
        for (const char* text :
            { "1e300", "-1e300", "inf", "-inf", "nan", "-1e19", "1e17", "92233720368547758.08", "1e308", "infinity" }) {
            SCOPED_TRACE(text);
            EXPECT_EQ(StrToAmount(QString::fromLatin1(text), 3), 300);
        }
        // Past the stored 32-bit amounts too: never wrapped, never cut.
        EXPECT_EQ(StrToAmount(QStringLiteral("-1e16"), 3), 300);
        // A tiny but finite number is a readable amount, so it rounds to 0 instead of falling back
        // to the default.
        EXPECT_EQ(StrToAmount(QStringLiteral("1e-300"), 3), 0);
        // The override is shared state, so it is handed back to the locale for the tests that
        // follow.
        SetCurrencyDecimalsOverride(-1);
    }

    // One reading of an amount everywhere: the locale's form first, the C
    // form only for a text the locale reads as no number, and a text that is
    // no amount is refused, never 0.
    TEST(Encodings, AnAmountReadsAsMeantOrIsRefused)
    {
        SetCurrencyDecimalsOverride(2);
        using S = TAmountReading::TState;
        const QLocale de(QLocale::German, QLocale::Germany);
        const QLocale c = QLocale::c();
        // Each case pairs a text and a locale with the expected state and amount in hundredths;
        // Amount is 0 in every refused case. 21474836,47 is 2147483647, the largest 32-bit value,
        // so one hundredth more is TooLarge in either notation, while the low end reaches
        // -2147483648. Under C, "10,006" reads as the grouped number 10006, but "0,006" is no
        // valid grouping. In German, "0.006" falls back to the C form, and its 0.6 hundredths
        // round to 1.
        const struct {
            const QLocale* Locale;
            const char* Text;
            S State;
            std::int64_t Amount;
        } cases[] = {
            { &de, "12,5", S::Valid, 1250 },
            { &de, "12.5", S::Valid, 1250 }, // no German number: the C form
            { &de, "1.234,56", S::Valid, 123456 },
            { &de, "1.234", S::Valid, 123400 }, // German grouping wins
            { &de, "1.23", S::Valid, 123 },
            { &de, "12,50 \u20AC", S::Valid, 1250 },
            { &de, "abc", S::NoAmount, 0 },
            { &de, "", S::NoAmount, 0 },
            { &de, "1,234.56", S::NoAmount, 0 },
            { &de, "21474836,47", S::Valid, 2147483647 },
            { &de, "21474836,48", S::TooLarge, 0 },
            { &de, "21474836.48", S::TooLarge, 0 },
            { &de, "-21474836,48", S::Valid, -2147483648LL },
            { &de, "1e30", S::TooLarge, 0 },
            { &de, "nan", S::NoAmount, 0 },
            { &de, "0.006", S::Valid, 1 }, // no German grouping: the C form
            { &de, "-0.50", S::Valid, -50 },
            { &c, "12.5", S::Valid, 1250 },
            { &c, "12,5", S::NoAmount, 0 }, // neither a C number nor a grouping
            { &c, "1.234,56", S::NoAmount, 0 },
            { &c, "1,234.56", S::Valid, 123456 },
            { &c, "abc", S::NoAmount, 0 },
            { &c, "21474836,48", S::NoAmount, 0 },
            { &c, "21474836.48", S::TooLarge, 0 },
            { &c, "0,006", S::NoAmount, 0 }, // not six
            { &c, "-0,50", S::NoAmount, 0 },
            { &c, "10,006", S::Valid, 1000600 },
        };
        for (const auto& k : cases) {
            SCOPED_TRACE(k.Locale->name().toStdString() + " " + k.Text);
            const TAmountReading r = ReadAmount(QString::fromUtf8(k.Text), *k.Locale);
            EXPECT_EQ(r.State, k.State);
            EXPECT_EQ(r.Amount, k.Amount);
            const QString refusal = AmountRefusal(QString::fromUtf8(k.Text), r);
            // AmountRefusal gives an empty text exactly when the reading is Valid, and a message
            // otherwise.
            EXPECT_EQ(refusal.isEmpty(), k.State == S::Valid) << refusal.toStdString();
        }
        // The default locale is the one read without a locale given.
        {
            // Under a German default, the refusal writes the largest amount in German notation.
            LocaleGuard guard(de);
            EXPECT_EQ(ReadAmount(QStringLiteral("12.5")).Amount, 1250);
            EXPECT_EQ(AmountRefusal(QStringLiteral("21474836,48"), ReadAmount(QStringLiteral("21474836,48"))),
                QStringLiteral("The amount 21474836,48 is too large.\nThe largest amount is 21474836,47."));
        }
        // Once the guard is gone the earlier default is back, and a text that is no number gets
        // the quoted refusal.
        EXPECT_EQ(AmountRefusal(QStringLiteral("abc"), ReadAmount(QStringLiteral("abc"))),
            QStringLiteral("'abc' is not a valid amount"));
        SetCurrencyDecimalsOverride(-1);
    }

    TEST(Encodings, RoundAndTruncSaturate)
    {
        // 9223372036854775808.0 is 2^63, one more than kMax, so it and anything larger clamp to
        // kMax. -2^63 is exactly kMin. Infinities clamp to the matching end, and NaN gives 0.
        constexpr auto kMax = std::numeric_limits<std::int64_t>::max();
        constexpr auto kMin = std::numeric_limits<std::int64_t>::min();
        const double inf = std::numeric_limits<double>::infinity();
        const double nan = std::numeric_limits<double>::quiet_NaN();
        EXPECT_EQ(Round(1e300), kMax);
        EXPECT_EQ(Round(-1e19), kMin);
        EXPECT_EQ(Round(-9223372036854775808.0), kMin);
        EXPECT_EQ(Round(9223372036854775808.0), kMax);
        EXPECT_EQ(Trunc(inf), kMax);
        EXPECT_EQ(Trunc(-inf), kMin);
        EXPECT_EQ(Round(nan), 0);
        EXPECT_EQ(Trunc(nan), 0);
        EXPECT_EQ(Round(2.5), 2);
        EXPECT_EQ(Trunc(-2.7), -2);
    }

    // The long time texts of the audit trail: to the nearest second, not cut.
    TEST(Encodings, JournalTimeTextsRoundToTheSecond)
    {
        // The US locale gives the 12-hour AM/PM form checked below.
        LocaleGuard us(QLocale(QLocale::English, QLocale::UnitedStates));
        // One unit is 0.36 seconds. 73333 is 7:19:59.9988 and rounds up to 7:20:00. 239999 rounds
        // past midnight to 12:00:00 AM. -10000, one hour before midnight, shows as 11:00:00 PM.
        const struct {
            int units;
            const char* text;
        } cases[] = {
            { 73333, "7:20:00 AM" }, // 07:19:59.9988
            { 0, "12:00:00 AM" },
            { 240000, "12:00:00 AM" },
            { 1, "12:00:00 AM" }, // 0.36 s
            { 2, "12:00:01 AM" }, // 0.72 s
            { 125000, "12:30:00 PM" },
            { 239999, "12:00:00 AM" }, // 23:59:59.64 rounds over midnight
            { 239986, "11:59:55 PM" }, // 23:59:54.96
            { -10000, "11:00:00 PM" },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.units);
            EXPECT_EQ(jr::TimeToStr(c.units), QString::fromLatin1(c.text));
        }
    }

    TEST(Encodings, Amounts)
    {
        // With no override the decimals follow the default locale.
        SetCurrencyDecimalsOverride(-1);
        EXPECT_EQ(CurrencyDecimals(), 2); // en_US
        // AmountToStr pads on the left to six characters, so 5 shows as "  0.05" and -150 as "
        // -1.50".
        EXPECT_EQ(AmountToStr(12345), QStringLiteral("123.45"));
        EXPECT_EQ(AmountToStr(5), QStringLiteral("  0.05"));
        EXPECT_EQ(AmountToStr(-150), QStringLiteral(" -1.50"));
        // An unreadable text gives the default scaled by 10^2, so 5 becomes 500.
        EXPECT_EQ(StrToAmount(QStringLiteral("abc"), 5), 500);
        EXPECT_EQ(StrToAmount(QStringLiteral("12.345"), 0), 1234); // 1234.5 rounds to even
        // A grouping comma is accepted, so 1,234.5 is 123450 hundredths.
        EXPECT_EQ(StrToAmount(QStringLiteral("1,234.5"), 0), 123450);
        EXPECT_EQ(StrToAmount(QStringLiteral(" 7 "), 0), 700);
        {
            LocaleGuard de(QLocale(QLocale::German, QLocale::Germany));
            EXPECT_EQ(AmountToStr(12345), QStringLiteral("123,45"));
            EXPECT_EQ(StrToAmount(QStringLiteral("3,5"), 0), 350);
        }
        // With zero decimals amounts print unscaled, and the default 5 comes back unchanged.
        SetCurrencyDecimalsOverride(0);
        EXPECT_EQ(AmountToStr(1200), QStringLiteral("  1200"));
        EXPECT_EQ(StrToAmount(QStringLiteral("x"), 5), 5);
        SetCurrencyDecimalsOverride(-1);
        {
            LocaleGuard jp(QLocale(QLocale::Japanese, QLocale::Japan));
            EXPECT_EQ(CurrencyDecimals(), 0);
        }
    }

    // An expense's distance or rate: read in the locale (the C form only
    // where the locale reads no number), refused past what installations
    // take, and written so that it reads back as the same number.
    TEST(Encodings, AFactorReadsAsMeantWithinTheLimitOrIsRefused)
    {
        const QLocale de(QLocale::German, QLocale::Germany);
        const QLocale c = QLocale::c();
        struct Case {
            const char* Text;
            const QLocale* Locale;
            TAmountReading::TState State;
            double Value;
        };
        // Magnitudes up to 1e15 are accepted, and one unit more is TooLarge. 1e999 overflows a
        // double and counts as NoAmount rather than TooLarge.
        const Case cases[] = {
            { "1,5", &de, TAmountReading::Valid, 1.5 },
            { "1.5", &de, TAmountReading::Valid, 1.5 },
            { "1.000,5", &de, TAmountReading::Valid, 1000.5 },
            { "1,5", &c, TAmountReading::NoAmount, 0 },
            { "1e15", &c, TAmountReading::Valid, 1e15 },
            { "-1e15", &c, TAmountReading::Valid, -1e15 },
            { "1000000000000001", &c, TAmountReading::TooLarge, 0 },
            { "-1e16", &de, TAmountReading::TooLarge, 0 },
            { "1e999", &c, TAmountReading::NoAmount, 0 },
            { "nan", &c, TAmountReading::NoAmount, 0 },
            { "", &c, TAmountReading::NoAmount, 0 },
        };
        for (const Case& k : cases) {
            SCOPED_TRACE(std::string(k.Text) + " " + k.Locale->name().toStdString());
            const TFactorReading r = ReadFactor(QString::fromLatin1(k.Text), *k.Locale);
            EXPECT_EQ(r.State, k.State);
            EXPECT_EQ(r.Value, k.Value);
        }
        // Each value goes through FactorToStr and back through ReadFactor in both locales. The
        // text must hold no group separator and must read back exactly, 1/3 and 1e-7 included.
        for (const double v : { 0.95, 1.0 / 3.0, 1e15, -1e15, 1234567.125, 1e-7 })
            for (const QLocale* locale : { &de, &c }) {
                SCOPED_TRACE(v);
                const QString text = FactorToStr(v, *locale);
                EXPECT_FALSE(text.contains(locale->groupSeparator())) << text.toStdString();
                EXPECT_EQ(ReadFactor(text, *locale).Value, v) << text.toStdString();
            }
    }

    TEST(Encodings, FloatToSQLStrUsesAPointInEveryLocale)
    {
        // Under a German default the text still uses a point, and whole numbers carry no fraction.
        LocaleGuard de(QLocale(QLocale::German, QLocale::Germany));
        EXPECT_EQ(FloatToSQLStr(1.5), QStringLiteral("1.5"));
        EXPECT_EQ(FloatToSQLStr(46000.25), QStringLiteral("46000.25"));
        EXPECT_EQ(FloatToSQLStr(0), QStringLiteral("0"));
        EXPECT_EQ(FloatToSQLStr(-3), QStringLiteral("-3"));
    }

} // namespace
} // namespace hl
