// The real-time database listener: the event-stream parser fed as the
// network cuts the bytes, and the listener thread against the loopback fake
// serving streams in held-open chunked bodies (events, keep-alives, a
// revoked token, error statuses, silence, stops).
#include "cloudtest.h"

#include "cloud/realtimedb.h"
#include "cloud/rtdblistener.h"

#include <QElapsedTimer>
#include <QJsonDocument>

using namespace hl;
using namespace hl::test;

namespace {

// Feeds the chunks to a fresh parser one after another and records each event it reports as
// "name=data", so a test compares the whole sequence of events with one list.
QStringList Parse(const std::vector<QByteArray>& chunks)
{
    QStringList events;
    TRTDBEventParser parser(
        [&](const QString& name, const QByteArray& data) { events << name + "=" + QString::fromUtf8(data); });
    for (const QByteArray& c : chunks)
        parser.Receive(c);
    return events;
}

} // namespace

// Checks the parser against the ways a stream can be split: events sharing a chunk, an event
// across chunks, CR LF line ends, null data, an unfinished event that reports nothing yet, and
// comment and id lines that are skipped while several data lines join with a newline.
TEST(RTDBEventParser, EventsAsTheNetworkCutsThem)
{
    const QByteArray put = "event: put\ndata: {\"path\":\"/\",\"data\":{\"a\":1}}\n\n";
    const QByteArray patch = "event: patch\ndata: {\"path\":\"/b\",\"data\":2}\n\n";
    const QString putEvent = "put={\"path\":\"/\",\"data\":{\"a\":1}}";
    const QString patchEvent = "patch={\"path\":\"/b\",\"data\":2}";
    struct TCase {
        const char* name;
        std::vector<QByteArray> chunks;
        QStringList events;
    };
    // The CR LF variant is the same two events with every LF turned into CR LF. "event: put" is 10
    // bytes, so the first CR sits at index 10, and splitting at cr + 1 = 11 leaves that CR in the
    // first chunk and its LF in the second.
    QByteArray crlf = put + patch;
    crlf.replace("\n", "\r\n");
    const qsizetype cr = crlf.indexOf('\r');
    // In the third case put.left(11) is "event: put" plus its newline, and in the second the cuts
    // fall at byte 5 and byte 25.
    const TCase cases[] = {
        { "two events in one chunk", { put + patch }, { putEvent, patchEvent } },
        { "one event over three chunks", { put.left(5), put.mid(5, 20), put.mid(25) }, { putEvent } },
        { "a chunk that ends right after the event line", { put.left(11), put.mid(11) + patch },
            { putEvent, patchEvent } },
        { "CR LF line ends, split between CR and LF", { crlf.left(cr + 1), crlf.mid(cr + 1) },
            { putEvent, patchEvent } },
        { "keep-alive and cancel come with null data",
            { "event: keep-alive\ndata: null\n\nevent: cancel\ndata: null\n\n" + put },
            { "keep-alive=null", "cancel=null", putEvent } },
        { "an event not yet ended waits", { put.chopped(1) }, {} },
        { "comments and unknown fields pass; several data lines join",
            { ": hello\nid: 7\nevent: put\ndata: {\"a\":\ndata: 1}\n\n" }, { "put={\"a\":\n1}" } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Parse(c.chunks), c.events);
    }
}

// Checks that the parser holds only the bytes of the line not yet ended: after a thousand whole
// events only the nine bytes of "event: pa" remain, so finished events do not pile up in its
// buffer.
TEST(RTDBEventParser, KeepsOnlyTheUnfinishedLine)
{
    TRTDBEventParser parser([](const QString&, const QByteArray&) {});
    for (int i = 0; i < 1000; ++i)
        parser.Receive("event: put\ndata: {\"n\":" + QByteArray::number(i) + "}\n\n");
    parser.Receive("event: pa");
    EXPECT_EQ(parser.Pending(), 9);
}

