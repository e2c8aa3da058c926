/*
 * Converts between TDateTime day-count values and Unix milliseconds, and moves them between UTC
 * and local time through the system time zone. It also parses RFC 3339 and RFC 5322 date-time
 * texts into UTC milliseconds with a small character reader. The public date helpers chain these
 * steps: parse or take a value, convert to milliseconds, shift zone, then convert back. Beside the
 * date code, it has a printf-like formatter and the URL path, form and query encoders used when
 * building request addresses.
 */
#include "cloud/helpers.h"

#include "cloud/helpers_internal.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QTime>
#include <QTimeZone>

#include <cmath>
#include <optional>

namespace hl {

namespace {

    // Milliseconds in one day, the unit that links the day count of TDateTime to Unix time.
    constexpr std::int64_t kMsPerDay = 86400000;
    constexpr std::int64_t kUnixEpochDays = 25569; // 1970-01-01 in days since 1899-12-30

    // Offset in seconds that the zone has in force at the given UTC instant.
    int OffsetSecsAt(const QTimeZone& zone, std::int64_t utcMs)
    {
        return zone.offsetFromUtc(QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC));
    }

    // Used only to show the rejected time in error messages.
    QString MsText(std::int64_t ms)
    {
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    }

} // namespace

namespace HelpersInternal {

    // ---- Date-time values and Unix milliseconds --------------------------------

    // The value's calendar fields read as UTC, in milliseconds since 1970. Dates
    // before 1899-12-30 count their time positively from the day's start.
    std::int64_t ValueToMs(TDateTime value)
    {
        // The integer part counts days; the fraction is the time of day. llround takes the
        // fraction to the nearest millisecond, so a stored 0.49999999 day still gives whole
        // milliseconds. Example: 25569.5 gives (25569 - 25569) * 86400000 + 43200000 = 43200000.
        const double days = std::trunc(value);
        const auto timeMs = static_cast<std::int64_t>(std::llround(std::fabs(value - days) * kMsPerDay));
        return (static_cast<std::int64_t>(days) - kUnixEpochDays) * kMsPerDay + timeMs;
    }

    TDateTime MsToValue(std::int64_t ms)
    {
        // C++ division truncates toward zero, so a negative total needs a floor fix. Example:
        // total -21600000 gives days 0 and rest -21600000, corrected to days -1 and rest 64800000.
        // That makes frac 0.75 and the value -1.75, which ValueToMs turns back into the same
        // milliseconds.
        const std::int64_t total = ms + kUnixEpochDays * kMsPerDay;
        std::int64_t days = total / kMsPerDay;
        std::int64_t rest = total % kMsPerDay;
        if (rest < 0) {
            rest += kMsPerDay;
            --days;
        }
        const double frac = static_cast<double>(rest) / kMsPerDay;
        return days >= 0 ? static_cast<double>(days) + frac : static_cast<double>(days) - frac;
    }

    std::int64_t UtcMsToLocalMs(std::int64_t utcMs)
    {
        // The system zone is read on each call, so a zone change at run time takes effect at the
        // next conversion.
        const QTimeZone zone = QTimeZone::systemTimeZone();
        return utcMs + std::int64_t(OffsetSecsAt(zone, utcMs)) * 1000;
    }

    std::int64_t LocalMsToUtcMs(std::int64_t localMs)
    {
        const QTimeZone zone = QTimeZone::systemTimeZone();
        // The offsets in force around the time: a zone changes at most once a day.
        const int candidates[3] = { OffsetSecsAt(zone, localMs - kMsPerDay), OffsetSecsAt(zone, localMs),
            OffsetSecsAt(zone, localMs + kMsPerDay) };
        std::optional<std::int64_t> found;
        bool foundIsStandard = false;
        for (int offset : candidates) {
            // A candidate fits only if the offset in force at the resulting UTC instant is that
            // candidate. Take a zone at +1 h standard and +2 h summer time. A local time in the
            // repeated autumn hour fits both offsets, while a time in the skipped spring hour fits
            // none.
            const std::int64_t utc = localMs - std::int64_t(offset) * 1000;
            if (OffsetSecsAt(zone, utc) != offset)
                continue;
            const bool standard = !zone.isDaylightTime(QDateTime::fromMSecsSinceEpoch(utc, Qt::UTC));
            // In the repeated hour of the autumn change, standard time wins.
            if (!found || (standard && !foundIsStandard)) {
                found = utc;
                foundIsStandard = standard;
            }
        }
        // No candidate fits only for a local time in the skipped spring hour.
        if (!found)
            throw ELocalTimeInvalid(QStringLiteral(
                "The local time %1 is invalid: it lies in the hour skipped by the change to daylight saving time")
                                        .arg(MsText(localMs)));
        return *found;
    }

} // namespace HelpersInternal

