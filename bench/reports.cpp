// How long the journal reports take for a year of a large journal:
// 20 persons, 30 cost centres in folders, four entries per person and work
// day (about 21,000 entries), from the database to the pages and to PDF.
// The working-time report is measured in pages per second against a plain
// QPdfWriter loop that only draws table rows.

#include "core/clock.h"
#include "core/costtree.h"
#include "core/db.h"
#include "core/masterdata.h"
#include "core/targettime.h"
#include "reports/dbreportsource.h"
#include "reports/repcostunit.h"
#include "reports/repperson.h"
#include "reports/repworkhour.h"

#include "core/prompt.h"

#include <QGuiApplication>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include "support/reportdb.h"

#include <benchmark/benchmark.h>

#include <cstdlib>

namespace {

using namespace hl;

// Drops every message, answers each question with the first offered answer (Cancel when none is
// offered) and declines every input query, so report preparation never waits for a user.
class TSilentPrompt : public IPrompt {
public:
    void ShowMessage(const QString&, TPromptKind) override { }
    TPromptAnswer Question(const QString&, const QList<TPromptAnswer>& b, TPromptKind) override
    {
        return b.isEmpty() ? TPromptAnswer::Cancel : b.first();
    }
    bool InputQuery(const QString&, const QString&, QString&) override { return false; }
};

// Weekends off, no holidays, no seasonal values.
class TWeekendSettings : public ITargetTimeSettings {
public:
    bool InhibtFDPlan() const override { return true; }
    bool SollSPlaner() const override { return true; }
    bool UseIndustrieMinutes() const override { return false; }
    bool IsWorkDay(int dayNo, bool withWeekend) const override
    {
        // With withWeekend false every day counts as a work day; otherwise only Monday to Friday
        // (dayOfWeek 1 to 5) do, so a Saturday (6) gives false.
        return !withWeekend || DayNoToQDate(dayNo).dayOfWeek() <= 5;
    }
};

constexpr int kFirstDay = 45658; // 1 January 2025
// The benchmarks cover the days kFirstDay to kFirstDay + 364.
constexpr int kDays = 365;

// One database for every benchmark of the run.
struct TYearOfJournal : bench::TReportDb {
    TWeekendSettings TargetSettings;
    std::unique_ptr<TMasterData> Master;
    std::unique_ptr<TTargetTime> Target;
    std::unique_ptr<TDbReportSource> WorkSource;

