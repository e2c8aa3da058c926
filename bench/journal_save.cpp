// Saving one journal entry or expense as the editors do (the row and its
// audit entry), side by side with the least any save costs: one prepared
// INSERT of a journal row and its commit, on the same file. The disk syncs
// of a commit are most of the time, so the file lies on a real disk: a folder
// under /var/tmp, or HL_BENCH_DIR. Synchronous writes stay at SQLite's
// default (FULL).

#include "core/audit.h"
#include "core/audittrail.h"
#include "core/clock.h"
#include "core/db.h"
#include "core/journal.h"
#include "core/schema.h"
#include "core/sidlookup.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>

namespace hl {
namespace {

    constexpr int kSlotsPerDay = 200; // distinct start times per day and person
    constexpr int kFirstDay = 46000;

    class TPlainSids : public ISidLookup {
    public:
        QString GetPersonSIDbyID(int id) override { return QStringLiteral("SP%1").arg(id); }
        bool TryGetPersonSIDbyID(int id, QString& sid) override
        {
            sid = GetPersonSIDbyID(id);
            return true;
        }
        int GetPersonIDbySID(const QString&) override { throw std::runtime_error("not used"); }
        bool TryGetPersonIDbySID(const QString&, int&) override { return false; }
        QString GetCostSIDbyID(int id) override { return QStringLiteral("SC%1").arg(id); }
        bool TryGetCostSIDbyID(int id, QString& sid) override
        {
            sid = GetCostSIDbyID(id);
            return true;
        }
        int GetCostIDbySID(const QString&) override { throw std::runtime_error("not used"); }
        bool TryGetCostIDbySID(const QString&, int&) override { return false; }
        QString GetCatSIDbyID(int) override { return {}; }
        bool TryGetCatSIDbyID(int, QString&) override { return false; }
        int GetCatIDbySID(const QString&) override { return -1; }
        bool TryGetCatIDbySID(const QString&, int&) override { return false; }
        QString GetPersName(int id) override { return QStringLiteral("Person %1").arg(id); }
    };

    class TNullOutbox : public ISyncOutbox {
    public:
        void SendCommand(const TSyncPayload& cmd) override { benchmark::DoNotOptimize(&cmd); }
    };

    QString BenchFolder()
    {
        const QByteArray dir = qgetenv("HL_BENCH_DIR");
        return dir.isEmpty() ? QStringLiteral("/var/tmp") : QString::fromLocal8Bit(dir);
    }

    // One database file for every benchmark of the run; each writes under its
    // own person so that no two share keys.
    struct TSaveFixture {
        QTemporaryDir Dir { BenchFolder() + QStringLiteral("/hlbench-XXXXXX") };
        TDatabase Db;
        TPlainSids Sids;
        TNullOutbox Outbox;
        std::unique_ptr<TAuditTrail> Audit;
        std::unique_ptr<TJournalStore> Store;

        TSaveFixture()
        {
            if (!Dir.isValid())
                throw std::runtime_error("no folder for the benchmark database");
            Db.open(Dir.filePath(QStringLiteral("Horalog.sdb")), TDatabase::OpenMode::ReadWriteCreate);
            CreateSchema(Db);
            Db.execScript(QStringLiteral("INSERT INTO Pers (PersID, FirstName, LastName, Style) VALUES "
                                         "(1, 'A', 'A', 0), (2, 'B', 'B', 0), (3, 'C', 'C', 0), (4, 'D', 'D', 0);"
                                         "INSERT INTO Cost (CostId, CostName, Color, GroupID) VALUES (1, 'P', 0, 0);"));
            Audit = std::make_unique<TAuditTrail>(Db, TSystemClock::Instance());
            Store = std::make_unique<TJournalStore>(
                Db, *Audit, Sids, &Outbox, nullptr, nullptr, TSystemClock::Instance());
        }
    };

    TSaveFixture& Fixture()
    {
        static TSaveFixture fixture;
        return fixture;
    }

    int DayOf(int n) { return kFirstDay + n / kSlotsPerDay; }
    int StartOf(int n) { return (n % kSlotsPerDay) * 1000; }

    // The reference: one prepared INSERT of a journal row, outside a
    // transaction, so one commit.
    class TRawInsert {
    public:
        explicit TRawInsert(TDatabase& db)
            : fSt(db,
                QStringLiteral("INSERT INTO Journal (PersId, ActDate, StartTime, EndTime, Time100Min, Text, CostId, "
                               "CatId) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"))
        {
        }
        void Run()
        {
            static int n = 0; // keys go on over every run of every benchmark
            fSt.bind(1, 1)
                .bind(2, DayOf(n))
                .bind(3, StartOf(n))
                .bind(4, StartOf(n) + 500)
                .bind(5, 500)
                .bind(6, QStringLiteral("Task"))
                .bind(7, 1)
                .bind(8, -1);
            fSt.exec();
            fSt.reset();
            ++n;
        }