namespace {

// Path the listener requests for the resource rooms/r1; the checks below compare request targets
// with it plus the query.
const QByteArray kStream = "/rooms/r1.json";

// Builds an event-stream reply with a chunked body of the given chunks; with true passed, this is
// the reply the fixture's handler serves to streams that stay open and silent.
TFakeResponse Stream(QList<QByteArray> chunks = {})
{
    TFakeResponse r = TFakeResponse::Chunked(std::move(chunks), true);
    r.ContentType = "text/event-stream; charset=utf-8";
    return r;
}

// Formats one server-sent event: an event line, a data line and the blank line that ends it.
QByteArray Event(const QByteArray& name, const QByteArray& data)
{
    return "event: " + name + "\ndata: " + data + "\n\n";
}

// Test timing in milliseconds: silence limit and first pause as given, the longest pause four
// times the first (50 gives 200), and a stop step of 2, so stops and reconnects run in test time.
TRTDBListenerTiming Fast(int silenceMs = 60000, int pauseMs = 50)
{
    TRTDBListenerTiming t;
    t.SilenceMs = silenceMs;
    t.FirstPauseMs = pauseMs;
    t.MaxPauseMs = pauseMs * 4;
    t.StopStepMs = 2;
    return t;
}

// Fixture that signs in against the fake, serves every unscripted stream request an open silent
// stream, and records each callback of the listener in lists the tests compare.
class RTDBListenerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auth = std::make_shared<TFirebaseAuthentication>(QStringLiteral("KEY"), FakeEndpoints(fake));
        // The sign-in yields the token the listener puts in its URL, which the requests show as
        // token0.
        auth->SignInWithEmailAndPasswordSynchronous(QStringLiteral("a@b.de"), QStringLiteral("pw"));
        // unscripted streams stay open and silent
        fake.AddHandler([](const TFakeRequest& r) -> std::optional<TFakeResponse> {
            if (r.Path() != kStream)
                return std::nullopt;
            return Stream();
        });
        // Drops the sign-in's requests, so the request log starts with the listener.
        fake.ClearRequests();
    }
    void TearDown() override
    {
        // The listener is stopped with a 500 ms limit and destroyed before the fake closes its
        // held streams.
        if (listener) {
            listener->StopListener(500);
            // events still queued refer to this fixture: their owner, the
            // listener, goes now, so none of them runs
            listener.reset();
        }
        fake.CloseHeld();
    }

    // Creates and starts a listener on rooms/r1 with the given timing. Every callback but the stop
    // one checks that it runs on the GUI thread, and each appends what it gets to the fixture's
    // lists.
    void Start(TRTDBListenerTiming timing)
    {
        listener = std::make_unique<TRTDBListenerThread>(fake.BaseURL(), auth, TQueryParams(), timing);
        listener->RegisterEvents(
            { QStringLiteral("rooms"), QStringLiteral("r1") },
            [this](const QString& name, const TRequestResourceParam& params, const QJsonObject& obj) {
                HL_EXPECT_GUI_THREAD();
                EXPECT_EQ(params, (TRequestResourceParam { "rooms", "r1" }));
                // Compact QJsonDocument output sorts object keys, so "data" comes before "path" in
                // the recorded text whatever the order on the stream.
                Events << name + "=" + QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact));
            },
            TOnStopListenEvent([this](const QString& id) { Stops << id; }),
            [this](const QString&, const QString& msg) {
                HL_EXPECT_GUI_THREAD();
                Errors << msg;
            },
            [this](bool passed) {
                HL_EXPECT_GUI_THREAD();
                Revoked << passed;
            },
            [this](bool connected) {
                HL_EXPECT_GUI_THREAD();
                States << connected;
            },
            false);
        listener->start();
    }
    // Keeps only requests for the stream path; requests to any other path are left out.
    QList<TFakeRequest> Gets() const
    {
        QList<TFakeRequest> out;
        for (const TFakeRequest& r : fake.Requests())
            if (r.Path() == kStream)
                out << r;
        return out;
    }
    // Runs the event loop until the fake has seen at least n stream requests or the time runs out,
    // and returns whether the count was reached.
    bool WaitGets(int n, int timeoutMs = 30000)
    {
        return QTest::qWaitFor([&] { return Gets().size() >= n; }, timeoutMs);
    }

    TCloudFake fake;
    // Declared after fake, so it is built once fake exists and destroyed before it.
    TFakeTokenService tokens { fake };
    std::shared_ptr<TFirebaseAuthentication> auth;
    // Declared before the lists its callbacks fill, so it is destroyed before they are even
    // without TearDown.
    std::unique_ptr<TRTDBListenerThread> listener;
    QStringList Events, Errors, Stops;
    QList<bool> Revoked, States;
};

} // namespace

