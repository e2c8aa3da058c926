/*
 * Small helpers the editors call while building and showing their forms: named controls, a typing
 * limit kept as a widget property, a sync-id field that recolours itself, and a modal dialog
 * centred on the main window. LimitTyping must run before SetEditText, which reads the property
 * LimitTyping leaves. Without that property SetEditText simply sets the text.
 */
#include "desktop/editors/editorparts.h"

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace hl {

namespace {
    // Dynamic property under which LimitTyping keeps the limit; an edit without it reads 0.
    const char* const kLimit = "hlTypingLimit";
    const QColor kSidChanged(250, 128, 114);
} // namespace

QLineEdit* NamedLineEdit(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    return e;
}

QPushButton* NamedButton(QWidget* parent, const char* name, const QString& text)
{
    auto* b = new QPushButton(text, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    return b;
}

QLabel* NamedLabel(QWidget* parent, const char* name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

void LimitTyping(QLineEdit* edit, int maxLength)
{
    edit->setProperty(kLimit, maxLength);
    edit->setMaxLength(maxLength);
}

void SetEditText(QLineEdit* edit, const QString& text)
{
    const int limit = edit->property(kLimit).toInt();
    // Example: with a limit of 40 and a stored text of 55 characters, the maximum becomes 55, so
    // setText keeps the text whole; a 10-character text keeps the maximum at 40.
    if (limit > 0)
        edit->setMaxLength(std::max(limit, static_cast<int>(text.size())));
    edit->setText(text);
}

void WatchSidField(QLineEdit* edit, std::function<QString()> recordSid)
{
    QObject::connect(edit, &QLineEdit::textChanged, edit, [edit, recordSid = std::move(recordSid)](const QString& t) {
        QPalette pal = edit->palette();
        // The trimmed text is compared, so spaces around the id do not count as a change; on a
        // match the application's base colour returns.
        pal.setColor(QPalette::Base,
            TrimmedText(t) != recordSid() ? kSidChanged : QApplication::palette().color(QPalette::Base));
        edit->setPalette(pal);
    });
}

void SetInputColour(QWidget* w, QPalette::ColorRole role)
{
    QPalette pal = w->palette();
    pal.setColor(QPalette::Base, QApplication::palette().color(role));
    w->setPalette(pal);
}

int ExecCentredOn(QDialog& dialog, QWidget* mainWindow)
{
    if (mainWindow && mainWindow != &dialog) {
        // Before its first showing the dialog has no size of its own yet: it
        // gets the one showing would give it, so its middle is known.
        if (!dialog.testAttribute(Qt::WA_Resized))
            dialog.adjustSize();
        // Puts the dialog's centre on the centre of the main window's frame.
        dialog.move(mainWindow->frameGeometry().center() - dialog.rect().center());
    }
    return dialog.exec();
}

} // namespace hl
