// Opening the print dialog and keeping its tabs' choices in step.

#include "desktop/dialogs/formprint.h"

#include "core/datamain.h"
#include "core/datastores.h"
#include "core/pagequeries.h"
#include "desktop/editors/formedit.h"
#include "desktop/editors/formpopupcost.h"
#include "desktop/mainwindow/formmain_rights.h"
#include "desktop/mainwindow/formmainlink.h"
#include "desktop/views/framesearch.h"
#include "reports/reportpreview.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDateEdit>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QWheelEvent>

namespace hl {

namespace {

    // Item data role holding the person's id in CheckListBoxPersonal; GetSuppressedPersons reads
    // it back.
    constexpr int kPersIdRole = Qt::UserRole;

    // Returns the current entry's cost id, or -1 when no entry is current. A folder shown only by
    // its path has index -1. The "All" entry also carries -1.
    int ComboCostId(const QComboBox* cb)
    {
        const int i = cb->currentIndex();
        return i < 0 ? -1 : cb->itemData(i).toInt();
    }

    // Signals of a widget set by the dialog itself are not the user's choices.
    class TQuiet {
    public:
        // Raises the counter for the lifetime of the scope. While it is above 0,
        // ActualiseVorschau, PersonChanged and CostTextChanged ignore signals. A counter rather
        // than a flag lets scopes nest: PrepareForm raises it from 0 to 1, FillCostCenterList
        // raises it to 2 and back to 1, and the dialog stays quiet throughout.
        explicit TQuiet(int& depth)
            : fDepth(depth)
        {
            ++fDepth;
        }
        ~TQuiet() { --fDepth; }
        TQuiet(const TQuiet&) = delete;
        TQuiet& operator=(const TQuiet&) = delete;

    private:
        int& fDepth;
    };

} // namespace

// Connects every control to its handler. The cost combos, their line edits and both drop-down
// buttons also go through eventFilter for keys, double clicks and cursor entry.
void TFormPrint::Connect()
{
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { ActualiseVorschau(); });
    for (QDateEdit* d : { DateEdit1, DateEdit2 })
        connect(d, &QDateEdit::dateChanged, this, [this] { ActualiseVorschau(); });
    connect(CheckBoxMailForm, &QCheckBox::toggled, this, [this] { ActualiseVorschau(); });
    connect(CheckBoxCostBudget, &QCheckBox::toggled, this, [this] { ActualiseVorschau(); });
    connect(CheckBoxFullTime, &QCheckBox::toggled, this, [this] { FullTimeClicked(); });
    connect(CheckListBoxPersonal, &QListWidget::itemChanged, this, [this] { PersonalItemChanged(); });
    for (QComboBox* cb : { ComboBoxPers, ComboBoxPersHour, ComboBoxPersExp })
        connect(cb, &QComboBox::currentIndexChanged, this, [this, cb] { PersonChanged(cb); });
    connect(ComboBoxCost, &QComboBox::editTextChanged, this, [this] { CostTextChanged(false); });
    connect(ComboBoxCostExp, &QComboBox::editTextChanged, this, [this] { CostTextChanged(true); });
    connect(CheckBoxAllCostPos, &QCheckBox::clicked, this, [this] { AllCostPosClicked(false); });
    connect(CheckBoxAllCostPosExp, &QCheckBox::clicked, this, [this] { AllCostPosClicked(true); });
    connect(ComboBoxCost, &TCostComboBox::PopupRequested, this, [this] { OpenPicker(false); });
    connect(ComboBoxCostExp, &TCostComboBox::PopupRequested, this, [this] { OpenPicker(true); });
    // The button opens the picker only if it is not already open and InhibtCb is clear.
    // EndPopupCost sets InhibtCb, and the cursor entering a drop-down button clears it.
    connect(SpeedButtonDropDown, &QToolButton::clicked, this, [this] {
        if (!fDeps.PopupCost->isVisible() && !InhibtCb)
            OpenPicker(false);
    });
    connect(SpeedButtonDropDown2, &QToolButton::clicked, this, [this] {
        if (!fDeps.PopupCost->isVisible() && !InhibtCb)
            OpenPicker(true);
    });
    for (QObject* o : std::initializer_list<QObject*> { ComboBoxCost, ComboBoxCost->lineEdit(), ComboBoxCostExp,
             ComboBoxCostExp->lineEdit(), SpeedButtonDropDown, SpeedButtonDropDown2 })
        o->installEventFilter(this);

