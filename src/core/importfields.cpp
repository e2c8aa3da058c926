/*
 * Reads the lines of an import file and turns their fields into the values the importer stores.
 * TImportText first checks whether the whole rest of the device is UTF-8, then hands out one line
 * at a time from a buffer refilled piece by piece, decoding it as UTF-8 or as Windows-1252.
 * SplitImportLine cuts a line at the separator, honouring quotes. The Read functions turn fields
 * into day numbers, time units, durations, integers, reals and texts, using a TImportFormat built
 * once from the locale. A field that cannot be read throws EConvertError with the offending text
 * in the message.
 */
#include "core/importfields.h"

#include "core/inputlimits.h"

#include <QStringDecoder>

#include <algorithm>
#include <cmath>

namespace hl {

namespace {

    // Windows-1252 at 0x80..0x9F; the rest of the code page is Latin-1.
    constexpr char16_t kCp1252High[32] = { 0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6,
        0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013,
        0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178 };

    // After the first separator, the end of the line is pulled to at most this many characters
    // past each field's start, so everything after the first field is bounded while the first
    // field is not.
    constexpr int kLineRest = 999;

    // Never returns: the text is copied into the message with every character below 32 turned into
    // a blank.
    [[noreturn]] void Fail(const QString& what, const QString& text)
    {
        // Control characters would cut the message short.
        QString shown = text;
        for (QChar& c : shown)
            if (c.unicode() < 32)
                c = QLatin1Char(' ');
        throw EConvertError(QStringLiteral("'%1' is not a valid %2").arg(shown, what));
    }

    // Digits only, at most maxLen of them; -1 otherwise.
    int Digits(QStringView s, int maxLen)
    {
        // With maxLen at most 4 the value cannot overflow; for example "07" with maxLen 2 gives 7,
        // while "123" gives -1.
        if (s.isEmpty() || s.size() > maxLen)
            return -1;
        int v = 0;
        for (QChar c : s) {
            // Only ASCII digits count, so digits of other scripts are refused as well.
            if (c < QLatin1Char('0') || c > QLatin1Char('9'))
                return -1;
            v = v * 10 + (c.unicode() - '0');
        }
        return v;
    }

    // A date the views cannot show would hide its entry for good.
    int HandledDayNo(const QDate& date, const QString& text)
    {
        if (!IsHandledDate(date))
            Fail(QStringLiteral("date (the dates run from %1 to %2)")
                     .arg(FirstHandledDate().toString(Qt::ISODate), LastHandledDate().toString(Qt::ISODate)),
                text);
        return DateToDayNo(date);
    }

    // The first character of the short time format that is neither a letter nor a blank, for
    // example ':' in "HH:mm"; a format without one falls back to ':'.
    QChar TimeSeparatorOf(const QLocale& locale)
    {
        for (QChar c : locale.timeFormat(QLocale::ShortFormat))
            if (!c.isLetter() && c != QLatin1Char(' '))
                return c;
        return QLatin1Char(':');
    }

} // namespace

namespace {

    constexpr qsizetype kReadPiece = 1 << 20;

