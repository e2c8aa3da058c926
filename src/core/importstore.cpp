#include "core/importstore.h"

#include "core/costtree.h"
#include "core/db.h"
#include "core/journal.h"
#include "core/mainwindowif.h"
#include "core/masterdata.h"
#include "core/md_common.h"

#include <sqlite3.h>

#include <algorithm>

namespace hl {

namespace {
// The journal store's rule: half-open ranges overlap, or one holds the other.
bool Collides(int s, int e, int S, int E) { return (E > s && E <= e) || (S >= s && S < e) || (S <= s && E >= e); }
int EndOf(int end) { return end == 0 ? kUnitsPerDay : end; }
} // namespace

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

std::vector<TImportStore::TDayRow>& TImportStore::DayRows(int date, int pers)
{
    const int changes = sqlite3_total_changes(fDb.handle());
    if (changes != fKnownChanges) {
        fDays.clear();
        fKnownChanges = changes;
    }
    const quint64 key = (quint64(quint32(date)) << 32) | quint32(pers);
    auto it = fDays.find(key);
    if (it != fDays.end())
        return *it;
    std::vector<TDayRow> rows;
    const auto st = fDb.cached(QStringLiteral(
        "SELECT StartTime, EndTime, CostId, Text, CatId FROM Journal WHERE (ActDate = ?) AND (PersId = ?)"));
    st->bind(1, date).bind(2, pers);
    while (st->step())
        rows.push_back({ st->integer(0), EndOf(st->integer(1)), st->integer(2), st->isNull(4) ? -1 : st->integer(4),
            st->text(3) });
    std::sort(rows.begin(), rows.end(), [](const TDayRow& a, const TDayRow& b) { return a.Start < b.Start; });
    return *fDays.insert(key, std::move(rows));
}

void TImportStore::KeepRow(int date, int pers, int start, int end, int cost, const QString& text, int cat)
{
    fKnownChanges = sqlite3_total_changes(fDb.handle());
    std::vector<TDayRow>& rows = DayRows(date, pers);
    auto it = std::lower_bound(
        rows.begin(), rows.end(), start, [](const TDayRow& r, int s) { return r.Start < s; });
    const TDayRow row{ start, EndOf(end), cost, cat, text };
    if (it != rows.end() && it->Start == start)
        *it = row;
    else
        rows.insert(it, row);
}

int TImportStore::SearchJournal2(int date, int start, int end, int pers, int cost, const QString& text, int cat)
{
    const int E = EndOf(end);
    for (const TDayRow& r : DayRows(date, pers)) {
        if (!Collides(r.Start, r.End, start, E))
            continue;
        if (r.Start != start)
            return 1;
        if (r.End != E)
            return 3;
        return r.Cost == cost && r.Text == text && r.Cat == cat ? -1 : 2;
    }
    return 0;
}

bool TImportStore::OverlapsOther(int date, int start, int end, int pers, int ignoreStart)
{
    const int E = EndOf(end);
    for (const TDayRow& r : DayRows(date, pers))
        if (r.Start != ignoreStart && Collides(r.Start, r.End, start, E))
            return true;
    return false;
}

void TImportStore::InsertJournal(int pers, int cost, int date, int start, int end, const QString& text, int cat)
{
    Begin();
    DayRows(date, pers);
    fJournal.InsertInJournal(pers, cost, date, start, end, text, fOrigin, cat, uaCloudSynch);
    KeepRow(date, pers, start, end, cost, text, cat);
}

void TImportStore::ReplaceJournal(int pers, int cost, int date, int start, int end, const QString& text, int cat)
{
    Begin();
    DayRows(date, pers);
    fJournal.ReplaceInJournal(pers, date, start, pers, cost, date, start, end, text, fOrigin, cat, uaCloudSynch);
    KeepRow(date, pers, start, end, cost, text, cat);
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
