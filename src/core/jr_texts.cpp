#include "core/jr_texts.h"

#include <QLocale>
#include <QTime>

namespace hl::jr {

QString DateToStr(int dayNo) { return QLocale().toString(DayNoToQDate(dayNo), QLocale::ShortFormat); }

QString TimeToStr(int time100Min)
{
    // One unit is 0.36 s. The locale's long format may name a time zone,
    // which means nothing for a time of day.
    const int units = ((time100Min % kUnitsPerDay) + kUnitsPerDay) % kUnitsPerDay;
    const QTime t = QTime::fromMSecsSinceStartOfDay(units * 360);
    QString fmt = QLocale().timeFormat(QLocale::LongFormat);
    fmt.remove(QLatin1Char('t'));
    return QLocale().toString(t, fmt.trimmed());
}

} // namespace hl::jr
