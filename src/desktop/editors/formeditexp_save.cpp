// The expense editor's arithmetic and its writes.
#include "desktop/editors/formeditexp.h"

#include "core/datastores.h"
#include "core/prompt.h"
#include "core/settings.h"
#include "desktop/editors/amountinput.h"
#include "desktop/editors/costchoice.h"
#include "desktop/editors/texthistory.h"
#include "desktop/widgets/formpopupcost.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QStackedWidget>

#include <cmath>

namespace hl {

namespace {
    // Stored memo text joins its lines with CR LF (see Values), whatever breaks the user typed.
    const QString kLineBreak = QStringLiteral("\r\n");

    // Formats with two decimals in a six-wide field, so short values get leading spaces, and puts
    // in the locale's decimal point so ReadDecimal reads the text back. Example: 12.5 gives "
    // 12.50", or " 12,50" where the decimal point is a comma.
    QString Fixed2(double value)
    {
        QString text = QString::asprintf("%6.2f", value);
        const QString dp = QLocale().decimalPoint();
        if (dp != QLatin1String("."))
            text.replace(QLatin1Char('.'), dp);
        return text;
    }

    // TCurrency is a scaled integer: it is divided by kCurrencyScale before CurrencyToStr formats
    // it.
    QString CurrencyText(TCurrency value) { return CurrencyToStr(static_cast<double>(value) / kCurrencyScale); }
} // namespace

// The editor computes with the same reading of a text as the check and the
// save (ReadDecimal); a text that is no number counts 0 here and is refused
// when Ok is pressed.
TCurrency StrToCurrency(const QString& text)
{
    const std::optional<double> x = ReadDecimal(text, QLocale());
    // The parsed value is scaled and rounded to the integer currency unit. Empty or unreadable
    // text gives 0.
    return x ? Round(*x * kCurrencyScale) : 0;
}

// Uses the same locale reading as StrToCurrency, without scaling. Unreadable text gives 0.0.
double StrToReal(const QString& text) { return ReadDecimal(text, QLocale()).value_or(0.0); }

// ---------------------------------------------------------------- amounts

int TFormEditExp::SelectedType() const { return std::max(0, fComboBoxExpType->currentIndex()); }

TCurrency TFormEditExp::TypeAmount(int typ) const
{
    switch (typ) {
    case etQuantity:
        // In floating point, so that a huge price saturates instead of wrapping.
        return Round(
            static_cast<double>(fEditNo->value()) * static_cast<double>(StrToCurrency(fEditAmountPiece->text())));
    case etDriving:
        // Distance times the rate per unit. Example: a distance of 50 at 0.70 gives 35.00, in
        // scaled units.
        return Round(StrToReal(fEditDist->text()) * static_cast<double>(StrToCurrency(fEditTravelAmount->text())));
    case etForeign:
        // Exchange rate times the foreign amount. Example: 60 at a rate of 1.5 gives 90.00.
        return Round(StrToReal(fEditExchange->text()) * static_cast<double>(StrToCurrency(fEditForeignAmount->text())));
    default:
        return StrToCurrency(fEditAmount->text());
    }
}

void TFormEditExp::SetAmount(TCurrency value) { fEditAmount->setText(CurrencyText(value)); }

// Called when a field of the given type's page changes. It writes the computed amount only when
// that page is the selected one.
void TFormEditExp::Recompute(int typ)
{
    // Fields of another type's page never decide the amount.
    if (typ != SelectedType() || typ == etAllIncluding)
        return;
    SetAmount(TypeAmount(typ));
    // A field that is no number leaves the amount as it was: Ok still says why.
    UpdateOk();
}

// On a change of type, fills the new type's fields so that they reproduce the current amount,
// unless they already do. The amount is read before ShowType, so it is still the one shown under
// the previous type.
void TFormEditExp::ComboBoxExpTypeChange(int typ)
{
    const TCurrency amount = StrToCurrency(fEditAmount->text());
    if (typ != etAllIncluding && amount != TypeAmount(typ)) {
        const double value = static_cast<double>(amount) / kCurrencyScale;
        switch (typ) {
        case etQuantity:
            // The piece price takes the amount's text and the count becomes 1, so 1 × price equals
            // the amount.
            fEditAmountPiece->setText(fEditAmount->text());
            // Signals are blocked around setValue, so that setting the count emits no valueChanged
            // while the page is being switched.
            fEditNo->blockSignals(true);
            fEditNo->setValue(1);
            fEditNo->blockSignals(false);
            break;
        case etDriving:
            // A zero rate would divide by zero, so it is set to 1 first. Example: an amount of
            // 35.00 at a rate of 0.70 gives a distance of " 50.00".
            if (StrToCurrency(fEditTravelAmount->text()) == 0)
                fEditTravelAmount->setText(QStringLiteral("1"));
            fEditDist->setText(
                Fixed2(value / (static_cast<double>(StrToCurrency(fEditTravelAmount->text())) / kCurrencyScale)));
            break;
        case etForeign:
            // The same guard applies to the exchange rate. Example: an amount of 90.00 at rate 1.5
            // gives a foreign amount of " 60.00".
            if (StrToReal(fEditExchange->text()) == 0.0)
                fEditExchange->setText(QStringLiteral("1"));
            fEditForeignAmount->setText(Fixed2(value / StrToReal(fEditExchange->text())));
            break;
        default:
            break;
        }
    }
    ShowType(typ);
    UpdateOk();
}

// The notebook page index equals the type. For computed types the amount field is made read-only,
// takes no focus and gets the button colour. Under etAllIncluding it is typed normally.
void TFormEditExp::ShowType(int typ)
{
    fShownType = typ;
    fNotebook->setCurrentIndex(typ);
    const bool computed = typ != etAllIncluding;
    fEditAmount->setReadOnly(computed);
    fEditAmount->setFocusPolicy(computed ? Qt::NoFocus : Qt::StrongFocus);
    QPalette pal = fEditAmount->palette();
    pal.setColor(QPalette::Base, QApplication::palette().color(computed ? QPalette::Button : QPalette::Base));
    fEditAmount->setPalette(pal);
}

// item indexes both the combo box and fRates, which run in parallel. An index outside fRates
// leaves the rate field alone but still updates the label.
void TFormEditExp::CurrencyChosen(int item)
{
    if (item >= 0 && item < fRates.size()) {
        // The list keeps rates in one form for every locale; the field shows
        // the locale's, which it reads back as the same rate.
        bool ok = false;
        // The rate is passed with a leading '=' for CurrencyRate. If it cannot be read, the stored
        // text is shown as it is.
        const double rate = TProgramSettings::CurrencyRate(QLatin1Char('=') + fRates.at(item), &ok);
        fEditExchange->setText(ok ? FactorToStr(rate) : fRates.at(item));
        Recompute(etForeign);
    }
    UpdateCurrencyLabel();
}

// The label reads as the chosen foreign currency name, a slash, then the settings' currency
// string.
void TFormEditExp::UpdateCurrencyLabel()
{
    fLabelExchangeCurr->setText(
        fComboBoxForeignExchange->currentText() + QLatin1Char('/') + fStores.Settings().CurrencyString());
}

// Lists the money fields of the selected type, with the amount field last. Quantity counts come
// from a spin box and are not listed.
QList<QLineEdit*> TFormEditExp::AmountFields() const
{
    switch (SelectedType()) {
    case etQuantity:
        return { fEditAmountPiece, fEditAmount };
    case etDriving:
        return { fEditTravelAmount, fEditAmount };
    case etForeign:
        return { fEditForeignAmount, fEditAmount };
    default:
        return { fEditAmount };
    }
}

// Lists the factor fields (distance, exchange rate), which are checked as numbers rather than
// amounts.
QList<QLineEdit*> TFormEditExp::NumberFields() const
{
    switch (SelectedType()) {
    case etDriving:
        return { fEditDist };
    case etForeign:
        return { fEditExchange };
    default:
        return {};
    }
}

// Ok is offered for an amount above 0, and for a typed text that is no
// amount or number or out of range, so that Ok can say what is wrong with it.
bool TFormEditExp::AmountOffered() const
{
    // A field counts as typed when its text is not blank.
    const auto typed = [](const QLineEdit* e) { return !e->text().trimmed().isEmpty(); };
    for (const QLineEdit* e : AmountFields())
        if (typed(e) && !ReadAmount(e->text()).IsValid())
            return true;
    for (const QLineEdit* e : NumberFields())
        if (typed(e) && !ReadFactor(e->text()).IsValid())
            return true;
    // When every typed field reads correctly, Ok depends on the amount field being above 0.
    return ReadAmount(fEditAmount->text()).Amount > 0;
}

// Ok needs memo text, an offered amount, a cost position text and a selected person.
void TFormEditExp::UpdateOk()
{
    fButtonOk->setEnabled(!fMemoText->toPlainText().isEmpty() && AmountOffered()
        && !fComboBoxCostPos->currentText().isEmpty() && SelectedPerson() >= 0);
}

// ---------------------------------------------------------------- saving

QStringList TFormEditExp::MemoLines() const
{
    const QString text = fMemoText->toPlainText();
    if (text.isEmpty())
        return {};
    // "\r\n" stands first in the pattern, so a CR LF pair is one break rather than two.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    QStringList lines = text.split(breaks);
    // One trailing empty line, left by a final break, is dropped. Example: "a\n" gives ["a"],
    // while "\n" alone gives [""].
    if (lines.size() > 1 && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// CheckedAmount and CheckedNumber report a bad field through fPrompt. The first failure stops the
// check.
bool TFormEditExp::AmountsFit()
{
    // The fields the amount is computed from first: the user is told of the
    // one typed, not of the total it made.
    for (QLineEdit* field : AmountFields())
        if (field != fEditAmount && !CheckedAmount(field, fPrompt))
            return false;
    for (QLineEdit* field : NumberFields())
        if (!CheckedNumber(field, fPrompt))
            return false;
    return CheckedAmount(fEditAmount, fPrompt).has_value();
}

// The meaning of Param1 to Param4 depends on the type. etAllIncluding fills only Amount.
TExpenseValues TFormEditExp::Values(int belegNo) const
{
    TExpenseValues v;
    v.ActDate = DateToDayNo(fDateEdit->date());
    v.Typ = SelectedType();
    v.PersId = SelectedPerson();
    v.CostId = fCost->SelectedCostId();
    v.BelegNo = belegNo;
    v.Text = MemoLines().join(kLineBreak);
    // The fields were checked with the same readings (AmountsFit).
    const auto amount = [](const QLineEdit* e) { return static_cast<int>(ReadAmount(e->text()).Amount); };
    v.Amount = amount(fEditAmount);
    switch (v.Typ) {
    case etQuantity:
        // Quantity: the count goes in Param1 and the piece price in Param2.
        v.Param1 = fEditNo->value();
        v.Param2 = amount(fEditAmountPiece);
        break;
    case etDriving:
        v.Param2 = amount(fEditTravelAmount);
        // Driving: the distance goes in Param3 and the unit label's text in Param4.
        v.Param3 = StrToReal(fEditDist->text());
        v.Param4 = fLabelUnit->text();
        break;
    case etForeign:
        v.Param2 = amount(fEditForeignAmount);
        // Foreign: the exchange rate goes in Param3 and the currency name in Param4.
        v.Param3 = StrToReal(fEditExchange->text());
        v.Param4 = fComboBoxForeignExchange->currentText();
        break;
    default:
        break;
    }
    return v;
}

// On success, number receives the number the expense was stored under. It returns false after
// telling the user that the number is taken.
bool TFormEditExp::SaveExpense(int& number)
{
    bool ok = false;
    // An empty or non-numeric number field passes -1 to the writer.
    const int wanted = fEditBelegNo->text().toInt(&ok);
    TExpenseValues v = Values(ok ? wanted : -1);
    TExpenseWriter writer(fStores);
    const QString user = fStores.DataMain().CurrentUserName();
    if (fModify) {
        // The old expense goes only together with the new one being written.
        const auto stored = writer.Replace(fOld, v, user);
        if (!stored) {
            fPrompt.ShowMessage(QString::asprintf(qPrintable(formeditexptexts::NumberUsed), v.BelegNo));
            return false;
        }
        number = *stored;
        return true;
    }
    // For a new expense the writer gives the number to use for this date, person and wanted
    // number, or none when it is taken.
    const auto free = writer.NumberFor(v.ActDate, v.PersId, v.BelegNo);
    if (!free) {
        fPrompt.ShowMessage(QString::asprintf(qPrintable(formeditexptexts::NumberUsed), v.BelegNo));
        return false;
    }
    v.BelegNo = *free;
    number = v.BelegNo;
    // The write carries the current user and uaCloudSynch.
    fStores.Journal().InsertOrUpdateExpense(v.ActDate, v.Typ, v.PersId, v.CostId, v.BelegNo, v.Text, v.Amount, v.Param1,
        v.Param2, v.Param3, v.Param4, user, uaCloudSynch);
    return true;
}

// Order: first the enabled check, then the field checks with prompts, then the save. Only after a
// save do the refresh, the remembered choices, the memo history, and for new expenses the currency
// list and reference number follow.
void TFormEditExp::ButtonOkClick()
{
    // Returns at once when Ok is disabled, so the conditions of UpdateOk hold for everything
    // below.
    if (!fButtonOk->isEnabled())
        return;
    if (!AmountsFit())
        return;
    int number = -1;
    try {
        if (!SaveExpense(number))
            return;
    } catch (const std::exception& e) {
        // Nothing was written: the user can correct the expense or cancel.
        fPrompt.ShowMessage(QString::fromUtf8(e.what()), TPromptKind::Error);
        return;
    }
    fChanged = true;
    const int date = DateToDayNo(fDateEdit->date());
    fStores.Journal().RefreshSpesen(date, number, SelectedPerson(), fCost->SelectedCostId());
    // Only when modifying does the form copy the cost, person and type indexes into LastCost,
    // LastPers and LastExp.
    if (fModify) {
        fCost->LastCost = fComboBoxCostPos->currentIndex();
        LastPers = fComboBoxPersonal->currentIndex();
        LastExp = SelectedType();
    }
    fHistory->Add(MemoLines());
    fHistory->Save(fStores.DataMain().Control());
    if (!fModify) {
        WriteCurrencies();
        const TProgramSettings& s = fStores.Settings();
        // The automatic reference number is set only when both settings are on and the save gave a
        // number.
        if (s.UseExpRefNo && s.AutoExpRefNo && number >= 0)
            fStores.Journal().SetAutoReferenceNumber(number);
    }
    accept();
}

// Each combo item is written as "name=rate", with "1" for a missing or empty rate. The list is
// stored globally as comma text under Expenses/ForeignCurrency and also copied into the settings.
void TFormEditExp::WriteCurrencies()
{
    QStringList items;
    for (int i = 0; i < fComboBoxForeignExchange->count(); ++i) {
        const QString rate = i < fRates.size() && !fRates.at(i).isEmpty() ? fRates.at(i) : QStringLiteral("1");
        items << fComboBoxForeignExchange->itemText(i) + QLatin1Char('=') + rate;
    }
    fStores.DataMain().Control().WriteControlString(QStringLiteral("Expenses"), QStringLiteral("ForeignCurrency"),
        TProgramSettings::ListToCommaText(items), csGlobal);
    fStores.Settings().ExpDefFCurr = items;
}

// An exception keeps the dialog open with the message. Otherwise the journal is refreshed and the
// dialog closes.
void TFormEditExp::ButtonDelClick()
{
    try {
        // False means the expense is gone already: what the user asked for holds.
        TExpenseWriter(fStores).Delete(fOld, fStores.DataMain().CurrentUserName());
    } catch (const std::exception& e) {
        fPrompt.ShowMessage(QString::fromUtf8(e.what()), TPromptKind::Error);
        return;
    }
    fChanged = true;
    fStores.Journal().RefreshSpesen();
    accept();
}

// ---------------------------------------------------------------- entry points

bool EditNewExpense(IFormMainLink& formMain, const TDesktopContext& context, TFormPopupCost& popupCost,
    const THelpHandler& help, QWidget* parent)
{
    // The result is fChanged, which only a completed Ok or Delete sets.
    TFormEditExp form(formMain, context, popupCost, parent);
    form.SetHelpHandler(help);
    form.New();
    return form.Changed();
}

bool EditExpense(IFormMainLink& formMain, const TDesktopContext& context, TFormPopupCost& popupCost,
    const THelpHandler& help, QWidget* parent, const TExpenseRow& row)
{
    // Mutate gets every field of the row, so the form starts from the stored expense.
    TFormEditExp form(formMain, context, popupCost, parent);
    form.SetHelpHandler(help);
    form.Mutate(row.ActDate, row.PersId, row.CostId, row.BelegNo, row.Text, row.Typ, row.Amount, row.Param1, row.Param2,
        row.Param3, row.Param4);
    return form.Changed();
}

} // namespace hl
