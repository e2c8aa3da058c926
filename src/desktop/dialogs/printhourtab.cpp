/*
 * Builds the working-time tab, with a person combo above a mail-form check box, and keeps that
 * check box usable only while a single person is chosen.
 */
#include "desktop/dialogs/printhourtab.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QLabel>

namespace hl {

TPrintHourTab::TPrintHourTab(QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheetHour"));
    auto* l = new QGridLayout(this);
    ComboBoxPersHour = new QComboBox(this);
    ComboBoxPersHour->setObjectName(QStringLiteral("ComboBoxPersHour"));
    CheckBoxMailForm = new QCheckBox(QStringLiteral("Print as Mailform"));
    CheckBoxMailForm->setObjectName(QStringLiteral("CheckBoxMailForm"));
    l->addWidget(new QLabel(QStringLiteral("Personnel:")), 0, 0);
    l->addWidget(ComboBoxPersHour, 0, 1);
    l->addWidget(CheckBoxMailForm, 1, 1);
    l->setRowStretch(2, 1);
}

void TPrintHourTab::PersonChanged()
{
    // Index 0 is the "All" entry, following the person-combo pattern, and -1 means nothing is
    // chosen; any higher index is one person. Leaving that state also unchecks the box, so a
    // hidden mail-form choice cannot survive.
    const bool single = ComboBoxPersHour->currentIndex() > 0;
    CheckBoxMailForm->setEnabled(single);
    if (!single)
        CheckBoxMailForm->setChecked(false);
}

} // namespace hl