    connect(SpeedButtonPrev, &QPushButton::clicked, this, [this] { TogglePreview(); });
    connect(ButtonAction, &QPushButton::clicked, this, [this] { ButtonActionClick(); });
    connect(ButtonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ButtonPrtSet, &QPushButton::clicked, this, [this] { ButtonPrtSetClick(); });
    connect(ButtonOption, &QPushButton::clicked, this, [this] { ButtonOptionClick(); });
    connect(ButtonHelp, &QPushButton::clicked, this, [this] {
        if (fDeps.ShowHelp)
            fDeps.ShowHelp(PrintFlag ? formprinttexts::HelpPrint : formprinttexts::HelpExport);
    });
    // Each pair binds the SpeedButton at that index to one page or zoom slot.
    const std::pair<int, void (TFormPrint::*)()> nav[] = {
        { 8, &TFormPrint::FirstPage },
        { 2, &TFormPrint::PriorPage },
        { 1, &TFormPrint::NextPage },
        { 5, &TFormPrint::LastPage },
        { 3, &TFormPrint::ZoomIn },
        { 4, &TFormPrint::ZoomOut },
        { 6, &TFormPrint::PageView },
        { 7, &TFormPrint::PageWidthView },
    };
    for (const auto& [no, fn] : nav)
        connect(SpeedButton[static_cast<size_t>(no)], &QToolButton::clicked, this, fn);
    connect(QRPreview, &TReportPreview::PageAvailable, this, [this] { PageAvailable(); });
    connect(TimerEndPreview, &QTimer::timeout, this, [this] { TimerEndPreviewTick(); });
}

void TFormPrint::ShowForm(bool PrintOrExport)
{
    PrepareForm(PrintOrExport);
    exec();
}

// The controls are set while quiet, so their signals cause no refreshes. A single
// ActualiseVorschau then updates the budget box; the preview panel is closed at that point.
void TFormPrint::PrepareForm(bool PrintOrExport)
{
    {
        TQuiet quiet(fSyncDepth);
        PrepareControls(PrintOrExport);
    }
    ActualiseVorschau();
}

