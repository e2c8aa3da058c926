#pragma once
// The button row of the editors: Help on the left; Delete, Ok and Cancel on
// the right. Ok is the default button, Help waits for a help handler.

#include <QString>

#include <functional>

class QDialog;
class QPushButton;
class QWidget;

namespace hl {

struct TEditorButtons {
    QWidget* Panel = nullptr;
    QPushButton* Help = nullptr;
    QPushButton* Del = nullptr; // null for an editor that deletes nothing
    QPushButton* Ok = nullptr;
    QPushButton* Cancel = nullptr;
};

TEditorButtons MakeEditorButtons(QWidget* parent, bool withDelete = true);

using THelpHandler = std::function<void(const QString&)>;

// Ok and Delete run the editor's handlers and Cancel rejects the dialog.
// Help shows the topic through the editor's handler, read at the click, as
// it is set only later (KeepHelpHandler); an editor without help passes null.
void ConnectEditorButtons(QDialog& dialog, const TEditorButtons& buttons, std::function<void()> ok,
    std::function<void()> del, const THelpHandler* showHelp = nullptr, const QString& helpTopic = {});

// Keeps the editor's help handler; Help is enabled only with one.
void KeepHelpHandler(THelpHandler& kept, QPushButton* help, THelpHandler showHelp);

} // namespace hl
