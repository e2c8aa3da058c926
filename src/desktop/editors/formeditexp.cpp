/*
 * The expense editor dialog. It records a new expense or shows a stored one for change or
 * deletion. The constructor builds the widgets, including one stacked page per expense type. It
 * then applies the settings: reference number, travel unit and price, and foreign currencies. It
 * also fills the person and cost lists and reads back the list positions from the user's last use.
 * New and Mutate prepare the fields and run the dialog modally. The event filter limits what the
 * reference-number field accepts and how a click in the amount field selects. The destructor
 * writes the last cost, person and type back for the current user.
 */
#include "desktop/editors/formeditexp.h"

#include "core/clock.h"
#include "core/datastores.h"
#include "core/encodings.h"
#include "core/inputlimits.h"
#include "core/pagequeries.h"
#include "desktop/editors/costchoice.h"
#include "desktop/editors/editorbuttons.h"
#include "desktop/editors/editorparts.h"
#include "desktop/editors/texthistory.h"
#include "desktop/widgets/dateinput.h"
#include "desktop/widgets/formpopupcost.h"
#include "desktop/widgets/nohelp.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QSpinBox>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace hl {

// The pages are added in the order of TExpType, and the page index is the type. This check ties
// the last enum value to the number of expense kinds, which Mutate also uses to clamp the type.
static_assert(TFormEditExp::etForeign + 1 == kExpenseTypes, "one page per kind of expense");

namespace {
    // Container and value names under which the last cost, person and type are kept per user in
    // the control store.
    const QString kContainer = QStringLiteral("EditExp");
    const QString kCost = QStringLiteral("Cost");
    const QString kPers = QStringLiteral("Pers");
    const QString kETyp = QStringLiteral("ETyp");
} // namespace

TFormEditExp::TFormEditExp(
    IFormMainLink& formMain, const TDesktopContext& context, TFormPopupCost& popupCost, QWidget* parent)
    : QDialog(parent)
    , fFormMain(formMain)
    , fStores(context.Stores)
    , fPrompt(context.Prompt)
    , fClock(context.Clock)
    , fPopupCost(popupCost)
{
    setObjectName(QStringLiteral("FormEditExp"));
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);
    setModal(true);
    BuildForm();
    SetCaptions();

    const TProgramSettings& s = fStores.Settings();
    fLabelBelegNo->setVisible(s.UseExpRefNo);
    fEditBelegNo->setVisible(s.UseExpRefNo);
    // A preset number is offered only when reference numbers are used and numbered automatically.
    if (s.UseExpRefNo && s.AutoExpRefNo)
        fEditBelegNo->setText(fStores.Journal().GetAutoReferenceNumber());
    fLabelUnit->setText(s.ExpTravelUnit);
    // The unit label and the caption for its price come from the settings for a new expense.
    // Mutate replaces them with the unit stored on the expense.
    fLabelTravelCost->setText(formeditexptexts::CostsPer.arg(s.ExpTravelUnit));
    FillPersons();
    SelectPerson(fFormMain.PersonID());
    fCost->Fill(fStores.CostTree());
    LoadRemembered();
    fEditTravelAmount->setText(AmountToStr(s.ExpTravelPrice));
    // Each setting is "name=rate", for example "USD=0.9": the list shows "USD" and fRates keeps
    // "0.9" at the same index. An entry without "=" is shown whole and gets an empty rate.
    for (const QString& item : s.ExpDefFCurr) {
        const qsizetype eq = item.indexOf(QLatin1Char('='));
        fComboBoxForeignExchange->addItem(eq < 0 ? item : item.left(eq));
        fRates << (eq < 0 ? QString() : item.mid(eq + 1).trimmed());
    }
    // No currency is preselected, even after the list is filled.
    fComboBoxForeignExchange->setCurrentIndex(-1);
    fHistory->Load(fStores.DataMain().Control());
}

TFormEditExp::~TFormEditExp()
{
    // Errors are swallowed, so an exception can never leave the destructor.
    try {
        IControlStore& control = fStores.DataMain().Control();
        control.WriteControlInteger(kContainer, kCost, fCost->LastCost, csCurrentUser);
        control.WriteControlInteger(kContainer, kPers, LastPers, csCurrentUser);
        control.WriteControlInteger(kContainer, kETyp, LastExp, csCurrentUser);
    } catch (...) {
        // Closing must not fail over remembered list positions.
    }
}

