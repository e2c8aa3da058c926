// What synchronisation adds to a local journal write: the entry, its audit
// entry and, with synchronisation active, the outbox row in the Sync table
// (and its removal once the cloud has committed the change). 2,000 new
// entries per run on a demo database on disk, sqlite3 in autocommit.

#include "core/syncglue.h"
#include "core/datastores.h"
#include "core/prompt.h"
#include "core/syncengine.h"
#include "platform/inifile.h"
#include "service/dbcreate.h"
#include "support/benchdb.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

namespace hl {
namespace {

    constexpr int kWrites = 2000;

    // An engine that takes every command and, when asked, reports it committed at once.
    class TNullEngine : public ISyncEngine {
    public:
        explicit TNullEngine(bool commit)
            : fCommit(commit)
        {
        }
        void SendCommand(const TSyncPayload& cmd) override
        {
            if (fCommit && fOnCommitted)
                fOnCommitted(cmd.OutboxNo);
        }
        bool CheckFBID(const QString&) const override { return true; }
        void StartUserLogin(const QString&, const QString&, TOnAuthenticated) override { }
        void ChangeOwnPassword(const QString&, TOnSyncOk, TOnSyncFailed) override { }
        void Stop(const TDoStoreSync&) override { }
        void SetReceiver(ISyncReceiver*) override { }
        void SetOnCommitted(TOnSyncCommitted onCommitted) override { fOnCommitted = std::move(onCommitted); }
        TAuthState AuthState() const override { return asPending; }
        QString AuthFailReason() const override { return {}; }
        QString AuthUID() const override { return {}; }
        QString AuthEMail() const override { return {}; }
        QString UserInfo() const override { return {}; }
        bool IsStarted() const override { return false; }
        QDateTime LastUTCSynch() const override { return {}; }
        void SetLastUTCSynch(const QDateTime&) override { }
        QStringList LastUTCSynchIDs() const override { return {}; }
        void SetLastUTCSynchIDs(const QStringList&) override { }
        QString ProjectID() const override { return QStringLiteral("bench"); }
        std::shared_ptr<IFirebaseConfiguration> Config() const override { return nullptr; }
        QString LicId() const override { return {}; }
        QString DatabaseID() const override { return {}; }
        int PendingQueueCmd() const override { return 0; }
        int TotalProcessedQueueCmd() const override { return 0; }
        int UpdatedJournals() const override { return 0; }
        int UpdatedExpenses() const override { return 0; }
        int UpdatedPersonel() const override { return 0; }
        int UpdatedCat() const override { return 0; }
        int UpdatedCost() const override { return 0; }
        int UpdatedCostGrp() const override { return 0; }
        int UpdatedPSTime() const override { return 0; }
        int UpdatedControl() const override { return 0; }
        int UpdatedDelayed() const override { return 0; }
        int UpdatedGUI() const override { return 0; }

    private:
        bool fCommit;
        TOnSyncCommitted fOnCommitted;
    };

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
            deps.EngineFactory = [mode](const TSyncEngineParams&) {
                return std::make_unique<TNullEngine>(mode == TMode::SyncCommitted);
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

} // namespace
} // namespace hl

int main(int argc, char** argv) { return hl::bench::BenchMain(argc, argv); }
