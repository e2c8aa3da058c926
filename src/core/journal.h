#pragma once
// The journal and expense store: the rows of the main window's period for the
// journal and expense grids, the overlap tests that keep a person's entries
// apart, and every write of journal entries and expenses with its audit entry,
// its outgoing sync command or its view refresh.
//
// Times of day are integers in 1/10000 hour. An end of 240000 and an end of 0
// both mean midnight at the end of the day; the table stores such an end as 0.

#include "core/encodings.h"
#include "core/syncpayload.h"
#include "core/updateaction.h"

#include <QHash>
#include <QObject>
#include <QString>

#include <vector>

namespace hl {

class TDatabase;
class IAuditTrail;
class ISidLookup;
class IMainWindow;
class IClock;

enum TOrderTyp { otDate, otPers, otCost };

// One row of the journal grid. CatId is -1 when the entry has no category
// (or its category no longer exists).
struct TJournalRow {
    int CostId = 0;
    int PersId = 0;
    int ActDate = 0;
    int StartTime = 0;
    int EndTime = 0;
    int Time100Min = 0;
    QString FirstName;
    QString LastName;
    QString Text;
    QString CostName;
    int CatId = -1;
    QString ShortText;
    // Display fields.
    QString ActDateAsStr;
    QString StartTimeAsStr;
    QString EndTimeAsStr;
    QString Calc;
    QString PersName;
};

// One row of the expense grid. Expenses of persons or cost centres that no
// longer exist are not loaded.
struct TExpenseRow {
    int ActDate = 0;
    int PersId = 0;
    int CostId = 0;
    QString FirstName;
    QString LastName;
    QString CostName;
    int BelegNo = 0;
    int Typ = 0;
    QString Text;
    int Amount = 0;
    int Param1 = 0;
    int Param2 = 0;
    double Param3 = 0.0;
    QString Param4;
    // Display fields.
    QString FullName;
    QString BelegNoPlus;
    QString Calculation;
    QString ActDateAsStr;
    QString AmountAsStr;
};

class TJournalStore : public QObject {
    Q_OBJECT

public:
    // outbox null: synchronisation is not active. mainWindow and delayed may
    // be null (no views to refresh).
    TJournalStore(TDatabase& db, IAuditTrail& audit, ISidLookup& sids, ISyncOutbox* outbox, IMainWindow* mainWindow,
        IDelayedGUIUpdate* delayed, const IClock& clock, QObject* parent = nullptr);

    void SetSyncOutbox(ISyncOutbox* outbox) { fOutbox = outbox; }
    void SetMainWindow(IMainWindow* mainWindow) { fMainWindow = mainWindow; }
    void SetDelayedGUIUpdate(IDelayedGUIUpdate* delayed) { fDelayed = delayed; }

    // ------------------------------------------------ period, filter, order
    // Takes the main window's period (FirstDay .. LastDay, LastDay exclusive)
    // and reloads both lists, each positioned on its first row.
    void SetDateRange();
    void SetDateRange(int firstDay, int lastDay);
    int RangeStartDate() const { return fRangeStartDate; }
    int RangeEndDate() const { return fRangeEndDate; }

    // Take effect at the next refresh. With allPersons false only personId's
    // rows are loaded and the grid hides the person column.
    void SetJournalFilter(bool allPersons, int personId);
    void SetSpesenFilter(bool allPersons, int personId);
    bool JournalAllPersons() const { return fJournalAll; }
    bool SpesenAllPersons() const { return fSpesenAll; }

    // Dir true is ascending. Reloads both lists.
    void SetOrder(bool dir, TOrderTyp typ);
    bool OrderDir() const { return fOrderDir; }
    TOrderTyp OrderTyp() const { return fOrderTyp; }

    // Duration display as decimal hours instead of hours:minutes; recomputes
    // the Calc texts of the loaded journal rows.
    void SetUseIndustrieMinutes(bool industrial);
    bool UseIndustrieMinutes() const { return fIndustrial; }

    // Reloads the journal rows and positions: curDate 0 means the date of the
    // current row, curTime 0 its start; within the period, the first row not
    // before curDate, then not before curTime, then (when curPers and curCost
    // are 0 or more) the first row of that person and cost centre.
    void RefreshJournal(int curDate = 0, int curTime = 0, int curPers = -1, int curCost = -1);
    // The same for the expenses, the last step by person, cost centre and
    // reference number.
    void RefreshSpesen(int curDate = 0, int curBeleg = 0, int curPers = -1, int curCost = -1);