void TFormEditExp::BuildForm()
{
    // Every label goes into fLabels, so that SetCaptions can find it by object name.
    auto label = [this](const char* name) {
        auto* l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        fLabels << l;
        return l;
    };
    auto edit = [this](const char* name) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(name));
        return e;
    };

    fDateEdit = new QDateEdit(this);
    fDateEdit->setObjectName(QStringLiteral("DateEdit"));
    // An expense past the dates the views show could never be seen again.
    SetUpDateEdit(fDateEdit);
    fLabelBelegNo = label("LabelBelegNo");
    fEditBelegNo = edit("EditBelegNo");
    // Digits of the main keyboard only; the validator also keeps out pasted text.
    fEditBelegNo->setValidator(
        new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,9}")), fEditBelegNo));
    fEditBelegNo->installEventFilter(this);
    // Returns the field to the normal input colour as soon as it holds a number.
    connect(fEditBelegNo, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (!t.isEmpty())
            SetInputColour(fEditBelegNo, QPalette::Base);
    });

    fMemoText = new QPlainTextEdit(this);
    fMemoText->setObjectName(QStringLiteral("MemoText"));
    // With this set, Tab moves on instead of inserting a tab into the text.
    fMemoText->setTabChangesFocus(true);
    // Fixes the text box at three lines plus a margin. The outer layout has a fixed size, so the
    // box cannot grow.
    fMemoText->setFixedHeight(fMemoText->fontMetrics().lineSpacing() * 3 + 10);
    connect(fMemoText, &QPlainTextEdit::textChanged, this, [this] { UpdateOk(); });
    fBtnBrowserHist = new QToolButton(this);
    fBtnBrowserHist->setObjectName(QStringLiteral("btnBrowserHist"));
    // A line chosen from the history replaces the whole text, with the lines joined by newlines.
    fHistory = new TTextHistory(
        fBtnBrowserHist, QStringLiteral("Edit"), QStringLiteral("ExpEditHist"),
        [this](const QStringList& lines) { fMemoText->setPlainText(lines.join(QLatin1Char('\n'))); }, this);

    fComboBoxExpType = new QComboBox(this);
    fComboBoxExpType->setObjectName(QStringLiteral("ComboBoxExpType"));
    fComboBoxExpType->addItems(formeditexptexts::Types);
    // activated fires only on a user choice, so New and Mutate, which set the index in code, call
    // ShowType themselves.
    connect(fComboBoxExpType, &QComboBox::activated, this, [this](int typ) { ComboBoxExpTypeChange(typ); });

    fEditAmount = edit("EditAmount");
    fEditAmount->installEventFilter(this);
    connect(fEditAmount, &QLineEdit::textChanged, this, [this] { UpdateOk(); });

    fComboBoxCostPos = new TCostComboBox(this);
    fComboBoxCostPos->setObjectName(QStringLiteral("ComboBoxCostPos"));
    fSpeedButtonDropDown = new QToolButton(this);
    fSpeedButtonDropDown->setObjectName(QStringLiteral("SpeedButtonDropDown"));
    // The cost choice is given the Ok action and the Ok-state check, so it can confirm the dialog
    // or update the Ok state.
    fCost = new TCostChoice(
        fComboBoxCostPos, fSpeedButtonDropDown, fPopupCost, [this] { ButtonOkClick(); }, [this] { UpdateOk(); }, this);
    connect(fComboBoxCostPos, &QComboBox::currentIndexChanged, this, [this] { UpdateOk(); });

    fComboBoxPersonal = new QComboBox(this);
    fComboBoxPersonal->setObjectName(QStringLiteral("ComboBoxPersonal"));
    connect(fComboBoxPersonal, &QComboBox::currentIndexChanged, this, [this] { UpdateOk(); });
    fLabelPerson = label("LabelPerson");

    auto* grid = new QGridLayout;
    int row = 0;
    // Puts an optional label in column 0, the widget in column 1 and an optional extra in column
    // 2, then moves to the next row.
    auto add = [&](const char* labelName, QWidget* w, QWidget* extra = nullptr) {
        QLabel* l = labelName ? label(labelName) : nullptr;
        if (l) {
            l->setBuddy(w);
            grid->addWidget(l, row, 0, Qt::AlignTop);
        }
        grid->addWidget(w, row, 1);
        if (extra)
            grid->addWidget(extra, row, 2, Qt::AlignTop);
        ++row;
        return l;
    };
    add("LabelDate", fDateEdit);
    // The reference-number and person rows are placed by hand because their labels were made
    // earlier, so they can be shown or hidden as a pair.
    grid->addWidget(fLabelBelegNo, row, 0);
    grid->addWidget(fEditBelegNo, row++, 1, Qt::AlignLeft);
    add("LabelText", fMemoText, fBtnBrowserHist);
    add("LabelExpType", fComboBoxExpType);
    // The type pages span all three columns between the type choice and the amount.
    grid->addWidget(BuildPages(), row++, 0, 1, 3);
    auto* amountCurr = label("LabelAmountCurr");
    add("LabelAmount", fEditAmount, amountCurr);
    add("LabelCost", fComboBoxCostPos, fSpeedButtonDropDown);
    grid->addWidget(fLabelPerson, row, 0);
    grid->addWidget(fComboBoxPersonal, row++, 1);
    grid->setColumnStretch(1, 1);

    const TEditorButtons buttons = MakeEditorButtons(this);
    QWidget* panel = buttons.Panel;
    fButtonHelp = buttons.Help;
    fButtonDel = buttons.Del;
    fButtonOk = buttons.Ok;
    fButtonCancel = buttons.Cancel;
    // Delete is hidden for a new expense. Mutate shows it.
    fButtonDel->setVisible(false);
    ConnectEditorButtons(
        *this, buttons, [this] { ButtonOkClick(); }, [this] { ButtonDelClick(); }, &fShowHelp,
        formeditexptexts::HelpTopic);
    KeepHelpHandler(fShowHelp, fButtonHelp, NoHelpPages(fPrompt));

    auto* outer = new QVBoxLayout(this);
    outer->addLayout(grid);
    outer->addWidget(panel);
    // A fixed size makes the dialog shrink or grow when rows are hidden or shown.
    outer->setSizeConstraint(QLayout::SetFixedSize);
}

