/*
 * Implements the modal dialog that creates or changes one time entry: date, start and end time,
 * text, cost centre, category and person. OpenNew (through New or NewCalendar) and Mutate fill the
 * controls and run the dialog; done resets it for the next opening, and SaveOnExit writes the
 * remembered choices back. SaveOnExit writes only after LoadHistory has run once, which fFirstShow
 * tracks. Categories are mapped both ways by fWorkIndex (id to item) and fCatIds (item to id),
 * which RefreshWorkCat rebuilds together, while the cost list is kept by TCostChoice.
 */
#include "desktop/editors/formedit.h"

#include "core/clock.h"
#include "core/datastores.h"
#include "core/inputlimits.h"
#include "core/pagequeries.h"
#include "core/prompt.h"
#include "desktop/editors/costchoice.h"
#include "desktop/editors/editorbuttons.h"
#include "desktop/editors/editorparts.h"
#include "desktop/editors/texthistory.h"
#include "desktop/editors/timeedit.h"
#include "desktop/widgets/dateinput.h"
#include "desktop/widgets/formpopupcost.h"
#include "desktop/widgets/nohelp.h"

#include <QAction>
#include <QApplication>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QTextCursor>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace hl {

namespace {
    // Container and keys under which the last choices and the text history are stored for the
    // current user.
    const QString kContainer = QStringLiteral("Edit");
    const QString kCost = QStringLiteral("Cost");
    const QString kPers = QStringLiteral("Pers");
    const QString kWork = QStringLiteral("Work");
    const QString kHist = QStringLiteral("Hist");
    // Typing limit of the text; SetMemoLines raises fMemoLimit for a longer stored text.
    constexpr int kMemoMaxLength = 255;
    // Categories with ids above this exist only while two ids are exchanged.
    constexpr int kExchangeOffset = 10000;

    // CR LF, LF and CR all count as breaks; an empty text gives no lines rather than one empty
    // line. Example: "a\r\nb\n" splits into a, b and an empty string, and the empty one is
    // dropped.
    QStringList SplitLines(const QString& text)
    {
        if (text.isEmpty())
            return {};
        static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
        QStringList lines = text.split(breaks);
        // A text ending in a line break has no empty line after it.
        if (lines.size() > 1 && lines.last().isEmpty())
            lines.removeLast();
        return lines;
    }
} // namespace

// ---------------------------------------------------------------- creation

TFormEdit::TFormEdit(
    IFormMainLink& formMain, const TDesktopContext& context, TFormPopupCost& popupCost, QWidget* parent)
    : QDialog(parent)
    , fFormMain(formMain)
    , fStores(context.Stores)
    , fPrompt(context.Prompt)
    , fClock(context.Clock)
    , fPopupCost(popupCost)
{
    setObjectName(QStringLiteral("FormEdit"));
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    // BuildForm must come first: the refreshes and captions below work on the controls and the
    // cost choice it creates.
    BuildForm();
    RefreshCostPos();
    RefreshWorkCat();
    // While fLastEditTm is empty, Space in the start field inserts nothing.
    fLastEditTm.clear();
    SetCaptions();
    // The first opening then loads the stored choices, and SaveOnExit stays idle until it has.
    fFirstShow = true;
}

TFormEdit::~TFormEdit() = default;

