#pragma once
// The working-time tab of the print dialog: one person or all, and for one
// person the report as a mail form.

#include <QWidget>

class QCheckBox;
class QComboBox;

namespace hl {

class TPrintHourTab : public QWidget {
    Q_OBJECT

public:
    explicit TPrintHourTab(QWidget* parent = nullptr);

    // The mail form is offered for a single person only.
    void PersonChanged();

    QComboBox* ComboBoxPersHour = nullptr;
    QCheckBox* CheckBoxMailForm = nullptr;
};

} // namespace hl
