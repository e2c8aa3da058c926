// The engine against the loopback fake: write errors, a stop while the
// worker reports one, the order of handed-back commands, and the text of the
// subscription's time filter.
#include "synctest.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QTimeZone>
#include <QUrlQuery>

#include <condition_variable>
#include <mutex>
#include <thread>

using namespace hl;
using namespace hl::test;

namespace {

class SyncFakeTest : public ::testing::Test {
protected:
    void SetUp() override { ServeSignInAndListen(fake); }
    void TearDown() override
    {
        fake.CloseHeld();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<TCloudSynchThread> NewEngine(TCloudSynchTiming timing = TestTiming())
    {
        return std::make_unique<TCloudSynchThread>(log.Params(kAccount, kDBID, "SYS"), FakeConfiguration(fake), timing);
    }
    static bool SignIn(TCloudSynchThread& e)
    {
        e.StartUserLogin(kUserMail, kUserPwd, {});
        return WaitFor([&] { return e.ListenerConnected(); }, 10000);
    }
    // Commit answers in order; after the last one every commit succeeds.
    void ScriptCommits(QList<TFakeResponse> answers)
    {
        auto state = std::make_shared<std::pair<std::mutex, QList<TFakeResponse>>>();
        state->second = std::move(answers);
        fake.AddHandler([state, this](const TFakeRequest& r) -> std::optional<TFakeResponse> {
            if (!r.Path().endsWith("commit"))
                return std::nullopt;
            CountCommit();
            std::lock_guard lock(state->first);
            if (state->second.isEmpty())
                return CommitSuccess();
            return state->second.takeFirst();
        });
    }
    int CommitCount() const { return commits; }
    // Counted on the fake's thread.
    void CountCommit()
    {
        {
            std::lock_guard lock(commitLock);
            ++commits;
        }
        commitSeen.notify_all();
    }
    // Without an event loop: the worker's report waits for this thread.
    bool WaitForFirstCommitWithoutEvents()
    {
        std::unique_lock lock(commitLock);
        return commitSeen.wait_for(lock, std::chrono::milliseconds(kSyncWaitMs), [this] { return commits > 0; });
    }
    // The structured query of the listen handshake, decoded.
    QString SubscribedQuery() const
    {
        for (const TFakeRequest& r : fake.Requests())
            if (r.Method == "POST" && r.Path().endsWith("/Listen/channel"))
                return QUrlQuery(QString::fromLatin1(r.Body).replace(u'+', QStringLiteral("%20")))
                    .queryItemValue(QStringLiteral("req0___data__"), QUrl::FullyDecoded);
        return {};
    }

    TCloudFake fake;
    TEngineLog log;
    std::atomic<int> commits { 0 };
    std::mutex commitLock;
    std::condition_variable commitSeen;
};

QStringList Payloads(const QList<QPair<int, TSyncPayload>>& handed)
{
    QStringList r;
    for (const auto& [id, p] : handed)
        r << QString("%1:%2").arg(id).arg(p.PS[2]);
    return r;
}

} // namespace

TEST_F(SyncFakeTest, EachDistinctWriteErrorIsReportedOnce)
{
    ScriptCommits({ TFakeResponse::Error(500, "Backend boom"), TFakeResponse::Error(500, "BACKEND BOOM"),
        TFakeResponse::Error(500, "backend boom"), TFakeResponse::Error(503, "Unavailable") });
    auto e = NewEngine();
    QList<std::int64_t> committed;
    e->SetOnCommitted([&](std::int64_t no) { committed << no; });
    ASSERT_TRUE(SignIn(*e));
    TSyncPayload p = SyncCmd::DoControl("A", "u", "1");
    p.OutboxNo = 7;
    e->SendCommand(p);
    ASSERT_TRUE(WaitFor([&] { return !committed.isEmpty(); }, 10000)) << log.ErrorTexts().join('|').toStdString();
    EXPECT_EQ(CommitCount(), 5);
    EXPECT_EQ(committed, QList<std::int64_t> { 7 });
    ASSERT_EQ(log.Errors.size(), 2) << log.ErrorTexts().join('|').toStdString();
    EXPECT_EQ(log.Errors[0].first, TSyncOpCategory::OnSyncDocReceive);
    EXPECT_TRUE(log.Errors[0].second.contains("Backend boom")) << log.Errors[0].second.toStdString();
    EXPECT_TRUE(log.Errors[1].second.contains("Unavailable")) << log.Errors[1].second.toStdString();
    e->Stop({});
}

TEST_F(SyncFakeTest, StopWhileTheWorkerReportsAnErrorReturnsAtOnce)
{
    ScriptCommits(QList<TFakeResponse>(100, TFakeResponse::Error(500, "fails")));
    auto e = NewEngine();
    ASSERT_TRUE(SignIn(*e));
    e->SendCommand(SyncCmd::DoControl("A", "u", "1"));
    // No event loop from here on: the worker's report waits for the GUI thread.
    ASSERT_TRUE(WaitForFirstCommitWithoutEvents());
    QElapsedTimer t;
    t.start();
    while (!e->WorkerWaitsForReport() && t.elapsed() < kSyncWaitMs)
        std::this_thread::yield();
    ASSERT_TRUE(e->WorkerWaitsForReport());
    QList<QPair<int, TSyncPayload>> handed;
    t.restart();
    e->Stop([&](int id, const TSyncPayload& p) { handed.append({ id, p }); });
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_EQ(Payloads(handed), QStringList { "1:1" });
}

TEST_F(SyncFakeTest, StopHandsBackTheHeldCommandFirstThenQueueThenOverflow)
{
    ScriptCommits(QList<TFakeResponse>(1000, TFakeResponse::Error(500, "fails")));
    auto e = NewEngine();
    ASSERT_TRUE(SignIn(*e));
    e->SendCommand(SyncCmd::DoControl("A", "u", "1"));
    // held by the worker, which keeps retrying it
    ASSERT_TRUE(WaitFor([&] { return !log.Errors.isEmpty(); }, 10000));
    EXPECT_EQ(e->PendingQueueCmd(), 0);
    for (int i = 2; i <= 14; ++i)
        e->SendCommand(SyncCmd::DoControl("A", "u", QString::number(i)));
    EXPECT_EQ(e->PendingQueueCmd(), 13);
    EXPECT_EQ(e->TotalProcessedQueueCmd(), 1);
    QList<QPair<int, TSyncPayload>> handed;
    e->Stop([&](int id, const TSyncPayload& p) { handed.append({ id, p }); });
    QStringList want;
    for (int i = 1; i <= 14; ++i)
        want << QString("%1:%1").arg(i);
    EXPECT_EQ(Payloads(handed), want);
    EXPECT_EQ(log.ErrorTexts().size(), 1);
}

// Commands that wait while a commit is under way go out together, up to the
// limit of a commit, in the order sent; each is reported committed by its own
// number, and the documents of one commit are named in that order too (they
// share their server time, and readers order by it and then by name).
TEST_F(SyncFakeTest, QueuedCommandsGoOutManyToACommitInTheirOrder)
{
    struct TCase {
        int limit;
        QList<int> writesPerCommit; // of the successful commits
    };
    // One write per command: a create with its server time, refused by the
    // service once the document exists.
    const TCase cases[] = { { 250, { 1, 20 } }, { 8, { 1, 8, 8, 4 } }, { 1, QList<int>(21, 1) } };
    // The first commit of each case fails.
    auto failNext = std::make_shared<std::atomic<bool>>(false);
    fake.AddHandler([failNext, this](const TFakeRequest& r) -> std::optional<TFakeResponse> {
        if (!r.Path().endsWith("commit"))
            return std::nullopt;
        CountCommit();
        return failNext->exchange(false) ? TFakeResponse::Error(500, "busy") : CommitSuccess();
    });
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit);
        fake.ClearRequests();
        commits = 0;
        *failNext = true;
        TCloudSynchTiming timing = TestTiming();
        timing.MaxCommandsPerCommit = c.limit;
        auto e = NewEngine(timing);
        QList<std::int64_t> committed;
        e->SetOnCommitted([&](std::int64_t no) { committed << no; });
        ASSERT_TRUE(SignIn(*e));
        const auto send = [&](int no) {
            TSyncPayload p = SyncCmd::DoControl("A", "u", QString::number(no));
            p.OutboxNo = no;
            e->SendCommand(p);
        };
        send(1);
        // The failed commit's report waits for this thread, so the rest queue up.
        ASSERT_TRUE(WaitForFirstCommitWithoutEvents());
        ASSERT_EQ(CommitCount(), 1);
        for (int no = 2; no <= 21; ++no)
            send(no);
        ASSERT_TRUE(WaitFor([&] { return committed.size() == 21; })) << committed.size();
        QList<std::int64_t> want;
        for (int no = 1; no <= 21; ++no)
            want << no;
        EXPECT_EQ(committed, want);
        QList<int> writes;
        QStringList names;
        bool first = true;
        for (const TFakeRequest& r : fake.Requests()) {
            if (!r.Path().endsWith("commit"))
                continue;
            const QJsonArray w = r.Json()[QStringLiteral("writes")].toArray();
            if (first) { // the failed one
                first = false;
                continue;
            }
            writes << static_cast<int>(w.size());
            for (const QJsonValue& v : w) {
                if (v[QStringLiteral("update")].isObject())
                    names << v[QStringLiteral("update")][QStringLiteral("name")].toString();
                EXPECT_EQ(v[QStringLiteral("currentDocument")][QStringLiteral("exists")], QJsonValue(false));
                EXPECT_EQ(v[QStringLiteral("updateTransforms")].toArray().size(), 1);
            }
        }
        EXPECT_EQ(writes, c.writesPerCommit);
        ASSERT_EQ(names.size(), 21);
        QStringList sorted = names;
        sorted.sort();
        EXPECT_EQ(names, sorted);
        e->Stop({});
    }
}