void TFormEdit::BuildForm()
{
    auto* grid = new QGridLayout;
    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        // Collected so SetCaptions can find each label by its object name.
        fLabels << l;
        return l;
    };

    fDateEdit = new QDateEdit(this);
    fDateEdit->setObjectName(QStringLiteral("DateEdit"));
    // An entry past the dates the views show could never be seen again.
    SetUpDateEdit(fDateEdit);

    auto timeEdit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        e->setInputMask(kTimeInputMask);
        e->setAlignment(Qt::AlignCenter);
        // Five characters hold an hh:mm time; the width is measured on a six-character sample plus
        // padding.
        e->setMaxLength(5);
        e->setFixedWidth(e->fontMetrics().horizontalAdvance(QStringLiteral("00:000")) + 16);
        // The dialog's eventFilter recomputes the duration when focus leaves and handles Space in
        // the start field.
        e->installEventFilter(this);
        return e;
    };
    fMaskEditStart = timeEdit("MaskEditStart");
    fMaskEditEnd = timeEdit("MaskEditEnd");
    fStaticTextTime = new QLabel(QStringLiteral("00:00"), this);
    fStaticTextTime->setObjectName(QStringLiteral("StaticTextTime"));
    fSpeedButtonHourFmt = new QToolButton(this);
    fSpeedButtonHourFmt->setObjectName(QStringLiteral("SpeedButtonHourFmt"));
    fSpeedButtonHourFmt->setText(QStringLiteral("h"));
    fSpeedButtonHourFmt->setFocusPolicy(Qt::NoFocus);
    connect(fSpeedButtonHourFmt, &QToolButton::clicked, this, [this] { ToggleHourFormat(); });

    fMemoText = new QPlainTextEdit(this);
    fMemoText->setObjectName(QStringLiteral("MemoText"));
    fMemoText->setTabChangesFocus(true);
    fMemoText->setFixedHeight(fMemoText->fontMetrics().lineSpacing() * 4 + 10);
    connect(fMemoText, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = fMemoText->toPlainText();
        // The limit binds typing only: a longer stored text stays whole.
        if (text.size() > fMemoLimit) {
            QTextCursor c = fMemoText->textCursor();
            const int pos = std::min<int>(c.position(), fMemoLimit);
            fMemoText->setPlainText(text.left(fMemoLimit));
            c = fMemoText->textCursor();
            c.setPosition(pos);
            fMemoText->setTextCursor(c);
        }
    });

    fBtnBrowserHist = new QToolButton(this);
    fBtnBrowserHist->setObjectName(QStringLiteral("btnBrowserHist"));
    // A text picked from the history replaces the memo through SetMemoLines, which widens the
    // limit for long lines.
    fHistory = new TTextHistory(
        fBtnBrowserHist, kContainer, kHist, [this](const QStringList& lines) { SetMemoLines(lines); }, this);

    fComboBoxCostPos = new TCostComboBox(this);
    fComboBoxCostPos->setObjectName(QStringLiteral("ComboBoxCostPos"));
    fSpeedButtonDropDown = new QToolButton(this);
    fSpeedButtonDropDown->setObjectName(QStringLiteral("SpeedButtonDropDown"));
    // Enter in the cost choice runs Ok; an empty change handler is passed.
    fCost = new TCostChoice(
        fComboBoxCostPos, fSpeedButtonDropDown, fPopupCost, [this] { ButtonOkClick(); }, {}, this);

    fComboBoxCat = new QComboBox(this);
    fComboBoxCat->setObjectName(QStringLiteral("ComboBoxCat"));
    // Space and the digit keys of the category list are handled in eventFilter.
    fComboBoxCat->installEventFilter(this);
    fLabelCat = label("LabelCat");

    fComboBoxPersonal = new QComboBox(this);
    fComboBoxPersonal->setObjectName(QStringLiteral("ComboBoxPersonal"));
    fComboBoxPersonal->installEventFilter(this);
    fLabelPerson = label("LabelPerson");

    QLabel* labelDate = label("LabelDate");
    QLabel* labelFrom = label("LabelFrom");
    QLabel* labelTo = label("LabelTo");
    QLabel* labelTime = label("LabelTime");
    QLabel* labelText = label("LabelText");
    QLabel* labelCost = label("LabelCost");
    labelDate->setBuddy(fDateEdit);
    labelFrom->setBuddy(fMaskEditStart);
    labelTo->setBuddy(fMaskEditEnd);
    labelText->setBuddy(fMemoText);
    labelCost->setBuddy(fComboBoxCostPos);
    fLabelCat->setBuddy(fComboBoxCat);
    fLabelPerson->setBuddy(fComboBoxPersonal);

    grid->addWidget(labelDate, 0, 0);
    grid->addWidget(fDateEdit, 0, 1, 1, 2, Qt::AlignLeft);
    auto* times = new QHBoxLayout;
    times->addWidget(fMaskEditStart);
    times->addSpacing(8);
    times->addWidget(labelTo);
    times->addWidget(fMaskEditEnd);
    times->addSpacing(8);
    times->addWidget(labelTime);
    times->addWidget(fStaticTextTime);
    times->addWidget(fSpeedButtonHourFmt);
    times->addStretch();
    grid->addWidget(labelFrom, 1, 0);
    grid->addLayout(times, 1, 1, 1, 2);
    grid->addWidget(labelText, 2, 0, Qt::AlignTop);
    grid->addWidget(fMemoText, 2, 1);
    grid->addWidget(fBtnBrowserHist, 2, 2, Qt::AlignTop);
    grid->addWidget(labelCost, 3, 0);
    grid->addWidget(fComboBoxCostPos, 3, 1);
    grid->addWidget(fSpeedButtonDropDown, 3, 2);
    grid->addWidget(fLabelCat, 4, 0);
    grid->addWidget(fComboBoxCat, 4, 1);
    grid->addWidget(fLabelPerson, 5, 0);
    grid->addWidget(fComboBoxPersonal, 5, 1);
    grid->setColumnStretch(1, 1);

    const TEditorButtons buttons = MakeEditorButtons(this);
    fPanelBut = buttons.Panel;
    fButtonHelp = buttons.Help;
    fButtonDel = buttons.Del;
    fButtonOk = buttons.Ok;
    fButtonCancel = buttons.Cancel;
    // Help reads fShowHelp at each click, so the no-help handler kept next can be replaced later
    // by SetHelpHandler.
    ConnectEditorButtons(
        *this, buttons, [this] { ButtonOkClick(); }, [this] { ButtonDelClick(); }, &fShowHelp,
        formedittexts::HelpTopic);
    KeepHelpHandler(fShowHelp, fButtonHelp, NoHelpPages(fPrompt));

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addWidget(fPanelBut);
    // The fixed size follows the contents, since the category and person rows are shown or hidden
    // on each opening.
    outer->setSizeConstraint(QLayout::SetFixedSize);

    setTabOrder(fDateEdit, fMaskEditStart);
    setTabOrder(fMaskEditStart, fMaskEditEnd);
    setTabOrder(fMaskEditEnd, fMemoText);
    setTabOrder(fMemoText, fComboBoxCostPos);
    setTabOrder(fComboBoxCostPos, fComboBoxCat);
    setTabOrder(fComboBoxCat, fComboBoxPersonal);
    setTabOrder(fComboBoxPersonal, fButtonOk);
}

