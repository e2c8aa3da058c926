// The listen channel against the loopback fake: what goes over the wire, and
// the faults the emulator cannot produce (silence, dropped connections, a
// close, an expired token), each with its effect on the subscriber.
#include "firestorelisten_fake.h"

#include <QElapsedTimer>
#include <QPointer>

#include <mutex>

using namespace hl;
using namespace hl::test;

TEST_F(FSListenFakeTest, HandshakeAndPollRequests)
{
    // The listener gets no authentication object (nullptr), so the poll is expected to carry no
    // Authorization header.
    listener = std::make_unique<TFSListenerThread>("p", "(default)", nullptr, fake.BaseURL(), FastListenerTiming());
    listener->SubscribeDocument({ "c", "d" }, {}, {});
    auto query = TStructuredQuery::CreateForCollection("syncs");
    // The document subscription took target id 2, so this query gets 4: ids start at 2 and go up
    // by two for each new target.
    EXPECT_EQ(listener->SubscribeQuery(query, { "licenses", "-acc" }, {}, {}), 4u);
    Start(*listener);
    // A recorded GET means the handshake POST was answered and the poll opened, so both requests
    // are now in the fake's log.
    ASSERT_TRUE(WaitFor("GET", 1));

    const TFakeRequest post = Requests("POST")[0];
    // The handshake body is form-encoded: the number of targets, offset 0, then one
    // req<n>___data__ field per target in the order they were subscribed.
    EXPECT_TRUE(post.Body.startsWith("count=2&ofs=0&req0___data__="));
    EXPECT_TRUE(post.Body.contains("&req1___data__="));
    EXPECT_EQ(post.Header("Content-Type"), "text/plain");
    // AddTarget takes field 0 of the body; the document target is named by its full resource path
    // below the database path.
    EXPECT_EQ(AddTarget(post, 0),
        "{\"database\":\"projects/p/databases/(default)\",\"addTarget\":{\"documents\":"
        "{\"documents\":[\"projects/p/databases/(default)/documents/c/d\"]},\"targetId\":2}}");
    // The query target's parent is built from the subscription's path segments, and the collection
    // goes into the structured query's from clause.
    EXPECT_EQ(AddTarget(post, 1),
        "{\"database\":\"projects/p/databases/(default)\",\"addTarget\":{\"query\":{\"structuredQuery\":"
        "{\"from\":[{\"collectionId\":\"syncs\",\"allDescendants\":false}]},"
        "\"parent\":\"projects/p/databases/(default)/documents/licenses/-acc\"},\"targetId\":4}}");
    const QList<QPair<QString, QString>> handshake { { "database", "projects/p/databases/(default)" }, { "VER", "8" },
        { "RID", "0" }, { "CVER", "22" }, { "X-HTTP-Session-Id", "gsessionid" },
        { "$httpHeaders", "X-Goog-Api-Client:gl-js/ file(8.2.3\r\nContent-Type:text/plain" } };
    // Each parameter is compared on its own, so a mismatch names the key that differs.
    for (const auto& [key, value] : handshake)
        EXPECT_EQ(post.QueryValue(key), value) << key.toStdString();

    const TFakeRequest get = Requests("GET")[0];
    // The poll carries the session values from the handshake answer (gsessionid and SID) and AID
    // 0, so no telegram has been acknowledged yet.
    const QList<QPair<QString, QString>> poll { { "database", "projects/p/databases/(default)" },
        { "gsessionid", "gs1" }, { "VER", "8" }, { "RID", "rpc" }, { "SID", QString::fromLatin1(kSID) }, { "AID", "0" },
        { "TYPE", "xmlhttp" } };
    for (const auto& [key, value] : poll)
        EXPECT_EQ(get.QueryValue(key), value) << key.toStdString();
    EXPECT_EQ(get.Header("Accept"), "*/*");
    EXPECT_FALSE(get.HasHeader("Authorization"));
    // RequestID counts targets, not subscriptions.
    EXPECT_EQ(listener->RequestID(), "FSListener for 2 target(s)");
    // Once the listener has started, its targets are fixed: adding or removing one raises
    // EFirestoreListener.
    EXPECT_THROW(listener->SubscribeDocument({ "x" }, {}, {}), EFirestoreListener);
    EXPECT_THROW(listener->Unsubscribe(2), EFirestoreListener);
}

