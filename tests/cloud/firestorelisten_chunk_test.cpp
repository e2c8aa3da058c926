// The changed documents of one received chunk reach the GUI thread together:
// in one turn of its event loop, in their order, with the ones still to come
// counted as unprocessed, and nothing after a stop.
#include "firestorelisten_fake.h"

#include <stdexcept>
#include <utility>

using namespace hl;
using namespace hl::test;

namespace {

// Change number no of the document c/d: its value is the number, and its
// version is its own.
QByteArray NumberedChange(int no)
{
    return QStringLiteral("[%1,[{\"documentChange\":{\"document\":{\"name\":\"%2\",\"fields\":{\"v\":{\"stringValue\":"
                          "\"%1\"}},\"updateTime\":\"2026-01-01T00:00:00.%3Z\"},\"targetIds\":[2]}}]]")
        .arg(no)
        .arg(kDocName)
        .arg(no, 6, 10, QLatin1Char('0'))
        .toUtf8();
}

QByteArray DeleteTelegram(int no)
{
    return QStringLiteral("[%1,[{\"documentDelete\":{\"document\":\"%2\",\"removedTargetIds\":[2]}}]]")
        .arg(no)
        .arg(kDocName)
        .toUtf8();
}

// One framed message of the given telegrams.
QByteArray Message(const QList<QByteArray>& telegrams) { return Frame("[" + telegrams.join(',') + "]"); }

QList<QByteArray> Changes(int from, int to)
{
    QList<QByteArray> out;
    for (int no = from; no <= to; ++no)
        out << NumberedChange(no);
    return out;
}

QStringList Numbers(int from, int to)
{
    QStringList out;
    for (int no = from; no <= to; ++no)
        out << QString::number(no);
    return out;
}

class FSListenChunkTest : public FSListenFakeTest {
protected:
    // Each handler notes how many turns of the GUI's event loop have passed
    // and whether the listener has more for it; an event queued behind it
    // counts the turn.
    void RecordTurns()
    {
        OnChange = [this] {
            Turns << turn;
            Pending << listener->PendingDocumentChanges();
            if (std::exchange(turnQueued, true))
                return;
            QMetaObject::invokeMethod(
                &turnCounter,
                [this] {
                    turnQueued = false;
                    ++turn;
                },
                Qt::QueuedConnection);
        };
    }
    void StartListening()
    {
        listener = NewListener(FastListenerTiming(60000));
        Start(*listener);
        ASSERT_TRUE(WaitFor("GET", 1));
    }

    QObject turnCounter; // queued turns end with the fixture
    int turn = 0;
    bool turnQueued = false;
    QList<int> Turns;
    QList<bool> Pending;
};

struct TChunkCase {
    int Documents;
    int MaxTurns; // a long chunk is handed over in a few steps
};

class FSListenChunkSizeTest : public FSListenChunkTest, public ::testing::WithParamInterface<TChunkCase> { };

} // namespace

TEST_P(FSListenChunkSizeTest, AChunkReachesTheGUIThreadInOneTurnAndInOrder)
{
    const TChunkCase c = GetParam();
    StartListening();
    RecordTurns();
    fake.PushChunk(Message(Changes(1, c.Documents)));
    ASSERT_TRUE(WaitUntil([&] { return Changed.size() >= c.Documents; }));
    EXPECT_EQ(Changed, Numbers(1, c.Documents));
    EXPECT_LE(Turns.back() - Turns.front(), c.MaxTurns);
    // more to come for every document but the last: a receiver gathers them
    QList<bool> expected(c.Documents, true);
    expected.back() = false;
    EXPECT_EQ(Pending, expected);
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('|').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sizes, FSListenChunkSizeTest, ::testing::Values(TChunkCase { 5, 0 }, TChunkCase { 300, 2 }));

TEST_F(FSListenChunkTest, ADeletionComesAfterTheChangesReceivedBeforeIt)
{
    StartListening();
    QList<int> deletedBefore;
    OnChange = [&] { deletedBefore << static_cast<int>(Deleted.size()); };
    fake.PushChunk(Message({ NumberedChange(1), NumberedChange(2), DeleteTelegram(3), NumberedChange(4) }));
    ASSERT_TRUE(WaitUntil([&] { return Changed.size() >= 3; }));
    EXPECT_EQ(Changed, (QStringList { "1", "2", "4" }));
    EXPECT_EQ(deletedBefore, (QList<int> { 0, 0, 1 }));
    EXPECT_EQ(Deleted, QStringList { kDocName });
}

TEST_F(FSListenChunkTest, AFailingHandlerIsReportedAndTheRestOfTheChunkFollows)
{
    StartListening();
    OnChange = [this] {
        if (Changed.back() == QLatin1String("2"))
            throw std::runtime_error("handler broke");
    };
    fake.PushChunk(Message(Changes(1, 3)));
    ASSERT_TRUE(WaitUntil([&] { return Changed.size() >= 3 && !Errors.isEmpty(); }));
    EXPECT_EQ(Changed, Numbers(1, 3));
    EXPECT_EQ(Errors, QStringList { "Exception in event interpreter: handler broke" });
}

TEST_F(FSListenChunkTest, AHandlerThatStopsTheListenerHearsNothingMoreOfItsChunk)
{
    StartListening();
    OnChange = [this] {
        if (Changed.size() == 2)
            listener->StopListener(500);
    };
    fake.PushChunk(Message(Changes(1, 5)));
    ASSERT_TRUE(WaitUntil([&] { return Changed.size() >= 2; }));
    listener->WaitForEnd();
    // The thread is over: nothing more can come than what is queued.
    ASSERT_TRUE(RunQueuedEvents());
    EXPECT_EQ(Changed, Numbers(1, 2));
    EXPECT_TRUE(WaitUntil([&] { return Stops.size() == 1; }));
}

TEST_F(FSListenChunkTest, AChunkHandedOverWhileTheGUIThreadIsBusyIsDroppedByAStop)
{
    StartListening();
    fake.PushChunk(Message(Changes(1, 5)));
    // Busy without turning the event loop: the chunk waits in its queue.
    ASSERT_TRUE(PollUntil([this] { return listener->PendingDocumentChanges(); }, 30000));
    listener->StopListener(5000);
    listener->WaitForEnd();
    ASSERT_TRUE(RunQueuedEvents());
    EXPECT_TRUE(Changed.isEmpty()) << Changed.join(',').toStdString();
}
