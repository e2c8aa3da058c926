// A million journal lines (20 known persons, one cost centre, no questions)
// through the import window, TFormImport::Start with its log, progress and
// event processing, side by side with the same file through the import's
// store alone. Each run reports the peak resident memory of the process
// during the run (peak_rss_mb, reset before the run) and the lines per
// second. BM_ImportWindowCancel presses Cancel half-way and reports how long
// the window took to stop and roll back (cancel_ms). BM_ImportWindowSync
// imports with synchronisation on, against an engine that confirms every
// command at once, beside the same import with it off in the same run: the
// import's own time (import_ms), the time from its end until the outbox is
// empty (outbox_empty_ms) and the peak memory of the whole run.

#include "core/costtree.h"
#include "core/datastores.h"
#include "core/importer.h"
#include "core/importstore.h"
#include "core/masterdata.h"
#include "core/syncglue.h"
#include "desktop/dialogs/formimport.h"
#include "support/benchdb.h"
// The scripted engine of the tests: here one that confirms at once.
#include "../tests/support/fakeengine.h"

#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>

#include <fstream>
#include <functional>
#include <string>

namespace hl::bench {
namespace {

    constexpr int kPersons = 20;
    constexpr int kLines = 1'000'000;
    constexpr int kSlots = 14; // half-hour entries from 07:00 per person and day

    // Peak resident memory since the last reset, in MB.
    double PeakRssMb()
    {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmHWM:", 0) == 0)
                return std::stod(line.substr(6)) / 1024.0;
        return -1;
    }

    void ResetPeakRss()
    {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
    }

    QString WriteLines(const QString& fileName)
    {
        QFile f(fileName);
        if (!f.open(QIODevice::WriteOnly))
            throw std::runtime_error("cannot write the import file");
        const QDate first(2030, 1, 1);
        QByteArray chunk;
        for (int i = 0; i < kLines; ++i) {
            const int slot = i % kSlots;
            const int pers = (i / kSlots) % kPersons + 1;
            const QDate day = first.addDays(i / (kSlots * kPersons));
            const int minutes = 7 * 60 + slot * 30;
            chunk += QStringLiteral("%1/%2/%3,%4:%5,%6:%7,,work,P%8 Person,Alpha\n")
                         .arg(day.month())
                         .arg(day.day())
                         .arg(day.year())
                         .arg(minutes / 60)
                         .arg(minutes % 60, 2, 10, QLatin1Char('0'))
                         .arg((minutes + 30) / 60)
                         .arg((minutes + 30) % 60, 2, 10, QLatin1Char('0'))
                         .arg(pers)
                         .toLatin1();
            if (chunk.size() > (1 << 20)) {
                f.write(chunk);
                chunk.clear();
            }
        }
        f.write(chunk);
        return fileName;
    }

    // The file once for the program's run.
    const QString& LinesFile()
    {
        static QTemporaryDir dir;
        static const QString file = WriteLines(dir.filePath(QStringLiteral("lines.csv")));
        return file;
    }

    // A new database with the persons and the cost centre the lines name
    // (with SIDs, as synchronisation needs them).
    std::unique_ptr<TBenchDataMain> Prepared(bool withAccount = false)
    {
        auto b = std::make_unique<TBenchDataMain>(
            QDateTime(QDate(2026, 3, 18), QTime(9, 0)), [withAccount](TIniFile& ini) {
                if (withAccount)
                    ini.WriteString(QStringLiteral("AccountID"), QStringLiteral("bench"));
            });
        TDatabase& db = b->DM->Db();
        db.execScript(QStringLiteral("DELETE FROM Journal; DELETE FROM Pers; DELETE FROM Cost;"));
        for (int p = 1; p <= kPersons; ++p)
            db.exec(QStringLiteral(
                        "INSERT INTO Pers (PersID, FirstName, LastName, Style, SyncID) VALUES (?, ?, 'Person', 0, ?)"),
                { p, QStringLiteral("P%1").arg(p), QStringLiteral("SP%1").arg(p) });
        db.execScript(QStringLiteral(
            "INSERT INTO Cost (CostId, CostName, Color, GroupID, SyncID) VALUES (1, 'Alpha', 0, 0, 'SC1')"));
        b->Stores->Master().SetPersOrder();
        b->Stores->Master().SetCostOrder();
        return b;
    }

    int Written(TBenchDataMain& b)
    {
        return b.DM->Db().scalar(QStringLiteral("SELECT COUNT(*) FROM Journal"))->toInt();
    }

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

    // One import of the file through the window; progress is told the window
    // and the percentage, finished is called once the log waits for Ok.
    void WindowImport(TBenchDataMain& b, const std::function<void(TFormImport&, int)>& progress,
        const std::function<void()>& finished)
    {
        TFormImport form(TDesktopContext { *b.Stores, b.Prompt, b.Clock }, nullptr, nullptr);
        form.AskFile = [](QWidget*) { return LinesFile(); };
        form.OnProgress = [&](int percent) { progress(form, percent); };
        form.OnFinished = [&] {
            finished();
            form.accept();
        };
        form.Start();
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

    // Arg 1: synchronisation on (an engine that confirms at once), 0: off.
    void BM_ImportWindowSync(benchmark::State& state)
    {
        const bool sync = state.range(0) != 0;
        LinesFile();
        for (auto _ : state) {
            state.PauseTiming();
            auto b = Prepared(sync);
            test::TFakeEngine* engine = nullptr;
            std::unique_ptr<TSyncGlue> glue;
            if (sync) {
                TSyncGlueDeps deps;
                deps.EngineFactory = [&engine](const TSyncEngineParams&) -> std::unique_ptr<ISyncEngine> {
                    auto e = std::make_unique<test::TFakeEngine>();
                    e->ConfirmAtOnce = true;
                    e->GivesIds = true;
                    engine = e.get();
                    return e;
                };
                glue = std::make_unique<TSyncGlue>(*b->DM, *b->Stores, deps);
                glue->StartCloudSync(QStringLiteral("bench@example.org"), QStringLiteral("pw"));
            }
            ResetPeakRss();
            state.ResumeTiming();
            QElapsedTimer timer;
            timer.start();
            WindowImport(
                *b, [](TFormImport&, int) {}, [] {});
            const double importMs = double(timer.nsecsElapsed()) / 1e6;
            bool empty = true;
            if (sync) {
                TDatabase& db = b->DM->Db();
                const auto rows = [&db] { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM Sync"))->toInt(); };
                while (rows() > 0 && timer.elapsed() < 3600 * 1000)
                    QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
                empty = rows() == 0 && engine->Confirmed >= kLines;
            }
            const double totalMs = double(timer.nsecsElapsed()) / 1e6;
            state.PauseTiming();
            state.counters["import_ms"] = importMs;
            state.counters["outbox_empty_ms"] = totalMs - importMs;
            state.counters["peak_rss_mb"] = PeakRssMb();
            const bool complete = Written(*b) == kLines && empty;
            if (glue) {
                glue->ClearSyncs();
                glue->StopAndStoreUnsent();
                glue.reset();
            }
            b.reset();
            state.ResumeTiming();
            if (!complete)
                state.SkipWithError("import or outbox incomplete");
        }
        state.SetItemsProcessed(state.iterations() * kLines);
    }
    BENCHMARK(BM_ImportWindowSync)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime();

} // namespace
} // namespace hl::bench

int main(int argc, char** argv)
{
    // The lines' dates and times are written as the window reads them.
    QLocale::setDefault(QLocale(QStringLiteral("en_US")));
    return hl::bench::BenchMain(argc, argv);
}
