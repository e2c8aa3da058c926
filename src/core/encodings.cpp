/*
 * Converts between the integers the database stores and the doubles and texts the program shows
 * and reads. A TDateTime counts days from 30 December 1899 and holds the time as a day fraction.
 * Times of day are kept in 1/10000 hour, and amounts are kept in the currency's smallest unit. The
 * number of decimals comes from the default locale unless a test pins it. Round and Trunc saturate
 * instead of casting out of range, and both amount and factor texts go through ReadDecimal, which
 * tries the locale's form before the C form.
 */
#include "core/encodings.h"

#include "core/inputlimits.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace hl {

namespace {
    const QDate kEpoch(1899, 12, 30);
    constexpr double kMsPerDay = 86400000.0;
    // -1 means no override, so CurrencyDecimals asks the locale on each call.
    int gCurrencyDecimalsOverride = -1;
} // namespace

namespace {
    // 2^63: the first double past the 64-bit integers.
    constexpr double kInt64Limit = 9223372036854775808.0;

    bool FitsInt64(double whole)
    {
        return whole >= -kInt64Limit && whole < kInt64Limit; // false for NaN
    }

    // A cast of a double outside the integers is undefined: such values saturate
    // (NaN gives 0).
    std::int64_t SaturatedInt64(double whole)
    {
        if (FitsInt64(whole))
            return static_cast<std::int64_t>(whole);
        if (std::isnan(whole))
            return 0;
        return whole < 0 ? std::numeric_limits<std::int64_t>::min() : std::numeric_limits<std::int64_t>::max();
    }
} // namespace

// nearbyint follows the current rounding mode; in the default mode halves go to even, so 2.5 gives
// 2 and 3.5 gives 4.
std::int64_t Round(double value) { return SaturatedInt64(std::nearbyint(value)); }

std::int64_t Trunc(double value) { return SaturatedInt64(std::trunc(value)); }

// Keeps the sign of value: Frac(-1.25) is -0.25.
double Frac(double value) { return value - std::trunc(value); }

TDateTime DateToTDateTime(const QDate& date) { return static_cast<double>(kEpoch.daysTo(date)); }

QDate TDateTimeToDate(TDateTime value) { return kEpoch.addDays(Trunc(value)); }

// Day 0 is 30 December 1899, so 1 January 1900 is day 2 and earlier dates are negative.
int DateToDayNo(const QDate& date) { return static_cast<int>(kEpoch.daysTo(date)); }

QDate DayNoToQDate(int dayNo) { return kEpoch.addDays(dayNo); }

TDateTime DateTimeToTDateTime(const QDateTime& dt)
{
    const QDateTime local = dt.toLocalTime();
    const double days = static_cast<double>(kEpoch.daysTo(local.date()));
    const double frac = local.time().msecsSinceStartOfDay() / kMsPerDay;
    // Dates before the epoch count the time positively from the day's start.
    return days >= 0 ? days + frac : days - frac;
}

QDateTime TDateTimeToDateTime(TDateTime value)
{
    const QDate date = kEpoch.addDays(Trunc(value));
    // The fraction's absolute value is used because dates before the epoch store the time
    // negatively; -1.25 gives 29 December 1899, 06:00.
    const auto ms = static_cast<int>(std::llround(std::fabs(Frac(value)) * kMsPerDay));
    // The cap keeps a fraction that rounds to a full day at 23:59:59.999 of the same date, where
    // addMSecs would wrap it to 00:00.
    return QDateTime(date, QTime(0, 0).addMSecs(std::min(ms, 86399999)));
}