// The order of steps matters. CreateReports runs before the preview is closed, so cancelling
// reaches the reports. PrintFlag is set before PreselectCost reads it. FillPersons runs before the
// person combos are set to fOwnIndex. PreselectCost runs after FillCostCenterList, whose entries
// it indexes. The export combos then copy the result.
void TFormPrint::PrepareControls(bool PrintOrExport)
{
    namespace T = formprinttexts;
    InPreview = true;
    ResizeAllow = true;
    fDeps.FormMain->CancelHint();
    // The first callback refreshes an open preview. The second closes it, since TogglePreview on a
    // visible panel closes it.
    FrameSearch->Init(
        [this] {
            if (!PanelRight->isHidden())
                ActualiseVorschau();
        },
        [this] {
            if (!PanelRight->isHidden())
                TogglePreview();
        },
        fDeps.Layout->UseWorkCat, false);
    // Sentinel that the first opening of the preview turns into whole-page fit.
    LastZoom = -10;

    const TPrintMainView view = fDeps.MainView ? fDeps.MainView() : TPrintMainView();
    // The main window's active page picks the starting tab, with cost positions as the default.
    int tab = ptCostPos;
    if (view.ActivePage == pgPersonnel)
        tab = ptPersonal;
    else if (view.ActivePage == pgWorkingHours)
        tab = ptHour;
    else if (view.ActivePage == pgExpenses)
        tab = ptSpesen;

    CreateReports();

    PrintFlag = PrintOrExport;
    setWindowTitle(PrintOrExport ? T::Print : T::Export);
    ButtonAction->setText(PrintOrExport ? T::ActionPrint : T::ActionExport);
    ButtonPrtSet->setVisible(PrintOrExport);
    // The option button shows only in print mode and only when a FormatSettings handler exists.
    ButtonOption->setVisible(PrintOrExport && fDeps.FormatSettings);
    // Only real changes: told to show a tab already shown, the tab bar
    // forgets the relayout that hiding others left pending, and the hidden
    // tabs leave a gap.
    for (const auto& [t, on] :
        { std::pair { ptHour, PrintOrExport }, std::pair { ptCombi, PrintOrExport }, std::pair { ptSpesen, true } })
        if (PageControl->isTabVisible(t) != on)
            PageControl->setTabVisible(t, on);
    CheckBoxCostBudget->setVisible(PrintOrExport);
    // The working-time tab does not export: its page opens the export on
    // the first tab rather than on a hidden one.
    if (!PageControl->isTabVisible(tab))
        tab = ptCostPos;
    PageControl->setCurrentIndex(tab);
    FitTabs();
    // Page and zoom belong to the preview of print mode.
    for (int i : { 1, 2 }) {
        StatusPanel[static_cast<size_t>(i)]->clear();
        StatusPanel[static_cast<size_t>(i)]->setVisible(PrintOrExport);
    }

    // The dialog always opens with the preview closed and at its collapsed width, after FitTabs
    // has settled the left panel.
    ClosePreviewPanel();
    CheckBoxCostBudget->setChecked(false);
    CheckBoxFullTime->setChecked(false);
    Progress = 0;
    CenterOnScreen();
    SpeedButtonPrev->setChecked(false);
    // Starting zoom. The first opened preview replaces it, because LastZoom becomes 0 and the
    // first page then fits the whole page.
    QRPreview->SetZoom(70);

    DateEdit1->setDate(DayNoToQDate(fDeps.FormMain->FirstDay()));
    DateEdit2->setDate(DayNoToQDate(fDeps.FormMain->LastDay() - 1));

    FillCostCenterList();
    FillPersons();

    // Without the right to print or export everyone, the three person combos are locked on the
    // user's own entry and the personal list is hidden. std::min keeps the index inside a shorter
    // combo: an fOwnIndex of 4 in a combo of 3 entries selects index 2.
    const bool own = !fDeps.FormMain->Has(rtPrintExportAll);
    for (QComboBox* cb : { ComboBoxPers, ComboBoxPersHour, FrameSearch->ComboBoxPers }) {
        cb->setEnabled(!own);
        cb->setCurrentIndex(own ? std::min(fOwnIndex, cb->count() - 1) : 0);
    }
    FrameSearch->LabelPers->setEnabled(!own);
    CheckListBoxPersonal->setVisible(!own);
    PersHourChanged();

    PreselectCost();

    // A folder in the print combo (index -1) becomes 0, "All", in the export combo, and the export
    // folder is reset.
    ComboBoxCostExp->setCurrentIndex(std::max(0, ComboBoxCost->currentIndex()));
    GroupSelExp = -1;
    // The export combo takes the same texts as ComboBoxPers, so its indices line up with IndPers,
    // which Selection relies on.
    ComboBoxPersExp->clear();
    for (int i = 0; i < ComboBoxPers->count(); ++i)
        ComboBoxPersExp->addItem(ComboBoxPers->itemText(i));
    const bool allExpenses = fDeps.FormMain->Has(rtExpenseAll);
    ComboBoxPersExp->setEnabled(allExpenses);
    ComboBoxPersExp->setCurrentIndex(allExpenses ? 0 : fOwnIndex);

    ResizeAllow = false;
    setWindowState(Qt::WindowNoState);
    InPreview = false;
}

