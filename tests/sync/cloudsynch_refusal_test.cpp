// Commits the service refuses for good, against the loopback fake: a command
// the rules refuse (a text beyond their size) leaves the queue reported whole
// while the rest goes out in order, and the record it held free takes the
// received change held back behind it; a session the rules refuse (a user
// who is not a member: reads are refused too) keeps every command.
#include "synctest.h"

#include "cloud/firestoredatabase.h"
#include "core/syncorder.h"
#include "crypto/symcrypto.h"
#include "sync/synccmd.h"

#include <QJsonArray>
#include <QJsonObject>

using namespace hl;
using namespace hl::test;

namespace {

const QString kRefusal = QStringLiteral("Missing or insufficient permissions.");

// The texts written by the successful commits, in their order.
QStringList CommittedTexts(const TCloudFake& fake, const QSet<int>& refusedCommits)
{
    QStringList texts;
    int n = 0;
    for (const TFakeRequest& r : fake.Requests()) {
        if (!r.Path().endsWith("commit"))
            continue;
        if (refusedCommits.contains(n++))
            continue;
        for (const QJsonValue& w : r.Json()[QStringLiteral("writes")].toArray())
            texts << w[QStringLiteral("update")][QStringLiteral("name")].toString().section(u'/', -1);
    }
    return texts;
}

class SyncRefusalTest : public ::testing::Test {
protected:
    void SetUp() override { ServeSignInAndListen(fake); }
    void TearDown() override { fake.CloseHeld(); }

    std::unique_ptr<TCloudSynchThread> NewEngine()
    {
        return std::make_unique<TCloudSynchThread>(
            log.Params(kAccount, kDBID, "SYS"), FakeConfiguration(fake), TestTiming());
    }
    // An engine with three settings queued before the sign-in ("1" to "3",
    // outbox numbers 1 to 3); committed collects what the cloud took.
    std::unique_ptr<TCloudSynchThread> EngineWithThreeSettings(QList<std::int64_t>& committed)
    {
        auto e = NewEngine();
        e->SetOnCommitted([&committed](std::int64_t no) { committed << no; });
        for (int no = 1; no <= 3; ++no) {
            TSyncPayload p = SyncCmd::DoControl("A", "u", QString::number(no));
            p.OutboxNo = no;
            e->SendCommand(p);
        }
        return e;
    }
    static bool SignIn(TCloudSynchThread& e)
    {
        e.StartUserLogin(kUserMail, kUserPwd, {});
        return WaitFor([&] { return e.ListenerConnected(); });
    }

    TCloudFake fake;
    TEngineLog log;
};

// Records the changes it applies and those it holds back.
class THoldingReceiver : public TRecordingReceiver {
public:
    QStringList NotApplied;
    void OnChangeNotApplied(const TSyncChange& change, const QString&, TNotAppliedReason) override
    {
        NotApplied << EncodeChange(change).PS[0];
    }
};

// A refusal is known by the answer's status whatever its words: the rules',
// a malformed document's, an oversized one's.
struct TRefusalCase {
    const char* Name;
    int Status;
    const char* Text;
};

void PrintTo(const TRefusalCase& c, std::ostream* os) { *os << c.Name; }

class SyncRefusedCommandTest : public SyncRefusalTest, public ::testing::WithParamInterface<TRefusalCase> { };

} // namespace