    // The SQL of the two period queries with the current filter and order;
    // parameters :FDate, :EDate and, with a person filter, :PersId.
    QString JournalSql() const;
    QString SpesenSql() const;

    const std::vector<TJournalRow>& JournalRows() const { return fJournal; }
    const std::vector<TExpenseRow>& ExpenseRows() const { return fExpenses; }
    // The current row (the grid's current index); -1 when the list is empty.
    int JournalPos() const { return fJournalPos; }
    void SetJournalPos(int pos);
    int SpesenPos() const { return fSpesenPos; }
    void SetSpesenPos(int pos);

    // ------------------------------------------------ overlap tests
    // True when the person has an entry on that day that overlaps
    // startTime..endTime. With suppressIdentical an entry with exactly these
    // times does not count. The entry starting at ignoreStartTime (the one
    // being changed) does not count either; -1 ignores none.
    bool SearchJournal(
        int actDate, int startTime, int endTime, int persId, bool suppressIdentical, int ignoreStartTime = -1);
    // The first overlapping entry, classified: 0 none, -1 identical (times,
    // cost centre, text and category), 2 same times with other data, 3 same
    // start with another end, 1 another start.
    int SearchJournal2(
        int actDate, int startTime, int endTime, int persId, int costId, const QString& remText, int catId);

    // ------------------------------------------------ look-ups by name
    int SearchPers(const QString& persName);
    int SearchWork(const QString& workName);
    int SearchCost(const QString& costName);

    // ------------------------------------------------ journal writes
    // Writes (or replaces) the entry under its key person, day and start.
    // A received change (uaGUI, uaGUIDelayed) that overlaps another entry of
    // the person is refused with a warning in the audit trail.
    bool InsertInJournal(int personId, int costId, int actDate, int startTime, int endTime, const QString& remText,
        const QString& origin, int catId, TDBUpdateAction action);
    // Receive handler: never raises; false when not applied.
    bool InsertInJournal(const QString& personSID, const QString& costSID, int actDate, int startTime, int endTime,
        const QString& remText, const QString& origin, const QString& catSID, TDBUpdateAction action);
    // An edited entry: deletes the entry under the old key and writes the new
    // one with their audit entries in one transaction, so a failed write keeps
    // the old entry. Sync commands follow the commit. The editors check for
    // overlaps before they call.
    bool ReplaceInJournal(int oldPersonId, int oldActDate, int oldStartTime, int personId, int costId, int actDate,
        int startTime, int endTime, const QString& remText, const QString& origin, int catId, TDBUpdateAction action);
    // False when there is no such entry.
    bool DeleteFromJournal(int personId, int actDate, int startTime, const QString& origin, TDBUpdateAction action);
    bool DeleteFromJournal(
        const QString& personSID, int actDate, int startTime, const QString& origin, TDBUpdateAction action);

    // ------------------------------------------------ expense writes
    // Updates the expense of that day, person, cost centre and reference
    // number (the first one when older data holds several), or adds it.
    bool InsertOrUpdateExpense(int actDate, int typ, int persId, int costId, int belegNo, const QString& remText,
        int amount, int param1, int param2, double param3, const QString& param4, const QString& origin,
        TDBUpdateAction action);
    bool InsertOrUpdateExpense(const QString& personSID, const QString& costSID, int actDate, int typ, int belegNo,
        const QString& remText, int amount, int param1, int param2, double param3, const QString& param4,
        const QString& origin, TDBUpdateAction action);
    // Deletes exactly one expense: the first of that person, day, cost centre,
    // type and reference number. False when there is none.
    bool DeleteExpense(
        int personId, int costId, int typ, int belegNo, int actDate, const QString& origin, TDBUpdateAction action);
    bool DeleteExpense(const QString& personSID, const QString& costSID, int actDate, int typ, int belegNo,
        const QString& origin, TDBUpdateAction action);

    // ------------------------------------------------ received changes
    // A received entry or expense takes its record's place (journal: person,
    // day and start; expense: person, cost centre, day and reference number)
    // whatever that held; the rows it replaces or deletes go whole into the
    // audit trail. A received entry that overlaps entries of other starts is
    // kept beside them, with a warning. Never raise; false when not applied.
    bool ReceiveJournal(const QString& personSID, const QString& costSID, int actDate, int startTime, int endTime,
        const QString& remText, const QString& origin, const QString& catSID, TDBUpdateAction action);
    bool ReceiveJournalDelete(
        const QString& personSID, int actDate, int startTime, const QString& origin, TDBUpdateAction action);
    bool ReceiveExpense(const QString& personSID, const QString& costSID, int actDate, int typ, int belegNo,
        const QString& remText, int amount, int param1, int param2, double param3, const QString& param4,
        const QString& origin, TDBUpdateAction action);
    bool ReceiveExpenseDelete(const QString& personSID, const QString& costSID, int actDate, int typ, int belegNo,
        const QString& origin, TDBUpdateAction action);

