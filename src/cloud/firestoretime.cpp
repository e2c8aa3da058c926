/*
 * Converts between QDateTime and TDateTime (days since 30 December 1899 plus the time of day as a
 * fraction), parses ISO 8601 text into UTC, and formats UTC as RFC 3339. The parser moves one
 * cursor, pos, through the text with ReadDigits and Eat; each helper advances pos only when it
 * succeeds.
 */
#include "cloud/firestoretime.h"

#include <cmath>

namespace hl {

namespace {

    // 24 × 60 × 60 × 1000 milliseconds.
    constexpr qint64 kMsPerDay = 86400000;

    const QDate& Epoch()
    {
        static const QDate epoch(1899, 12, 30);
        return epoch;
    }

    // Reads exactly count ASCII digits; for example, "2024" with count 4 gives 2024. On failure
    // value may be partly written, but pos is unchanged.
    bool ReadDigits(const QString& s, int& pos, int count, int& value)
    {
        if (pos + count > s.size())
            return false;
        value = 0;
        for (int k = 0; k < count; ++k) {
            const QChar c = s[pos + k];
            if (c < u'0' || c > u'9')
                return false;
            value = value * 10 + (c.unicode() - u'0');
        }
        pos += count;
        return true;
    }

    bool Eat(const QString& s, int& pos, QChar c)
    {
        if (pos < s.size() && s[pos] == c) {
            ++pos;
            return true;
        }
        return false;
    }

} // namespace

TDateTime FSQDateTimeToTDateTime(const QDateTime& dt)
{
    // Example: 2 January 1900 at 12:00 gives daysTo = 3 plus 43200000 / 86400000 = 0.5, so 3.5.
    return static_cast<double>(Epoch().daysTo(dt.date()))
        + static_cast<double>(dt.time().msecsSinceStartOfDay()) / static_cast<double>(kMsPerDay);
}

QDateTime FSTDateTimeToQDateTime(TDateTime value, Qt::TimeSpec spec)
{
    qint64 days = static_cast<qint64>(std::floor(value));
    qint64 ms = std::llround((value - static_cast<double>(days)) * static_cast<double>(kMsPerDay));
    // Rounding can reach a full day, for example 0.9999999999; QTime cannot hold 24:00, so this
    // rolls over to midnight of the next day.
    if (ms >= kMsPerDay) {
        ++days;
        ms -= kMsPerDay;
    }
    return QDateTime(Epoch().addDays(days), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), spec);
}

bool FSDecodeISO8601ToUTC(const QString& text, TDateTime& utc)
{
    const QString s = text.trimmed();
    int pos = 0;
    int y = 0, mo = 0, d = 0, h = 0, mi = 0, se = 0;
    if (!ReadDigits(s, pos, 4, y) || !Eat(s, pos, u'-') || !ReadDigits(s, pos, 2, mo) || !Eat(s, pos, u'-')
        || !ReadDigits(s, pos, 2, d))
        return false;
    if (!(Eat(s, pos, u'T') || Eat(s, pos, u't') || Eat(s, pos, u' ')))
        return false;
    if (!ReadDigits(s, pos, 2, h) || !Eat(s, pos, u':') || !ReadDigits(s, pos, 2, mi) || !Eat(s, pos, u':')
        || !ReadDigits(s, pos, 2, se))
        return false;
    int ms = 0;
    // Only the first three fraction digits count, and the rest are truncated: ".123456789" gives
    // 123, and ".5" gives 5 and then 500.
    if (Eat(s, pos, u'.') || Eat(s, pos, u',')) {
        int digits = 0;
        while (pos < s.size() && s[pos] >= u'0' && s[pos] <= u'9') {
            if (digits < 3)
                ms = ms * 10 + (s[pos].unicode() - u'0');
            ++digits;
            ++pos;
        }
        if (digits == 0)
            return false;
        for (int k = digits; k < 3; ++k)
            ms *= 10;
    }
    int offsetMin = 0;
    // With no Z and no sign, offsetMin stays 0, so the time is read as UTC.
    if (Eat(s, pos, u'Z') || Eat(s, pos, u'z')) {
        // UTC
    } else if (pos < s.size() && (s[pos] == u'+' || s[pos] == u'-')) {
        const int sign = s[pos] == u'-' ? -1 : 1;
        ++pos;
        int oh = 0, om = 0;
        if (!ReadDigits(s, pos, 2, oh))
            return false;
        Eat(s, pos, u':');
        // Minutes are read only if text remains, so "+05" and "+05:" both mean +05:00.
        if (pos < s.size() && !ReadDigits(s, pos, 2, om))
            return false;
        offsetMin = sign * (oh * 60 + om);
    }
    if (pos != s.size())
        return false;
    const QDate date(y, mo, d);
    // A leap second such as 23:59:60 is rejected.
    if (!date.isValid() || h > 23 || mi > 59 || se > 59)
        return false;
    // Subtracting the offset gives UTC: "10:00+02:00" gives offsetMin 120, so the result is 08:00
    // UTC.
    const QDateTime dt = QDateTime(date, QTime(h, mi, se, ms), Qt::UTC).addSecs(-60LL * offsetMin);
    utc = FSQDateTimeToTDateTime(dt);
    return true;
}

QString FSCodeRFC3339DateTimeUTC(TDateTime utc)
{
    // Always writes exactly three fraction digits followed by Z.
    return FSTDateTimeToQDateTime(utc, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"));
}

} // namespace hl
