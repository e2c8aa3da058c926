#pragma once
// The copy of a reorganisation: every table of a database into a fresh one
// whose tables exist already, row by row and column by column by position,
// leaving out what the user chose to delete, repairing journal durations and
// wiping old audit entries. The destination is written in one transaction;
// the source is only read.

#include <QDateTime>
#include <QSet>
#include <QString>

#include <functional>

namespace hl {

struct TReorgChoices {
    // Journal entries, seasonal plans and expenses before this day number go
    // (only with DelDate).
    bool DelDate = false;
    int DelDateDay = 0;
    // Cost centres and persons left out, with their entries.
    QSet<qint64> DelCost;
    QSet<qint64> DelPers;
    // The planning and expense check boxes: offered (enabled) and chosen
    // for deletion (checked).
    bool SPlanerEnabled = true;
    bool SPlanerChecked = false;
    bool ExpensesEnabled = true;
    bool ExpensesChecked = false;
    // The stored version of a migrated database; 0 for a reorganisation.
    double MigrationNo = 0;
};

struct TReorgFeedback {
    std::function<void(const QString&)> Log;
    // Called once for every 50 journal entries copied.
    std::function<void()> Progress;
};

// Copies the database sourceFile into destFile. Throws std::exception
// (EDatabaseError and others) on any error; the destination then holds no
// copied row.
void CopyDatabase(const QString& sourceFile, const QString& destFile, const TReorgChoices& choices,
    const TReorgFeedback& feedback, const QDateTime& now);

} // namespace hl
