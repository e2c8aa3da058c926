#include "core/importstore.h"

#include "core/costtree.h"
#include "core/db.h"
#include "core/journal.h"
#include "core/mainwindowif.h"
#include "core/masterdata.h"
#include "core/md_common.h"

namespace hl {

TImportStore::TImportStore(TDatabase& db, TJournalStore& journal, TMasterData& md, TCostTree& tree,
    const QString& origin, IMainWindow* mainWindow, IMasterDataViews* views)
    : fDb(db), fJournal(journal), fMd(md), fTree(tree), fOrigin(origin), fMainWindow(mainWindow), fViews(views)
{
    LoadPersons();
    LoadCosts();
    TStatement st(fDb, QStringLiteral("SELECT CatId, ShortText FROM Cat"));
    while (st.step())
        fCats.insert(st.text(1), st.integer(0));
}

TImportStore::~TImportStore() = default;

void TImportStore::LoadPersons()
{
    fPers.clear();
    TStatement st(fDb, QStringLiteral("SELECT PersId, FirstName, LastName FROM Pers ORDER BY PersId DESC"));
    // Descending, so that of two equal names the lower id wins as in a scan.
    while (st.step())
        fPers.insert((st.text(1) + QLatin1Char(' ') + st.text(2)).toLower(), st.integer(0));
}

void TImportStore::LoadCosts()
{
    fCosts.clear();
    QList<int> ids;
    {
        TStatement st(fDb, QStringLiteral("SELECT CostId FROM Cost ORDER BY CostId DESC"));
        while (st.step())
            ids.append(st.integer(0));
    }
    for (int id : ids)
        fCosts.insert(fTree.GetCostPosFullPath(id), id);
}

int TImportStore::FindPers(const QString& name) { return fPers.value(name.toLower(), -1); }
int TImportStore::FindCost(const QString& path) { return fCosts.value(path, -1); }
int TImportStore::FindCat(const QString& shortText) { return fCats.value(shortText, -1); }

void TImportStore::Begin()
{
    if (!fTx)
        fTx = std::make_unique<TTransaction>(fDb);
}

void TImportStore::Commit()
{
    if (fTx) {
        fTx->commit();
        fTx.reset();
    }
}

int TImportStore::CreatePers(const QString& name)
{
    Commit();
    const int id = fMd.InsertNewPers(name, true);
    // The maps name the new person in the audit entries of later lines.
    fMd.SetPersOrder();
    LoadPersons();
    return id;
}

int TImportStore::CreateCost(const QString& path)
{
    Commit();
    const int id = fMd.InsertNewCost(path, true);
    fCostsCreated = true;
    fCosts.insert(path, id);
    return id;
}

int TImportStore::CreateCat(const QString& shortText, const QString& catText)
{
    Commit();
    const int id = fMd.GetFreeCatId();
    fMd.InsertOrUpdateCat(QString(), catText, shortText, id, fOrigin, uaCloudSynch);
    fCatsCreated = true;
    fCats.insert(shortText, id);
    return id;
}

int TImportStore::SearchJournal2(int date, int start, int end, int pers, int cost, const QString& text, int cat)
{
    return fJournal.SearchJournal2(date, start, end, pers, cost, text, cat);
}

bool TImportStore::OverlapsOther(int date, int start, int end, int pers, int ignoreStart)
{
    return fJournal.SearchJournal(date, start, end, pers, false, ignoreStart);
}

void TImportStore::InsertJournal(int pers, int cost, int date, int start, int end, const QString& text, int cat)
{
    Begin();
    fJournal.InsertInJournal(pers, cost, date, start, end, text, fOrigin, cat, uaCloudSynch);
}

void TImportStore::ReplaceJournal(int pers, int cost, int date, int start, int end, const QString& text, int cat)
{
    Begin();
    fJournal.ReplaceInJournal(pers, date, start, pers, cost, date, start, end, text, fOrigin, cat, uaCloudSynch);
}

void TImportStore::InsertExpense(int date, int typ, int pers, int cost, int belegNo, const QString& text,
    int amount, int param1, int param2, double param3, const QString& param4)
{
    Begin();
    fJournal.InsertOrUpdateExpense(
        date, typ, pers, cost, belegNo, text, amount, param1, param2, param3, param4, fOrigin, uaCloudSynch);
}

void TImportStore::Finish()
{
    Commit();
    fJournal.RefreshJournal();
    fJournal.RefreshSpesen();
    fMd.SetPersOrder();
    if (fCatsCreated)
        fMd.SetCatOrder();
    if (fCostsCreated)
        fMd.SetCostOrder();
    if (fMainWindow) {
        fMainWindow->ReloadCostTree();
        fMainWindow->ActualiseCostPos();
        fMainWindow->ActualisePersPos();
        fMainWindow->RedrawCalendarViews();
    }
    if (fViews) {
        fViews->RefreshJournalEditorCats();
        fViews->RefreshJournalEditorCosts();
    }
}

} // namespace hl