void TFormEdit::SetCaptions()
{
    setWindowTitle(formedittexts::Caption);
    const std::pair<const char*, const char*> labels[] = {
        { "LabelDate", "Date:" },
        { "LabelFrom", "From:" },
        { "LabelTo", "To:" },
        { "LabelTime", "Time:" },
        { "LabelText", "Text:" },
        { "LabelCost", "Cost center:" },
        { "LabelCat", "Category:" },
        { "LabelPerson", "Person:" },
    };
    // A label is matched to its caption by object name; a label missing from the table keeps its
    // text.
    for (QLabel* l : fLabels)
        for (const auto& [name, text] : labels)
            if (l->objectName() == QLatin1String(name))
                l->setText(QString::fromLatin1(text));
    fButtonHelp->setText(QStringLiteral("&Help"));
    // fButtonDel exists because MakeEditorButtons is called with Delete by default.
    fButtonDel->setText(QStringLiteral("Delete"));
    fButtonOk->setText(QStringLiteral("&Ok"));
    fButtonCancel->setText(QStringLiteral("Cancel"));
}

const QStringList& TFormEdit::History(int slot) const { return fHistory->Slot(slot); }

void TFormEdit::SetHelpHandler(std::function<void(const QString&)> showHelp)
{
    KeepHelpHandler(fShowHelp, fButtonHelp, std::move(showHelp));
}

