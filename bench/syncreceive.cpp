// What receiving costs an installation: 2,000 received journal entries, each
// applied in one commit with the watermark it reaches (the time and the ids of
// the documents of the subscription's margin), on a demo database on disk.
// The argument is the number of ids the watermark carries: none, and as many
// as a busy minute of several installations leaves.

#include "core/syncreceive.h"
#include "core/syncorder.h"
#include "support/benchdb.h"

#include <benchmark/benchmark.h>

namespace hl {
namespace {

    constexpr int kDocuments = 2000;

    void BM_ReceiveJournal(benchmark::State& state)
    {
        const int ids = static_cast<int>(state.range(0));
        for (auto _ : state) {
            state.PauseTiming();
            bench::TBenchDataMain demo;
            TSyncReceiver receiver(*demo.Stores);
            TChangeOrder order;
            TMasterData& md = demo.Stores->Master();
            const QString pers = md.GetPersonSIDbyID(md.PersIdTab().at(1));
            const QString cost = md.CostSID().first();
            const int day = demo.DM->Clock().Today() + 400;
            QStringList margin;
            for (int i = 0; i < ids; ++i)
                margin << QStringLiteral("-Doc%1xxxxxxxxxxxxxxxxxx").arg(i, 4, 10, QLatin1Char('0'));
            QDateTime utc(QDate(2026, 3, 18), QTime(8, 0), Qt::UTC);
            state.ResumeTiming();
            for (int i = 0; i < kDocuments; ++i) {
                const int d = day + i / 100;
                const int start = (i % 100) * 1000;
                const TSyncChange change = TJournalEntry { .PersSID = pers,
                    .CostSID = cost,
                    .ActDate = d,
                    .StartTime = start,
                    .EndTime = start + 1000,
                    .Text = QStringLiteral("received") };
                const QString doc = QStringLiteral("-Rcv%1").arg(i);
                utc = utc.addMSecs(5);
                if (order.Admit(change, { static_cast<double>(i), doc }) != TChangeOrder::TVerdict::Apply)
                    state.SkipWithError("not admitted");
                if (!margin.isEmpty()) {
                    margin.removeFirst();
                    margin << doc;
                }
                bool applied = false;
                receiver.ReceiveInOneCommit(
                    { utc, margin }, [&] { applied = receiver.OnReceived(change, doc, uaGUIDelayed); });
                if (!applied)
                    state.SkipWithError("not applied");
            }
        }
        state.SetItemsProcessed(state.iterations() * kDocuments);
    }
    BENCHMARK(BM_ReceiveJournal)->Arg(0)->Arg(600)->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace hl

int main(int argc, char** argv) { return hl::bench::BenchMain(argc, argv); }
