// Two installations of one account against Google's Firestore emulator and
// the Authentication emulator: every operation travels from A to B.
#include "synctest.h"

#include "cloud/firestoredatabase.h"
#include "cloud/helpers_json.h"
#include "crypto/symcrypto.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>

using namespace hl;
using namespace hl::test;

namespace {

// SetUp requires both shared emulators and signs up the test user before any engine exists;
// NewEngine gives every engine the same account and database ids, so engines differ only by system
// id.
class SyncEmulatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HL_REQUIRE_EMULATOR(TFirestoreEmulator::Shared());
        HL_REQUIRE_EMULATOR(TAuthEmulator::Shared());
        auto config = EmulatorConfiguration();
        // Gives the StartUserLogin calls with kUserMail and kUserPwd in each test an account to
        // sign in to.
        config->Auth()->SignUpWithEmailAndPasswordSynchronous(kUserMail, kUserPwd);
    }

    std::unique_ptr<TCloudSynchThread> NewEngine(
        TEngineLog& log, const QString& systemID, TCloudSynchTiming timing = TestTiming())
    {
        return std::make_unique<TCloudSynchThread>(
            log.Params(kAccount, kDBID, systemID), EmulatorConfiguration(), timing);
    }
    // Returns true only once the login has settled and the listen channel is up, so commands sent
    // afterwards meet a running listener; false when WaitFor runs out.
    static bool SignIn(TCloudSynchThread& e)
    {
        e.StartUserLogin(kUserMail, kUserPwd, {});
        return WaitFor([&] { return e.AuthState() != asPending && e.ListenerConnected(); });
    }

    // A document as the emulator's REST API serves it.
    static QJsonObject RestGet(const QString& docID)
    {
        // The request blocks on a local event loop until the reply finishes; there is no timeout.
        QNetworkAccessManager nam;
        QNetworkRequest req(QUrl(TFirestoreEmulator::Shared().BaseURL()
            + QStringLiteral("/v1/projects/%1/databases/(default)/documents/licenses/-%2/syncs/%3")
                  .arg(TFirestoreEmulator::Shared().ProjectID(), kAccount, docID)));
        // The Firestore emulator takes the token "owner" as an administrator, so the read is not
        // subject to the security rules.
        req.setRawHeader("Authorization", "Bearer owner");
        QNetworkReply* reply = nam.get(req);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // deleteLater only takes effect in a later event-loop pass, so reading the reply on the
        // next line still works.
        reply->deleteLater();
        // For a missing document or a failed request this yields an empty object.
        return QJsonDocument::fromJson(reply->readAll()).object().value("fields").toObject();
    }
};

// Received is the call text B's receiver must record for Payload, fields joined by '|'.
struct TOpCase {
    TSyncPayload Payload;
    QString Received;
};

