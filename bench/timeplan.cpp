// Speed of the planning dialog's seasonal write: a whole year for "All
// workloads" with 20 persons that have own plans, 7,665 seasonal days written
// and sent as one batch.

#include "core/clock.h"
#include "core/datamain.h"
#include "core/datastores.h"
#include "core/db.h"
#include "core/encodings.h"
#include "core/prompt.h"
#include "desktop/wizards/timeplanwrites.h"
#include "platform/inifile.h"
#include "service/dbcreate.h"
#include "support/benchdb.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace hl {
namespace {

    // Persons 1 to kPersons each get a Pers row, a PTime row and a place in Planned.
    constexpr int kPersons = 20;
    constexpr int kH = 10000;

    // Counts the payloads the seasonal write hands to the outbox instead of sending them; the
    // count runs over all iterations.
    class TCountingOutbox : public ISyncOutbox {
    public:
        void SendCommand(const TSyncPayload&) override { ++Sent; }
        long long Sent = 0;
    };

    struct TPlannedYear : bench::TBenchDataMain {
        TCountingOutbox Outbox;
        QList<int> Planned;

        TPlannedYear()
        {
            // The demo database's journal, PTime and persons are replaced in one transaction, so
            // only the 20 persons below exist in Pers.
            TDatabase& db = DM->Db();
            TTransaction tx(db);
            db.exec(QStringLiteral("DELETE FROM Journal"));
            db.exec(QStringLiteral("DELETE FROM PTime"));
            db.exec(QStringLiteral("DELETE FROM Pers"));
            for (int p = 1; p <= kPersons; ++p) {
                // Each person's Style is its id, and its SyncID is P followed by the id.
                db.exec(QStringLiteral("INSERT INTO Pers (PersID, FirstName, LastName, Style, SyncID) "
                                       "VALUES (?, 'First', ?, ?, ?)"),
                    { p, QStringLiteral("Last%1").arg(p), p, QStringLiteral("P%1").arg(p) });
                db.exec(QStringLiteral("INSERT INTO PTime VALUES (?, 40000, 40000, 40000, 40000, 40000, 0, 0)"), { p });
                Planned << p;
            }
            // The PTime row with id -1 holds 80000 on the same five columns where the persons hold
            // 40000.
            db.exec(QStringLiteral("INSERT INTO PTime VALUES (-1, 80000, 80000, 80000, 80000, 80000, 0, 0)"));
            tx.commit();
            Stores->SetCurrentUserName(QStringLiteral("bench"));
            Stores->SetSyncOutbox(&Outbox);
        }
    };

    void BM_TimePlanSeasonYearAllWorkloads(benchmark::State& state)
    {
        TPlannedYear y;
        TTimePlanWriter writer(*y.Stores);
        // 2026 is not a leap year, so the range from from to to spans 365 days inclusive.
        const int from = DateToDayNo(QDate(2026, 1, 1));
        const int to = DateToDayNo(QDate(2026, 12, 31));
        const TWeekPlan week { 6 * kH, 6 * kH, 6 * kH, 6 * kH, 6 * kH, 0, 0 };
        // Each iteration writes the same season again over what the previous one left.
        for (auto _ : state)
            if (!writer.WriteSeason(from, to, kAllWorkloads, TSeasonChoice::Week, week, y.Planned))
                state.SkipWithError("the seasonal write failed");
        // Counted once after all iterations; a missing scalar gives 0. sent_per_run divides the
        // outbox count by the iteration count.
        const auto rows = y.DM->Db().scalar(QStringLiteral("SELECT COUNT(*) FROM STime"));
        state.counters["rows"] = rows ? rows->toDouble() : 0.0;
        state.counters["sent_per_run"] = static_cast<double>(y.Outbox.Sent) / static_cast<double>(state.iterations());
    }
    BENCHMARK(BM_TimePlanSeasonYearAllWorkloads)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace hl

int main(int argc, char** argv) { return hl::bench::BenchMain(argc, argv); }