// ---------------------------------------------------------------- lists

void TFormEdit::RefreshCostPos()
{
    // A change received while the dialog is open keeps the user's choice.
    fCost->Fill(fStores.CostTree());
}

void TFormEdit::RefreshWorkCat()
{
    // -2 stands for no selection. The empty item yields -1 from SelectedCatId, so a previous "no
    // category" choice is told apart from none at all.
    const int chosen = fComboBoxCat->currentIndex() >= 0 ? SelectedCatId() : -2;
    fComboBoxCat->clear();
    // Sized by the categories' own ids: the entries are not read.
    const int size = fStores.Master().CatIdBound();
    // Both tables get at least one slot, so the lookups below have room even when there are no
    // categories.
    fWorkIndex.assign(static_cast<size_t>(std::max(size, 1)), -1);
    fCatIds.assign(static_cast<size_t>(std::max(size, 1)), -1);
    for (const TCategoryRow& cat : LoadCategories(fStores.DataMain().Db())) {
        int catId = cat.CatId;
        // Ids raised by kExchangeOffset during an exchange are mapped back: 10003 becomes 3.
        if (catId > kExchangeOffset - 1)
            catId -= kExchangeOffset;
        const int item = fComboBoxCat->count();
        // An id at or past the tables' size gets no entry here; its item can be chosen but not
        // found by id.
        if (catId >= 0 && catId < static_cast<int>(fWorkIndex.size()))
            fWorkIndex[static_cast<size_t>(catId)] = item;
        // fCatIds is indexed by item, and the item count can exceed the id bound, so it grows as
        // needed.
        if (item >= static_cast<int>(fCatIds.size()))
            fCatIds.resize(static_cast<size_t>(item) + 1, -1);
        fCatIds[static_cast<size_t>(item)] = catId;
        fComboBoxCat->addItem(cat.CatText);
    }
    const int last = fComboBoxCat->count();
    if (last >= static_cast<int>(fCatIds.size()))
        fCatIds.resize(static_cast<size_t>(last) + 1, -1);
    // The trailing empty item stands for no category and maps to -1.
    fCatIds[static_cast<size_t>(last)] = -1;
    fComboBoxCat->addItem(QString()); // no category
    int item = -1;
    // A previous "no category" choice returns to the empty item, and a previous category goes to
    // its new position; a category that is gone finds -1 and clears the choice.
    if (chosen == -1)
        item = last;
    else if (chosen >= 0 && chosen < static_cast<int>(fWorkIndex.size()))
        item = fWorkIndex[static_cast<size_t>(chosen)];
    fComboBoxCat->setCurrentIndex(item);
}

int TFormEdit::SelectedCostId() const { return fCost->SelectedCostId(); }

int TFormEdit::SelectedCatId() const
{
    const int i = fComboBoxCat->currentIndex();
    // Nothing selected, or an item without an entry, counts as no category (-1).
    if (i < 0 || i >= static_cast<int>(fCatIds.size()))
        return -1;
    return fCatIds[static_cast<size_t>(i)];
}

// ---------------------------------------------------------------- opening

void TFormEdit::LoadHistory()
{
    // Only the first opening reads the stored values; later openings use what the members hold
    // now.
    if (!fFirstShow)
        return;
    fFirstShow = false;
    IControlStore& control = fStores.DataMain().Control();
    // Each stored value defaults to 0 when nothing was written yet.
    fCost->LastCost = control.ReadControlInteger(kContainer, kCost, 0, csCurrentUser);
    LastPers = control.ReadControlInteger(kContainer, kPers, 0, csCurrentUser);
    LastWork = control.ReadControlInteger(kContainer, kWork, 0, csCurrentUser);
    fHistory->Load(control);
}

