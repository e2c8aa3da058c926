/*
 * Holds the shown period as a mode and a FirstDay. SetFirstDay snaps a date to the start of the
 * mode's period, and CalcPeriod derives StartDay, the exclusive LastDay and NoWeek from it. Every
 * move (Step, Today, SwitchMode, GotoDay, StartLogin) changes FirstDay first and calls CalcPeriod
 * last. LDay, LWeek and LMonth keep the last period shown per mode, and SwitchMode returns to it
 * when it lies inside the period being left.
 */
#include "desktop/views/period.h"

#include "core/encodings.h"

#include <QLocale>

#include <algorithm>
#include <cmath>

namespace hl {

namespace {
    // dayOfWeek is 1 for Monday to 7 for Sunday, so a Sunday moves back 6 days.
    QDate MondayOf(const QDate& d) { return d.addDays(1 - d.dayOfWeek()); }
    QDate FirstOfMonth(const QDate& d) { return QDate(d.year(), d.month(), 1); }
    // Half-open: a date equal to the exclusive end is outside.
    bool InRange(const QDate& d, const QDate& from, const QDate& to) { return from <= d && d < to; }
} // namespace

// The three period dates start at 30 December 1899 until SetFirstDay and CalcPeriod run. The
// remembered dates start at today.
TPeriod::TPeriod(const QDate& today)
    : FirstDay(1899, 12, 30)
    , StartDay(1899, 12, 30)
    , LastDay(1899, 12, 30)
    , LDay(today)
    , LWeek(today)
    , LMonth(today)
{
}

void TPeriod::SetFirstDay(const QDate& date)
{
    switch (Mode) {
    case _Day:
        FirstDay = date;
        break;
    case _Week:
        FirstDay = MondayOf(date);
        break;
    case _Month:
        FirstDay = FirstOfMonth(date);
        break;
    case _Year:
        FirstDay = QDate(date.year(), 1, 1);
        break;
    }
}

void TPeriod::CalcPeriod()
{
    switch (Mode) {
    case _Day:
        StartDay = FirstDay;
        LastDay = FirstDay.addDays(1);
        NoWeek = 0;
        break;
    case _Week:
        // Snaps again, because FirstDay may have been set directly.
        FirstDay = MondayOf(FirstDay);
        StartDay = FirstDay;
        LastDay = FirstDay.addDays(7);
        NoWeek = 1;
        break;
    case _Month:
        // Month rows start on the Monday on or before the 1st. When the 1st is a Wednesday of a
        // 31-day month, the span is 33 days and (33+6)/7 gives 5 rows.
        StartDay = MondayOf(FirstDay);
        LastDay = FirstOfMonth(FirstDay).addMonths(1);
        NoWeek = static_cast<int>((StartDay.daysTo(LastDay) + 6) / 7);
        break;
    case _Year:
        StartDay = FirstDay;
        LastDay = QDate(FirstDay.year() + 1, 1, 1);
        NoWeek = -1;
        break;
    }
}

// Keeps a target date within the dates a period may start on.
QDate TPeriod::Bounded(const QDate& date) { return std::clamp(date, FirstHandledDate(), LastHandledDate()); }

void TPeriod::Step(int direction)
{
    QDate first;
    switch (Mode) {
    case _Day:
        first = FirstDay.addDays(direction);
        break;
    case _Week:
        first = FirstDay.addDays(7 * direction);
        break;
    case _Month:
        // The month steps from the 1st, so the new first day is always a 1st.
        first = FirstOfMonth(FirstDay).addMonths(direction);
        break;
    case _Year:
        first = QDate(FirstDay.year() + direction, 1, 1);
        break;
    }
    // A step past the handled dates is ignored, and the period stays as it was.
    if (first < FirstHandledDate() || first > LastHandledDate())
        return;
    FirstDay = first;
    // Remembers the new first day for the current mode before the period is recalculated.
    RememberCurrent();
    CalcPeriod();
}

void TPeriod::Prior() { Step(-1); }

void TPeriod::Next() { Step(1); }

void TPeriod::Today(const QDate& today)
{
    // Today is bounded and snapped to the mode's start, then remembered for that mode; year mode
    // keeps no memory.
    SetFirstDay(Bounded(today));
    CalcPeriod();
    switch (Mode) {
    case _Day:
        LDay = FirstDay;
        break;
    case _Week:
        LWeek = FirstDay;
        break;
    case _Month:
        LMonth = FirstDay;
        break;
    case _Year:
        break;
    }
}

bool TPeriod::SwitchMode(TPeriodMode mode)
{
    if (Mode == mode)
        return false;
    Mode = mode;
    switch (mode) {
    case _Day:
        // LastDay still belongs to the old mode here, because CalcPeriod runs only at the end.
        // From the week Monday 3rd to Monday 10th, an LDay of the 5th is shown; an LDay of the
        // 20th leaves the Monday.
        if (InRange(LDay, FirstDay, LastDay))
            FirstDay = LDay;
        break;
    case _Week:
        if (InRange(LWeek, FirstDay, LastDay))
            FirstDay = LWeek;
        FirstDay = MondayOf(FirstDay);
        LWeek = FirstDay;
        break;
    case _Month:
        if (InRange(LMonth, FirstDay, LastDay))
            FirstDay = LMonth;
        FirstDay = FirstOfMonth(FirstDay);
        break;
    case _Year:
        // Year mode remembers nothing, so it always starts on 1 January of the current FirstDay's
        // year.
        FirstDay = QDate(FirstDay.year(), 1, 1);
        break;
    }
    CalcPeriod();
    return true;
}

void TPeriod::RememberCurrent()
{
    switch (Mode) {
    case _Day:
        LDay = FirstDay;
        break;
    case _Week:
        LWeek = FirstDay;
        break;
    case _Month:
        LMonth = FirstDay;
        break;
    case _Year:
        break;
    }
}

void TPeriod::GotoDay(const QDate& date)
{
    // Stores the leaving mode's first day before switching to day mode.
    RememberCurrent();
    Mode = _Day;
    SetFirstDay(Bounded(date));
    CalcPeriod();
}

void TPeriod::StartLogin(int storedMode, const QDate& today)
{
    switch (storedMode) {
    case 0:
        Mode = _Day;
        break;
    case 1:
        Mode = _Week;
        break;
    case 2:
        Mode = _Month;
        break;
    default:
        Mode = _Year;
        break;
    }
    // The stored mode is applied before SetFirstDay, so today is snapped to the right period
    // start.
    SetFirstDay(today);
    CalcPeriod();
}

int TPeriod::IsoWeekNumber(const QDate& d)
{
    const int w = IsoDayOfWeek(d);
    // The Thursday of the date's ISO week decides the year the week belongs to.
    const QDate thursdayish = d.addDays(4 - w);
    const QDate jan1(thursdayish.year(), 1, 1);
    // Counts days from 1 January of that year to the next week's Monday. When 1 January is a
    // Thursday, that is 4 days, and 4/7 rounds to week 1. The quotient is k/7, never exactly .5,
    // so the rounding direction never matters.
    const qint64 days = jan1.daysTo(d.addDays(8 - w));
    return static_cast<int>(Round(static_cast<double>(days) / 7.0));
}

QString TPeriod::WeekDayAbbrev(int isoDay)
{
    static const QString pairs = QStringLiteral("MoTuWeThFrSaSu");
    // Numbers outside 1 to 7 give an empty text.
    if (isoDay < 1 || isoDay > 7)
        return {};
    // Two letters per day: day 3 takes positions 4 and 5, "We".
    return pairs.mid((isoDay - 1) * 2, 2);
}

QString TPeriod::YearText() const
{
    if (Mode == _Year)
        return QString::number(FirstDay.year());
    // Other modes show FirstDay's month and year; in week mode that is the month of the Monday.
    return QLocale().toString(FirstDay, QStringLiteral("MMMM '/' yyyy"));
}

// %2d pads to two places, for example "CW  5".
QString TPeriod::WeekText() const { return QString::asprintf("CW %2d", IsoWeekNumber(FirstDay)); }

QString TPeriod::DateText() const
{
    const QLocale loc;
    if (Mode == _Day)
        return QStringLiteral("%1 %2").arg(
            WeekDayAbbrev(FirstDay.dayOfWeek()), loc.toString(FirstDay, QLocale::ShortFormat));
    // LastDay is exclusive, so the range ends the day before it. In month mode it starts at
    // FirstDay, the 1st, not at the drawn StartDay.
    return QStringLiteral("%1 - %2").arg(
        loc.toString(FirstDay, QLocale::ShortFormat), loc.toString(LastDay.addDays(-1), QLocale::ShortFormat));
}

} // namespace hl
