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
    ASSERT_TRUE(WaitUntil([&] { return States.size() >= 3; }));
    EXPECT_EQ(States, (QList<bool> { true, false, true }));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('|').toStdString();
}

TEST_F(FSListenFakeTest, ASessionTheServerNoLongerKnowsIsOpenedAnewQuietly)
{
    // The first poll is cut; the server no longer knows the session when it
    // is polled again.
    // Every poll after the first, until the next session starts (the
    // network layer may repeat the cut poll itself before the listener does).
    std::atomic<int> polls { 0 };
    std::atomic<int> starts { 0 };
    fake.AddHandler([&polls, &starts](const TFakeRequest& r) -> std::optional<TFakeResponse> {
        if (r.Path() != kChannel || IsTerminate(r))
            return std::nullopt;
        if (r.Method == "POST")
            ++starts;
        else if (++polls > 1 && starts == 1)
            return TFakeResponse::Text("Unknown SID", 400);
        return std::nullopt;
    });
    ConfirmSessions = true;
    listener = NewListener(FastListenerTiming(30000, 50));
    Start(*listener);
    ASSERT_TRUE(WaitFor("GET", 1));
    // cut once the poll has brought something (a cut before its answer is
    // repeated by the network layer itself, inside the same poll)
    fake.PushChunk(Frame("[" + ChangeTelegram(2, "one") + "]"));
    ASSERT_TRUE(WaitUntil([&] { return Changed.size() == 1; }));
    fake.DropHeld();
    ASSERT_TRUE(WaitFor("POST", 2));
    ASSERT_TRUE(WaitFor("GET", 3));
    const QList<TFakeRequest> gets = Requests("GET");
    EXPECT_EQ(gets[1].QueryValue("SID"), QString::fromLatin1(kSID)) << "the cut session was not polled again";
    EXPECT_EQ(Requests("POST").size(), 2);
    ASSERT_TRUE(WaitUntil([&] { return States.size() >= 3; }));
    EXPECT_EQ(States.mid(0, 3), (QList<bool> { true, false, true }));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('|').toStdString();
}

} // namespace