// The list order is the order B must receive the calls in. Per table it yields 2 journal, 2
// expense, 3 person (insert, delete, id exchange), 3 category, 2 cost, 2 cost group, 3 time-plan
// (PTime twice, STime) and 1 setting operation, 18 in all.
QList<TOpCase> AllOperations()
{
    const TJournalEntry entry { .PersSID = "P1",
        .CostSID = "C1",
        .CatSID = "K1",
        .ActDate = 45000,
        .StartTime = 85000,
        .EndTime = 120000,
        .Text = "Müller" };
    const TExpenseChange expense { .PersSID = "P1",
        .CostSID = "C1",
        .ActDate = 45001,
        .Typ = 2,
        .BelegNo = 7,
        .Text = "Taxi",
        .Amount = 1250,
        .Param1 = 3,
        .Param2 = 4,
        .Param3 = 1.5,
        .Param4 = "Beleg ü" };
    // Expected texts follow the receiver's parameter order, not the SyncCmd argument order:
    // DoCost's group G1 comes second, the journal's category K1 comes last. Deletes carry only
    // their keys. The setting value is split into two literals because "\x17b" would be read as
    // one hex escape; its 0x17 character shows as a space in the recorded text.
    return {
        { SyncCmd::DoJournal(entry), "InsertInJournal|P1|C1|45000|85000|120000|Müller|K1" },
        { SyncCmd::DoJournalDelete(entry), "DeleteFromJournal|P1|45000|85000" },
        { SyncCmd::DoExpense(expense), "InsertOrUpdateExpense|P1|C1|45001|2|7|Taxi|1250|3|4|1.5|Beleg ü" },
        { SyncCmd::DoExpenseDelete(expense), "DeleteExpense|P1|C1|45001|2|7" },
        { SyncCmd::DoPersonel("P2", "Jürgen", "", "Müller", "Straße 1", "Köln", 45000, 300000, 1, 5, false),
            "InsertOrUpdatePersonel|P2|Jürgen||Müller|Straße 1|Köln|45000|300000|1|5" },
        { SyncCmd::DoPersonel("P2", "", "", "", "", "", 0, 0, 0, 0, true), "DeletePersonel|P2" },
        { SyncCmd::DoCategory("K2", "Reise", "R", 3, false), "InsertOrUpdateCat|K2|Reise|R|3" },
        { SyncCmd::DoCategory("K2", "", "", 0, true), "DeleteCat|K2" },
        { SyncCmd::DoCost("C2", "Projekt", "Weg 2", "G1", "/G1/", 255, 1, 9, false),
            "InsertOrUpdateCost|C2|G1|Projekt|255|1|9|/G1/|Weg 2" },
        { SyncCmd::DoCost("C2", "Projekt", "", "", "", 0, 0, 9, true), "DeleteCost|C2" },
        { SyncCmd::DoCostGroup("G2", "Gruppe", "G1", "/G1/", 4, false), "InsertOrUpdateCostGroup|G2|Gruppe|G1|/G1/|4" },
        { SyncCmd::DoCostGroup("G2", "Gruppe", "", "", 4, true), "DeleteCostGroup|G2|Gruppe" },
        { SyncCmd::DoExchangeCatIds("K1", "K3", 1, 2), "ExchangeCatIds|K1|K3|1|2" },
        { SyncCmd::DoExchangePersIds("P1", "P3", 1, 2), "ExchangePersIds|P1|P3|1|2" },
        { SyncCmd::DoPTime("P1", { 80000, 80000, 80000, 80000, 60000, 0, 5 }, false),
            "InsertOrUpdatePTime|P1|80000|80000|80000|80000|60000|0|5" },
        { SyncCmd::DoPTime("P1", {}, true), "DeletePTime|P1" },
        { SyncCmd::DoSTime("P1", 45002, 40000), "InsertUpdateDeleteSTime|P1|45002|40000" },
        { SyncCmd::DoControl("Width", "anna",
              "a\x17"
              "b"),
            "UpdateControl|Width|anna|a b" },
    };
}

} // namespace