    // Whether the rest of the device is valid UTF-8, read piece by piece: a
    // sequence cut at the end of a piece is checked with the next one.
    bool IsUtf8(QIODevice& device)
    {
        // Holds the bytes of the last, possibly cut, sequence of the previous piece.
        QByteArray carry;
        for (;;) {
            QByteArray piece = device.read(kReadPiece);
            if (piece.isEmpty())
                return QByteArrayView(carry).isValidUtf8();
            piece.prepend(carry);
            qsizetype cut = piece.size();
            // Back over continuation bytes to the lead byte of the last sequence.
            for (qsizetype i = piece.size() - 1; i >= 0 && i >= piece.size() - 4; --i) {
                const auto b = static_cast<unsigned char>(piece.at(i));
                if ((b & 0xC0) != 0x80) {
                    if (b >= 0xC0)
                        cut = i;
                    break;
                }
            }
            if (!QByteArrayView(piece).first(cut).isValidUtf8())
                return false;
            carry = piece.sliced(cut);
        }
    }

} // namespace

TImportText::TImportText(QIODevice& device)
    : fDevice(device)
{
    // The device must be seekable: it is read once in full for the UTF-8 check and then rewound to
    // just past the UTF-8 byte-order mark. fPos counts the bytes consumed, which feeds the
    // progress percentage.
    fDevice.seek(0);
    fSize = fDevice.size();
    if (fDevice.peek(3) == "\xEF\xBB\xBF")
        fPos = 3;
    fDevice.seek(fPos);
    fUtf8 = IsUtf8(fDevice);
    fDevice.seek(fPos);
}

// Moves the unread rest to the front and appends the next piece; false at
// the end of the device.
bool TImportText::Fill()
{
    // Dropping the consumed bytes keeps the buffer at about one line plus one piece.
    fBuffer.remove(0, fNext);
    fNext = 0;
    const QByteArray piece = fDevice.read(kReadPiece);
    if (piece.isEmpty())
        return false;
    fBuffer.append(piece);
    return true;
}

bool TImportText::NextLine(QStringView& line)
{
    qsizetype end = fBuffer.indexOf('\n', fNext);
    while (end < 0) {
        // The unread bytes were already searched; after Fill they sit at the front, so the search
        // resumes at their count. For example, 10 unread bytes without a newline are searched
        // again from index 10.
        const qsizetype searched = fBuffer.size() - fNext;
        if (!Fill()) {
            // At the end of the device, a rest without a newline is the last line.
            end = fBuffer.size();
            break;
        }
        end = fBuffer.indexOf('\n', searched);
    }
    // Nothing left to hand out, so a file that ends with a newline yields no extra empty line.
    if (fNext >= fBuffer.size() && end == fBuffer.size())
        return false;
    const QByteArrayView bytes = QByteArrayView(fBuffer).sliced(fNext, end - fNext);
    // The newline is consumed with the line, unless the line ended at the end of the buffer
    // without one.
    const qsizetype used = qMin(end + 1, fBuffer.size()) - fNext;
    fNext += used;
    fPos += used;
    // A line of UTF-8 never has more UTF-16 units than bytes; the buffer
    // keeps its capacity from line to line.
    fLine.resize(bytes.size());
    QChar* out = fLine.data();
    if (fUtf8) {
        // Each line can be decoded alone: the file passed the check, and a '\n' byte never occurs
        // inside a multibyte sequence.
        QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        out = utf8.appendToBuffer(out, bytes);
    } else {
        for (char b : bytes) {
            const auto u = static_cast<unsigned char>(b);
            *out++ = u >= 0x80 && u < 0xA0 ? QChar(kCp1252High[u - 0x80]) : QChar(u);
        }
    }
    fLine.truncate(out - fLine.constData());
    // The view points into fLine and stays valid only until the next call.
    line = fLine;
    return true;
}

QStringList SplitImportLine(QStringView line, QChar sep)
{
    QStringList fields;
    SplitImportLine(line, sep, fields);
    return fields;
}

// A quote toggles quoting anywhere in a field and is dropped; inside quotes a doubled quote yields
// one quote, and a separator there does not split. For example, with ',' as separator,
// a,"b,""c""",d gives a | b,"c" | d.
void SplitImportLine(QStringView line, QChar sep, QStringList& fields)
{
    qsizetype count = 0;
    // The next field, emptied; its buffer is used again unless someone else
    // still holds the string.
    const auto next = [&]() -> QString& {
        // The strings of the previous line are reused; new ones are appended only when this line
        // has more fields.
        if (count == fields.size())
            fields.emplace_back();
        QString& field = fields[count++];
        field.resize(0);
        return field;
    };
    // The rest of the line is line[begin, end): cutting it never copies.
    qsizetype begin = 0;
    qsizetype end = line.size();
    while (begin < end) {
        QString& field = next();
        bool quoted = false;
        // Plain characters since the last quote go in as one piece.
        qsizetype run = begin;
        qsizetype i = begin;
        for (; i < end; ++i) {
            const QChar c = line.at(i);
            if (c == QLatin1Char('"')) {
                field.append(line.sliced(run, i - run));
                if (quoted && i + 1 < end && line.at(i + 1) == QLatin1Char('"')) {
                    field.append(c);
                    ++i;
                } else {
                    quoted = !quoted;
                }
                run = i + 1;
            } else if (c == sep && !quoted) {
                break;
            }
        }
        field.append(line.sliced(run, i - run));
        // A line ending in a separator gives no trailing empty field: "a," yields only "a".
        if (i >= end)
            break;
        begin = i + 1;
        end = qMin(end, begin + kLineRest);
    }
    // Drops the fields left over from a longer previous line.
    fields.resize(count);
}

TImportFormat::TImportFormat(const QLocale& locale)
    : Locale(locale)
    , TimeSeparator(TimeSeparatorOf(locale))
    , AmText(locale.amText())
    , PmText(locale.pmText())
    , DecimalPoint(locale.decimalPoint())
{
    const QString fmt = locale.dateFormat(QLocale::ShortFormat);
    ShortDateFormat = fmt;
    MonthByName = fmt.contains(QLatin1String("MMM"));
    // Each part's index is the count of the other two letters that come before it. "dd.MM.yyyy"
    // gives day 0, month 1, year 2; "M/d/yy" gives month 0, day 1, year 2. A format without all
    // three letters leaves the parts unset.
    const qsizetype pd = fmt.indexOf(QLatin1Char('d'));
    const qsizetype pm = fmt.indexOf(QLatin1Char('M'));
    const qsizetype py = fmt.indexOf(QLatin1Char('y'));
    if (pd < 0 || pm < 0 || py < 0)
        return;
    auto rank = [&](qsizetype p) { return int(p > pd) + int(p > pm) + int(p > py); };
    DayPart = rank(pd);
    MonthPart = rank(pm);
    YearPart = rank(py);
}

namespace {