// Target ids start at 2 and go up by two. Subscribing the same query and path with the same
// handlers returns the existing id instead of adding a target.
TEST_F(FSListenFakeTest, TargetIdsAndTheSameSubscriptionTwice)
{
    // Never started; the listener only collects subscriptions here.
    TFSListenerThread l("p", "(default)", nullptr, fake.BaseURL(), FastListenerTiming());
    // Members with the listener's handler signatures. The two instances give two different handler
    // pairs for the same query.
    struct TOwner {
        void Changed(IFirestoreDocumentPtr) { }
        void Deleted(const QString&, TDateTime) { }
    } owner, other;
    auto sub = [&](TOwner& o) {
        return l.SubscribeQuery(TStructuredQuery::CreateForCollection("syncs"), { "licenses", "-a" },
            ListenerMethod(&o, &TOwner::Changed), ListenerMethod(&o, &TOwner::Deleted));
    };
    EXPECT_EQ(sub(owner), 2u);
    EXPECT_EQ(sub(owner), 2u); // the same query with the same handlers
    EXPECT_EQ(sub(other), 4u); // other handlers: another target
    EXPECT_EQ(l.Targets().size(), 2u);
    l.Unsubscribe(2);
    // the next id is never that of a target that still exists
    EXPECT_EQ(l.SubscribeDocument({ "c", "d" }, {}, {}), 6u);
    // The listener never ran, so it is ended with StopNotStarted.
    l.StopNotStarted();
}

// FastListenerTiming(300, 700): a poll that stays silent for 300 ms ends the round, and a 700 ms
// pause comes before the next handshake.
TEST_F(FSListenFakeTest, SilenceReportsNotConnectedOnceAndPausesBeforeTheNextHandshake)
{
    // With ConfirmSessions set, the fake's sessions reach the connected state, so States starts
    // with true.
    ConfirmSessions = true;
    listener = NewListener(FastListenerTiming(300, 700));
    Start(*listener);
    ASSERT_TRUE(WaitFor("GET", 1));
    // Timing starts once the first poll is open, so the elapsed time covers the silent round plus
    // the pause.
    QElapsedTimer t;
    t.start();
    ASSERT_TRUE(WaitFor("POST", 2));
    // a silent round, then the pause
    EXPECT_GE(t.elapsed(), 700 - 50);
    ASSERT_TRUE(WaitUntil([&] { return States.size() >= 3; }));
    // Connected, then not connected once for the silence, then connected after the next handshake.
    // Only the first three entries are checked, because later silent rounds may add more.
    EXPECT_EQ(States.mid(0, 3), (QList<bool> { true, false, true }));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('|').toStdString();
}

// Every request is answered with 503, so every handshake fails. Each failure is reported, and the
// next handshake waits for the pause.
TEST_F(FSListenFakeTest, FailedHandshakesArePaused)
{
    fake.ClearHandlers();
    // Replaces all of the fake's handlers, so no session is ever granted.
    fake.AddHandler([](const TFakeRequest&) { return std::optional(TFakeResponse::Error(503, "unavailable")); });
    listener = NewListener(FastListenerTiming(300, 400));
    QList<qint64> at;
    QElapsedTimer t;
    t.start();
    // Events are registered directly instead of through Start, so the time of each error report
    // can be recorded.
    listener->RegisterEvents(
        TOnStopListenEvent(),
        [&](const QString&, const QString& msg) {
            Errors << msg;
            at << t.elapsed();
        },
        {}, [this](bool c) { States << c; }, false);
    listener->start();
    ASSERT_TRUE(WaitUntil([&] { return at.size() >= 3; }));
    // The message carries the reason phrase of the 503 answer.
    EXPECT_EQ(Errors[0], "Event listener start failed: Service Unavailable");
    // The pause only lengthens with failures in a row, so at least the base of 400 ms lies between
    // two reports.
    EXPECT_GE(at[1] - at[0], 400 - 50);
    EXPECT_GE(at[2] - at[1], 400 - 50);
    // The states list is empty because the listener never connected.
    EXPECT_TRUE(States.isEmpty()); // never connected, so never "not connected"
    // The thread must have ended before at and t go out of scope, because the error handler holds
    // them by reference.
    listener->StopListener(500);
    listener->WaitForEnd();
}