    private:
        TStatement fSt;
    };

    void BM_RawInsertCommit(benchmark::State& state)
    {
        TRawInsert raw(Fixture().Db);
        for (auto _ : state)
            raw.Run();
    }
    BENCHMARK(BM_RawInsertCommit)->Unit(benchmark::kMillisecond)->UseRealTime();

    // The disk's speed drifts with everything else that runs on the machine:
    // each iteration times a raw insert and a store write one after the other,
    // so the ratio compares like with like. The time shown is the store
    // write's; "raw" the insert's, "ratio" their quotient.
    // n: the benchmark's own key counter, kept over its runs.
    void SideBySide(benchmark::State& state, int& n, const std::function<void(TJournalStore&, int n)>& write,
        const std::function<void(TJournalStore&, int n)>& prepare = {})
    {
        TSaveFixture& f = Fixture();
        TRawInsert raw(f.Db);
        double rawSeconds = 0;
        double writeSeconds = 0;
        for (auto _ : state) {
            if (prepare)
                prepare(*f.Store, n);
            const auto t0 = std::chrono::steady_clock::now();
            raw.Run();
            const auto t1 = std::chrono::steady_clock::now();
            write(*f.Store, n);
            const auto t2 = std::chrono::steady_clock::now();
            const double w = std::chrono::duration<double>(t2 - t1).count();
            rawSeconds += std::chrono::duration<double>(t1 - t0).count();
            writeSeconds += w;
            state.SetIterationTime(w);
            ++n;
        }
        if (state.iterations() > 0 && rawSeconds > 0) {
            state.counters["raw_ms"] = 1000.0 * rawSeconds / static_cast<double>(state.iterations());
            state.counters["ratio"] = writeSeconds / rawSeconds;
        }
    }

    // A new entry of the editor, to be sent: row, audit entry, sync command.
    void BM_SaveJournalEntry(benchmark::State& state)
    {
        static int n = 0;
        SideBySide(state, n, [](TJournalStore& s, int n) {
            s.InsertInJournal(2, 1, DayOf(n), StartOf(n), StartOf(n) + 500, QStringLiteral("Task"),
                QStringLiteral("bench"), -1, uaCloudSynch);
        });
    }
    BENCHMARK(BM_SaveJournalEntry)->Unit(benchmark::kMillisecond)->UseManualTime();

    // An edited entry: the old key goes, the new one comes, both audited.
    void BM_ReplaceJournalEntry(benchmark::State& state)
    {
        static int n = 0;
        SideBySide(
            state, n,
            [](TJournalStore& s, int n) {
                s.ReplaceInJournal(3, DayOf(n), StartOf(n), 3, 1, DayOf(n + 1), StartOf(n + 1), StartOf(n + 1) + 500,
                    QStringLiteral("Task"), QStringLiteral("bench"), -1, uaCloudSynch);
            },
            [](TJournalStore& s, int n) {
                static bool seeded = false; // the entry that moves on
                if (!seeded)
                    s.InsertInJournal(3, 1, DayOf(n), StartOf(n), StartOf(n) + 500, QStringLiteral("Task"),
                        QStringLiteral("bench"), -1, uaNone);
                seeded = true;
            });
    }
    BENCHMARK(BM_ReplaceJournalEntry)->Unit(benchmark::kMillisecond)->UseManualTime();

    void BM_SaveExpense(benchmark::State& state)
    {
        static int n = 0;
        SideBySide(state, n, [](TJournalStore& s, int n) {
            s.InsertOrUpdateExpense(DayOf(0), 0, 4, 1, n + 1, QStringLiteral("Hotel"), 9000, 0, 0, 0.0, QString(),
                QStringLiteral("bench"), uaCloudSynch);
        });
    }
    BENCHMARK(BM_SaveExpense)->Unit(benchmark::kMillisecond)->UseManualTime();

    void BM_DeleteJournalEntry(benchmark::State& state)
    {
        static int n = 0;
        SideBySide(
            state, n,
            [](TJournalStore& s, int n) {
                s.DeleteFromJournal(4, DayOf(n), StartOf(n), QStringLiteral("bench"), uaCloudSynch);
            },
            [](TJournalStore& s, int n) {
                s.InsertInJournal(4, 1, DayOf(n), StartOf(n), StartOf(n) + 500, QStringLiteral("Task"),
                    QStringLiteral("bench"), -1, uaNone);
            });
    }
    BENCHMARK(BM_DeleteJournalEntry)->Unit(benchmark::kMillisecond)->UseManualTime();

} // namespace
} // namespace hl

BENCHMARK_MAIN();