void TFormEdit::SetPerson(int persId)
{
    fPersonId = persId;
    // The person row appears only with rtNewDeleteAll; without it the list is not loaded, and the
    // entry keeps persId through fPersonId.
    fPersonRow = fFormMain.Has(rtNewDeleteAll);
    fLabelPerson->setVisible(fPersonRow);
    fComboBoxPersonal->setVisible(fPersonRow);
    if (!fPersonRow)
        return;
    fComboBoxPersonal->clear();
    fPersList.clear();
    for (const TPersonName& person : LoadPersonNames(fStores.DataMain().Db())) {
        fPersList.push_back(person.PersID);
        fComboBoxPersonal->addItem(person.Name);
    }
    const auto it = std::find(fPersList.begin(), fPersList.end(), persId);
    // A person id not in the list leaves no person selected.
    fComboBoxPersonal->setCurrentIndex(it == fPersList.end() ? -1 : static_cast<int>(it - fPersList.begin()));
}

void TFormEdit::SetCategoryRow()
{
    const bool shown = fStores.Settings().UseWorkCat;
    fLabelCat->setVisible(shown);
    fComboBoxCat->setVisible(shown);
}

void TFormEdit::OpenNew(int persId, int date, int start, int finish, bool fromCalendar)
{
    LoadHistory();
    fFormMain.CancelHint();
    fButtonDel->setVisible(false);
    // A new entry starts from the plain limit; otherwise a limit raised by an earlier long text
    // would still apply.
    fMemoLimit = kMemoMaxLength;
    fMemoText->clear();
    fMaskEditStart->setText(TimeText(start));
    fMaskEditEnd->setText(TimeText(finish));
    fDateEdit->setDate(DayNoToQDate(date));
    fCost->SelectItem(fCost->LastCost);
    // LastWork is used as an item index, not a category id; past the end nothing is selected.
    fComboBoxCat->setCurrentIndex(LastWork < fComboBoxCat->count() ? LastWork : -1);
    UpdateDuration();
    // With fModify false, Space in the start field may insert fLastEditTm.
    fModify = false;
    SetPerson(persId);
    SetCategoryRow();
    // Only an entry made from the calendar redraws the calendar when the dialog closes.
    fRefreshCalendar = fromCalendar;
    fButtonCancel->setToolTip(QString());
    adjustSize();
    if (fromCalendar)
        fMemoText->setFocus();
    else
        fDateEdit->setFocus();
    ShowModal();
}

void TFormEdit::New(int persId)
{
    const TProgramSettings& s = fStores.Settings();
    // The settings hold times as fractions of a day, which are clamped to 0..1 and scaled: 0.5
    // gives half of kUnitsPerDay, and 1.7 becomes a full day.
    const int morning = static_cast<int>(Round(std::clamp(s.MorningTime, 0.0, 1.0) * kUnitsPerDay));
    const int evening = static_cast<int>(Round(std::clamp(s.EveningTime, 0.0, 1.0) * kUnitsPerDay));
    OpenNew(persId, fClock.Today(), morning, evening, false);
}

void TFormEdit::NewCalendar(int persId, int date, int start, int finish)
{
    // The start is folded into one day, and a finish of 0 is read as the end of the day, so a slot
    // ending at midnight keeps a positive length.
    OpenNew(persId, date, start % kUnitsPerDay, finish == 0 ? kUnitsPerDay : finish, true);
}

