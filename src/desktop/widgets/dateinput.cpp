#include "desktop/widgets/dateinput.h"

#include "core/inputlimits.h"

#include <QDateTimeEdit>
#include <QKeyEvent>
#include <QLineEdit>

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

namespace {

    // A full day or month moves on to the next part by itself; the separator
    // typed after it would move on once more (the month's digits would land
    // in the year). A separator typed at the start of a part is swallowed.
    class TSeparatorAfterFullPart : public QObject {
    public:
        using QObject::QObject;

    protected:
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (event->type() != QEvent::KeyPress)
                return false;
            const QString typed = static_cast<QKeyEvent*>(event)->text();
            if (typed.size() != 1 || typed.at(0).isLetterOrNumber() || !typed.at(0).isPrint())
                return false;
            const auto* line = watched->findChild<QLineEdit*>();
            if (!line)
                return false;
            const int pos = line->hasSelectedText() ? line->selectionStart() : line->cursorPosition();
            return pos == 0 || !line->text().at(pos - 1).isDigit();
        }
    };

} // namespace

void SetUpDateEdit(QDateTimeEdit* edit, bool handledOnly, bool withTime)
{
    edit->installEventFilter(new TSeparatorAfterFullPart(edit));
    edit->setDisplayFormat(FourDigitDateFormat() + (withTime ? QStringLiteral(" HH:mm") : QString()));
    edit->setCalendarPopup(true);
    if (handledOnly)
        edit->setDateRange(FirstHandledDate(), LastHandledDate());
}

} // namespace hl
