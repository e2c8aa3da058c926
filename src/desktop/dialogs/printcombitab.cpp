/*
 * Shows the search frame as the combined tab, with its period and cost-text fields hidden, and
 * copies the frame's remaining filter into the print selection.
 */
#include "desktop/dialogs/printcombitab.h"

#include "desktop/dialogs/printreportkind.h"
#include "desktop/views/framesearch.h"

#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

namespace hl {

TPrintCombiTab::TPrintCombiTab(IFormMainLink& formMain, TDataStores& stores, TFormPopupCost& popup, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(QStringLiteral("TabSheetCombi"));
    auto* l = new QVBoxLayout(this);
    FrameSearch = new TFrameSearch(formMain, stores, popup, this);
    FrameSearch->setObjectName(QStringLiteral("FrameSearch"));
    // The report takes its period from "Interval" and knows no cost-centre
    // text: the frame's own fields for them would show a filter not applied.
    for (QWidget* unused : std::initializer_list<QWidget*> { FrameSearch->LabelFrom, FrameSearch->DateEditFrom,
             FrameSearch->LabelTo, FrameSearch->DateEditTo, FrameSearch->LabelCostText, FrameSearch->EditSearchInCost })
        unused->hide();
    l->addWidget(FrameSearch);
}

// CbCatList gets one flag per category row, in row order, as a companion to CatList. The flags are
// appended, so entries already in the selection are kept.
void TPrintCombiTab::AddTo(TPrintSelection& s) const
{
    s.CombPers = FrameSearch->SelectedPersId();
    s.CombCostId = FrameSearch->SelectedCostId();
    s.CombGroupSel = FrameSearch->GroupSel;
    s.SearchText = FrameSearch->EditSearchText->text();
    s.CatList = FrameSearch->WorkIndex2;
    for (int i = 0; i < FrameSearch->CheckListBoxCat->count(); ++i)
        s.CbCatList.push_back(FrameSearch->CheckListBoxCat->item(i)->checkState() == Qt::Checked);
}

} // namespace hl
