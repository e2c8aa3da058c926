#pragma once
// The holiday calendar: days that are holidays every year (day and month) and
// a sorted list of dated holidays (movable feasts and one-off days).

#include <QDate>
#include <QList>
#include <QString>

#include <array>

namespace hl {

// The work-day test as the target-time code and the views see it.
class IWorkDayCalendar {
public:
    virtual ~IWorkDayCalendar() = default;
    // WithWeekend: Sundays (and Saturdays when Saturday counts as weekend) are no work days.
    virtual bool IsWorkDay(const QDate& date, bool withWeekend) const = 0;
};

class TFeiertage {
public:
    static constexpr int kFlagCount = 12 * 31;

    // No holidays at all.
    void Clear();
    // The default calendar: seven fixed holidays and the Easter-dependent days of 2001 to 2025.
    void SetDefault();
    // Steps: weekend (when withWeekend; Saturday only with satFlag), fixed flag, dated list.
    bool IsWorkDay(const QDate& date, bool withWeekend, bool satFlag) const;

    // The text form "day.month.0|" for fixed and "day.month.year|" for dated
    // holidays (years 2001..2099 as year - 2000).
    QString ToString() const;
    // Replaces the calendar by the one the text describes. A malformed item,
    // a day or month out of range or a date that does not exist throws
    // EConvertError and leaves the calendar as it was.
    void FromString(const QString& text);
    // Orders the dated list ascending.
    void Sort();

    bool Fixed(int month, int day) const;
    void SetFixed(int month, int day, bool holiday);
    // Appends without sorting; call Sort afterwards. Duplicates stay.
    void AddDated(const QDate& date) { fDated.append(date); }
    const QList<QDate>& Dated() const { return fDated; }

    bool operator==(const TFeiertage& other) const = default;

private:
    std::array<bool, kFlagCount> fFixed {};
    QList<QDate> fDated;
};

} // namespace hl
