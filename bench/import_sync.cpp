// The import of a million journal lines through the import window with
// synchronisation off and on, against an engine that takes every change
// through the real order rule and whose cloud commits each command at once,
// beside the least the same rows cost: the Journal, AuditTrail and Sync rows
// written through the sqlite3 C API alone, one prepared statement each, in
// one transaction on the program's own connection. Each run reports the
// import's own time (import_ms, and the processor time it took,
// import_cpu_ms), the time from its end until the outbox is empty
// (outbox_empty_ms), the peak resident memory of the run (peak_rss_mb) and
// the longest pause of the event loop (longest_gap_ms, a 5 ms timer;
// drain_gap_ms: the longest after the import's end; import_peak_rss_mb: the
// peak at the import's end). On a shared machine the speed of the processor
// itself drifts by half over minutes: compare runs made one after the other.
// BM_ImportWaiting imports 20,000 lines with synchronisation on while 0, 100
// or 1,000 received changes wait for their records.
//
// HL_BENCH_LINES=5000000 runs the first two with that many lines;
// HL_BENCH_CACHE_KIB=n gives the connection a page cache of n KiB instead of
// its own, to compare sizes.

#include "core/db.h"
#include "core/syncglue.h"
#include "core/syncorder.h"
#include "core/syncpayload.h"
#include "core/syncstore.h"
#include "support/importrun.h"
#include "support/orderengine.h"

#include <QCoreApplication>

#include <sqlite3.h>

#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

namespace hl::bench {
namespace {

    constexpr int kWaitingLines = 20'000;

    int Lines()
    {
        const char* lines = std::getenv("HL_BENCH_LINES");
        return lines && std::atoi(lines) > 0 ? std::atoi(lines) : 1'000'000;
    }

    std::unique_ptr<TBenchDataMain> Database(bool sync)
    {
        auto b = ImportDatabase(sync);
        if (const char* kib = std::getenv("HL_BENCH_CACHE_KIB"))
            b->DM->Db().execScript(QStringLiteral("PRAGMA cache_size = -%1").arg(std::atoi(kib)));
        return b;
    }

    // Changes of persons not known here, each of its own entry: they wait in
    // the receiver's list and none is the record of an imported line.
    void AddWaiting(TBenchDataMain& b, int count)
    {
        QList<THeldChange> waiting;
        for (int k = 0; k < count; ++k)
            waiting.append(THeldChange { TJournalEntry({ .PersSID = QStringLiteral("SX%1").arg(k),
                                             .CostSID = QStringLiteral("SC1"),
                                             .ActDate = 40000 + k,
                                             .StartTime = 80000,
                                             .EndTime = 90000,
                                             .Text = QStringLiteral("held") }),
                TChangeVersion { 0, QStringLiteral("W%1").arg(k) } });
        b.DM->Control().WriteControlString(
            QStringLiteral("Synch"), QStringLiteral("Waiting"), HeldChangesToText(waiting), csAll);
    }

    struct TRun {
        double ImportMs = 0;
        double OutboxEmptyMs = 0;
        double LongestGapMs = 0;
        double DrainGapMs = 0;
        double ImportPeakRssMb = 0;
        double ImportCpuMs = 0;
        bool Complete = false;
    };

    // The processor time of the whole process so far: steadier than the
    // wall clock on a shared machine, where both runs lose time to others.
    double CpuMs()
    {
        rusage use {};
        getrusage(RUSAGE_SELF, &use);
        const auto ms = [](const timeval& t) { return double(t.tv_sec) * 1e3 + double(t.tv_usec) / 1e3; };
        return ms(use.ru_utime) + ms(use.ru_stime);
    }