TEST_P(SyncRefusedCommandTest, ACommandTheServiceRefusesLeavesTheQueueReportedAndTheRestGoesOut)
{
    const QString refusal = QString::fromLatin1(GetParam().Text);
    const int status = GetParam().Status;
    // Every commit with the refused document is refused; reads find nothing.
    // (Known by its name: its texts may travel encrypted.)
    const QString bad = QStringLiteral("bad entry");
    std::atomic<int> commits { 0 };
    auto refused = std::make_shared<QSet<int>>();
    auto lock = std::make_shared<std::mutex>();
    auto badName = std::make_shared<QString>();
    fake.AddHandler([&, refused, lock, badName](const TFakeRequest& r) -> std::optional<TFakeResponse> {
        if (!r.Path().endsWith("commit"))
            return std::nullopt;
        const int no = commits++;
        std::lock_guard guard(*lock);
        if (QString::fromUtf8(r.Body).contains(*badName)) {
            refused->insert(no);
            return TFakeResponse::Error(status, refusal);
        }
        return CommitSuccess();
    });
    auto e = NewEngine();
    THoldingReceiver rec;
    e->SetReceiver(&rec);
    QList<std::int64_t> committed;
    e->SetOnCommitted([&](std::int64_t no) { committed << no; });
    // Queued before the sign-in, so that they go out in one commit.
    QStringList ids;
    for (int no = 1; no <= 7; ++no) {
        TSyncPayload p = no == 4 ? SyncCmd::DoJournal({ .PersSID = "P1",
                             .CostSID = "K1",
                             .ActDate = 46100,
                             .StartTime = 80000,
                             .EndTime = 90000,
                             .Text = bad })
                                 : SyncCmd::DoControl("A", "u", QString::number(no));
        p.OutboxNo = no;
        p.DocID = e->NewDocumentID();
        ids << p.DocID;
        e->SendCommand(p);
    }
    {
        std::lock_guard guard(*lock);
        *badName = ids[3];
    }
    // Another installation's change of the refused entry's record arrives
    // while it waits: held back behind it.
    TFirestoreDatabase cloud(QStringLiteral("p"), nullptr, QStringLiteral("(default)"), QStringLiteral("http://x"));
    auto theirs = TSyncCmd::FromPayload(SyncCmd::DoJournal({ .PersSID = "P1",
                                            .CostSID = "K1",
                                            .ActDate = 46100,
                                            .StartTime = 80000,
                                            .EndTime = 95000,
                                            .Text = "theirs" }),
        { LicPathElement(kAccount), kDBID, QStringLiteral("uid2"), QStringLiteral("SYS-OTHER") }, cloud,
        QStringLiteral("X0000000000000000000theirs"));
    theirs->SyncDoc().SetCrypto(TSymmetricCrypto::IsCryptoUsed() ? &TSymmetricCrypto::GetSingleton() : nullptr);
    e->OnChangedDocument(theirs->SyncDoc().SaveObjectToDocument({ omSupressSaveDefVal }));
    EXPECT_EQ(rec.NotApplied, QStringList { "theirs" });
    EXPECT_TRUE(rec.Calls.isEmpty());

    ASSERT_TRUE(SignIn(*e));
    ASSERT_TRUE(WaitFor([&] { return committed.size() == 7; })) << log.ErrorTexts().join('|').toStdString();
    // Every command leaves the outbox, the refused one too.
    QList<std::int64_t> sorted = committed;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (QList<std::int64_t> { 1, 2, 3, 4, 5, 6, 7 }));
    EXPECT_EQ(e->PendingQueueCmd(), 0);
    // The others went out once each, in their order.
    std::lock_guard guard(*lock);
    QStringList want = ids;
    want.removeAt(3);
    EXPECT_EQ(CommittedTexts(fake, *refused), want);
    // Reported whole, with the service's reason.
    const QStringList errors = log.ErrorTexts();
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_TRUE(errors.last().contains("Change refused by the cloud")) << errors.join('|').toStdString();
    EXPECT_TRUE(errors.last().contains(bad)) << errors.last().toStdString();
    EXPECT_TRUE(errors.last().contains(refusal)) << errors.last().toStdString();
    // The record waits no longer: the received change takes it.
    ASSERT_TRUE(WaitFor([&] { return !rec.Calls.isEmpty(); }));
    EXPECT_TRUE(rec.CallTexts().first().startsWith("InsertInJournal|P1|K1|46100|80000|95000|theirs"))
        << rec.CallTexts().join('|').toStdString();
    e->Stop({});
}

INSTANTIATE_TEST_SUITE_P(Statuses, SyncRefusedCommandTest,
    ::testing::Values(TRefusalCase { "Rules", 403, "Missing or insufficient permissions." },
        TRefusalCase { "Malformed", 400, "The value at fields.PS is not what was expected." },
        TRefusalCase { "Oversized", 413, "Request Entity Too Large" }),
    [](const testing::TestParamInfo<TRefusalCase>& info) { return std::string(info.param.Name); });

// An answer that says "not now" (the service busy or down) or none at all:
// the same commit goes out again as it is, without looking for its
// documents, and nothing is given up.
TEST_F(SyncRefusalTest, ACommitTheServiceCannotServeNowIsTriedAgainAsItIs)
{
    std::atomic<int> commits { 0 };
    std::atomic<int> reads { 0 };
    fake.AddHandler([&](const TFakeRequest& r) -> std::optional<TFakeResponse> {
        if (r.Path().endsWith("commit"))
            return ++commits <= 3 ? TFakeResponse::Error(commits == 2 ? 429 : 503, QStringLiteral("Try again later"))
                                  : CommitSuccess();
        if (r.Method == "GET" && r.Path().contains("/documents/"))
            ++reads;
        return std::nullopt;
    });
    QList<std::int64_t> committed;
    auto e = EngineWithThreeSettings(committed);
    ASSERT_TRUE(SignIn(*e));
    ASSERT_TRUE(WaitFor([&] { return committed.size() == 3; })) << log.ErrorTexts().join('|').toStdString();
    EXPECT_EQ(commits, 4);
    EXPECT_EQ(reads, 0);
    EXPECT_FALSE(log.ErrorTexts().join('|').contains("Change refused by the cloud"));
    e->Stop({});
}

TEST_F(SyncRefusalTest, ASessionTheRulesRefuseKeepsEveryCommand)
{
    std::atomic<int> commits { 0 };
    fake.AddHandler([&](const TFakeRequest& r) -> std::optional<TFakeResponse> {
        if (r.Path().endsWith("commit")) {
            ++commits;
            return TFakeResponse::Error(403, kRefusal);
        }
        if (r.Method == "GET" && r.Path().contains("/documents/"))
            return TFakeResponse::Error(403, kRefusal);
        return std::nullopt;
    });
    QList<std::int64_t> committed;
    auto e = EngineWithThreeSettings(committed);
    ASSERT_TRUE(SignIn(*e));
    ASSERT_TRUE(WaitFor([&] { return commits >= 8; }));
    EXPECT_TRUE(committed.isEmpty());
    QStringList handed;
    e->Stop([&](int, const TSyncPayload& p) { handed << p.PS[2]; });
    EXPECT_EQ(handed, (QStringList { "1", "2", "3" }));
    EXPECT_TRUE(log.ErrorTexts().join('|').contains(kRefusal)) << log.ErrorTexts().join('|').toStdString();
    EXPECT_FALSE(log.ErrorTexts().join('|').contains("Change refused by the cloud"));
}
