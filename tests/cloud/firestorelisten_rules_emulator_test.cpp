// The listen channel where the emulator's rules refuse every read: the
// emulator takes the session, adds and removes the target at once and keeps
// the poll alive with keep-alives. The channel never shows connected, however
// often it tries, and names the refusal once.
#include "firestore_fixture.h"

#include "support/faultproxy.h"

#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>

using namespace hl;
using namespace hl::test;

namespace {

// Replaces the emulator's rules; true when it took them.
bool SetRules(const QString& rules)
{
    TFirestoreEmulator& emu = TFirestoreEmulator::Shared();
    QNetworkRequest req(
        QUrl(emu.BaseURL() + QStringLiteral("/emulator/v1/projects/%1:securityRules").arg(emu.ProjectID())));
    req.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    req.setTransferTimeout(60000);
    const QJsonObject body { { "rules",
        QJsonObject { { "files", QJsonArray { QJsonObject { { "content", rules } } } } } } };
    QNetworkAccessManager nam;
    std::unique_ptr<QNetworkReply> reply(nam.put(req, QJsonDocument(body).toJson(QJsonDocument::Compact)));
    QEventLoop loop;
    QObject::connect(reply.get(), &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    return reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt() == 200;
}

QString Rules(const char* condition)
{
    return QStringLiteral("rules_version = '2';\nservice cloud.firestore {\n  match /databases/{database}/documents {\n"
                          "    match /{document=**} { allow read, write: if %1; }\n  }\n}\n")
        .arg(QString::fromLatin1(condition));
}

} // namespace

class FSListenRulesEmulatorTest : public FSEmulatorTest {
protected:
    void SetUp() override
    {
        FSEmulatorTest::SetUp();
        ASSERT_TRUE(SetRules(Rules("false")));
    }
    // The other tests of this program run without rules.
    void TearDown() override { EXPECT_TRUE(SetRules(Rules("true"))); }
};

TEST_F(FSListenRulesEmulatorTest, UnderRulesThatRefuseEveryReadTheChannelStaysNotConnectedAndReportsOnce)
{
    TFaultProxy proxy(Emulator().Port()); // counts the sessions, passes everything
    TFSListenerTiming timing = FastListenerTiming(30000, 50);
    timing.MaxPauseMs = 400;
    auto client = std::make_shared<TFirestoreDatabase>(
        Emulator().ProjectID(), nullptr, QStringLiteral("(default)"), proxy.BaseURL(), timing);
    QObject owner;
    QList<bool> states;
    QStringList errors;
    client->SubscribeQuery(TStructuredQuery::CreateForCollection("syncs"), {}, {}, { "licenses", "-acc" });
    client->StartListener(
        TOnStopListenEvent(), [&](const QString&, const QString& msg) { errors << msg; }, {},
        [&](bool connected) { states << connected; }, false, &owner);
    // Many sessions, each refused, with the pause at its longest.
    ASSERT_TRUE(WaitUntil([&] { return proxy.SessionStarts() >= 8; }, 120000)) << errors.join('|').toStdString();
    EXPECT_TRUE(states.isEmpty()) << "shown connected while refused";
    ASSERT_EQ(errors.size(), 1) << errors.join('|').toStdString();
    EXPECT_TRUE(errors[0].startsWith("Access refused by the server's rules")) << errors[0].toStdString();

    // Admitted: connected once the target is confirmed.
    ASSERT_TRUE(SetRules(Rules("true")));
    ASSERT_TRUE(WaitUntil([&] { return !states.isEmpty(); }, 60000)) << errors.join('|').toStdString();
    EXPECT_EQ(states, QList<bool> { true });
    client->StopListener(true);
}