// Checks one open stream end to end: the request carries the token and asks for an event stream,
// events arrive in order however chunked, a keep-alive and a put without an object add no value
// event, the state is reported once, and a stop returns promptly and reports the listener's id.
TEST_F(RTDBListenerTest, EventsOfTheStreamReachTheCallback)
{
    Start(Fast());
    ASSERT_TRUE(WaitGets(1));
    const TFakeRequest get = Gets()[0];
    // The token travels in the auth query parameter, not in a header.
    EXPECT_EQ(get.Target, kStream + "?auth=token0");
    EXPECT_EQ(get.Header("Accept"), "text/event-stream");

    const QByteArray one = Event("put", "{\"path\":\"/\",\"data\":{\"a\":1}}");
    const QByteArray two = Event("patch", "{\"path\":\"/b\",\"data\":{\"c\":2}}");
    fake.PushChunk(one + two); // two events in one chunk
    ASSERT_TRUE(QTest::qWaitFor([&] { return Events.size() == 2; }, 30000));
    fake.PushChunk(Event("keep-alive", "null"));
    fake.PushChunk(Event("put", "null")); // no object: dropped, and nothing held up
    const QByteArray three = Event("put", "{\"path\":\"/d\",\"data\":\"x\"}");
    fake.PushChunk(three.left(4));
    fake.PushChunk(three.mid(4, 10));
    fake.PushChunk(three.mid(14)); // one event over three chunks
    ASSERT_TRUE(QTest::qWaitFor([&] { return Events.size() == 3; }, 30000));
    // Events arrive in the stream's order, and the last pushed is here: an
    // extra one from the chunks before it would be queued by now.
    ASSERT_TRUE(RunQueuedEvents());
    EXPECT_EQ(Events,
        (QStringList { "put={\"data\":{\"a\":1},\"path\":\"/\"}", "patch={\"data\":{\"c\":2},\"path\":\"/b\"}",
            "put={\"data\":\"x\",\"path\":\"/d\"}" }));
    // Both times are above zero once a keep-alive and an event have come in.
    EXPECT_GT(listener->GetLastKeepAliveMsg(), 0);
    EXPECT_GT(listener->GetLastReceivedMsg(), 0);
    EXPECT_EQ(States, QList<bool> { true });
    // Still one request: neither the chunking nor the dropped event made the listener reconnect.
    EXPECT_EQ(Gets().size(), 1);

    QElapsedTimer t;
    t.start();
    listener->StopListener(30000);
    EXPECT_LT(t.elapsed(), 10000); // not the minute of silence or pause
    EXPECT_FALSE(listener->IsRunning());
    EXPECT_TRUE(listener->IsStopped());
    EXPECT_TRUE(QTest::qWaitFor([&] { return Stops.size() == 1; }, 30000));
    // The id the stop reports is the resource parameters joined with a comma.
    EXPECT_EQ(Stops, QStringList { "rooms,r1" });
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('|').toStdString();
}

// Checks that a cancel event reaches the error callback with its text as the reason, or "no reason
// given" for null data, and that the stream stays in use afterwards.
TEST_F(RTDBListenerTest, ACancelReachesTheErrorCallbackWithItsReason)
{
    const struct {
        QByteArray data;
        QString error;
    } cases[] = {
        { "\"Permission denied\"", "Event listener for rooms,r1 cancelled: Permission denied" },
        { "null", "Event listener for rooms,r1 cancelled: no reason given" },
    };
    Start(Fast());
    ASSERT_TRUE(WaitGets(1));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.data.constData());
        Errors.clear();
        fake.PushChunk(Event("cancel", c.data));
        ASSERT_TRUE(QTest::qWaitFor([&] { return !Errors.isEmpty(); }, 30000));
        EXPECT_EQ(Errors, QStringList { c.error });
    }
    // what follows on the stream still arrives
    fake.PushChunk(Event("put", "{\"path\":\"/\",\"data\":1}"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return Events.size() == 1; }, 30000));
}

