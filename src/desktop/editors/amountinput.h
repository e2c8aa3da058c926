#pragma once
// Amount fields of the editors and the settings: what is typed must fit the
// stored amount, or the user is told the largest one before anything is written.

#include <QString>

#include <optional>

class QLineEdit;

namespace hl {

class IPrompt;

namespace amountinputtexts {
    inline const QString TooLarge = QStringLiteral("The amount %1 is too large.\nThe largest amount is %2.");
} // namespace amountinputtexts

// The field's amount in the smallest currency unit (defaultValue, in whole
// units, when it is no number). When it does not fit, the user reads the
// largest amount, the field takes the focus, and the result is empty.
std::optional<int> CheckedAmount(QLineEdit* field, IPrompt& prompt, int defaultValue = 0);

} // namespace hl
