// Received documents that no engine writes: foreign database ids, unknown
// operations, unreadable documents, and documents committed late.
#include "synctest.h"

#include "cloud/firestoredatabase.h"
#include "cloud/helpers_json.h"
#include "crypto/symcrypto.h"

using namespace hl;
using namespace hl::test;

namespace {

class SyncReceiveEmulatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HL_REQUIRE_EMULATOR(TFirestoreEmulator::Shared());
        HL_REQUIRE_EMULATOR(TAuthEmulator::Shared());
        EmulatorConfiguration()->Auth()->SignUpWithEmailAndPasswordSynchronous(kUserMail, kUserPwd);
        writer = std::make_shared<TFirestoreDatabase>(TFirestoreEmulator::Shared().ProjectID(), nullptr,
            QStringLiteral("(default)"), TFirestoreEmulator::Shared().BaseURL());
    }

    std::unique_ptr<TCloudSynchThread> NewEngine(const QString& dbID, TCloudSynchTiming timing = TestTiming())
    {
        return std::make_unique<TCloudSynchThread>(
            log.Params(kAccount, dbID, "SYS-B"), EmulatorConfiguration(), timing);
    }
    static bool SignIn(TCloudSynchThread& e)
    {
        e.StartUserLogin(kUserMail, kUserPwd, {});
        return WaitFor([&] { return e.ListenerConnected(); });
    }

    // A sync document of another installation with the given "Updated"
    // (seconds before now); returns its id.
    QString Write(const QString& dbID, int op, const QString& text, double secondsAgo)
    {
        return WriteAt(dbID, op, text, TFirebaseHelpers::NowLocal() - secondsAgo / 86400.0);
    }
    QString WriteAt(const QString& dbID, int op, const QString& text, TDateTime updatedLocal)
    {
        TSyncDoc d(LicPathElement(kAccount), dbID, "uid", "SYS-X", *writer);
        d.SetCrypto(TSymmetricCrypto::IsCryptoUsed() ? &TSymmetricCrypto::GetSingleton() : nullptr);
        d.SynchOp = static_cast<TSynchOp>(op);
        d.SetPS({ "Name", "u", text, "", "" });
        d.Updated = updatedLocal;
        writer->InsertOrUpdateDocumentSynchronous(d.SaveObjectToDocument({ omSupressSaveDefVal }));
        return d.SynclID();
    }

    TEngineLog log;
    std::shared_ptr<TFirestoreDatabase> writer;
};

} // namespace

TEST_F(SyncReceiveEmulatorTest, ForeignDatabaseIdsUnknownOperationsAndUnreadableDocuments)
{
    Write("DB-9", soUpdateControl, "1", 50);
    Write("DB-7", soUpdateControl, "2", 40);
    const QString op18 = Write("DB-9", 18, "3", 30);
    // no "PI": the mapper cannot read it
    auto broken = std::make_shared<TFirestoreDocument>(TSyncDoc::DBPath("-acc1", "broken"), *writer);
    broken->AddOrUpdateField("Updated", TJSONHelpers::SetTimeStampValue(TFirebaseHelpers::NowLocal() - 20 / 86400.0));
    writer->InsertOrUpdateDocumentSynchronous(broken);

    TRecordingReceiver rec;
    auto b = NewEngine(QString());
    b->SetReceiver(&rec);
    ASSERT_TRUE(SignIn(*b));
    ASSERT_TRUE(WaitFor([&] { return log.Errors.size() >= 4; })) << log.ErrorTexts().join('|').toStdString();
    EXPECT_EQ(rec.CallTexts(), (QStringList { "UpdateControl|Name|u|1", "UpdateControl|Name|u|2" }));
    EXPECT_EQ(log.ErrorTexts().mid(0, 3),
        (QStringList { "No Database ID: temporary ID DB-9 used",
            "Database ID does not match: expected DB-9 ,received DB-7", "Unsupported SyncOp 18 received" }));
    EXPECT_EQ(log.Errors[2].first, TSyncOpCategory::OnError);
    EXPECT_EQ(log.Errors[3].first, TSyncOpCategory::OnSyncDocReceive);
    EXPECT_EQ(b->DatabaseID(), "DB-9");
    EXPECT_EQ(b->UpdatedControl(), 2);
    // one batch: the views are refreshed after its last document
    EXPECT_EQ(rec.Calls[0].Action, uaGUIDelayed);
    EXPECT_EQ(b->UpdatedGUI() + b->UpdatedDelayed(), 3);
    EXPECT_GE(b->UpdatedDelayed(), 2);
    // reported, not received again: the watermark passes it with the rest
    auto stored = writer->GetSynchronous(TSyncDoc::DBPath("-acc1", op18));
    ASSERT_TRUE(stored && stored->Count() == 1);
    EXPECT_TRUE(WaitFor([&] {
        return FSQDateTimeToTDateTime(b->LastUTCSynch())
            >= stored->Document(0)->GetTimeStampValue("Updated", tzUTC) + 10.0 / 86400.0;
    }));
    b->Stop({});
}

