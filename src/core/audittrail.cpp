#include "core/audittrail.h"

#include "core/db.h"

#include <algorithm>
#include <exception>

namespace hl {

TAuditTrail::TAuditTrail(TDatabase& db, const IClock& clock)
    : fDb(db)
    , fClock(clock)
{
}

void TAuditTrail::Insert(TDateTime timeStamp, int trigger, int importancy, const QString& msg)
{
    // The import writes one entry per line: prepared once per connection.
    const auto st
        = fDb.cached(QStringLiteral("INSERT INTO AuditTrail(TimeStamp, Trigger, Importancy, Message) VALUES(?,?,?,?)"));
    st->bind(1, timeStamp).bind(2, trigger).bind(3, importancy).bind(4, msg);
    st->exec();
}

// After a full disk or an I/O error SQLite may end the caller's transaction
// itself: the rows written before are gone, and a replacement entry (or the
// rest of the entries) would now commit on its own, as would every write of
// the caller after it. The caller has to see the error and roll back.
void TAuditTrail::RethrowWhenTransactionEnded(bool wasInTransaction) const
{
    if (wasInTransaction && !fDb.inTransaction())
        throw;
}

void TAuditTrail::AuditTrail(
    TAuditTrigger trigger, TAuditImportancy importancy, const QString& msg, TDateTime timeStamp)
{
    fLastMsg = msg;
    if (!fDb.isOpen())
        return;
    if (timeStamp == 0)
        timeStamp = fClock.NowDateTime();
    const bool inTransaction = fDb.inTransaction();
    try {
        Insert(timeStamp, trigger, importancy, msg);
        if (importancy >= iFatal && importancy <= iHint)
            ++fStatistic[static_cast<size_t>(importancy)];
    } catch (const std::exception&) {
        RethrowWhenTransactionEnded(inTransaction);
        Insert(fClock.NowDateTime(), taDB, iFatal, QStringLiteral("Exception in DataMain.AuditTrail: ") + msg);
        ++fStatistic[iFatal];
    }
}

void TAuditTrail::AuditTrailMany(
    TAuditTrigger trigger, TAuditImportancy importancy, std::span<const TAuditEntry> entries)
{
    if (entries.empty())
        return;
    fLastMsg = entries.back().Message;
    if (!fDb.isOpen())
        return;
    const bool inTransaction = fDb.inTransaction();
    while (!entries.empty()) {
        const auto part = entries.first(NextInsertChunk(entries.size()));
        entries = entries.subspan(part.size());
        size_t written = 0;
        try {
            // OR FAIL keeps the rows before a failing one and needs no undo
            // journal for the statement, which would cost as much as the rows.
            // Trigger and importance are the statement's own: half the values to bind.
            const auto st = fDb.cached(MultiRowInsert(
                u"INSERT OR FAIL INTO AuditTrail(TimeStamp, Trigger, Importancy, Message) VALUES",
                QStringLiteral("(?,%1,%2,?)").arg(int(trigger)).arg(int(importancy)), static_cast<int>(part.size())));
            int i = 0;
            for (const TAuditEntry& e : part) {
                st->bind(i + 1, e.TimeStamp != 0 ? e.TimeStamp : fClock.NowDateTime()).bind(i + 2, e.Message);
                i += 2;
            }
            try {
                st->exec();
                written = part.size();
            } catch (const std::exception&) {
                RethrowWhenTransactionEnded(inTransaction);
                written = std::min<size_t>(std::max(fDb.changes(), 0), part.size());
            }
        } catch (const std::exception&) {
            RethrowWhenTransactionEnded(inTransaction);
            written = 0;
        }
        if (importancy >= iFatal && importancy <= iHint)
            fStatistic[static_cast<size_t>(importancy)] += static_cast<int>(written);
        // From the failing entry on, one by one with the replacement entry.
        for (const TAuditEntry& e : part.subspan(written))
            AuditTrail(trigger, importancy, e.Message, e.TimeStamp);
    }
}

QString TAuditTrail::GetAuditTrailImpotancyStr(int importancy)
{
    static const char* const names[] = { "Fatal", "Error", "Warning", "Info", "Hint" };
    if (importancy < 0 || importancy > 4)
        return {};
    return QString::fromLatin1(names[importancy]);
}

QString TAuditTrail::GetAuditTrailTriggerStr(int trigger)
{
    static const char* const names[] = { "User", "DB", "Cloud" };
    if (trigger < 0 || trigger > 2)
        return {};
    return QString::fromLatin1(names[trigger]);
}

void TAuditTrail::LoadAuditTrailStatistic()
{
    for (int n = 0; n < 5; ++n) {
        const auto count = fDb.scalar(QStringLiteral("SELECT Count(*) FROM AuditTrail WHERE Importancy = ?"), { n });
        fStatistic[static_cast<size_t>(n)] = count ? count->toInt() : 0;
    }
}

QList<TAuditRow> TAuditTrail::LoadAuditTrail(int fDate, int eDate) const
{
    QList<TAuditRow> rows;
    TStatement st(fDb,
        QStringLiteral("SELECT TimeStamp, Trigger, Importancy, Message FROM AuditTrail "
                       "WHERE (TimeStamp >= :FDate) AND (TimeStamp < :EDate) ORDER BY TimeStamp"));
    st.bind(":FDate", fDate).bind(":EDate", eDate);
    while (st.step()) {
        TAuditRow r;
        r.TimeStamp = st.real(0);
        r.Trigger = st.integer(1);
        r.Importancy = st.integer(2);
        r.Message = st.isNull(3) ? QString() : st.text(3);
        rows.push_back(r);
    }
    return rows;
}

void TAuditTrail::PurgeAuditTrail(int holdTimeInfosInDay, int holdTimeErrorsInDay)
{
    if (!fDb.isOpen())
        return;
    const TDateTime now = fClock.NowDateTime();
    QString report;
    if (holdTimeErrorsInDay > 0) {
        const int purged = fDb.exec(
            QStringLiteral("DELETE FROM AuditTrail WHERE (Importancy > ?) and (Importancy <= ?) and (TimeStamp < ?)"),
            { static_cast<int>(iFatal), static_cast<int>(iWarning),
                static_cast<qint64>(Trunc(now - holdTimeErrorsInDay)) });
        if (purged > 0)
            report = QStringLiteral("%1 errors ").arg(purged);
    }
    if (holdTimeInfosInDay > 0) {
        const int purged = fDb.exec(QStringLiteral("DELETE FROM AuditTrail WHERE (Importancy > ?) and (TimeStamp < ?)"),
            { static_cast<int>(iWarning), static_cast<qint64>(Trunc(now - holdTimeInfosInDay)) });
        if (purged > 0) {
            if (!report.isEmpty())
                report += QStringLiteral(", ");
            report += QStringLiteral("%1 lines").arg(purged);
        }
    }
    if (!report.isEmpty())
        AuditTrail(taDB, iHint, report + QStringLiteral(" purged from audit trail"));
}

} // namespace hl