    // ------------------------------------------------ expense values
    static QString GetSpesenCalc(int typ, int param1, int param2, double param3, const QString& param4);
    static QString GetBelegNoPlus(int belegNo);
    // The last automatic reference number + 1 as text; "1" when none is stored.
    // Raises std::overflow_error with a message for the user when the last
    // number is the largest one.
    QString GetAutoReferenceNumber();
    void SetAutoReferenceNumber(int no);

    // ------------------------------------------------ journal range
    // s := the first day with an entry, e := the day after the last one.
    // An empty journal gives s = e = now and false.
    bool GetJournalRange(TDateTime& s, TDateTime& e);

    // The name an audit entry gives the cost centre; empty for an unknown id.
    QString CostName(int costId);

Q_SIGNALS:
    // Around every reload of a list, for the grid models.
    void JournalAboutToReload();
    void JournalReloaded();
    void SpesenAboutToReload();
    void SpesenReloaded();

private:
    struct TKeptJournal {
        int CostId = 0;
        int CatId = -1;
        int EndTime = 0;
        QString Text;
    };
    struct TKeptExpense {
        QString Text;
        QString Param4;
        int Amount = 0;
        int Param1 = 0;
        int Param2 = 0;
        double Param3 = 0.0;
    };

    void LoadJournal();
    void LoadSpesen();
    bool InPeriod(int actDate) const;

    struct TSids {
        QString Pers;
        QString Cost;
        QString Cat;
        // The category the change writes: none for one no longer here (a
        // received delete while the editor was open), which the change could
        // not send, so no installation may keep it either.
        int CatId = -1;
    };
    // The SIDs a local change sends; empty when nothing is sent. Raises for
    // an unknown person or cost centre before anything is written.
    TSids ResolveSids(int personId, int costId, int catId, TDBUpdateAction action);

    void WriteJournal(
        int personId, int costId, int actDate, int startTime, int endTime, const QString& remText, int catId);
    bool FindJournal(int personId, int actDate, int startTime, TKeptJournal& kept);
    void RemoveJournal(int personId, int actDate, int startTime);
    // The audit entries belong to the write's transaction; the sync commands
    // and view refreshes follow its commit.
    void AuditJournalWrite(int personId, int costId, int actDate, int startTime, int endTime, const QString& origin,
        TDBUpdateAction action);
    void AuditJournalDelete(
        int personId, int actDate, int startTime, int costId, const QString& origin, TDBUpdateAction action);
    void AfterJournalWrite(
        int actDate, int startTime, int endTime, const QString& remText, const TSids& sids, TDBUpdateAction action);
    void AfterJournalDelete(
        int actDate, int startTime, const TKeptJournal& kept, const TSids& sids, TDBUpdateAction action);
    void AfterExpenseWrite(int refreshDay, const TSyncPayload& cmd, TDBUpdateAction action);

    // Received changes (journal_receive.cpp).
    QString JournalAsText(int persId, int actDate, int startTime, int endTime, int costId, int catId,
        const QString& text, const QString& pattern, const QString& origin);
    void RefreshAfterReceive(bool journal, int actDate, TDBUpdateAction action);

    TDatabase& fDb;
    IAuditTrail& fAudit;
    ISidLookup& fSids;
    ISyncOutbox* fOutbox;
    IMainWindow* fMainWindow;
    IDelayedGUIUpdate* fDelayed;
    const IClock& fClock;

    int fRangeStartDate = 0;
    int fRangeEndDate = 0;
    bool fJournalAll = true;
    int fJournalPers = -1;
    bool fSpesenAll = true;
    int fSpesenPers = -1;
    bool fOrderSet = false; // until SetOrder, each list keeps its own default order
    bool fOrderDir = true;
    TOrderTyp fOrderTyp = otDate;
    bool fIndustrial = false;

    std::vector<TJournalRow> fJournal;
    std::vector<TExpenseRow> fExpenses;
    int fJournalPos = -1;
    int fSpesenPos = -1;
};

// True when an entry of that day may no longer be changed by a user whose
// old entries are locked: it lies in an earlier month and more than seven
// days back.
bool IsBlockedOldEntry(int date, int today);

} // namespace hl