void TFormPrint::FitTabs()
{
    // A tab widget asks for no more than 200 pixels of its tab bar, which
    // hides tabs behind scroll arrows: the dialog is as wide as the tabs
    // shown, and no wider.
    const int frame = 2 * PageControl->style()->pixelMetric(QStyle::PM_DefaultFrameWidth);
    // Minimum width is the tab bar's full hint plus the frame on both sides.
    PageControl->setMinimumWidth(PageControl->tabBar()->sizeHint().width() + frame);
    PageControl->tabBar()->updateGeometry();
    PanelLeft->updateGeometry();
    // The layout is activated now, so that ClosePreviewPanel reads PanelLeft's new size hint.
    if (QLayout* l = PanelLeft->layout())
        l->activate();
}

// Refills both cost combos from the cost tree, using all or only active cost centres as the
// checkbox says. Entry 0 is "All" with data -1, and path i carries ids[i+1], or 0 past the end.
// The previous choice is reselected when still listed: an id of 17 found at index 5 puts both
// combos at 5, and an id no longer listed gives "All".
void TFormPrint::FillCostCenterList()
{
    TQuiet quiet(fSyncDepth);
    const int chosen = ComboCostId(ComboBoxCost);
    const QString shown = ComboBoxCost->currentText();
    TCostIndex ids;
    TCostTree& tree = fContext.Stores.CostTree();
    const QStringList paths = CheckBoxAllCostPos->isChecked() ? tree.FillAllCostCenters(IndCost, CostNames, ids, 1)
                                                              : tree.FillActiveCostCenters(IndCost, CostNames, ids, 1);
    for (QComboBox* cb : { static_cast<QComboBox*>(ComboBoxCost), static_cast<QComboBox*>(ComboBoxCostExp) }) {
        cb->clear();
        cb->addItem(formprinttexts::All, -1);
        for (int i = 0; i < paths.size(); ++i)
            cb->addItem(paths.at(i), i + 1 < ids.size() ? ids.at(i + 1) : 0);
    }
    // Only a real id above 0 is searched for; -1 ("All" or a folder) and 0 fall back to "All".
    const int again = chosen > 0 ? ComboBoxCost->findData(chosen) : -1;
    ComboBoxCost->setCurrentIndex(std::max(0, again));
    ComboBoxCostExp->setCurrentIndex(std::max(0, again));
    // A folder shown by its path stays shown.
    if (chosen < 0 && GroupSel > 0)
        ComboBoxCost->setEditText(shown);
}

// fFilling blocks the refreshes that clearing, adding and checking items would trigger. IndPers[0]
// is -1 for the "All" entry, and IndPers[i] is the id of combo entry i. fOwnIndex stays 0 when the
// user's own id is not among the loaded persons. Every list item starts checked.
void TFormPrint::FillPersons()
{
    fFilling = true;
    ComboBoxPers->clear();
    ComboBoxPersHour->clear();
    CheckListBoxPersonal->clear();
    ComboBoxPers->addItem(formprinttexts::All);
    ComboBoxPersHour->addItem(formprinttexts::All);
    IndPers.assign(1, -1);
    fOwnIndex = 0;
    for (const TPersonName& person : LoadPersonNames(fContext.Stores.DataMain().Db())) {
        const QString& name = person.Name;
        const int id = person.PersID;
        ComboBoxPers->addItem(name);
        ComboBoxPersHour->addItem(name);
        auto* item = new QListWidgetItem(name, CheckListBoxPersonal);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Checked);
        item->setData(kPersIdRole, id);
        IndPers.push_back(id);
        if (id == fDeps.FormMain->PersonID())
            fOwnIndex = static_cast<int>(IndPers.size()) - 1;
    }
    fFilling = false;
}