    // A two-digit year within 50 years of the clock's.
    int WindowYear(int yy, int clockYear)
    {
        // With clock year 2024, "80" gives 2080, which is over 2074 and so becomes 1980, while
        // "30" stays 2030; with clock year 2060, "05" gives 2005, below 2010, so it becomes 2105.
        int y = yy + (clockYear / 100) * 100;
        if (y > clockYear + 50)
            y -= 100;
        else if (y < clockYear - 50)
            y += 100;
        return y;
    }

} // namespace

int ReadImportDate(const QString& text, const QLocale& locale, int clockYear)
{
    return ReadImportDate(text, TImportFormat(locale), clockYear);
}

int ReadImportDate(const QString& text, const TImportFormat& format, int clockYear)
{
    const QStringView t = QStringView(text).trimmed();
    if (format.MonthByName) {
        QDate byName = format.Locale.toDate(t.toString(), format.ShortDateFormat);
        if (byName.isValid() && !format.ShortDateFormat.contains(QLatin1String("yyyy"))) {
            // Qt reads a two-digit year as 19xx; it lies within 50 years of the clock's.
            byName = QDate(WindowYear(byName.year() % 100, clockYear), byName.month(), byName.day());
        }
        if (byName.isValid())
            return HandledDayNo(byName, text);
    }
    QStringView parts[3];
    int count = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= t.size(); ++i) {
        // Any character other than an ASCII digit separates parts; an empty part (two separators
        // in a row, or one at either end) or a fourth part fails.
        if (i == t.size() || !t.at(i).isDigit() || t.at(i).unicode() > '9') {
            if (i == start || count == 3)
                Fail(QStringLiteral("date"), text);
            parts[count++] = t.mid(start, i - start);
            start = i + 1;
        }
    }
    if (count != 3 || format.DayPart < 0)
        Fail(QStringLiteral("date"), text);
    const int d = Digits(parts[format.DayPart], 2);
    const int m = Digits(parts[format.MonthPart], 2);
    const QStringView ys = parts[format.YearPart];
    int y = Digits(ys, 4);
    // Years of one or three digits are refused.
    if (ys.size() != 2 && ys.size() != 4)
        y = -1;
    if (y >= 0 && ys.size() == 2)
        y = WindowYear(y, clockYear);
    const QDate date(y, m, d);
    // An invalid QDate catches impossible days such as 30 February.
    if (d < 0 || m < 0 || y <= 0 || !date.isValid())
        Fail(QStringLiteral("date"), text);
    return HandledDayNo(date, text);
}

int ReadImportTime(const QString& text, const QLocale& locale) { return ReadImportTime(text, TImportFormat(locale)); }