using namespace HelpersInternal;

namespace {

    // ---- Parsing helpers -----------------------------------------------------

    class TTextReader {
    public:
        // Holds a reference to the text, so the string must outlive the reader; both parsers give
        // it their local trimmed copy.
        explicit TTextReader(const QString& text)
            : fText(text)
        {
        }
        bool AtEnd() const { return fPos >= fText.size(); }
        // At the end this returns a null QChar, so Accept and the digit checks fail instead of
        // reading past the text.
        QChar Peek() const { return AtEnd() ? QChar() : fText.at(fPos); }
        bool Accept(QChar c)
        {
            if (Peek() != c)
                return false;
            ++fPos;
            return true;
        }
        // Exactly n digits.
        bool Digits(int n, int& value)
        {
            // On failure the position stays after the digits already read; every caller throws at
            // that point.
            value = 0;
            for (int i = 0; i < n; ++i) {
                const QChar c = Peek();
                if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                    return false;
                value = value * 10 + (c.unicode() - '0');
                ++fPos;
            }
            return true;
        }
        // One or more digits; returns them as text.
        QString DigitRun()
        {
            // Returns an empty string when no digit follows; callers treat that as an error where
            // a number is required.
            const qsizetype start = fPos;
            while (!AtEnd() && Peek() >= QLatin1Char('0') && Peek() <= QLatin1Char('9'))
                ++fPos;
            return fText.mid(start, fPos - start);
        }
        void SkipSpaces()
        {
            while (!AtEnd() && Peek().isSpace())
                ++fPos;
        }
        QString Word()
        {
            const qsizetype start = fPos;
            // Reads letters only, so it stops at a comma, digit or space.
            while (!AtEnd() && Peek().isLetter())
                ++fPos;
            return fText.mid(start, fPos - start);
        }

    private:
        const QString& fText;
        qsizetype fPos = 0;
    };

    // QDate rejects impossible days such as day 31 of a 30-day month, and second 60 is refused.
    // Milliseconds are added unchecked; both callers pass 0..999. The fields are taken as UTC.
    std::optional<std::int64_t> FieldsToMs(int y, int mo, int d, int h, int mi, int s, int ms)
    {
        const QDate date(y, mo, d);
        if (!date.isValid() || h > 23 || mi > 59 || s > 59)
            return std::nullopt;
        return (QDate(1970, 1, 1).daysTo(date)) * kMsPerDay + ((h * 60 + mi) * 60 + s) * std::int64_t(1000) + ms;
    }

    [[noreturn]] void RaiseFormat(const char* kind, const QString& text)
    {
        // The message names the format and the input as given, before trimming.
        throw EDateTimeFormat(QStringLiteral("Invalid %1 date-time: %2").arg(QLatin1String(kind), text));
    }

