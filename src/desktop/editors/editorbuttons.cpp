/*
 * Builds the editors' button panel and wires its buttons to the dialog. MakeEditorButtons runs
 * first, ConnectEditorButtons then attaches the handlers, and KeepHelpHandler later decides
 * whether Help can be used. The help handler is reached through a pointer and read at each click,
 * so a handler set after connecting still takes effect.
 */
#include "desktop/editors/editorbuttons.h"

#include <QDialog>
#include <QHBoxLayout>
#include <QPushButton>
#include <QShortcut>

namespace hl {

TEditorButtons MakeEditorButtons(QWidget* parent, bool withDelete)
{
    TEditorButtons b;
    b.Panel = new QWidget(parent);
    b.Panel->setObjectName(QStringLiteral("PanelBut"));
    auto* row = new QHBoxLayout(b.Panel);
    row->setContentsMargins(0, 0, 0, 0);
    auto button = [&b](const char* name, const char* caption) {
        auto* p = new QPushButton(QString::fromLatin1(caption), b.Panel);
        p->setObjectName(QString::fromLatin1(name));
        // With auto-default off, no button here takes over Enter when it has focus; Ok is made the
        // default below.
        p->setAutoDefault(false);
        return p;
    };
    b.Help = button("ButtonHelp", "&Help");
    if (withDelete)
        b.Del = button("ButtonDel", "Delete");
    b.Ok = button("ButtonOk", "&Ok");
    b.Cancel = button("ButtonCancel", "Cancel");
    b.Ok->setDefault(true);
    // Help stays disabled until KeepHelpHandler is given a handler.
    b.Help->setEnabled(false);
    // F1 asks for help in the editor as it does in the main window.
    auto* f1 = new QShortcut(QKeySequence::HelpContents, parent);
    // The shortcut only clicks Help, and a click on a disabled button does nothing, so F1 follows
    // Help's enabled state.
    QObject::connect(f1, &QShortcut::activated, b.Help, &QPushButton::click);
    row->addWidget(b.Help);
    row->addStretch();
    if (b.Del)
        row->addWidget(b.Del);
    row->addWidget(b.Ok);
    row->addWidget(b.Cancel);
    return b;
}

void ConnectEditorButtons(QDialog& dialog, const TEditorButtons& buttons, std::function<void()> ok,
    std::function<void()> del, const THelpHandler* showHelp, const QString& helpTopic)
{
    // The handlers are moved into the lambdas; with the dialog as context, the connections end
    // with the dialog.
    QObject::connect(buttons.Ok, &QPushButton::clicked, &dialog, [ok = std::move(ok)] { ok(); });
    if (buttons.Del && del)
        QObject::connect(buttons.Del, &QPushButton::clicked, &dialog, [del = std::move(del)] { del(); });
    QObject::connect(buttons.Cancel, &QPushButton::clicked, &dialog, &QDialog::reject);
    if (showHelp)
        QObject::connect(buttons.Help, &QPushButton::clicked, &dialog, [showHelp, helpTopic] {
            // An empty handler at click time makes Help do nothing.
            if (*showHelp)
                (*showHelp)(helpTopic);
        });
}

void KeepHelpHandler(THelpHandler& kept, QPushButton* help, THelpHandler showHelp)
{
    // An editor made with the no-help handler keeps it when given none.
    if (showHelp)
        kept = std::move(showHelp);
    // The kept handler decides, new or old; an empty one leaves Help disabled.
    help->setEnabled(static_cast<bool>(kept));
}

} // namespace hl
