// Speed of the working-hours view over a year on the large journal (20
// persons, half a million entries, balances from 1 January 2021): the
// figures of the year 2021 as a period change computes them (bars, targets,
// grid and balances), against the plain grouped sum of the same year's
// journal, and the paint of the laid-out year.

#include "core/db.h"
#include "core/encodings.h"
#include "core/masterdata.h"
#include "core/settings.h"
#include "core/targettime.h"
#include "desktop/views/frameanalyse.h"
#include "support/benchdb.h"

#include <QElapsedTimer>
#include <QImage>
#include <QPainter>

#include <algorithm>
#include <functional>
#include <vector>

namespace hl {
namespace {

    const QDate kYear(2021, 1, 1);

    // The year 2021 in year view, every right.
    class TYearMain : public bench::TBenchMainLink {
    public:
        TYearMain()
            : TBenchMainLink(_Year, kYear, kYear, kYear.addYears(1), -1, 1u << rtChangeAll | 1u << rtWorkingHours)
        {
        }
    };

    // Built once per run and shared by every benchmark.
    struct TAnalysedYear : bench::TBenchDataMain {
        TYearMain Main;
        std::unique_ptr<TFrameAnalyse> Frame;

        TAnalysedYear()
        {
            TDatabase& db = DM->Db();
            bench::FillLargeJournal(db);
            TTransaction tx(db);
            db.execScript(QStringLiteral(
                "DELETE FROM PTime; DELETE FROM STime;"
                "INSERT INTO PTime VALUES (-1, 80000, 80000, 80000, 80000, 80000, 0, 0);"
                "INSERT INTO PTime SELECT PersId, 40000, 40000, 40000, 40000, 0, 0, 0 FROM Pers WHERE PersId <= 5;"));
            // Seasonal days of the default plan: the afternoons before the holidays.
            for (const QDate& d : { QDate(2021, 12, 24), QDate(2021, 12, 31), QDate(2021, 4, 1), QDate(2021, 5, 12) })
                db.exec(QStringLiteral("INSERT INTO STime (ActDate, PersID, Day) VALUES (?, -1, 40000)"),
                    { DateToDayNo(d) });
            db.exec(QStringLiteral("UPDATE Pers SET SaldoDate = ?, SaldoTime = 0"), { DateToDayNo(kYear) });
            tx.commit();
            Stores->Settings().SollSPlaner = true;
            Stores->Settings().InhibtFDPlan = true;
            Stores->Master().SetPersOrder();
            Frame = std::make_unique<TFrameAnalyse>(TDesktopContext { *Stores, Prompt, Clock }, Main);
            Frame->resize(1600, 1000);
            Frame->show();
            Frame->Init();
            Frame->DrawCalendar(true);
        }

        // The raw grouped sum of the year: the floor the analysis is measured against.
        long long RawYear()
        {
            TStatement st(DM->Db(),
                QStringLiteral("SELECT ActDate, PersId, Sum(Time100Min) FROM Journal WHERE ActDate >= ? "
                               "AND ActDate < ? GROUP BY ActDate, PersId"));
            st.bind(1, Main.FirstDay()).bind(2, Main.LastDay());
            long long sum = 0;
            while (st.step())
                sum += st.int64(2);
            return sum;
        }
    };

    TAnalysedYear& Year()
    {
        static TAnalysedYear year;
        return year;
    }

    double MedianMs(const std::function<void()>& run)
    {
        std::vector<double> times;
        for (int i = 0; i < 7; ++i) {
            QElapsedTimer t;
            t.start();
            run();
            times.push_back(static_cast<double>(t.nsecsElapsed()) / 1e6);
        }
        std::sort(times.begin(), times.end());
        return times[times.size() / 2];
    }

    void BM_AnalyseYearRawQuery(benchmark::State& state)
    {
        TAnalysedYear& y = Year();
        for (auto _ : state)
            benchmark::DoNotOptimize(y.RawYear());
    }
    BENCHMARK(BM_AnalyseYearRawQuery)->Unit(benchmark::kMillisecond);

    // DrawCalendar(true): bars, target lines and the grid with its balances.
    // The counters put it beside the raw query, measured alternately in this run.
    void BM_AnalyseYearFigures(benchmark::State& state)
    {
        TAnalysedYear& y = Year();
        for (auto _ : state)
            y.Frame->DrawCalendar(true);
        const double raw = MedianMs([&] { benchmark::DoNotOptimize(y.RawYear()); });
        const double figures = MedianMs([&] { y.Frame->DrawCalendar(true); });
        state.counters["bars"] = static_cast<double>(y.Frame->Browser().size());
        state.counters["targets"] = static_cast<double>(y.Frame->Targets().size());
        state.counters["raw_ms"] = raw;
        state.counters["figures_ms"] = figures;
        state.counters["ratio"] = figures / raw;
    }
    BENCHMARK(BM_AnalyseYearFigures)->Unit(benchmark::kMillisecond);

    // The year's targets of the 20 persons: one range read per person, and
    // day by day as the view read them before.
    void YearTargets(benchmark::State& state, bool byRange)
    {
        TAnalysedYear& y = Year();
        TTargetTime& targets = y.Stores->TargetTime();
        const int first = y.Main.FirstDay();
        const int last = y.Main.LastDay();
        for (auto _ : state) {
            long long sum = 0;
            for (const int pers : y.Stores->Master().PersIdTab()) {
                if (pers <= 0)
                    continue;
                if (byRange)
                    for (const int t : targets.GetSollRange(pers, first, last))
                        sum += t;
                else
                    for (int d = first; d < last; ++d)
                        sum += targets.GetSoll(d, pers);
            }
            benchmark::DoNotOptimize(sum);
        }
    }

    void BM_AnalyseYearTargetsByRange(benchmark::State& state) { YearTargets(state, true); }
    BENCHMARK(BM_AnalyseYearTargetsByRange)->Unit(benchmark::kMillisecond);

    void BM_AnalyseYearTargetsDayByDay(benchmark::State& state) { YearTargets(state, false); }
    BENCHMARK(BM_AnalyseYearTargetsDayByDay)->Unit(benchmark::kMillisecond);

    void BM_AnalysePaintYear(benchmark::State& state)
    {
        TAnalysedYear& y = Year();
        QImage image(y.Frame->PaintBox()->size(), QImage::Format_ARGB32_Premultiplied);
        for (auto _ : state) {
            QPainter painter(&image);
            y.Frame->Paint(painter);
        }
        state.counters["bars"] = static_cast<double>(y.Frame->Browser().size());
    }
    BENCHMARK(BM_AnalysePaintYear)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace hl

int main(int argc, char** argv) { return hl::bench::BenchMain(argc, argv); }