// A close telegram ends the session. The new handshake adds the target again with the last resume
// token, the AID count starts again, and an unchanged document sent by the new session is not
// passed on.
TEST_F(FSListenFakeTest, CloseRenewsTheSessionWithTheResumeToken)
{
    ConfirmSessions = true;
    listener = NewListener(FastListenerTiming(5000));
    Start(*listener);
    ASSERT_TRUE(WaitFor("GET", 1));
    // Telegram 2 changes a document, and telegram 3 marks target 2 CURRENT with a resume token.
    fake.PushChunk(Frame("[" + ChangeTelegram(2, "one")
        + ",[3,[{\"targetChange\":{\"targetChangeType\":\"CURRENT\",\"targetIds\":[2],"
          "\"resumeToken\":\"tok+1/=\"}}]]]"));
    ASSERT_TRUE(WaitUntil([&] { return Changed.size() == 1; }));
    // Numbered 4, so it follows the 3 of the batch before.
    fake.PushChunk(Frame("[[4,[\"close\"]]]"));
    ASSERT_TRUE(WaitFor("POST", 2));
    ASSERT_TRUE(WaitFor("GET", 2));
    const TFakeRequest again = Requests("POST")[1];
    // The token goes back exactly as received, with its +, / and = characters.
    EXPECT_TRUE(AddTarget(again, 0).endsWith(",\"targetId\":2,\"resumeToken\":\"tok+1/=\"}}"))
        << AddTarget(again, 0).toStdString();
    EXPECT_EQ(Requests("GET")[1].QueryValue("AID"), "0"); // telegram numbers start again
    ASSERT_TRUE(WaitUntil([&] { return States.size() >= 3; }));
    // The close counts as not connected once, between two connected states.
    EXPECT_EQ(States, (QList<bool> { true, false, true }));

    // the new session sends the same document again unchanged, then a change
    fake.PushChunk(Frame("[" + ChangeTelegram(2, "one") + "]"));
    fake.PushChunk(Frame("[" + ChangeTelegram(3, "two") + "]"));
    ASSERT_TRUE(WaitUntil([&] { return Changed.size() == 2; }));
    // Changed gets one entry per handler call, so the unchanged repeat of "one" caused none.
    EXPECT_EQ(Changed, (QStringList { "one", "two" }));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('|').toStdString();
}

TEST_F(FSListenFakeTest, AStopBeforeTheStartHoldsThroughTheRegistration)
{
    // The registration resets the channel's state; a stop already asked
    // for is no part of that state.
    auto l = NewListener(FastListenerTiming());
    l->StopNotStarted();
    Start(*l);
    // WaitForEnd(3000) is true only if the thread ended within 3 s.
    ASSERT_TRUE(l->WaitForEnd(3000));
    // Not even a handshake reached the fake: the earlier stop kept the thread from starting its
    // first session.
    EXPECT_EQ(fake.RequestCount(), 0);
}

// The listener thread is blocked in a token refresh that the fake answers after 10 s.
// StopListener(false) has to return at once and put a new listener with the same subscription in
// place of the old one. The old listener is left to end and delete itself later, with no stop or
// error report.
TEST_F(FSListenFakeTest, AStopDoesNotWaitForAListenerStuckInATokenRefresh)
{
    TFakeTokenService tokens(fake, 3, 10000); // due for renewal, and the renewal answers late
    auto auth = std::make_shared<TFirebaseAuthentication>("key", FakeEndpoints(fake));
    auth->SignInWithEmailAndPasswordSynchronous("a@b.de", "pw");
    auto db = std::make_shared<TFirestoreDatabase>("p", auth, "(default)", fake.BaseURL(), FastListenerTiming(5000));
    db->SubscribeDocument({ "c", "d" }, {}, {});
    QStringList stops;
    QStringList errors;
    db->StartListener(TOnStopListenEvent([&](const QString&) { stops << "stop"; }),
        [&](const QString&, const QString& msg) { errors << msg; }, {}, {});
    ASSERT_TRUE(WaitFor("GET", 1));
    // A 401 status telegram on the open poll makes the listener ask for a new token.
    fake.PushChunk(Frame("[[1,[{\"__sm__\":{\"status\":[[{\"error\":{\"code\":401}}]]}}]]]"));
    fake.CloseHeld(); // the listener now waits for its new token
    // A request to the fake's /token path shows the listener thread is now inside the refresh.
    ASSERT_TRUE(WaitUntil([&] {
        for (const TFakeRequest& r : fake.Requests())
            if (r.Path() == "/token")
                return true;
        return false;
    }));
    // The QPointer becomes null when the old listener object is deleted, which is how the test
    // sees that it deleted itself.
    QPointer<TFSListenerThread> stuck(&db->Listener());
    QElapsedTimer t;
    t.start();
    db->StopListener(false);
    EXPECT_LT(t.elapsed(), 5000); // not the refresh's 10 s
    EXPECT_NE(&db->Listener(), stuck.data()); // a new listener with the same subscription
    EXPECT_EQ(db->Listener().Targets().size(), 1u);
    // the old one ends once its refresh is answered, deletes itself, and tells nobody
    ASSERT_TRUE(WaitUntil([&] { return stuck.isNull(); }, 60000));
    // Delivers events already posted to this thread, so a queued stop or error from the old
    // listener would be counted before the checks.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(stops.isEmpty());
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
}

