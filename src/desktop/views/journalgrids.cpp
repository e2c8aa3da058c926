/*
 * Builds the journal and expense grid models from column lists whose lambdas turn a store row into
 * cell text. Each model brackets a store reload with BeginReset and EndReset, and fills the path
 * cache in between, so data() only reads cached paths. The cost column shows the cached full path
 * when long names are on and the path is known, otherwise the row's short name. BlankControlChars
 * and SortCaption are shared text helpers for cells and sorted titles.
 */
#include "desktop/views/journalgrids.h"

#include <QFontMetrics>

namespace hl {

namespace {

    constexpr Qt::Alignment kRight = Qt::AlignRight | Qt::AlignVCenter;

    template <typename Row>
    void FetchPaths(const std::vector<Row>& rows, const std::function<bool()>& useLongName, TCostPathCache& paths)
    {
        // With long names off, no lookup is done, and CostText then never reads the cache.
        if (!useLongName())
            return;
        // Ids repeat when rows share a cost centre; Fetch skips the ones already cached.
        std::vector<int> ids;
        ids.reserve(rows.size());
        for (const Row& r : rows)
            ids.push_back(r.CostId);
        paths.Fetch(ids);
    }

    template <typename Row>
    QString CostText(const Row& r, const std::function<bool()>& useLongName, const TCostPathCache& paths)
    {
        // An empty path (never fetched, or empty from the lookup) falls back to the row's short
        // name.
        if (useLongName()) {
            const QString path = paths.Path(r.CostId);
            if (!path.isEmpty())
                return path;
        }
        return r.CostName;
    }

} // namespace

void TCostPathCache::Fetch(const std::vector<int>& costIds)
{
    // Each id is looked up at most once until Clear, including repeats within one list, since the
    // first insert makes contains() true.
    for (int id : costIds)
        if (!fPaths.contains(id))
            fPaths.insert(id, fLookup(id));
}

// Takes the text by value and blanks the copy; only codes 0 to 31 are replaced, and the text's
// length stays the same.
QString BlankControlChars(QString text)
{
    for (QChar& c : text)
        if (c.unicode() < 32)
            c = QLatin1Char(' ');
    return text;
}

QString SortCaption(const QString& title, bool ascending, int columnWidth, const QFontMetrics& metrics)
{
    const QString arrow = ascending ? QStringLiteral("\u25BC") : QStringLiteral("\u25B2");
    // The header draws its text inside a margin on either side.
    const int room = columnWidth - 12;
    QString caption = title + QLatin1Char(' ');
    // Blanks are added while one more still fits. Say "Date " is 34 px, a blank 4 px and the arrow
    // 10 px: blanks are added up to 78 px, and the result is 88 px. A title already too wide still
    // gets one blank and the arrow.
    while (metrics.horizontalAdvance(caption + QLatin1Char(' ') + arrow) <= room)
        caption += QLatin1Char(' ');
    return caption + arrow;
}

// The cost column captures the path cache by reference, so the cache must outlive this model.
TJournalGridModel::TJournalGridModel(
    TJournalStore& store, std::function<bool()> useLongName, TCostPathCache& paths, QObject* parent)
    : TRowGridModel<TJournalRow>([&store]() -> const std::vector<TJournalRow>& { return store.JournalRows(); },
        {
            { QStringLiteral("Date"), [](const TJournalRow& r) { return r.ActDateAsStr; } },
            { QStringLiteral("Start"), [](const TJournalRow& r) { return r.StartTimeAsStr; } },
            { QStringLiteral("End"), [](const TJournalRow& r) { return r.EndTimeAsStr; } },
            { QStringLiteral("Time"), [](const TJournalRow& r) { return r.Calc; }, kRight },
            { QStringLiteral("Personnel"), [](const TJournalRow& r) { return r.PersName; } },
            { QStringLiteral("Cost Center"),
                [useLongName, &paths](const TJournalRow& r) { return CostText(r, useLongName, paths); } },
            { QStringLiteral("Cat."), [](const TJournalRow& r) { return r.ShortText; } },
            { QStringLiteral("Remark"), [](const TJournalRow& r) { return BlankControlChars(r.Text); } },
        },
        parent)
{
    // Exports find the duration column by this field name under kGridFieldNameRole.
    SetFieldName(jcTime, QStringLiteral("Calc"));
    QObject::connect(&store, &TJournalStore::JournalAboutToReload, this, [this] { BeginReset(); });
    // The paths are fetched before EndReset so that the views repaint after the reset with every
    // path already cached.
    QObject::connect(&store, &TJournalStore::JournalReloaded, this, [this, &store, useLongName, &paths] {
        FetchPaths(store.JournalRows(), useLongName, paths);
        EndReset();
    });
}

// Same reload pattern as the journal model, on the expense signals; no column gets a field name
// here.
TExpenseGridModel::TExpenseGridModel(
    TJournalStore& store, std::function<bool()> useLongName, TCostPathCache& paths, QObject* parent)
    : TRowGridModel<TExpenseRow>([&store]() -> const std::vector<TExpenseRow>& { return store.ExpenseRows(); },
        {
            { QStringLiteral("Date"), [](const TExpenseRow& r) { return r.ActDateAsStr; } },
            { QStringLiteral("Ref."), [](const TExpenseRow& r) { return r.BelegNoPlus; }, kRight },
            { QStringLiteral("Personnel"), [](const TExpenseRow& r) { return r.FullName; } },
            { QStringLiteral("Cost Center"),
                [useLongName, &paths](const TExpenseRow& r) { return CostText(r, useLongName, paths); } },
            { QStringLiteral("Remark"), [](const TExpenseRow& r) { return BlankControlChars(r.Text); } },
            { QStringLiteral("Amount"), [](const TExpenseRow& r) { return r.AmountAsStr; }, kRight },
            { QStringLiteral("Calculation"), [](const TExpenseRow& r) { return r.Calculation; } },
        },
        parent)
{
    QObject::connect(&store, &TJournalStore::SpesenAboutToReload, this, [this] { BeginReset(); });
    QObject::connect(&store, &TJournalStore::SpesenReloaded, this, [this, &store, useLongName, &paths] {
        FetchPaths(store.ExpenseRows(), useLongName, paths);
        EndReset();
    });
}

} // namespace hl
