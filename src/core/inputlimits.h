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

// A time of day, and the target time of one day, in 1/10000 hour: 0 to a
// whole day (an end of 240000 is midnight at the end of the day).
constexpr int kMaxDayTime = 240000;

// A person's carried-forward balance is typed in whole hours up to this
// either way, and minutes.
constexpr int kMaxSaldoHours = 9999;
// The balance's most in 1/10000 hour: the hours and 59 minutes.
constexpr int kMaxSaldoTime = kMaxSaldoHours * 10000 + 59 * 10000 / 60;

// The kinds of expense: all-inclusive, by quantity, by distance, in a
// foreign currency.
constexpr int kExpenseTypes = 4;
// An expense's real parameter (a distance, an exchange rate) is a finite
// number of at most this size either way.
constexpr double kMaxExpenseFactor = 1e15;
// False for NaN and the infinities as well.
constexpr bool ExpenseFactorFits(double value) { return value >= -kMaxExpenseFactor && value <= kMaxExpenseFactor; }

} // namespace hl