// Takes the initial cost choice from the main window. On the cost centre page, a selected folder
// with a nonzero id becomes GroupSel and its path is shown with no current index, in print mode
// only. A leaf is mapped to its combo entry through IndCost, with 0 for an id out of range. Any
// other case selects "All".
void TFormPrint::PreselectCost()
{
    const TPrintMainView view = fDeps.MainView ? fDeps.MainView() : TPrintMainView();
    GroupSel = -1;
    ComboBoxCost->setCurrentIndex(0);
    if (view.ActivePage != pgCostCenter || !view.NodeSelected)
        return;
    if (view.NodeIsFolder && view.NodeId != 0) {
        // Exports take no folder: the path would show a filter not applied.
        if (!PrintFlag)
            return;
        GroupSel = view.NodeId;
        ComboBoxCost->setCurrentIndex(-1);
        ComboBoxCost->setEditText(fContext.Stores.CostTree().GetGroupPath(view.NodeId, false));
        return;
    }
    const int item
        = !view.NodeIsFolder && view.NodeId >= 0 && view.NodeId < IndCost.size() ? IndCost.at(view.NodeId) : 0;
    ComboBoxCost->setCurrentIndex(item);
}

// Lists the ids of unticked persons joined by commas, for example "12,31". It is empty when all
// are ticked or the user lacks the right to print or export everyone.
QString TFormPrint::GetSuppressedPersons() const
{
    if (!fDeps.FormMain->Has(rtPrintExportAll))
        return QString();
    QStringList ids;
    for (int i = 0; i < CheckListBoxPersonal->count(); ++i)
        if (CheckListBoxPersonal->item(i)->checkState() != Qt::Checked)
            ids << CheckListBoxPersonal->item(i)->data(kPersIdRole).toString();
    return ids.join(QLatin1Char(','));
}

// Printing follows the layout's UseIndustrie4Prt; exporting follows DataMain's
// UseIndustrieMinutes.
bool TFormPrint::UseIndustrialMinutes() const
{
    return PrintFlag ? fDeps.Layout->UseIndustrie4Prt : fContext.Stores.DataMain().UseIndustrieMinutes;
}

// Takes a snapshot of every choice for a report's Setup. The pers helper maps a combo index to its
// IndPers id, so index 0 ("All"), no selection and out-of-range indices all give -1. CheckOn is
// the inverse of the full-time box, and CbCatList follows the category list's order.
TPrintSelection TFormPrint::Selection() const
{
    const auto pers = [this](const QComboBox* cb) {
        const int i = cb->currentIndex();
        return i >= 0 && i < static_cast<int>(IndPers.size()) ? IndPers[static_cast<size_t>(i)] : -1;
    };
    TPrintSelection s;
    s.CheckOn = !CheckBoxFullTime->isChecked();
    s.S = DateToTDateTime(DateEdit1->date());
    s.E = DateToTDateTime(DateEdit2->date());
    s.UseWorkCat = fDeps.Layout->UseWorkCat;
    s.UseLongCName = fDeps.Layout->UseLongCName;
    s.UseIndMin = UseIndustrialMinutes();
    s.UseIndustrie4Prt = fDeps.Layout->UseIndustrie4Prt;
    s.OnlyOwnPerson = !fDeps.FormMain->Has(rtPrintExportAll);
    s.PersonID = fDeps.FormMain->PersonID();
    s.CostId = ComboCostId(ComboBoxCost);
    s.GroupSel = GroupSel;
    s.UseBudget = CheckBoxCostBudget->isChecked();
    s.SuppressedPersons = GetSuppressedPersons();
    s.PersId = pers(ComboBoxPers);
    s.PersHourId = pers(ComboBoxPersHour);
    s.MailFormat = CheckBoxMailForm->isChecked();
    s.CombPers = FrameSearch->SelectedPersId();
    s.CombCostId = FrameSearch->SelectedCostId();
    s.CombGroupSel = FrameSearch->GroupSel;
    s.SearchText = FrameSearch->EditSearchText->text();
    s.CatList = FrameSearch->WorkIndex2;
    for (int i = 0; i < FrameSearch->CheckListBoxCat->count(); ++i)
        s.CbCatList.push_back(FrameSearch->CheckListBoxCat->item(i)->checkState() == Qt::Checked);
    s.ExpPers = pers(ComboBoxPersExp);
    s.ExpCostId = ComboCostId(ComboBoxCostExp);
    s.ExpGroupSel = GroupSelExp;
    return s;
}

