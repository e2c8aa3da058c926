// Callbacks that reach the GUI thread later (a listener's end, its events, a
// download's or a request's answer) run only while their owner lives: an
// owner destroyed right after a stop hears nothing, whatever is still queued.
#include "cloudtest.h"
#include "firestore_fixture.h"

#include "cloud/helpers.h"
#include "cloud/realtimedb.h"
#include "cloud/rtdblistener.h"

#include <QBuffer>
#include <QNetworkAccessManager>

using namespace hl;
using namespace hl::test;

namespace {

const QByteArray kChannel = "/google.firestore.v1.Firestore/Listen/channel";
const QByteArray kStream = "/rooms/r1.json";

TFakeResponse HeldStream()
{
    TFakeResponse r = TFakeResponse::Chunked({}, true);
    r.ContentType = "text/event-stream; charset=utf-8";
    return r;
}

// The owner of the callbacks: a test's object on the heap, so that a call
// after its end is a use after free (the sanitizer's report) besides the
// count the test reads.
struct TOwner : QObject {
    explicit TOwner(int& Calls)
        : CallsSeen(&Calls)
    {
    }
    int* CallsSeen;
    int Own = 0;
    void Called()
    {
        ++Own;
        ++*CallsSeen;
    }
};

class CallbackOwnerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        fake.AddHandler([](const TFakeRequest& r) -> std::optional<TFakeResponse> {
            if (r.Path() == kChannel && r.Method == "POST")
                return TFakeResponse::Text("52\n[[0,[\"c\",\"SIDabcdefghijklmnopqrstuvwxyz\",\"\",8,14]]]\n");
            if (r.Path() == kChannel || r.Path() == kStream)
                return HeldStream();
            if (r.Path() == "/slow") {
                // Late enough that the owner is gone first, even when a busy
                // machine holds the test's thread back between two looks.
                TFakeResponse a = TFakeResponse::Text("late");
                a.DelayMs = 2000;
                return a;
            }
            if (r.Path() == "/fast")
                return TFakeResponse::Text("now");
            return std::nullopt;
        });
    }
    void TearDown() override { fake.CloseHeld(); }

    bool WaitRequests(const QByteArray& path, int n)
    {
        return WaitUntil([&] {
            int seen = 0;
            for (const TFakeRequest& r : fake.Requests())
                if (r.Path() == path)
                    ++seen;
            return seen >= n;
        });
    }
    // Everything that is queued now is delivered (or dropped) before this returns.
    static void Drain()
    {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }

    TCloudFake fake;
    int calls = 0;
};

} // namespace