QString Time100MinToStr(bool industrial, std::int64_t value)
{
    // value counts 1/10000 hour, and the remainder becomes minutes (or hundredths when
    // industrial), rounded half up. For 12345 that is 1 hour and (2345 x 60 + 5000) / 10000 = 14,
    // giving "     1:14".
    const std::int64_t a = std::llabs(value);
    std::int64_t hours = a / 10000;
    std::int64_t part;
    const int limit = industrial ? 100 : 60;
    part = ((a % 10000) * limit + 5000) / 10000;
    // Rounding can reach the limit, as 9999 with a limit of 60 gives 60; that shows as the next
    // hour with 00 instead of 1:60.
    if (part >= limit) {
        part = 0;
        ++hours;
    }
    QString text = QStringLiteral("%1%2%3")
                       .arg(hours, 6, 10, QLatin1Char(' '))
                       .arg(industrial ? QLatin1Char('.') : QLatin1Char(':'))
                       .arg(part, 2, 10, QLatin1Char(' '));
    // The minute field was padded with a space, so a part below 10 such as 5 becomes "05".
    if (text.size() > 1 && text.at(text.size() - 2) == QLatin1Char(' '))
        text[text.size() - 2] = QLatin1Char('0');
    if (value < 0) {
        // From 100000 hours on the digits fill the sign's place: the sign goes
        // in front then, never over a digit.
        if (text.at(0) == QLatin1Char(' '))
            text[0] = QLatin1Char('-');
        else
            text.prepend(QLatin1Char('-'));
    }
    return text;
}

namespace {
    // True within 1/3600 of a day (24 seconds) of 1.0, on either side.
    bool NearMidnightEnd(TDateTime time) { return std::fabs(time - 1.0) < 1.0 / 3600.0; }
} // namespace

QString TimeOfDayToStr(TDateTime time)
{
    if (NearMidnightEnd(time))
        return QStringLiteral("24:00");
    // Adds 1/180000 day (0.48 seconds) before integer division cuts off the minutes, so a time
    // stored a hair below a full minute shows that minute.
    const double t = Frac(time + 1.0 / 180000.0);
    const auto ms = static_cast<std::int64_t>(std::llround(std::fabs(t) * kMsPerDay));
    // The % 24 wraps a fraction that rounds to a whole day back to hour 0.
    const std::int64_t h = (ms / 3600000) % 24;
    const std::int64_t m = (ms / 60000) % 60;
    return QStringLiteral("%1:%2").arg(h, 2, 10, QLatin1Char('0')).arg(m, 2, 10, QLatin1Char('0'));
}

QString TimeOfDayToStrFmt(bool industrial, TDateTime time)
{
    if (!industrial)
        return TimeOfDayToStr(time);
    if (NearMidnightEnd(time))
        return QStringLiteral("24") + QLocale().decimalPoint() + QStringLiteral("00");
    // The industrial form shows hours as decimals: 0.3125 day is 7.5 hours, "7.50" in English,
    // then padded below to "07.50".
    const double h = Frac(time + 1.0 / 180000.0) * 24.0;
    QString text = QLocale().toString(h, 'f', 2);
    text.remove(QLocale().groupSeparator());
    const int sep = text.indexOf(QLocale().decimalPoint());
    if (sep >= 0 && sep < 2)
        text.prepend(QLatin1Char('0'));
    return text;
}

