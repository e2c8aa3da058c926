#pragma once
// The period the main window shows: a day, a week, a month or a year, and how
// the user moves through time. Plain data, so it is tested without widgets.

#include "core/inputlimits.h"
#include "core/mainwindowif.h"

#include <QDate>
#include <QString>

namespace hl {

class TPeriod {
public:
    // Today comes from the program's clock (the main window's), so a test
    // pins the period shown.
    explicit TPeriod(const QDate& today);

    TPeriodMode Mode = _Week;
    QDate FirstDay; // first day of the period
    QDate StartDay; // first day drawn (Monday on or before the 1st in month mode)
    QDate LastDay; // exclusive end
    int NoWeek = 0; // week rows: 0 day, 1 week, month rows, -1 year
    QDate LDay, LWeek, LMonth;

    void SetFirstDay(const QDate& date);
    void CalcPeriod();
    void Prior();
    void Next();
    void Today(const QDate& today);
    // Returns false when the mode was already the chosen one.
    bool SwitchMode(TPeriodMode mode);
    // Remembers the current period of the mode, then shows the day.
    void GotoDay(const QDate& date);
    // The first login: mode from the stored setting (0 day, 1 week, 2 month,
    // anything else year) and today's period.
    void StartLogin(int storedMode, const QDate& today);

    // Inclusive at both ends: a change dated on LastDay still redraws.
    bool Shows(const QDate& date) const { return StartDay <= date && date <= LastDay; }

    QString YearText() const;
    QString WeekText() const;
    bool WeekTextVisible() const { return Mode == _Day || Mode == _Week; }
    QString DateText() const;

    // The dates a period may start on: from 1 January 1900 (the day numbers
    // of the store start just before it) to 31 December 9998, so every day
    // drawn keeps a four-digit year. Moving and jumping stay inside.
    static QDate FirstHandledDate() { return hl::FirstHandledDate(); }
    static QDate LastHandledDate() { return hl::LastHandledDate(); }
    static QDate Bounded(const QDate& date);

    static int IsoDayOfWeek(const QDate& d) { return d.dayOfWeek(); }
    static int IsoWeekNumber(const QDate& d);
    // Two-letter weekday abbreviations, Monday first.
    static QString WeekDayAbbrev(int isoDay);

private:
    void RememberCurrent();
    // Prior (-1) or Next (+1); a period outside the handled dates is not shown.
    void Step(int direction);
};

} // namespace hl
