#pragma once
// The cost-centre tab of the print dialog: the cost centre or folder, the
// budget of a folder, and the persons the report leaves out (a ticked list;
// one person at least stays ticked).

#include "core/costtree.h"

#include <QWidget>

#include <vector>

class QCheckBox;
class QLabel;
class QListWidget;

namespace hl {

class TFormPopupCost;
class TPrintCostChoice;
struct TPersonName;

class TPrintCostTab : public QWidget {
    Q_OBJECT

public:
    TPrintCostTab(TFormPopupCost& popup, const TCostIndex& index, QWidget* parent = nullptr);

    // Every person, ticked.
    void FillPersons(const std::vector<TPersonName>& persons);
    // The ids of the persons not ticked, separated by commas.
    QString UntickedPersons() const;
    // "Calculate budget" takes a folder; the note says when it has none.
    void ShowBudgetState(TCostTree& tree);

    TPrintCostChoice* Cost = nullptr;
    QCheckBox* CheckBoxCostBudget = nullptr;
    QLabel* lblNoBudget = nullptr;
    QListWidget* CheckListBoxPersonal = nullptr;

Q_SIGNALS:
    // The budget box or the ticked persons changed.
    void Changed();

private:
    void PersonalItemChanged();

    bool fFilling = false;
};

} // namespace hl
