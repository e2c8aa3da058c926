#pragma once
// The import's writes against the database: look-ups hashed for the run
// (persons ignoring case, categories by short text, cost centres by full
// path) and the lines between two questions in one transaction. Persons,
// categories and cost centres the user has it create get a sync id and are
// written (and, with synchronisation active, sent) as the editors write
// them, before any entry that refers to them; the entries' sync commands
// follow the commit of their transaction.

#include "core/audit.h"
#include "core/importer.h"
#include "core/syncpayload.h"

#include <QHash>

#include <functional>
#include <memory>
#include <vector>

namespace hl {

class TDatabase;
class TJournalStore;
class TMasterWriter;
class TCostTree;
class TTransaction;
class IMainWindow;
class IMasterDataViews;
struct TMasterDataContext;

class TImportStore : public IImportStore {
public:
    // The data module's context gives the audit trail, the clock and the
    // outbox (null: synchronisation inactive): journal lines are written in
    // batches with statements prepared once.
    TImportStore(TMasterDataContext& ctx, TJournalStore& journal, TMasterWriter& md, TCostTree& tree,
        const QString& origin, IMainWindow* mainWindow = nullptr, IMasterDataViews* views = nullptr);
    // Without the context every entry goes through the journal store's own
    // write, which sends its command at once.
    TImportStore(TDatabase& db, TJournalStore& journal, TMasterWriter& md, TCostTree& tree, const QString& origin,
        IMainWindow* mainWindow = nullptr, IMasterDataViews* views = nullptr);
    ~TImportStore() override;

    int FindPers(const QString& name) override;
    int FindCost(const QString& path) override;
    int FindCat(const QString& shortText) override;
    int CreatePers(const QString& name) override;
    int CreateCost(const QString& path) override;
    int CreateCat(const QString& shortText, const QString& catText) override;
    int SearchJournal2(int date, int start, int end, int pers, int cost, const QString& text, int cat) override;
    bool OverlapsOther(int date, int start, int end, int pers, int ignoreStart) override;
    TImportWrite InsertJournal(int pers, int cost, int date, int start, int end, const QString& text, int cat) override;
    TImportWrite ReplaceJournal(
        int pers, int cost, int date, int start, int end, const QString& text, int cat) override;
    TImportWrite InsertExpense(int date, int typ, int pers, int cost, int belegNo, const QString& text, int amount,
        int param1, int param2, double param3, const QString& param4) override;
    void Flush() override;
    void Commit() override;
    void Rollback() override;
    void Finish() override;

    // Runs once every line is written and before the commit, inside the
    // transaction: the window waits there, answering, for the disk to take
    // the pages written so far, so that the commit itself waits only for
    // its last few.
    std::function<void()> BeforeCommit;

private:
    // A new entry waiting, with the others of its batch, for one statement.
    struct TRow {
        int Pers = 0;
        int Cost = 0;
        int Date = 0;
        int Start = 0;
        int End = 0; // midnight as 240000
        int Cat = -1;
        QString Text;
    };
    struct TDayRow {
        int Start = 0;
        int End = 0; // midnight as 240000
        int Cost = 0;
        int Cat = -1;
        QString Text;
    };
    // A person's rows of one day in start order, read once for the run. A
    // change made on the connection by anyone else (a received change while
    // the dialog processes events) drops what was read.
    std::vector<TDayRow>& DayRows(int date, int pers);
    void KeepRow(int date, int pers, int start, int end, int cost, const QString& text, int cat);
    void CheckOpen() const;
    void Begin();
    void LoadPersons();
    void LoadCosts();
    // One new entry with its audit entry and sync command, written with the
    // batch it completes or at the next flush.
    void WriteJournal(int pers, int cost, int date, int start, int end, const QString& text, int cat);
    const QString& PersName(int pers);
    const QString& CostName(int cost);
    const QString& DateText(int date);
    const QString& TimeText(int time);
    TDateTime Stamp();
    void DropPending();

    // Ends the outbox's bulk mode of the open transaction.
    void EndBulk(ISyncOutbox::TBulkEnd end);

    TMasterDataContext* fCtx = nullptr;
    TDatabase& fDb;
    TJournalStore& fJournal;
    TMasterWriter& fMd;
    TCostTree& fTree;
    QString fOrigin;
    IMainWindow* fMainWindow;
    IMasterDataViews* fViews;
    std::unique_ptr<TTransaction> fTx;
    QHash<QString, int> fPers; // lower-case "FirstName LastName" without outer blanks
    QString fLastPersName;
    int fLastPersId = -1;
    QHash<QString, int> fCosts;
    QHash<QString, int> fCats;
    QHash<quint64, std::vector<TDayRow>> fDays;
    quint64 fLastDayKey = 0;
    std::vector<TDayRow>* fLastDay = nullptr;
    int fKnownChanges = -1;
    // The outbox in bulk mode while the lines' transaction is open.
    ISyncOutbox* fBulkOutbox = nullptr;
    std::vector<TRow> fRows;
    std::vector<TAuditEntry> fAudits;
    QHash<int, QString> fPersNames;
    QHash<int, QString> fCostNames;
    QHash<int, QString> fDateTexts;
    QHash<int, QString> fTimeTexts;
    QString fEntryPieces[7];
    TDateTime fStamp = 0;
    int fStampUses = 0;
    bool fCostsCreated = false;
    bool fCatsCreated = false;
};

} // namespace hl
