/*
 * Reads an amount or a real number from a line edit using the shared readers. On a refused text it
 * shows the reader's reason as a warning and returns an empty result. Refuse then puts the field
 * back in focus with its text selected.
 */
#include "desktop/editors/amountinput.h"

#include "core/encodings.h"
#include "core/prompt.h"

#include <QLineEdit>

namespace hl {

namespace {
    void Refuse(QLineEdit* field, IPrompt& prompt, const QString& message)
    {
        // The warning comes before the focus moves, and selecting all the text lets the user's
        // next typing replace the refused text.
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
    const TFactorReading r = ReadFactor(field->text());
    if (r.IsValid())
        return r.Value;
    Refuse(field, prompt, FactorRefusal(field->text(), r));
    return std::nullopt;
}

} // namespace hl
