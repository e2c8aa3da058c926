#pragma once
// Texts of the journal and expense store: audit messages, expense calculation
// texts, and the locale's date and time texts used in grids and audit entries.

#include "core/encodings.h"

#include <QString>

namespace hl::jr {

// Audit messages, exactly as the audit trail and its readers know them.
inline const char* const kMsgJournalExists = "Journal already contains an entry for %1 on %2 from %3 to %4 by %5";
inline const char* const kMsgJournalEntry = "Journal entry for %1 in %2 on %3 from %4 to %5 by %6";
inline const char* const kMsgJournalDelete = "Journal delete for %1 in %2 on %3 from %4 by %5";
inline const char* const kMsgExpenseEntry = "Expense entry for %1 in %2 on %3 by %4";
inline const char* const kMsgExpenseDeleted = "Expense deleted for %1 in %2 on %3 by %4";
inline const char* const kMsgExcInsertJournal = "Exception when insert into journal: %1";
inline const char* const kMsgExcDeleteJournal = "Exception when delete from journal: %1";
inline const char* const kMsgExcInsertExpense = "Exception when insert/update expense: ";
inline const char* const kMsgExcDeleteExpense = "Exception when delete expense: %1";
inline const char* const kMsgReferenceNumbersUsedUp
    = "No further automatic reference number: the last one, %1, is the largest possible.";

// Calculation texts of the expense types.
inline const char* const kCalcAllIncluding = "All including";
inline const char* const kCalcPieces = "%1 piece(s) at %2"; // count, unit price
inline const char* const kCalcQuantity = "%1 %2 at %3"; // quantity as %6.2f, unit, unit price
inline const char* const kCalcForeign = "Foreign currency: %1 %2"; // amount, currency

// The locale's short date of a day number.
QString DateToStr(int dayNo);
// The locale's long time (hours, minutes, seconds) of a time of day in
// 1/10000 hour, to the nearest second; 240000 wraps to midnight.
QString TimeToStr(int time100Min);

} // namespace hl::jr
