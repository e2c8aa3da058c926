// Speed of the journal store on a large journal: half a million entries of 20
// persons over about ten years. Measures the period rows of a month and of a
// year (all persons and one person) and the overlap tests of one person-day,
// and the journal grid over the year: reload, a screenful of cells, select all.

#include "core/journal.h"
#include "core/audit.h"
#include "core/clock.h"
#include "core/db.h"
#include "core/encodings.h"
#include "core/schema.h"
#include "core/sidlookup.h"
#include "desktop/pages/entrygridpage.h"
#include "desktop/views/journalgrids.h"
#include "support/benchdb.h"

#include <QApplication>
#include <QDate>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <stdexcept>

namespace hl {
namespace {

    constexpr int kPersons = bench::kLargeJournalPersons;

    class TNullAudit : public IAuditTrail {
    public:
        void AuditTrail(TAuditTrigger, TAuditImportancy, const QString&, TDateTime) override { }
    };

    class TNoSids : public ISidLookup {
    public:
        QString GetPersonSIDbyID(int) override { throw std::runtime_error("no sids"); }
        bool TryGetPersonSIDbyID(int, QString&) override { return false; }
        int GetPersonIDbySID(const QString&) override { throw std::runtime_error("no sids"); }
        bool TryGetPersonIDbySID(const QString&, int&) override { return false; }
        QString GetCostSIDbyID(int) override { throw std::runtime_error("no sids"); }
        bool TryGetCostSIDbyID(int, QString&) override { return false; }
        int GetCostIDbySID(const QString&) override { throw std::runtime_error("no sids"); }
        bool TryGetCostIDbySID(const QString&, int&) override { return false; }
        QString GetCatSIDbyID(int) override { return {}; }
        bool TryGetCatSIDbyID(int, QString&) override { return false; }
        int GetCatIDbySID(const QString&) override { return -1; }
        bool TryGetCatIDbySID(const QString&, int&) override { return false; }
        QString GetPersName(int) override { return QStringLiteral("-"); }
    };

    // The database is built once per run and shared by every benchmark.
    struct TLargeJournal {
        QTemporaryDir Dir;
        TDatabase Db;
        TNullAudit Audit;
        TNoSids Sids;
        std::unique_ptr<TJournalStore> Store;
        int FirstDay = 0;
        int LastDay = 0;

        TLargeJournal()
        {
            if (!Dir.isValid())
                throw std::runtime_error("no temporary folder");
            Db.open(Dir.filePath(QStringLiteral("Horalog.sdb")), TDatabase::OpenMode::ReadWriteCreate);
            CreateSchema(Db);
            Fill();
            Store
                = std::make_unique<TJournalStore>(Db, Audit, Sids, nullptr, nullptr, nullptr, TSystemClock::Instance());
        }

        void Fill()
        {
            const bench::TLargeJournalSpan span = bench::FillLargeJournal(Db);
            FirstDay = span.FirstDay;
            LastDay = span.LastDay;
        }
    };

    TLargeJournal& Journal()
    {
        static TLargeJournal journal;
        return journal;
    }

    void Period(benchmark::State& state, const QDate& first, const QDate& next, bool allPersons)
    {
        TJournalStore& store = *Journal().Store;
        store.SetJournalFilter(allPersons, 7);
        store.SetSpesenFilter(allPersons, 7);
        for (auto _ : state) {
            store.SetDateRange(DateToDayNo(first), DateToDayNo(next));
            benchmark::DoNotOptimize(store.JournalRows().data());
        }
        state.counters["rows"] = static_cast<double>(store.JournalRows().size());
        state.counters["rows/s"] = benchmark::Counter(
            static_cast<double>(store.JournalRows().size()), benchmark::Counter::kIsIterationInvariantRate);
    }

    void BM_MonthAllPersons(benchmark::State& state) { Period(state, QDate(2021, 6, 1), QDate(2021, 7, 1), true); }
    BENCHMARK(BM_MonthAllPersons)->Unit(benchmark::kMillisecond);

    void BM_MonthOnePerson(benchmark::State& state) { Period(state, QDate(2021, 6, 1), QDate(2021, 7, 1), false); }
    BENCHMARK(BM_MonthOnePerson)->Unit(benchmark::kMillisecond);

    void BM_YearAllPersons(benchmark::State& state) { Period(state, QDate(2021, 1, 1), QDate(2022, 1, 1), true); }
    BENCHMARK(BM_YearAllPersons)->Unit(benchmark::kMillisecond);

    void BM_YearOnePerson(benchmark::State& state) { Period(state, QDate(2021, 1, 1), QDate(2022, 1, 1), false); }
    BENCHMARK(BM_YearOnePerson)->Unit(benchmark::kMillisecond);

