// Speed of the calendar view on a busy month: 20 persons with 5 entries each
// on every day of March 2026 (3100 boxes). Measures the layout with the boxes
// of every entry, a full paint onto an image as the screen shows it, the same
// paint without hatching as the printout does, and DrawCalendar's reload.

#include "core/clock.h"
#include "core/datamain.h"
#include "core/datastores.h"
#include "core/db.h"
#include "core/encodings.h"
#include "core/prompt.h"
#include "desktop/shared/formmainlink.h"
#include "desktop/views/framecalendar.h"
#include "platform/inifile.h"
#include "service/dbcreate.h"
#include "support/benchdb.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace hl {
namespace {

    constexpr int kPersons = 20;
    constexpr int kEntriesPerDay = 5; // per person
    const QDate kMonth(2026, 3, 1);

    // The month of March 2026 in month view, all persons, every right.
    class TMonthMain : public bench::TBenchMainLink {
    public:
        // March 2026 starts on a Sunday, so 23 February is the Monday before it.
        TMonthMain()
            : TBenchMainLink(_Month, kMonth, QDate(2026, 2, 23), kMonth.addMonths(1), 6, 1u << rtChangeAll)
        {
        }
    };

    // Does nothing on every edit call, so the frame can be built without a real journal editor;
    // none of the benchmarks edit.
    class TNoEditor : public IJournalEditor {
    public:
        void New(int) override { }
        void NewCalendar(int, int, int, int) override { }
        void Mutate(int, int, int, int, const QString&, int, int) override { }
    };

    // Built once per run and shared by every benchmark.
    struct TBusyMonth : bench::TBenchDataMain {
        TMonthMain Main;
        TNoEditor Editor;
        std::unique_ptr<TFrameCalendar> Frame;

        // Fills the database before anything reads it, so the person order and the first
        // DrawCalendar see the 20 new persons and their entries; the Browser rows that every
        // benchmark reads come from that first DrawCalendar.
        TBusyMonth()
        {
            Fill();
            Stores->Master().SetPersOrder();
            Frame = std::make_unique<TFrameCalendar>(TDesktopContext { *Stores, Prompt, Clock }, Main, Editor);
            Frame->resize(1600, 1000);
            Frame->DrawCalendar();
        }

        void Fill()
        {
            TDatabase& db = DM->Db();
            TTransaction tx(db);
            // Empties Journal and Pers inside the transaction, so the only rows are the generated
            // ones: person ids 1..kPersons and exactly kEntriesPerDay entries per person and day.
            db.exec(QStringLiteral("DELETE FROM Journal"));
            db.exec(QStringLiteral("DELETE FROM Pers"));
            for (int p = 1; p <= kPersons; ++p)
                db.exec(QStringLiteral("INSERT INTO Pers (PersID, FirstName, LastName, Style, SyncID) "
                                       "VALUES (?, 'First', ?, ?, ?)"),
                    { p, QStringLiteral("Last%1").arg(p), p, QStringLiteral("P%1").arg(p) });
            // Entries use the cost centres that already exist, in id order.
            TStatement cost(db, QStringLiteral("SELECT CostId FROM Cost ORDER BY CostId"));
            QList<int> costs;
            while (cost.step())
                costs << cost.integer(0);
            TStatement ins(db,
                QStringLiteral("INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min, Text, "
                               "CatId) VALUES (?, ?, ?, ?, ?, ?, 'Entry', NULL)"));
            for (QDate day = kMonth; day < kMonth.addMonths(1); day = day.addDays(1))
                for (int p = 1; p <= kPersons; ++p)
                    for (int e = 0; e < kEntriesPerDay; ++e) {
                        // e = 0..4 gives starts 70000, 95000, 120000, 145000 and 170000. Each
                        // entry lasts 20000, so the five entries of a day never overlap and are
                        // 5000 apart.
                        const int start = 70000 + e * 25000;
                        // The one prepared insert is reused for all 3100 rows, so it is reset
                        // before each new set of binds.
                        ins.reset();
                        ins.bind(1, DateToDayNo(day))
                            .bind(2, start)
                            .bind(3, p)
                            .bind(4, costs.at((p + e) % costs.size()))
                            .bind(5, start + 20000)
                            .bind(6, 20000);
                        ins.exec();
                    }
            tx.commit();
        }
    };

    TBusyMonth& Month()
    {
        // Built on the first call, which comes before the timing loop starts. The fill and the
        // first load are therefore paid once and outside every measurement.
        static TBusyMonth month;
        return month;
    }

    void BM_CalendarLayoutMonth(benchmark::State& state)
    {
        TBusyMonth& m = Month();
        const auto& entries = m.Frame->Browser();
        for (auto _ : state) {
            // Only the geometry is recomputed here; the entries stay as loaded. Summing the box
            // bottoms into DoNotOptimize keeps the EntryBox calls from being optimised away.
            const TCalendarGeometry geo = m.Frame->ResizeCalendar(1600, 1000, 0.0);
            int sum = 0;
            // Person ids 1..20 are also their display positions.
            for (const TBrowser& e : entries)
                sum += geo.EntryBox(e.Col, e.Row, e.PId, e.STime, e.ETime).Bottom;
            benchmark::DoNotOptimize(sum);
        }
        state.counters["entries"] = static_cast<double>(entries.size());
    }
    BENCHMARK(BM_CalendarLayoutMonth)->Unit(benchmark::kMicrosecond);

    void PaintMonth(benchmark::State& state, bool screen)
    {
        TBusyMonth& m = Month();
        QImage image(1600, 1000, QImage::Format_ARGB32_Premultiplied);
        // The geometry is computed once, outside the loop, so only painting is timed. Each
        // iteration opens a fresh painter on the same image.
        const TCalendarGeometry geo = m.Frame->ResizeCalendar(image.width(), image.height(), 0.0);
        for (auto _ : state) {
            QPainter painter(&image);
            // screen is true for the on-screen look with hatching and false for the printout
            // without it.
            m.Frame->PaintCalendar(painter, geo, screen, m.Frame->font());
        }
        state.counters["entries"] = static_cast<double>(m.Frame->Browser().size());
    }

    void BM_CalendarPaintMonthScreen(benchmark::State& state) { PaintMonth(state, true); }
    BENCHMARK(BM_CalendarPaintMonthScreen)->Unit(benchmark::kMillisecond);

    void BM_CalendarPaintMonthPrint(benchmark::State& state) { PaintMonth(state, false); }
    BENCHMARK(BM_CalendarPaintMonthPrint)->Unit(benchmark::kMillisecond);

    void BM_CalendarReloadMonth(benchmark::State& state)
    {
        TBusyMonth& m = Month();
        // Each iteration reloads the month from the database. The counter below shows how many
        // entries the last reload produced.
        for (auto _ : state)
            m.Frame->DrawCalendar();
        state.counters["entries"] = static_cast<double>(m.Frame->Browser().size());
    }
    BENCHMARK(BM_CalendarReloadMonth)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace hl

// The benchmark driver is hl::bench::BenchMain, which receives the command line unchanged.
int main(int argc, char** argv) { return hl::bench::BenchMain(argc, argv); }