TEST_F(SyncReceiveEmulatorTest, ALateCommitInsideTheMarginIsAppliedOnceAfterARestart)
{
    Write(kDBID, soUpdateControl, "1", 30);
    Write(kDBID, soUpdateControl, "2", 20);
    TRecordingReceiver first;
    auto b = NewEngine(kDBID);
    b->SetReceiver(&first);
    ASSERT_TRUE(SignIn(*b));
    ASSERT_TRUE(WaitFor([&] { return first.Calls.size() >= 2 && b->LastUTCSynch().isValid(); }));
    const QDateTime watermark = b->LastUTCSynch();
    const QStringList ids = b->LastUTCSynchIDs();
    EXPECT_EQ(ids.size(), 2);
    b->Stop({});

    // committed late: older than the watermark
    WriteAt(kDBID, soUpdateControl, "late", FSQDateTimeToTDateTime(watermark.addSecs(-5).toLocalTime()));
    TRecordingReceiver second;
    auto again = NewEngine(kDBID);
    again->SetLastUTCSynchIDs(ids); // either order
    again->SetLastUTCSynch(watermark);
    again->SetReceiver(&second);
    ASSERT_TRUE(SignIn(*again));
    ASSERT_TRUE(WaitFor([&] { return !second.Calls.isEmpty(); }));
    EXPECT_GE(again->LastUTCSynch(), watermark);
    // A change written now comes after everything the subscription brings
    // again: once it is here, nothing else has been applied twice.
    Write(kDBID, soUpdateControl, "after", 0);
    ASSERT_TRUE(WaitFor([&] { return second.Calls.size() >= 2; }));
    EXPECT_EQ(second.CallTexts(), (QStringList { "UpdateControl|Name|u|late", "UpdateControl|Name|u|after" }));
    again->Stop({});
}

namespace {

// Records each commit of received changes: the calls it applied and its watermark.
class TCommitRecordingReceiver : public TRecordingReceiver {
public:
    struct TCommit {
        int Calls = 0;
        TReceiveMark Mark;
    };
    QList<TCommit> Commits;

    void ReceiveInOneCommit(const TReceiveMark& mark, const std::function<void()>& apply) override
    {
        const qsizetype before = Calls.size();
        if (apply)
            apply();
        Commits.append({ static_cast<int>(Calls.size() - before), mark });
    }
};

} // namespace

TEST_F(SyncReceiveEmulatorTest, TheDocumentsOfABurstShareACommitUpToTheLimit)
{
    constexpr int kDocs = 30;
    QStringList ids;
    for (int i = 0; i < kDocs; ++i)
        ids << Write(kDBID, soUpdateControl, QString::number(i), 60 - i);
    // One commit per document, or at most ten to a commit.
    for (const int limit : { 1, 10 }) {
        SCOPED_TRACE(limit);
        TCommitRecordingReceiver rec;
        TCloudSynchTiming timing = TestTiming();
        timing.MaxReceivedPerCommit = limit;
        auto b = NewEngine(kDBID, timing);
        b->SetReceiver(&rec);
        ASSERT_TRUE(SignIn(*b));
        ASSERT_TRUE(WaitFor([&] { return rec.Calls.size() >= kDocs; }));
        b->Stop({});
        QStringList texts;
        for (int i = 0; i < kDocs; ++i)
            texts << QStringLiteral("UpdateControl|Name|u|%1").arg(i);
        EXPECT_EQ(rec.CallTexts(), texts);
        int applied = 0;
        for (const auto& commit : rec.Commits) {
            EXPECT_LE(commit.Calls, limit);
            applied += commit.Calls;
            // the watermark of a commit covers every document in it
            for (int i = applied - commit.Calls; i < applied; ++i)
                EXPECT_TRUE(commit.Mark.LastIDs.contains(ids[i])) << i;
        }
        EXPECT_EQ(applied, kDocs);
        if (limit == 1)
            EXPECT_EQ(rec.Commits.size(), kDocs);
        else
            EXPECT_LT(rec.Commits.size(), kDocs);
    }
}

TEST_F(SyncReceiveEmulatorTest, ADocumentClaimingALaterTimeThanTheServiceIsReportedAndLeavesTheWatermark)
{
    const QString before = Write(kDBID, soUpdateControl, "1", 20);
    // Written by hand with a time far ahead: taken as the watermark, it would
    // let nothing in any more.
    WriteAt(kDBID, soUpdateControl, "future", FSQDateTimeToTDateTime(QDateTime(QDate(2999, 1, 1), QTime(0, 0))));
    TRecordingReceiver rec;
    auto b = NewEngine(kDBID);
    b->SetReceiver(&rec);
    ASSERT_TRUE(SignIn(*b));
    ASSERT_TRUE(WaitFor([&] { return !rec.Calls.isEmpty() && !log.Errors.isEmpty(); }))
        << log.ErrorTexts().join('|').toStdString();
    EXPECT_EQ(rec.CallTexts(), QStringList { "UpdateControl|Name|u|1" });
    EXPECT_TRUE(log.ErrorTexts().first().contains("later than the service's present"))
        << log.ErrorTexts().first().toStdString();
    auto stored = writer->GetSynchronous(TSyncDoc::DBPath("-acc1", before));
    ASSERT_TRUE(stored && stored->Count() == 1);
    EXPECT_TRUE(WaitFor([&] {
        return FSQDateTimeToTDateTime(b->LastUTCSynch()) >= stored->Document(0)->GetTimeStampValue("Updated", tzUTC);
    }));
    EXPECT_LT(b->LastUTCSynch().date().year(), 2999);

    // what comes later still arrives
    Write(kDBID, soUpdateControl, "2", 0);
    ASSERT_TRUE(WaitFor([&] { return rec.Calls.size() >= 2; }));
    EXPECT_EQ(rec.CallTexts().last(), "UpdateControl|Name|u|2");
    EXPECT_LT(b->LastUTCSynch().date().year(), 2999);
    b->Stop({});
}
