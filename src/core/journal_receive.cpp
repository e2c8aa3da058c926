// Received journal entries and expenses. The order of changes is decided
// before they get here (core/syncorder.h); here a received change simply takes
// its record's place, whatever that held, so every installation ends with the
// same rows. Nothing disappears silently: what a received change replaces or
// deletes is written whole into the audit trail first.
#include "core/journal.h"

#include "core/audit.h"
#include "core/db.h"
#include "core/journal_texts.h"
#include "core/mainwindowif.h"
#include "core/sidlookup.h"

#include <exception>
#include <optional>

namespace hl {

namespace {

    // The two journal patterns take, in order, the person's name, the day, the start and end time,
    // the cost centre's name, the category's SID (empty when there is none), the entry's text and
    // the origin, as JournalAsText fills them.
    const QString kJournalReplaced
        = QStringLiteral("Journal entry for %1 on %2 from %3 to %4 (%5, category %6, \"%7\") replaced by %8");
    const QString kJournalRemoved
        = QStringLiteral("Journal entry for %1 on %2 from %3 to %4 (%5, category %6, \"%7\") deleted by %8");
    // This is only a warning: the received entry is still written, so the installations keep the
    // same rows even where entries overlap.
    const QString kJournalOverlap
        = QStringLiteral("Journal entry for %1 on %2 from %3 to %4 overlaps another entry of the person; both are "
                         "kept (%5)");
    // Written when a non-empty category SID finds no local category; the entry is then stored with
    // category -1.
    const QString kJournalUnknownCat
        = QStringLiteral("Journal entry for %1 on %2 from %3: category %4 not known, kept without category (%5)");
    // Arguments: the person's name, the cost centre's name, the day and the reference number, then
    // the old row's type, amount, four parameters and text, and last the origin.
    const QString kExpenseReplaced = QStringLiteral(
        "Expense of %1 in %2 on %3, no. %4 (type %5, amount %6, %7/%8/%9/%10, \"%11\") replaced by %12");
    const QString kExpenseRemoved = QStringLiteral(
        "Expense of %1 in %2 on %3, no. %4 (type %5, amount %6, %7/%8/%9/%10, \"%11\") deleted by %12");

    // An end time of 0 stands for the end of the day, so it becomes kUnitsPerDay; every other
    // value passes unchanged.
    int EndOfDay(int endTime) { return endTime == 0 ? kUnitsPerDay : endTime; }

    // Holds the stored fields of a journal row that a received entry can change; the key (person,
    // day, start) is not part of it.
    struct TStoredJournal {
        int CostId = 0;
        // -1 means no category. ReadJournal reads a NULL CatId as -1, so such a row equals an
        // arriving entry without a category.
        int CatId = -1;
        int EndTime = 0;
        QString Text;
        // Compares all four fields, so a resend with the same cost centre, category, end and text
        // counts as unchanged and leaves no "replaced" entry.
        bool operator==(const TStoredJournal&) const = default;
    };

    // An expense row as ReadExpense returns it; RowId tells which row to update or delete.
    struct TStoredExpense {
        qlonglong RowId = 0;
        int Typ = 0;
        int Amount = 0;
        int Param1 = 0;
        int Param2 = 0;
        double Param3 = 0.0;
        QString Param4;
        QString Text;
        // Compares everything but RowId, which is 0 for an arriving expense and so would always
        // differ.
        bool SameValues(const TStoredExpense& o) const
        {
            return Typ == o.Typ && Amount == o.Amount && Param1 == o.Param1 && Param2 == o.Param2 && Param3 == o.Param3
                && Param4 == o.Param4 && Text == o.Text;
        }
    };

    // Returns the journal row at the key (person, day, start time), or nothing when no row has
    // that key.
    std::optional<TStoredJournal> ReadJournal(TDatabase& db, int persId, int actDate, int startTime)
    {
        TStatement st(db,
            QStringLiteral("SELECT CostId, CatId, EndTime, Text FROM Journal "
                           "WHERE (PersId = ?) AND (ActDate = ?) AND (StartTime = ?)"));
        st.bind(1, persId).bind(2, actDate).bind(3, startTime);
        if (!st.step())
            return std::nullopt;
        // Columns are taken in SELECT order; only CatId is checked for NULL.
        return TStoredJournal { st.integer(0), st.isNull(1) ? -1 : st.integer(1), st.integer(2), st.text(3) };
    }