QWidget* TFormEditExp::BuildPages()
{
    fNotebook = new QStackedWidget(this);
    fNotebook->setObjectName(QStringLiteral("NotebookExp"));
    auto page = [this](const char* name) {
        auto* p = new QWidget(fNotebook);
        p->setObjectName(QString::fromLatin1(name));
        auto* g = new QGridLayout(p);
        g->setContentsMargins(0, 0, 0, 0);
        fNotebook->addWidget(p);
        return g;
    };
    auto label = [this](const char* name, QWidget* parent) {
        auto* l = new QLabel(parent);
        l->setObjectName(QString::fromLatin1(name));
        fLabels << l;
        return l;
    };
    // Every typed change in a page field recomputes that page's type.
    auto edit = [this](const char* name, QWidget* parent, int typ) {
        auto* e = new QLineEdit(parent);
        e->setObjectName(QString::fromLatin1(name));
        connect(e, &QLineEdit::textEdited, this, [this, typ] { Recompute(typ); });
        return e;
    };

    // All-including has no fields of its own, but its page keeps the page index equal to the type.
    page("PageAllIncluding");

    QGridLayout* g = page("PageQuantity");
    QWidget* p = g->parentWidget();
    fEditNo = new QSpinBox(p);
    fEditNo->setObjectName(QStringLiteral("EditNo"));
    fEditNo->setRange(0, 10000);
    // Unlike the line edits, the spin box also reports values set in code, so the setValue in
    // Mutate reaches Recompute as well.
    connect(fEditNo, &QSpinBox::valueChanged, this, [this] { Recompute(etQuantity); });
    fEditAmountPiece = edit("EditAmountPiece", p, etQuantity);
    g->addWidget(label("LabelNo", p), 0, 0);
    g->addWidget(fEditNo, 0, 1, Qt::AlignLeft);
    g->addWidget(label("LabelAmountPiece", p), 1, 0);
    g->addWidget(fEditAmountPiece, 1, 1);

    g = page("PageDriving");
    p = g->parentWidget();
    fEditDist = edit("EditDist", p, etDriving);
    fLabelUnit = label("LabelUnit", p);
    fEditTravelAmount = edit("EditTravelAmount", p, etDriving);
    fLabelTravelCost = label("LabelTravelCost", p);
    g->addWidget(label("LabelDist", p), 0, 0);
    g->addWidget(fEditDist, 0, 1);
    g->addWidget(fLabelUnit, 0, 2);
    g->addWidget(fLabelTravelCost, 1, 0);
    g->addWidget(fEditTravelAmount, 1, 1);

    g = page("PageForeign");
    p = g->parentWidget();
    fEditForeignAmount = edit("EditForeignAmount", p, etForeign);
    fComboBoxForeignExchange = new QComboBox(p);
    fComboBoxForeignExchange->setObjectName(QStringLiteral("ComboBoxForeignExchange"));
    fComboBoxForeignExchange->setEditable(true);
    // A typed currency is used as typed but never added to the list.
    fComboBoxForeignExchange->setInsertPolicy(QComboBox::NoInsert);
    connect(fComboBoxForeignExchange, &QComboBox::activated, this, [this](int item) { CurrencyChosen(item); });
    connect(fComboBoxForeignExchange, &QComboBox::editTextChanged, this, [this] { UpdateCurrencyLabel(); });
    fEditExchange = edit("EditExchange", p, etForeign);
    fLabelExchangeCurr = label("LabelExchangeCurr", p);
    g->addWidget(label("LabelForeignAmount", p), 0, 0);
    g->addWidget(fEditForeignAmount, 0, 1);
    g->addWidget(fComboBoxForeignExchange, 0, 2);
    g->addWidget(label("LabelExchange", p), 1, 0);
    g->addWidget(fEditExchange, 1, 1);
    g->addWidget(fLabelExchangeCurr, 1, 2);
    return fNotebook;
}