    std::int64_t ParseRFC3339ToUtcMs(const QString& input)
    {
        // A date alone is accepted and means midnight UTC.
        const QString text = input.trimmed();
        TTextReader r(text);
        int y = 0, mo = 0, d = 0, h = 0, mi = 0, s = 0, ms = 0;
        if (!r.Digits(4, y) || !r.Accept(QLatin1Char('-')) || !r.Digits(2, mo) || !r.Accept(QLatin1Char('-'))
            || !r.Digits(2, d))
            RaiseFormat("RFC 3339", input);
        int offsetMin = 0;
        if (!r.AtEnd()) {
            // The date and time may be joined by 'T', 't' or a space.
            if (!r.Accept(QLatin1Char('T')) && !r.Accept(QLatin1Char('t')) && !r.Accept(QLatin1Char(' ')))
                RaiseFormat("RFC 3339", input);
            if (!r.Digits(2, h) || !r.Accept(QLatin1Char(':')) || !r.Digits(2, mi))
                RaiseFormat("RFC 3339", input);
            // Seconds are optional, and a fraction is read only after seconds.
            if (r.Accept(QLatin1Char(':'))) {
                if (!r.Digits(2, s))
                    RaiseFormat("RFC 3339", input);
                if (r.Accept(QLatin1Char('.')) || r.Accept(QLatin1Char(','))) {
                    // The fraction is padded and cut to three digits: ".5" gives 500 ms and
                    // ".123456" gives 123 ms.
                    const QString frac = r.DigitRun();
                    if (frac.isEmpty())
                        RaiseFormat("RFC 3339", input);
                    // Digits beyond the millisecond are cut off.
                    ms = (frac + QStringLiteral("00")).left(3).toInt();
                }
            }
            // A time without a zone designator keeps offset 0 and is read as UTC.
            if (r.Accept(QLatin1Char('Z')) || r.Accept(QLatin1Char('z'))) {
                offsetMin = 0;
            } else if (r.Peek() == QLatin1Char('+') || r.Peek() == QLatin1Char('-')) {
                // '-' gives -1; otherwise the comma operator consumes the '+' and gives 1.
                const int sign = r.Accept(QLatin1Char('-')) ? -1 : (r.Accept(QLatin1Char('+')), 1);
                int oh = 0, om = 0;
                if (!r.Digits(2, oh))
                    RaiseFormat("RFC 3339", input);
                // The colon before the minutes is optional, so "+05:30" and "+0530" both give 330
                // minutes, and "+05" alone gives 300.
                if (!r.AtEnd()) {
                    r.Accept(QLatin1Char(':'));
                    if (!r.Digits(2, om))
                        RaiseFormat("RFC 3339", input);
                }
                if (oh > 23 || om > 59)
                    RaiseFormat("RFC 3339", input);
                offsetMin = sign * (oh * 60 + om);
            }
            if (!r.AtEnd())
                RaiseFormat("RFC 3339", input);
        }
        const auto fields = FieldsToMs(y, mo, d, h, mi, s, ms);
        if (!fields)
            RaiseFormat("RFC 3339", input);
        // The offset is subtracted to reach UTC: 10:00+02:00 gives fields minus 120 * 60000 ms,
        // i.e. 08:00 UTC.
        return *fields - std::int64_t(offsetMin) * 60000;
    }

