// How long a year's export takes: 20 persons, 30 cost centres in folders,
// eleven entries per person and work day of 2025 (57,420 entries) written as
// a comma file, against a plain loop that only reads the same query and
// formats its fields.

#include "core/clock.h"
#include "core/db.h"
#include "core/journal_texts.h"
#include "reports/dbreportsource.h"
#include "reports/exportwriter.h"

#include <QFile>
#include <QGuiApplication>
#include <QLocale>
#include <QTemporaryDir>

#include "support/reportdb.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using namespace hl;

constexpr int kFirstDay = 45658; // 1 January 2025
constexpr int kDays = 365;

// Built once on first call as a function-local static and shared by both benchmarks, so filling
// the year's journal happens before the first timed loop and never inside one.
bench::TReportDb& Year()
{
    static bench::TReportDb year(
        [](TDatabase& db) {
            // The entry text contains a comma and double quotes, characters a comma file has to
            // escape, so every exported row carries a field that needs quoting.
            bench::FillReportJournal(db, kFirstDay, kDays,
                { 11, 60000, 10000, 8333, QStringLiteral("Work item %1 of the day, \"project\" notes"), true });
        },
        [](TDateTime) { return 80000; });
    return year;
}

void BM_YearCsvExport(benchmark::State& state)
{
    bench::TReportDb& y = Year();
    // A dated request over the whole year: FirstDay 45658 and LastDay 46022 are both included,
    // which makes 365 days.
    TExportRequest r;
    r.Format = TExportFormat::Comma;
    r.Dated = true;
    r.FirstDay = kFirstDay;
    r.LastDay = kFirstDay + kDays - 1;
    r.UseWorkCat = true;
    const QString name = y.Dir.filePath(QStringLiteral("year.csv"));
    int rows = 0;
    for (auto _ : state) {
        // Opened with Truncate on every iteration so each pass writes the file from empty rather
        // than after the previous pass's rows; a fresh writer is built per pass as well.
        QFile f(name);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        TExportWriter w(y.Db, *y.Source, TSystemClock::Instance());
        // Progress reports are accepted and dropped.
        w.OnProgress = [](double) {};
        rows = w.Write(r, f);
    }
    // rows holds the count of the last pass; the iteration-invariant rate multiplies it by the
    // number of iterations and divides by the measured time, giving rows per second.
    state.counters["rows"] = rows;
    state.counters["rows/s"] = benchmark::Counter(rows, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_YearCsvExport)->Unit(benchmark::kMillisecond);

// The floor: the same rows read and each field turned into text, no paths,
// no quoting rules, no file.
void BM_PlainFormattingLoop(benchmark::State& state)
{
    bench::TReportDb& y = Year();
    int rows = 0;
    for (auto _ : state) {
        // Prepared inside the loop, so each pass also pays for compiling the query.
        TStatement st(y.Db,
            QStringLiteral("SELECT Journal.ActDate, Journal.StartTime, Journal.EndTime, "
                           "Journal.Time100Min, Journal.Text, Pers.FirstName, Pers.LastName, "
                           "Journal.CostId, Cat.ShortText FROM Journal JOIN Pers ON Journal.PersId "
                           "= Pers.PersId LEFT JOIN Cat ON Journal.CatId = Cat.CatId WHERE "
                           "Journal.ActDate >= ? AND Journal.ActDate < ? ORDER BY Journal.ActDate, "
                           "Journal.StartTime"));
        // The upper bound is exclusive here (ActDate < 46023), so the query covers the same 365
        // days as the export's inclusive LastDay of 46022.
        st.bind(1, kFirstDay).bind(2, kFirstDay + kDays);
        QByteArray out;
        // Reset each pass so the counter reports the rows of one pass, not their sum.
        rows = 0;
        while (st.step()) {
            // Fields follow the selected columns in order, the duration trimmed and the two names
            // joined by a space; nothing is quoted or escaped.
            const QString line = jr::DateToStr(st.integer(0)) + QLatin1Char(',') + jr::TimeToStr(st.integer(1))
                + QLatin1Char(',') + jr::TimeToStr(st.integer(2)) + QLatin1Char(',')
                + Time100MinToStr(false, st.integer(3)).trimmed() + QLatin1Char(',') + st.text(4) + QLatin1Char(',')
                + st.text(5) + QLatin1Char(' ') + st.text(6) + QLatin1Char(',') + QString::number(st.integer(7))
                + QLatin1Char(',') + st.text(8);
            out += line.toUtf8();
            out += "\r\n";
            ++rows;
        }
        // Keeps the finished buffer from being optimised away, since nothing else reads it.
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["rows"] = rows;
    state.counters["rows/s"] = benchmark::Counter(rows, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_PlainFormattingLoop)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // The offscreen platform set just above lets the GUI application start without a display; its
    // last argument 0 leaves any value already in the environment in place.
    QGuiApplication app(argc, argv);
    // A fixed US English locale keeps dates, times and numbers formatted the same way on every
    // machine.
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    benchmark::Initialize(&argc, argv);
    // Any argument the library does not know ends the program with status 1 before any benchmark
    // runs.
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
