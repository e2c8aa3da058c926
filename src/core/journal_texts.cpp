#include "core/journal_texts.h"

#include <QLocale>
#include <QTime>

namespace hl::jr {

QString DateToStr(int dayNo) { return QLocale().toString(DayNoToQDate(dayNo), QLocale::ShortFormat); }

QString TimeToStr(int time100Min)
{
    // One unit is 0.36 s: to the nearest second, or 7:20 would read 7:19:59.
    // The locale's long format may name a time zone, which means nothing for
    // a time of day.
    const int units = ((time100Min % kUnitsPerDay) + kUnitsPerDay) % kUnitsPerDay;
    const int seconds = ((units * 360 + 500) / 1000) % 86400;
    const QTime t = QTime::fromMSecsSinceStartOfDay(seconds * 1000);
    QString fmt = QLocale().timeFormat(QLocale::LongFormat);
    fmt.remove(QLatin1Char('t'));
    return QLocale().toString(t, fmt.trimmed());
}

} // namespace hl::jr