    std::int64_t ParseRFC5322ToUtcMs(const QString& input)
    {
        static const QStringList kMonths
            = { QStringLiteral("jan"), QStringLiteral("feb"), QStringLiteral("mar"), QStringLiteral("apr"),
                  QStringLiteral("may"), QStringLiteral("jun"), QStringLiteral("jul"), QStringLiteral("aug"),
                  QStringLiteral("sep"), QStringLiteral("oct"), QStringLiteral("nov"), QStringLiteral("dec") };
        // Accepts "[Weekday,] D Mon YYYY hh:mm[:ss] [zone]", with '-' or spaces between the day,
        // month and year.
        const QString text = input.trimmed();
        TTextReader r(text);
        r.SkipSpaces();
        // Optional day of the week.
        if (r.Peek().isLetter()) {
            // The weekday word is skipped without being checked against the date.
            r.Word();
            if (!r.Accept(QLatin1Char(',')))
                RaiseFormat("RFC 5322", input);
            r.SkipSpaces();
        }
        const QString dayText = r.DigitRun();
        if (dayText.isEmpty() || dayText.size() > 2)
            RaiseFormat("RFC 5322", input);
        if (!r.Accept(QLatin1Char('-')))
            r.SkipSpaces();
        // Only the first three letters count, ignoring case, so "September" gives "sep" and month
        // 9. An unknown name makes indexOf return -1, giving month 0 and an error.
        const int month = static_cast<int>(kMonths.indexOf(r.Word().left(3).toLower())) + 1;
        if (month == 0)
            RaiseFormat("RFC 5322", input);
        if (!r.Accept(QLatin1Char('-')))
            r.SkipSpaces();
        const QString yearText = r.DigitRun();
        int year = yearText.toInt();
        // Two-digit years are windowed: 49 gives 2049 and 50 gives 1950. Any length other than 2
        // or 4 is rejected.
        if (yearText.size() == 2)
            year += year < 50 ? 2000 : 1900;
        else if (yearText.size() != 4)
            RaiseFormat("RFC 5322", input);
        r.SkipSpaces();
        int h = 0, mi = 0, s = 0;
        if (!r.Digits(2, h) || !r.Accept(QLatin1Char(':')) || !r.Digits(2, mi))
            RaiseFormat("RFC 5322", input);
        if (r.Accept(QLatin1Char(':')) && !r.Digits(2, s))
            RaiseFormat("RFC 5322", input);
        r.SkipSpaces();
        int offsetMin = 0;
        // A numeric zone needs exactly four digits; "+0530" gives 330 minutes.
        if (r.Peek() == QLatin1Char('+') || r.Peek() == QLatin1Char('-')) {
            const int sign = r.Accept(QLatin1Char('-')) ? -1 : (r.Accept(QLatin1Char('+')), 1);
            int oh = 0, om = 0;
            if (!r.Digits(2, oh) || !r.Digits(2, om) || om > 59)
                RaiseFormat("RFC 5322", input);
            offsetMin = sign * (oh * 60 + om);
        } else if (!r.AtEnd()) {
            // Named zones as minutes east of UTC; any other name is rejected. "EST" is -300, so
            // the result lies 5 hours after the written clock time.
            static const QHash<QString, int> kZones = { { QStringLiteral("GMT"), 0 }, { QStringLiteral("UT"), 0 },
                { QStringLiteral("UTC"), 0 }, { QStringLiteral("Z"), 0 }, { QStringLiteral("EST"), -300 },
                { QStringLiteral("EDT"), -240 }, { QStringLiteral("CST"), -360 }, { QStringLiteral("CDT"), -300 },
                { QStringLiteral("MST"), -420 }, { QStringLiteral("MDT"), -360 }, { QStringLiteral("PST"), -480 },
                { QStringLiteral("PDT"), -420 } };
            const QString zone = r.Word().toUpper();
            const auto it = kZones.constFind(zone);
            if (it == kZones.constEnd())
                RaiseFormat("RFC 5322", input);
            offsetMin = *it;
        }
        r.SkipSpaces();
        // Only spaces may follow the zone. A text without a zone is taken as UTC.
        if (!r.AtEnd())
            RaiseFormat("RFC 5322", input);
        const auto fields = FieldsToMs(year, month, dayText.toInt(), h, mi, s, 0);
        if (!fields)
            RaiseFormat("RFC 5322", input);
        return *fields - std::int64_t(offsetMin) * 60000;
    }

} // namespace

// ---- Formatting ----------------------------------------------------------

QString FormatText(const QString& fmt, const QVariantList& args)
{
    // Walks the format once, replacing each "%k" with the next argument. Example: "%d of %s: %x%%"
    // with {3, "ab", 255} gives "3 of ab: FF%".
    QString out;
    out.reserve(fmt.size() + 32);
    int next = 0;
    for (qsizetype i = 0; i < fmt.size(); ++i) {
        const QChar c = fmt.at(i);
        // A '%' as the last character is copied as it is.
        if (c != QLatin1Char('%') || i + 1 >= fmt.size()) {
            out += c;
            continue;
        }
        const QChar k = fmt.at(i + 1);
        if (k == QLatin1Char('%')) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        const QString kinds = QStringLiteral("sdxgfu");
        // Kind letters ignore case, so %S works like %s. For an unknown kind, or when the
        // arguments have run out, the '%' is copied and the next character is handled on the next
        // pass.
        if (!kinds.contains(k.toLower()) || next >= args.size()) {
            out += c;
            continue;
        }
        const QVariant& arg = args.at(next++);
        // d and u print as signed 64-bit numbers, and x as upper-case hex (-255 gives "-FF"). s, g
        // and f all use QVariant::toString, so no precision or width is applied.
        switch (k.toLower().unicode()) {
        case 'd':
        case 'u':
            out += QString::number(arg.toLongLong());
            break;
        case 'x':
            out += QString::number(arg.toLongLong(), 16).toUpper();
            break;
        default:
            out += arg.toString();
            break;
        }
        // Skips the kind character that was just handled.
        ++i;
    }
    return out;
}