TEST_F(SyncFakeTest, SubscriptionFilterIsWrittenFromTheUTCWatermark)
{
    // 02:30 of the repeated autumn hour in Berlin (still summer time)
    ASSERT_EQ(QTimeZone::systemTimeZoneId(), "Europe/Berlin");
    const QDateTime last = QDateTime::fromString("2024-10-27T00:30:00.000Z", Qt::ISODateWithMs);
    struct TCase {
        int MarginMs;
        QString Text;
    };
    for (const TCase& c : { TCase { 0, "2024-10-27T00:30:00.000Z" }, TCase { 60000, "2024-10-27T00:29:00.000Z" } }) {
        SCOPED_TRACE(c.MarginMs);
        fake.ClearRequests();
        auto e = NewEngine(TestTiming(c.MarginMs));
        e->SetLastUTCSynch(last);
        EXPECT_EQ(e->LastUTCSynch(), last);
        ASSERT_TRUE(SignIn(*e));
        EXPECT_EQ(e->SubscribedFrom(), c.Text);
        const QString query = SubscribedQuery();
        EXPECT_TRUE(query.contains("\"timestampValue\":\"" + c.Text + "\"")) << query.toStdString();
        EXPECT_TRUE(query.contains("\"parent\":\"projects/p/databases/(default)/documents/licenses/-acc1\""))
            << query.toStdString();
        e->Stop({});
    }
}

