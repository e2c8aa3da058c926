/*
 * Builds the print dialog's five tabs and wires them so that one person and one cost choice stay
 * in step across the tabs. Prepare runs when the dialog opens. It sets print or export mode, fills
 * the cost and person lists, applies the user's rights, preselects from the main window's node,
 * and then seeds the expenses tab from the cost tab. TQuiet raises fSyncDepth, and fFilling is set
 * while persons load; either makes Quiet() true. Widget signals raised while this class sets
 * widgets itself are then not mirrored back or reported as Changed. AddTo reads the final state
 * into a TPrintSelection.
 */
#include "desktop/dialogs/printchoices.h"

#include "core/datamain.h"
#include "core/datastores.h"
#include "core/pagequeries.h"
#include "desktop/dialogs/printcombitab.h"
#include "desktop/dialogs/printcostchoice.h"
#include "desktop/dialogs/printcosttab.h"
#include "desktop/dialogs/printhourtab.h"
#include "desktop/dialogs/printpersonaltab.h"
#include "desktop/dialogs/printreportkind.h"
#include "desktop/dialogs/printspesentab.h"
#include "desktop/mainwindow/formmain_rights.h"
#include "desktop/shared/formmainlink.h"
#include "desktop/views/framesearch.h"
#include "desktop/widgets/costcombobox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QListWidget>

