/*
 * Lays out the cost choice, the budget box, its note and the person list in a grid. It fills the
 * list with every person ticked and the person's id stored on each item, and it reports the
 * unticked ids as a comma-separated string. At least one person is kept ticked. Changed is emitted
 * when the budget box toggles or a tick changes outside filling.
 */
#include "desktop/dialogs/printcosttab.h"

#include "core/pagequeries.h"
#include "desktop/dialogs/formprinttexts.h"
#include "desktop/dialogs/printcostchoice.h"
#include "desktop/widgets/costcombobox.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QListWidget>
#include <QToolButton>

namespace hl {

namespace {
    constexpr int kPersIdRole = Qt::UserRole;
} // namespace

TPrintCostTab::TPrintCostTab(TFormPopupCost& popup, const TCostIndex& index, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheetCostPos"));
    auto* l = new QGridLayout(this);
    Cost = new TPrintCostChoice(
        this, { "ComboBoxCost", "SpeedButtonDropDown", "CheckBoxAllCostPos" }, popup, index, true);
    CheckListBoxPersonal = new QListWidget(this);
    CheckListBoxPersonal->setObjectName(QStringLiteral("CheckListBoxPersonal"));
    CheckBoxCostBudget = new QCheckBox(QStringLiteral("Calculate budget of cost center"));
    CheckBoxCostBudget->setObjectName(QStringLiteral("CheckBoxCostBudget"));
    lblNoBudget = new QLabel(formprinttexts::NoBudget);
    lblNoBudget->setObjectName(QStringLiteral("lblNoBudget"));
    l->addWidget(new QLabel(QStringLiteral("Cost Center:")), 0, 0);
    l->addWidget(Cost->Combo, 0, 1);
    l->addWidget(Cost->DropDown, 0, 2);
    l->addWidget(Cost->AllCostPos, 1, 1, 1, 2);
    l->addWidget(CheckBoxCostBudget, 2, 1, 1, 2);
    l->addWidget(lblNoBudget, 3, 1, 1, 2);
    l->addWidget(CheckListBoxPersonal, 4, 0, 1, 3);
    connect(CheckBoxCostBudget, &QCheckBox::toggled, this, &TPrintCostTab::Changed);
    connect(CheckListBoxPersonal, &QListWidget::itemChanged, this, [this] { PersonalItemChanged(); });
}

void TPrintCostTab::FillPersons(const std::vector<TPersonName>& persons)
{
    // Adding and ticking items raises itemChanged; fFilling keeps those from emitting Changed.
    fFilling = true;
    CheckListBoxPersonal->clear();
    for (const TPersonName& person : persons) {
        auto* item = new QListWidgetItem(person.Name, CheckListBoxPersonal);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        item->setData(kPersIdRole, person.PersID);
    }
    fFilling = false;
}

QString TPrintCostTab::UntickedPersons() const
{
    QStringList ids;
    for (int i = 0; i < CheckListBoxPersonal->count(); ++i)
        if (CheckListBoxPersonal->item(i)->checkState() != Qt::Checked)
            ids << CheckListBoxPersonal->item(i)->data(kPersIdRole).toString();
    // Example: persons 3 and 8 unticked give "3,8"; with every person ticked the string is empty.
    return ids.join(QLatin1Char(','));
}

void TPrintCostTab::ShowBudgetState(TCostTree& tree)
{
    // The budget is offered only when GroupSel is not -1, that is, for "All" or a folder.
    CheckBoxCostBudget->setEnabled(Cost->GroupSel != -1);
    // The note shows when the box is enabled and ticked and the tree reports a budget pensum of 0
    // for GroupSel.
    lblNoBudget->setVisible(CheckBoxCostBudget->isEnabled() && CheckBoxCostBudget->isChecked()
        && tree.GetCostGroupBudgetPensum(Cost->GroupSel) == 0);
}

void TPrintCostTab::PersonalItemChanged()
{
    if (fFilling)
        return;
    bool any = false;
    for (int i = 0; i < CheckListBoxPersonal->count() && !any; ++i)
        any = CheckListBoxPersonal->item(i)->checkState() == Qt::Checked;
    // The current item is ticked again, or the first item if there is none. An empty list just
    // emits Changed.
    if (!any && CheckListBoxPersonal->count() > 0) {
        QListWidgetItem* item = CheckListBoxPersonal->currentItem();
        (item ? item : CheckListBoxPersonal->item(0))->setCheckState(Qt::Checked);
        return; // the tick again reaches here and refreshes
    }
    Q_EMIT Changed();
}

} // namespace hl