    // One import through the window, with synchronisation on when sync, and
    // then until the outbox is empty.
    TRun ImportRun(TBenchDataMain& b, const QString& fileName, int lines, bool sync)
    {
        TOrderedEngine* engine = nullptr;
        std::unique_ptr<TSyncGlue> glue;
        if (sync) {
            TSyncGlueDeps deps;
            deps.EngineFactory = [&engine](const TSyncEngineParams&) -> std::unique_ptr<ISyncEngine> {
                auto e = std::make_unique<TOrderedEngine>();
                engine = e.get();
                return e;
            };
            glue = std::make_unique<TSyncGlue>(*b.DM, *b.Stores, deps);
            glue->StartCloudSync(QStringLiteral("bench@example.org"), QStringLiteral("pw"));
        }
        TRun run;
        QElapsedTimer timer;
        timer.start();
        TEventLoopGap gap;
        const double cpuBefore = CpuMs();
        WindowImport(b, fileName);
        run.ImportMs = double(timer.nsecsElapsed()) / 1e6;
        run.ImportCpuMs = CpuMs() - cpuBefore;
        run.ImportPeakRssMb = PeakRssMb();
        TEventLoopGap drainGap;
        bool empty = true;
        if (sync) {
            TDatabase& db = b.DM->Db();
            // Counting the rows would read the whole table on every turn.
            const auto anyRow
                = [&db] { return db.scalar(QStringLiteral("SELECT EXISTS (SELECT 1 FROM Sync)"))->toBool(); };
            while (anyRow() && timer.elapsed() < 3600 * 1000)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
            empty = !anyRow() && engine->Confirmed >= lines && engine->Order.PendingCount() == 0;
        }
        run.LongestGapMs = gap.LongestMs();
        run.DrainGapMs = sync ? drainGap.LongestMs() : 0;
        run.OutboxEmptyMs = double(timer.nsecsElapsed()) / 1e6 - run.ImportMs;
        run.Complete = JournalRows(b) == lines && empty;
        if (glue) {
            glue->ClearSyncs();
            glue->StopAndStoreUnsent();
        }
        return run;
    }

    // Each iteration imports the file of so many lines into a new database
    // (prepared first, outside the time) and reports the run's figures.
    void ImportRuns(benchmark::State& state, int lines, bool sync, const std::function<void(TBenchDataMain&)>& prepare)
    {
        const QString& fileName = ImportLinesFile(lines);
        for (auto _ : state) {
            state.PauseTiming();
            auto b = Database(sync);
            if (prepare)
                prepare(*b);
            ResetPeakRss();
            state.ResumeTiming();
            const TRun run = ImportRun(*b, fileName, lines, sync);
            state.PauseTiming();
            state.counters["import_ms"] = run.ImportMs;
            state.counters["import_cpu_ms"] = run.ImportCpuMs;
            state.counters["outbox_empty_ms"] = run.OutboxEmptyMs;
            state.counters["longest_gap_ms"] = run.LongestGapMs;
            if (sync) {
                state.counters["drain_gap_ms"] = run.DrainGapMs;
                state.counters["import_peak_rss_mb"] = run.ImportPeakRssMb;
            }
            state.counters["peak_rss_mb"] = PeakRssMb();
            b.reset();
            state.ResumeTiming();
            if (!run.Complete)
                state.SkipWithError("import or outbox incomplete");
        }
        state.SetItemsProcessed(state.iterations() * lines);
    }

    // Arg 1: synchronisation on, 0: off.
    void BM_ImportSync(benchmark::State& state) { ImportRuns(state, Lines(), state.range(0) != 0, {}); }
    BENCHMARK(BM_ImportSync)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

    void Check(sqlite3* db, int rc)
    {
        if (rc != SQLITE_OK && rc != SQLITE_DONE)
            throw std::runtime_error(sqlite3_errmsg(db));
    }

