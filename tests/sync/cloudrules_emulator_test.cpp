// The server rules shipped in cloud/ under the Firestore emulator: a signed-in
// installation syncs as without rules, and what the rules keep out stays out.
#include "synctest.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace hl;
using namespace hl::test;

namespace {

// The Firestore emulator that enforces the project's rules file.
class TRulesFirestoreEmulator : public TFirestoreEmulator {
public:
    static TRulesFirestoreEmulator& Shared()
    {
        static TRulesFirestoreEmulator emulator;
        return emulator;
    }
    static QString RulesFile() { return QStringLiteral(HL_TEST_DATA_DIR "/../../cloud/firestore.rules"); }

protected:
    bool Prepare(const QString& workDir, QString& program, QStringList& arguments) override
    {
        if (!TFirestoreEmulator::Prepare(workDir, program, arguments))
            return false;
        arguments << QStringLiteral("--rules=%1").arg(RulesFile());
        return true;
    }
    QString Name() const override { return QStringLiteral("Cloud Firestore emulator with the project's rules"); }
};

IFirebaseConfigurationPtr RulesConfiguration()
{
    TRulesFirestoreEmulator& firestore = TRulesFirestoreEmulator::Shared();
    auto config = std::make_shared<TFirebaseConfiguration>(QStringLiteral("demo-key"), firestore.ProjectID());
    config->SetEndpoints(TCloudEndpoints::Local(TAuthEmulator::Shared().HostPort(), firestore.HostPort()));
    return config;
}

// The HTTP status of one REST request to the rules emulator, with the token
// as the client sends it (none when empty).
int RestStatus(const QByteArray& method, const QString& path, const QString& token, const QByteArray& body = {})
{
    TRulesFirestoreEmulator& firestore = TRulesFirestoreEmulator::Shared();
    QNetworkAccessManager nam;
    QNetworkRequest req(QUrl(firestore.BaseURL()
        + QStringLiteral("/v1/projects/%1/databases/(default)/documents/").arg(firestore.ProjectID()) + path));
    if (!token.isEmpty())
        req.setRawHeader("Authorization", "Bearer " + token.toLatin1());
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    QNetworkReply* reply = nam.sendCustomRequest(req, method, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    reply->deleteLater();
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
}

const QByteArray kSomeFields = R"({"fields":{"version":{"stringValue":"9.9.9"}}})";

class CloudRulesEmulatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HL_REQUIRE_EMULATOR(TRulesFirestoreEmulator::Shared());
        HL_REQUIRE_EMULATOR(TAuthEmulator::Shared());
        auto config = RulesConfiguration();
        config->Auth()->SignUpWithEmailAndPasswordSynchronous(kUserMail, kUserPwd);
    }

    static QString SignedInToken()
    {
        auto config = RulesConfiguration();
        config->Auth()->SignInWithEmailAndPasswordSynchronous(kUserMail, kUserPwd);
        return config->Auth()->Token();
    }

    static std::unique_ptr<TCloudSynchThread> NewEngine(TEngineLog& log, const QString& systemID)
    {
        return std::make_unique<TCloudSynchThread>(
            log.Params(kAccount, kDBID, systemID), RulesConfiguration(), TestTiming());
    }
    static bool SignIn(TCloudSynchThread& e)
    {
        e.StartUserLogin(kUserMail, kUserPwd, {});
        return WaitFor([&] { return e.AuthState() != asPending && e.ListenerConnected(); });
    }
};

TEST_F(CloudRulesEmulatorTest, ASignedInInstallationSyncsAsWithoutRules)
{
    TEngineLog logA, logB;
    TRecordingReceiver recB;
    auto a = NewEngine(logA, "SYS-A");
    auto b = NewEngine(logB, "SYS-B");
    b->SetReceiver(&recB);
    ASSERT_TRUE(SignIn(*a)) << a->AuthFailReason().toStdString();
    ASSERT_TRUE(SignIn(*b)) << b->AuthFailReason().toStdString();
    EXPECT_EQ(a->AuthState(), asLoggedIn);

    a->SetOnCommitted([&](std::int64_t no) { logA.Committed << no; });
    TSyncPayload journal = SyncCmd::DoJournal(45000, 85000, 120000, "P1", "C1", "K1", "Rules", false);
    journal.OutboxNo = 1;
    TSyncPayload category = SyncCmd::DoCategory("K2", "Reise", "R", 3, false);
    category.OutboxNo = 2;
    a->SendCommand(journal);
    a->SendCommand(category);
    ASSERT_TRUE(WaitFor([&] { return recB.Calls.size() >= 2; }))
        << logA.ErrorTexts().join('|').toStdString() << logB.ErrorTexts().join('|').toStdString();
    EXPECT_EQ(recB.CallTexts(),
        QStringList({ "InsertInJournal|P1|C1|45000|85000|120000|Rules|K1", "InsertOrUpdateCat|K2|Reise|R|3" }));
    EXPECT_TRUE(logA.Errors.isEmpty()) << logA.ErrorTexts().join('|').toStdString();
    EXPECT_TRUE(logB.Errors.isEmpty()) << logB.ErrorTexts().join('|').toStdString();

    // B may see a commit before its answer reaches A.
    EXPECT_TRUE(WaitFor([&] { return logA.Committed.size() == 2; }));
    EXPECT_EQ(logA.Committed, QList<std::int64_t>({ 1, 2 }));
    int handedBack = 0;
    a->Stop([&](int, const TSyncPayload&) { ++handedBack; });
    b->Stop([&](int, const TSyncPayload&) { ++handedBack; });
    EXPECT_EQ(handedBack, 0);
}

TEST_F(CloudRulesEmulatorTest, WhatTheRulesKeepOutIsRefused)
{
    const QString token = SignedInToken();
    ASSERT_FALSE(token.isEmpty());
    const QString syncs = QStringLiteral("licenses/-%1/syncs").arg(kAccount);
    struct TCase {
        const char* What;
        QByteArray Method;
        QString Path;
        bool SignedIn;
        bool Refused;
    };
    const TCase cases[] = {
        { "list the sync collection without a token", "GET", syncs, false, true },
        { "read a sync document without a token", "GET", syncs + QStringLiteral("/d1"), false, true },
        { "write a sync document without a token", "PATCH", syncs + QStringLiteral("/d1"), false, true },
        { "write a backup document without a token", "PATCH", QStringLiteral("licenses/-%1/dbBackups/b1").arg(kAccount),
            false, true },
        { "write a sync document signed in", "PATCH", syncs + QStringLiteral("/d2"), true, false },
        { "list the sync collection signed in", "GET", syncs, true, false },
        { "read the installer record without a token", "GET", QStringLiteral("installer/activeEn"), false, true },
        { "read the installer record signed in", "GET", QStringLiteral("installer/activeEn"), true, false },
        { "write the installer record signed in", "PATCH", QStringLiteral("installer/activeEn"), true, true },
        { "write elsewhere signed in", "PATCH", QStringLiteral("other/doc"), true, true },
        { "read elsewhere signed in", "GET", QStringLiteral("other/doc"), true, true },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const int status = RestStatus(
            c.Method, c.Path, c.SignedIn ? token : QString(), c.Method == "PATCH" ? kSomeFields : QByteArray());
        // Allowed: done, or a document that is not there.
        if (c.Refused) {
            EXPECT_EQ(status, 403);
        } else {
            EXPECT_TRUE(status == 200 || status == 404) << status;
        }
    }
}

} // namespace