TEST_F(SyncFakeTest, FailedSignInReportsNotConnected)
{
    fake.ClearHandlers();
    fake.AddHandler([](const TFakeRequest& r) -> std::optional<TFakeResponse> {
        if (r.Path() == "/v1/accounts:signInWithPassword")
            return TFakeResponse::Error(400, "INVALID_PASSWORD");
        return std::nullopt;
    });
    auto e = NewEngine();
    e->SendCommand(SyncCmd::DoControl("A", "u", "1"));
    bool authenticatedCalled = false;
    e->StartUserLogin(
        kUserMail, "wrong", [&](std::shared_ptr<IFirebaseAuthentication>) { authenticatedCalled = true; });
    ASSERT_TRUE(WaitFor([&] { return e->AuthState() == asFailed; }, 10000));
    EXPECT_TRUE(e->AuthFailReason().contains("INVALID_PASSWORD")) << e->AuthFailReason().toStdString();
    EXPECT_EQ(log.States, QList<TSyncState> { ssHLCloudNotConnected });
    EXPECT_FALSE(authenticatedCalled);
    EXPECT_FALSE(e->IsStarted());
    EXPECT_TRUE(e->CheckFBID(""));
    EXPECT_TRUE(e->CheckFBID("P"));
    EXPECT_FALSE(e->CheckFBID("q"));
    EXPECT_EQ(e->ProjectID(), "p");
    int stored = 0;
    e->Stop([&](int, const TSyncPayload&) { ++stored; });
    EXPECT_EQ(stored, 1);
}