TEST_F(SyncEmulatorTest, EveryOperationTravelsFromAToB)
{
    TEngineLog logA, logB;
    TRecordingReceiver recA, recB;
    auto a = NewEngine(logA, "SYS-A");
    auto b = NewEngine(logB, "SYS-B");
    a->SetReceiver(&recA);
    b->SetReceiver(&recB);
    // Both engines are signed in before anything is sent, so every command goes out through a
    // running listener.
    ASSERT_TRUE(SignIn(*a)) << a->AuthFailReason().toStdString();
    ASSERT_TRUE(SignIn(*b)) << b->AuthFailReason().toStdString();
    EXPECT_EQ(a->AuthState(), asLoggedIn);
    EXPECT_EQ(a->AuthEMail(), kUserMail);
    EXPECT_EQ(a->UserInfo(), kUserMail);
    EXPECT_FALSE(a->AuthUID().isEmpty());
    EXPECT_TRUE(a->IsStarted());
    // A reports exactly one state change, to connected.
    EXPECT_EQ(logA.States, QList<TSyncState> { ssHLCloudConnected });

    const QList<TOpCase> ops = AllOperations();
    // Numbered, so that A's commit answers can be waited for: B may see a
    // document before A has its answer, and a Stop then hands the command back.
    int committed = 0;
    a->SetOnCommitted([&](std::int64_t) { ++committed; });
    std::int64_t outboxNo = 0;
    for (const TOpCase& op : ops) {
        TSyncPayload numbered = op.Payload;
        // Numbers run 1 to 18, one per operation.
        numbered.OutboxNo = ++outboxNo;
        a->SendCommand(numbered);
    }
    // Waits for at least as many calls as operations and prints B's calls and both error logs if
    // they do not come.
    ASSERT_TRUE(WaitFor([&] { return recB.Calls.size() >= ops.size(); }))
        << recB.CallTexts().join('\n').toStdString() << logB.ErrorTexts().join('|').toStdString()
        << logA.ErrorTexts().join('|').toStdString();
    QStringList expected;
    for (const TOpCase& op : ops)
        expected << op.Received;
    EXPECT_EQ(recB.CallTexts(), expected);
    for (const TReceived& r : recB.Calls) {
        // Origin is the id of the document a call came from; RestGet below uses it as a document
        // id.
        EXPECT_EQ(r.Origin.size(), 24);
        // Each received operation is handed to the GUI, either at once or delayed.
        EXPECT_TRUE(r.Action == uaGUI || r.Action == uaGUIDelayed);
    }
    // These counts follow from the operation list: e.g. 3 person updates are the insert, the
    // delete and the person id exchange.
    EXPECT_EQ(b->UpdatedJournals(), 2);
    EXPECT_EQ(b->UpdatedExpenses(), 2);
    EXPECT_EQ(b->UpdatedPersonel(), 3);
    EXPECT_EQ(b->UpdatedCat(), 3);
    EXPECT_EQ(b->UpdatedCost(), 2);
    EXPECT_EQ(b->UpdatedCostGrp(), 2);
    EXPECT_EQ(b->UpdatedPSTime(), 3);
    EXPECT_EQ(b->UpdatedControl(), 1);
    // Every operation is counted exactly once, either as GUI or as delayed.
    EXPECT_EQ(b->UpdatedGUI() + b->UpdatedDelayed(), ops.size());
    EXPECT_TRUE(logB.Errors.isEmpty()) << logB.ErrorTexts().join('|').toStdString();

    // A sees only its own echoes, yet its watermark passes the last document
    const QString lastID = recB.Calls.last().Origin;
    // The document of B's last call, read directly from the emulator.
    const QJsonObject fields = RestGet(lastID);
    EXPECT_EQ(fields.value("Created").toObject().value("stringValue").toString(), a->AuthUID());
    const QString updated = fields.value("Updated").toObject().value("timestampValue").toString();
    TDateTime updatedUTC = 0;
    // Updated is the server's write time; A's watermark is compared against it.
    ASSERT_TRUE(FSDecodeISO8601ToUTC(updated, updatedUTC)) << updated.toStdString();
    EXPECT_TRUE(WaitFor([&] {
        return a->LastUTCSynch().isValid() && FSQDateTimeToTDateTime(a->LastUTCSynch()) >= updatedUTC;
    })) << updated.toStdString();
    // A's receiver records no call: its own documents are not handed back to it.
    EXPECT_TRUE(recA.Calls.isEmpty());
    EXPECT_EQ(a->UpdatedGUI() + a->UpdatedDelayed(), 0);
    // A worked through all 18 commands and holds none.
    EXPECT_EQ(a->TotalProcessedQueueCmd(), ops.size());
    EXPECT_EQ(a->PendingQueueCmd(), 0);

    ASSERT_TRUE(WaitFor([&] { return committed == ops.size(); })) << committed;
    // stored counts commands Stop hands back; zero for both engines shows nothing was left over.
    int stored = 0;
    a->Stop([&](int, const TSyncPayload&) { ++stored; });
    b->Stop([&](int, const TSyncPayload&) { ++stored; });
    EXPECT_EQ(stored, 0);
}