// Checks that an auth_revoked event makes the listener renew its token, reopen the stream with the
// new one, and report true to the revoked callback.
TEST_F(RTDBListenerTest, ARevokedTokenIsRenewedAndReportedBeforeTheNextConnection)
{
    Start(Fast());
    ASSERT_TRUE(WaitGets(1));
    fake.PushChunk(Event("auth_revoked", "\"token expired\""));
    ASSERT_TRUE(WaitGets(2));
    EXPECT_EQ(tokens.Refreshes(), 1); // forced, though the token was far from its expiry
    EXPECT_EQ(Gets()[1].Target, kStream + "?auth=token1");
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Revoked.isEmpty(); }, 30000));
    EXPECT_EQ(Revoked, QList<bool> { true });
}

// Checks the pause after a first connection that ends: a 401 reply reports "Unauthorized", not the
// body's text, while an empty stream reports nothing; either way the second request comes no
// sooner than the 300 ms bound set under the 400 ms first pause.
TEST_F(RTDBListenerTest, AfterAnErrorOrAnEmptyStreamTheNextConnectionWaits)
{
    struct TCase {
        const char* name;
        TFakeResponse first;
        QStringList errors;
    };
    TFakeResponse empty = TFakeResponse::Chunked({});
    empty.ContentType = "text/event-stream";
    const TCase cases[] = {
        { "refused", TFakeResponse::Text("{\"error\":\"Permission denied\"}", 401, "application/json"),
            { "Unauthorized" } },
        { "an empty stream", empty, {} },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        fake.ClearRequests();
        Errors.clear();
        // Queued as the reply to the first stream request; later ones get the fixture's open
        // silent stream.
        fake.Enqueue(c.first);
        Start(Fast(60000, 400));
        ASSERT_TRUE(WaitGets(1));
        QElapsedTimer t;
        t.start();
        ASSERT_TRUE(WaitGets(2));
        EXPECT_GE(t.elapsed(), 300);
        EXPECT_EQ(Errors, c.errors);
        // Each case starts its own listener, so this one is stopped and the held streams closed
        // before Start replaces it.
        listener->StopListener(30000);
        EXPECT_FALSE(listener->IsRunning());
        fake.CloseHeld();
    }
}

// Checks that a stream quiet for longer than its 200 ms silence limit is requested again after the
// keep-alive, while the connection state stays a single true.
TEST_F(RTDBListenerTest, ASilentStreamIsReopened)
{
    Start(Fast(200));
    ASSERT_TRUE(WaitGets(1));
    fake.PushChunk(Event("keep-alive", "null"));
    ASSERT_TRUE(WaitGets(2));
    EXPECT_EQ(States, QList<bool> { true }); // a reopened stream is no loss of the connection
}

// Checks that a stream the fake drops is reported as lost and reopened: states go true, false,
// then true again once the new stream delivers a keep-alive.
TEST_F(RTDBListenerTest, ABrokenStreamReportsTheLossAndReconnects)
{
    Start(Fast());
    ASSERT_TRUE(WaitGets(1));
    fake.PushChunk(Event("put", "{\"path\":\"/\",\"data\":1}"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !States.isEmpty(); }, 30000));
    fake.DropHeld();
    ASSERT_TRUE(WaitGets(2));
    fake.PushChunk(Event("keep-alive", "null"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return States.size() == 3; }, 30000));
    EXPECT_EQ(States, (QList<bool> { true, false, true }));
}