// Each preparation gets a fresh Selection; a tab without a report or Setup is left as it is.
void TFormPrint::SetupReport(int tab)
{
    TFormRepBasis* report = Report(tab);
    if (report && PrintReportKinds()[static_cast<size_t>(tab)].Setup)
        PrintReportKinds()[static_cast<size_t>(tab)].Setup(*report, Selection());
}

// Keeps the three person combos on the same index. The other combos are set while quiet, so they
// do not re-enter here, and a combo shorter than the index is skipped. Only one refresh follows.
void TFormPrint::PersonChanged(QComboBox* source)
{
    if (fSyncDepth > 0 || fFilling)
        return;
    {
        TQuiet quiet(fSyncDepth);
        // A disabled combo shows what the rights allow and follows no one.
        for (QComboBox* cb : { ComboBoxPers, ComboBoxPersHour, ComboBoxPersExp })
            if (cb != source && cb->isEnabled() && source->currentIndex() < cb->count())
                cb->setCurrentIndex(source->currentIndex());
        PersHourChanged();
    }
    ActualiseVorschau();
}

// Mail format only makes sense for a single person (index above 0), so it is cleared for "All".
void TFormPrint::PersHourChanged()
{
    const bool single = ComboBoxPersHour->currentIndex() > 0;
    CheckBoxMailForm->setEnabled(single);
    if (!single)
        CheckBoxMailForm->setChecked(false);
}

// The text "All" sets the group to 0, and text that matches an entry sets it to -1. Any other
// text, such as a folder path put in by the picker or PreselectCost, leaves the group unchanged.
void TFormPrint::CostTextChanged(bool exp)
{
    if (fSyncDepth > 0)
        return;
    QComboBox* cb = exp ? static_cast<QComboBox*>(ComboBoxCostExp) : ComboBoxCost;
    int& group = exp ? GroupSelExp : GroupSel;
    const QString text = cb->currentText();
    if (text == formprinttexts::All)
        group = 0;
    else if (cb->findText(text) >= 0)
        group = -1;
    // The other tab first, so the refresh sees the budget box's folder as
    // both tabs now hold it.
    SyncCostTab(exp);
    ActualiseVorschau();
}

// Copies the group, index and text to the other tab's combo while quiet, so its editTextChanged
// does not bounce back. The text is copied after the index because setting the index replaces the
// edit text. With index -1, the text alone carries a folder path.
void TFormPrint::SyncCostTab(bool fromExp)
{
    TQuiet quiet(fSyncDepth);
    QComboBox* from = fromExp ? static_cast<QComboBox*>(ComboBoxCostExp) : ComboBoxCost;
    QComboBox* to = fromExp ? static_cast<QComboBox*>(ComboBoxCost) : ComboBoxCostExp;
    (fromExp ? GroupSel : GroupSelExp) = fromExp ? GroupSelExp : GroupSel;
    to->setCurrentIndex(from->currentIndex());
    to->setEditText(from->currentText());
}

void TFormPrint::OpenPicker(bool exp)
{
    TCostComboBox* cb = exp ? ComboBoxCostExp : ComboBoxCost;
    QCheckBox* all = exp ? CheckBoxAllCostPosExp : CheckBoxAllCostPos;
    fDeps.PopupCost->ShowPopup(
        cb, &IndCost, 160, [this, exp] { EndPopupCost(exp); }, all->isChecked(), PrintFlag);
}

// InhibtCb records whether the cursor was outside the button's interior, inset by 1 pixel, when
// the picker closed. The combo's group comes from the picker unless "All" is shown; then both tabs
// are synced and the preview is refreshed.
void TFormPrint::EndPopupCost(bool exp)
{
    QToolButton* button = exp ? SpeedButtonDropDown2 : SpeedButtonDropDown;
    const QRect inside = button->rect().adjusted(1, 1, -1, -1);
    InhibtCb = !inside.contains(button->mapFromGlobal(QCursor::pos()));
    QComboBox* cb = exp ? static_cast<QComboBox*>(ComboBoxCostExp) : ComboBoxCost;
    (exp ? GroupSelExp : GroupSel) = cb->currentText() == formprinttexts::All ? 0 : fDeps.PopupCost->GroupSel();
    SyncCostTab(exp);
    ActualiseVorschau();
}

