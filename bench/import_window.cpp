// A million journal lines (20 known persons, one cost centre, no questions)
// through the import window, TFormImport::Start with its log, progress and
// event processing, side by side with the same file through the import's
// store alone. Each run reports the peak resident memory of the process
// during the run (peak_rss_mb, reset before the run) and the lines per
// second. BM_ImportWindowCancel presses Cancel half-way and reports how long
// the window took to stop and roll back (cancel_ms). The import with
// synchronisation on is in import_sync.cpp.

#include "core/costtree.h"
#include "core/importer.h"
#include "core/importstore.h"
#include "support/importrun.h"

#include <QPushButton>

namespace hl::bench {
namespace {

    constexpr int kLines = 1'000'000;

    const QString& LinesFile() { return ImportLinesFile(kLines); }
    std::unique_ptr<TBenchDataMain> Prepared() { return ImportDatabase(); }
    int Written(TBenchDataMain& b) { return JournalRows(b); }

    void BM_ImportStoreOnly(benchmark::State& state)
    {
        const QString& fileName = LinesFile();
        for (auto _ : state) {
            state.PauseTiming();
            auto b = Prepared();
            QFile file(fileName);
            file.open(QIODevice::ReadOnly);
            ResetPeakRss();
            state.ResumeTiming();
            TDataStores& s = *b->Stores;
            TImportStore store(s.Context(), s.Journal(), s.Master(), s.CostTree(), QStringLiteral("bench"));
            TImporter importer(store, b->Prompt, QLocale(QStringLiteral("en_US")), 2026);
            const TImportResult result = importer.Run(fileName, file);
            state.PauseTiming();
            state.counters["peak_rss_mb"] = PeakRssMb();
            const bool complete = result == TImportResult::Done && Written(*b) == kLines;
            b.reset();
            state.ResumeTiming();
            if (!complete)
                state.SkipWithError("import incomplete");
        }
        state.SetItemsProcessed(state.iterations() * kLines);
    }
    BENCHMARK(BM_ImportStoreOnly)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

    void WindowImport(TBenchDataMain& b, const std::function<void(TFormImport&, int)>& progress,
        const std::function<void()>& finished)
    {
        bench::WindowImport(b, LinesFile(), progress, finished);
    }

    void BM_ImportWindow(benchmark::State& state)
    {
        LinesFile();
        for (auto _ : state) {
            state.PauseTiming();
            auto b = Prepared();
            int progressCalls = 0;
            ResetPeakRss();
            state.ResumeTiming();
            WindowImport(
                *b, [&](TFormImport&, int) { ++progressCalls; }, [] {});
            state.PauseTiming();
            state.counters["peak_rss_mb"] = PeakRssMb();
            state.counters["progress_calls"] = progressCalls;
            const bool complete = Written(*b) == kLines;
            b.reset();
            state.ResumeTiming();
            if (!complete)
                state.SkipWithError("import incomplete");
        }
        state.SetItemsProcessed(state.iterations() * kLines);
    }
    BENCHMARK(BM_ImportWindow)->Unit(benchmark::kMillisecond)->Iterations(2)->UseRealTime();

    void BM_ImportWindowCancel(benchmark::State& state)
    {
        LinesFile();
        for (auto _ : state) {
            state.PauseTiming();
            auto b = Prepared();
            QElapsedTimer sinceCancel;
            double cancelMs = -1;
            state.ResumeTiming();
            WindowImport(
                *b,
                [&](TFormImport& form, int percent) {
                    if (percent >= 50 && !sinceCancel.isValid()) {
                        sinceCancel.start();
                        form.findChild<QPushButton*>(QStringLiteral("CancelButton"))->click();
                    }
                },
                [&] { cancelMs = double(sinceCancel.nsecsElapsed()) / 1e6; });
            state.PauseTiming();
            state.counters["cancel_ms"] = cancelMs;
            const bool rolledBack = Written(*b) == 0;
            b.reset();
            state.ResumeTiming();
            if (!rolledBack)
                state.SkipWithError("cancel left lines behind");
        }
    }
    BENCHMARK(BM_ImportWindowCancel)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
} // namespace hl::bench

int main(int argc, char** argv)
{
    // The lines' dates and times are written as the window reads them.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    return hl::bench::BenchMain(argc, argv);
}