// ---- Dates -----------------------------------------------------------------

std::int64_t TFirebaseHelpers::DateTimeToUnixMSecs(TDateTime utc) { return ValueToMs(utc); }

TDateTime TFirebaseHelpers::UnixMSecsToDateTime(std::int64_t msecs) { return MsToValue(msecs); }

std::int64_t TFirebaseHelpers::NowUnixMSecs() { return QDateTime::currentMSecsSinceEpoch(); }

TDateTime TFirebaseHelpers::NowUTC() { return MsToValue(NowUnixMSecs()); }

// The current UTC instant is shifted by the zone offset in force now, then turned into a day-count
// value.
TDateTime TFirebaseHelpers::NowLocal() { return MsToValue(UtcMsToLocalMs(NowUnixMSecs())); }

TDateTime TFirebaseHelpers::ConvertToLocalDateTime(TDateTime utc) { return MsToValue(UtcMsToLocalMs(ValueToMs(utc))); }

TDateTime TFirebaseHelpers::ConvertToUTCDateTime(TDateTime local)
{
    // Throws ELocalTimeInvalid for a local time in the skipped spring hour.
    return MsToValue(LocalMsToUtcMs(ValueToMs(local)));
}

QString TFirebaseHelpers::CodeRFC3339DateTime(TDateTime local)
{
    // The input is taken as local time and written as UTC with millisecond precision and a 'Z'
    // suffix; a skipped local hour throws.
    const std::int64_t utc = LocalMsToUtcMs(ValueToMs(local));
    return QDateTime::fromMSecsSinceEpoch(utc, Qt::UTC).toString(QStringLiteral("yyyy-MM-ddThh:mm:ss.zzz"))
        + QLatin1Char('Z');
}

TDateTime TFirebaseHelpers::DecodeRFC3339DateTime(const QString& text)
{
    // The parsed instant is returned in local time; DecodeRFC3339DateTimeToUTC keeps it in UTC.
    return MsToValue(UtcMsToLocalMs(ParseRFC3339ToUtcMs(text)));
}

TDateTime TFirebaseHelpers::DecodeRFC3339DateTimeToUTC(const QString& text)
{
    return MsToValue(ParseRFC3339ToUtcMs(text));
}

TDateTime TFirebaseHelpers::ConvertRFC5322ToUTCDateTime(const QString& text)
{
    return MsToValue(ParseRFC5322ToUtcMs(text));
}

TDateTime TFirebaseHelpers::ConvertRFC5322ToLocalDateTime(const QString& text)
{
    return MsToValue(UtcMsToLocalMs(ParseRFC5322ToUtcMs(text)));
}

TDateTime TFirebaseHelpers::ConvertTimeStampToUTCDateTime(std::int64_t timeStamp)
{
    // Whole seconds only: 1234567 gives 1234000. For negative stamps the division truncates toward
    // zero, so -1500 gives -1000.
    return MsToValue((timeStamp / 1000) * 1000);
}

TDateTime TFirebaseHelpers::ConvertTimeStampToLocalDateTime(std::int64_t timeStamp)
{
    return MsToValue(UtcMsToLocalMs((timeStamp / 1000) * 1000));
}

// ---- URL parameters --------------------------------------------------------