    // The expense of a key (person, cost centre, day, reference number); with
    // several (older data), the one of the given type first.
    std::optional<TStoredExpense> ReadExpense(TDatabase& db, int persId, int costId, int actDate, int belegNo, int typ)
    {
        // A reference number of 0 also matches rows whose BelegNo is NULL. (Typ = :T) is 1 for
        // rows of the requested type, so they sort first, then the lowest rowid. Example: with
        // rows of types 2 and 5 at one key and typ 5, the type-5 row is returned.
        TStatement st(db,
            QStringLiteral("SELECT rowid, Typ, Amount, Param1, Param2, Param3, Param4, Text FROM Expense "
                           "WHERE (PersId = :P) AND (CostId = :C) AND (ActDate = :D) "
                           "AND ((BelegNo = :N) OR (:N = 0 AND BelegNo IS NULL)) "
                           "ORDER BY (Typ = :T) DESC, rowid LIMIT 1"));
        st.bind(":P", persId).bind(":C", costId).bind(":D", actDate).bind(":N", belegNo).bind(":T", typ);
        if (!st.step())
            return std::nullopt;
        return TStoredExpense { st.int64(0), st.integer(1), st.integer(2), st.integer(3), st.integer(4), st.real(5),
            st.text(6), st.text(7) };
    }

} // namespace

// Fills one of the two journal patterns from stored values. The category shows as its SID, left
// empty when catId is negative or not known here. A stored end of 0 prints as the end of the day.
QString TJournalStore::JournalAsText(int persId, int actDate, int startTime, int endTime, int costId, int catId,
    const QString& text, const QString& pattern, const QString& origin)
{
    QString cat;
    fSids.TryGetCatSIDbyID(catId, cat);
    return pattern.arg(fSids.GetPersName(persId), jr::DateToStr(actDate), jr::TimeToStr(startTime),
        jr::TimeToStr(EndOfDay(endTime)), CostName(costId), cat, text, origin);
}

// Runs after a committed receive. For uaGUI with a main window, the journal grid reloads only when
// the day lies in the shown period, while the expense grid reloads for any day. For uaGUIDelayed
// the matching part is queued. Any other action, or a missing window or delayed updater, leaves
// the views alone.
void TJournalStore::RefreshAfterReceive(bool journal, int actDate, TDBUpdateAction action)
{
    if (action == uaGUI && fMainWindow) {
        if (journal && InPeriod(actDate)) {
            RefreshJournal(fMainWindow->StartDay());
            fMainWindow->JournalUpdated();
        } else if (!journal) {
            RefreshSpesen(fMainWindow->StartDay());
            fMainWindow->ExpenseUpdated();
        }
    } else if (action == uaGUIDelayed && fDelayed) {
        fDelayed->DelayedGUIUpdate(DelayedSet(journal ? duJournal : duExpense));
    }
}

// Returns true only after the entry is written and committed; any std::exception ends in an error
// entry and false.
bool TJournalStore::ReceiveJournal(const QString& personSID, const QString& costSID, int actDate, int startTime,
    int endTime, const QString& remText, const QString& origin, const QString& catSID, TDBUpdateAction action)
{
    try {
        const int persId = fSids.GetPersonIDbySID(personSID);
        int costId = -1;
        if (!fSids.TryGetCostIDbySID(costSID, costId)) {
            // The cost centre was deleted after this change was made: where
            // it arrived before the delete, the change replaced the entry
            // and the delete took it. So the entry of its key goes here too,
            // and the change itself is refused. (A change naming a cost
            // centre that has not come yet waits for it before it gets here.)
            ReceiveJournalDelete(personSID, actDate, startTime, origin, action);
            // The refusal is logged as an error even when the delete found and removed an entry.
            fAudit.AuditTrail(taCloud, iError,
                QString::fromLatin1(jr::kMsgExcInsertJournal)
                    .arg(QStringLiteral("cost center %1 not known").arg(costSID)));
            return false;
        }
        // The start is normalised as in ReceiveJournalDelete, so both look up the same key; a
        // start of exactly one day becomes 0.
        startTime %= kUnitsPerDay;
        endTime = EndOfDay(endTime);
        // All reads and writes below share this transaction. It is committed only after the audit
        // entries are written, so an exception before that point leaves it uncommitted.
        TTransaction tr(fDb);
        // A category deleted meanwhile: the entry stays, as a local delete of
        // a category leaves its entries.
        int catId = -1;
        // An empty category SID means no category and logs nothing; only a SID that is not found
        // here gives the warning.
        if (!catSID.isEmpty() && !fSids.TryGetCatIDbySID(catSID, catId)) {
            catId = -1;
            fAudit.AuditTrail(taCloud, iWarning,
                kJournalUnknownCat.arg(
                    fSids.GetPersName(persId), jr::DateToStr(actDate), jr::TimeToStr(startTime), catSID, origin));
        }
        // The end is taken modulo one day for the comparison, so an end at the day's end compares
        // equal to a stored 0.
        const TStoredJournal arriving { costId, catId, endTime % kUnitsPerDay, remText };
        // The old row goes whole into the audit trail before it is overwritten, but only when it
        // differs; an unchanged resend is still written below.
        if (const auto old = ReadJournal(fDb, persId, actDate, startTime); old && !(*old == arriving))
            fAudit.AuditTrail(taCloud, iInfo,
                JournalAsText(persId, actDate, startTime, old->EndTime, old->CostId, old->CatId, old->Text,
                    kJournalReplaced, origin));
        if (SearchJournal(actDate, startTime, endTime, persId, false, startTime))
            fAudit.AuditTrail(taCloud, iWarning,
                kJournalOverlap.arg(fSids.GetPersName(persId), jr::DateToStr(actDate), jr::TimeToStr(startTime),
                    jr::TimeToStr(endTime), origin));
        WriteJournal(persId, costId, actDate, startTime, endTime, remText, catId);
        fAudit.AuditTrail(taCloud, iInfo,
            QString::fromLatin1(jr::kMsgJournalEntry)
                .arg(fSids.GetPersName(persId), CostName(costId), jr::DateToStr(actDate), jr::TimeToStr(startTime),
                    jr::TimeToStr(endTime), origin));
        tr.commit();
        // The views refresh only after the commit, so they read the committed rows.
        RefreshAfterReceive(true, actDate, action);
        return true;
    } catch (const std::exception& e) {
        // Lookup and database failures alike end here, before any commit.
        fAudit.AuditTrail(taDB, iError, QString::fromLatin1(jr::kMsgExcInsertJournal).arg(QString::fromUtf8(e.what())));
    }
    return false;
}

// Removes the journal row at the key after writing it whole into the audit trail. When no row has
// the key, it returns false with no audit entry, so a repeated delete does nothing. ReceiveJournal
// also calls it when the cost centre is unknown.
bool TJournalStore::ReceiveJournalDelete(
    const QString& personSID, int actDate, int startTime, const QString& origin, TDBUpdateAction action)
{
    try {
        const int persId = fSids.GetPersonIDbySID(personSID);
        startTime %= kUnitsPerDay;
        TTransaction tr(fDb);
        const auto old = ReadJournal(fDb, persId, actDate, startTime);
        if (!old)
            return false;
        fAudit.AuditTrail(taCloud, iInfo,
            JournalAsText(
                persId, actDate, startTime, old->EndTime, old->CostId, old->CatId, old->Text, kJournalRemoved, origin));
        RemoveJournal(persId, actDate, startTime);
        tr.commit();
        RefreshAfterReceive(true, actDate, action);
        return true;
    } catch (const std::exception& e) {
        fAudit.AuditTrail(taDB, iError, QString::fromLatin1(jr::kMsgExcDeleteJournal).arg(QString::fromUtf8(e.what())));
    }
    return false;
}

// Keeps one row per key (person, cost centre, day, reference number). An existing row, of this
// type if one exists, is overwritten in place; otherwise a row is inserted. The cost centre SID
// goes through the throwing GetCostIDbySID, not a Try variant, so an unknown one ends in the
// catch.
bool TJournalStore::ReceiveExpense(const QString& personSID, const QString& costSID, int actDate, int typ, int belegNo,
    const QString& remText, int amount, int param1, int param2, double param3, const QString& param4,
    const QString& origin, TDBUpdateAction action)
{
    try {
        const int persId = fSids.GetPersonIDbySID(personSID);
        const int costId = fSids.GetCostIDbySID(costSID);
        TTransaction tr(fDb);
        const TStoredExpense arriving { 0, typ, amount, param1, param2, param3, param4, remText };
        const auto old = ReadExpense(fDb, persId, costId, actDate, belegNo, typ);
        if (old && !old->SameValues(arriving))
            fAudit.AuditTrail(taCloud, iInfo,
                kExpenseReplaced.arg(fSids.GetPersName(persId), CostName(costId), jr::DateToStr(actDate),
                    QString::number(belegNo), QString::number(old->Typ), QString::number(old->Amount),
                    QString::number(old->Param1), QString::number(old->Param2), QString::number(old->Param3),
                    old->Param4, old->Text, origin));
        // The update keeps the row's rowid but takes the arriving type, so a row of another type
        // found at the key becomes this type. The insert stores belegNo as given, so 0 is written
        // as 0, not NULL.
        if (old)
            fDb.exec(QStringLiteral("UPDATE Expense SET Text = ?, Amount = ?, Param1 = ?, Param2 = ?, Param3 = ?, "
                                    "Param4 = ?, Typ = ? WHERE rowid = ?"),
                { remText, amount, param1, param2, param3, param4, typ, old->RowId });
        else
            fDb.exec(QStringLiteral("INSERT INTO Expense (ActDate, PersId, CostId, BelegNo, Text, Typ, Amount, "
                                    "Param1, Param2, Param3, Param4) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)"),
                { actDate, persId, costId, belegNo, remText, typ, amount, param1, param2, param3, param4 });
        fAudit.AuditTrail(taCloud, iInfo,
            QString::fromLatin1(jr::kMsgExpenseEntry)
                .arg(fSids.GetPersName(persId), CostName(costId), jr::DateToStr(actDate), origin));
        tr.commit();
        RefreshAfterReceive(false, actDate, action);
        return true;
    } catch (const std::exception& e) {
        // kMsgExcInsertExpense has no %1, so the exception text is appended instead of being
        // passed to arg().
        fAudit.AuditTrail(taDB, iError, QString::fromLatin1(jr::kMsgExcInsertExpense) + QString::fromUtf8(e.what()));
    }
    return false;
}

// Deletes the single row that ReadExpense picks for the key. A row of the given type is preferred,
// but a row of another type at the same key is deleted when none matches. When no row has the key,
// it returns false with no audit entry.
bool TJournalStore::ReceiveExpenseDelete(const QString& personSID, const QString& costSID, int actDate, int typ,
    int belegNo, const QString& origin, TDBUpdateAction action)
{
    try {
        const int persId = fSids.GetPersonIDbySID(personSID);
        const int costId = fSids.GetCostIDbySID(costSID);
        TTransaction tr(fDb);
        // The record is its key: a type changed meanwhile does not keep it.
        const auto old = ReadExpense(fDb, persId, costId, actDate, belegNo, typ);
        if (!old)
            return false;
        fAudit.AuditTrail(taCloud, iInfo,
            kExpenseRemoved.arg(fSids.GetPersName(persId), CostName(costId), jr::DateToStr(actDate),
                QString::number(belegNo), QString::number(old->Typ), QString::number(old->Amount),
                QString::number(old->Param1), QString::number(old->Param2), QString::number(old->Param3), old->Param4,
                old->Text, origin));
        // Only that one row goes; any other rows at the same key stay.
        fDb.exec(QStringLiteral("DELETE FROM Expense WHERE rowid = ?"), { old->RowId });
        tr.commit();
        RefreshAfterReceive(false, actDate, action);
        return true;
    } catch (const std::exception& e) {
        fAudit.AuditTrail(taDB, iError, QString::fromLatin1(jr::kMsgExcDeleteExpense).arg(QString::fromUtf8(e.what())));
    }
    return false;
}

} // namespace hl
