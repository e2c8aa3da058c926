#pragma once
// The import's writes against the database: look-ups hashed for the run
// (persons ignoring case, categories by short text, cost centres by full
// path) and the lines between two questions in one transaction.

#include "core/importer.h"

#include <QHash>

#include <memory>
#include <vector>

namespace hl {

class TDatabase;
class TJournalStore;
class TMasterData;
class TCostTree;
class TTransaction;
class IMainWindow;
class IMasterDataViews;

class TImportStore : public IImportStore {
public:
    TImportStore(TDatabase& db, TJournalStore& journal, TMasterData& md, TCostTree& tree, const QString& origin,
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
    void InsertJournal(int pers, int cost, int date, int start, int end, const QString& text, int cat) override;
    void ReplaceJournal(int pers, int cost, int date, int start, int end, const QString& text, int cat) override;
    void InsertExpense(int date, int typ, int pers, int cost, int belegNo, const QString& text, int amount,
        int param1, int param2, double param3, const QString& param4) override;
    void Commit() override;
    void Finish() override;

private:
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
    void Begin();
    void LoadPersons();
    void LoadCosts();

    TDatabase& fDb;
    TJournalStore& fJournal;
    TMasterData& fMd;
    TCostTree& fTree;
    QString fOrigin;
    IMainWindow* fMainWindow;
    IMasterDataViews* fViews;
    std::unique_ptr<TTransaction> fTx;
    QHash<QString, int> fPers; // lower-case "FirstName LastName"
    QHash<QString, int> fCosts;
    QHash<QString, int> fCats;
    QHash<quint64, std::vector<TDayRow>> fDays;
    int fKnownChanges = -1;
    bool fCostsCreated = false;
    bool fCatsCreated = false;
};

} // namespace hl