TEST_F(SyncEmulatorTest, CommandsSentBeforeSignInArriveInOrderOrAreHandedBackNumbered)
{
    TEngineLog logA, logB, logC;
    TRecordingReceiver recB;
    auto a = NewEngine(logA, "SYS-A");
    auto b = NewEngine(logB, "SYS-B");
    auto c = NewEngine(logC, "SYS-C");
    b->SetReceiver(&recB);
    QStringList expected;
    // All 25 commands are queued in A and C before any sign-in, with outbox numbers 101 to 125.
    for (int i = 1; i <= 25; ++i) {
        TSyncPayload p = SyncCmd::DoControl("N", "u", QString::number(i));
        p.OutboxNo = 100 + i;
        // A single shared payload goes to both A and C.
        a->SendCommand(p); // returns at once: no worker takes anything yet
        c->SendCommand(p);
        expected << "UpdateControl|N|u|" + QString::number(i);
    }
    EXPECT_EQ(a->PendingQueueCmd(), 25);
    QList<QPair<int, QString>> handedBack;
    // C never signs in, so Stop hands back all 25, numbered 1 to 25 in sending order with their
    // outbox numbers: the third comes back as id 3 with "3/103".
    c->Stop([&](int id, const TSyncPayload& p) {
        handedBack.append({ id, p.PS[2] + "/" + QString::number(p.OutboxNo) });
    });
    ASSERT_EQ(handedBack.size(), 25);
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(handedBack[i], (QPair<int, QString> { i + 1, QString("%1/%2").arg(i + 1).arg(101 + i) }));

    // B's listener is up before A signs in and starts committing its queue.
    ASSERT_TRUE(SignIn(*b));
    ASSERT_TRUE(SignIn(*a));
    ASSERT_TRUE(WaitFor([&] { return recB.Calls.size() >= 25; })) << logA.ErrorTexts().join('|').toStdString();
    EXPECT_EQ(recB.CallTexts(), expected);
    // A's queue must be empty before Stop, or Stop would hand commands back.
    ASSERT_TRUE(WaitFor([&] { return a->PendingQueueCmd() == 0; }));
    a->Stop({});
    b->Stop({});
}

// More commands than one commit takes: they go out in several commits, and
// the other installation gets them in the order sent, also inside a commit
// (whose documents share their server time).
TEST_F(SyncEmulatorTest, ManyQueuedCommandsArriveInTheOrderSent)
{
    constexpr int kCount = 600;
    TEngineLog logA, logB;
    TRecordingReceiver recB;
    auto a = NewEngine(logA, "SYS-A");
    auto b = NewEngine(logB, "SYS-B");
    b->SetReceiver(&recB);
    QList<std::int64_t> committed;
    a->SetOnCommitted([&](std::int64_t no) { committed << no; });
    // B listens before A starts writing.
    ASSERT_TRUE(SignIn(*b));
    QStringList expected;
    QList<std::int64_t> numbers;
    // All 600 commands are queued before A signs in, so they wait together and leave in as many
    // commits as needed.
    for (int i = 1; i <= kCount; ++i) {
        TSyncPayload p = SyncCmd::DoControl("Order", "u", QString::number(i));
        p.OutboxNo = i;
        a->SendCommand(p);
        expected << "UpdateControl|Order|u|" + QString::number(i);
        numbers << i;
    }
    ASSERT_TRUE(SignIn(*a));
    // 120000 ms instead of WaitFor's default, for the many commits.
    ASSERT_TRUE(WaitFor([&] { return committed.size() >= kCount; }, 120000))
        << committed.size() << logA.ErrorTexts().join('|').toStdString();
    // Commit reports arrive as 1, 2, …, 600, in sending order.
    EXPECT_EQ(committed, numbers);
    ASSERT_TRUE(WaitFor([&] { return recB.Calls.size() >= kCount; }, 120000))
        << recB.Calls.size() << logB.ErrorTexts().join('|').toStdString();
    QStringList got = recB.CallTexts();
    // Only this test's calls are compared; any other call B receives is dropped first.
    got.removeIf([](const QString& call) { return !call.startsWith("UpdateControl|Order|"); });
    EXPECT_EQ(got, expected);
    a->Stop({});
    b->Stop({});
}

