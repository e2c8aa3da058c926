// The listen channel against Google's Firestore emulator: the handshake, the
// long polls and the telegrams of a real server.
#include "firestore_fixture.h"

#include "cloud/request.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QMutex>
#include <QSet>
#include <QTimer>

#include <cstdio>

using namespace hl;
using namespace hl::test;

namespace {

// What a listener reported, in order, each checked to arrive on the GUI thread.
// It owns the handlers: what is still queued for them when it goes is dropped.
struct TListenLog {
    QObject Owner;
    QStringList Changed; // document ids with their field "v"
    QStringList Deleted; // full names
    QStringList Errors;
    QList<bool> States;
    int Stops = 0;

    TOnChangedDocument OnChanged()
    {
        return [this](IFirestoreDocumentPtr doc) {
            HL_EXPECT_ON_GUI_THREAD();
            Changed << doc->DocumentName(false) + "=" + doc->GetStringValueDef("v", "?");
        };
    }
    TOnDeletedDocument OnDeleted()
    {
        return [this](const QString& name, TDateTime) {
            HL_EXPECT_ON_GUI_THREAD();
            Deleted << name;
        };
    }
    void Start(TFirestoreDatabase& db)
    {
        db.StartListener(
            TOnStopListenEvent([this](const QString&) { ++Stops; }),
            [this](const QString&, const QString& msg) { Errors << msg; }, {},
            [this](bool connected) {
                HL_EXPECT_ON_GUI_THREAD();
                States << connected;
            },
            false, &Owner);
    }
};

} // namespace

class FSListenEmulatorTest : public FSEmulatorTest {
protected:
    // Events processed as they come (the usual waits sleep between rounds,
    // which would hold up each change handed to this thread).
    static bool Pump(const std::function<bool()>& done, int timeoutMs = 60000)
    {
        QDeadlineTimer deadline(timeoutMs);
        QTimer tick;
        tick.start(10);
        while (!done()) {
            if (deadline.hasExpired())
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
        }
        return true;
    }
    void Write(TFirestoreDatabase& client, const QStringList& path, const QString& v)
    {
        auto d = std::make_shared<TFirestoreDocument>(path, client);
        d->AddOrUpdateField("v", TJSONHelpers::SetStringValue(v));
        client.InsertOrUpdateDocumentSynchronous(d);
    }
};

TEST_F(FSListenEmulatorTest, QueryTargetGetsExistingThenLiveChangesAndDeletions)
{
    db = NewClient(FastListenerTiming(30000)); // the emulator's keep-alives come seconds apart
    Write(*db, { "licenses", "-acc", "syncs", "a" }, "1");
    Write(*db, { "licenses", "-acc", "syncs", "b" }, "2");
    Write(*db, { "licenses", "-other", "syncs", "x" }, "no");

    TListenLog log;
    auto query = TStructuredQuery::CreateForCollection("syncs");
    const quint32 id = db->SubscribeQuery(query, log.OnChanged(), log.OnDeleted(), { "licenses", "-acc" });
    EXPECT_EQ(id, 2u);
    log.Start(*db);
    ASSERT_TRUE(WaitUntil([&] { return log.Changed.size() >= 2; })) << log.Errors.join('|').toStdString();
    EXPECT_EQ(log.Changed, (QStringList { "a=1", "b=2" }));
    EXPECT_EQ(log.States, QList<bool> { true });

    // a second client writes: the change arrives live
    auto other = NewClient();
    Write(*other, { "licenses", "-acc", "syncs", "c" }, "3");
    ASSERT_TRUE(WaitUntil([&] { return log.Changed.size() >= 3; }));
    EXPECT_EQ(log.Changed.last(), "c=3") << log.Changed.join(" ").toStdString();

    other->DeleteSynchronous({ "licenses", "-acc", "syncs", "a" });
    ASSERT_TRUE(WaitUntil([&] { return !log.Deleted.isEmpty(); }));
    EXPECT_EQ(log.Deleted, QStringList { Base() + "/licenses/-acc/syncs/a" });
    EXPECT_FALSE(db->CheckListenerHasUnprocessedDocuments());
    EXPECT_GT(db->GetTimeStampOfLastAccess(), 0);

    db->StopListener(false);
    EXPECT_TRUE(log.Errors.isEmpty()) << log.Errors.join('|').toStdString();
    EXPECT_TRUE(WaitUntil([&] { return log.Stops == 1; }));
    EXPECT_EQ(db->Listener().Targets().size(), 1u);
    EXPECT_FALSE(db->Listener().IsRunning());

    // started again with the same subscription: a new run gets the whole set
    log.Changed.clear();
    log.Start(*db);
    ASSERT_TRUE(WaitUntil([&] { return log.Changed.size() >= 2; }));
    EXPECT_EQ(log.Changed, (QStringList { "b=2", "c=3" }));
    db->StopListener(true);
    EXPECT_TRUE(WaitUntil([&] { return log.Stops == 2; }));
}

