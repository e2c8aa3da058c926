#pragma once
// The personnel tab of the print dialog: one person or all. Its person
// combo is the pattern of the others: "All" first, then every person, each
// item holding the person's id (-1 for "All").

#include <QWidget>

#include <vector>

class QComboBox;

namespace hl {

struct TPersonName;

// "All", then every person with the person's id.
void FillPersonCombo(QComboBox* combo, const std::vector<TPersonName>& persons);
// The chosen person's id; -1 for "All" or no choice.
int ChosenPersId(const QComboBox* combo);

class TPrintPersonalTab : public QWidget {
    Q_OBJECT

public:
    explicit TPrintPersonalTab(QWidget* parent = nullptr);

    QComboBox* ComboBoxPers = nullptr;
};

} // namespace hl
