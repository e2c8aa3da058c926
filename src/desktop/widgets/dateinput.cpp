#include "desktop/widgets/dateinput.h"

#include "core/inputlimits.h"

#include <QDateTimeEdit>

namespace hl {

QString FourDigitDateFormat(const QLocale& locale)
{
    const QString format = locale.dateFormat(QLocale::ShortFormat);
    QString order;
    QString separator;
    QString pending;
    for (qsizetype i = 0; i < format.size();) {
        const QChar c = format.at(i);
        qsizetype end = i + 1;
        if (c == QLatin1Char('\'')) {
            // Quoted text of the format is a literal; no separator is taken from it.
            end = format.indexOf(QLatin1Char('\''), i + 1);
            end = end < 0 ? format.size() : end + 1;
            i = end;
            continue;
        }
        while (end < format.size() && format.at(end) == c && c.isLetter())
            ++end;
        if (c == QLatin1Char('d') || c == QLatin1Char('M') || c == QLatin1Char('y')) {
            // "ddd" and longer name the weekday, not the day.
            const bool weekday = c == QLatin1Char('d') && end - i > 2;
            if (!weekday && !order.contains(c)) {
                if (order.size() == 1)
                    separator = pending;
                order += c;
            }
            pending.clear();
        } else if (!c.isLetter()) {
            pending += c;
        }
        i = end;
    }
    if (order.size() != 3)
        order = QStringLiteral("dMy");
    if (separator.trimmed().isEmpty())
        separator = QStringLiteral(".");
    QStringList parts;
    for (const QChar c : order)
        parts << (c == QLatin1Char('y') ? QStringLiteral("yyyy") : QString(2, c));
    return parts.join(separator);
}

void SetUpDateEdit(QDateTimeEdit* edit, bool handledOnly, bool withTime)
{
    edit->setDisplayFormat(FourDigitDateFormat() + (withTime ? QStringLiteral(" HH:mm") : QString()));
    edit->setCalendarPopup(true);
    if (handledOnly)
        edit->setDateRange(FirstHandledDate(), LastHandledDate());
}

} // namespace hl
