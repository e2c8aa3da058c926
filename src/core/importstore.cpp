#include "core/importstore.h"

#include "core/costtree.h"
#include "core/db.h"
#include "core/journal.h"
#include "core/journal_texts.h"
#include "core/mainwindowif.h"
#include "core/masterwriter.h"
#include "core/md_common.h"

#include <sqlite3.h>

#include <algorithm>
#include <span>
#include <utility>

namespace hl {

namespace {
    // The journal store's rule: half-open ranges overlap, or one holds the other.
    bool Collides(int s, int e, int S, int E) { return (E > s && E <= e) || (S >= s && S < e) || (S <= s && E >= e); }
    int EndOf(int end) { return end == 0 ? kUnitsPerDay : end; }

    // The clock is read once for this many audit entries: reading the local time
    // costs more than writing the entry.
    constexpr int kStampUses = 256;

    // A record the user had created could not be written: the line fails as a
    // database write does.
    [[noreturn]] void NotCreated(const char* what, const QString& name)
    {
        throw EDatabaseError(QStringLiteral("The %1 \"%2\" could not be created").arg(QLatin1String(what), name));
    }

    // Days of persons whose rows are kept for the checks of later lines; past
    // this many the ones read are dropped, so a long file needs no more memory
    // than a short one (lines mostly come in order of days, which are then read
    // again seldom).
    constexpr qsizetype kKeptDays = 4096;

