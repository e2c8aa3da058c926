/*
 * Text history for the entry editors. HistoryToText and HistoryFromText convert one slot between a
 * list of lines and its stored string. TTextHistory keeps nine slots in fText, newest first and
 * with no gaps, plus one hidden menu action per slot. Load reads the stored values and packs them
 * together. Add moves a text to the front, and Save writes the slots back and clears stored ones
 * left over. Choosing a menu item passes that slot's current lines to onChoose.
 */
#include "desktop/editors/texthistory.h"

#include "core/controlif.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

namespace hl {

namespace {
    const QString kLineBreak = QStringLiteral("\r\n");

    // The menu caption is the lines joined by CRLF. Texts of 26 characters or more are cut to 23
    // and get "..", so 30 characters become 25. Control characters such as CR and LF turn into
    // spaces so the caption stays on one line.
    QString Caption(const QStringList& lines)
    {
        QString text = lines.join(kLineBreak);
        if (text.size() >= 26)
            text = text.left(23) + QStringLiteral("..");
        for (QChar& c : text)
            if (c < QLatin1Char(' '))
                c = QLatin1Char(' ');
        return text;
    }
} // namespace

QString HistoryToText(const QStringList& lines)
{
    QStringList parts;
    for (const QString& line : lines) {
        // A line with "|" or a double quote is quoted with its inner quotes doubled. Example: a"b
        // is stored as "a""b", while plain lines are written as they are.
        if (line.contains(QLatin1Char('|')) || line.contains(QLatin1Char('"'))) {
            QString quoted = line;
            quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
            parts << QLatin1Char('"') + quoted + QLatin1Char('"');
        } else {
            parts << line;
        }
    }
    return parts.join(QLatin1Char('|'));
}

QStringList HistoryFromText(const QString& text)
{
    QStringList lines;
    // An empty text gives no lines, not one empty line.
    if (text.isEmpty())
        return lines;
    qsizetype i = 0;
    const qsizetype n = text.size();
    for (;;) {
        QString line;
        // Inside quotes a doubled quote is one quote and a single quote ends the line. A quote
        // that is never closed runs to the end of the text.
        if (i < n && text.at(i) == QLatin1Char('"')) {
            ++i;
            while (i < n) {
                if (text.at(i) == QLatin1Char('"')) {
                    if (i + 1 < n && text.at(i + 1) == QLatin1Char('"')) {
                        line += QLatin1Char('"');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                line += text.at(i++);
            }
            // Anything between the closing quote and the delimiter belongs to the line.
            while (i < n && text.at(i) != QLatin1Char('|'))
                line += text.at(i++);
        } else {
            while (i < n && text.at(i) != QLatin1Char('|'))
                line += text.at(i++);
        }
        // Every delimiter ends a line, so "a||b" gives a, empty, b, and "a|" gives a and one
        // trailing empty line.
        lines << line;
        if (i >= n)
            break;
        ++i; // the delimiter
    }
    return lines;
}

TTextHistory::TTextHistory(QToolButton* button, QString container, QString prefix,
    std::function<void(const QStringList&)> onChoose, QObject* parent)
    : QObject(parent)
    , fButton(button)
    , fMenu(new QMenu(button))
    , fContainer(std::move(container))
    , fPrefix(std::move(prefix))
    , fOnChoose(std::move(onChoose))
{
    fMenu->setObjectName(QStringLiteral("PopupMenuHist"));
    for (int i = 0; i < kSlots; ++i) {
        QAction* a = fMenu->addAction(QString());
        a->setObjectName(QStringLiteral("Pop%1").arg(i + 1));
        a->setVisible(false);
        // The action reads fText when it is triggered, so it always shows what Add or Load last
        // put in slot i.
        connect(a, &QAction::triggered, this, [this, i] {
            if (fOnChoose)
                fOnChoose(fText[static_cast<size_t>(i)]);
        });
        fPop[static_cast<size_t>(i)] = a;
    }
    fButton->setText(QStringLiteral("..."));
    fButton->setFocusPolicy(Qt::NoFocus);
    // The button stays disabled until Load or Add fills a slot.
    fButton->setEnabled(false);
    connect(fButton, &QToolButton::clicked, this,
        [this] { fMenu->popup(fButton->mapToGlobal(fButton->rect().bottomLeft())); });
}

void TTextHistory::Load(IControlStore& control)
{
    // Filled slots move up over empty ones, so the history has no gaps.
    size_t next = 0;
    fText = {};
    for (int slot = 1; slot <= kSlots; ++slot) {
        const QString stored
            = control.ReadControlString(fContainer, fPrefix + QString::number(slot), QString(), csCurrentUser);
        // fStoredSlots keeps the highest stored slot number, even when packing moves its text
        // down. Example: values in slots 2 and 5 fill fText[0] and fText[1], and fStoredSlots
        // becomes 5.
        if (!stored.isEmpty())
            fStoredSlots = slot;
        const QStringList lines = HistoryFromText(stored);
        if (!lines.isEmpty())
            fText[next++] = lines;
    }
    for (int slot = 1; slot <= kSlots; ++slot)
        ShowSlot(slot);
    // Because the slots are packed, an empty first slot means they are all empty.
    fButton->setEnabled(!fText[0].isEmpty());
}

void TTextHistory::Save(IControlStore& control)
{
    // Filled slots are written to 1, 2 and so on; old values above them are then cleared. Example:
    // three texts with fStoredSlots 5 write slots 1 to 3, clear 4 and 5, and leave fStoredSlots at
    // 3.
    int slot = 0;
    for (const QStringList& lines : fText) {
        if (lines.isEmpty())
            continue;
        control.WriteControlString(fContainer, fPrefix + QString::number(++slot), HistoryToText(lines), csCurrentUser);
    }
    for (int rest = slot + 1; rest <= fStoredSlots; ++rest)
        control.WriteControlString(fContainer, fPrefix + QString::number(rest), QString(), csCurrentUser);
    fStoredSlots = slot;
}

void TTextHistory::ShowSlot(int slot)
{
    QAction* a = fPop[static_cast<size_t>(slot - 1)];
    const QStringList& lines = fText[static_cast<size_t>(slot - 1)];
    a->setVisible(!lines.isEmpty());
    // Ampersands are doubled so the menu shows them rather than taking them as shortcut marks.
    a->setText(Caption(lines).replace(QLatin1Char('&'), QStringLiteral("&&")));
}

void TTextHistory::Add(const QStringList& lines)
{
    // Texts that are blank or only whitespace are never remembered.
    if (lines.join(kLineBreak).trimmed().isEmpty())
        return;
    int found = -1;
    int firstEmpty = -1;
    for (int k = 0; k < kSlots; ++k) {
        const QStringList& slot = fText[static_cast<size_t>(k)];
        if (slot.isEmpty()) {
            if (firstEmpty < 0)
                firstEmpty = k;
        } else if (found < 0 && slot == lines) {
            found = k;
        }
    }
    if (found == 0)
        return;
    // The shift ends at the text's own slot when it is already there, otherwise at the first empty
    // slot, and when all are full the oldest slot 9 is dropped. Example: A, B, C plus C gives last
    // = 2 and the order C, A, B.
    const int last = found > 0 ? found : (firstEmpty < 0 ? kSlots - 1 : firstEmpty);
    for (int k = last; k > 0; --k)
        fText[static_cast<size_t>(k)] = fText[static_cast<size_t>(k - 1)];
    fText[0] = lines;
    for (int slot = 1; slot <= kSlots; ++slot)
        ShowSlot(slot);
    fButton->setEnabled(true);
}

} // namespace hl