// This is bound to clicked, not toggled. Setting the other box therefore emits no click and no
// loop forms, and one refill covers both combos.
void TFormPrint::AllCostPosClicked(bool exp)
{
    QCheckBox* from = exp ? CheckBoxAllCostPosExp : CheckBoxAllCostPos;
    QCheckBox* to = exp ? CheckBoxAllCostPos : CheckBoxAllCostPosExp;
    to->setChecked(from->isChecked());
    FillCostCenterList();
}

// At least one person stays ticked. Unticking the last one re-ticks the current item, or the
// first. That tick emits itemChanged again, and only that second call refreshes.
void TFormPrint::PersonalItemChanged()
{
    if (fFilling)
        return;
    bool any = false;
    for (int i = 0; i < CheckListBoxPersonal->count() && !any; ++i)
        any = CheckListBoxPersonal->item(i)->checkState() == Qt::Checked;
    if (!any && CheckListBoxPersonal->count() > 0) {
        QListWidgetItem* item = CheckListBoxPersonal->currentItem();
        (item ? item : CheckListBoxPersonal->item(0))->setCheckState(Qt::Checked);
        return; // the tick again reaches here and refreshes
    }
    ActualiseVorschau();
}

// The dates are disabled, and their background gets the button colour, while the full time range
// is chosen.
void TFormPrint::FullTimeClicked()
{
    const bool on = CheckBoxFullTime->isChecked();
    for (QDateEdit* d : { DateEdit1, DateEdit2 }) {
        d->setEnabled(!on);
        QPalette p = d->palette();
        p.setColor(QPalette::Base, palette().color(on ? QPalette::Button : QPalette::Base));
        d->setPalette(p);
    }
    ActualiseVorschau();
}

// In a cost combo, a picker-opening key or any printable character opens the picker and is
// consumed, so nothing is typed. A double click is always consumed but opens the picker only if
// allowed. Entering a drop-down button clears InhibtCb. Ctrl+wheel over the preview zooms by 1 %
// per event; without Ctrl the wheel passes on and scrolls.
bool TFormPrint::eventFilter(QObject* watched, QEvent* event)
{
    const bool cost = watched == ComboBoxCost || watched == ComboBoxCost->lineEdit();
    const bool costExp = watched == ComboBoxCostExp || watched == ComboBoxCostExp->lineEdit();
    if (cost || costExp) {
        if (event->type() == QEvent::KeyPress) {
            const auto* key = static_cast<QKeyEvent*>(event);
            // A typed character opens the picker too and goes no further.
            if (IsPickerOpeningKey(key->key()) || (!key->text().isEmpty() && key->text().at(0).isPrint())) {
                OpenPicker(costExp);
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonDblClick) {
            // The main combo follows the same rule as its button. The export combo only requires
            // that its drop-down button is not held down.
            const bool allowed = cost ? !fDeps.PopupCost->isVisible() && !InhibtCb : !SpeedButtonDropDown2->isDown();
            if (allowed)
                OpenPicker(costExp);
            return true;
        }
    } else if ((watched == SpeedButtonDropDown || watched == SpeedButtonDropDown2) && event->type() == QEvent::Enter) {
        InhibtCb = false;
    } else if (event->type() == QEvent::Wheel && (watched == QRPreview || watched == PreviewArea->viewport())) {
        const auto* wheel = static_cast<QWheelEvent*>(event);
        if (wheel->modifiers() & Qt::ControlModifier) {
            ZoomBy(wheel->angleDelta().y() > 0 ? 1 : -1);
            return true;
        }
        return false;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace hl
