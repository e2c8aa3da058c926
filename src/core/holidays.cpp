/*
 * Keeps the holiday calendar as two sets: days that recur every year, flagged in a table with 31
 * slots per month, and single dates in a sorted list. IsWorkDay consults both after an optional
 * weekend test. ToString and FromString turn the calendar into "day.month.year|" items and back,
 * with year 0 marking a recurring day. SetDefault fills the fixed days plus the Easter-dependent
 * dates of 2001 to 2025.
 */
#include "core/holidays.h"

#include "core/encodings.h"

#include <algorithm>

namespace hl {

namespace {

    // Every month gets 31 slots, so 1 January is 0 and 31 December is 371; slots such as 30
    // February exist but no real date reaches them.
    int FlagIndex(int month, int day) { return (month - 1) * 31 + (day - 1); }

    bool ValidDayMonth(int month, int day) { return month >= 1 && month <= 12 && day >= 1 && day <= 31; }

    // Easter Sundays of the years that the default calendar covers.
    struct TEaster {
        int year, month, day;
    };
    constexpr TEaster kEasterSundays[] = {
        { 2001, 4, 15 },
        { 2002, 3, 31 },
        { 2003, 4, 20 },
        { 2004, 4, 11 },
        { 2005, 3, 27 },
        { 2006, 4, 16 },
        { 2007, 4, 8 },
        { 2008, 3, 23 },
        { 2009, 4, 12 },
        { 2010, 4, 4 },
        { 2011, 4, 24 },
        { 2012, 4, 8 },
        { 2013, 3, 31 },
        { 2014, 4, 20 },
        { 2015, 4, 5 },
        { 2016, 3, 27 },
        { 2017, 4, 16 },
        { 2018, 4, 1 },
        { 2019, 4, 21 },
        { 2020, 4, 12 },
        { 2021, 4, 4 },
        { 2022, 4, 17 },
        { 2023, 4, 9 },
        { 2024, 3, 31 },
        { 2025, 4, 20 },
    };

    int ParseNumber(const QString& text, const QString& item)
    {
        bool ok = false;
        const int value = text.toInt(&ok, 10);
        if (!ok)
            throw EConvertError(QStringLiteral("'%1' is not a valid holiday").arg(item));
        return value;
    }

} // namespace

void TFeiertage::Clear()
{
    fFixed.fill(false);
    fDated.clear();
}

bool TFeiertage::Fixed(int month, int day) const
{
    return ValidDayMonth(month, day) && fFixed[static_cast<size_t>(FlagIndex(month, day))];
}

void TFeiertage::SetFixed(int month, int day, bool holiday)
{
    if (ValidDayMonth(month, day))
        fFixed[static_cast<size_t>(FlagIndex(month, day))] = holiday;
}

void TFeiertage::SetDefault()
{
    Clear();
    const int fixed[][2] = { { 1, 1 }, { 1, 2 }, { 8, 1 }, { 8, 15 }, { 11, 1 }, { 12, 25 }, { 12, 26 } };
    for (const auto& md : fixed)
        SetFixed(md[0], md[1], true);
    for (const TEaster& e : kEasterSundays) {
        const QDate easter(e.year, e.month, e.day);
        // Two days before Easter, Easter Monday, Ascension (39 days after) and Whit Monday (50
        // days after).
        for (const int offset : { -2, 1, 39, 50 })
            fDated.append(easter.addDays(offset));
    }
    Sort();
}

bool TFeiertage::IsWorkDay(const QDate& date, bool withWeekend, bool satFlag) const
{
    if (withWeekend) {
        const int dow = date.dayOfWeek();
        // Saturday counts as non-working only when satFlag is set, and both weekend days are
        // ignored without withWeekend.
        if (dow == Qt::Sunday || (dow == Qt::Saturday && satFlag))
            return false;
    }
    if (Fixed(date.month(), date.day()))
        return false;
    return !fDated.contains(date);
}

QString TFeiertage::ToString() const
{
    QString text;
    for (int month = 1; month <= 12; ++month)
        for (int day = 1; day <= 31; ++day)
            if (Fixed(month, day))
                text += QStringLiteral("%1.%2.0|").arg(day).arg(month);
    for (const QDate& d : fDated) {
        // Two-digit years only where they read back as the same year.
        const int year = d.year() > 2000 && d.year() < 2100 ? d.year() - 2000 : d.year();
        text += QStringLiteral("%1.%2.%3|").arg(d.day()).arg(d.month()).arg(year);
    }
    return text;
}

void TFeiertage::FromString(const QString& text)
{
    // Parsing into a fresh object means a throw on any item leaves this calendar as it was.
    TFeiertage parsed;
    qsizetype pos = 0;
    for (;;) {
        const qsizetype bar = text.indexOf(u'|', pos);
        // Text after the last bar is ignored, so an unterminated item is dropped without error.
        if (bar < 0)
            break;
        const QString item = text.mid(pos, bar - pos);
        pos = bar + 1;
        const QStringList parts = item.split(u'.');
        if (parts.size() < 3)
            throw EConvertError(QStringLiteral("'%1' is not a valid holiday").arg(item));
        const int day = ParseNumber(parts[0], item);
        const int month = ParseNumber(parts[1], item);
        int year = ParseNumber(parts.mid(2).join(u'.'), item);
        if (!ValidDayMonth(month, day))
            throw EConvertError(QStringLiteral("'%1' is not a valid holiday").arg(item));
        if (year == 0) {
            parsed.SetFixed(month, day, true);
            continue;
        }
        // Two-digit years count from 2000, the counterpart of what ToString writes.
        if (year > 0 && year < 100)
            year += 2000;
        const QDate date(year, month, day);
        if (year < 0 || !date.isValid())
            throw EConvertError(QStringLiteral("'%1' is not a valid date").arg(item));
        // Duplicates are kept; IsWorkDay gives the same answer either way.
        parsed.fDated.append(date);
    }
    parsed.Sort();
    *this = std::move(parsed);
}

void TFeiertage::Sort() { std::sort(fDated.begin(), fDated.end()); }

} // namespace hl