// A 401 status in the poll makes the listener refresh the token once. The next handshake carries
// the new bearer token, Revoked records true, and no "not connected" is reported.
TEST_F(FSListenFakeTest, AnUnauthorizedStatusRefreshesTheTokenAndRenewsTheSession)
{
    TFakeTokenService tokens(fake, 3); // a token that is due for renewal
    auto auth = std::make_shared<TFirebaseAuthentication>("key", FakeEndpoints(fake));
    auth->SignInWithEmailAndPasswordSynchronous("a@b.de", "pw");
    ConfirmSessions = true;
    listener = NewListener(FastListenerTiming(5000), auth);
    Start(*listener);
    ASSERT_TRUE(WaitFor("GET", 1));
    // The fake token service hands out token0 at sign-in and token1 after one refresh.
    EXPECT_EQ(Requests("POST")[0].Header("Authorization"), "Bearer token0");
    ASSERT_TRUE(WaitUntil([&] { return States.size() == 1; }));
    fake.PushChunk(
        Frame("[[2,[{\"__sm__\":{\"status\":[[{\"error\":{\"code\":401,\"status\":\"UNAUTHENTICATED\"}}]]}}]]]"));
    fake.CloseHeld(); // the service ends the poll
    ASSERT_TRUE(WaitFor("POST", 2));
    EXPECT_EQ(tokens.Refreshes(), 1);
    EXPECT_EQ(Requests("POST")[1].Header("Authorization"), "Bearer token1");
    ASSERT_TRUE(WaitUntil([&] { return !Revoked.isEmpty(); }));
    // True records a refresh that succeeded. The failed refresh in a later test records false.
    EXPECT_EQ(Revoked, QList<bool> { true });
    EXPECT_EQ(States, QList<bool> { true }); // no "not connected" for a token renewal
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('|').toStdString();
}

TEST_F(FSListenFakeTest, ABrokenPollIsReportedWithTheDetailsOfTheErrorPage)
{
    // The first queued answer goes to the handshake, and the second to the poll.
    fake.Enqueue(SessionReply());
    fake.Enqueue(TFakeResponse::Text(
        "<html><p><b>400.</b> That\xe2\x80\x99s an error.<p>  Unknown SID  <ins>", 400, "text/html"));
    listener = NewListener(FastListenerTiming());
    Start(*listener);
    ASSERT_TRUE(WaitFor("POST", 2));
    ASSERT_TRUE(WaitUntil([&] { return !Errors.isEmpty(); }));
    // The report joins the status text with the detail taken from the error page, trimmed of the
    // spaces around it.
    EXPECT_EQ(Errors[0], "Bad Request, Details: Unknown SID");
}

// A stop in every state returns within its time-out, ends the thread and
// reports the stop without "Listener unexpected stopped".
TEST_F(FSListenFakeTest, StopInEveryStateReturnsPromptly)
{
    // Each case scripts the fake into one state. waitFor and errors tell the loop when that state
    // has been reached.
    struct StopCase {
        const char* name;
        std::function<void(TCloudFake&)> script;
        const char* waitFor; // the request that shows the state is reached
        QStringList errors; // reported on the way there: the pause follows the report
    };
    const StopCase cases[] = {
        { "while the handshake waits for its answer",
            [](TCloudFake& f) {
                // The handshake answer comes only after 20 s, so the stop has to cancel a request
                // that is still waiting.
                TFakeResponse slow = SessionReply();
                slow.DelayMs = 20000;
                f.Enqueue(slow);
            },
            "POST", {} },
        { "while a poll is open", [](TCloudFake&) {}, "GET", {} },
        // Last: from here on every handshake is refused. (A queued answer
        // could go to the end of the session before.)
        { "while pausing after a refused handshake",
            [](TCloudFake& f) {
                // Refuses only the channel's handshake POSTs. Terminate requests and everything
                // else fall through (nullopt) to the other handlers.
                f.AddHandler([](const TFakeRequest& r) -> std::optional<TFakeResponse> {
                    if (r.Path() == kChannel && r.Method == "POST" && !IsTerminate(r))
                        return TFakeResponse::Error(503, "busy");
                    return std::nullopt;
                });
            },
            "POST", { "Event listener start failed: Service Unavailable" } },
    };
    for (const StopCase& sc : cases) {
        SCOPED_TRACE(sc.name);
        // The recorded requests and reports are reset for each case; handlers added by earlier
        // cases stay.
        fake.ClearRequests();
        Stops.clear();
        Errors.clear();
        sc.script(fake);
        // Silence and pause are both 60 s, so neither can end the state on its own within the 10 s
        // bound.
        auto l = NewListener(FastListenerTiming(60000, 60000));
        Start(*l);
        ASSERT_TRUE(WaitFor(sc.waitFor, 1));
        // The fake holds the request (the client waits for its answer), or
        // the report the pause follows is here.
        ASSERT_TRUE(WaitUntil([&] { return Errors.size() >= sc.errors.size(); }));
        QElapsedTimer t;
        t.start();
        // The 30 s time-out is far above the 10 s bound, so a pass shows the stop did not run into
        // its time-out.
        l->StopListener(30000);
        EXPECT_LT(t.elapsed(), 10000); // not the answer's 20 s nor the pause's 60 s
        EXPECT_FALSE(l->IsRunning());
        l->WaitForEnd();
        // Each case expects exactly one stop report.
        EXPECT_TRUE(WaitUntil([&] { return Stops.size() == 1; }));
        EXPECT_EQ(Errors, sc.errors);
        // Ends any request the fake still holds, so it does not carry over into the next case.
        fake.CloseHeld();
    }
}

