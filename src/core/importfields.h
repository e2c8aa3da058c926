#pragma once
// Readers of the fields of an imported line: pure functions of the text and
// the locale, so the import and its tests agree on every conversion. Each
// reader raises EConvertError with a message for the user when the field
// cannot be read.

#include "core/encodings.h"

#include <QByteArray>
#include <QIODevice>
#include <QLocale>
#include <QString>
#include <QStringList>

namespace hl {

// The file's lines: UTF-8 (a byte-order mark skipped); a file that is not
// valid UTF-8 was written on Windows and is read as Windows-1252. The file is
// read in pieces, once to choose the encoding and once for the lines, each
// decoded when asked for into a buffer kept for the next one: a file of any
// length costs the memory of its longest line.
class TImportText {
public:
    // The device must be open and outlive the reader; it is read from its start.
    explicit TImportText(QIODevice& device);
    // The next line without its "\n" (a "\r" before it stays), valid until
    // the next call; false after the last line.
    bool NextLine(QStringView& line);
    // Bytes read so far and in all, for the progress.
    qsizetype Position() const { return fPos; }
    qsizetype Size() const { return fSize; }

private:
    bool Fill();

    QIODevice& fDevice;
    qsizetype fSize = 0;
    bool fUtf8 = true;
    // Bytes of the file before fBuffer's first one, and the next unread one in it.
    qsizetype fPos = 0;
    QByteArray fBuffer;
    qsizetype fNext = 0;
    QString fLine;
};

// Splits from the left at sep outside quotes. A quote switches quoting and
// is not part of the field, but inside quotes a doubled quote is one quote.
// After each field the rest of the line is cut to 999 characters, as older
// files were written with that limit.
QStringList SplitImportLine(QStringView line, QChar sep);
// The same into a list kept from line to line, whose strings keep their buffers.
void SplitImportLine(QStringView line, QChar sep, QStringList& fields);

// What the readers take from the locale, looked up once for a whole file.
struct TImportFormat {
    explicit TImportFormat(const QLocale& locale);
    QLocale Locale;
    // Position (0..2) of day, month and year in the short date; -1 when the
    // format lacks one.
    int DayPart = -1;
    int MonthPart = -1;
    int YearPart = -1;
    // The short date names the month ("16 Dec 2026"): the locale reads it.
    bool MonthByName = false;
    QString ShortDateFormat;
    QChar TimeSeparator;
    QString AmText;
    QString PmText;
    QString DecimalPoint;
};

// The locale's short date with a two- or four-digit year; a two-digit year
// lies within 50 years of clockYear. Returns the day number.
int ReadImportDate(const QString& text, const QLocale& locale, int clockYear);
int ReadImportDate(const QString& text, const TImportFormat& format, int clockYear);
// A time of day "H:MM[:SS]" with optional AM/PM, "24:00" included; returns
// 1/10000 hours (0 .. 240000).
int ReadImportTime(const QString& text, const QLocale& locale);
int ReadImportTime(const QString& text, const TImportFormat& format);
// A duration "h:mm" (up to 24:00) or decimal hours with "." or the locale's
// separator; empty is 0. Returns thousandths of an hour.
int ReadImportDuration(const QString& text, const QLocale& locale);
int ReadImportDuration(const QString& text, const TImportFormat& format);
// Integer fields; empty is 0.
int ReadImportInt(const QString& text);
// The real of an expense line (a distance, a rate) as ReadFactor reads it,
// refused past what any installation accepts; empty is 0.
double ReadImportReal(const QString& text, const QLocale& locale);
// "|" is a line break, other control characters a blank.
QString ReadImportText(const QString& text);
// The type digit of an expense line's first field "EXP" or "EXPn"; -1 when
// the field does not mark an expense line. A digit above 3 is refused.
int ReadExpenseType(const QString& field);

} // namespace hl
