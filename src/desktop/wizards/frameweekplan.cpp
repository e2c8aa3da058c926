/*
 * Builds a row of seven overwrite-mode time fields, Monday to Sunday, with a read-only total
 * beside them, and keeps that total current. Every text change of a field runs Recalc, which reads
 * each field through ReadField, sums the readable ones into fTotal and formats the sum under
 * fIndustrial; then Changed is emitted. SetTimes and GetTimes convert between TWeekPlan values and
 * field text through FieldText and ReadField. When a field finishes editing, a readable value is
 * rewritten in that same form.
 */
#include "desktop/wizards/frameweekplan.h"

#include "core/encodings.h"
#include "desktop/editors/timeedit.h"
#include "desktop/wizards/timeplantexts.h"

#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>

namespace hl {

TOverwriteTimeEdit::TOverwriteTimeEdit(QWidget* parent)
    : QLineEdit(parent)
{
    // Five characters hold "hh:mm"; keyPressEvent appends at the end only while the text is
    // shorter than this.
    setMaxLength(5);
}

// Keys without a single printable character, or pressed with Ctrl or Alt, go to QLineEdit
// unchanged, so arrows, Backspace, Delete and shortcuts behave as usual.
void TOverwriteTimeEdit::keyPressEvent(QKeyEvent* event)
{
    const QString t = event->text();
    const bool printable = t.size() == 1 && t.at(0).isPrint();
    if (!printable || (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        QLineEdit::keyPressEvent(event);
        return;
    }
    const QChar c = t.at(0);
    // Only ASCII digits and the colon are taken; any other printable key is accepted, and so
    // consumed, without changing the text.
    if (!(c.isDigit() && c.unicode() < 128) && c != QLatin1Char(':')) {
        event->accept();
        return;
    }
    if (hasSelectedText()) {
        insert(t);
        return;
    }
    int pos = cursorPosition();
    QString s = text();
    // A digit typed on the colon goes past it, as in the masked time
    // fields: "0400" typed over "08:00" from Home gives "04:00".
    if (c != QLatin1Char(':') && pos < s.size() && s.at(pos) == QLatin1Char(':'))
        ++pos;
    // Typing '3' with the caret at 0 of "08:00" gives "38:00" with the caret at 1; at the end the
    // character is appended while under five characters, otherwise it is dropped.
    if (pos < s.size())
        s[pos] = c;
    else if (s.size() < maxLength())
        s += c;
    else
        return;
    setText(s);
    // setText moves the caret to the end, so it is put back just after the typed character.
    setCursorPosition(pos + 1);
}

TFrameWeekPlan::TFrameWeekPlan(QWidget* parent)
    : QWidget(parent)
{
    static const char* const kNames[]
        = { "MaskEditMo", "MaskEditDi", "MaskEditMi", "MaskEditDo", "MaskEditFr", "MaskEditSa", "MaskEditSo" };
    // Two letters per day, so mid(i * 2, 2) gives "Mo" for i = 0 and "Su" for i = 6.
    const QString days = TimePlanText::kWeekDays;
    auto* grid = new QGridLayout(this);
    for (int i = 0; i < 7; ++i) {
        auto* label = new QLabel(days.mid(i * 2, 2), this);
        auto* edit = new TOverwriteTimeEdit(this);
        edit->setObjectName(QLatin1String(kNames[i]));
        edit->setText(QStringLiteral("00:00"));
        edit->setFixedWidth(edit->fontMetrics().horizontalAdvance(QStringLiteral("00:000")) + 12);
        label->setBuddy(edit);
        grid->addWidget(label, 0, i, Qt::AlignHCenter);
        grid->addWidget(edit, 1, i);
        // Any text change, typed or set by SetTimes, refreshes the total before Changed reaches
        // listeners.
        connect(edit, &QLineEdit::textChanged, this, [this] {
            Recalc();
            Q_EMIT Changed();
        });
        // What was read is shown as it will be stored ("830" becomes "08:30").
        connect(edit, &QLineEdit::editingFinished, this, [edit] {
            const std::optional<int> v = ReadField(edit->text());
            // Unreadable text is left as typed, and a text already in normal form is not set
            // again, so no extra textChanged fires.
            if (v && edit->text() != FieldText(*v))
                edit->setText(FieldText(*v));
        });
        fFields[static_cast<std::size_t>(i)] = edit;
    }
    grid->addWidget(new QLabel(TimePlanText::kTotal, this), 0, 7);
    fTotalEdit = new QLineEdit(this);
    fTotalEdit->setObjectName(QStringLiteral("EditTotal"));
    fTotalEdit->setReadOnly(true);
    fTotalEdit->setFocusPolicy(Qt::NoFocus);
    fTotalEdit->setFixedWidth(fFields[0]->width() + 16);
    grid->addWidget(fTotalEdit, 1, 7);
    Recalc();
}

void TFrameWeekPlan::SetIndustrial(bool industrial)
{
    fIndustrial = industrial;
    Recalc();
}

std::optional<int> TFrameWeekPlan::ReadField(const QString& text)
{
    // A cleared field is no hours; anything typed is a time or refused.
    if (text.trimmed().isEmpty())
        return 0;
    // Text that ParseTimeText cannot read gives nothing; GetTimes stops on it and Recalc counts it
    // as 0.
    return ParseTimeText(text);
}

QString TFrameWeekPlan::FieldText(int time100Min)
{
    // Takes the last five characters of the formatted time and turns blanks into zeros, so " 8:30"
    // shows as "08:30".
    QString s = Time100MinToStr(false, time100Min).right(5);
    s.replace(QLatin1Char(' '), QLatin1Char('0'));
    return s;
}

void TFrameWeekPlan::SetTimes(const TWeekPlan& days)
{
    for (int i = 0; i < 7; ++i)
        fFields[static_cast<std::size_t>(i)]->setText(FieldText(days[static_cast<std::size_t>(i)]));
    Recalc();
}

std::optional<TWeekPlan> TFrameWeekPlan::GetTimes(QString* badText) const
{
    TWeekPlan days {};
    // Fields are read Monday to Sunday, and the first unreadable one ends the read.
    for (std::size_t i = 0; i < 7; ++i) {
        const std::optional<int> v = ReadField(fFields[i]->text());
        if (!v) {
            if (badText)
                *badText = fFields[i]->text();
            // The fields are held by pointer, so this const method can still focus and select the
            // bad field for correction.
            fFields[i]->setFocus();
            fFields[i]->selectAll();
            return std::nullopt;
        }
        days[i] = *v;
    }
    return days;
}

QString TFrameWeekPlan::TotalText() const { return fTotalEdit->text(); }

void TFrameWeekPlan::Recalc()
{
    int total = 0;
    // An unreadable field adds 0, so the total covers only fields that read as times.
    for (const TOverwriteTimeEdit* e : fFields)
        total += ReadField(e->text()).value_or(0);
    fTotal = total;
    // The sum is formatted in decimal hours when fIndustrial is set; six characters from index 3
    // of that text are shown, trimmed.
    fTotalEdit->setText(Time100MinToStr(fIndustrial, total).mid(3, 6).trimmed());
}

} // namespace hl