// A stop called from inside the change handler, while the batch still holds a second change, ends
// the thread, and the second change is never delivered.
TEST_F(FSListenFakeTest, AChangeHandlerMayStopTheListener)
{
    listener = NewListener(FastListenerTiming(60000));
    // OnChange runs in the test's change handler; the stop gets a 500 ms time-out.
    OnChange = [this] { listener->StopListener(500); };
    Start(*listener);
    ASSERT_TRUE(WaitFor("GET", 1));
    fake.PushChunk(Frame("[" + ChangeTelegram(1, "one") + "," + ChangeTelegram(2, "two") + "]"));
    ASSERT_TRUE(WaitUntil([&] { return !Changed.isEmpty(); }));
    listener->WaitForEnd();
    EXPECT_FALSE(listener->IsRunning());
    EXPECT_EQ(Changed, QStringList { "one" }); // nothing after the stop
    EXPECT_TRUE(WaitUntil([&] { return Stops.size() == 1; }));
}

TEST_F(FSListenFakeTest, StoppingAListenerThatNeverRanIsQuiet)
{
    auto l = NewListener(FastListenerTiming());
    // The listener never ran.
    l->StopListener(100); // no poll is open: nothing to cancel, nothing raised
    l->StopNotStarted();
    EXPECT_FALSE(l->IsRunning());
    // A stop report would have been queued by the calls above.
    ASSERT_TRUE(RunQueuedEvents());
    EXPECT_TRUE(Stops.isEmpty());
}

// With true as the last RegisterEvents argument, the change handler runs on the listener thread
// itself, which is the TFSListenerThread object.
TEST_F(FSListenFakeTest, UnsynchronizedEventsRunOnTheListenerThread)
{
    listener
        = std::make_unique<TFSListenerThread>("p", "(default)", nullptr, fake.BaseURL(), FastListenerTiming(60000));
    // These are atomics because the handler writes them on the listener thread while the test
    // thread reads them.
    std::atomic<QThread*> ranOn { nullptr };
    std::atomic<int> changes { 0 };
    listener->SubscribeDocument({ "c", "d" },
        [&](IFirestoreDocumentPtr) {
            ranOn = QThread::currentThread();
            ++changes;
        },
        {});
    listener->RegisterEvents(TOnStopListenEvent(), {}, {}, {}, true);
    listener->start();
    ASSERT_TRUE(WaitFor("GET", 1));
    fake.PushChunk(Frame("[" + ChangeTelegram(1, "one") + "]"));
    ASSERT_TRUE(WaitUntil([&] { return changes == 1; }));
    EXPECT_EQ(ranOn.load(), static_cast<QThread*>(listener.get()));
}

// The first handshake is refused with 401. The listener refreshes the token and sends the
// handshake again with token1, reports no error, and polls the session of the second handshake.
TEST_F(FSListenFakeTest, AHandshakeRefusedForItsTokenIsSentAgainAfterARefresh)
{
    TFakeTokenService tokens(fake, 3);
    auto auth = std::make_shared<TFirebaseAuthentication>("key", FakeEndpoints(fake));
    auth->SignInWithEmailAndPasswordSynchronous("a@b.de", "pw");
    // The queued answer goes to the handshake, the first channel request after sign-in.
    fake.Enqueue(TFakeResponse::Error(401, "token expired"));
    listener = NewListener(FastListenerTiming(60000), auth);
    Start(*listener);
    ASSERT_TRUE(WaitFor("GET", 1));
    const QList<TFakeRequest> posts = Requests("POST");
    ASSERT_EQ(posts.size(), 2);
    EXPECT_EQ(posts[0].Header("Authorization"), "Bearer token0");
    EXPECT_EQ(posts[1].Header("Authorization"), "Bearer token1");
    EXPECT_EQ(tokens.Refreshes(), 1);
    EXPECT_EQ(Requests("GET")[0].QueryValue("SID"), QString::fromLatin1(kSID));
    EXPECT_TRUE(Errors.isEmpty()) << Errors.join('|').toStdString();
}

