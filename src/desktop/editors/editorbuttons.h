#pragma once
// The button row of the editors: Help on the left; Delete, Ok and Cancel on
// the right. Ok is the default button, Help waits for a help handler.

class QPushButton;
class QWidget;

namespace hl {

struct TEditorButtons {
    QWidget* Panel = nullptr;
    QPushButton* Help = nullptr;
    QPushButton* Del = nullptr;
    QPushButton* Ok = nullptr;
    QPushButton* Cancel = nullptr;
};

TEditorButtons MakeEditorButtons(QWidget* parent);

} // namespace hl
