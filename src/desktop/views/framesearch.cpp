/*
 * Builds and runs a search panel holding a date range, a person, a cost centre, two search texts
 * and a category check list, and turns them into a TSearchCriteria. Init sets the texts, stores
 * two callbacks and fills the lists. Criteria() then snapshots the controls, and a
 * TSearchRowFilter built from that snapshot tests rows with Keep, caching folder membership and
 * full paths per cost id. Most control changes go through Notify, which stays silent while
 * fFilling is set. Cost centres are chosen in a shared popup picker, opened by typing, keys,
 * double-click or the drop-down button.
 */
#include "desktop/views/framesearch.h"

#include "core/datastores.h"
#include "core/encodings.h"
#include "core/pagequeries.h"
#include "desktop/shared/formmainlink.h"
#include "desktop/widgets/costcombobox.h"
#include "desktop/widgets/dateinput.h"
#include "desktop/widgets/formpopupcost.h"

#include <QAction>
#include <QCursor>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPalette>
#include <QSignalBlocker>
#include <QToolButton>

namespace hl {

namespace {
    // Each cost combo item stores its cost id under Qt::UserRole.
    constexpr int kPickerHeight = 160;
    constexpr int kCostIdRole = Qt::UserRole;

    // A key counts as typed when its first character is a space or above and Ctrl is not held.
    // Arrows (empty text) and Ctrl+C do not count.
    bool IsTypedCharacter(const QKeyEvent* key)
    {
        const QString typed = key->text();
        return !typed.isEmpty() && typed.at(0) >= QLatin1Char(' ') && !(key->modifiers() & Qt::ControlModifier);
    }
} // namespace

// ------------------------------------------------------------------ row filter

TSearchRowFilter::TSearchRowFilter(TCostTree& tree, TSearchCriteria criteria)
    : fTree(tree)
    , fCriteria(std::move(criteria))
    , fTextUpper(fCriteria.Text.toUpper())
{
}

bool TSearchRowFilter::InFolder(int costId)
{
    // Each cost id asks the tree about folder membership only once per filter, since the folder
    // selection is fixed at construction.
    auto it = fInFolder.constFind(costId);
    if (it == fInFolder.constEnd())
        it = fInFolder.insert(costId, fTree.IfCostParent(fCriteria.GroupSel, costId));
    return *it;
}

QString TSearchRowFilter::FullPath(int costId)
{
    auto it = fPaths.constFind(costId);
    if (it == fPaths.constEnd())
        it = fPaths.insert(costId, fTree.GetCostPosFullPath(costId));
    return *it;
}

// Rows pass tests in order: text, cost, category, cost path. The journal text is matched
// case-insensitively by upper-casing both sides, and an empty text passes every row.
bool TSearchRowFilter::Keep(int costId, int catId, const QString& text)
{
    if (!fTextUpper.isEmpty() && !text.toUpper().contains(fTextUpper))
        return false;
    // A positive GroupSel replaces the single-centre test with the folder test. A negative CostId
    // accepts any centre.
    if (fCriteria.GroupSel > 0) {
        if (!InFolder(costId))
            return false;
    } else if (fCriteria.CostId >= 0 && costId != fCriteria.CostId) {
        return false;
    }
    if (fCriteria.UseCats) {
        // A category id of 0 or below counts as "without category". An id past the end of
        // CatTicked is rejected; with WorkMax 4 the vector holds 5 flags, so id 7 fails.
        if (catId <= 0) {
            if (!fCriteria.WithoutCat)
                return false;
        } else if (catId >= static_cast<int>(fCriteria.CatTicked.size())
            || !fCriteria.CatTicked[static_cast<size_t>(catId)]) {
            return false;
        }
    }
    // Unlike the journal text, the cost-centre text is matched case-sensitively against the
    // centre's full path.
    return fCriteria.CostText.isEmpty() || FullPath(costId).contains(fCriteria.CostText, Qt::CaseSensitive);
}

// ------------------------------------------------------------------ frame

TFrameSearch::TFrameSearch(IFormMainLink& formMain, TDataStores& stores, TFormPopupCost& popupCost, QWidget* parent)
    : QWidget(parent)
    , fFormMain(formMain)
    , fStores(stores)
    , fPopupCost(popupCost)
{
    setObjectName(QStringLiteral("FrameSearch"));
    BuildFrame();
}

void TFrameSearch::BuildFrame()
{
    // Each widget is created with the frame as parent, so Qt deletes them with it.
    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    LabelFrom = label("LabelFrom");
    LabelTo = label("LabelTo");
    LabelPers = label("LabelPers");
    LabelCost = label("LabelCost");
    LabelCostText = label("LabelCostText");
    LabelText = label("LabelText");
    LabelCat = label("LabelCat");

    auto dateEdit = [this](const char* name) {
        auto* d = new QDateEdit(this);
        d->setObjectName(QString::fromLatin1(name));
        // Search bounds, not dates written: the spin box's own range.
        SetUpDateEdit(d, false);
        // Any date change notifies at once, not on leaving the field.
        connect(d, &QDateEdit::dateChanged, this, [this] { Notify(); });
        return d;
    };
    DateEditFrom = dateEdit("DateEditFrom");
    DateEditTo = dateEdit("DateEditTo");

    ComboBoxPers = new QComboBox(this);
    ComboBoxPers->setObjectName(QStringLiteral("ComboBoxPers"));
    connect(ComboBoxPers, &QComboBox::currentIndexChanged, this, [this] { SelectionChanged(); });

    ComboBoxCost = new TCostComboBox(this);
    ComboBoxCost->setObjectName(QStringLiteral("ComboBoxCost"));
    // Typed text never becomes a new item. SelectionChanged compares it against the existing items
    // instead.
    ComboBoxCost->setEditable(true);
    ComboBoxCost->setInsertPolicy(QComboBox::NoInsert);
    ComboBoxCost->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    ComboBoxCost->setMinimumContentsLength(30);
    // Both the combo and its line edit are filtered, so keys reach eventFilter whichever of them
    // has focus.
    ComboBoxCost->installEventFilter(this);
    fCostEdit = ComboBoxCost->lineEdit();
    fCostEdit->installEventFilter(this);
    connect(ComboBoxCost, &QComboBox::currentIndexChanged, this, [this] { SelectionChanged(); });
    connect(ComboBoxCost, &TCostComboBox::PopupRequested, this, [this] {
        if (!fPopupCost.isVisible())
            OpenPicker();
    });
    SpeedButtonDropDown = new QToolButton(this);
    SpeedButtonDropDown->setObjectName(QStringLiteral("SpeedButtonDropDown"));
    SpeedButtonDropDown->setArrowType(Qt::DownArrow);
    // NoFocus keeps the click from taking focus from the combo. Mouse tracking delivers MouseMove
    // to eventFilter, which clears InhibtCb.
    SpeedButtonDropDown->setFocusPolicy(Qt::NoFocus);
    SpeedButtonDropDown->setMouseTracking(true);
    SpeedButtonDropDown->installEventFilter(this);
    connect(SpeedButtonDropDown, &QToolButton::clicked, this, [this] {
        // EndPopupCost sets InhibtCb when the popup closes with the cursor away from the button.
        // Until the mouse enters or moves over the button again, neither this click nor a
        // double-click on the combo opens the picker.
        if (!fPopupCost.isVisible() && !InhibtCb)
            OpenPicker();
    });

    EditSearchText = new QLineEdit(this);
    EditSearchText->setObjectName(QStringLiteral("EditSearchText"));
    EditSearchInCost = new QLineEdit(this);
    EditSearchInCost->setObjectName(QStringLiteral("EditSearchInCost"));
    for (QLineEdit* edit : { EditSearchText, EditSearchInCost }) {
        connect(edit, &QLineEdit::editingFinished, this, &TFrameSearch::TextLeft);
        // textEdited fires only for user edits, so clear() and setText() do not reach
        // TxtChngNotify. editingFinished goes through TextLeft, which notifies only on real
        // change.
        connect(edit, &QLineEdit::textEdited, this, [this] {
            if (TxtChngNotify)
                TxtChngNotify();
        });
    }

    CheckListBoxCat = new QListWidget(this);
    CheckListBoxCat->setObjectName(QStringLiteral("CheckListBoxCat"));
    CheckListBoxCat->setContextMenuPolicy(Qt::ActionsContextMenu);
    // The list is capped at six text lines high.
    CheckListBoxCat->setMaximumHeight(CheckListBoxCat->fontMetrics().height() * 6);
    connect(CheckListBoxCat, &QListWidget::itemChanged, this, [this] {
        // itemChanged fires for every setCheckState. The fFilling guard stops fills and
        // SetAllCategories from notifying once per item.
        if (!fFilling)
            SelectionChanged();
    });
    // Init labels these actions by position, so "select all" must be added first and "unselect
    // all" second.
    auto* selectAll = new QAction(CheckListBoxCat);
    selectAll->setObjectName(QStringLiteral("MenuSelectAll"));
    connect(selectAll, &QAction::triggered, this, [this] { SetAllCategories(true); });
    auto* unselectAll = new QAction(CheckListBoxCat);
    unselectAll->setObjectName(QStringLiteral("MenuUnselectAll"));
    connect(unselectAll, &QAction::triggered, this, [this] { SetAllCategories(false); });
    CheckListBoxCat->addAction(selectAll);
    CheckListBoxCat->addAction(unselectAll);

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->addWidget(LabelFrom, 0, 0);
    auto* dates = new QHBoxLayout;
    dates->addWidget(DateEditFrom);
    dates->addWidget(LabelTo);
    dates->addWidget(DateEditTo);
    dates->addStretch();
    grid->addLayout(dates, 0, 1);
    grid->addWidget(LabelPers, 1, 0);
    grid->addWidget(ComboBoxPers, 1, 1);
    grid->addWidget(LabelCost, 2, 0);
    auto* cost = new QHBoxLayout;
    cost->setSpacing(0);
    cost->addWidget(ComboBoxCost, 1);
    cost->addWidget(SpeedButtonDropDown);
    grid->addLayout(cost, 2, 1);
    grid->addWidget(LabelCostText, 3, 0);
    grid->addWidget(EditSearchInCost, 3, 1);
    grid->addWidget(LabelText, 4, 0);
    grid->addWidget(EditSearchText, 4, 1);
    grid->addWidget(LabelCat, 5, 0, Qt::AlignTop);
    grid->addWidget(CheckListBoxCat, 5, 1);
    grid->setColumnStretch(1, 1);
}

void TFrameSearch::Init(
    TChangeNotify changeNotifyMethode, TChangeNotify textChange, bool useWorkCatFlag, bool expenseMode)
{
    namespace T = framesearchtexts;
    // fFilling is set before the dates are set, so their dateChanged signals reach Notify and are
    // swallowed.
    fFilling = true;
    LabelText->setText(T::JournalText);
    LabelFrom->setText(T::DateFrom);
    LabelTo->setText(T::DateTo);
    LabelPers->setText(T::Personnel);
    LabelCat->setText(T::Category);
    LabelCost->setText(T::CostCenter);
    LabelCostText->setText(T::CostCenterText);
    const QList<QAction*> menu = CheckListBoxCat->actions();
    menu.at(0)->setText(T::SelectAll);
    menu.at(1)->setText(T::UnselectAll);
    UseWorkCat = useWorkCatFlag;
    // The category list and its label are shown only when work categories are in use.
    CheckListBoxCat->setVisible(useWorkCatFlag);
    LabelCat->setVisible(useWorkCatFlag);
    ChangeNotify = std::move(changeNotifyMethode);
    TxtChngNotify = std::move(textChange);

    DateEditFrom->setDate(DayNoToQDate(fFormMain.FirstDay()));
    DateEditTo->setDate(DayNoToQDate(fFormMain.LastDay()));
    FillPersons();
    FillCostCentres();
    FillCategories();

    // A user who sees only the own calendar searches only the own entries,
    // unless allowed to see everyone's; expenses have a right of their own,
    // which alone decides.
    const bool restricted
        = expenseMode ? !fFormMain.Has(rtExpenseAll) : fFormMain.CalendarOne() && !fFormMain.Has(rtJournalAll);
    // A restricted search locks the person combo, and SelectedPersId then always returns the
    // user's own id.
    fRestricted = restricted;
    LabelPers->setEnabled(!restricted);
    ComboBoxPers->setEnabled(!restricted);

    // The last texts are cleared so the next TextLeft compares against empty strings.
    InhibtCb = false;
    LastText.clear();
    LastSearchTest.clear();
    Initialized = true;
    fFilling = false;
}

void TFrameSearch::FillPersons()
{
    // Blocking signals keeps the refill from firing currentIndexChanged into SelectionChanged.
    const QSignalBlocker block(ComboBoxPers);
    ComboBoxPers->clear();
    PersList.clear();
    ComboBoxPers->addItem(framesearchtexts::All);
    // PersList runs parallel to the combo rows: row 0 is "All" with -1. If the user's own person
    // is not listed, the selection stays on "All".
    PersList.push_back(-1);
    int own = 0;
    for (const TPersonRow& p : LoadPersons(fStores.DataMain().Db())) {
        const int persId = p.PersID;
        ComboBoxPers->addItem(p.FirstName + QLatin1Char(' ') + p.LastName);
        PersList.push_back(persId);
        if (persId == fFormMain.PersonID())
            own = ComboBoxPers->count() - 1;
    }
    ComboBoxPers->setCurrentIndex(own);
}

void TFrameSearch::FillCostCentres()
{
    const QSignalBlocker block(ComboBoxCost);
    ComboBoxCost->clear();
    ComboBoxCost->addItem(framesearchtexts::All, -1);
    TCostIndex positions;
    TCostNames names;
    TCostIndex ids;
    const QStringList paths = fStores.CostTree().FillAllCostCenters(positions, names, ids, 1);
    int lastId = -1;
    for (int i = 0; i < paths.size(); ++i) {
        // Path i pairs with ids[i+1], and with 0 when ids is too short.
        const int costId = i + 1 < ids.size() ? ids.at(i + 1) : 0;
        ComboBoxCost->addItem(paths.at(i), costId);
        lastId = qMax(lastId, costId);
    }
    // CostIndex maps a cost id to its combo row, or -1 where an id has no row. If ids 3 and 7 sit
    // in rows 1 and 2, it has 8 slots with [3]=1, [7]=2 and -1 elsewhere; for a repeated id, the
    // later row wins.
    CostIndex = TCostIndex(lastId + 1, -1);
    for (int item = 1; item < ComboBoxCost->count(); ++item) {
        const int costId = ComboBoxCost->itemData(item, kCostIdRole).toInt();
        if (costId >= 0)
            CostIndex[costId] = item;
    }
    ComboBoxCost->setCurrentIndex(0);
    // After a refill no folder is selected and the cost-text field is enabled again.
    GroupSel = 0;
    SetCostTextEnabled(true);
}

void TFrameSearch::FillCategories()
{
    fFilling = true;
    CheckListBoxCat->clear();
    WorkIndex.clear();
    WorkIndex2.clear();
    WorkText.clear();
    // With no categories WorkMax stays -1, so the id-indexed vectors end up empty.
    WorkMax = -1;
    if (UseWorkCat) {
        const std::vector<TCategoryRow> cats = LoadCategories(fStores.DataMain().Db());
        for (const TCategoryRow& cat : cats)
            WorkMax = qMax(WorkMax, cat.CatId);
        WorkIndex2.assign(static_cast<size_t>(WorkMax + 1), -1);
        WorkText = QStringList(WorkMax + 1, QString());
        for (const TCategoryRow& cat : cats) {
            auto* item = new QListWidgetItem(cat.CatText, CheckListBoxCat);
            item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
            item->setCheckState(Qt::Checked);
            if (cat.CatId >= 0) {
                // WorkIndex maps a row to a category id, and WorkIndex2 and WorkText map an id
                // back to its row and short text. A negative id gets a row but no reverse entry.
                WorkIndex2[static_cast<size_t>(cat.CatId)] = static_cast<int>(WorkIndex.size());
                WorkText[cat.CatId] = cat.ShortText;
            }
            WorkIndex.push_back(cat.CatId);
        }
        // The "without category" row always comes right after the category rows, at row
        // WorkIndex.size().
        auto* without = new QListWidgetItem(framesearchtexts::WithoutCategory, CheckListBoxCat);
        without->setFlags(without->flags() | Qt::ItemIsUserCheckable);
        without->setCheckState(Qt::Checked);
    }
    fFilling = false;
}

// Counts as a group when "All" is chosen or when GroupSel is 0 or above. SelectionChanged sets
// GroupSel to -1 on an exact item match.
bool TFrameSearch::GroupSelected() const { return ComboBoxCost->currentIndex() == 0 || GroupSel >= 0; }

bool TFrameSearch::CostUnitSearchText() const
{
    // isEnabledTo(this) ignores whether the frame's own ancestors are disabled.
    return EditSearchInCost->isEnabledTo(this) && !EditSearchInCost->text().isEmpty();
}

int TFrameSearch::SelectedPersId() const
{
    // Restricted to the own entries even when the own person is missing from
    // the list and the combo fell back to "All".
    if (fRestricted)
        return fFormMain.PersonID();
    const int i = ComboBoxPers->currentIndex();
    // Row 0 ("All") and any out-of-range row give -1, meaning any person.
    return i > 0 && i < static_cast<int>(PersList.size()) ? PersList[static_cast<size_t>(i)] : -1;
}

int TFrameSearch::SelectedCostId() const
{
    const int i = ComboBoxCost->currentIndex();
    // Row 0 gives -1, which Keep treats as any cost centre.
    return i > 0 ? ComboBoxCost->itemData(i, kCostIdRole).toInt() : -1;
}

bool TFrameSearch::CategoryTicked(int catId) const
{
    // Ids outside 0..WorkMax, and ids without a row, count as unticked.
    if (catId < 0 || catId > WorkMax)
        return false;
    const int row = WorkIndex2[static_cast<size_t>(catId)];
    const QListWidgetItem* item = row >= 0 ? CheckListBoxCat->item(row) : nullptr;
    return item && item->checkState() == Qt::Checked;
}

bool TFrameSearch::WithoutCategoryTicked() const
{
    // When categories are off the list is empty, item() returns null and the answer is false.
    const QListWidgetItem* item = CheckListBoxCat->item(static_cast<int>(WorkIndex.size()));
    return item && item->checkState() == Qt::Checked;
}

void TFrameSearch::SetAllCategories(bool ticked)
{
    fFilling = true;
    for (int i = 0; i < CheckListBoxCat->count(); ++i)
        CheckListBoxCat->item(i)->setCheckState(ticked ? Qt::Checked : Qt::Unchecked);
    fFilling = false;
    // One notification is sent after all rows change, not one per row.
    SelectionChanged();
}

TSearchCriteria TFrameSearch::Criteria() const
{
    TSearchCriteria c;
    c.FromDay = DateToDayNo(DateEditFrom->date());
    c.ToDay = DateToDayNo(DateEditTo->date());
    c.PersId = SelectedPersId();
    c.CostId = SelectedCostId();
    c.GroupSel = GroupSel;
    c.Text = EditSearchText->text();
    // The cost-centre text is copied only when the field is enabled and non-empty, so a disabled
    // field never filters.
    if (CostUnitSearchText())
        c.CostText = EditSearchInCost->text();
    c.UseCats = UseWorkCat;
    if (UseWorkCat) {
        // CatTicked is indexed by category id and sized WorkMax+1, which matches the bounds check
        // in Keep.
        c.CatTicked.assign(static_cast<size_t>(WorkMax + 1), false);
        for (int id = 0; id <= WorkMax; ++id)
            c.CatTicked[static_cast<size_t>(id)] = CategoryTicked(id);
        c.WithoutCat = WithoutCategoryTicked();
    }
    return c;
}

// ------------------------------------------------------------------ cost-centre choice

void TFrameSearch::OpenPicker()
{
    // The button stays drawn pressed while the picker is open; EndPopupCost, passed as the close
    // callback, releases it.
    SpeedButtonDropDown->setDown(true);
    fPopupCost.ShowPopup(
        ComboBoxCost, &CostIndex, kPickerHeight, [this] { EndPopupCost(); }, true, true);
}

void TFrameSearch::EndPopupCost()
{
    SpeedButtonDropDown->setDown(false);
    const QPoint p = SpeedButtonDropDown->mapFromGlobal(QCursor::pos());
    if (!SpeedButtonDropDown->rect().contains(p))
        InhibtCb = true;
    // The folder choice comes from the popup. The cost-text field is enabled only when the popup
    // reports a group.
    GroupSel = fPopupCost.GroupSel();
    SetCostTextEnabled(fPopupCost.GroupSelected(true));
    Notify();
}

void TFrameSearch::SetCostTextEnabled(bool enabled)
{
    LabelCostText->setEnabled(enabled);
    EditSearchInCost->setEnabled(enabled);
    QPalette pal = EditSearchInCost->palette();
    // A disabled field takes the button colour as its base and loses its text, so no stale path
    // filter remains.
    pal.setColor(QPalette::Base, palette().color(enabled ? QPalette::Base : QPalette::Button));
    EditSearchInCost->setPalette(pal);
    if (!enabled)
        EditSearchInCost->clear();
}

void TFrameSearch::SelectionChanged()
{
    // When the text exactly matches an item, a single listed centre has been chosen, so the folder
    // filter is turned off.
    if (ComboBoxCost->findText(ComboBoxCost->currentText(), Qt::MatchExactly) >= 0)
        GroupSel = -1;
    Notify();
}

void TFrameSearch::TextLeft()
{
    bool changed = false;
    // Both texts are compared against the values last seen, and only one notification is sent even
    // if both changed.
    if (EditSearchText->text() != LastText) {
        LastText = EditSearchText->text();
        changed = true;
    }
    if (EditSearchInCost->text() != LastSearchTest) {
        LastSearchTest = EditSearchInCost->text();
        changed = true;
    }
    if (changed)
        Notify();
}

void TFrameSearch::Notify()
{
    // Stays silent while lists are being filled or before a callback is set.
    if (!fFilling && ChangeNotify)
        ChangeNotify();
}

bool TFrameSearch::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == ComboBoxCost || watched == fCostEdit) {
        switch (type) {
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            // Picker-opening keys are swallowed on press and act on release.
            if (IsPickerOpeningKey(key->key()))
                return true; // opens on release, as the editors' choice does
            if (!IsTypedCharacter(key))
                return false;
            // The typed character opens the picker and is consumed, so it never reaches the line
            // edit.
            if (!fPopupCost.isVisible())
                OpenPicker();
            return true;
        }
        case QEvent::KeyRelease:
            if (!IsPickerOpeningKey(static_cast<QKeyEvent*>(event)->key()))
                return false;
            if (!fPopupCost.isVisible())
                OpenPicker();
            return true;
        // A double-click is always consumed, but opens the picker only when allowed.
        case QEvent::MouseButtonDblClick:
            if (!fPopupCost.isVisible() && !InhibtCb && ComboBoxCost->isEnabled())
                OpenPicker();
            return true;
        default:
            return false;
        }
    }
    // For the button, Enter and MouseMove lift the block set by EndPopupCost; other events get
    // default handling.
    if (watched == SpeedButtonDropDown && (type == QEvent::Enter || type == QEvent::MouseMove))
        InhibtCb = false;
    return QWidget::eventFilter(watched, event);
}

} // namespace hl