// The refresh is refused with 400, so Revoked records false and no refresh is counted. The next
// handshake waits out the 600 ms pause. The demand for a token stays, so the end of the next poll
// tries again and succeeds.
TEST_F(FSListenFakeTest, AFailedTokenRefreshKeepsTheDemandAndPausesBeforeTheNextHandshake)
{
    TFakeTokenService tokens(fake, 3);
    auto auth = std::make_shared<TFirebaseAuthentication>("key", FakeEndpoints(fake));
    auth->SignInWithEmailAndPasswordSynchronous("a@b.de", "pw");
    listener = NewListener(FastListenerTiming(60000, 600), auth);
    Start(*listener);
    ASSERT_TRUE(WaitFor("GET", 1));
    // The 401 telegram comes first. The refresh's answer is queued before the poll ends, so the
    // refresh is the request that gets it.
    fake.PushChunk(Frame("[[1,[{\"__sm__\":{\"status\":[[{\"error\":{\"code\":401}}]]}}]]]"));
    fake.Enqueue(TFakeResponse::Error(400, "TOKEN_EXPIRED")); // the refresh
    QElapsedTimer t;
    t.start();
    // Timing starts as the poll ends, so it measures the pause before the second handshake.
    fake.CloseHeld();
    ASSERT_TRUE(WaitFor("POST", 2));
    EXPECT_GE(t.elapsed(), 600 - 50); // not back to back
    ASSERT_TRUE(WaitUntil([&] { return !Revoked.isEmpty(); }));
    EXPECT_EQ(Revoked, QList<bool> { false });
    EXPECT_EQ(tokens.Refreshes(), 0);

    // the demand stays: the end of the next poll tries again, and succeeds
    ASSERT_TRUE(WaitFor("GET", 2));
    // Ends the second poll; the demand still open leads to a second refresh, answered by the token
    // service.
    fake.CloseHeld();
    ASSERT_TRUE(WaitUntil([&] { return Revoked.size() == 2; }));
    EXPECT_EQ(Revoked, (QList<bool> { false, true }));
    EXPECT_EQ(tokens.Refreshes(), 1);
}

TEST_F(FSListenFakeTest, AMalformedSessionReplyIsReportedAndANewSessionFollows)
{
    // The cases are: an empty reply, an HTML page, a frame whose batch lacks its closing bracket,
    // a session array of one element, and a session id that is too short. Each comes with its
    // expected report.
    const std::pair<QByteArray, QString> cases[] = {
        { "", "Event listener failed: Invalid SID response start: " },
        { "<html>hello</html>", "Event listener failed: Invalid SID response start: <html>hello</html>" },
        { Frame("[[0,[\"c\",\"" + kSID + "\"]]\n"),
            "Event listener failed: Invalid SID response end: [[0,[\"c\",\"" + QString::fromLatin1(kSID) + "\"]]\n" },
        { "[[0,[\"c\"]]]", "Event listener failed: Invalid SID response array size: \"c\"" },
        { "[[0,[\"c\",\"short\",8]]]", "Event listener failed: Invalid SID \"short\" response : \"c\",\"short\",8" },
    };
    for (const auto& [reply, error] : cases) {
        SCOPED_TRACE(reply.toStdString());
        fake.ClearRequests();
        Errors.clear();
        Stops.clear();
        States.clear();
        // Only the first handshake gets the scripted reply; the retry gets the fake's normal
        // session answer.
        fake.Enqueue(TFakeResponse::Text(reply));
        ConfirmSessions = true;
        listener = NewListener(FastListenerTiming(30000));
        Start(*listener);
        // the channel does not end: the next session opens and is polled
        ASSERT_TRUE(WaitFor("GET", 1));
        // Two POSTs: the bad handshake and the new session that followed.
        EXPECT_EQ(Requests("POST").size(), 2);
        ASSERT_TRUE(WaitUntil([&] { return !States.isEmpty() && !Errors.isEmpty(); }));
        EXPECT_EQ(States, QList<bool> { true }); // never connected before the good session
        EXPECT_EQ(Errors, QStringList { error });
        EXPECT_TRUE(listener->IsRunning());
        EXPECT_TRUE(Stops.isEmpty());
        listener->StopListener(5000);
        ASSERT_TRUE(listener->WaitForEnd(30000));
        // its end of session must not take the next case's scripted reply
        ASSERT_TRUE(WaitUntil([&] { return Terminates().size() == 1; }));
        // The listener object is deleted before the held requests are released.
        listener.reset();
        fake.CloseHeld();
    }
}

