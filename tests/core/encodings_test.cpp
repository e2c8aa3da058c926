#include "core/encodings.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace hl {
namespace {

class LocaleGuard {
public:
    explicit LocaleGuard(const QLocale& loc) : fOld(QLocale()) { QLocale::setDefault(loc); }
    ~LocaleGuard() { QLocale::setDefault(fOld); }

private:
    QLocale fOld;
};

struct DurationCase {
    bool industrial;
    std::int64_t value;
    const char* text;
};

TEST(Encodings, Time100MinToStr)
{
    const DurationCase cases[] = {
        {false, 0, "     0:00"},
        {false, 239999, "    24:00"},
        {false, -15000, "-    1:30"},
        {false, 9990, "     1:00"},
        {false, 85000, "     8:30"},
        {true, 85000, "     8.50"},
        {true, 0, "     0.00"},
        {true, 9999, "     1.00"},
        {false, 1000000, "   100:00"},
        {false, -1000000, "-  100:00"},
        {false, 10000000000LL, "1000000:00"},
        {false, 1500, "     0:09"},
        {true, 500, "     0.05"},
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
    const Case cases[] = {
        {1.0, "24:00", "24.00"},
        {1.0 - 1.0 / 7200.0, "24:00", "24.00"},
        {0.99, "23:45", "23.76"},
        {0.0, "00:00", "00.00"},
        {8.5 / 24.0, "08:30", "08.50"},
        {13.25 / 24.0, "13:15", "13.25"},
        {46000.0 + 8.5 / 24.0, "08:30", "08.50"},
        {(8 * 3600 + 29 * 60 + 59.7) / 86400.0, "08:30", "08.50"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        EXPECT_EQ(TimeOfDayToStr(c.time), QString::fromLatin1(c.minutes));
        EXPECT_EQ(TimeOfDayToStrFmt(false, c.time), QString::fromLatin1(c.minutes));
        EXPECT_EQ(TimeOfDayToStrFmt(true, c.time), QString::fromLatin1(c.industrial));
    }
    LocaleGuard de(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(TimeOfDayToStrFmt(true, 8.5 / 24.0), QStringLiteral("08,50"));
}

TEST(Encodings, StrToTimeOfDay)
{
    EXPECT_DOUBLE_EQ(StrToTimeOfDay(QStringLiteral("24:00")), 1.0);
    EXPECT_DOUBLE_EQ(StrToTimeOfDay(QStringLiteral("8:30")), 8.5 / 24.0);
    EXPECT_DOUBLE_EQ(StrToTimeOfDay(QStringLiteral(" 8:30")), 8.5 / 24.0);
    EXPECT_DOUBLE_EQ(StrToTimeOfDay(QStringLiteral("08:30:36")), (8 * 3600 + 30 * 60 + 36) / 86400.0);
    for (const char* bad : {"", "abc", "25:00", "8:61", "24:01", "8"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(StrToTimeOfDay(QString::fromLatin1(bad)), EConvertError);
    }
}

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
    EXPECT_EQ(DaysOfMonth(2, 2024), 29);
    EXPECT_EQ(DaysOfMonth(2, 2100), 28);
    EXPECT_EQ(DaysOfMonth(2, 2000), 29);
    EXPECT_EQ(DaysOfMonth(13, 2024), -1);
    EXPECT_EQ(DaysOfMonth(0, 2024), -1);
    EXPECT_EQ(DaysOfMonth(4, 2024), 30);
    const double feb2024 = DateToTDateTime(QDate(2024, 2, 10));
    EXPECT_TRUE(IsLeapYearOf(feb2024));
    EXPECT_EQ(DaysInMonthOf(feb2024), 29);
    EXPECT_FALSE(IsLeapYearOf(DateToTDateTime(QDate(2100, 6, 1))));
    int d = 0, m = 0;
    DecodeDayMonthIndex(DateToTDateTime(QDate(2024, 12, 31)), d, m);
    EXPECT_EQ(d, 30);
    EXPECT_EQ(m, 11);
}

TEST(Encodings, DayNumbersAndTimeUnits)
{
    EXPECT_EQ(DateToDayNo(QDate(1899, 12, 30)), 0);
    EXPECT_EQ(DateToDayNo(QDate(2000, 1, 1)), 36526);
    EXPECT_EQ(DayNoToQDate(36526), QDate(2000, 1, 1));
    EXPECT_EQ(DateToDayNoStr(36526.75), QStringLiteral("36526"));
    EXPECT_DOUBLE_EQ(DayNoToDate(36526), 36526.0);
    EXPECT_EQ(TimeToTime100MinStr(8.5 / 24.0), QStringLiteral("85000"));
    EXPECT_EQ(TimeToTime100Min(36526.0 + 8.5 / 24.0), 85000);
    EXPECT_EQ(TimeToTime100Min(1.0), 0); // 24:00 as a time of day is stored as 0
    EXPECT_DOUBLE_EQ(Time100MinToTime(120000), 0.5);
    const QDateTime dt(QDate(2026, 3, 17), QTime(12, 0));
    EXPECT_DOUBLE_EQ(DateTimeToTDateTime(dt), DateToDayNo(QDate(2026, 3, 17)) + 0.5);
    EXPECT_EQ(TDateTimeToDateTime(DateTimeToTDateTime(dt)), dt);
}

TEST(Encodings, Amounts)
{
    SetCurrencyDecimalsOverride(-1);
    EXPECT_EQ(CurrencyDecimals(), 2); // en_US
    EXPECT_EQ(AmountToStr(12345), QStringLiteral("123.45"));
    EXPECT_EQ(AmountToStr(5), QStringLiteral("  0.05"));
    EXPECT_EQ(AmountToStr(-150), QStringLiteral(" -1.50"));
    EXPECT_EQ(StrToAmount(QStringLiteral("abc"), 5), 500);
    EXPECT_EQ(StrToAmount(QStringLiteral("12.345"), 0), 1234); // 1234.5 rounds to even
    EXPECT_EQ(StrToAmount(QStringLiteral("1,234.5"), 0), 123450);
    EXPECT_EQ(StrToAmount(QStringLiteral(" 7 "), 0), 700);
    {
        LocaleGuard de(QLocale(QLocale::German, QLocale::Germany));
        EXPECT_EQ(AmountToStr(12345), QStringLiteral("123,45"));
        EXPECT_EQ(StrToAmount(QStringLiteral("3,5"), 0), 350);
    }
    SetCurrencyDecimalsOverride(0);
    EXPECT_EQ(AmountToStr(1200), QStringLiteral("  1200"));
    EXPECT_EQ(StrToAmount(QStringLiteral("x"), 5), 5);
    SetCurrencyDecimalsOverride(-1);
    {
        LocaleGuard jp(QLocale(QLocale::Japanese, QLocale::Japan));
        EXPECT_EQ(CurrencyDecimals(), 0);
    }
}

TEST(Encodings, FloatToSQLStrUsesAPointInEveryLocale)
{
    LocaleGuard de(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(FloatToSQLStr(1.5), QStringLiteral("1.5"));
    EXPECT_EQ(FloatToSQLStr(46000.25), QStringLiteral("46000.25"));
    EXPECT_EQ(FloatToSQLStr(0), QStringLiteral("0"));
    EXPECT_EQ(FloatToSQLStr(-3), QStringLiteral("-3"));
}

} // namespace
} // namespace hl
