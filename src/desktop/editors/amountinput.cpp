#include "desktop/editors/amountinput.h"

#include "core/encodings.h"
#include "core/prompt.h"

#include <QLineEdit>

namespace hl {

namespace {
    void Refuse(QLineEdit* field, IPrompt& prompt, const QString& message)
    {
        prompt.ShowMessage(message, TPromptKind::Warning);
        field->setFocus();
        field->selectAll();
    }
} // namespace

std::optional<int> CheckedAmount(QLineEdit* field, IPrompt& prompt)
{
    const TAmountReading r = ReadAmount(field->text());
    if (r.IsValid())
        return static_cast<int>(r.Amount);
    Refuse(field, prompt, AmountRefusal(field->text(), r));
    return std::nullopt;
}

std::optional<double> CheckedNumber(QLineEdit* field, IPrompt& prompt)
{
    const std::optional<double> x = ReadDecimal(field->text(), QLocale());
    if (!x)
        Refuse(field, prompt, QStringLiteral("'%1' is not a valid number").arg(field->text().trimmed()));
    return x;
}

} // namespace hl