TEST_F(FSListenEmulatorTest, ASilentConnectionIsRenewedWithTheResumeToken)
{
    // Rounds of 400 ms: the emulator's quiet spells count as a lost
    // connection, and the pause after it leaves time to change documents.
    db = NewClient(FastListenerTiming(400, 1500));
    Write(*db, { "col", "a" }, "1");
    Write(*db, { "col", "b" }, "2");

    TListenLog log;
    db->SubscribeQuery(TStructuredQuery::CreateForCollection("col"), log.OnChanged(), log.OnDeleted());
    log.Start(*db);
    ASSERT_TRUE(WaitUntil([&] { return log.Changed.size() >= 2 && !db->Listener().ResumeToken().isEmpty(); }))
        << log.Errors.join('|').toStdString();
    ASSERT_TRUE(WaitUntil([&] { return log.States.size() >= 2; })) << "the silent poll was not given up";
    EXPECT_EQ(log.States, (QList<bool> { true, false }));

    // changed while the listener pauses
    auto other = NewClient();
    Write(*other, { "col", "c" }, "3");
    other->DeleteSynchronous({ "col", "b" });

    ASSERT_TRUE(WaitUntil([&] { return log.Changed.size() >= 3 && !log.Deleted.isEmpty(); }))
        << log.Errors.join('|').toStdString();
    EXPECT_TRUE(WaitUntil([&] { return log.States.size() >= 3; }));
    // only what changed since the token: a is not sent again
    EXPECT_EQ(log.Changed, (QStringList { "a=1", "b=2", "c=3" }));
    EXPECT_EQ(log.Deleted, QStringList { Base() + "/col/b" });
    EXPECT_EQ(log.States.mid(0, 3), (QList<bool> { true, false, true }));
    db->StopListener(true);
    EXPECT_TRUE(db->Listener().Targets().empty());
    EXPECT_TRUE(WaitUntil([&] { return log.Stops == 1; }));
}

TEST_F(FSListenEmulatorTest, DocumentTarget)
{
    db = NewClient(FastListenerTiming(30000));
    Write(*db, { "single", "d" }, "old");
    TListenLog log;
    db->SubscribeDocument({ "single", "d" }, log.OnChanged(), log.OnDeleted());
    log.Start(*db);
    ASSERT_TRUE(WaitUntil([&] { return !log.Changed.isEmpty(); })) << log.Errors.join('|').toStdString();
    Write(*NewClient(), { "single", "d" }, "new");
    Write(*NewClient(), { "single", "other" }, "ignored");
    ASSERT_TRUE(WaitUntil([&] { return log.Changed.size() >= 2; }));
    NewClient()->DeleteSynchronous({ "single", "d" });
    ASSERT_TRUE(WaitUntil([&] { return !log.Deleted.isEmpty(); }));
    EXPECT_EQ(log.Changed, (QStringList { "d=old", "d=new" }));
    EXPECT_EQ(log.Deleted, QStringList { Base() + "/single/d" });
    // destroying the client ends the thread
    db.reset();
    EXPECT_TRUE(WaitUntil([&] { return log.Stops == 1; }));
    EXPECT_TRUE(log.Errors.isEmpty()) << log.Errors.join('|').toStdString();
}

