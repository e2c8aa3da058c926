/*
 * Fills a person combo with "All" followed by each person, reads the chosen id back from the item
 * data, and builds the personnel tab around one such combo.
 */
#include "desktop/dialogs/printpersonaltab.h"

#include "core/pagequeries.h"
#include "desktop/dialogs/formprinttexts.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

namespace hl {

void FillPersonCombo(QComboBox* combo, const std::vector<TPersonName>& persons)
{
    combo->clear();
    // -1 marks "All", so ChosenPersId gives the same answer for "All" and for an empty choice.
    combo->addItem(formprinttexts::All, -1);
    for (const TPersonName& person : persons)
        combo->addItem(person.Name, person.PersID);
}

int ChosenPersId(const QComboBox* combo)
{
    const int i = combo->currentIndex();
    // currentIndex is -1 for an empty combo or no selection, and that case also yields -1.
    return i < 0 ? -1 : combo->itemData(i).toInt();
}

TPrintPersonalTab::TPrintPersonalTab(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheetPersonal"));
    auto* l = new QGridLayout(this);
    ComboBoxPers = new QComboBox(this);
    ComboBoxPers->setObjectName(QStringLiteral("ComboBoxPers"));
    l->addWidget(new QLabel(QStringLiteral("Personnel:")), 0, 0);
    l->addWidget(ComboBoxPers, 0, 1);
    l->setRowStretch(1, 1);
}

} // namespace hl
