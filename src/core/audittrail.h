#pragma once
// The audit trail in the database: what happened to the data and the program.

#include "core/audit.h"
#include "core/clock.h"

#include <QList>
#include <QString>

#include <array>
#include <span>

namespace hl {

class TDatabase;

// One entry as the audit-trail page shows it.
struct TAuditRow {
    TDateTime TimeStamp = 0;
    int Trigger = taDB;
    int Importancy = iInfo;
    QString Message; // empty for NULL
};

class TAuditTrail : public IAuditTrail {
public:
    TAuditTrail(TDatabase& db, const IClock& clock);

    // Writes one entry while the connection is open; TimeStamp 0 means now.
    // When the insert fails, a fatal replacement entry is written instead; a
    // failure of that one propagates.
    void AuditTrail(
        TAuditTrigger trigger, TAuditImportancy importancy, const QString& msg, TDateTime timeStamp = 0) override;

    // Several entries per statement; the entries of a statement that fails are
    // written one by one as above.
    void AuditTrailMany(
        TAuditTrigger trigger, TAuditImportancy importancy, std::span<const TAuditEntry> entries) override;

    // The importance's and trigger's names: "Fatal" ... "Hint", "User", "DB", "Cloud";
    // empty for values outside the enumerations.
    static QString GetAuditTrailImpotancyStr(int importancy);
    static QString GetAuditTrailTriggerStr(int trigger);

    // Sets the five counters from the table.
    void LoadAuditTrailStatistic();
    // Counters per importance (iFatal ... iHint); they grow with every entry written.
    const std::array<int, 5>& AuditTrailStatistic() const { return fStatistic; }

    // The text of the last entry asked for, also when it was not written.
    const QString& LastAuditTrailMsg() const { return fLastMsg; }
    // The editors preset it before a run of deletes, so a failure without an
    // entry of its own still has a text to show.
    void SetLastAuditTrailMsg(const QString& msg) { fLastMsg = msg; }

    // Entries with fDate <= TimeStamp < eDate (day numbers), oldest first.
    QList<TAuditRow> LoadAuditTrail(int fDate, int eDate) const;

    // Deletes info and hint entries older than holdInfos days and warnings and
    // errors older than holdErrors days (0 keeps them); fatal entries stay. Writes
    // a hint with the counts when anything was deleted. Only while connected.
    void PurgeAuditTrail(int holdTimeInfosInDay, int holdTimeErrorsInDay);

private:
    // Called in a catch block only.
    void RethrowWhenTransactionEnded(bool wasInTransaction) const;
    void Insert(TDateTime timeStamp, int trigger, int importancy, const QString& msg);

    TDatabase& fDb;
    const IClock& fClock;
    std::array<int, 5> fStatistic {};
    QString fLastMsg;
};

} // namespace hl