TEST_F(FSListenEmulatorTest, ABurstOfCommitsArrivesWholeAndOnceAndAStopDoesNotWaitForTheBacklog)
{
    // The emulator sends the whole result set again after every write: a
    // burst of commits makes a backlog that grows with the square of its size.
    constexpr int kCommits = 1000;
    db = NewClient(FastListenerTiming(30000));
    TListenLog all;
    db->SubscribeQuery(TStructuredQuery::CreateForCollection("burst"), all.OnChanged(), all.OnDeleted());
    all.Start(*db);
    // A second listener of the same collection is stopped in the middle.
    auto stopped = NewClient(FastListenerTiming(30000));
    TListenLog some;
    stopped->SubscribeQuery(TStructuredQuery::CreateForCollection("burst"), some.OnChanged(), some.OnDeleted());
    some.Start(*stopped);
    ASSERT_TRUE(WaitUntil([&] { return !all.States.isEmpty() && !some.States.isEmpty(); }))
        << all.Errors.join('|').toStdString();

    // The writes go out a few at a time, each tried again when a loaded
    // machine lets it run out of time: this test is about what arrives, not
    // about how fast a busy machine sends (the parser's speed has its
    // benchmark). The answers may come after the test; they share only this.
    struct TWrites {
        int Done = 0;
        int InFlight = 0;
        int Next = 0;
        QStringList Failures;
    };
    auto writes = std::make_shared<TWrites>();
    auto writer = NewClient();
    constexpr int kInFlight = 8;
    constexpr int kTries = 5;
    std::function<void(int, int)> send = [writes, writer, &send](int i, int tries) {
        auto d = std::make_shared<TFirestoreDocument>(
            QStringList { "burst", QStringLiteral("d%1").arg(i, 4, 10, QChar(u'0')) }, *writer);
        d->AddOrUpdateField("v", TJSONHelpers::SetStringValue(QString::number(i)));
        ++writes->InFlight;
        std::weak_ptr<TWrites> weak = writes;
        writer->InsertOrUpdateDocument(
            d, nullptr,
            [weak](const QString&, IFirestoreDocumentPtr) {
                if (auto w = weak.lock()) {
                    --w->InFlight;
                    ++w->Done;
                }
            },
            [weak, &send, i, tries](const QString&, const QString& msg) {
                auto w = weak.lock();
                if (!w)
                    return;
                --w->InFlight;
                if (tries + 1 < kTries)
                    send(i, tries + 1);
                else {
                    w->Failures << msg;
                    ++w->Done;
                }
            });
    };
    const TFSListenerTiming slowMachine; // production's: a minute per transfer
    const auto oldTimeout = TFirebaseRequest::TransferTimeout();
    TFirebaseRequest::SetTransferTimeout(std::chrono::milliseconds(slowMachine.PollRoundMs));
    qint64 stopMs = -1;
    const bool allWritten = Pump(
        [&] {
            while (writes->InFlight < kInFlight && writes->Next < kCommits)
                send(writes->Next++, 0);
            if (stopMs < 0 && some.Changed.size() >= 50) {
                QElapsedTimer t;
                t.start();
                stopped->StopListener(true);
                stopMs = t.elapsed();
            }
            return writes->Done == kCommits;
        },
        600000);
    TFirebaseRequest::SetTransferTimeout(oldTimeout);
    ASSERT_TRUE(allWritten) << writes->Done << " written, " << all.Changed.size() << " arrived";
    ASSERT_TRUE(writes->Failures.isEmpty()) << writes->Failures.first().toStdString();
    ASSERT_GE(stopMs, 0) << "the second listener received too little to be stopped";
    // The backlog would take minutes to read; the stop waits for none of it.
    EXPECT_LT(stopMs, 10000);

    ASSERT_TRUE(Pump([&] { return all.Changed.size() >= kCommits; }, 300000))
        << all.Changed.size() << " of " << kCommits;
    // A last write: what the channel still had for the others arrives before it.
    Write(*writer, { "burst", "last" }, "end");
    ASSERT_TRUE(Pump([&] { return all.Changed.contains("last=end"); }, 300000));
    const QSet<QString> distinct(all.Changed.begin(), all.Changed.end());
    EXPECT_EQ(distinct.size(), kCommits + 1);
    // A reader that falls far behind (a slow or sanitized build) may lose its
    // session to the emulator: its poll is refused (after a telegram of the
    // session that goes unreported; a refused first poll is reported), and
    // the listener goes on in a new session with its resume token, which may
    // hand it again what it had already read. A round without a byte while
    // the emulator works through its backlog on a loaded machine renews the
    // session the same way, without an error (the connection is reported
    // lost for a moment). Even within one session, a loaded emulator has been
    // seen to hand some documents again (76 of 1,001 on two busy cores);
    // the synchronisation skips what it has applied, so a repeat is reported
    // here, not failed. Nothing else may go wrong.
    for (const QString& e : all.Errors)
        EXPECT_EQ(e, QStringLiteral("Bad Request")) << all.Errors.join('|').toStdString();
    if (all.Changed.size() != kCommits + 1)
        std::fprintf(stderr, "burst: %lld arrivals for %d documents, %lld deletions, %lld connection changes\n",
            static_cast<long long>(all.Changed.size()), kCommits + 1, static_cast<long long>(all.Deleted.size()),
            static_cast<long long>(all.States.size()));
    if (all.Errors.isEmpty() && !all.States.contains(false)) {
        EXPECT_LE(all.Changed.size(), 2 * (kCommits + 1));
    }
    db->StopListener(true);
    stopped.reset();
}
