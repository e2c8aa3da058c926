// The search itself: one query over the date range (and the person), each
// row tested against the criteria, the hits kept with their texts.

#include "desktop/dialogs/formsearch.h"

#include "core/datastores.h"
#include "core/encodings.h"
#include "core/journal_texts.h"
#include "core/searchqueries.h"
#include "desktop/views/framesearch.h"
#include "desktop/views/journalgrids.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTableView>
#include <QTimer>

namespace hl {

void TFormSearch::Search()
{
    // Ignored while a search is already running, since ReadHits lets events through, and before
    // Prepare has run.
    if (fSearching || !fPrepared)
        return;
    fStop = false;
    fPanelNoEntry->hide();
    fProgress->setValue(0);
    fProgress->show();
    // Browser is cleared between BeginReset and EndReset so the grid never reads rows from a
    // vector that is being emptied.
    fModel->BeginReset();
    Browser.clear();
    fModel->EndReset();
    TSearchRowFilter filter(fContext.Stores.CostTree(), fFrame->Criteria());
    SetSearching(true);

    std::vector<TSearchHit> hits;
    std::int64_t total = 0;
    // ReadHits runs the event loop, which may destroy the dialog. The guard is then null, and
    // nothing of this object may be touched.
    const QPointer<TFormSearch> alive(this);
    const bool done = ReadHits(filter, hits, total);
    if (!alive)
        return;
    SetSearching(false);
    // A stopped search leaves the grid empty and shows neither the no-entry panel nor totals.
    if (!done)
        return;
    if (hits.empty()) {
        CollapseResults();
        fPanelNoEntry->show();
        return;
    }
    fModel->BeginReset();
    Browser = std::move(hits);
    fModel->EndReset();
    ExpandResults();
    ShowTotals(total);
}

// Reads every row of the date range (and person), keeps those the filter accepts, and sums their
// amount or time into total. Returns false when the user stopped or the dialog was destroyed; hits
// and total then stay partial.
bool TFormSearch::ReadHits(TSearchRowFilter& filter, std::vector<TSearchHit>& hits, std::int64_t& total)
{
    TDataStores& stores = fContext.Stores;
    const bool industrial = stores.DataMain().UseIndustrieMinutes;
    const TSearchCriteria& c = filter.Criteria();
    TSearchReader reader(stores.DataMain().Db(), ExpenseMode, c.FromDay, c.ToDay,
        c.PersId >= 0 ? std::optional<int>(c.PersId) : std::nullopt);
    // The maximum is kept at 1 or more so that an empty range still gives the bar a nonzero range.
    fProgress->setMaximum(qMax(1, reader.Count()));
    const QPointer<TFormSearch> alive(this);
    // Kept at 1 or more so the modulo below never divides by zero. With 256, events are processed
    // after rows 256, 512 and so on.
    const int batch = qMax(1, fDeps.RowsPerBatch);
    int read = 0;
    TSearchRecord row;
    while (reader.Next(row)) {
        ++read;
        if (filter.Keep(row.CostId, row.CatId, row.Text)) {
            TSearchHit h;
            static_cast<TSearchRecord&>(h) = row;
            if (ExpenseMode) {
                h.Value = AmountToStr(h.Amount);
                total += h.Amount;
            } else {
                // Only the five characters from position 4 of the formatted time are shown; total
                // adds the raw value.
                h.Value = Time100MinToStr(industrial, h.Time100Min).mid(4, 5);
                total += h.Time100Min;
            }
            h.DateText = jr::DateToStr(h.ActDate);
            h.Path = filter.FullPath(h.CostId);
            h.Remark = BlankControlChars(h.Text);
            // CatShort stays empty for category 0, for negative ids and for ids above WorkMax.
            if (h.CatId > 0 && h.CatId <= fFrame->WorkMax)
                h.CatShort = fFrame->WorkText.at(h.CatId);
            hits.push_back(std::move(h));
        }
        if (read % batch == 0) {
            // Clamped to the maximum set from the reader's Count.
            fProgress->setValue(qMin(read, fProgress->maximum()));
            // The window stays alive while a long search runs; every control
            // that could start another one is disabled meanwhile.
            QCoreApplication::processEvents();
            if (!alive || fStop)
                return false;
        }
    }
    fProgress->setValue(fProgress->maximum());
    return !fStop;
}

// Builds the status text from the row count and the summed total. For example, 3 hits give
// TotalAmount or TotalTime filled with 3 and the formatted sum, while 1 hit gives OneAmount or
// OneTime with the sum only.
void TFormSearch::ShowTotals(std::int64_t total)
{
    const int rows = static_cast<int>(Browser.size());
    const bool industrial = fContext.Stores.DataMain().UseIndustrieMinutes;
    namespace T = formsearchtexts;
    const QString sum = ExpenseMode ? AmountToStr(total) : Time100MinToStr(industrial, total).trimmed();
    if (rows == 1)
        fTotalsText = (ExpenseMode ? T::OneAmount : T::OneTime).arg(sum);
    else
        fTotalsText = (ExpenseMode ? T::TotalAmount : T::TotalTime).arg(rows).arg(sum);
    // While the status timer runs, the label is left alone; the text is still kept in fTotalsText.
    if (!fTimerStatus->isActive())
        fStatusText->setText(fTotalsText);
}

} // namespace hl