TEST_F(CallbackOwnerTest, AnOwnerDestroyedRightAfterAStopHearsNothing)
{
    // Each case starts a listener whose callbacks all count, stops it, and
    // destroys the owner; the stop's callback is queued by then.
    struct TCase {
        const char* name;
        std::function<void(TOwner*)> run;
    };
    const TCase cases[] = {
        { "document listener, the owner given as context",
            [&](TOwner* owner) {
                auto db = std::make_shared<TFirestoreDatabase>(
                    "p", nullptr, "(default)", fake.BaseURL(), FastListenerTiming(30000));
                db->SubscribeDocument(
                    { "c", "d" }, [owner](IFirestoreDocumentPtr) { owner->Called(); },
                    [owner](const QString&, TDateTime) { owner->Called(); });
                db->StartListener(
                    TOnStopListenEvent([owner](const QString&) { owner->Called(); }),
                    [owner](const QString&, const QString&) { owner->Called(); }, [owner](bool) { owner->Called(); },
                    [owner](bool) { owner->Called(); }, false, owner);
                ASSERT_TRUE(WaitRequests(kChannel, 2));
                Drain(); // "connected" reaches the owner while it lives
                calls = 0;
                db->StopListener(true);
                delete owner;
            } },
        { "document listener, the client as the guard its owner holds",
            [&](TOwner* owner) {
                auto db = std::make_shared<TFirestoreDatabase>(
                    "p", nullptr, "(default)", fake.BaseURL(), FastListenerTiming(30000));
                db->SubscribeDocument({ "c", "d" }, {}, {});
                db->StartListener(TOnStopListenEvent([owner](const QString&) { owner->Called(); }),
                    [owner](const QString&, const QString&) { owner->Called(); });
                ASSERT_TRUE(WaitRequests(kChannel, 2));
                db->StopListener(true);
                db.reset();
                delete owner;
            } },
        { "database listener, the owner given as context",
            [&](TOwner* owner) {
                TCloudEndpoints e;
                auto rtdb = TRealTimeDB::CreateByURL(fake.BaseURL(), nullptr, e);
                IFirebaseEventPtr ev = rtdb->ListenForValueEvents(
                    { QStringLiteral("rooms"), QStringLiteral("r1") },
                    [owner](const QString&, const TRequestResourceParam&, const QJsonObject&) { owner->Called(); },
                    TOnStopListenEvent([owner](const QString&) { owner->Called(); }),
                    [owner](const QString&, const QString&) { owner->Called(); }, [owner](bool) { owner->Called(); },
                    [owner](bool) { owner->Called(); }, false, owner);
                ASSERT_TRUE(WaitRequests(kStream, 1));
                Drain();
                calls = 0;
                ev->StopListening(30000);
                delete owner;
            } },
        { "database listener, the event handle as the guard its owner holds",
            [&](TOwner* owner) {
                TCloudEndpoints e;
                auto rtdb = TRealTimeDB::CreateByURL(fake.BaseURL(), nullptr, e);
                IFirebaseEventPtr ev = rtdb->ListenForValueEvents({ QStringLiteral("rooms"), QStringLiteral("r1") }, {},
                    TOnStopListenEvent([owner](const QString&) { owner->Called(); }), {}, {}, {});
                ASSERT_TRUE(WaitRequests(kStream, 1));
                ev->StopListening(30000);
                ev.reset();
                delete owner;
            } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        fake.ClearRequests();
        calls = 0;
        c.run(new TOwner(calls));
        // Each case returns once the listener's thread has ended, or has been
        // let go (which silences it): whatever it sent is queued by now.
        Drain();
        ASSERT_TRUE(RunQueuedEvents());
        EXPECT_EQ(calls, 0);
        fake.CloseHeld();
    }
}

TEST_F(CallbackOwnerTest, AnOwnerThatLivesStillHearsTheStop)
{
    auto db
        = std::make_shared<TFirestoreDatabase>("p", nullptr, "(default)", fake.BaseURL(), FastListenerTiming(30000));
    db->SubscribeDocument({ "c", "d" }, {}, {});
    TOwner owner(calls);
    db->StartListener(TOnStopListenEvent([&](const QString&) { owner.Called(); }), {}, {}, {}, false, &owner);
    ASSERT_TRUE(WaitRequests(kChannel, 2));
    // the client goes with its listener; the owner that named itself stays
    db.reset();
    EXPECT_TRUE(WaitUntil([&] { return calls == 1; }));
}

TEST_F(CallbackOwnerTest, AnOwnerOfItsOwnHearsTheStopOfAListenerLetGoBeforeItsEnd)
{
    // The handle is let go right after the stop, while the thread still
    // runs: the owner that named itself is bound by its own life only.
    struct TListener {
        const char* name;
        QByteArray path;
        std::function<QThread*(TOwner*)> start;
    };
    const TListener listeners[] = {
        { "document listener", kChannel,
            [&](TOwner* owner) -> QThread* {
                auto l = std::make_unique<TFSListenerThread>(
                    "p", "(default)", nullptr, fake.BaseURL(), FastListenerTiming(30000));
                l->SubscribeDocument({ "c", "d" }, {}, {});
                l->RegisterEvents(
                    TOnStopListenEvent([owner](const QString&) { owner->Called(); }), {}, {}, {}, false, owner);
                l->start();
                if (!WaitRequests(kChannel, 2))
                    return nullptr;
                l->StopListener(0);
                QThread* thread = l.get();
                TFSListenerThread::Release(std::move(l));
                return thread;
            } },
        { "database listener", kStream,
            [&](TOwner* owner) -> QThread* {
                auto l = std::make_unique<TRTDBListenerThread>(fake.BaseURL(), nullptr);
                l->RegisterEvents({ QStringLiteral("rooms"), QStringLiteral("r1") }, {},
                    TOnStopListenEvent([owner](const QString&) { owner->Called(); }), {}, {}, {}, false, owner);
                l->start();
                if (!WaitRequests(kStream, 1))
                    return nullptr;
                l->StopListener(0);
                QThread* thread = l.get();
                TRTDBListenerThread::Release(std::move(l));
                return thread;
            } },
    };
    for (const TListener& l : listeners)
        for (const bool ownerStays : { true, false }) {
            SCOPED_TRACE(std::string(l.name) + (ownerStays ? ", the owner stays" : ", the owner goes"));
            fake.ClearRequests();
            calls = 0;
            auto* owner = new TOwner(calls);
            const QPointer<QThread> released = l.start(owner);
            ASSERT_FALSE(released.isNull());
            if (!ownerStays)
                delete owner;
            // a released listener deletes itself once its thread has ended
            // and its end has been handled
            ASSERT_TRUE(WaitUntil([&] { return released.isNull(); }));
            // Its thread is over: nothing more can come than what is queued.
            Drain();
            ASSERT_TRUE(RunQueuedEvents());
            EXPECT_EQ(calls, ownerStays ? 1 : 0);
            if (ownerStays)
                delete owner;
            fake.CloseHeld();
        }
}

TEST_F(CallbackOwnerTest, TheAnswerOfADownloadMissesAGoneOwner)
{
    QBuffer slowStream;
    auto* owner = new TOwner(calls);
    TFirebaseHelpers::SimpleDownload(
        fake.BaseURL() + "/slow", &slowStream, [owner](const QString&) { owner->Called(); },
        [owner](const QString&, const QString&) { owner->Called(); }, owner);
    ASSERT_TRUE(WaitRequests("/slow", 1));
    delete owner;
    // The worker posts its answer right after the body's last bytes; a
    // second download asked for only then takes a whole exchange longer.
    ASSERT_TRUE(WaitUntil([&] { return slowStream.data() == "late"; }));
    int later = 0;
    QBuffer fastStream;
    TFirebaseHelpers::SimpleDownload(fake.BaseURL() + "/fast", &fastStream, [&](const QString&) { ++later; }, {});
    ASSERT_TRUE(WaitUntil([&] { return later == 1; }));
    Drain();
    EXPECT_EQ(calls, 0);
}

TEST_F(CallbackOwnerTest, TheAnswerOfARequestMissesAGoneOwner)
{
    QNetworkAccessManager nam;
    int finished = 0;
    QObject::connect(&nam, &QNetworkAccessManager::finished, &nam, [&] { ++finished; });
    TFirebaseRequest::SetNetworkAccess(&nam);
    auto* owner = new TOwner(calls);
    TFirebaseRequest(fake.BaseURL(), "r", nullptr, owner)
        .SendRequest(
            { QStringLiteral("slow") }, rmGET, TJSONBody(), nullptr, tmNoToken,
            [owner](const QString&, IFirebaseResponsePtr) { owner->Called(); },
            TOnRequestError([owner](const QString&, const QString&) { owner->Called(); }), TOnSuccess());
    delete owner;
    // the completion runs within the same turn of the event loop as the signal
    EXPECT_TRUE(WaitUntil([&] { return finished == 1; }));
    Drain();
    TFirebaseRequest::SetNetworkAccess(nullptr);
    EXPECT_EQ(calls, 0);
}