// Checks a stop during the pause after a failed connection: with a 500 reply and a one-minute
// pause the stop returns early, and the stop callback runs once.
TEST_F(RTDBListenerTest, AStopBetweenTwoConnectionsReturnsQuietly)
{
    fake.Enqueue(TFakeResponse::Text("boom", 500));
    Start(Fast(60000, 60000));
    ASSERT_TRUE(WaitGets(1));
    // The failure is reported right before the pause.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !Errors.isEmpty(); }, 30000));
    QElapsedTimer t;
    t.start();
    listener->StopListener(30000);
    EXPECT_LT(t.elapsed(), 10000); // not the minute of silence or pause
    EXPECT_FALSE(listener->IsRunning());
    listener->StopListener(100); // a second stop does nothing more
    EXPECT_TRUE(QTest::qWaitFor([&] { return Stops.size() == 1; }, 30000));
}

// Checks that finished-event names number listeners in creation order, that the thread has a fixed
// object name, and that the client's listener requests the same stream path with a namespace
// parameter.
TEST_F(RTDBListenerTest, NamesAndTheClientsListener)
{
    TRTDBListenerThread a(fake.BaseURL(), nullptr);
    TRTDBListenerThread b(fake.BaseURL(), nullptr);
    const QString prefix = QStringLiteral("RTDBListenerGetFini");
    ASSERT_TRUE(a.GetFinishedEventName().startsWith(prefix));
    EXPECT_EQ(
        b.GetFinishedEventName(), prefix + QString::number(a.GetFinishedEventName().mid(prefix.size()).toInt() + 1));
    EXPECT_EQ(a.objectName(), "Vessra.RTListenerThread");

    // the client's listener: through the local server, with "ns"
    TCloudEndpoints e;
    e.RealTimeDBURL = fake.BaseURL();
    // The database URL only names the namespace: requests go to RealTimeDBURL, the fake, and the
    // host demo-db.firebaseio.com gives ns=demo-db.
    auto db = TRealTimeDB::CreateByURL(QStringLiteral("https://demo-db.firebaseio.com"), auth, e);
    QStringList stops;
    IFirebaseEventPtr ev = db->ListenForValueEvents({ QStringLiteral("rooms"), QStringLiteral("r1") }, {},
        TOnStopListenEvent([&](const QString& id) { stops << id; }), {}, {}, {});
    ASSERT_TRUE(WaitGets(1));
    EXPECT_EQ(Gets()[0].Target, kStream + "?auth=token0&ns=demo-db");
    EXPECT_EQ(ev->GetResourceParams(), (TRequestResourceParam { "rooms", "r1" }));
    EXPECT_FALSE(ev->IsStopped());
    // The handle reports itself stopped right after the call, and the stop callback follows
    // through the event loop.
    ev->StopListening(QStringLiteral("ignored"), 500);
    EXPECT_TRUE(ev->IsStopped());
    EXPECT_TRUE(QTest::qWaitFor([&] { return stops.size() == 1; }, 30000));
}

// Checks a hundred start and stop cycles on one database: the stop callbacks add up to one per
// cycle, whether the stop came while the stream was open (even rounds) or without waiting for it
// (odd rounds).
TEST_F(RTDBListenerTest, StartAndStopCyclesEndCleanly)
{
    TCloudEndpoints e;
    auto db = TRealTimeDB::CreateByURL(fake.BaseURL(), auth, e);
    db->SetListenerTiming(Fast());
    int stops = 0;
    QObject owner; // outlives each handle, so it hears every end
    for (int i = 0; i < 100; ++i) {
        IFirebaseEventPtr ev = db->ListenForValueEvents({ QStringLiteral("rooms"), QStringLiteral("r1") }, {},
            TOnStopListenEvent([&](const QString&) { ++stops; }), {}, {}, {}, false, &owner);
        if (i % 2 == 0)
            WaitGets(i / 2 + 1, 2000); // every other one is stopped while its stream is open
        // generous: a loaded machine (or a sanitizer) may take seconds to end a
        // thread, and a handle released before its thread ended hears nothing
        ev->StopListening(60000);
        EXPECT_TRUE(ev->IsStopped());
        ev.reset();
    }
    EXPECT_TRUE(QTest::qWaitFor([&] { return stops == 100; }, 30000)) << stops;
}