void TFormEditExp::SetCaptions()
{
    setWindowTitle(formeditexptexts::Caption);
    const QString curr = fStores.Settings().CurrencyString();
    const std::pair<const char*, QString> labels[] = {
        { "LabelDate", QStringLiteral("Date:") },
        { "LabelBelegNo", QStringLiteral("Ref. No.:") },
        { "LabelText", QStringLiteral("Text:") },
        { "LabelExpType", QStringLiteral("Exp. Type:") },
        { "LabelAmount", QStringLiteral("Amount:") },
        { "LabelAmountCurr", curr },
        { "LabelCost", QStringLiteral("Cost Center:") },
        { "LabelPerson", QStringLiteral("Collaborator:") },
        { "LabelNo", QStringLiteral("Number:") },
        { "LabelAmountPiece", QStringLiteral("Amount per Piece:") + QLatin1Char(' ') + curr },
        { "LabelDist", QStringLiteral("Distance:") },
        { "LabelForeignAmount", QStringLiteral("Foreign Currency Amount:") },
        { "LabelExchange", QStringLiteral("Ex. Rate:") },
    };
    // Labels that are not in the table (unit, travel cost, exchange currency) keep their text,
    // which is set elsewhere.
    for (QLabel* l : fLabels)
        for (const auto& [name, text] : labels)
            if (l->objectName() == QLatin1String(name))
                l->setText(text);
}

void TFormEditExp::SetHelpHandler(std::function<void(const QString&)> showHelp)
{
    KeepHelpHandler(fShowHelp, fButtonHelp, std::move(showHelp));
}

void TFormEditExp::FillPersons()
{
    fComboBoxPersonal->clear();
    // PersList holds the person IDs in combo order, so index i in the combo is PersList[i].
    PersList.clear();
    for (const TPersonName& person : LoadPersonNames(fStores.DataMain().Db())) {
        PersList.push_back(person.PersID);
        fComboBoxPersonal->addItem(person.Name);
    }
}

void TFormEditExp::LoadRemembered()
{
    IControlStore& control = fStores.DataMain().Control();
    fCost->LastCost = control.ReadControlInteger(kContainer, kCost, 0, csCurrentUser);
    LastPers = control.ReadControlInteger(kContainer, kPers, 0, csCurrentUser);
    LastExp = control.ReadControlInteger(kContainer, kETyp, 0, csCurrentUser);
}

void TFormEditExp::SelectPerson(int persId)
{
    const auto it = std::find(PersList.begin(), PersList.end(), persId);
    // An unknown ID leaves no person selected.
    fComboBoxPersonal->setCurrentIndex(it == PersList.end() ? -1 : static_cast<int>(it - PersList.begin()));
}

int TFormEditExp::SelectedPerson() const
{
    const int i = fComboBoxPersonal->currentIndex();
    // Returns -1 when no person is selected or the index is outside PersList.
    return i >= 0 && i < static_cast<int>(PersList.size()) ? PersList[static_cast<size_t>(i)] : -1;
}

void TFormEditExp::SetPersonRow(bool shown)
{
    fLabelPerson->setVisible(shown);
    fComboBoxPersonal->setVisible(shown);
}

