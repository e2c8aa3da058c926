/*
 * Reads and writes times of day and durations held as integers in 1/10000 hour. ParseTimeText
 * accepts "h:mm" or "hh:mm" with blanks or mask blanks in the hour part, or three or four bare
 * digits, and rounds to the stored unit. TimeText rounds back to whole minutes. DurationText hands
 * the value to the shared day-fraction formatter.
 */
#include "desktop/editors/timeedit.h"

#include "core/encodings.h"

#include <QRegularExpression>

namespace hl {

namespace {
    bool IsBlank(QChar c) { return c == QLatin1Char(' ') || c == QLatin1Char('_'); }

    QString Unblanked(const QString& part)
    {
        QString s;
        for (const QChar c : part)
            if (!IsBlank(c))
                s += c;
        return s;
    }

    bool AllDigits(const QString& s)
    {
        for (const QChar c : s)
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return false;
        return !s.isEmpty();
    }
} // namespace

std::optional<int> ParseTimeText(const QString& text)
{
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // A second colon makes the text unreadable.
    if (colon >= 0 && text.indexOf(QLatin1Char(':'), colon + 1) >= 0)
        return std::nullopt;
    QString hours;
    QString minutes;
    if (colon >= 0) {
        // Blanks are removed anywhere in the hour part, but the minutes are only trimmed. So
        // "8:3_" fails on its minutes, while "_8:30" reads as 8:30.
        hours = Unblanked(text.left(colon));
        minutes = text.mid(colon + 1).trimmed();
    } else {
        // Typed over a selected field the colon is gone: "0830" and "830"
        // are read as the masked fields would show them.
        const QString digits = text.trimmed();
        if (digits.size() < 3 || digits.size() > 4)
            return std::nullopt;
        // The last two digits are the minutes: "830" gives hours "8" and minutes "30".
        hours = digits.left(digits.size() - 2);
        minutes = digits.right(2);
    }
    if (!AllDigits(hours) || hours.size() > 2 || minutes.size() != 2 || !AllDigits(minutes))
        return std::nullopt;
    const int h = hours.toInt();
    const int m = minutes.toInt();
    // 24 is allowed only as 24:00.
    if (m > 59 || h > 24 || (h == 24 && m != 0))
        return std::nullopt;
    // The same rounding as the stored times: (h * 60 + m) minutes in 1/10000 hour.
    return static_cast<int>(Round((h * 60 + m) * kUnitsPerHour / 60.0));
}

QString TimeText(int time100Min)
{
    // Example: 85000 units make 510 minutes, shown as "08:30". Values rounding to 1440 minutes or
    // more show "24:00", and negative values show "00:00".
    const int minutes = static_cast<int>(Round(time100Min * 60.0 / kUnitsPerHour));
    if (minutes >= 24 * 60)
        return QStringLiteral("24:00");
    const int m = qMax(minutes, 0);
    return QStringLiteral("%1:%2").arg(m / 60, 2, 10, QLatin1Char('0')).arg(m % 60, 2, 10, QLatin1Char('0'));
}

QString DurationText(int time100Min, bool industrial)
{
    // The value is turned into a fraction of a day before formatting.
    return TimeOfDayToStrFmt(industrial, static_cast<double>(time100Min) / kUnitsPerDay);
}

QString InvalidTimeMessage(const QString& text) { return QStringLiteral("'%1' is not a valid time").arg(text); }

} // namespace hl