TEST_F(FSListenFakeTest, FailuresInARowLengthenThePauseUpToItsLimit)
{
    // The handshakes are timed where they arrive: a report's way to this
    // thread is no measure of the pause.
    std::mutex lock;
    QList<qint64> at;
    QElapsedTimer t;
    t.start();
    fake.ClearHandlers();
    // The handler runs on the fake's side and the test reads at, so every access holds the lock.
    fake.AddHandler([&](const TFakeRequest&) {
        std::lock_guard guard(lock);
        at << t.elapsed();
        return std::optional(TFakeResponse::Error(503, "unavailable"));
    });
    // The pause starts at 200 ms and doubles with each failure in a row, up to MaxPauseMs: 200,
    // 400, 800, 800.
    TFSListenerTiming timing = FastListenerTiming(300, 200);
    timing.MaxPauseMs = 800;
    listener = NewListener(timing);
    listener->RegisterEvents(
        TOnStopListenEvent(), {}, {}, [this](bool c) { States << c; }, false);
    listener->start();
    // Returns a copy made under the lock.
    const auto arrivals = [&] {
        std::lock_guard guard(lock);
        return at;
    };
    ASSERT_TRUE(WaitUntil([&] { return arrivals().size() >= 5; }));
    const QList<qint64> times = arrivals();
    const qint64 slack = 50;
    EXPECT_GE(times[1] - times[0], 200 - slack);
    EXPECT_GE(times[2] - times[1], 400 - slack);
    EXPECT_GE(times[3] - times[2], 800 - slack);
    EXPECT_GE(times[4] - times[3], 800 - slack);
    // No session was ever granted, so no connection state is reported.
    EXPECT_TRUE(States.isEmpty());
}

TEST_F(FSListenFakeTest, ARefusalByTheRulesIsNotConnectedAndReportedOnceUntilTheChannelListens)
{
    // As the emulator refuses under its rules: each session's target is
    // added and removed in one message, and a keep-alive follows.
    const QByteArray added = "[1,[{\"targetChange\":{\"targetChangeType\":\"ADD\",\"targetIds\":[2]}}]]";
    // Builds a REMOVE of target 2 numbered no, with a code 7 cause that carries the rule's
    // message.
    const auto removed = [](int no) {
        return "[" + QByteArray::number(no)
            + ",[{\"targetChange\":{\"targetChangeType\":\"REMOVE\",\"targetIds\":[2],"
              "\"cause\":{\"code\":7,\"message\":\"false for 'list' @ L5\"}}}]]";
    };
    std::atomic<bool> admitted { false };
    // Answers only the channel's polls, leaving terminate requests alone. Until admitted, each
    // poll gets ADD and REMOVE for target 2, then a noop keep-alive frame.
    fake.AddHandler([&](const TFakeRequest& r) -> std::optional<TFakeResponse> {
        if (r.Path() != kChannel || r.Method != "GET" || IsTerminate(r))
            return std::nullopt;
        if (admitted)
            return HeldPoll({ Frame("[" + added + "," + CurrentTelegram(2) + "]") });
        return HeldPoll({ Frame("[" + added + "," + removed(2) + "]"), Frame("[[3,[\"noop\"]]]") });
    });
    // With a 50 ms pause the refused sessions follow one another quickly.
    listener = NewListener(FastListenerTiming(30000, 50));
    Start(*listener);
    // By the sixth handshake, five refused sessions have passed.
    ASSERT_TRUE(WaitFor("POST", 6));
    EXPECT_TRUE(States.isEmpty()) << "connected while refused";
    // Only one report for all those sessions: the refusal is repeated only after the channel has
    // listened.
    ASSERT_EQ(Errors.size(), 1) << Errors.join('|').toStdString();
    EXPECT_TRUE(Errors[0].startsWith("Access refused by the server's rules: the signed-in user may not be a member "
                                     "of this account (see docs/cloud-project.md)"))
        << Errors[0].toStdString();
    // The report includes the cause's message from the server.
    EXPECT_TRUE(Errors[0].contains("false for 'list' @ L5"));

    // admitted: connected once the target is confirmed
    admitted = true;
    ASSERT_TRUE(WaitUntil([&] { return States.size() == 1; }));
    EXPECT_EQ(States, QList<bool> { true });

    // refused again after listening: news, and not connected
    fake.PushChunk(Frame("[" + removed(3) + "]"));
    ASSERT_TRUE(WaitUntil([&] { return States.size() == 2 && Errors.size() == 2; }));
    // A refusal after listening is reported again and counts as not connected.
    EXPECT_EQ(States, (QList<bool> { true, false }));
}