TEST_F(SyncEmulatorTest, CommittedNumbersComeBackOnTheGUIThread)
{
    TEngineLog log;
    auto a = NewEngine(log, "SYS-A");
    QList<std::int64_t> committed;
    a->SetOnCommitted([&](std::int64_t no) {
        // Every committed report must run on the application's main thread.
        EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread());
        committed << no;
    });
    for (int i = 1; i <= 3; ++i) {
        TSyncPayload p = SyncCmd::DoControl("N", "u", QString::number(i));
        // The second command has outbox number 0 and is not reported, so only 1 and 3 come back.
        p.OutboxNo = i == 2 ? 0 : i;
        a->SendCommand(p);
    }
    ASSERT_TRUE(SignIn(*a));
    ASSERT_TRUE(WaitFor([&] { return committed.size() >= 2; }));
    EXPECT_EQ(committed, (QList<std::int64_t> { 1, 3 }));
    a->Stop({});
}

// A command sent again after a kill (its outbox row was not yet removed)
// keeps its document: the service refuses the create, the command counts as
// committed, the rest of its commit is written, and nobody receives the
// change a second time, as a newer one.
TEST_F(SyncEmulatorTest, ACommandSentAgainWithItsDocumentCountsAsCommittedAndIsNotWrittenTwice)
{
    TEngineLog logA, logB;
    TRecordingReceiver recB;
    auto b = NewEngine(logB, "SYS-B");
    b->SetReceiver(&recB);
    ASSERT_TRUE(SignIn(*b));
    // first keeps the document id of the first run for the resend and for RestGet.
    QString first;
    {
        // The first engine lives only inside this block; it is stopped and freed before the second
        // run starts.
        auto a = NewEngine(logA, "SYS-A");
        QList<std::int64_t> committed;
        a->SetOnCommitted([&](std::int64_t no) { committed << no; });
        TSyncPayload p = SyncCmd::DoControl("N", "u", "1");
        p.OutboxNo = 1;
        p.DocID = first = a->NewDocumentID();
        a->SendCommand(p);
        ASSERT_TRUE(SignIn(*a));
        ASSERT_TRUE(WaitFor([&] { return committed.size() == 1; }));
        a->Stop({});
    }
    // B received the change once.
    ASSERT_TRUE(WaitFor([&] { return recB.Calls.size() == 1; }));
    // The whole field set is kept to compare after the resend.
    const QJsonObject stored = RestGet(first);

    // The next run sends it again from its row, with a later change behind it.
    auto again = NewEngine(logA, "SYS-A");
    QList<std::int64_t> committed;
    again->SetOnCommitted([&](std::int64_t no) { committed << no; });
    TSyncPayload resent = SyncCmd::DoControl("N", "u", "1");
    resent.OutboxNo = 1;
    // Same outbox number and document id as the first run: the create is refused because the
    // document exists.
    resent.DocID = first;
    again->SendCommand(resent);
    TSyncPayload next = SyncCmd::DoControl("N", "u", "2");
    next.OutboxNo = 2;
    again->SendCommand(next);
    ASSERT_TRUE(SignIn(*again));
    ASSERT_TRUE(WaitFor([&] { return committed.size() == 2; })) << logA.ErrorTexts().join('|').toStdString();
    // Both the resend and the new change are reported committed, in order.
    EXPECT_EQ(committed, (QList<std::int64_t> { 1, 2 }));
    // A marker committed after both: a document the resend made anew would
    // have come before it.
    TSyncPayload marker = SyncCmd::DoControl("M", "u", "end");
    marker.OutboxNo = 3;
    again->SendCommand(marker);
    ASSERT_TRUE(WaitFor([&] { return recB.Calls.size() >= 3; }));
    // Exactly three calls: the resend produced no second copy of the first value.
    EXPECT_EQ(
        recB.CallTexts(), (QStringList { "UpdateControl|N|u|1", "UpdateControl|N|u|2", "UpdateControl|M|u|end" }));
    // the first document is as it was, its time included
    EXPECT_EQ(RestGet(first), stored);
    again->Stop({});
    b->Stop({});
}