    // One overlap test as the editor runs it before saving: a new entry that
    // collides with none of the person's ten entries of that day.
    void BM_SearchJournal(benchmark::State& state)
    {
        TLargeJournal& j = Journal();
        std::mt19937 rnd(11);
        const int span = j.LastDay - j.FirstDay + 1;
        for (auto _ : state) {
            const int day = j.FirstDay + static_cast<int>(rnd() % span);
            const int pers = 1 + static_cast<int>(rnd() % kPersons);
            benchmark::DoNotOptimize(j.Store->SearchJournal(day, 200000, 210000, pers, false));
        }
    }
    BENCHMARK(BM_SearchJournal)->Unit(benchmark::kMicrosecond);

    // The import's classifying test, hitting an existing entry.
    void BM_SearchJournal2(benchmark::State& state)
    {
        TLargeJournal& j = Journal();
        std::mt19937 rnd(12);
        const int span = j.LastDay - j.FirstDay + 1;
        for (auto _ : state) {
            const int day = j.FirstDay + static_cast<int>(rnd() % span);
            const int pers = 1 + static_cast<int>(rnd() % kPersons);
            benchmark::DoNotOptimize(
                j.Store->SearchJournal2(day, 77500, 82500, pers, 1, QStringLiteral("Task 1 of day"), 1));
        }
    }
    BENCHMARK(BM_SearchJournal2)->Unit(benchmark::kMicrosecond);

    // ------------------------------------------------ the journal grid

    // Full paths as the data module gives them, one query per cost centre.
    QString CostPath(int costId)
    {
        TStatement st(Journal().Db, QStringLiteral("SELECT CostName FROM Cost WHERE CostId = ?"));
        st.bind(1, costId);
        return st.step() ? QStringLiteral("Projects/") + st.text(0) : QString();
    }

    // The year's grid: store reload plus model reset, with the cost paths of
    // UseLongCName looked up for the rows' cost centres.
    void BM_YearGridReload(benchmark::State& state)
    {
        TJournalStore& store = *Journal().Store;
        store.SetJournalFilter(true, 7);
        TCostPathCache paths(CostPath);
        TJournalGridModel model(
            store, [] { return true; }, paths);
        for (auto _ : state) {
            store.SetDateRange(DateToDayNo(QDate(2021, 1, 1)), DateToDayNo(QDate(2022, 1, 1)));
            benchmark::DoNotOptimize(model.rowCount());
        }
        state.counters["rows"] = static_cast<double>(model.rowCount());
    }
    BENCHMARK(BM_YearGridReload)->Unit(benchmark::kMillisecond);

    // A screenful (40 rows) of every column's text under UseLongCName.
    void BM_GridScreenful(benchmark::State& state)
    {
        TJournalStore& store = *Journal().Store;
        store.SetJournalFilter(true, 7);
        TCostPathCache paths(CostPath);
        TJournalGridModel model(
            store, [] { return true; }, paths);
        store.SetDateRange(DateToDayNo(QDate(2021, 1, 1)), DateToDayNo(QDate(2022, 1, 1)));
        const int top = model.rowCount() / 2;
        for (auto _ : state) {
            for (int r = top; r < top + 40; ++r)
                for (int c = 0; c < kJournalColumns; ++c)
                    benchmark::DoNotOptimize(model.index(r, c).data());
        }
    }
    BENCHMARK(BM_GridScreenful)->Unit(benchmark::kMicrosecond);

    // "Select all" on the year's grid and the sum of the selected rows.
    class TBenchGridPage : public TEntryGridPage {
    public:
        TBenchGridPage(TJournalStore& store, TGridOrder& order, TCostPathCache& paths)
            : TEntryGridPage(store, order,
                new TJournalGridModel(
                    store, [] { return false; }, paths),
                { jcDate, jcPers, jcCost, jcRemark })
        {
        }

    protected:
        std::int64_t RowValue(int row) const override
        {
            return fStore.JournalRows()[static_cast<size_t>(row)].Time100Min;
        }
        std::pair<QString, QString> SumText(std::int64_t sum) const override
        {
            return { Time100MinToStr(false, sum), QString() };
        }
        void StoreCurrentRow(int row) override { fStore.SetJournalPos(row); }
        int StoreRowCount() const override { return static_cast<int>(fStore.JournalRows().size()); }
        int StoreCurrentRowIndex() const override { return fStore.JournalPos(); }
        void Modify(int) override { }
    };

    void BM_YearSelectAllSum(benchmark::State& state)
    {
        TJournalStore& store = *Journal().Store;
        store.SetJournalFilter(true, 7);
        TGridOrder order;
        TCostPathCache paths(CostPath);
        TBenchGridPage page(store, order, paths);
        store.SetDateRange(DateToDayNo(QDate(2021, 1, 1)), DateToDayNo(QDate(2022, 1, 1)));
        for (auto _ : state) {
            page.UnselectAll();
            page.SelectAll();
            int count = 0;
            benchmark::DoNotOptimize(page.SelectedSum(&count));
        }
    }
    BENCHMARK(BM_YearSelectAllSum)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace hl

// The grid pages are widgets: they need an application object.
int main(int argc, char** argv) { return hl::bench::BenchMain(argc, argv); }
