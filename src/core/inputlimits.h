#pragma once
// What every input of an amount or a date keeps to, typed or imported: the
// stored integers and the dates the views can show.

#include <QDate>

#include <cstdint>
#include <limits>

namespace hl {

// Amounts are stored, synchronised and exported as 32-bit integers in the
// smallest currency unit: a larger one would wrap to a negative amount.
constexpr std::int64_t kMaxAmount = std::numeric_limits<std::int32_t>::max();
constexpr bool AmountFits(std::int64_t amount)
{
    return amount >= std::numeric_limits<std::int32_t>::min() && amount <= kMaxAmount;
}

// The dates the program shows: the views stop where a period drawn would
// leave the four-digit years, so an entry after that could never be seen
// again.
inline QDate FirstHandledDate() { return QDate(1900, 1, 1); }
inline QDate LastHandledDate() { return QDate(9998, 12, 31); }
inline bool IsHandledDate(const QDate& date) { return date >= FirstHandledDate() && date <= LastHandledDate(); }

} // namespace hl