TEST_F(SyncEmulatorTest, EncryptedBlobDecryptsWithOpenSSL)
{
    // Key and base IV in base64, separated by '#'; the section() calls below split them the same
    // way.
    const QString key = "AAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8=#oKGio6SlpqeoqaqrrK2urw==";
    // The singleton is shared by every engine in the process.
    TSymmetricCrypto::GetSingleton().SetKeyAndIV(key);
    TEngineLog logA, logB;
    TRecordingReceiver recB;
    auto a = NewEngine(logA, "SYS-A");
    auto b = NewEngine(logB, "SYS-B");
    b->SetReceiver(&recB);
    ASSERT_TRUE(SignIn(*a));
    ASSERT_TRUE(SignIn(*b));
    // No outbox number is set; the test only waits for B's receiver.
    a->SendCommand(SyncCmd::DoPersonel("P", "Jürgen", "", "Müller", "", "", 0, 0, 0, 1, false));
    ASSERT_TRUE(WaitFor([&] { return !recB.Calls.isEmpty(); })) << logB.ErrorTexts().join('|').toStdString();
    EXPECT_EQ(recB.Calls[0].Call, "InsertOrUpdatePersonel|P|Jürgen||Müller|||0|0|0|1");
    const QString id = recB.Calls[0].Origin;
    // Both engines stop before the stored blob is read.
    a->Stop({});
    b->Stop({});

    const QString blob = RestGet(id).value("Blob").toObject().value("stringValue").toString();
    // The stored blob must not hold the plaintext name.
    EXPECT_FALSE(blob.contains("Müller"));
    // Each record's IV is derived from the base IV and the bytes of its document id; CBC uses only
    // the first 16 bytes, the AES block size.
    const QByteArray iv = TSymmetricCrypto::RecordIV(
        QByteArray::fromBase64(key.section('#', 1).toLatin1()), TFirebaseHelpers::DecodeID64ToBytes(id));
    QProcess openssl;
    // -K and -iv take hex, -base64 with -A reads the whole base64 input as one line.
    openssl.start("openssl",
        { "enc", "-d", "-aes-256-cbc", "-K",
            QString::fromLatin1(QByteArray::fromBase64(key.section('#', 0, 0).toLatin1()).toHex()), "-iv",
            QString::fromLatin1(iv.left(16).toHex()), "-base64", "-A" });
    ASSERT_TRUE(openssl.waitForStarted());
    // The blob is base64 and therefore plain ASCII, so Latin-1 encoding keeps it unchanged.
    openssl.write(blob.toLatin1());
    openssl.closeWriteChannel();
    ASSERT_TRUE(openssl.waitForFinished());
    // The plaintext holds the given and family name, joined by two QChar(23) with the empty second
    // name between them.
    EXPECT_EQ(QString::fromUtf8(openssl.readAllStandardOutput()), QString("Jürgen") + QChar(23) + QChar(23) + "Müller");
}

TEST_F(SyncEmulatorTest, SignInHandsOverTheAuthenticationAndThePasswordCanBeChanged)
{
    TEngineLog log;
    auto e = NewEngine(log, "SYS-A");
    std::shared_ptr<IFirebaseAuthentication> auth;
    // The callback receives the authentication object once the login succeeds.
    e->StartUserLogin(kUserMail, kUserPwd, [&](std::shared_ptr<IFirebaseAuthentication> a) { auth = a; });
    ASSERT_TRUE(WaitFor([&] { return auth != nullptr; }));
    EXPECT_TRUE(auth->Authenticated());
    // It is the very object the engine's configuration holds, not a copy.
    EXPECT_EQ(auth, e->Config()->Auth());
    ASSERT_TRUE(WaitFor([&] { return e->ListenerConnected(); }));

    bool changed = false;
    QString error;
    // The change reports through exactly one of the two callbacks, so the wait ends on either.
    e->ChangeOwnPassword(
        "newsecret34", [&] { changed = true; }, [&](const QString& msg) { error = msg; });
    ASSERT_TRUE(WaitFor([&] { return changed || !error.isEmpty(); }));
    EXPECT_TRUE(changed) << error.toStdString();
    e->Stop({});

    TEngineLog log2;
    // A new engine signing in with the new password shows the change reached the Authentication
    // emulator.
    auto again = NewEngine(log2, "SYS-A");
    again->StartUserLogin(kUserMail, "newsecret34", {});
    ASSERT_TRUE(WaitFor([&] { return again->AuthState() != asPending; }));
    EXPECT_EQ(again->AuthState(), asLoggedIn) << again->AuthFailReason().toStdString();
    again->Stop({});
}
