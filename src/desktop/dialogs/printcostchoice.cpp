/*
 * Builds an editable cost combo, a drop-down button and an inactive-centres box. Keys, typed
 * characters, double clicks and button clicks all open the shared cost picker. When the picker
 * closes, it records the folder in GroupSel and emits Picked. Fill and CostId tie combo items to
 * cost ids through the item data. TakeGroupOfText and CopyFrom keep GroupSel in line with typed or
 * copied text. InhibtCb stops the button from reopening the picker right after the picker closed
 * with the cursor away from the button. The cursor entering the button clears it.
 */
#include "desktop/dialogs/printcostchoice.h"

#include "desktop/dialogs/formprinttexts.h"
#include "desktop/widgets/costcombobox.h"
#include "desktop/widgets/formpopupcost.h"

#include <QCheckBox>
#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

namespace hl {

TPrintCostChoice::TPrintCostChoice(
    QWidget* tab, TNames names, TFormPopupCost& popup, const TCostIndex& index, bool holdDoubleClick)
    : QObject(tab)
    , fPopup(popup)
    , fIndex(index)
    , fHoldDoubleClick(holdDoubleClick)
{
    Combo = new TCostComboBox(tab);
    Combo->setObjectName(QString::fromLatin1(names.Combo));
    Combo->setEditable(true);
    // Typed text never becomes an item, so the items stay "All" and the listed cost centres.
    Combo->setInsertPolicy(QComboBox::NoInsert);
    DropDown = new QToolButton(tab);
    DropDown->setObjectName(QString::fromLatin1(names.DropDown));
    DropDown->setArrowType(Qt::DownArrow);
    // Without a parent until the tab lays it out, so it comes after the
    // tab's own lists in the focus order.
    AllCostPos = new QCheckBox(QStringLiteral("Inactive cost center selectable"));
    AllCostPos->setObjectName(QString::fromLatin1(names.AllCostPos));

    connect(Combo, &QComboBox::editTextChanged, this, &TPrintCostChoice::TextChanged);
    connect(AllCostPos, &QCheckBox::clicked, this, &TPrintCostChoice::AllCostPosClicked);
    connect(Combo, &TCostComboBox::PopupRequested, this, [this] { OpenPicker(); });
    connect(DropDown, &QToolButton::clicked, this, [this] {
        if (!fPopup.isVisible() && !InhibtCb)
            OpenPicker();
    });
    // The line edit is filtered too, because an editable combo's keys and double clicks reach it
    // rather than the combo.
    for (QObject* o : std::initializer_list<QObject*> { Combo, Combo->lineEdit(), DropDown })
        o->installEventFilter(this);
}

void TPrintCostChoice::Fill(const QStringList& paths, const TCostIndex& ids)
{
    Combo->clear();
    // "All" carries -1, so CostId gives -1 for it just as for no index.
    Combo->addItem(formprinttexts::All, -1);
    for (int i = 0; i < paths.size(); ++i)
        Combo->addItem(paths.at(i), i + 1 < ids.size() ? ids.at(i + 1) : 0);
}

int TPrintCostChoice::CostId() const
{
    const int i = Combo->currentIndex();
    return i < 0 ? -1 : Combo->itemData(i).toInt();
}

void TPrintCostChoice::TakeGroupOfText()
{
    const QString text = Combo->currentText();
    // Text that is neither "All" nor an item, such as a folder path, leaves GroupSel unchanged.
    if (text == formprinttexts::All)
        GroupSel = 0;
    else if (Combo->findText(text) >= 0)
        GroupSel = -1;
}

void TPrintCostChoice::CopyFrom(const TPrintCostChoice& other)
{
    GroupSel = other.GroupSel;
    Combo->setCurrentIndex(other.Combo->currentIndex());
    // The text is set after the index, so a folder path with index -1 is shown too.
    Combo->setEditText(other.Combo->currentText());
}

void TPrintCostChoice::OpenPicker()
{
    fPopup.ShowPopup(
        Combo, &fIndex, 160, [this] { PopupEnded(); }, AllCostPos->isChecked(), PrintMode);
}

void TPrintCostChoice::PopupEnded()
{
    // The button's rect shrinks by one pixel on each side. A cursor outside it when the picker
    // closes sets InhibtCb.
    const QRect inside = DropDown->rect().adjusted(1, 1, -1, -1);
    InhibtCb = !inside.contains(DropDown->mapFromGlobal(QCursor::pos()));
    // "All" forces 0 whatever folder the picker last held.
    GroupSel = Combo->currentText() == formprinttexts::All ? 0 : fPopup.GroupSel();
    Q_EMIT Picked();
}

bool TPrintCostChoice::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == Combo || watched == Combo->lineEdit()) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // A typed character opens the picker too and goes no further.
            if (IsPickerOpeningKey(key->key()) || (!key->text().isEmpty() && key->text().at(0).isPrint())) {
                OpenPicker();
                // Returning true swallows the key, so a typed character never lands in the text.
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            // The cost-tab variant refuses while the picker is open or inhibited; the expenses
            // variant refuses only while the button is down.
            const bool allowed = fHoldDoubleClick ? !fPopup.isVisible() && !InhibtCb : !DropDown->isDown();
            if (allowed)
                OpenPicker();
            // A double click is always consumed, even when refused.
            return true;
        }
    } else if (watched == DropDown && event->type() == QEvent::Enter) {
        InhibtCb = false;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace hl
