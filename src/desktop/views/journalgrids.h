#pragma once
// The journal and expense grids' models over the store's rows, the cache of
// cost-centre paths they show under UseLongCName, and the captions of the
// sortable titles.

#include "core/journal.h"
#include "desktop/views/rowgridmodel.h"

#include <QHash>

class QFontMetrics;

namespace hl {

class TCostTree;
class TProgramSettings;

// Full paths of cost centres, looked up once per CostId and kept until the
// tree changes: the grid's data() never queries.
class TCostPathCache {
public:
    explicit TCostPathCache(TCostTree& tree)
        : fTree(tree)
    {
    }
    // Looks up the paths of these cost centres not known yet.
    void Fetch(const std::vector<int>& costIds);
    // The cached path; empty when never fetched.
    QString Path(int costId) const { return fPaths.value(costId); }
    void Clear() { fPaths.clear(); }

private:
    TCostTree& fTree;
    QHash<int, QString> fPaths;
};

enum TJournalColumn : int { jcDate, jcStart, jcEnd, jcTime, jcPers, jcCost, jcCat, jcRemark, kJournalColumns };
enum TExpenseColumn : int { ecDate, ecRef, ecPers, ecCost, ecRemark, ecAmount, ecCalc, kExpenseColumns };

// Every character below code 32 (line breaks, tabs) shown as a blank.
QString BlankControlChars(QString text);

// The caption of the sorted title: padded with blanks so that the arrow
// ("▼" ascending, "▲" descending) stands at the right end of the column.
QString SortCaption(const QString& title, bool ascending, int columnWidth, const QFontMetrics& metrics);

class TJournalGridModel : public TRowGridModel<TJournalRow> {
public:
    TJournalGridModel(TJournalStore& store, const TProgramSettings& settings, TCostPathCache& paths,
        QObject* parent = nullptr);
};

class TExpenseGridModel : public TRowGridModel<TExpenseRow> {
public:
    TExpenseGridModel(TJournalStore& store, const TProgramSettings& settings, TCostPathCache& paths,
        QObject* parent = nullptr);
};

} // namespace hl
