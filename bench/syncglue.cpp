// What synchronisation adds to a local journal write: the entry, its audit
// entry and, with synchronisation active, the outbox row in the Sync table
// (and its removal once the cloud has committed the change). 2,000 new
// entries per run on a demo database on disk, sqlite3 in autocommit.
// BM_OutboxRows: the outbox rows of an import's lines (25,600 per run, in one
// transaction), written one at a time (0) or many to a statement (1).

#include "core/syncglue.h"
#include "core/datastores.h"
#include "core/db.h"
#include "core/prompt.h"
#include "core/syncengine.h"
#include "core/syncstore.h"
#include "platform/inifile.h"
#include "service/dbcreate.h"
#include "support/benchdb.h"
#include "support/fakeengine.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <vector>

namespace hl {
namespace {

    constexpr int kWrites = 2000;

    enum class TMode { NoSync, SyncActive, SyncCommitted };

    struct TDemo : bench::TBenchDataMain {
        std::unique_ptr<TSyncGlue> Glue;

        explicit TDemo(TMode mode)
            : TBenchDataMain(QDateTime(QDate(2026, 3, 18), QTime(9, 0)),
                [](TIniFile& ini) { ini.WriteString(QStringLiteral("AccountID"), QStringLiteral("bench")); })
        {
            if (mode == TMode::NoSync)
                return;
            TSyncGlueDeps deps;
            // The tests' scripted engine: it keeps every command, or reports
            // each committed at once.
            deps.EngineFactory = [mode](const TSyncEngineParams& params) -> std::unique_ptr<ISyncEngine> {
                auto e = std::make_unique<test::TFakeEngine>(params);
                e->ConfirmAtOnce = mode == TMode::SyncCommitted;
                return e;
            };
            Glue = std::make_unique<TSyncGlue>(*DM, *Stores, deps);
            Glue->StartCloudSync(QStringLiteral("bench@example.org"), QStringLiteral("pw"));
            if (!Glue->IsCloudSynchActive())
                throw std::runtime_error("no engine");
        }
    };

    void BM_JournalWrite(benchmark::State& state)
    {
        const auto mode = static_cast<TMode>(state.range(0));
        for (auto _ : state) {
            state.PauseTiming();
            TDemo demo(mode);
            TMasterData& md = demo.Stores->Master();
            const int pers = md.PersIdTab().at(1);
            const int cost = md.CostSID().firstKey();
            const int day = demo.DM->Clock().Today() + 400;
            state.ResumeTiming();
            for (int i = 0; i < kWrites; ++i) {
                // Ten-minute entries of one person over consecutive days.
                const int d = day + i / 100;
                const int start = (i % 100) * 1000;
                if (!demo.Stores->Journal().InsertInJournal(pers, cost, d, start, start + 1000, QStringLiteral("bench"),
                        QStringLiteral("bench"), -1, uaCloudSynch))
                    state.SkipWithError("write refused");
            }
            state.PauseTiming();
            demo.Glue.reset();
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * kWrites);
    }
    BENCHMARK(BM_JournalWrite)
        ->Arg(static_cast<int>(TMode::NoSync))
        ->Arg(static_cast<int>(TMode::SyncActive))
        ->Arg(static_cast<int>(TMode::SyncCommitted))
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);

    void BM_OutboxRows(benchmark::State& state)
    {
        constexpr int kRows = 25'600;
        TDemo demo(TMode::NoSync);
        std::vector<TSyncPayload> rows;
        rows.reserve(kRows);
        for (int i = 0; i < kRows; ++i) {
            TSyncPayload p = SyncCmd::DoJournal({ .PersSID = QStringLiteral("P0000000000000000000001"),
                .CostSID = QStringLiteral("C0000000000000000000001"),
                .ActDate = 46000 + i / 100,
                .StartTime = (i % 100) * 1000,
                .EndTime = (i % 100) * 1000 + 900,
                .Text = QStringLiteral("Imported line %1").arg(i) });
            p.DocID = QStringLiteral("-Nx0000%1").arg(i, 17, 10, QLatin1Char('0'));
            rows.push_back(std::move(p));
        }
        TSyncTable table(demo.DM->Db());
        for (auto _ : state) {
            auto tr = std::make_unique<TTransaction>(demo.DM->Db());
            if (state.range(0) == 0) {
                for (const TSyncPayload& p : rows)
                    table.AppendSync(p);
            } else {
                table.AppendSyncs(rows);
            }
            state.PauseTiming();
            tr.reset(); // rolled back
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * kRows);
    }
    BENCHMARK(BM_OutboxRows)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace hl

int main(int argc, char** argv) { return hl::bench::BenchMain(argc, argv); }
