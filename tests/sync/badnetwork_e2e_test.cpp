// Two installations of one account change the same records while their
// connections to the Firestore emulator go through a fault proxy each: cuts,
// stalls, a listen-session start answered with an empty body, a dripping
// line and a stretch offline. Afterwards both hold the same rows and nothing
// waits in either outbox; the engine counts as connected only while its
// listen channel is; and once the network is back, what was queued meanwhile
// is committed within seconds.
#include "convergence.h"
#include "installation.h"
#include "synctest.h"

#include "cloud/configuration.h"
#include "cloud/endpoints.h"
#include "support/faultproxy.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>

using namespace hl;
using namespace hl::test;

namespace {

// The engine's configuration with the document service behind the proxy.
IFirebaseConfigurationPtr ProxiedConfiguration(const TFaultProxy& proxy)
{
    auto config = std::make_shared<TFirebaseConfiguration>(
        QStringLiteral("demo-key"), TFirestoreEmulator::Shared().ProjectID());
    config->SetEndpoints(TCloudEndpoints::Local(TAuthEmulator::Shared().HostPort(), proxy.HostPort()));
    return config;
}

int Count(TInstallation& i, const QString& sql) { return i.Text(sql).toInt(); }

using BadNetworkEmulatorTest = TTwoInstallationsTest<>;

TEST_F(BadNetworkEmulatorTest, TwoInstallationsThroughABadNetworkEndEqualAndRecoverWithinSeconds)
{
    TFaultProxy proxyA(TFirestoreEmulator::Shared().Port());
    TFaultProxy proxyB(TFirestoreEmulator::Shared().Port());
    TInstallation a(Folder("A"), QString(), clock, ProxiedConfiguration(proxyA));
    TInstallation b(Folder("B"), QString(), clock, ProxiedConfiguration(proxyB));
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    TOwnRecords own;
    TRandomEditor editA(a, QStringLiteral("A"), 4711, clock.Today(), own, { -1, 4 });
    TRandomEditor editB(b, QStringLiteral("B"), 815, clock.Today(), own, { -1, 4 });
    const auto edit = [&](int from, int to) {
        for (int n = from; n < to; ++n) {
            editA.Step(n);
            editB.Step(n);
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        ASSERT_TRUE(editA.Failures.isEmpty() && editB.Failures.isEmpty())
            << (editA.Failures + editB.Failures).join(QLatin1Char(' ')).toStdString();
    };

    // one session start answered empty: the channel comes back. A cut poll
    // polls its session again, so the server is made to forget it first.
    proxyA.AnswerSessionStartsEmpty(1);
    proxyA.AnswerPollsUnknownSession(1);
    for (int n = 0; n < 20 && proxyA.EmptySessionAnswers() == 0; ++n) {
        edit(n, n + 1);
        proxyA.CutAll();
        WaitFor([&] { return proxyA.EmptySessionAnswers() == 1; }, 1000);
    }
    ASSERT_EQ(proxyA.EmptySessionAnswers(), 1);
    // stalls on both sides, a cut in the middle of one
    proxyB.Stall(3000);
    edit(20, 40);
    proxyA.Stall(1500);
    proxyB.CutAll();
    edit(40, 60);
    // a line that drips the answers for a while
    proxyA.SetDrip(2);
    edit(60, 80);
    proxyA.SetDrip(0);
    // cuts and stalls while commits are on their way
    for (int round = 0; round < 8; ++round) {
        edit(80 + 5 * round, 85 + 5 * round);
        (round % 2 == 0 ? proxyA : proxyB).CutAll();
        (round % 2 == 0 ? proxyB : proxyA).Stall(1000 + 1000 * (round % 3));
    }
    // and once the line is good again, the commits move within seconds
    QElapsedTimer calm;
    calm.start();
    ASSERT_TRUE(WaitFor([&] { return a.Settled() && b.Settled(); }, 60000)) << a.State("A") << b.State("B");
    EXPECT_LT(calm.elapsed(), 3000 + 10000) << "commits stalled for " << calm.elapsed() << " ms after the cuts";
    ASSERT_TRUE(WaitFor([&] { return a.Engine->ListenerConnected() && b.Engine->ListenerConnected(); }, 60000));

    // offline: not connected while the channel cannot be open
    proxyB.SetOffline(true);
    ASSERT_TRUE(WaitFor([&] { return !b.Engine->ListenerConnected(); }));
    edit(120, 140);
    QElapsedTimer offline;
    offline.start();
    bool everConnected = false;
    while (offline.elapsed() < 3000) {
        everConnected = everConnected || b.Engine->ListenerConnected();
        QTest::qWait(20); // not a wait: watches the state for the whole time offline
    }
    EXPECT_FALSE(everConnected) << "connected while offline";
    EXPECT_GT(Count(b, QStringLiteral("SELECT count(*) FROM Sync")) + b.Engine->PendingQueueCmd(), 0);

    // back: what waited is committed within seconds
    QElapsedTimer back;
    back.start();
    proxyB.SetOffline(false);
    ASSERT_TRUE(WaitFor([&] { return b.Settled(); }, 60000)) << b.State("B");
    EXPECT_LT(back.elapsed(), 10000) << "queued commands took " << back.elapsed() << " ms after the network came back";

    QStringList lastA, lastB;
    const bool equal = WaitFor(
        [&] {
            if (!a.Settled() || !b.Settled())
                return false;
            lastA = Snapshot(a.DM->Db());
            lastB = Snapshot(b.DM->Db());
            return lastA == lastB;
        },
        120000);
    ASSERT_TRUE(equal)
        << a.State("A") << b.State("B") << "A only:\n"
        << QStringList(
               QSet<QString>(lastA.begin(), lastA.end()).subtract(QSet<QString>(lastB.begin(), lastB.end())).values())
               .join(QLatin1Char('\n'))
               .toStdString();
    EXPECT_GT(Count(a, QStringLiteral("SELECT count(*) FROM Journal")), 0);
    // What the trail says about the run, for whoever reads the log.
    for (auto [name, inst] : { std::pair { "A", &a }, std::pair { "B", &b } }) {
        TStatement st(inst->DM->Db(),
            QStringLiteral("SELECT Message, count(*) FROM AuditTrail WHERE Message LIKE '%ransaction%' OR Message "
                           "LIKE '%onnection%' OR Message LIKE '%istener%' GROUP BY Message ORDER BY 2 DESC LIMIT 8"));
        while (st.step())
            std::fprintf(
                stderr, "bad network %s: %s x%s\n", name, qPrintable(st.text(0).left(160)), qPrintable(st.text(1)));
    }
    EXPECT_TRUE(a.Engine->ListenerConnected());
    EXPECT_TRUE(b.Engine->ListenerConnected());
}

// A cut channel polls its session again instead of opening another one: the
// emulator keeps serving every session it ever opened, so each new session
// after a cut made every later commit slower, until commits took many
// seconds and the two installations' commits timed out on each other's locks.
TEST_F(BadNetworkEmulatorTest, CutsDoNotMultiplyListenSessionsAndCommitsKeepMoving)
{
    TFaultProxy proxyA(TFirestoreEmulator::Shared().Port());
    TInstallation a(Folder("A"), QString(), clock, ProxiedConfiguration(proxyA));
    TInstallation b(Folder("B"), QString(), clock);
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    ASSERT_TRUE(WaitFor([&] { return proxyA.SessionStarts() >= 1; }));
    const int starts = proxyA.SessionStarts();
    TOwnRecords own;
    TRandomEditor editA(a, QStringLiteral("A"), 4711, clock.Today(), own, { -1, 4 });
    for (int n = 0; n < 10; ++n) {
        editA.Step(n);
        const int connections = proxyA.Connections();
        proxyA.CutAll();
        ASSERT_TRUE(WaitFor([&] { return proxyA.Connections() > connections && a.Engine->ListenerConnected(); }));
        ASSERT_TRUE(WaitFor([&] { return a.Settled(); })) << a.State("A");
    }
    EXPECT_EQ(proxyA.SessionStarts(), starts) << "a cut opened a new listen session";
    ASSERT_TRUE(WaitFor([&] { return Snapshot(a.DM->Db()) == Snapshot(b.DM->Db()); }));
}

// Random cuts and 1-5 s stalls on both lines while both installations write;
// once both lines pass everything again, what is queued is committed within
// seconds.
TEST_F(BadNetworkEmulatorTest, AfterRandomCutsAndStallsQueuedCommandsAreCommittedWithinSeconds)
{
    TFaultProxy proxyA(TFirestoreEmulator::Shared().Port());
    TFaultProxy proxyB(TFirestoreEmulator::Shared().Port());
    TInstallation a(Folder("A"), QString(), clock, ProxiedConfiguration(proxyA));
    TInstallation b(Folder("B"), QString(), clock, ProxiedConfiguration(proxyB));
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    TOwnRecords own;
    TRandomEditor editA(a, QStringLiteral("A"), 31, clock.Today(), own, { -1, 4 });
    TRandomEditor editB(b, QStringLiteral("B"), 37, clock.Today(), own, { -1, 4 });
    QRandomGenerator random(2718);
    for (int round = 0; round < 30; ++round) {
        for (int n = 0; n < 10; ++n) {
            editA.Step(10 * round + n);
            editB.Step(10 * round + n);
        }
        // the next fault once the lines have carried a few more requests
        const int passed = proxyA.Connections() + proxyB.Connections();
        WaitFor([&] { return proxyA.Connections() + proxyB.Connections() > passed + 1; }, 2000);
        TFaultProxy& line = random.bounded(2) ? proxyA : proxyB;
        if (random.bounded(2))
            line.CutAll();
        else
            line.Stall(1000 + random.bounded(4000));
    }
    // Both lines stall while both installations write, and what was on its
    // way is cut: the commands wait queued for the lines to come back.
    proxyA.Stall(3000);
    proxyB.Stall(3000);
    for (int n = 300; n < 320; ++n) {
        editA.Step(n);
        editB.Step(n);
    }
    proxyA.CutAll();
    proxyB.CutAll();
    ASSERT_TRUE(editA.Failures.isEmpty() && editB.Failures.isEmpty());
    ASSERT_TRUE(WaitFor([&] { return !proxyA.Stalled() && !proxyB.Stalled(); }, 10000));
    EXPECT_FALSE(a.Settled() && b.Settled()) << "nothing waited for the lines";
    QElapsedTimer calm;
    calm.start();
    ASSERT_TRUE(WaitFor([&] { return a.Settled() && b.Settled(); }, 120000)) << a.State("A") << b.State("B");
    std::fprintf(stderr, "bad network: queued commands committed %lld ms after the lines were good again\n",
        static_cast<long long>(calm.elapsed()));
    EXPECT_LT(calm.elapsed(), 10000) << "commits stalled for " << calm.elapsed() << " ms";
    const bool equal
        = WaitFor([&] { return a.Settled() && b.Settled() && Snapshot(a.DM->Db()) == Snapshot(b.DM->Db()); }, 120000);
    EXPECT_TRUE(equal) << a.State("A") << b.State("B");
}

} // namespace
