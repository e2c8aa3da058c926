// How fast one installation's engine writes queued changes into the cloud:
// 1,000 commands queued at once, written through Google's Firestore emulator
// until the last is reported committed. The argument is the most commands
// that go into one commit: 1 is one commit per change, 250 fills a commit
// (two writes per change, 500 writes per commit). Items are documents.

#include "cloud/authapi.h"
#include "cloud/configuration.h"
#include "cloud/endpoints.h"
#include "support/benchdb.h"
#include "support/emulators.h"
#include "sync/cloudsynch.h"
#include "sync/synccmd.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QThread>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

namespace hl {
namespace {

    constexpr int kCommands = 1000;
    // Signed up once in the emulator before the runs; each run's engine logs in with it.
    const QString kMail = QStringLiteral("bench@example.com");
    const QString kPwd = QStringLiteral("secret12");

    // Polls done until it is true or until timeoutMs pass; a condition that is already true
    // returns true at once. Between checks it runs the main thread's pending events for up to 20
    // ms, then sleeps 1 ms.
    bool WaitFor(const std::function<bool()>& done, int timeoutMs)
    {
        QDeadlineTimer deadline(timeoutMs);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
            QThread::msleep(1);
        }
        return true;
    }

    // A new configuration on each call, with the emulators' project id and their local endpoints;
    // it is used for the sign-up and for each run's engine.
    IFirebaseConfigurationPtr EmulatorConfiguration()
    {
        auto config = std::make_shared<TFirebaseConfiguration>(
            QStringLiteral("demo-key"), test::TFirestoreEmulator::Shared().ProjectID());
        config->SetEndpoints(TCloudEndpoints::Local(
            test::TAuthEmulator::Shared().HostPort(), test::TFirestoreEmulator::Shared().HostPort()));
        return config;
    }

    void BM_EngineSend(benchmark::State& state)
    {
        auto& firestore = test::TFirestoreEmulator::Shared();
        auto& auth = test::TAuthEmulator::Shared();
        // The || stops at the first emulator that fails to start; the skip message joins both
        // error texts.
        if (!firestore.Start() || !auth.Start()) {
            state.SkipWithError(qPrintable(firestore.Error() + auth.Error()));
            return;
        }
        auth.Clear();
        EmulatorConfiguration()->Auth()->SignUpWithEmailAndPasswordSynchronous(kMail, kPwd);
        TCloudSynchTiming timing;
        timing.MaxCommandsPerCommit = static_cast<int>(state.range(0));
        for (auto _ : state) {
            state.PauseTiming();
            // Each run writes into an empty Firestore, while the account signed up before the loop
            // stays.
            firestore.Clear();
            TSyncEngineParams params;
            params.LicIdWithoutPrefix = QStringLiteral("bench");
            params.DatabaseID = QStringLiteral("DB-1");
            params.SystemID = QStringLiteral("SYS-A");
            TCloudSynchThread engine(params, EmulatorConfiguration(), timing);
            int committed = 0;
            engine.SetOnCommitted([&](std::int64_t) { ++committed; });
            engine.StartUserLogin(kMail, kPwd, {});
            // Login and the wait stay outside the timing; on timeout the engine is stopped before
            // returning, and no items are reported.
            if (!WaitFor([&] { return engine.ListenerConnected(); }, 60000)) {
                state.SkipWithError("no connection to the emulator");
                engine.Stop({});
                return;
            }
            state.ResumeTiming();
            for (int i = 1; i <= kCommands; ++i) {
                // i from 1 to 1000 gives 50 entries per day on days 46100 to 46120: i = 49 starts
                // at 49000, and i = 50 starts at 0 on day 46101. Each entry ends 900 after its
                // start, so no two share a day and a start.
                TSyncPayload p = SyncCmd::DoJournal({ .PersSID = QStringLiteral("P1"),
                    .CostSID = QStringLiteral("C1"),
                    .ActDate = 46100 + i / 50,
                    .StartTime = (i % 50) * 1000,
                    .EndTime = (i % 50) * 1000 + 900,
                    .Text = QStringLiteral("bench entry") });
                p.OutboxNo = i;
                engine.SendCommand(p);
            }
            const bool done = WaitFor([&] { return committed == kCommands; }, 600000);
            state.PauseTiming();
            if (!done)
                state.SkipWithError("not every command was committed");
            engine.Stop({});
            state.ResumeTiming();
        }
        state.SetItemsProcessed(state.iterations() * kCommands);
    }
    // Wall time is reported, since the writes happen in the engine and the emulator rather than in
    // the timed thread.
    BENCHMARK(BM_EngineSend)->Arg(1)->Arg(250)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
} // namespace hl

int main(int argc, char** argv) { return hl::bench::BenchMain(argc, argv); }
