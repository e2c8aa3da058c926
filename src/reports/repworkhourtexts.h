/*
 * Fixed English texts of the working-time report, each an inline function returning a QString
 * built from a literal.
 */
#pragma once
// Every text of the working-time report.

#include <QString>

namespace hl::WorkHourTexts {

inline QString WorkingtimePrint() { return QStringLiteral("Workingtime Print"); }
inline QString Worktime() { return QStringLiteral("Worktime"); }

// Column headers
inline QString ColDate() { return QStringLiteral("Date"); }
inline QString ColWorkStart() { return QStringLiteral("Work Start"); }
inline QString ColWorkEnd() { return QStringLiteral("Work End"); }
inline QString ColWorktime() { return QStringLiteral("Worktime"); }
inline QString ColTargetHours() { return QStringLiteral("Target Hours"); }
inline QString ColDifference() { return QStringLiteral("Difference"); }
inline QString ColNonWorktime() { return QStringLiteral("Non-Worktime"); }

// Shown where a time is absent; it has the same five characters as an hh:mm time.
inline QString NoTime() { return QStringLiteral("--:--"); }
// Written for an end time that runs to midnight, instead of 00:00.
inline QString EndOfDay() { return QStringLiteral("24:00"); }
inline QString Total() { return QStringLiteral("Total"); }

// Balances
inline QString NoBalance() { return QStringLiteral("     ####"); }
// Like NoBalance, it is nine characters: five leading spaces and four marker signs.
inline QString BalanceLater() { return QStringLiteral("     <<<<"); }
// BalanceAt ends in a space and BalanceSep is wrapped in spaces, so both are joined directly to
// the values around them.
inline QString BalanceAt() { return QStringLiteral("Balance at "); }
inline QString BalanceSep() { return QStringLiteral(" : "); }
// A template: %1 and %2 are filled through QString::arg before the text is shown.
inline QString LastBalance() { return QStringLiteral("Last balance at %1 (Balance: %2)"); }

// The letter form's date line
inline QString LetterDateFormat() { return QStringLiteral("dddd, d. MMMM yyyy"); }

} // namespace hl::WorkHourTexts
