/*
 * Reads typed values out of JSON objects and formats numbers, percentages, quotes, indents and
 * dates for the annotation records' text output. The list and record readers drive each element's
 * own Init and SetFromJSON, so nested records read themselves recursively. Missing or wrongly
 * typed members fall back to empty strings, 0, empty lists or the record's Init state, and never
 * fail.
 */
#pragma once
// Reading and text helpers shared by the files of the annotation records.

#include "cloud/visionrecords.h"
#include "platform/trimmedtext.h"

#include <QDateTime>
#include <QJsonArray>

#include <cmath>

namespace hl::vision_detail {

// A negative count gives an empty string, so callers may pass any indent.
inline QString Ind(int n) { return QString(qMax(0, n), QLatin1Char(' ')); }
// Percentages and numbers with "." whatever the locale.
inline QString Pct(double v) { return QString::asprintf("%3.1f%%", v * 100); }
// Up to 15 significant digits, e.g. 0.1 gives "0.1" and 1e20 gives "1e+20".
inline QString Num(double v) { return QString::number(v, 'g', 15); }
inline QString Quoted(const QString& s) { return QLatin1Char('"') + s + QLatin1Char('"'); }
inline QString Language(const QString& code) { return TFirebaseHelpers::GetLanguageInEnglishFromCode(code); }

inline QString Str(const QJsonObject& o, const char* name) { return o.value(QLatin1String(name)).toString(); }
inline double Dbl(const QJsonObject& o, const char* name) { return o.value(QLatin1String(name)).toDouble(); }
inline int Int(const QJsonObject& o, const char* name)
{
    const double d = o.value(QLatin1String(name)).toDouble();
    // Truncates toward zero within the int range, e.g. 3.9 gives 3 and -2.5 gives -2; NaN,
    // infinity, 3e9 and exactly -2147483648 all give 0.
    return std::isfinite(d) && std::fabs(d) < 2147483648.0 ? static_cast<int>(d) : 0;
}
inline bool Has(const QJsonObject& o, const char* name) { return o.contains(QLatin1String(name)); }

template <class T> void ReadList(const QJsonObject& o, const char* name, QList<T>& list)
{
    // A missing or non-array member reads as an empty array and empties the list; a non-object
    // element is read from an empty object.
    const QJsonArray arr = o.value(QLatin1String(name)).toArray();
    list.clear();
    list.reserve(arr.size());
    for (const QJsonValue& v : arr) {
        T t;
        t.SetFromJSON(v.toObject());
        list << t;
    }
}

// For the lists that a missing member leaves as they were.
template <class T> void ReadListIfPresent(const QJsonObject& o, const char* name, QList<T>& list)
{
    // A member that is present but not an array still empties the list.
    if (Has(o, name))
        ReadList(o, name, list);
}

template <class T> void ReadRecord(const QJsonObject& o, const char* name, T& record)
{
    // Init runs first, so a missing or non-object member leaves the record in its Init state.
    record.Init();
    const QJsonValue v = o.value(QLatin1String(name));
    if (v.isObject())
        record.SetFromJSON(v.toObject());
}

template <class T> T EnumFromStr(const QString& text, const char* const* names, int count)
{
    // Index 0 is the fallback and is never matched; the match ignores letter case, e.g. with names
    // {"", "Text", "Table"}, "table" gives 2 and "Foo" gives 0.
    for (int i = 1; i < count; ++i)
        if (text.compare(QLatin1String(names[i]), Qt::CaseInsensitive) == 0)
            return static_cast<T>(i);
    return static_cast<T>(0);
}

template <class T> inline QString JoinTexts(const QList<T>& items, double MinConfidence)
{
    QString text;
    for (const T& item : items) {
        const QString t = item.GetText(MinConfidence);
        // Items with no text are skipped; the others each end in a newline before TrimmedText is
        // applied.
        if (!t.isEmpty())
            text += t + QLatin1Char('\n');
    }
    return TrimmedText(text);
}

inline QString DateTimeText(TDateTime t)
{
    // The value counts days from 1899-12-30, with the fraction as the time of day, e.g. 1.5 gives
    // "1899-12-31 12:00:00".
    const qint64 ms = std::llround(t * 86400000.0);
    return QDateTime(QDate(1899, 12, 30), QTime(0, 0)).addMSecs(ms).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

} // namespace hl::vision_detail