// A 403 answer to the handshake and a 403 status inside a poll are both reported as refused by the
// rules.
TEST_F(FSListenFakeTest, ARefusingStatusOrHandshakeIsARefusalToo)
{
    const struct {
        const char* name;
        bool handshake;
        QByteArray status;
    } cases[] = {
        { "a refused handshake", true, {} },
        { "a refusing status in the poll", false,
            Frame("[[1,[{\"__sm__\":{\"status\":[[{\"error\":{\"code\":403,\"message\":\"denied\"}}]]}}]]]") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fake.ClearRequests();
        Errors.clear();
        States.clear();
        if (c.handshake)
            fake.Enqueue(TFakeResponse::Error(403, "denied"));
        listener = NewListener(FastListenerTiming(30000));
        Start(*listener);
        ASSERT_TRUE(WaitFor("GET", 1));
        if (!c.handshake) {
            fake.PushChunk(c.status);
            // A second GET shows the listener went on to a new session after the status.
            ASSERT_TRUE(WaitFor("GET", 2));
        }
        ASSERT_TRUE(WaitUntil([&] { return !Errors.isEmpty(); }));
        EXPECT_TRUE(Errors[0].startsWith("Access refused by the server's rules")) << Errors[0].toStdString();
        EXPECT_EQ(Errors.size(), 1);
        // the session after the refusal has not yet shown that it listens
        EXPECT_FALSE(States.endsWith(true));
        listener->StopListener(5000);
        ASSERT_TRUE(listener->WaitForEnd(30000));
        listener.reset();
        fake.CloseHeld();
    }
}

TEST_F(FSListenFakeTest, ASessionGivenUpOrStoppedIsEndedAtTheServer)
{
    struct TCase {
        const char* name;
        std::function<void(TCloudFake&)> leave; // makes the listener give up its session
    };
    const TCase cases[] = {
        { "a close", [](TCloudFake& f) { f.PushChunk(Frame("[[1,[\"close\"]]]")); } },
        { "a stop", {} },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        fake.ClearRequests();
        Changed.clear();
        listener = NewListener(FastListenerTiming(30000));
        Start(*listener);
        ASSERT_TRUE(WaitFor("GET", 1));
        if (c.leave) {
            c.leave(fake);
            ASSERT_TRUE(WaitFor("POST", 2));
            // the old session ends before the new one begins
            ASSERT_EQ(Terminates().size(), 1);
            // The channel requests in the order they arrived, with terminate requests written as
            // "end".
            QList<QByteArray> order; // of the channel's requests
            for (const TFakeRequest& r : fake.Requests())
                if (r.Path() == kChannel)
                    order << (IsTerminate(r) ? QByteArray("end") : r.Method);
            EXPECT_EQ(order.mid(0, 4), (QList<QByteArray> { "POST", "GET", "end", "POST" }));
            ASSERT_TRUE(WaitFor("GET", 2));
        }
        listener->StopListener(5000);
        ASSERT_TRUE(listener->WaitForEnd(30000));
        // the stop's goes out on this thread, without holding up the stop
        const int expected = c.leave ? 2 : 1;
        ASSERT_TRUE(WaitUntil([&] { return Terminates().size() >= expected; }));
        const QList<TFakeRequest> ends = Terminates();
        ASSERT_EQ(ends.size(), expected);
        // A terminate is a GET with RID 1, unlike the handshake's RID 0 and the poll's rpc.
        const QList<QPair<QString, QString>> terminate { { "database", "projects/p/databases/(default)" },
            { "gsessionid", "gs1" }, { "VER", "8" }, { "RID", "1" }, { "SID", QString::fromLatin1(kSID) },
            { "TYPE", "terminate" } };
        for (const TFakeRequest& end : ends) {
            EXPECT_EQ(end.Method, "GET");
            for (const auto& [key, value] : terminate)
                EXPECT_EQ(end.QueryValue(key), value) << key.toStdString();
        }
        listener.reset();
        fake.CloseHeld();
    }
}