void TFormEdit::Mutate(int persId, int date, int start, int finish, const QString& text, int costPs, int workCt)
{
    LoadHistory();
    fButtonOk->setEnabled(true);
    fFormMain.CancelHint();
    SetPerson(persId);

    fButtonDel->setVisible(true);
    // Delete needs rtDeleteOwn, and also either rtNewDeleteAll or the entry being the user's own.
    fButtonDel->setEnabled(
        fFormMain.Has(rtDeleteOwn) && (fFormMain.Has(rtNewDeleteAll) || persId == fFormMain.PersonID()));

    // Going through SetMemoLines raises the limit first, so a stored text longer than 255
    // characters is shown whole.
    SetMemoLines(SplitLines(text));
    fDateEdit->setDate(DayNoToQDate(date));
    fMaskEditStart->setText(TimeText(start));
    const int end = finish == 0 ? kUnitsPerDay : finish;
    fMaskEditEnd->setText(TimeText(end));

    // workCt is a category id; fWorkIndex turns it into an item, or -1 when the id is unknown.
    fComboBoxCat->setCurrentIndex(
        workCt >= 0 && workCt < static_cast<int>(fWorkIndex.size()) ? fWorkIndex[static_cast<size_t>(workCt)] : -1);
    UpdateDuration();

    // The entry as loaded; fEndTime holds the end after a 0 was turned into a full day.
    fActDate = date;
    fStartTime = start;
    fEndTime = end;
    fCostId = costPs;
    fCatId = workCt;
    fRemText = text;
    fModify = true;
    SetCategoryRow();
    fRefreshCalendar = false;
    fButtonCancel->setToolTip(QString());
    setWindowTitle(formedittexts::Caption);

    // The cost items carry their CostId as data; a cost centre missing from the list gives -1.
    const int item = fComboBoxCostPos->findData(costPs);
    if (item >= 0) {
        fComboBoxCostPos->setCurrentIndex(item);
    } else {
        // An inactive cost centre is not in the list: the entry can only be looked at.
        SetReadOnly(true);
        fComboBoxCostPos->setCurrentIndex(-1);
        // With no item chosen, the edit text shows the full path of the stored cost centre.
        fComboBoxCostPos->setEditText(fStores.CostTree().GetCostPosFullPath(costPs, false));
        fButtonCancel->setToolTip(formedittexts::CaptionInactiveCost);
        setWindowTitle(formedittexts::CaptionInactiveCost);
    }

    // With rtLockOldEntries, an entry that IsBlockedOldEntry judges too old against today is only
    // shown.
    if (fFormMain.Has(rtLockOldEntries) && IsBlockedOldEntry(fActDate, fClock.Today())) {
        SetReadOnly(true);
        setWindowTitle(formedittexts::CaptionBlocked);
    }
    // Callers refuse other persons' entries without the right to change
    // them; an entry that arrives here anyway is only shown.
    if (!fFormMain.Has(rtChangeAll) && persId != fFormMain.PersonID())
        SetReadOnly(true);

    adjustSize();
    fDateEdit->setFocus();
    ShowModal();
}

// Centres the dialog over the main window and blocks until it closes.
void TFormEdit::ShowModal() { ExecCentredOn(*this, fFormMain.Window()); }

// ---------------------------------------------------------------- times

void TFormEdit::UpdateDuration()
{
    const auto s = ParseTimeText(fMaskEditStart->displayText());
    const auto e = ParseTimeText(fMaskEditEnd->displayText());
    // A time that cannot be read leaves the last duration on show.
    if (!s || !e)
        return; // Ok reports the unreadable time
    int start = *s;
    int end = *e;
    // An end before the start swaps the two fields too. Example: 17:00 to 09:00 becomes 09:00 to
    // 17:00, and the duration covers the hours between.
    if (end < start) {
        std::swap(start, end);
        const QString t = fMaskEditStart->text();
        fMaskEditStart->setText(fMaskEditEnd->text());
        fMaskEditEnd->setText(t);
    }
    fStaticTextTime->setText(DurationText(end - start, fStores.DataMain().UseIndustrieMinutes));
}

void TFormEdit::ToggleHourFormat()
{
    // The format flag is shared through the stores; ChangedTimeFormat runs after the flip, and
    // then this dialog's own duration is redrawn.
    fStores.DataMain().UseIndustrieMinutes = !fStores.DataMain().UseIndustrieMinutes;
    fStores.ChangedTimeFormat();
    UpdateDuration();
}

// ---------------------------------------------------------------- read-only

void TFormEdit::SetReadOnly(bool readOnly)
{
    fReadOnly = readOnly;
    // The person choice is not among these inputs and keeps its state.
    QWidget* const inputs[] = { fDateEdit, fMaskEditStart, fMaskEditEnd, fMemoText, fComboBoxCostPos, fComboBoxCat };
    for (QWidget* w : inputs) {
        w->setEnabled(!readOnly);
        SetInputColour(w, readOnly ? QPalette::Button : QPalette::Base);
    }
    // This line can only disable Delete, so leaving read-only does not enable it again; Mutate
    // sets it afresh on each opening.
    fButtonDel->setEnabled(!readOnly && fButtonDel->isEnabled());
    fButtonOk->setEnabled(!readOnly);
    fSpeedButtonDropDown->setEnabled(!readOnly);
}