TEST_F(SyncFakeTest, FreeingARunningEngineWithoutStopIsReportedAndEndsTheWorker)
{
    ScriptCommits({});
    auto e = NewEngine();
    ASSERT_TRUE(SignIn(*e));
    static QStringList messages;
    messages.clear();
    QtMessageHandler old
        = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& msg) { messages << msg; });
    e.reset();
    qInstallMessageHandler(old);
    EXPECT_EQ(messages, QStringList { "Call TCloudSynchThread.Stop before free" });
}

TEST_F(SyncFakeTest, UserInfoShowsTheDisplayNameAboveTheMail)
{
    fake.AddHandler([](const TFakeRequest& r) -> std::optional<TFakeResponse> {
        if (r.Path() != "/v1/accounts:signInWithPassword")
            return std::nullopt;
        return TFakeResponse::Json(
            QJsonObject { { "localId", "uid7" }, { "email", "anna@example.com" }, { "displayName", "Anna Berg" },
                { "idToken", "token0" }, { "refreshToken", "refresh0" }, { "expiresIn", "3600" } });
    });
    auto e = NewEngine();
    ASSERT_TRUE(SignIn(*e));
    EXPECT_EQ(e->UserInfo(), "Anna Berg\r\n\t\tanna@example.com");
    EXPECT_EQ(e->AuthUID(), "uid7");
    EXPECT_EQ(log.States, QList<TSyncState> { ssHLCloudConnected });
    e->Stop({});
    EXPECT_EQ(log.States, QList<TSyncState> { ssHLCloudConnected });
}

TEST_F(SyncFakeTest, StopWhileAFailingWriteIsUnderWayReturnsAtOnce)
{
    // The error arrives while Stop waits for the worker's end.
    TFakeResponse slowError = TFakeResponse::Error(500, "late failure");
    slowError.DelayMs = 400;
    ScriptCommits({ slowError });
    auto e = NewEngine();
    ASSERT_TRUE(SignIn(*e));
    e->SendCommand(SyncCmd::DoControl("A", "u", "1"));
    ASSERT_TRUE(WaitForFirstCommitWithoutEvents());
    QList<QPair<int, TSyncPayload>> handed;
    QElapsedTimer t;
    t.start();
    e->Stop([&](int id, const TSyncPayload& p) { handed.append({ id, p }); });
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_EQ(Payloads(handed), QStringList { "1:1" });
    // The worker has ended: whatever it posted is delivered now.
    QCoreApplication::processEvents();
    EXPECT_TRUE(log.Errors.isEmpty()) << log.ErrorTexts().join('|').toStdString();
}

// A commit that keeps failing waits longer and longer between tries; once the
// line is back (the listen channel connects again), it is tried at once.
TEST_F(SyncFakeTest, AFailingCommitIsTriedAgainAsSoonAsTheListenChannelIsBack)
{
    ScriptCommits({ TFakeResponse::Error(503, "Unavailable"), TFakeResponse::Error(503, "Unavailable") });
    TCloudSynchTiming timing = TestTiming();
    timing.RetryPauseMs = 3600000; // a pause no test outlasts
    auto e = NewEngine(timing);
    QList<std::int64_t> committed;
    e->SetOnCommitted([&](std::int64_t no) { committed << no; });
    ASSERT_TRUE(SignIn(*e));
    TSyncPayload p = SyncCmd::DoControl("A", "u", "1");
    p.OutboxNo = 3;
    e->SendCommand(p);
    // The second failure repeats the first: the worker pauses.
    ASSERT_TRUE(WaitFor([&] { return CommitCount() == 2; }, kSyncWaitMs))
        << CommitCount() << " " << log.ErrorTexts().join('|').toStdString();
    // The line goes down: cut the polls the fake holds until the channel
    // says so (between two polls there is none to cut), then it comes back.
    const auto states = log.States.size();
    ASSERT_TRUE(WaitFor(
        [&] {
            if (fake.HeldOpenCount() > 0)
                fake.DropHeld();
            return log.States.mid(states).contains(ssHLCloudNotConnected);
        },
        kSyncWaitMs));
    ASSERT_TRUE(WaitFor([&] { return e->ListenerConnected(); }, kSyncWaitMs)) << log.States.size() - states;
    EXPECT_TRUE(WaitFor([&] { return !committed.isEmpty(); }, kSyncWaitMs)) << log.ErrorTexts().join('|').toStdString();
    EXPECT_EQ(committed, QList<std::int64_t> { 3 });
    e->Stop({});
}
