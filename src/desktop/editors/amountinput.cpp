#include "desktop/editors/amountinput.h"

#include "core/encodings.h"
#include "core/inputlimits.h"
#include "core/prompt.h"

#include <QLineEdit>
#include <QLocale>

#include <cmath>

namespace hl {

namespace {

    // A number too large even for the 64-bit integers reads as no amount;
    // it is still a number typed, and too large.
    bool BeyondEveryAmount(const QString& text)
    {
        const QLocale locale;
        bool ok = false;
        QString t = text.trimmed();
        double x = locale.toDouble(t, &ok);
        if (!ok) {
            t.remove(locale.currencySymbol());
            x = locale.toDouble(t.trimmed(), &ok);
        }
        return ok && Round(std::abs(x) * std::pow(10.0, CurrencyDecimals())) > kMaxAmount;
    }

} // namespace

std::optional<int> CheckedAmount(QLineEdit* field, IPrompt& prompt, int defaultValue)
{
    const std::int64_t amount = StrToAmount(field->text(), defaultValue);
    if (AmountFits(amount) && !BeyondEveryAmount(field->text()))
        return static_cast<int>(amount);
    prompt.ShowMessage(
        amountinputtexts::TooLarge.arg(field->text().trimmed(), AmountToStr(kMaxAmount)), TPromptKind::Warning);
    field->setFocus();
    field->selectAll();
    return std::nullopt;
}

} // namespace hl