QString TFirebaseHelpers::EncodeResourceParam(const QString& param)
{
    // Works on UTF-8 bytes. A space becomes '+'; bytes outside '!'..'~' and the listed characters
    // become upper-case %XX. "a b/é" gives "a+b%2F%C3%A9".
    static const QByteArray kEscaped("\"#%+/<>?\\^`{|}");
    const QByteArray utf8 = param.toUtf8();
    QString out;
    out.reserve(utf8.size() * 3);
    for (char ch : utf8) {
        const auto b = static_cast<unsigned char>(ch);
        if (b == ' ')
            out += QLatin1Char('+');
        else if (b < '!' || b > '~' || kEscaped.contains(ch))
            out += QStringLiteral("%%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
        else
            out += QLatin1Char(ch);
    }
    return out;
}

// Each parameter is prefixed with '/': {"x", "y z"} gives "/x/y+z". An empty list gives an empty
// string.
QString TFirebaseHelpers::EncodeResourceParams(const QStringList& params)
{
    QString out;
    for (const QString& p : params)
        out += QLatin1Char('/') + EncodeResourceParam(p);
    return out;
}

QString TFirebaseHelpers::EncodeFormParam(const QString& text)
{
    // Only ASCII letters, digits and these characters pass unchanged. A space becomes '+', and
    // everything else becomes %XX, so "a&b=c~" gives "a%26b%3Dc%7E".
    static const QByteArray kKept("!$'()*-.@_");
    const QByteArray utf8 = text.toUtf8();
    QString out;
    out.reserve(utf8.size() * 3);
    for (char ch : utf8) {
        const auto b = static_cast<unsigned char>(ch);
        const bool alnum = (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9');
        if (alnum || kKept.contains(ch))
            out += QLatin1Char(ch);
        else if (b == ' ')
            out += QLatin1Char('+');
        else
            out += QStringLiteral("%%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
    }
    return out;
}

namespace {

    QString JoinQueryParams(const TQueryParams& queryParams)
    {
        QStringList items;
        // Each value of a key gives its own pair, so key "a" with values "1" and "2" gives
        // "a=1&a=2". A key with no values contributes nothing.
        for (auto it = queryParams.constBegin(); it != queryParams.constEnd(); ++it)
            for (const QString& value : it.value())
                items << TFirebaseHelpers::EncodeFormParam(it.key()) + QLatin1Char('=')
                        + TFirebaseHelpers::EncodeFormParam(value);
        return items.join(QLatin1Char('&'));
    }

} // namespace

QString TFirebaseHelpers::EncodeQueryParams(const TQueryParams& queryParams)
{
    // An empty map gives no '?' at all.
    if (queryParams.isEmpty())
        return {};
    return QLatin1Char('?') + JoinQueryParams(queryParams);
}

QString TFirebaseHelpers::EncodeQueryParamsWithToken(const TQueryParams& queryParams, const QString& encodedToken)
{
    // The token is inserted as given, so it must already be encoded; "?auth=" is written even for
    // an empty token.
    QString out = QStringLiteral("?auth=") + encodedToken;
    const QString rest = JoinQueryParams(queryParams);
    if (!rest.isEmpty())
        out += QLatin1Char('&') + rest;
    return out;
}

QString TFirebaseHelpers::EncodeToken(const QString& token)
{
    // An empty token gives an empty string instead of "?auth=".
    if (token.isEmpty())
        return {};
    return QStringLiteral("?auth=") + EncodeFormParam(token);
}

QStringList TFirebaseHelpers::AddParamToResParams(const QStringList& params, const QString& param)
{
    // Works on a copy; the list passed in is left unchanged.
    QStringList result = params;
    result << param;
    return result;
}

TQueryParams& TFirebaseHelpers::AddPageToken(TQueryParams& queryParams, const QString& pageToken)
{
    // An empty page token leaves the parameters untouched. The same object is returned so calls
    // can be chained.
    if (!pageToken.isEmpty())
        queryParams.insert(QStringLiteral("pageToken"), QStringList { pageToken });
    return queryParams;
}

} // namespace hl
