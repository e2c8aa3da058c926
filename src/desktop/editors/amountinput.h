#pragma once
// Amount fields of the editors and the settings: what is typed must be an
// amount that fits the stored one, or the user is told why before anything
// is written.

#include <QString>

#include <optional>

class QLineEdit;

namespace hl {

class IPrompt;

// The field's amount in the smallest currency unit, read as every amount is
// read (ReadAmount). A text that is no amount or too large is refused: the
// user reads why, the field takes the focus, and the result is empty.
std::optional<int> CheckedAmount(QLineEdit* field, IPrompt& prompt);

// An expense's real number field (a distance, a rate) read as every such
// number is read (ReadFactor); a text that is no number, or one past what
// any installation accepts, is refused alike.
std::optional<double> CheckedNumber(QLineEdit* field, IPrompt& prompt);

} // namespace hl
