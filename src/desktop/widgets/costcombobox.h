#pragma once
// The cost-centre combo box of the editors, dialogs and views that choose a
// cost centre.

#include <QComboBox>

namespace hl {

// The cost-centre combo box opens the picker where a plain combo box would
// show its own list.
class TCostComboBox : public QComboBox {
    Q_OBJECT

public:
    using QComboBox::QComboBox;
    void showPopup() override { Q_EMIT PopupRequested(); }

Q_SIGNALS:
    void PopupRequested();
};

} // namespace hl