TDateTime StrToTimeOfDay(const QString& text)
{
    if (text == QLatin1String("24:00"))
        return 1.0;
    // Hours and minutes take one or two digits and seconds are optional; blanks are allowed around
    // each part.
    static const QRegularExpression re(QStringLiteral(R"(^\s*(\d{1,2})\s*:\s*(\d{1,2})(?:\s*:\s*(\d{1,2}))?\s*$)"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        throw EConvertError(QStringLiteral("'%1' is not a valid time").arg(text));
    const int h = m.captured(1).toInt();
    const int min = m.captured(2).toInt();
    const int s = m.captured(3).isEmpty() ? 0 : m.captured(3).toInt();
    // The pattern admits up to 99, so the range is checked here; "24:00" passes only in the exact
    // form tested above.
    if (h > 23 || min > 59 || s > 59)
        throw EConvertError(QStringLiteral("'%1' is not a valid time").arg(text));
    // Example: "7:30" gives 27000 / 86400 = 0.3125.
    return (h * 3600 + min * 60 + s) / 86400.0;
}

bool IsLeapYearOf(TDateTime date) { return QDate::isLeapYear(TDateTimeToDate(date).year()); }

int DaysOfMonth(int month, int year)
{
    // -1 marks a month outside 1..12.
    if (month < 1 || month > 12)
        return -1;
    switch (month) {
    case 2:
        return QDate::isLeapYear(year) ? 29 : 28;
    case 4:
    case 6:
    case 9:
    case 11:
        return 30;
    default:
        return 31;
    }
}

int DaysInMonthOf(TDateTime date)
{
    const QDate d = TDateTimeToDate(date);
    return DaysOfMonth(d.month(), d.year());
}

void DecodeDayMonthIndex(TDateTime date, int& dayIdx, int& monthIdx)
{
    const QDate d = TDateTimeToDate(date);
    // Both indexes count from 0: 15 March gives day 14 and month 2.
    dayIdx = d.day() - 1;
    monthIdx = d.month() - 1;
}

QString DateToDayNoStr(TDateTime date) { return QString::number(Trunc(date)); }

TDateTime DayNoToDate(int dayNo) { return static_cast<double>(dayNo); }

// Example: 0.3125 day times 240000 gives 75000, which is 7.5 hours.
int TimeToTime100Min(TDateTime time) { return static_cast<int>(Round(Frac(time) * kUnitsPerDay)); }

QString TimeToTime100MinStr(TDateTime time) { return QString::number(TimeToTime100Min(time)); }

TDateTime Time100MinToTime(int value) { return static_cast<double>(value) / kUnitsPerDay; }

int CurrencyDecimals()
{
    if (gCurrencyDecimalsOverride >= 0)
        return gCurrencyDecimalsOverride;
    const QLocale loc;
    // Formats zero with a blank symbol, then counts the digits after the locale's decimal point.
    // "0.00" gives 2, and a text without a decimal point gives 0.
    const QString s = loc.toCurrencyString(0.0, QStringLiteral(" "));
    const int sep = s.indexOf(loc.decimalPoint());
    if (sep < 0)
        return 0;
    int n = 0;
    for (int i = sep + 1; i < s.size() && s.at(i).isDigit(); ++i)
        ++n;
    return n;
}

void SetCurrencyDecimalsOverride(int decimals) { gCurrencyDecimalsOverride = decimals; }

QString CurrencyString(const QString& mainCurrency)
{
    const QString fromLocale = QLocale().currencySymbol();
    return fromLocale.isEmpty() ? mainCurrency : fromLocale;
}

QString CurrencyToStr(double value)
{
    const int d = CurrencyDecimals();
    // asprintf writes with "." and pads to at least six characters; the locale's decimal point
    // replaces "." afterwards.
    QString text = QString::asprintf("%6.*f", d, value);
    const QString dp = QLocale().decimalPoint();
    if (dp != QLatin1String("."))
        text.replace(QLatin1Char('.'), dp);
    return text;
}

QString AmountToStr(std::int64_t amount)
{
    // Example with two decimals: 12345 becomes 123.45.
    return CurrencyToStr(static_cast<double>(amount) * std::pow(10.0, -CurrencyDecimals()));
}

namespace {
    // "0,006" under a locale that groups with "," (or "0.006" under one that
    // groups with "."): no one writes a leading zero group, so it is the
    // other form's decimal, not six.
    bool GroupsAfterZero(const QString& t, const QLocale& locale)
    {
        const QString group = locale.groupSeparator();
        const qsizetype at = group.isEmpty() ? -1 : t.indexOf(group);
        if (at <= 0)
            return false;
        QStringView lead = QStringView(t).left(at);
        for (const QString& sign : { locale.negativeSign(), locale.positiveSign() })
            if (!sign.isEmpty() && lead.startsWith(sign))
                lead = lead.mid(sign.size());
        return !lead.isEmpty() && std::all_of(lead.begin(), lead.end(), [](QChar ch) { return ch == u'0'; });
    }
} // namespace

std::optional<double> ReadDecimal(const QString& text, const QLocale& locale)
{
    QString t = text.trimmed();
    const QString symbol = locale.currencySymbol();
    if (!symbol.isEmpty() && t.contains(symbol))
        t = t.remove(symbol).trimmed();
    bool ok = false;
    // When GroupsAfterZero holds, ok stays false and only the C form is tried, so German "0.006"
    // reads as 0.006.
    double x = GroupsAfterZero(t, locale) ? 0 : locale.toDouble(t, &ok);
    if (!ok) {
        // Grouping is the locale's alone: in the C form "1,234" would read
        // as 1234 where the user may have meant 1.234.
        QLocale c = QLocale::c();
        c.setNumberOptions(QLocale::RejectGroupSeparator);
        x = c.toDouble(t, &ok);
    }
    // Infinity and NaN are refused, just as unreadable text is.
    if (!ok || !std::isfinite(x))
        return std::nullopt;
    return x;
}

TAmountReading ReadAmount(const QString& text, const QLocale& locale)
{
    const std::optional<double> x = ReadDecimal(text, locale);
    if (!x)
        return {};
    // Scales to the smallest unit and rounds: "12.5" with two decimals gives 1250.
    const double scaled = std::nearbyint(*x * std::pow(10.0, CurrencyDecimals()));
    // FitsInt64 is tested first so that the cast passed to AmountFits is defined.
    if (!FitsInt64(scaled) || !AmountFits(static_cast<std::int64_t>(scaled)))
        return { TAmountReading::TooLarge, 0 };
    return { TAmountReading::Valid, static_cast<std::int64_t>(scaled) };
}

TAmountReading ReadAmount(const QString& text) { return ReadAmount(text, QLocale()); }

namespace {
    // A text as a message quotes it: control characters would cut it short.
    QString Shown(const QString& text)
    {
        QString shown = text.trimmed();
        // Characters below 32 become blanks after trimming, so a tab or line break inside the text
        // shows as a space.
        for (QChar& c : shown)
            if (c.unicode() < 32)
                c = QLatin1Char(' ');
        return shown;
    }
} // namespace

QString AmountRefusal(const QString& text, const TAmountReading& reading)
{
    const QString shown = Shown(text);
    switch (reading.State) {
    case TAmountReading::NoAmount:
        if (shown.isEmpty())
            return QStringLiteral("Please enter an amount!");
        return QStringLiteral("'%1' is not a valid amount").arg(shown);
    case TAmountReading::TooLarge:
        return QStringLiteral("The amount %1 is too large.\nThe largest amount is %2.")
            .arg(shown, AmountToStr(kMaxAmount).trimmed());
    default:
        // Valid readings fall here and get the empty text.
        return {};
    }
}

TFactorReading ReadFactor(const QString& text, const QLocale& locale)
{
    const std::optional<double> x = ReadDecimal(text, locale);
    if (!x)
        return {};
    if (!ExpenseFactorFits(*x))
        return { TAmountReading::TooLarge, 0.0 };
    return { TAmountReading::Valid, *x };
}

TFactorReading ReadFactor(const QString& text) { return ReadFactor(text, QLocale()); }

QString FactorRefusal(const QString& text, const TFactorReading& reading)
{
    const QString shown = Shown(text);
    switch (reading.State) {
    case TAmountReading::NoAmount:
        if (shown.isEmpty())
            return QStringLiteral("Please enter a number!");
        return QStringLiteral("'%1' is not a valid number").arg(shown);
    case TAmountReading::TooLarge:
        return QStringLiteral("The number %1 is out of range.\nThe numbers run from %2 to %3.")
            .arg(shown, QLocale().toString(-kMaxExpenseFactor, 'f', 0), QLocale().toString(kMaxExpenseFactor, 'f', 0));
    default:
        return {};
    }
}

QString FactorToStr(double value, const QLocale& locale)
{
    QLocale plain = locale;
    plain.setNumberOptions(locale.numberOptions() | QLocale::OmitGroupSeparator);
    // FloatingPointShortest gives the fewest digits that read back to the same double, e.g. 0.1 as
    // "0.1".
    return plain.toString(value, 'f', QLocale::FloatingPointShortest);
}

QString FactorToStr(double value) { return FactorToStr(value, QLocale()); }

std::int64_t StrToAmount(const QString& text, int defaultValue)
{
    const TAmountReading r = ReadAmount(text);
    if (r.IsValid())
        return r.Amount;
    // defaultValue is in whole units, so 5 with two decimals gives 500.
    return Round(defaultValue * std::pow(10.0, CurrencyDecimals()));
}

QString FloatToSQLStr(double value)
{
    // Uses 15 significant digits; a value that needs the exponent form comes out as "1e+20" and
    // leaves as "1E+20".
    QString text = QString::number(value, 'g', 15);
    if (text.contains(QLatin1Char('e'))) {
        // Keep the exponent form SQLite reads, with an upper-case E as usual.
        text.replace(QLatin1Char('e'), QLatin1Char('E'));
    }
    return text.replace(QLatin1Char(','), QLatin1Char('.'));
}

} // namespace hl
