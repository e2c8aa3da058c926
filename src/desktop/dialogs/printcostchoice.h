#pragma once
// The cost-centre choice of a print-dialog tab: an editable combo box that
// opens the cost-centre picker (on a key, a typed character, a double click
// or its drop-down button), the box that makes inactive cost centres
// selectable, and the folder chosen in the picker (GroupSel: -1 a cost
// centre, 0 all, else the folder's id). The cost-centre and expenses tabs
// each have one; the dialog keeps the two in step.

#include "core/costtree.h"

#include <QObject>

class QCheckBox;
class QToolButton;
class QWidget;

namespace hl {

class TCostComboBox;
class TFormPopupCost;

class TPrintCostChoice : public QObject {
    Q_OBJECT

public:
    struct TNames {
        const char* Combo;
        const char* DropDown;
        const char* AllCostPos;
    };

    // The tab lays out the three widgets. index maps a CostId to the combo's item, shared by both tabs' choices.
    // A double click on the combo of the cost-centre tab is refused right
    // after the picker closed away from the button (holdDoubleClick); on the
    // expenses tab only while the button is down.
    TPrintCostChoice(QWidget* tab, TNames names, TFormPopupCost& popup, const TCostIndex& index, bool holdDoubleClick);

    // "All", then the cost centres by path, each with its id.
    void Fill(const QStringList& paths, const TCostIndex& ids);
    // The chosen cost centre's id; -1 for "All" or a folder.
    int CostId() const;
    // The folder after the text changed: 0 for "All", -1 for a listed cost centre.
    void TakeGroupOfText();
    // Shows what the other tab's choice shows.
    void CopyFrom(const TPrintCostChoice& other);
    void OpenPicker();

    TCostComboBox* Combo = nullptr;
    QToolButton* DropDown = nullptr;
    QCheckBox* AllCostPos = nullptr;
    int GroupSel = -1;
    // The picker closed away from the drop-down button: the button's next
    // click does not open it again at once.
    bool InhibtCb = false;
    // Folders are chosen only for printing.
    bool PrintMode = true;

Q_SIGNALS:
    // The combo's text changed, by the user or by the dialog.
    void TextChanged();
    // The picker closed with a choice written into the combo.
    void Picked();
    // The user ticked or cleared "Inactive cost center selectable".
    void AllCostPosClicked();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void PopupEnded();

    TFormPopupCost& fPopup;
    const TCostIndex& fIndex;
    bool fHoldDoubleClick;
};

} // namespace hl