    TYearOfJournal()
        : TReportDb(
            [](TDatabase& db) {
                // The first lambda fills the new database: a PTime row for PersID -1 with the same
                // value on Day0 to Day4 and 0 on Day5 and Day6, then a saldo for each person.
                db.exec(QStringLiteral("INSERT INTO PTime(PersID, Day0, Day1, Day2, Day3, Day4, Day5, Day6) "
                                       "VALUES (-1, 80000, 80000, 80000, 80000, 80000, 0, 0)"));
                // SaldoDate lies 30 days before kFirstDay and SaldoTime grows with the person id,
                // e.g. person 3 gets 30000.
                for (int p = 1; p <= 20; ++p)
                    db.exec(QStringLiteral("UPDATE Pers SET SaldoDate = ?, SaldoTime = ? WHERE PersID = ?"),
                        { kFirstDay - 30, p * 10000, p });
                bench::FillReportJournal(db, kFirstDay, kDays,
                    { 4, 70000, 25000, 20000, QStringLiteral("Work item %1 of the day for the project") });
            },
            [](TDateTime d) { return TDateTimeToDate(d).dayOfWeek() <= 5 ? 80000 : 0; })
    {
        // Built after the base database exists and in this order, because Target needs Master and
        // WorkSource needs both; TargetSettings is declared before them, so it already exists
        // here.
        Master = std::make_unique<TMasterData>(*Ctx, *Tree);
        Target = std::make_unique<TTargetTime>(*Ctx, *Master, TargetSettings);
        WorkSource = std::make_unique<TDbReportSource>(
            Db, *Tree, *Master, *Target, TargetSettings, [] { return TSystemClock::Instance().NowDateTime(); });
    }
};

TYearOfJournal& Journal()
{
    // Built on the first call only, which each benchmark makes before its timed loop, so filling
    // the database is never timed and later benchmarks reuse it.
    static TYearOfJournal journal;
    return journal;
}

TReportSettings Settings()
{
    TReportSettings s;
    s.SumCat = 3;
    // ApplyLayout runs after SumCat is set; each benchmark takes its own copy of the result.
    s.ApplyLayout();
    return s;
}

void BM_CostCentreReportPages(benchmark::State& state)
{
    TYearOfJournal& j = Journal();
    TSilentPrompt prompt;
    const TReportSettings settings = Settings();
    int pages = 0;
    for (auto _ : state) {
        // A new report is built and prepared on every iteration, so each timed pass covers the
        // whole path from the database to the pages.
        TFormRepCostUnit rep({ *j.Source, prompt, settings, TSystemClock::Instance() });
        rep.SetLogo(1, true, true);
        rep.SetCost(-1, 0, true, true, false);
        rep.SetDates(true, kFirstDay, kFirstDay + kDays - 1, false, -1, QString());
        pages = rep.Prepare()->PageCount();
    }
    // Holds the page count of the last iteration only.
    state.counters["pages"] = pages;
}
BENCHMARK(BM_CostCentreReportPages)->Unit(benchmark::kMillisecond);

void BM_PersonnelReportToPdf(benchmark::State& state)
{
    TYearOfJournal& j = Journal();
    TSilentPrompt prompt;
    const TReportSettings settings = Settings();
    const QString file = j.Dir.filePath(QStringLiteral("year.pdf"));
    int pages = 0;
    for (auto _ : state) {
        TFormRepPerson rep({ *j.Source, prompt, settings, TSystemClock::Instance() });
        rep.SetLogo(1, true, true);
        rep.SetPers(-1, true, true, false);
        rep.SetDates(true, kFirstDay, kFirstDay + kDays - 1);
        const auto doc = rep.Prepare();
        pages = doc->PageCount();
        // Every iteration overwrites the same file in the journal's temporary folder.
        doc->WritePdf(file);
    }
    state.counters["pages"] = pages;
}
BENCHMARK(BM_PersonnelReportToPdf)->Unit(benchmark::kMillisecond)->Iterations(2);

// The year's working time of all 20 persons, from the database to a PDF file.
void BM_WorkHourReportToPdf(benchmark::State& state)
{
    TYearOfJournal& j = Journal();
    TSilentPrompt prompt;
    const TReportSettings settings = Settings();
    const QString file = j.Dir.filePath(QStringLiteral("worktime.pdf"));
    int pages = 0;
    for (auto _ : state) {
        // Reads from WorkSource, not from the base Source the other reports use.
        TFormRepWorkHour rep({ *j.WorkSource, prompt, settings, TSystemClock::Instance() });
        rep.SetLogo(1, true, true);
        rep.SetPers(-1, true, false);
        rep.SetDates(true, kFirstDay, kFirstDay + kDays - 1);
        const auto doc = rep.Prepare();
        pages = doc->PageCount();
        doc->WritePdf(file);
    }
    state.counters["pages"] = pages;
    // kIsIterationInvariantRate multiplies the value by the iteration count and divides by the
    // elapsed time, e.g. 100 pages over 3 iterations in 1.5 s gives 200 pages per second.
    state.counters["pages_per_s"] = benchmark::Counter(pages, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WorkHourReportToPdf)->Unit(benchmark::kMillisecond)->Iterations(3);

// The yardstick: a plain QPdfWriter loop that draws pages of table rows
// (alternating background, seven cells a row) and nothing else.
void BM_TrivialPdfRows(benchmark::State& state)
{
    TYearOfJournal& j = Journal();
    const QString file = j.Dir.filePath(QStringLiteral("rows.pdf"));
    constexpr int kPages = 120;
    // 120 pages of 58 rows with seven cells each make 48,720 drawText calls per iteration.
    constexpr int kRows = 58;
    const QFont font = ReportFont(12);
    const QStringList cells = { QStringLiteral("3/2/25"), QStringLiteral("08:00"), QStringLiteral("17:00"),
        QStringLiteral("8:00"), QStringLiteral("8:00"), QStringLiteral("0:00"), QStringLiteral("1:00") };
    for (auto _ : state) {
        QPdfWriter pdf(file);
        pdf.setPageSize(QPageSize(QPageSize::A4));
        // At resolution 96 the coordinates below are device pixels; the rows run from y = 140 to
        // 140 + 58 × 16 = 1068.
        pdf.setResolution(96);
        QPainter painter(&pdf);
        painter.setFont(font);
        for (int page = 0; page < kPages; ++page) {
            // The writer starts with one page, so a new page is only needed from the second page
            // on.
            if (page > 0)
                pdf.newPage();
            for (int r = 0; r < kRows; ++r) {
                const QRect row(0, 140 + r * 16, 718, 16);
                // Only odd rows get the grey background.
                if (r % 2)
                    painter.fillRect(row, QColor(0xC0, 0xC0, 0xC0));
                for (int c = 0; c < cells.size(); ++c)
                    painter.drawText(QRect(c * 100, row.top(), 96, 16), Qt::AlignRight | Qt::AlignVCenter, cells[c]);
            }
        }
        // Finishes the file in each iteration; writer and painter are rebuilt on the next one.
        painter.end();
    }
    state.counters["pages"] = kPages;
    state.counters["pages_per_s"] = benchmark::Counter(kPages, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TrivialPdfRows)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PaintPagesToImage(benchmark::State& state)
{
    TYearOfJournal& j = Journal();
    TSilentPrompt prompt;
    const TReportSettings settings = Settings();
    // The report (31 days, kFirstDay to kFirstDay + 30) is prepared once outside the loop, so only
    // painting the first page at scale 1.0 is timed.
    TFormRepCostUnit rep({ *j.Source, prompt, settings, TSystemClock::Instance() });
    rep.SetLogo(1, true, true);
    rep.SetCost(-1, -1, true, false, false);
    rep.SetDates(true, kFirstDay, kFirstDay + 30, false, -1, QString());
    const auto doc = rep.Prepare();
    for (auto _ : state)
        benchmark::DoNotOptimize(doc->RenderPage(0, 1.0));
}
BENCHMARK(BM_PaintPagesToImage)->Unit(benchmark::kMillisecond);

} // namespace

// setenv with overwrite 0 keeps a platform already set in the environment. The fixed English
// locale keeps number and date text the same on every machine. The QGuiApplication exists before
// any benchmark runs.
int main(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