    // The rows of the import with synchronisation on, without the program.
    void BM_RawFloor(benchmark::State& state)
    {
        const int lines = Lines();
        for (auto _ : state) {
            state.PauseTiming();
            auto b = Database(false);
            sqlite3* db = b->DM->Db().handle();
            ResetPeakRss();
            state.ResumeTiming();
            Check(db, sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr));
            sqlite3_stmt* journal = nullptr;
            sqlite3_stmt* audit = nullptr;
            sqlite3_stmt* sync = nullptr;
            Check(db,
                sqlite3_prepare_v2(db,
                    "INSERT INTO Journal (PersId, ActDate, StartTime, EndTime, Time100Min, Text, CostId, CatId) "
                    "VALUES (?, ?, ?, ?, 5000, 'work', 1, -1)",
                    -1, &journal, nullptr));
            Check(db,
                sqlite3_prepare_v2(db,
                    "INSERT INTO AuditTrail (TimeStamp, Trigger, Importancy, Message) VALUES (?, 1, 0, ?)", -1, &audit,
                    nullptr));
            Check(db,
                sqlite3_prepare_v2(db,
                    "INSERT INTO Sync (SyncID, SyncOp, PersSID, CostSID, CatSID, PI1, PI2, PI3, PI4, PI5, PI6, PS1, "
                    "PS2, PS3, PS4, PS5, PF1) VALUES (?, 0, ?, 'SC1', '', ?, ?, ?, 0, 0, 0, 'work', '', '', '', ?, 0)",
                    -1, &sync, nullptr));
            const int first = DateToDayNo(QDate(2030, 1, 1));
            char text[192];
            char sid[16];
            char doc[16];
            for (int i = 0; i < lines; ++i) {
                const TImportLine l = ImportLine(i);
                const int day = first + i / (kImportSlots * kImportPersons);
                const int start = l.Minutes * 10000 / 60;
                const int end = start + 5000;
                sqlite3_bind_int(journal, 1, l.Pers);
                sqlite3_bind_int(journal, 2, day);
                sqlite3_bind_int(journal, 3, start);
                sqlite3_bind_int(journal, 4, end);
                Check(db, sqlite3_step(journal));
                sqlite3_reset(journal);
                const int n = std::snprintf(text, sizeof text,
                    "Journal entry for P%d Person in Alpha on %d from %d to %d inserted by bench on line %d of the "
                    "file",
                    l.Pers, day, start, end, i);
                sqlite3_bind_double(audit, 1, 46000.5);
                sqlite3_bind_text(audit, 2, text, n, SQLITE_STATIC);
                Check(db, sqlite3_step(audit));
                sqlite3_reset(audit);
                const int s = std::snprintf(sid, sizeof sid, "SP%d", l.Pers);
                const int d = std::snprintf(doc, sizeof doc,
                    "\x17"
                    "D%06d",
                    i + 1);
                sqlite3_bind_int(sync, 1, i + 1);
                sqlite3_bind_text(sync, 2, sid, s, SQLITE_STATIC);
                sqlite3_bind_int(sync, 3, day);
                sqlite3_bind_int(sync, 4, start);
                sqlite3_bind_int(sync, 5, end);
                sqlite3_bind_text(sync, 6, doc, d, SQLITE_STATIC);
                Check(db, sqlite3_step(sync));
                sqlite3_reset(sync);
            }
            sqlite3_finalize(journal);
            sqlite3_finalize(audit);
            sqlite3_finalize(sync);
            Check(db, sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr));
            state.PauseTiming();
            state.counters["peak_rss_mb"] = PeakRssMb();
            const bool complete = JournalRows(*b) == lines;
            b.reset();
            state.ResumeTiming();
            if (!complete)
                state.SkipWithError("rows missing");
        }
        state.SetItemsProcessed(state.iterations() * lines);
    }
    BENCHMARK(BM_RawFloor)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

    // Arg: received changes waiting for their records.
    void BM_ImportWaiting(benchmark::State& state)
    {
        const int waiting = static_cast<int>(state.range(0));
        ImportRuns(state, kWaitingLines, true, [waiting](TBenchDataMain& b) { AddWaiting(b, waiting); });
    }
    BENCHMARK(BM_ImportWaiting)
        ->Arg(0)
        ->Arg(100)
        ->Arg(1000)
        ->Unit(benchmark::kMillisecond)
        ->Iterations(1)
        ->UseRealTime();

} // namespace
} // namespace hl::bench

int main(int argc, char** argv)
{
    // The lines' dates and times are written as the window reads them.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    return hl::bench::BenchMain(argc, argv);
}