int ReadImportTime(const QString& text, const TImportFormat& format)
{
    QStringView t = QStringView(text).trimmed();
    int pm = -1; // -1 no marker, 0 AM, 1 PM
    // The locale's markers are tried before "AM" and "PM" and the first match wins; k % 2 gives 0
    // for an AM marker and 1 for a PM marker.
    const QStringView markers[4] = { format.AmText, format.PmText, u"AM", u"PM" };
    for (int k = 0; k < 4; ++k) {
        if (!markers[k].isEmpty() && t.endsWith(markers[k], Qt::CaseInsensitive)) {
            pm = k % 2;
            t = t.chopped(markers[k].size()).trimmed();
            break;
        }
    }
    // Up to three parts, at ":" or the locale's separator.
    QStringView parts[3];
    int count = 0;
    qsizetype start = 0;
    for (qsizetype i = 0; i <= t.size(); ++i) {
        if (i == t.size() || t.at(i) == QLatin1Char(':') || t.at(i) == format.TimeSeparator) {
            if (count == 3)
                Fail(QStringLiteral("time"), text);
            parts[count++] = t.mid(start, i - start);
            start = i + 1;
        }
    }
    if (count < 2)
        Fail(QStringLiteral("time"), text);
    int h = Digits(parts[0], 2);
    const int m = Digits(parts[1], 2);
    const int s = count == 3 ? Digits(parts[2], 2) : 0;
    // The hour may have one or two digits, the minutes exactly two: "9:05" is read, "9:5" is
    // refused.
    if (h < 0 || m < 0 || m > 59 || s < 0 || s > 59 || parts[1].size() != 2)
        Fail(QStringLiteral("time"), text);
    if (pm >= 0) {
        if (h < 1 || h > 12)
            Fail(QStringLiteral("time"), text);
        // 12 AM becomes 0, 12 PM stays 12, and 1 PM becomes 13.
        h = h % 12 + pm * 12;
    }
    // "24:00" is accepted as the end of the day; it is the only time past 23:59:59 that is.
    if (h == 24 && m == 0 && s == 0)
        return kUnitsPerDay;
    if (h > 23)
        Fail(QStringLiteral("time"), text);
    // The same rounding as the editors, so an imported entry equals a typed one.
    return TimeToTime100Min((h * 3600 + m * 60 + s) / 86400.0);
}

int ReadImportDuration(const QString& text, const QLocale& locale)
{
    return ReadImportDuration(text, TImportFormat(locale));
}

int ReadImportDuration(const QString& text, const TImportFormat& format)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    const QChar sep = format.TimeSeparator;
    // The search starts at 1, so a leading separator does not split. The result is in thousandths
    // of an hour: "1:30" gives 1000 + 500 = 1500, and "0:20" gives Round(333.33) = 333.
    const qsizetype colon = t.indexOf(sep, 1);
    if (colon > 0) {
        const int h = Digits(QStringView(t).left(colon), 2);
        const int m = Digits(QStringView(t).mid(colon + 1), 2);
        if (h < 0 || m < 0 || m > 59 || t.size() - colon != 3 || h * 60 + m > 24 * 60)
            Fail(QStringLiteral("duration"), text);
        return h * 1000 + static_cast<int>(Round(m * 1000.0 / 60.0));
    }
    QString n = t;
    // The locale's decimal point is swapped for '.' before the C locale reads the value, so a
    // German "1,5" gives 1500.
    if (format.DecimalPoint != QStringLiteral("."))
        n.replace(format.DecimalPoint, QStringLiteral("."));
    bool ok = false;
    const double hours = QLocale::c().toDouble(n, &ok);
    // Kept within int; anything past a day cannot match start and end anyway.
    if (!ok || !std::isfinite(hours) || hours < 0 || hours > 1000)
        Fail(QStringLiteral("duration"), text);
    return static_cast<int>(Round(hours * 1000.0));
}

int ReadImportInt(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    bool ok = false;
    // A value outside int, or any non-numeric text, makes ok false.
    const int v = t.toInt(&ok);
    if (!ok)
        Fail(QStringLiteral("integer value"), text);
    return v;
}

double ReadImportReal(const QString& text, const QLocale& locale)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0.0;
    const TFactorReading r = ReadFactor(t, locale);
    // The refusal's line breaks become blanks, so the message stays on one log line.
    if (r.State == TAmountReading::TooLarge)
        throw EConvertError(FactorRefusal(text, r).replace(QLatin1Char('\n'), QLatin1Char(' ')));
    if (!r.IsValid())
        Fail(QStringLiteral("floating point value"), text);
    return r.Value;
}

QString ReadImportText(const QString& text)
{
    // Most texts hold nothing to replace: they stay shared, not copied.
    if (std::none_of(text.begin(), text.end(), [](QChar c) { return c == QLatin1Char('|') || c.unicode() < 32; }))
        return text;
    QString r = text;
    for (QChar& c : r) {
        if (c == QLatin1Char('|'))
            c = QLatin1Char('\n');
        else if (c.unicode() < 32)
            c = QLatin1Char(' ');
    }
    return r;
}

int ReadExpenseType(const QString& field)
{
    if (!field.startsWith(QLatin1String("EXP")))
        return -1;
    // "EXP" alone, "EXP" followed by a non-digit, or a longer field gives type 0; "EXP2" gives 2,
    // and "EXP7" throws.
    if (field.size() != 4 || !field.at(3).isDigit() || field.at(3).unicode() > '9')
        return 0;
    const int typ = field.at(3).unicode() - '0';
    if (typ > 3)
        Fail(QStringLiteral("expense type"), field);
    return typ;
}

} // namespace hl