    // The name as the program shows it: first and last name joined by a blank,
    // without the blank of a missing one. Files exported write that blank.
    QString PersKey(const QString& name) { return name.trimmed().toLower(); }
} // namespace

TImportStore::TImportStore(TMasterDataContext& ctx, TJournalStore& journal, TMasterWriter& md, TCostTree& tree,
    const QString& origin, IMainWindow* mainWindow, IMasterDataViews* views)
    : TImportStore(ctx.Db, journal, md, tree, origin, mainWindow, views)
{
    fCtx = &ctx;
    // The audit text's literal pieces around its six values.
    const QString format = QString::fromLatin1(jr::kMsgJournalEntry);
    qsizetype from = 0;
    for (int n = 1; n <= 6; ++n) {
        const qsizetype at = format.indexOf(QLatin1Char('%') + QString::number(n), from);
        fEntryPieces[n - 1] = format.mid(from, at - from);
        from = at + 2;
    }
    fEntryPieces[6] = format.mid(from);
}

TImportStore::TImportStore(TDatabase& db, TJournalStore& journal, TMasterWriter& md, TCostTree& tree,
    const QString& origin, IMainWindow* mainWindow, IMasterDataViews* views)
    : fDb(db)
    , fJournal(journal)
    , fMd(md)
    , fTree(tree)
    , fOrigin(origin)
    , fMainWindow(mainWindow)
    , fViews(views)
{
    LoadPersons();
    LoadCosts();
    TStatement st(fDb, QStringLiteral("SELECT CatId, ShortText FROM Cat"));
    while (st.step())
        fCats.insert(st.text(1), st.integer(0));
}

TImportStore::~TImportStore()
{
    // Left open by an error: rolled back, and what it would have sent goes too.
    EndBulk(ISyncOutbox::TBulkEnd::Rollback);
    fTx.reset();
    DropPending();
}

void TImportStore::LoadPersons()
{
    fPers.clear();
    fLastPersId = -1;
    TStatement st(fDb, QStringLiteral("SELECT PersId, FirstName, LastName FROM Pers ORDER BY PersId DESC"));
    // Descending, so that of two equal names the lower id wins as in a scan.
    while (st.step())
        fPers.insert(PersKey(st.text(1) + QLatin1Char(' ') + st.text(2)), st.integer(0));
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

int TImportStore::FindPers(const QString& name)
{
    // Lines come in runs of one person: the last answer is asked for first.
    if (fLastPersId >= 0 && name == fLastPersName)
        return fLastPersId;
    const int id = fPers.value(PersKey(name), -1);
    fLastPersName = name;
    fLastPersId = id;
    return id;
}
int TImportStore::FindCost(const QString& path) { return fCosts.value(path, -1); }
int TImportStore::FindCat(const QString& shortText) { return fCats.value(shortText, -1); }

void TImportStore::CheckOpen() const
{
    // SQLite ends the transaction itself after some errors (a full disk): a
    // write now would commit on its own.
    if (fTx && !fDb.inTransaction())
        throw EDatabaseError(QStringLiteral("The database ended the import's transaction"));
}

void TImportStore::Begin()
{
    CheckOpen();
    if (fTx)
        return;
    fTx = std::make_unique<TTransaction>(fDb);
    fStampUses = 0;
    // The outbox keeps only the rows of the lines' commands (and of the
    // journal store's own writes, replacements and expenses) and hands them
    // on after the commit, so memory does not grow with the file.
    if (fCtx && fCtx->Outbox) {
        fBulkOutbox = fCtx->Outbox;
        fBulkOutbox->BeginBulk();
    }
}

void TImportStore::DropPending()
{
    fRows.clear();
    fAudits.clear();
    EndBulk(ISyncOutbox::TBulkEnd::Rollback);
}

void TImportStore::EndBulk(ISyncOutbox::TBulkEnd end)
{
    if (ISyncOutbox* outbox = std::exchange(fBulkOutbox, nullptr))
        outbox->EndBulk(end);
}

void TImportStore::Commit()
{
    if (!fTx)
        return;
    Flush();
    CheckOpen();
    // The outbox rows commit with the lines; the engine gets them after it.
    EndBulk(ISyncOutbox::TBulkEnd::Commit);
    if (BeforeCommit) {
        BeforeCommit();
        CheckOpen();
    }
    fTx->commit();
    fTx.reset();
    DropPending();
}

// The records below are written outside the lines' transaction (a question
// came first), so they are stored and sent before the entries referring to
// them.

int TImportStore::CreatePers(const QString& name)
{
    Commit();
    QString firstName;
    QString lastName;
    TMasterWriter::SplitPersName(name, firstName, lastName);
    const int id = fMd.GetFreePersId();
    if (!fMd.InsertOrUpdatePersonel(fMd.GenerateSID(), firstName, lastName, QLatin1String(""), QString(), QString(), 0,
            0.0, 0, id, fOrigin, uaCloudSynch))
        NotCreated("collaborator", name);
    // The maps name the new person in the audit entries of later lines.
    fMd.SetPersOrder();
    LoadPersons();
    fPersNames.remove(id);
    return id;
}

int TImportStore::CreateCost(const QString& path)
{
    Commit();
    // Creates the missing folders (written and sent as the tree editor's) and
    // the row; the editor's write then records and sends the cost centre.
    const int id = fMd.InsertNewCost(path, false);
    TStatement st(fDb, QStringLiteral("SELECT SyncID, CostName, GroupID FROM Cost WHERE CostId = ?"));
    st.bind(1, id);
    if (!st.step()
        || !fMd.InsertOrUpdateCost(
            st.text(0), st.text(1), 0, 0, id, st.integer(2), QString(), fOrigin, true, false, uaCloudSynch))
        NotCreated("cost center", path);
    fCostsCreated = true;
    fCosts.insert(path, id);
    fCostNames.remove(id);
    return id;
}

int TImportStore::CreateCat(const QString& shortText, const QString& catText)
{
    Commit();
    const int id = fMd.GetFreeCatId();
    if (!fMd.InsertOrUpdateCat(fMd.GenerateSID(), catText, shortText, id, fOrigin, uaCloudSynch))
        NotCreated("category", shortText);
    fCatsCreated = true;
    fCats.insert(shortText, id);
    return id;
}

std::vector<TImportStore::TDayRow>& TImportStore::DayRows(int date, int pers)
{
    if (sqlite3_total_changes(fDb.handle()) != fKnownChanges) {
        // Rows still held back were checked against what was read: they go
        // to the file before it is read again.
        Flush();
        const int changes = sqlite3_total_changes(fDb.handle());
        fDays.clear();
        fLastDay = nullptr;
        fPersNames.clear();
        fCostNames.clear();
        fKnownChanges = changes;
    }
    // A line is checked, written and kept against the same day: asked for
    // three times in a row.
    const quint64 key = (quint64(quint32(date)) << 32) | quint32(pers);
    if (fLastDay && fLastDayKey == key)
        return *fLastDay;
    auto it = fDays.find(key);
    if (it != fDays.end()) {
        fLastDayKey = key;
        fLastDay = &*it;
        return *it;
    }
    if (fDays.size() >= kKeptDays) {
        // The rows held back go to the file, from which a dropped day is read again.
        Flush();
        fDays.clear();
    }
    std::vector<TDayRow> rows;
    const auto st = fDb.cached(QStringLiteral(
        "SELECT StartTime, EndTime, CostId, Text, CatId FROM Journal WHERE (ActDate = ?) AND (PersId = ?)"));
    st->bind(1, date).bind(2, pers);
    while (st->step())
        rows.push_back({ st->integer(0), EndOf(st->integer(1)), st->integer(2), st->isNull(4) ? -1 : st->integer(4),
            st->text(3) });
    std::sort(rows.begin(), rows.end(), [](const TDayRow& a, const TDayRow& b) { return a.Start < b.Start; });
    // Inserting moves the kept lists; the one just inserted stays until the next.
    fLastDayKey = key;
    fLastDay = &*fDays.insert(key, std::move(rows));
    return *fLastDay;
}

void TImportStore::KeepRow(int date, int pers, int start, int end, int cost, const QString& text, int cat)
{
    fKnownChanges = sqlite3_total_changes(fDb.handle());
    std::vector<TDayRow>& rows = DayRows(date, pers);
    auto it = std::lower_bound(rows.begin(), rows.end(), start, [](const TDayRow& r, int s) { return r.Start < s; });
    const TDayRow row { start, EndOf(end), cost, cat, text };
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

TImportWrite TImportStore::InsertJournal(int pers, int cost, int date, int start, int end, const QString& text, int cat)
{
    Begin();
    DayRows(date, pers);
    if (fCtx)
        WriteJournal(pers, cost, date, start, end, text, cat);
    else
        fJournal.InsertInJournal(pers, cost, date, start, end, text, fOrigin, cat, uaCloudSynch);
    KeepRow(date, pers, start, end, cost, text, cat);
    return TImportWrite::Inserted;
}

// The journal store's write of a local entry, with what repeats from line to
// line kept for the run.
void TImportStore::WriteJournal(int pers, int cost, int date, int start, int end, const QString& text, int cat)
{
    start %= kUnitsPerDay;
    end = EndOf(end);
    QString persSid;
    QString costSid;
    QString catSid;
    if (fCtx->Outbox) {
        // Raises for an unknown person or cost centre before anything is written.
        persSid = fMd.GetPersonSIDbyID(pers);
        costSid = fMd.GetCostSIDbyID(cost);
        fMd.TryGetCatSIDbyID(cat, catSid);
    }
    const QString* values[6]
        = { &PersName(pers), &CostName(cost), &DateText(date), &TimeText(start), &TimeText(end), &fOrigin };
    QString msg;
    msg.reserve(160);
    for (int n = 0; n < 6; ++n)
        msg.append(fEntryPieces[n]).append(*values[n]);
    msg.append(fEntryPieces[6]);
    fRows.push_back({ pers, cost, date, start, end, cat, text });
    fAudits.push_back({ Stamp(), std::move(msg) });
    if (fCtx->Outbox)
        fCtx->Outbox->SendCommand(SyncCmd::DoJournal({ .PersSID = persSid,
            .CostSID = costSid,
            .CatSID = catSid,
            .ActDate = date,
            .StartTime = start,
            .EndTime = end % kUnitsPerDay,
            .Text = text }));
    if (fRows.size() >= kRowsPerInsert)
        Flush();
}

void TImportStore::Rollback()
{
    fTx.reset();
    DropPending();
    // What was read of the days may hold rows that are gone now.
    fDays.clear();
    fLastDay = nullptr;
    fKnownChanges = -1;
}

void TImportStore::Flush()
{
    if (fRows.empty())
        return;
    CheckOpen();
    std::span<const TRow> rows(fRows);
    while (!rows.empty()) {
        const auto part = rows.first(NextInsertChunk(rows.size()));
        rows = rows.subspan(part.size());
        // The journal store's write of an entry, several rows per statement.
        // OR FAIL: a failure ends the import and rolls its transaction back,
        // so the statement needs no undo journal of its own, which would cost
        // as much again as the rows.
        const auto st = fDb.cached(MultiRowInsert(u"INSERT OR FAIL INTO Journal (PersId, ActDate, StartTime, "
                                                  u"EndTime, Time100Min, Text, CostId, CatId) VALUES",
            u"(?,?,?,?,?,?,?,?)", static_cast<int>(part.size())));
        int i = 0;
        for (const TRow& r : part) {
            st->bind(i + 1, r.Pers)
                .bind(i + 2, r.Date)
                .bind(i + 3, r.Start)
                .bind(i + 4, r.End % kUnitsPerDay)
                .bind(i + 5, r.End - r.Start)
                .bind(i + 6, r.Text)
                .bind(i + 7, r.Cost)
                .bind(i + 8, r.Cat);
            i += 8;
        }
        st->exec();
    }
    fCtx->Audit.AuditTrailMany(TriggerOfAction(uaCloudSynch), iInfo, fAudits);
    fRows.clear();
    fAudits.clear();
    fKnownChanges = sqlite3_total_changes(fDb.handle());
}

TDateTime TImportStore::Stamp()
{
    if (fStampUses <= 0) {
        fStamp = fCtx->Clock.NowDateTime();
        fStampUses = kStampUses;
    }
    --fStampUses;
    return fStamp;
}

namespace {
    template <class Make> const QString& Kept(QHash<int, QString>& cache, int key, Make make)
    {
        auto it = cache.find(key);
        if (it == cache.end())
            it = cache.insert(key, make());
        return *it;
    }
} // namespace

const QString& TImportStore::PersName(int pers)
{
    return Kept(fPersNames, pers, [&] { return fMd.GetPersName(pers); });
}

const QString& TImportStore::CostName(int cost)
{
    return Kept(fCostNames, cost, [&] { return fJournal.CostName(cost); });
}

const QString& TImportStore::DateText(int date)
{
    return Kept(fDateTexts, date, [&] { return jr::DateToStr(date); });
}

const QString& TImportStore::TimeText(int time)
{
    return Kept(fTimeTexts, time, [&] { return jr::TimeToStr(time); });
}

TImportWrite TImportStore::ReplaceJournal(
    int pers, int cost, int date, int start, int end, const QString& text, int cat)
{
    Begin();
    DayRows(date, pers);
    // The journal store reads the file, and its audit entry follows the earlier lines'.
    Flush();
    fJournal.ReplaceInJournal(pers, date, start, pers, cost, date, start, end, text, fOrigin, cat, uaCloudSynch);
    KeepRow(date, pers, start, end, cost, text, cat);
    return TImportWrite::Replaced;
}

TImportWrite TImportStore::InsertExpense(int date, int typ, int pers, int cost, int belegNo, const QString& text,
    int amount, int param1, int param2, double param3, const QString& param4)
{
    Begin();
    Flush();
    // The expense the journal store's write would change: the first one under
    // the key, where older data may hold several (reference number 0 or none).
    bool found = false;
    bool alike = false;
    {
        const auto st = fDb.cached(QStringLiteral(
            "SELECT Typ, Text, Amount, Param1, Param2, Param3, Param4 FROM Expense WHERE (ActDate = ?1) AND "
            "(PersId = ?2) AND (CostId = ?3) AND ((BelegNo = ?4) OR (?4 = 0 AND BelegNo IS NULL)) ORDER BY rowid "
            "LIMIT 1"));
        st->bind(1, date).bind(2, pers).bind(3, cost).bind(4, belegNo);
        found = st->step();
        alike = found && st->integer(0) == typ && st->text(1) == text && st->integer(2) == amount
            && st->integer(3) == param1 && st->integer(4) == param2 && st->real(5) == param3 && st->text(6) == param4;
    }
    // Written again, it would be audited and sent to every installation
    // without changing anything.
    if (alike)
        return TImportWrite::Unchanged;
    fJournal.InsertOrUpdateExpense(
        date, typ, pers, cost, belegNo, text, amount, param1, param2, param3, param4, fOrigin, uaCloudSynch);
    return found ? TImportWrite::Replaced : TImportWrite::Inserted;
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
