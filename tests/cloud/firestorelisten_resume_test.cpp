// The listen channel after a cut of its poll: the session lives on at the
// server, so the same session is polled again from the last telegram
// received; only a server that no longer knows it gets a new one.
#include "firestorelisten_fake.h"

#include <atomic>

using namespace hl;
using namespace hl::test;

namespace {

TEST_F(FSListenFakeTest, ACutPollIsPolledAgainInTheSameSessionFromTheLastTelegram)
{
    ConfirmSessions = true;
    listener = NewListener(FastListenerTiming(30000));
    Start(*listener);
    ASSERT_TRUE(WaitFor("GET", 1));
    fake.PushChunk(Frame("[" + ChangeTelegram(2, "one") + "]"));
    ASSERT_TRUE(WaitUntil([&] { return Changed.size() == 1; }));
    fake.DropHeld(); // cut inside the chunked body of a 200
    // (the network layer may repeat the cut poll itself first)
    const auto resumed = [&] {
        for (const TFakeRequest& r : Requests("GET"))
            if (r.QueryValue("AID") == QLatin1String("2"))
                return true;
        return false;
    };
    ASSERT_TRUE(WaitUntil(resumed)) << "the session was not polled from its last telegram";
    for (const TFakeRequest& r : Requests("GET")) {
        EXPECT_EQ(r.QueryValue("SID"), QString::fromLatin1(kSID));
        EXPECT_EQ(r.QueryValue("RID"), "rpc");
    }
    EXPECT_EQ(Requests("POST").size(), 1) << "a new session was opened";
    EXPECT_TRUE(Terminates().isEmpty()) << "the living session was ended";
    // what the server kept for the session comes on the new poll
    fake.PushChunk(Frame("[" + ChangeTelegram(3, "two") + "]"));
    ASSERT_TRUE(WaitUntil([&] { return Changed.size() == 2; }));
    EXPECT_EQ(Changed, (QStringList { "one", "two" }));
    // Now and then the network layer hands the cut over as a poll that
    // ended, and then sends that poll once more by itself (its answer goes
    // nowhere): the listener saw no cut, so it never was "not connected".
    int firstPolls = 0;
    for (const TFakeRequest& r : Requests("GET"))
        firstPolls += r.QueryValue("AID") == QLatin1String("0") ? 1 : 0;
    const QList<bool> states = firstPolls > 1 ? QList<bool> { true } : QList<bool> { true, false, true };
    ASSERT_TRUE(WaitUntil([&] { return States.size() >= states.size(); }));
    EXPECT_EQ(States, states);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('|').toStdString();
}

TEST_F(FSListenFakeTest, ASessionTheServerNoLongerKnowsIsOpenedAnewQuietly)
{
    // The session's first poll has brought telegrams and then stops; when
    // the session is polled again from its last telegram, the server no
    // longer knows it. The network layer hands over some cuts as a poll that
    // ended, so both ways must lead to a new session without a report.
    const struct {
        const char* name;
        void (TCloudFake::*stop)();
    } cases[] = {
        { "the poll is cut", &TCloudFake::DropHeld },
        { "the server ends the poll", &TCloudFake::CloseHeld },
    };
    // Only the listener's own poll from the last telegram is refused: a
    // repeat of the first poll that the network layer may send by itself
    // after the cut asks from telegram 0 and is served as usual.
    std::atomic<int> starts { 0 };
    fake.AddHandler([&starts](const TFakeRequest& r) -> std::optional<TFakeResponse> {
        if (r.Path() != kChannel || IsTerminate(r))
            return std::nullopt;
        if (r.Method == "POST")
            ++starts;
        else if (starts == 1 && r.QueryValue(QStringLiteral("AID")) != QLatin1String("0"))
            return TFakeResponse::Text("Unknown SID", 400);
        return std::nullopt;
    });
    ConfirmSessions = true;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake.ClearRequests();
        starts = 0;
        Changed.clear();
        Errors.clear();
        States.clear();
        listener = NewListener(FastListenerTiming(30000, 50));
        Start(*listener);
        ASSERT_TRUE(WaitFor("GET", 1));
        fake.PushChunk(Frame("[" + ChangeTelegram(2, "one") + "]"));
        ASSERT_TRUE(WaitUntil([&] { return Changed.size() == 1; }));
        (fake.*c.stop)();
        ASSERT_TRUE(WaitFor("POST", 2));
        ASSERT_TRUE(WaitUntil([&] { return States.size() >= 3; }));
        bool polledAgain = false;
        for (const TFakeRequest& r : Requests("GET"))
            polledAgain = polledAgain
                || (r.QueryValue("AID") == QLatin1String("2") && r.QueryValue("SID") == QString::fromLatin1(kSID));
        EXPECT_TRUE(polledAgain) << "the session was not polled again from its last telegram";
        EXPECT_EQ(Requests("POST").size(), 2);
        EXPECT_EQ(States.mid(0, 3), (QList<bool> { true, false, true }));
        EXPECT_TRUE(Errors.isEmpty()) << Errors.join('|').toStdString();
        listener->StopListener(5000);
        ASSERT_TRUE(listener->WaitForEnd(30000));
        listener.reset();
        fake.CloseHeld();
    }
}

} // namespace
