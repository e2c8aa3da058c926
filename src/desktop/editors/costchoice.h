#pragma once
// The cost-centre choice of the entry editors: a combo box of the active cost
// centres in CostId order that opens the cost-centre picker instead of its
// own list, with the keyboard search over the upper-case names, Space for the
// remembered item and Enter for Ok.

#include "core/costtree.h"
#include "desktop/editors/formedit.h"

#include <QObject>
#include <QString>

#include <functional>

class QToolButton;

namespace hl {

class TFormPopupCost;

class TCostChoice : public QObject {
    Q_OBJECT

public:
    // onEnter runs Ok; onChanged follows every choice made in the picker.
    TCostChoice(TCostComboBox* combo, QToolButton* dropDown, TFormPopupCost& popupCost, std::function<void()> onEnter,
        std::function<void()> onChanged, QObject* parent = nullptr);

    // Refills the list; a choice made before stays chosen.
    void Fill(TCostTree& tree);
    int SelectedCostId() const;
    void SelectCostId(int costId);
    void SelectItem(int item);

    int LastCost = 0;
    TCostIndex CostIndex;
    TCostNames CostName;
    QString SearchCost;
    bool InhibtCb = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void OpenPicker(bool withNotification);
    void EndPopupCost();
    bool Key(QKeyEvent* key);
    bool KeyRelease(QKeyEvent* key);

    TCostComboBox* fCombo;
    // Kept apart: while the combo is destroyed its line edit still sends
    // events, and the half-destroyed combo must not be asked for it.
    QObject* fLineEdit = nullptr;
    QToolButton* fDropDown;
    TFormPopupCost& fPopupCost;
    std::function<void()> fOnEnter;
    std::function<void()> fOnChanged;
};

} // namespace hl
