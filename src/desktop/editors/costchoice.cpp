/*
 * Turns an editable combo and a drop-down button into a cost-centre chooser. Fill loads the combo
 * with active cost-centre paths, and each item holds the cost-centre id. The line edit is
 * read-only: typed keys go through the event filter to Key, which builds an upper-case search text
 * and jumps to the first matching short name or path. When nothing matches, the picker popup opens
 * instead. InhibtCb is set when the picker closes while the cursor is away from the button, and it
 * is cleared when the mouse enters or moves over that button.
 */
#include "desktop/editors/costchoice.h"

#include "desktop/widgets/formpopupcost.h"

#include <QCursor>
#include <QKeyEvent>
#include <QLineEdit>
#include <QToolButton>

namespace hl {

namespace {
    // Height passed to the popup picker.
    constexpr int kPickerHeight = 160;
}

TCostChoice::TCostChoice(TCostComboBox* combo, QToolButton* dropDown, TFormPopupCost& popupCost,
    std::function<void()> onEnter, std::function<void()> onChanged, QObject* parent)
    : QObject(parent)
    , fCombo(combo)
    , fDropDown(dropDown)
    , fPopupCost(popupCost)
    , fOnEnter(std::move(onEnter))
    , fOnChanged(std::move(onChanged))
{
    // The combo is editable only to show the path in a line edit; the line edit is read-only and
    // inserts nothing, so only listed items can be chosen.
    fCombo->setEditable(true);
    fCombo->setInsertPolicy(QComboBox::NoInsert);
    fCombo->lineEdit()->setReadOnly(true);
    fCombo->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    fCombo->setMinimumContentsLength(30);
    // Key events reach the line edit rather than the combo, so both are filtered.
    fCombo->installEventFilter(this);
    fLineEdit = fCombo->lineEdit();
    fLineEdit->installEventFilter(this);
    // A path longer than the field shows its head, which names the folder
    // (the line edit would keep its tail in view); the tip holds all of it.
    connect(fCombo, &QComboBox::editTextChanged, this, [this](const QString& text) {
        // Setting the cursor to 0 keeps the head of a long path in view.
        fCombo->lineEdit()->setCursorPosition(0);
        fCombo->setToolTip(text);
    });
    connect(fCombo, &TCostComboBox::PopupRequested, this, [this] {
        if (!fPopupCost.isVisible())
            OpenPicker(true);
    });
    fDropDown->setArrowType(Qt::DownArrow);
    // With no focus of its own, the button leaves focus and the search text in the combo.
    fDropDown->setFocusPolicy(Qt::NoFocus);
    // Mouse tracking gives MouseMove events without a pressed button, which clear InhibtCb.
    fDropDown->setMouseTracking(true);
    fDropDown->installEventFilter(this);
    connect(fDropDown, &QToolButton::clicked, this, [this] {
        // While InhibtCb is set, a click on the button does not open the picker.
        if (!fPopupCost.isVisible() && !InhibtCb)
            OpenPicker(true);
    });
}

void TCostChoice::Fill(TCostTree& tree)
{
    // The chosen id is kept across the refill and selected again by id. If it is gone, nothing is
    // selected.
    const int chosen = SelectedCostId();
    fCombo->clear();
    TCostIndex ids;
    // The tree fills CostIndex, CostName and ids alongside the returned paths, in the same order.
    const QStringList paths = tree.FillActiveCostCenters(CostIndex, CostName, ids, 0);
    for (int i = 0; i < paths.size(); ++i)
        fCombo->addItem(paths.at(i), i < ids.size() ? ids.at(i) : 0);
    SelectCostId(chosen);
}

int TCostChoice::SelectedCostId() const
{
    const int i = fCombo->currentIndex();
    return i < 0 ? -1 : fCombo->itemData(i).toInt();
}

// findData returns -1 for an unknown id, which clears the selection, as does a negative id.
void TCostChoice::SelectCostId(int costId) { fCombo->setCurrentIndex(costId >= 0 ? fCombo->findData(costId) : -1); }

void TCostChoice::SelectItem(int item) { fCombo->setCurrentIndex(item >= 0 && item < fCombo->count() ? item : -1); }

void TCostChoice::OpenPicker(bool withNotification)
{
    TFormPopupCost::TChangeEvent notify;
    // Only when asked does the picker report back through EndPopupCost; otherwise it closes
    // silently.
    if (withNotification)
        notify = [this] { EndPopupCost(); };
    fPopupCost.ShowPopup(fCombo, &CostIndex, kPickerHeight, std::move(notify), false, false);
}

void TCostChoice::EndPopupCost()
{
    const QPoint p = fDropDown->mapFromGlobal(QCursor::pos());
    const QRect r = fDropDown->rect();
    // The test is strict, so a cursor on the button's edge pixels counts as outside and sets
    // InhibtCb.
    const bool strictlyInside = p.x() > r.left() && p.x() < r.right() && p.y() > r.top() && p.y() < r.bottom();
    InhibtCb = !strictlyInside;
    if (fOnChanged)
        fOnChanged();
}

bool TCostChoice::Key(QKeyEvent* key)
{
    switch (key->key()) {
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
    case Qt::Key_Escape:
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_F4:
        // Returning false leaves these keys to the combo and the dialog.
        return false; // focus moves, the dialog cancels, the item steps, the picker opens
    case Qt::Key_Return:
    case Qt::Key_Enter:
        if (fOnEnter)
            fOnEnter();
        return true;
    case Qt::Key_Space:
        // Within a name or path being typed a blank is part of it.
        if (!SearchCost.isEmpty())
            break;
        // With no search text, space selects the item stored in LastCost.
        SelectItem(LastCost);
        return true;
    case Qt::Key_Backspace:
        if (!SearchCost.isEmpty())
            SearchCost.chop(1);
        // Backspace is consumed even when the search text is already empty.
        return true;
    default:
        break;
    }
    const QString typed = key->text();
    // Control characters and Ctrl combinations are swallowed without changing the search.
    if (typed.isEmpty() || typed.at(0) < QLatin1Char(' ') || (key->modifiers() & Qt::ControlModifier))
        return true;
    // The typed text is upper-cased and compared case-sensitively. For example, typing "a" then
    // "b" searches for "AB".
    SearchCost += typed.toUpper();
    const int count = fCombo->count();
    // Short names are matched only up to the shorter of the combo's item count and CostName's
    // length.
    for (int j = 0; j < count && j < CostName.size(); ++j) {
        if (CostName.at(j).startsWith(SearchCost, Qt::CaseSensitive)) {
            fCombo->setCurrentIndex(j);
            return true;
        }
    }
    // The list shows paths: a path typed as shown finds its cost centre too.
    for (int j = 0; j < count; ++j) {
        // Paths are upper-cased before matching, so the search text matches them regardless of
        // their case.
        if (fCombo->itemText(j).toUpper().startsWith(SearchCost, Qt::CaseSensitive)) {
            fCombo->setCurrentIndex(j);
            return true;
        }
    }
    // With no match, the picker opens without notification and the search text is kept.
    OpenPicker(false);
    return true;
}

bool TCostChoice::KeyRelease(QKeyEvent* key)
{
    if (!IsPickerOpeningKey(key->key()))
        return false;
    if (!fPopupCost.isVisible())
        OpenPicker(true);
    return true;
}

bool TCostChoice::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == fCombo || watched == fLineEdit) {
        switch (type) {
        case QEvent::KeyPress:
            return Key(static_cast<QKeyEvent*>(event));
        case QEvent::KeyRelease:
            return KeyRelease(static_cast<QKeyEvent*>(event));
        case QEvent::FocusIn:
        case QEvent::FocusOut:
            // Gaining or losing focus starts a new search.
            SearchCost.clear();
            return false;
        case QEvent::MouseButtonDblClick:
            if (!fPopupCost.isVisible() && !InhibtCb && fCombo->isEnabled())
                OpenPicker(true);
            // The double click is consumed even when the picker stays closed.
            return true;
        default:
            return false;
        }
    }
    if (watched == fDropDown && (type == QEvent::Enter || type == QEvent::MouseMove))
        InhibtCb = false;
    return QObject::eventFilter(watched, event);
}

} // namespace hl
