// The journal store's overlap tests, look-ups and its journal and expense writes
// with their audit entries, sync commands and view refreshes.
#include "core/journal.h"

#include "core/audit.h"
#include "core/clock.h"
#include "core/db.h"
#include "core/journal_texts.h"
#include "core/mainwindowif.h"
#include "core/sidlookup.h"
#include "platform/errortext.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <exception>
#include <limits>
#include <stdexcept>

namespace hl {

namespace {

    // An end of 0 is midnight at the end of the day.
    int EndOf(int endTime) { return endTime == 0 ? kUnitsPerDay : endTime; }

    // The half-open ranges s..e and S..E (ends already as EndOf) overlap, or one
    // contains the other.
    bool Collides(int s, int e, int S, int E) { return (E > s && E <= e) || (S >= s && S < e) || (S <= s && E >= e); }

    // Only these two actions count as received changes, and InsertInJournal checks only received
    // changes for overlaps.
    bool IsReceived(TDBUpdateAction action) { return action == uaGUI || action == uaGUIDelayed; }

} // namespace

// Only references and pointers are stored; the three pointers may be null here and can be set
// later through the setters.
TJournalStore::TJournalStore(TDatabase& db, IAuditTrail& audit, ISidLookup& sids, ISyncOutbox* outbox,
    IMainWindow* mainWindow, IDelayedGUIUpdate* delayed, const IClock& clock, QObject* parent)
    : QObject(parent)
    , fDb(db)
    , fAudit(audit)
    , fSids(sids)
    , fOutbox(outbox)
    , fMainWindow(mainWindow)
    , fDelayed(delayed)
    , fClock(clock)
{
}

// ---------------------------------------------------------------- overlap tests

bool TJournalStore::SearchJournal(
    int actDate, int startTime, int endTime, int persId, bool suppressIdentical, int ignoreStartTime)
{
    const int S = startTime;
    // EndOf turns a stored end of 0 into a whole day so that the comparisons in Collides see
    // midnight as the latest time.
    const int E = EndOf(endTime);
    TStatement st(fDb, QStringLiteral("SELECT StartTime, EndTime FROM Journal WHERE (ActDate = ?) AND (PersId = ?)"));
    st.bind(1, actDate).bind(2, persId);
    while (st.step()) {
        const int s = st.integer(0);
        const int e = EndOf(st.integer(1));
        // The row at ignoreStartTime is skipped by its start alone, whatever its end. With
        // suppressIdentical, a row is skipped only when both its start and its end match.
        if (s == ignoreStartTime || (suppressIdentical && s == S && e == E))
            continue;
        // Ends that only touch do not collide. For a row of 80000..120000 and a new range of
        // 120000..160000, E is not <= e, S is not < e and S is not <= s, so the row is passed
        // over.
        if (Collides(s, e, S, E))
            return true;
    }
    return false;
}

int TJournalStore::SearchJournal2(
    int actDate, int startTime, int endTime, int persId, int costId, const QString& remText, int catId)
{
    const int S = startTime;
    const int E = EndOf(endTime);
    TStatement st(fDb,
        QStringLiteral("SELECT StartTime, EndTime, CostId, Text, CatId FROM Journal "
                       "WHERE (ActDate = ?) AND (PersId = ?) ORDER BY StartTime"));
    // The rows come in order of start, so the first overlapping row decides the result even when
    // later rows overlap too.
    st.bind(1, actDate).bind(2, persId);
    while (st.step()) {
        const int s = st.integer(0);
        const int e = EndOf(st.integer(1));
        if (!Collides(s, e, S, E))
            continue;
        // The checks run from coarse to fine. For a row of 80000..120000 and a new range of
        // 80000..100000, the ranges collide and the starts match, but the ends differ, so the
        // result is 3.
        if (s != S)
            return 1;
        if (e != E)
            return 3;
        // A NULL category is read as -1, so that it equals the catId a caller passes for "no
        // category".
        const int rowCat = st.isNull(4) ? -1 : st.integer(4);
        if (st.integer(2) == costId && st.text(3) == remText && rowCat == catId)
            return -1;
        return 2;
    }
    return 0;
}

// ---------------------------------------------------------------- look-ups by name

int TJournalStore::SearchPers(const QString& persName)
{
    TStatement st(fDb, QStringLiteral("SELECT PersId, FirstName, LastName FROM Pers"));
    while (st.step()) {
        // First and last name are joined with one space and compared case-insensitively. The first
        // matching person wins, and -1 means no person matched.
        const QString name = st.text(1) + QLatin1Char(' ') + st.text(2);
        if (name.compare(persName, Qt::CaseInsensitive) == 0)
            return st.integer(0);
    }
    return -1;
}

int TJournalStore::SearchWork(const QString& workName)
{
    const auto v = fDb.scalar(QStringLiteral("SELECT CatId FROM Cat WHERE ShortText = ?"), { workName });
    // Gives -1 when no row has this exact ShortText.
    return v ? v->toInt() : -1;
}

int TJournalStore::SearchCost(const QString& costName)
{
    const auto v = fDb.scalar(QStringLiteral("SELECT CostId FROM Cost WHERE CostName = ?"), { costName });
    return v ? v->toInt() : -1;
}

// ---------------------------------------------------------------- journal writes

QString TJournalStore::CostName(int costId)
{
    // Every audit text of a write names the cost centre: kept prepared.
    const auto st = fDb.cached(QStringLiteral("SELECT CostName FROM Cost WHERE CostId = ?"));
    st->bind(1, costId);
    // An unknown id gives an empty name rather than an error.
    return st->step() ? st->text(0) : QString();
}

void TJournalStore::WriteJournal(
    int personId, int costId, int actDate, int startTime, int endTime, const QString& remText, int catId)
{
    // endTime is 1..240000 here; the table keeps midnight as 0.
    const auto st = fDb.cached(QStringLiteral("INSERT OR REPLACE INTO Journal (PersId, ActDate, StartTime, EndTime, "
                                              "Time100Min, Text, CostId, CatId) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    // The caller must pass an end already run through EndOf. Time100Min is computed from the
    // unreduced end, so 200000..240000 stores an end of 0 but a duration of 40000.
    st->bind(1, personId)
        .bind(2, actDate)
        .bind(3, startTime % kUnitsPerDay)
        .bind(4, endTime % kUnitsPerDay)
        .bind(5, endTime - startTime)
        .bind(6, remText)
        .bind(7, costId)
        .bind(8, catId);
    st->exec();
}

bool TJournalStore::FindJournal(int personId, int actDate, int startTime, TKeptJournal& kept)
{
    const auto st = fDb.cached(QStringLiteral("SELECT CostId, CatId, EndTime, Text FROM Journal "
                                              "WHERE (PersID = ?) AND (ActDate = ?) AND (StartTime = ?)"));
    // The old row's data is kept before removal, so that the delete's audit text and sync command
    // can name what was there. EndTime is kept as stored, with midnight as 0.
    st->bind(1, personId).bind(2, actDate).bind(3, startTime);
    if (!st->step())
        return false;
    kept.CostId = st->integer(0);
    kept.CatId = st->isNull(1) ? -1 : st->integer(1);
    kept.EndTime = st->integer(2);
    kept.Text = st->text(3);
    return true;
}

void TJournalStore::RemoveJournal(int personId, int actDate, int startTime)
{
    const auto st
        = fDb.cached(QStringLiteral("DELETE FROM Journal WHERE (PersID = ?) AND (ActDate = ?) AND (StartTime = ?)"));
    st->bind(1, personId).bind(2, actDate).bind(3, startTime);
    st->exec();
}

TJournalStore::TSids TJournalStore::ResolveSids(int personId, int costId, int catId, TDBUpdateAction action)
{
    TSids sids;
    sids.CatId = catId;
    // Person and cost centre SIDs are looked up only for a local change that goes out through an
    // outbox. Every other action returns empty SIDs and leaves the category unchanged.
    if (action != uaCloudSynch || !fOutbox)
        return sids;
    sids.Pers = fSids.GetPersonSIDbyID(personId);
    sids.Cost = fSids.GetCostSIDbyID(costId);
    // A category that has no SID is dropped from the change, so the row is written without a
    // category.
    if (catId >= 0 && !fSids.TryGetCatSIDbyID(catId, sids.Cat))
        sids.CatId = -1;
    return sids;
}

void TJournalStore::AuditJournalWrite(
    int personId, int costId, int actDate, int startTime, int endTime, const QString& origin, TDBUpdateAction action)
{
    fAudit.AuditTrail(TriggerOfAction(action), iInfo,
        QString::fromLatin1(jr::kMsgJournalEntry)
            .arg(fSids.GetPersName(personId), CostName(costId), jr::DateToStr(actDate), jr::TimeToStr(startTime),
                jr::TimeToStr(endTime), origin));
}

void TJournalStore::AfterJournalWrite(
    int actDate, int startTime, int endTime, const QString& remText, const TSids& sids, TDBUpdateAction action)
{
    switch (action) {
    case uaCloudSynch:
        // Start and end are reduced modulo a day, so an end of a whole day is sent as 0, the same
        // way the table keeps it.
        if (fOutbox)
            fOutbox->SendCommand(SyncCmd::DoJournal({ .PersSID = sids.Pers,
                .CostSID = sids.Cost,
                .CatSID = sids.Cat,
                .ActDate = actDate,
                .StartTime = startTime % kUnitsPerDay,
                .EndTime = endTime % kUnitsPerDay,
                .Text = remText }));
        break;
    case uaGUI:
        if (InPeriod(actDate)) {
            // fMainWindow is called without a null check in this branch. The list is refreshed at
            // the main window's start day.
            RefreshJournal(fMainWindow->StartDay());
            fMainWindow->JournalUpdated();
        }
        break;
    case uaGUIDelayed:
        // A delayed refresh is queued only when the day lies in the shown period and a delayed
        // updater is set.
        if (InPeriod(actDate) && fDelayed)
            fDelayed->DelayedGUIUpdate(DelayedSet(duJournal));
        break;
    case uaNone:
        break;
    }
}

void TJournalStore::AuditJournalDelete(
    int personId, int actDate, int startTime, int costId, const QString& origin, TDBUpdateAction action)
{
    fAudit.AuditTrail(TriggerOfAction(action), iInfo,
        QString::fromLatin1(jr::kMsgJournalDelete)
            .arg(fSids.GetPersName(personId), CostName(costId), jr::DateToStr(actDate), jr::TimeToStr(startTime),
                origin));
}

void TJournalStore::AfterJournalDelete(
    int actDate, int startTime, const TKeptJournal& kept, const TSids& sids, TDBUpdateAction action)
{
    switch (action) {
    case uaCloudSynch:
        // The command carries the removed row's end and text as they were stored.
        if (fOutbox)
            fOutbox->SendCommand(SyncCmd::DoJournalDelete({ .PersSID = sids.Pers,
                .CostSID = sids.Cost,
                .CatSID = sids.Cat,
                .ActDate = actDate,
                .StartTime = startTime,
                .EndTime = kept.EndTime,
                .Text = kept.Text }));
        break;
    case uaGUI:
        if (InPeriod(actDate)) {
            // After a delete the list is repositioned at the deleted entry's day, whereas after a
            // write it is repositioned at the main window's start day.
            RefreshJournal(actDate);
            fMainWindow->JournalUpdated();
        }
        break;
    case uaGUIDelayed:
        if (InPeriod(actDate) && fDelayed)
            fDelayed->DelayedGUIUpdate(DelayedSet(duJournal));
        break;
    case uaNone:
        break;
    }
}

bool TJournalStore::InsertInJournal(int personId, int costId, int actDate, int startTime, int endTime,
    const QString& remText, const QString& origin, int catId, TDBUpdateAction action)
{
    // The times are normalised first: a start of a whole day becomes 0, and an end of 0 becomes a
    // whole day. So 0..0 is an entry that fills the day.
    startTime %= kUnitsPerDay;
    endTime = EndOf(endTime);
    // suppressIdentical lets a received entry with exactly the times of an existing one through,
    // so it replaces that entry. Any other overlap is refused with a warning, and nothing is
    // written.
    if (IsReceived(action) && SearchJournal(actDate, startTime, endTime, personId, true)) {
        fAudit.AuditTrail(taCloud, iWarning,
            QString::fromLatin1(jr::kMsgJournalExists)
                .arg(fSids.GetPersName(personId), jr::DateToStr(actDate), jr::TimeToStr(startTime),
                    jr::TimeToStr(endTime), origin));
        return false;
    }
    const TSids sids = ResolveSids(personId, costId, catId, action);
    // The row is written with the resolved category, which is -1 when the category had no SID.
    catId = sids.CatId;
    {
        // The row and its audit entry in one commit: half the disk syncs.
        TTransaction tr(fDb);
        // Within the transaction the steps run as write, audit, outgoing command or refresh, then
        // commit.
        WriteJournal(personId, costId, actDate, startTime, endTime, remText, catId);
        AuditJournalWrite(personId, costId, actDate, startTime, endTime, origin, action);
        AfterJournalWrite(actDate, startTime, endTime, remText, sids, action);
        tr.commit();
    }
    return true;
}

bool TJournalStore::InsertInJournal(const QString& personSID, const QString& costSID, int actDate, int startTime,
    int endTime, const QString& remText, const QString& origin, const QString& catSID, TDBUpdateAction action)
{
    try {
        const int persId = fSids.GetPersonIDbySID(personSID);
        const int costId = fSids.GetCostIDbySID(costSID);
        // An empty catSID means no category.
        const int catId = catSID.isEmpty() ? -1 : fSids.GetCatIDbySID(catSID);
        return InsertInJournal(persId, costId, actDate, startTime, endTime, remText, origin, catId, action);
    } catch (const std::exception& e) {
        fAudit.AuditTrail(taDB, iError, QString::fromLatin1(jr::kMsgExcInsertJournal).arg(ErrorText(e)));
    } catch (...) {
        fAudit.AuditTrail(
            taDB, iError, QString::fromLatin1(jr::kMsgExcInsertJournal).arg(QStringLiteral("unknown error")));
    }
    return false;
}

bool TJournalStore::ReplaceInJournal(int oldPersonId, int oldActDate, int oldStartTime, int personId, int costId,
    int actDate, int startTime, int endTime, const QString& remText, const QString& origin, int catId,
    TDBUpdateAction action)
{
    startTime %= kUnitsPerDay;
    endTime = EndOf(endTime);
    TKeptJournal kept;
    TSids oldSids;
    TSids newSids;
    // When there is no entry under the old key, only the new entry is written, and no delete is
    // audited or sent.
    bool hadOld = false;
    {
        TTransaction tr(fDb);
        hadOld = FindJournal(oldPersonId, oldActDate, oldStartTime, kept);
        if (hadOld) {
            oldSids = ResolveSids(oldPersonId, kept.CostId, kept.CatId, action);
            // The old row goes before the new one is written. If the old and new keys were the
            // same, removing afterwards would delete the freshly written entry.
            RemoveJournal(oldPersonId, oldActDate, oldStartTime);
        }
        // No overlap test runs here; the result is always true.
        newSids = ResolveSids(personId, costId, catId, action);
        catId = newSids.CatId;
        WriteJournal(personId, costId, actDate, startTime, endTime, remText, catId);
        if (hadOld)
            AuditJournalDelete(oldPersonId, oldActDate, oldStartTime, kept.CostId, origin, action);
        AuditJournalWrite(personId, costId, actDate, startTime, endTime, origin, action);
        // The delete's command or refresh comes before the write's, in the same order as the audit
        // entries.
        if (hadOld)
            AfterJournalDelete(oldActDate, oldStartTime, kept, oldSids, action);
        AfterJournalWrite(actDate, startTime, endTime, remText, newSids, action);
        tr.commit();
    }
    return true;
}

bool TJournalStore::DeleteFromJournal(
    int personId, int actDate, int startTime, const QString& origin, TDBUpdateAction action)
{
    TKeptJournal kept;
    TSids sids;
    {
        TTransaction tr(fDb);
        // With no such entry this returns false without removing or auditing anything.
        if (!FindJournal(personId, actDate, startTime, kept))
            return false;
        sids = ResolveSids(personId, kept.CostId, kept.CatId, action);
        RemoveJournal(personId, actDate, startTime);
        AuditJournalDelete(personId, actDate, startTime, kept.CostId, origin, action);
        AfterJournalDelete(actDate, startTime, kept, sids, action);
        tr.commit();
    }
    return true;
}

bool TJournalStore::DeleteFromJournal(
    const QString& personSID, int actDate, int startTime, const QString& origin, TDBUpdateAction action)
{
    try {
        const int persId = fSids.GetPersonIDbySID(personSID);
        // A failed SID lookup is audited and reported as false instead of propagating.
        return DeleteFromJournal(persId, actDate, startTime, origin, action);
    } catch (const std::exception& e) {
        fAudit.AuditTrail(taDB, iError, QString::fromLatin1(jr::kMsgExcDeleteJournal).arg(ErrorText(e)));
    } catch (...) {
        fAudit.AuditTrail(
            taDB, iError, QString::fromLatin1(jr::kMsgExcDeleteJournal).arg(QStringLiteral("unknown error")));
    }
    return false;
}

// ---------------------------------------------------------------- expense writes

void TJournalStore::AfterExpenseWrite(int refreshDay, const TSyncPayload& cmd, TDBUpdateAction action)
{
    switch (action) {
    case uaCloudSynch:
        if (fOutbox)
            fOutbox->SendCommand(cmd);
        break;
    case uaGUI:
        // Unlike the journal, the expense list is refreshed whatever the day, and the main window
        // is null-checked.
        RefreshSpesen(refreshDay);
        if (fMainWindow)
            fMainWindow->ExpenseUpdated();
        break;
    case uaGUIDelayed:
        if (fDelayed)
            fDelayed->DelayedGUIUpdate(DelayedSet(duExpense));
        break;
    case uaNone:
        break;
    }
}

bool TJournalStore::InsertOrUpdateExpense(int actDate, int typ, int persId, int costId, int belegNo,
    const QString& remText, int amount, int param1, int param2, double param3, const QString& param4,
    const QString& origin, TDBUpdateAction action)
{
    // Expenses have no category, so -1 is passed and no category SID is looked up.
    const TSids sids = ResolveSids(persId, costId, -1, action);
    {
        TTransaction tr(fDb);
        // Older data may hold several expenses under one key (reference
        // number 0 or none): only the first one is changed, as a delete
        // removes only the first one.
        TStatement find(fDb,
            QStringLiteral("SELECT rowid FROM Expense WHERE (ActDate = :D) AND (PersId = :P) AND (CostId = :C) "
                           "AND ((BelegNo = :N) OR (:N = 0 AND BelegNo IS NULL)) ORDER BY rowid LIMIT 1"));
        find.bind(":D", actDate).bind(":P", persId).bind(":C", costId).bind(":N", belegNo);
        if (!find.step()) {
            fDb.exec(QStringLiteral("INSERT INTO Expense (ActDate, PersId, CostId, BelegNo, Text, Typ, Amount, "
                                    "Param1, Param2, Param3, Param4) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                { actDate, persId, costId, belegNo, remText, typ, amount, param1, param2, param3, param4 });
        } else {
            // BelegNo is not updated, so a row matched through NULL keeps its NULL.
            fDb.exec(QStringLiteral("UPDATE Expense SET Text = ?, Amount = ?, Param1 = ?, Param2 = ?, Param3 = ?, "
                                    "Param4 = ?, Typ = ? WHERE rowid = ?"),
                { remText, amount, param1, param2, param3, param4, typ,
                    QVariant::fromValue<qlonglong>(find.int64(0)) });
        }
        fAudit.AuditTrail(TriggerOfAction(action), iInfo,
            QString::fromLatin1(jr::kMsgExpenseEntry)
                .arg(fSids.GetPersName(persId), CostName(costId), jr::DateToStr(actDate), origin));
        // The refresh is positioned on the expense's own day.
        AfterExpenseWrite(actDate,
            SyncCmd::DoExpense({ .PersSID = sids.Pers,
                .CostSID = sids.Cost,
                .ActDate = actDate,
                .Typ = typ,
                .BelegNo = belegNo,
                .Text = remText,
                .Amount = amount,
                .Param1 = param1,
                .Param2 = param2,
                .Param3 = param3,
                .Param4 = param4 }),
            action);
        tr.commit();
    }
    return true;
}

bool TJournalStore::InsertOrUpdateExpense(const QString& personSID, const QString& costSID, int actDate, int typ,
    int belegNo, const QString& remText, int amount, int param1, int param2, double param3, const QString& param4,
    const QString& origin, TDBUpdateAction action)
{
    try {
        const int persId = fSids.GetPersonIDbySID(personSID);
        const int costId = fSids.GetCostIDbySID(costSID);
        return InsertOrUpdateExpense(
            actDate, typ, persId, costId, belegNo, remText, amount, param1, param2, param3, param4, origin, action);
    } catch (const std::exception& e) {
        // The error text is appended to the message rather than filling a placeholder.
        fAudit.AuditTrail(taDB, iError, QString::fromLatin1(jr::kMsgExcInsertExpense) + ErrorText(e));
    } catch (...) {
        fAudit.AuditTrail(
            taDB, iError, QString::fromLatin1(jr::kMsgExcInsertExpense) + QStringLiteral("unknown error"));
    }
    return false;
}

bool TJournalStore::DeleteExpense(
    int personId, int costId, int typ, int belegNo, int actDate, const QString& origin, TDBUpdateAction action)
{
    TKeptExpense kept;
    TSids sids;
    {
        TTransaction tr(fDb);
        // Only the first matching row goes. Expenses without a reference number
        // (0, or NULL from older data) are told apart by all their key values.
        TStatement st(fDb,
            QStringLiteral("SELECT rowid, Text, Param4, Amount, Param1, Param2, Param3 FROM Expense "
                           "WHERE (PersID = :P) AND (ActDate = :D) AND (CostId = :C) AND (Typ = :T) "
                           "AND ((BelegNo = :N) OR (:N = 0 AND BelegNo IS NULL)) ORDER BY rowid LIMIT 1"));
        st.bind(":P", personId).bind(":D", actDate).bind(":C", costId).bind(":T", typ).bind(":N", belegNo);
        if (!st.step())
            return false;
        // The removed row's values are kept, so that the delete command carries what was deleted.
        const std::int64_t rowId = st.int64(0);
        kept.Text = st.text(1);
        kept.Param4 = st.text(2);
        kept.Amount = st.integer(3);
        kept.Param1 = st.integer(4);
        kept.Param2 = st.integer(5);
        kept.Param3 = st.real(6);
        sids = ResolveSids(personId, costId, -1, action);
        fDb.exec(QStringLiteral("DELETE FROM Expense WHERE rowid = ?"), { QVariant::fromValue<qlonglong>(rowId) });
        fAudit.AuditTrail(TriggerOfAction(action), iInfo,
            QString::fromLatin1(jr::kMsgExpenseDeleted)
                .arg(fSids.GetPersName(personId), CostName(costId), jr::DateToStr(actDate), origin));
        // The refresh day is used only for uaGUI. Without a main window, the start of the store's
        // range is used instead.
        AfterExpenseWrite(fMainWindow ? fMainWindow->StartDay() : fRangeStartDate,
            SyncCmd::DoExpenseDelete({ .PersSID = sids.Pers,
                .CostSID = sids.Cost,
                .ActDate = actDate,
                .Typ = typ,
                .BelegNo = belegNo,
                .Text = kept.Text,
                .Amount = kept.Amount,
                .Param1 = kept.Param1,
                .Param2 = kept.Param2,
                .Param3 = kept.Param3,
                .Param4 = kept.Param4 }),
            action);
        tr.commit();
    }
    return true;
}

bool TJournalStore::DeleteExpense(const QString& personSID, const QString& costSID, int actDate, int typ, int belegNo,
    const QString& origin, TDBUpdateAction action)
{
    try {
        const int persId = fSids.GetPersonIDbySID(personSID);
        const int costId = fSids.GetCostIDbySID(costSID);
        return DeleteExpense(persId, costId, typ, belegNo, actDate, origin, action);
    } catch (const std::exception& e) {
        fAudit.AuditTrail(taDB, iError, QString::fromLatin1(jr::kMsgExcDeleteExpense).arg(ErrorText(e)));
    } catch (...) {
        fAudit.AuditTrail(
            taDB, iError, QString::fromLatin1(jr::kMsgExcDeleteExpense).arg(QStringLiteral("unknown error")));
    }
    return false;
}

// ---------------------------------------------------------------- expense values

QString TJournalStore::GetSpesenCalc(int typ, int param1, int param2, double param3, const QString& param4)
{
    // Types 0 to 3 each have a text, and any other type gives an empty string. Type 1 shows the
    // count param1 and the price param2. Type 3 shows param2 and param4.
    switch (typ) {
    case 0:
        return QString::fromLatin1(jr::kCalcAllIncluding);
    case 1:
        return QString::fromLatin1(jr::kCalcPieces).arg(QString::number(param1), AmountToStr(param2));
    case 2: {
        // The quantity is formatted six wide with two decimals, and its '.' is then replaced by
        // the locale's decimal point. 12.5 becomes " 12.50", or " 12,50" under a comma locale.
        QString quantity = QString::asprintf("%6.2f", param3);
        const QString dp = QLocale().decimalPoint();
        if (dp != QLatin1String("."))
            quantity.replace(QLatin1Char('.'), dp);
        return QString::fromLatin1(jr::kCalcQuantity).arg(quantity, param4, AmountToStr(param2));
    }
    case 3:
        return QString::fromLatin1(jr::kCalcForeign).arg(AmountToStr(param2), param4);
    default:
        break;
    }
    return {};
}

// A negative number gives an empty text, while 0 gives "0".
QString TJournalStore::GetBelegNoPlus(int belegNo) { return belegNo < 0 ? QString() : QString::number(belegNo); }

QString TJournalStore::GetAutoReferenceNumber()
{
    const auto v
        = fDb.scalar(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = ?"), { QStringLiteral("Expenses") });
    if (!v)
        return QStringLiteral("1");
    // Reference numbers are 32-bit integers everywhere they are kept and
    // exchanged; a number past the largest must not wrap around.
    const QString text = v->toString().trimmed();
    bool ok = false;
    const qlonglong last = text.toLongLong(&ok);
    static const QRegularExpression digits(QStringLiteral("^\\+?\\d+$"));
    // Two cases throw. The first is a parsed number at or above the 32-bit maximum: "2147483647"
    // throws, while "41" gives "42". The second is an all-digit text too long for 64 bits. Any
    // other unparsable text counts as 0 and gives "1".
    if ((ok && last >= std::numeric_limits<std::int32_t>::max()) || (!ok && digits.match(text).hasMatch()))
        throw std::overflow_error(QString::fromLatin1(jr::kMsgReferenceNumbersUsedUp).arg(text).toStdString());
    return QString::number((ok ? last : 0) + 1);
}

void TJournalStore::SetAutoReferenceNumber(int no)
{
    // The number is stored as text under the same control name that GetAutoReferenceNumber reads.
    fDb.exec(QStringLiteral("INSERT OR REPLACE INTO Control(CtrlName, CtrlVal) VALUES(?, ?)"),
        { QStringLiteral("Expenses"), QString::number(no) });
}

// ---------------------------------------------------------------- journal range

bool TJournalStore::GetJournalRange(TDateTime& s, TDateTime& e)
{
    TStatement st(fDb, QStringLiteral("SELECT min(ActDate), max(ActDate) FROM Journal"));
    // On an empty table min() is NULL, which is how an empty journal is recognised.
    if (st.step() && !st.isNull(0)) {
        s = static_cast<double>(st.int64(0));
        // The last day plus one makes the range half-open.
        e = static_cast<double>(st.int64(1) + 1);
        return true;
    }
    s = e = fClock.NowDateTime();
    return false;
}

bool IsBlockedOldEntry(int date, int today)
{
    // Today's entries, future entries and entries up to seven days back are never blocked.
    if (today <= date || today - date <= 7)
        return false;
    const QDate t = DayNoToQDate(today);
    const QDate d = DayNoToQDate(date);
    // Months are compared as year * 12 + month. An entry 15 days back in the current month stays
    // open, while one 21 days back in the previous month is blocked.
    return t.year() * 12 + t.month() > d.year() * 12 + d.month();
}

} // namespace hl
