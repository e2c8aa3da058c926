// What the order rule keeps per unsent change: a million (and five million)
// journal lines of an import, each of a record of its own, noted as the
// engine notes the Sync rows it is told of (TChangeOrder::NoteLocal), with
// person SIDs and document ids of the lengths the program makes. Reports the
// growth of the peak resident memory while they are noted (peak_rss_mb, and
// per change bytes_per_change) and the time per change. The changes are made
// in slices outside the timing, so that only what the order rule keeps grows.

#include "cloud/helpers.h"
#include "core/syncorder.h"
#include "core/syncpayload.h"
#include "support/benchdb.h"
#include "support/importrun.h"

#include <vector>

namespace hl::bench {
namespace {

    constexpr int kPersons = 20;
    constexpr int kSlotsPerDay = 14;
    constexpr int kSlice = 10'000;

    // Person SIDs as the program makes them.
    const QStringList& PersonSIDs()
    {
        static const QStringList sids = [] {
            QStringList s;
            for (int p = 0; p < kPersons; ++p)
                s << TFirebaseHelpers::CreateAutoID();
            return s;
        }();
        return sids;
    }

    // The change of line i: its own person, day and half hour, with a document
    // id of the service's length.
    TSyncPayload Line(int i)
    {
        const int pers = (i / kSlotsPerDay) % kPersons;
        const int day = 47000 + i / (kSlotsPerDay * kPersons);
        const int start = 70000 + (i % kSlotsPerDay) * 5000;
        TSyncPayload p = SyncCmd::DoJournal({ .PersSID = PersonSIDs()[pers],
            .CostSID = QStringLiteral("Jx6Yd0rB3mQw8ZtLk2Vn"),
            .ActDate = day,
            .StartTime = start,
            .EndTime = start + 5000 });
        p.DocID = QStringLiteral("-OabcdeF%1").arg(i, 16, 10, QLatin1Char('0'));
        p.OutboxNo = i + 1;
        return p;
    }

    void Slice(std::vector<TSyncPayload>& slice, int from, int count)
    {
        slice.clear();
        for (int i = from; i < from + count; ++i)
            slice.push_back(Line(i));
    }

    void BM_NoteLocal(benchmark::State& state)
    {
        const int changes = static_cast<int>(state.range(0));
        std::vector<TSyncPayload> slice;
        slice.reserve(kSlice);
        for (auto _ : state) {
            state.PauseTiming();
            Slice(slice, 0, std::min(kSlice, changes));
            ResetPeakRss();
            const double before = PeakRssMb();
            {
                TChangeOrder order;
                state.ResumeTiming();
                for (int from = 0; from < changes; from += kSlice) {
                    if (from > 0) {
                        state.PauseTiming();
                        Slice(slice, from, std::min(kSlice, changes - from));
                        state.ResumeTiming();
                    }
                    for (const TSyncPayload& p : slice)
                        order.NoteLocal(p);
                }
                state.PauseTiming();
                const double grown = PeakRssMb() - before;
                state.counters["peak_rss_mb"] = grown;
                state.counters["bytes_per_change"] = grown * 1024 * 1024 / changes;
                if (order.PendingCount() != changes)
                    state.SkipWithError("not every change is pending");
            }
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * changes);
    }
    BENCHMARK(BM_NoteLocal)
        ->Arg(1'000'000)
        ->Arg(5'000'000)
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();

} // namespace
} // namespace hl::bench

int main(int argc, char** argv) { return hl::bench::BenchMain(argc, argv); }
