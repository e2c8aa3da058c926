#pragma once
// The expenses tab of the print dialog: a cost centre or all, and a person
// or all.

#include "core/costtree.h"

#include <QWidget>

class QComboBox;
class QLabel;

namespace hl {

class TFormPopupCost;
class TPrintCostChoice;

class TPrintSpesenTab : public QWidget {
    Q_OBJECT

public:
    TPrintSpesenTab(TFormPopupCost& popup, const TCostIndex& index, QWidget* parent = nullptr);

    // The same persons as the personnel tab's combo.
    void CopyPersons(const QComboBox& from);

    QLabel* LabelCost = nullptr;
    QLabel* LabelPerson = nullptr;
    TPrintCostChoice* Cost = nullptr;
    QComboBox* ComboBoxPersExp = nullptr;
};

} // namespace hl
