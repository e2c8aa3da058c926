#include "desktop/widgets/prompt_qt.h"

#include "core/promptbox.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

namespace hl {

namespace {

    const QString kTitle = QStringLiteral("Horalog");

    QMessageBox::StandardButton ToButton(TPromptAnswer a) { return PromptBoxButton<QMessageBox>(a); }
    QMessageBox::Icon ToIcon(TPromptKind kind) { return PromptBoxIcon<QMessageBox>(kind); }

    // A box over a window kept on top is kept on top too, or it could open
    // behind its own parent.
    void KeepAbove(QWidget& box, const QWidget* parent)
    {
        if (parent && (parent->window()->windowFlags() & Qt::WindowStaysOnTopHint))
            box.setWindowFlag(Qt::WindowStaysOnTopHint);
    }

} // namespace

QWidget* TQtPrompt::Parent() const
{
    if (fParent)
        return fParent;
    // Without a given window the box belongs to the one the user works in;
    // else to a window kept on top (the login logo), so it is not hidden behind it.
    if (QWidget* active = QApplication::activeWindow())
        return active;
    const auto windows = QApplication::topLevelWidgets();
    for (QWidget* w : windows)
        if (w->isVisible() && (w->windowFlags() & Qt::WindowStaysOnTopHint))
            return w;
    return nullptr;
}

void TQtPrompt::ShowMessage(const QString& text, TPromptKind kind)
{
    QMessageBox box(ToIcon(kind), kTitle, text, QMessageBox::Ok, Parent());
    KeepAbove(box, box.parentWidget());
    box.exec();
}

TPromptAnswer TQtPrompt::Question(const QString& text, const QList<TPromptAnswer>& buttons, TPromptKind kind)
{
    return Question(text, buttons, kind, QString());
}

TPromptAnswer TQtPrompt::Question(
    const QString& text, const QList<TPromptAnswer>& buttons, TPromptKind kind, const QString& helpTopic)
{
    QMessageBox box(ToIcon(kind), kTitle, text, QMessageBox::NoButton, Parent());
    KeepAbove(box, box.parentWidget());
    for (TPromptAnswer a : buttons) {
        QPushButton* b = box.addButton(ToButton(a));
        if (a == TPromptAnswer::All)
            b->setText(QStringLiteral("All"));
    }
    if (!buttons.isEmpty())
        box.setDefaultButton(ToButton(buttons.first()));
    if (!helpTopic.isEmpty() && fShowHelp) {
        // A help role button would close the box: this one only opens the topic.
        auto* help = new QPushButton(QStringLiteral("&Help"), &box);
        help->setObjectName(QStringLiteral("HelpButton"));
        box.addButton(help, QMessageBox::HelpRole);
        QObject::disconnect(help, &QAbstractButton::clicked, nullptr, nullptr);
        QObject::connect(help, &QPushButton::clicked, &box, [this, helpTopic] { fShowHelp(helpTopic); });
    }
    const int result = box.exec();
    for (TPromptAnswer a : buttons)
        if (result == ToButton(a))
            return a;
    // Closing the box without a button counts as its cancel or last answer.
    if (buttons.contains(TPromptAnswer::Cancel))
        return TPromptAnswer::Cancel;
    return buttons.isEmpty() ? TPromptAnswer::Cancel : buttons.last();
}

bool TQtPrompt::InputQuery(const QString& caption, const QString& prompt, QString& value)
{
    QInputDialog dialog(Parent());
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setTextValue(value);
    KeepAbove(dialog, dialog.parentWidget());
    if (dialog.exec() != QDialog::Accepted)
        return false;
    value = dialog.textValue();
    return true;
}

} // namespace hl