// ---------------------------------------------------------------- opening

void TFormEditExp::New()
{
    fModify = false;
    fDateEdit->setDate(DayNoToQDate(fClock.Today()));
    // The person choice is offered only with the right to record expenses for others.
    const bool others = fFormMain.Has(rtExpenseOthers);
    SetPersonRow(others);
    if (others)
        fComboBoxPersonal->setCurrentIndex(LastPers < fComboBoxPersonal->count() ? LastPers : -1);
    fCost->SelectItem(fCost->LastCost);
    // A remembered type outside 0..etForeign falls back to all-including.
    const int typ = LastExp >= 0 && LastExp <= etForeign ? LastExp : etAllIncluding;
    fComboBoxExpType->setCurrentIndex(typ);
    ShowType(typ);
    UpdateCurrencyLabel();
    UpdateOk();
    fDateEdit->setFocus();
    ShowModal();
}

void TFormEditExp::Mutate(int actDate, int personId, int costId, int belegNo, const QString& text, int typ, int amount,
    int param1, int param2, double param3, const QString& param4)
{
    fModify = true;
    // Keeps the expense as loaded, for use when it is written or deleted later.
    fOld = TExpenseKey { actDate, personId, costId, typ, belegNo, text, amount };
    fDateEdit->setDate(DayNoToQDate(actDate));
    // Hidden here, so the person of a stored expense cannot be changed.
    SetPersonRow(false);
    if (belegNo > 0) {
        fEditBelegNo->setText(QString::number(belegNo));
    } else {
        // An expense without number keeps none: an automatic number shown
        // here would be stored without advancing the counter.
        fEditBelegNo->clear();
        fEditBelegNo->setEnabled(false);
    }
    fMemoText->setPlainText(text);
    // Out-of-range types are clamped to the nearest valid one: 7 becomes etForeign and -1 becomes
    // etAllIncluding.
    typ = std::clamp(typ, 0, kExpenseTypes - 1);
    fComboBoxExpType->setCurrentIndex(typ);
    ShowType(typ);
    switch (typ) {
    case etQuantity:
        fEditAmountPiece->setText(AmountToStr(param2));
        fEditNo->setValue(param1);
        break;
    case etDriving:
        // A driving expense shows the unit stored with it, which may differ from today's setting.
        fLabelUnit->setText(param4);
        fLabelTravelCost->setText(formeditexptexts::CostsPer.arg(param4));
        fEditTravelAmount->setText(AmountToStr(param2));
        fEditDist->setText(FactorToStr(param3));
        break;
    case etForeign:
        fEditForeignAmount->setText(AmountToStr(param2));
        // findText returns -1 for a currency that is not in the list, and setEditText then still
        // shows it.
        fComboBoxForeignExchange->setCurrentIndex(fComboBoxForeignExchange->findText(param4));
        fComboBoxForeignExchange->setEditText(param4);
        fEditExchange->setText(FactorToStr(param3));
        break;
    default:
        break;
    }
    // The stored amount is set after the type fields, so it is what shows even when setting the
    // spin box recomputed the amount.
    fEditAmount->setText(AmountToStr(amount));
    fCost->SelectCostId(costId);
    SelectPerson(personId);
    fButtonDel->setVisible(true);
    UpdateCurrencyLabel();
    UpdateOk();
    ShowModal();
}

void TFormEditExp::ShowModal() { ExecCentredOn(*this, fFormMain.Window()); }

bool TFormEditExp::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == fEditBelegNo && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        const bool digit = key->key() >= Qt::Key_0 && key->key() <= Qt::Key_9;
        // Digits from the number pad are refused, leaving only the main keyboard digits.
        if (digit && (key->modifiers() & Qt::KeypadModifier))
            return true;
        // Any other printable character is refused. Control characters such as backspace, and keys
        // without text such as the arrows, pass through.
        if (!digit && !key->text().isEmpty() && key->text().at(0) >= QLatin1Char(' '))
            return true;
        return false;
    }
    // On a click, a zero or unreadable amount is only trimmed. Any other amount is selected whole,
    // so typing replaces it.
    if (watched == fEditAmount && event->type() == QEvent::MouseButtonRelease && !fEditAmount->isReadOnly()) {
        if (StrToCurrency(fEditAmount->text()) == 0)
            fEditAmount->setText(fEditAmount->text().trimmed());
        else
            fEditAmount->selectAll();
        // Returning false lets the click go on to the field itself.
        return false;
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace hl