namespace hl {

TPrintChoices::TQuiet::TQuiet(TPrintChoices& choices)
    : fChoices(choices)
{
    // A count rather than a flag, so an inner TQuiet ending leaves an outer one still in force.
    ++fChoices.fSyncDepth;
}

TPrintChoices::TQuiet::~TQuiet() { --fChoices.fSyncDepth; }

TPrintChoices::TPrintChoices(IFormMainLink& formMain, TDataStores& stores, TFormPopupCost& popup, QWidget* tabParent)
    : QObject(tabParent)
    , fFormMain(formMain)
    , fStores(stores)
{
    // IndCost is passed by reference and filled only later by FillCostCenterList; the tabs see the
    // filled index through that reference.
    CostTab = new TPrintCostTab(popup, IndCost, tabParent);
    PersonalTab = new TPrintPersonalTab(tabParent);
    HourTab = new TPrintHourTab(tabParent);
    CombiTab = new TPrintCombiTab(formMain, stores, popup, tabParent);
    SpesenTab = new TPrintSpesenTab(popup, IndCost, tabParent);
    // Connect runs after every tab exists, since it reaches into widgets of all of them.
    Connect();
}

TPrintChoices::~TPrintChoices() = default;

void TPrintChoices::Connect()
{
    connect(HourTab->CheckBoxMailForm, &QCheckBox::toggled, this, &TPrintChoices::Changed);
    connect(CostTab, &TPrintCostTab::Changed, this, &TPrintChoices::Changed);
    // Each of the three person combos reports itself as the source, so PersonChanged can copy its
    // index to the other two.
    for (QComboBox* cb : { PersonalTab->ComboBoxPers, HourTab->ComboBoxPersHour, SpesenTab->ComboBoxPersExp })
        connect(cb, &QComboBox::currentIndexChanged, this, [this, cb] { PersonChanged(cb); });

    TPrintCostChoice* cost = CostTab->Cost;
    TPrintCostChoice* exp = SpesenTab->Cost;
    // The same three connections are made in both directions, so either tab's cost choice drives
    // the other.
    for (auto [from, to] : { std::pair { cost, exp }, std::pair { exp, cost } }) {
        connect(from, &TPrintCostChoice::TextChanged, this, [this, from, to] {
            // Only fSyncDepth is checked here, not fFilling. TextChanged also fires when CopyFrom
            // or Fill sets the text, and returning then stops the copy bouncing back.
            if (fSyncDepth > 0)
                return;
            from->TakeGroupOfText();
            // The other tab first, so the refresh sees the budget box's folder
            // as both tabs now hold it.
            CostChosen(*from, *to);
        });
        connect(from, &TPrintCostChoice::Picked, this, [this, from, to] { CostChosen(*from, *to); });
        // FillCostCenterList reads only the cost tab's box, so both boxes are made equal before
        // the refill.
        connect(from, &TPrintCostChoice::AllCostPosClicked, this, [this, from, to] {
            to->AllCostPos->setChecked(from->AllCostPos->isChecked());
            FillCostCenterList();
        });
    }
}

void TPrintChoices::CostChosen(TPrintCostChoice& from, TPrintCostChoice& to)
{
    {
        TQuiet quiet(*this);
        // Quiet while copying, so the TextChanged raised by the target combo is ignored; Changed
        // is emitted once, after the scope ends.
        to.CopyFrom(from);
    }
    Q_EMIT Changed();
}

void TPrintChoices::Prepare(bool print, int mainPage, bool nodeSelected, int nodeId, bool nodeIsFolder)
{
    // The mode is set before anything else, because the picker reads PrintMode when it opens and
    // PreselectCost depends on the same print flag.
    CostTab->Cost->PrintMode = print;
    SpesenTab->Cost->PrintMode = print;
    FillCostCenterList();
    // Persons are filled before rights are applied, because ApplyPersonRights uses the fOwnIndex
    // that FillPersons computes.
    FillPersons();
    ApplyPersonRights();
    PreselectCost(print, mainPage, nodeSelected, nodeId, nodeIsFolder);

    TPrintCostChoice& exp = *SpesenTab->Cost;
    // The expenses combo takes the cost tab's item. A folder shown as edit text has index -1,
    // which max maps to item 0 ("All"). GroupSel is reset, so the expenses tab starts without a
    // folder.
    exp.Combo->setCurrentIndex(std::max(0, CostTab->Cost->Combo->currentIndex()));
    exp.GroupSel = -1;
    SpesenTab->CopyPersons(*PersonalTab->ComboBoxPers);
    const bool allExpenses = fFormMain.Has(rtExpenseAll);
    SpesenTab->ComboBoxPersExp->setEnabled(allExpenses);
    // With rtExpenseAll the combo stays editable and starts at item 0; otherwise it is locked on
    // the user's own entry.
    SpesenTab->ComboBoxPersExp->setCurrentIndex(allExpenses ? 0 : fOwnIndex);
}

void TPrintChoices::FillCostCenterList()
{
    TQuiet quiet(*this);
    TPrintCostChoice& cost = *CostTab->Cost;
    // The choice is read before the refill clears the combo.
    const int chosen = cost.CostId();
    const QString shown = cost.Combo->currentText();
    TCostIndex ids;
    TCostTree& tree = fStores.CostTree();
    const QStringList paths = cost.AllCostPos->isChecked() ? tree.FillAllCostCenters(IndCost, CostNames, ids, 1)
                                                           : tree.FillActiveCostCenters(IndCost, CostNames, ids, 1);
    for (TPrintCostChoice* choice : { &cost, SpesenTab->Cost })
        choice->Fill(paths, ids);
    // Only real ids (above 0) are searched for. Example: if id 42 sits at item 5, both combos go
    // to 5. If 42 is no longer listed, for instance after inactive centres were hidden, findData
    // gives -1 and both fall back to "All".
    const int again = chosen > 0 ? cost.Combo->findData(chosen) : -1;
    cost.Combo->setCurrentIndex(std::max(0, again));
    // Both combos were filled from the same paths and ids, so the index found in the cost tab's
    // combo fits the expenses combo.
    SpesenTab->Cost->Combo->setCurrentIndex(std::max(0, again));
    // A folder shown by its path stays shown.
    if (chosen < 0 && cost.GroupSel > 0)
        cost.Combo->setEditText(shown);
}

void TPrintChoices::FillPersons()
{
    fFilling = true;
    const std::vector<TPersonName> persons = LoadPersonNames(fStores.DataMain().Db());
    FillPersonCombo(PersonalTab->ComboBoxPers, persons);
    FillPersonCombo(HourTab->ComboBoxPersHour, persons);
    CostTab->FillPersons(persons);
    // fOwnIndex is the user's combo index, list position plus one. It stays 0 when the user is not
    // among the persons; with duplicates, the last match wins.
    fOwnIndex = 0;
    for (size_t i = 0; i < persons.size(); ++i)
        if (persons[i].PersID == fFormMain.PersonID())
            fOwnIndex = static_cast<int>(i) + 1;
    fFilling = false;
}

void TPrintChoices::ApplyPersonRights()
{
    // Without rtPrintExportAll, every person combo is locked on the user's own entry. The index is
    // clamped to the combo's last item for a combo shorter than fOwnIndex. With the right, the
    // combos start at 0 and stay editable.
    const bool own = !fFormMain.Has(rtPrintExportAll);
    for (QComboBox* cb :
        { PersonalTab->ComboBoxPers, HourTab->ComboBoxPersHour, CombiTab->FrameSearch->ComboBoxPers }) {
        cb->setEnabled(!own);
        cb->setCurrentIndex(own ? std::min(fOwnIndex, cb->count() - 1) : 0);
    }
    CombiTab->FrameSearch->LabelPers->setEnabled(!own);
    // The unticked-persons list is hidden under the same rule under which SuppressedPersons
    // ignores it.
    CostTab->CheckListBoxPersonal->setVisible(!own);
    HourTab->PersonChanged();
}

void TPrintChoices::PreselectCost(bool print, int mainPage, bool nodeSelected, int nodeId, bool nodeIsFolder)
{
    TPrintCostChoice& cost = *CostTab->Cost;
    // The default is reset first, so every early return leaves "All" with no folder.
    cost.GroupSel = -1;
    cost.Combo->setCurrentIndex(0);
    if (mainPage != pgCostCenter || !nodeSelected)
        return;
    // A folder with id 0 falls through to the lookup below and selects "All".
    if (nodeIsFolder && nodeId != 0) {
        // Exports take no folder: the path would show a filter not applied.
        if (!print)
            return;
        cost.GroupSel = nodeId;
        // Index -1 makes CostId return -1 while the folder's path shows as edit text; GroupSel
        // carries the folder's id.
        cost.Combo->setCurrentIndex(-1);
        cost.Combo->setEditText(fStores.CostTree().GetGroupPath(nodeId, false));
        return;
    }
    // IndCost maps a node id to a combo item, and an id outside it selects "All". Example: nodeId
    // 7 with IndCost.at(7) == 3 selects item 3.
    const int item = !nodeIsFolder && nodeId >= 0 && nodeId < IndCost.size() ? IndCost.at(nodeId) : 0;
    cost.Combo->setCurrentIndex(item);
}

QString TPrintChoices::SuppressedPersons() const
{
    return fFormMain.Has(rtPrintExportAll) ? CostTab->UntickedPersons() : QString();
}

void TPrintChoices::AddTo(TPrintSelection& s) const
{
    s.OnlyOwnPerson = !fFormMain.Has(rtPrintExportAll);
    s.PersonID = fFormMain.PersonID();
    // CostId is -1 for "All" or a folder; GroupSel then tells which of the two it is.
    s.CostId = CostTab->Cost->CostId();
    s.GroupSel = CostTab->Cost->GroupSel;
    s.UseBudget = CostTab->CheckBoxCostBudget->isChecked();
    s.SuppressedPersons = SuppressedPersons();
    s.PersId = ChosenPersId(PersonalTab->ComboBoxPers);
    s.PersHourId = ChosenPersId(HourTab->ComboBoxPersHour);
    s.MailFormat = HourTab->CheckBoxMailForm->isChecked();
    CombiTab->AddTo(s);
    s.ExpPers = ChosenPersId(SpesenTab->ComboBoxPersExp);
    s.ExpCostId = SpesenTab->Cost->CostId();
    s.ExpGroupSel = SpesenTab->Cost->GroupSel;
}

void TPrintChoices::PersonChanged(QComboBox* source)
{
    // Quiet covers both the mirroring below and the filling of the lists.
    if (Quiet())
        return;
    {
        TQuiet quiet(*this);
        // A disabled combo shows what the rights allow and follows no one.
        for (QComboBox* cb : { PersonalTab->ComboBoxPers, HourTab->ComboBoxPersHour, SpesenTab->ComboBoxPersExp })
            if (cb != source && cb->isEnabled() && source->currentIndex() < cb->count())
                cb->setCurrentIndex(source->currentIndex());
        HourTab->PersonChanged();
    }
    Q_EMIT Changed();
}

} // namespace hl