// ---------------------------------------------------------------- text

QStringList TFormEdit::MemoLines() const { return SplitLines(fMemoText->toPlainText()); }

void TFormEdit::SetMemoLines(const QStringList& lines)
{
    const QString text = lines.join(QLatin1Char('\n'));
    // The limit is raised before setPlainText: with a 300-character text it becomes 300, so the
    // textChanged handler does not cut what was stored.
    fMemoLimit = std::max<int>(kMemoMaxLength, static_cast<int>(text.size()));
    fMemoText->setPlainText(text);
}

// ---------------------------------------------------------------- closing

void TFormEdit::done(int result)
{
    // The cost picker is closed with the dialog so it does not stay open on its own.
    if (fPopupCost.isVisible())
        fPopupCost.close();
    // The dialog is closed first; the calendar redraw and the reset for the next opening follow.
    QDialog::done(result);
    if (fRefreshCalendar)
        fFormMain.DrawCalendar();
    // Read-only ends here, so the next opening starts editable unless Mutate sets it again.
    if (fReadOnly)
        SetReadOnly(false);
    fButtonCancel->setToolTip(QString());
    fDateEdit->setFocus();
    setWindowTitle(formedittexts::Caption);
}

void TFormEdit::SaveOnExit()
{
    if (fFirstShow)
        return; // never opened: nothing was loaded, nothing changed
    IControlStore& control = fStores.DataMain().Control();
    control.WriteControlInteger(kContainer, kCost, fCost->LastCost, csCurrentUser);
    control.WriteControlInteger(kContainer, kPers, LastPers, csCurrentUser);
    control.WriteControlInteger(kContainer, kWork, LastWork, csCurrentUser);
    fHistory->Save(control);
}

// ---------------------------------------------------------------- keys

bool TFormEdit::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    // key is set only for key events; each branch below reads it only after checking the event
    // type.
    auto* key = (type == QEvent::KeyPress || type == QEvent::KeyRelease) ? static_cast<QKeyEvent*>(event) : nullptr;

    if (watched == fMaskEditStart || watched == fMaskEditEnd) {
        if (type == QEvent::FocusOut) {
            UpdateDuration();
        } else if (type == QEvent::KeyPress && watched == fMaskEditStart && key->key() == Qt::Key_Space) {
            if (!fModify && !fLastEditTm.isEmpty())
                fMaskEditStart->setText(fLastEditTm);
            // Space is consumed even when nothing is inserted, so it never reaches the masked
            // field.
            return true;
        }
        return false;
    }
    if (watched == fComboBoxCat && type == QEvent::KeyPress) {
        if (key->key() == Qt::Key_Space) {
            // LastWork is an item index here as in OpenNew; past the end the choice is cleared.
            fComboBoxCat->setCurrentIndex(LastWork < fComboBoxCat->count() ? LastWork : -1);
            return true;
        }
        // Digits 1 to 9 choose the category with that id: key 3 gives id 3 and its item from
        // fWorkIndex; an id with no item clears the choice.
        if (key->key() >= Qt::Key_1 && key->key() <= Qt::Key_9) {
            const int catId = key->key() - Qt::Key_0;
            fComboBoxCat->setCurrentIndex(
                catId < static_cast<int>(fWorkIndex.size()) ? fWorkIndex[static_cast<size_t>(catId)] : -1);
            return true;
        }
        return false;
    }
    if (watched == fComboBoxPersonal && type == QEvent::KeyPress && key->key() == Qt::Key_Space) {
        // LastPers is used as an item index; past the end no person is selected.
        fComboBoxPersonal->setCurrentIndex(LastPers < fComboBoxPersonal->count() ? LastPers : -1);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace hl
