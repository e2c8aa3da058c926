// The search itself: one query over the date range (and the person), each
// row tested against the criteria, the hits kept with their texts.

#include "desktop/dialogs/formsearch.h"

#include "core/datastores.h"
#include "core/db.h"
#include "core/encodings.h"
#include "core/jr_texts.h"
#include "desktop/views/framesearch.h"
#include "desktop/views/journalgrids.h"

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QTableView>
#include <QTimer>

namespace hl {

namespace {
    // Both tables joined with the person, who must exist; the same WHERE for
    // the count and the rows.
    QString Where(bool onePerson)
    {
        return QStringLiteral(" WHERE %1Pers.PersID = T.PersId AND T.ActDate >= ? AND T.ActDate < ?")
            .arg(onePerson ? QStringLiteral("T.PersId = ? AND ") : QString());
    }

    QString JournalSql(bool onePerson)
    {
        return QStringLiteral("SELECT T.PersId, T.ActDate, T.Text, T.CostId, T.CatId, Pers.FirstName, "
                              "Pers.LastName, T.StartTime, T.EndTime, T.Time100Min FROM Journal T, Pers")
            + Where(onePerson) + QStringLiteral(" ORDER BY T.ActDate, T.StartTime, T.PersId");
    }

    QString ExpenseSql(bool onePerson)
    {
        return QStringLiteral("SELECT T.PersId, T.ActDate, T.Text, T.CostId, -1, Pers.FirstName, Pers.LastName, "
                              "T.BelegNo, T.Typ, T.Amount, T.Param1, T.Param2, T.Param3, T.Param4 "
                              "FROM Expense T, Pers")
            + Where(onePerson) + QStringLiteral(" ORDER BY T.ActDate, T.PersId, T.BelegNo");
    }

    void BindRange(TStatement& st, const TSearchCriteria& c)
    {
        int i = 1;
        if (c.PersId >= 0)
            st.bind(i++, c.PersId);
        st.bind(i++, c.FromDay);
        st.bind(i, c.ToDay);
    }
} // namespace

void TFormSearch::Search()
{
    if (fSearching || !fPrepared)
        return;
    fStop = false;
    fPanelNoEntry->hide();
    fProgress->setValue(0);
    fProgress->show();
    fModel->BeginReset();
    Browser.clear();
    fModel->EndReset();
    TSearchRowFilter filter(fContext.Stores.CostTree(), fFrame->Criteria());
    SetSearching(true);

    std::vector<TSearchHit> hits;
    std::int64_t total = 0;
    const QPointer<TFormSearch> alive(this);
    const bool done = ReadHits(filter, hits, total);
    if (!alive)
        return;
    SetSearching(false);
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

bool TFormSearch::ReadHits(TSearchRowFilter& filter, std::vector<TSearchHit>& hits, std::int64_t& total)
{
    TDataStores& stores = fContext.Stores;
    TDatabase& db = stores.DataMain().Db();
    const bool industrial = stores.DataMain().UseIndustrieMinutes;
    const TSearchCriteria& c = filter.Criteria();
    const bool onePerson = c.PersId >= 0;
    const QString table = ExpenseMode ? QStringLiteral("Expense") : QStringLiteral("Journal");
    {
        TStatement count(db, QStringLiteral("SELECT count(*) FROM %1 T, Pers").arg(table) + Where(onePerson));
        BindRange(count, c);
        fProgress->setMaximum(count.step() ? qMax(1, count.integer(0)) : 1);
    }
    TStatement st(db, ExpenseMode ? ExpenseSql(onePerson) : JournalSql(onePerson));
    BindRange(st, c);
    const QPointer<TFormSearch> alive(this);
    const int batch = qMax(1, fDeps.RowsPerBatch);
    int read = 0;
    while (st.step()) {
        ++read;
        const int costId = st.integer(3);
        const int catId = st.isNull(4) ? -1 : st.integer(4);
        const QString text = st.text(2);
        if (filter.Keep(costId, catId, text)) {
            TSearchHit h;
            h.PersId = st.integer(0);
            h.ActDate = st.integer(1);
            h.Text = text;
            h.CostId = costId;
            h.CatId = catId;
            h.FirstName = st.text(5);
            h.LastName = st.text(6);
            if (ExpenseMode) {
                h.BelegNo = st.integer(7);
                h.Typ = st.integer(8);
                h.Amount = st.integer(9);
                h.Param1 = st.integer(10);
                h.Param2 = st.integer(11);
                h.Param3 = st.real(12);
                h.Param4 = st.text(13);
                h.Value = AmountToStr(h.Amount);
                total += h.Amount;
            } else {
                h.StartTime = st.integer(7);
                h.EndTime = st.integer(8);
                const int time = st.integer(9);
                h.Value = Time100MinToStr(industrial, time).mid(4, 5);
                total += time;
            }
            h.DateText = jr::DateToStr(h.ActDate);
            h.Path = filter.FullPath(costId);
            h.Remark = BlankControlChars(text);
            if (catId > 0 && catId <= fFrame->WorkMax)
                h.CatShort = fFrame->WorkText.at(catId);
            hits.push_back(std::move(h));
        }
        if (read % batch == 0) {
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

void TFormSearch::ShowTotals(std::int64_t total)
{
    const int rows = static_cast<int>(Browser.size());
    const bool industrial = fContext.Stores.DataMain().UseIndustrieMinutes;
    fTotalsText = ExpenseMode ? formsearchtexts::TotalAmount.arg(rows).arg(AmountToStr(total))
                              : formsearchtexts::TotalTime.arg(rows).arg(Time100MinToStr(industrial, total).trimmed());
    if (!fTimerStatus->isActive())
        fStatusText->setText(fTotalsText);
}

} // namespace hl
