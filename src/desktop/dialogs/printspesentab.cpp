/*
 * Builds the expenses tab from a cost-centre choice, which supplies its combo, drop-down button
 * and all-positions check box, and a person combo. The person combo's items are copied from
 * another combo rather than filled from the store.
 */
#include "desktop/dialogs/printspesentab.h"

#include "desktop/dialogs/printcostchoice.h"
#include "desktop/widgets/costcombobox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QToolButton>

namespace hl {

TPrintSpesenTab::TPrintSpesenTab(TFormPopupCost& popup, const TCostIndex& index, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheetSpesen"));
    auto* l = new QGridLayout(this);
    LabelCost = new QLabel(QStringLiteral("Cost Center:"));
    LabelCost->setObjectName(QStringLiteral("LabelCost"));
    LabelPerson = new QLabel(QStringLiteral("Personnel:"));
    LabelPerson->setObjectName(QStringLiteral("LabelPerson"));
    // The three strings name the combo, drop-down button and check box that the cost choice
    // creates.
    Cost = new TPrintCostChoice(
        this, { "ComboBoxCostExp", "SpeedButtonDropDown2", "CheckBoxAllCostPosExp" }, popup, index, false);
    ComboBoxPersExp = new QComboBox(this);
    ComboBoxPersExp->setObjectName(QStringLiteral("ComboBoxPersExp"));
    l->addWidget(LabelCost, 0, 0);
    l->addWidget(Cost->Combo, 0, 1);
    l->addWidget(Cost->DropDown, 0, 2);
    // The check box and the person combo each span the combo and button columns.
    l->addWidget(Cost->AllCostPos, 1, 1, 1, 2);
    l->addWidget(LabelPerson, 2, 0);
    l->addWidget(ComboBoxPersExp, 2, 1, 1, 2);
    l->setRowStretch(3, 1);
}

void TPrintSpesenTab::CopyPersons(const QComboBox& from)
{
    // Both texts and item data are copied, so the person ids, including -1 for "All", read back
    // the same way as in the source combo.
    ComboBoxPersExp->clear();
    for (int i = 0; i < from.count(); ++i)
        ComboBoxPersExp->addItem(from.itemText(i), from.itemData(i));
}

} // namespace hl
