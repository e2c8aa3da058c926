// The engine's receipt through its listen channel, against the loopback fake:
// the watermark stands where the stream was consistent, so a restart
// subscribes early enough for a commit that came late; and only a document of
// this installation under the signed-in user counts as its own.
#include "synctest.h"

#include "cloud/firestoredatabase.h"
#include "cloud/helpers.h"
#include "crypto/symcrypto.h"
#include "sync/syncdoc.h"

#include <QUrlQuery>

#include <mutex>

using namespace hl;
using namespace hl::test;

namespace {

QByteArray Frame(const QByteArray& message) { return QByteArray::number(message.size()) + '\n' + message; }

QString TimeText(TDateTime utc) { return FSCodeRFC3339DateTimeUTC(utc); }

QString Id(const QString& name) { return name.leftJustified(24, u'0'); }

// Server times of the script, in the past: the first consistent point, an
// early commit and a late one.
const TDateTime kT0 = TFirebaseHelpers::NowUTC() - 1000.0 / 86400.0;
const TDateTime kEarly = kT0 + 100.0 / 86400.0;
const TDateTime kLate = kT0 + 300.0 / 86400.0;

class SyncListenTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ServeSignInAndListen(fake);
        // What each session's first poll streams, as the test sets it for
        // the time its subscription starts from.
        fake.AddHandler([this](const TFakeRequest& r) -> std::optional<TFakeResponse> {
            if (!r.Path().endsWith("/Listen/channel") || r.Method != "GET"
                || r.QueryValue(QStringLiteral("TYPE")) == QLatin1String("terminate")
                || r.QueryValue(QStringLiteral("AID")) != QLatin1String("0"))
                return std::nullopt;
            std::lock_guard lock(fLock);
            QByteArrayList telegrams;
            for (const QByteArray& t : fStream ? fStream(SubscribedFrom()) : QList<QByteArray> {})
                telegrams << "[" + QByteArray::number(telegrams.size() + 1) + ",[" + t + "]]";
            return TFakeResponse::Chunked({ Frame("[" + telegrams.join(',') + "]") }, true);
        });
    }
    void TearDown() override
    {
        fake.CloseHeld();
        QCoreApplication::processEvents();
    }

    std::unique_ptr<TCloudSynchThread> NewEngine()
    {
        return std::make_unique<TCloudSynchThread>(log.Params(kAccount, kDBID, "SYS"), FakeConfiguration(fake));
    }
    static bool SignIn(TCloudSynchThread& e)
    {
        e.StartUserLogin(kUserMail, kUserPwd, {});
        return WaitFor([&] { return e.ListenerConnected(); });
    }
    // The telegrams of the next session's first poll, for the time its
    // subscription starts from.
    void Stream(std::function<QList<QByteArray>(TDateTime)> telegrams)
    {
        std::lock_guard lock(fLock);
        fStream = std::move(telegrams);
    }
    void Stream(const QList<QByteArray>& telegrams)
    {
        Stream([telegrams](TDateTime) { return telegrams; });
    }
    static QByteArray Target(const char* type, TDateTime readTime = 0)
    {
        QByteArray t = QByteArray("{\"targetChange\":{\"targetChangeType\":\"") + type + "\",\"targetIds\":[2]";
        if (readTime > 0)
            t += ",\"readTime\":\"" + TimeText(readTime).toLatin1() + "\"";
        return t + "}}";
    }
    // The stream's consistent point of all its targets.
    static QByteArray Consistent(TDateTime readTime)
    {
        return "{\"targetChange\":{\"readTime\":\"" + TimeText(readTime).toLatin1() + "\"}}";
    }
    // A settings change written by the given installation and user, committed at updated.
    static QByteArray Change(
        const QString& docID, const QString& instance, const QString& author, const QString& value, TDateTime updated)
    {
        TFirestoreDatabase path(QStringLiteral("p"), nullptr, QStringLiteral("(default)"), QStringLiteral("http://x"));
        // of the length the service gives: encrypted texts need one
        TSyncDoc d(LicPathElement(kAccount), kDBID, author, instance, path, Id(docID));
        d.SetCrypto(TSymmetricCrypto::IsCryptoUsed() ? &TSymmetricCrypto::GetSingleton() : nullptr);
        d.SynchOp = soUpdateControl;
        d.SetPS({ "Name", "u", value, "", "" });
        d.Updated = FSForZone(updated, tzLocalTime);
        return "{\"documentChange\":{\"document\":" + d.SaveObjectToDocument({ omSupressSaveDefVal })->AsJSON().ToJson()
            + ",\"targetIds\":[2]}}";
    }
    // The time after which the session's subscription asks for documents.
    TDateTime SubscribedFrom() const
    {
        QString from;
        for (const TFakeRequest& r : fake.Requests())
            if (r.Method == "POST" && r.Path().endsWith("/Listen/channel"))
                from = QUrlQuery(QString::fromLatin1(r.Body).replace(u'+', QStringLiteral("%20")))
                           .queryItemValue(QStringLiteral("req0___data__"), QUrl::FullyDecoded)
                           .section(QStringLiteral("\"timestampValue\":\""), 1)
                           .section(u'"', 0, 0);
        TDateTime t = 0;
        FSDecodeISO8601ToUTC(from, t);
        return t;
    }

    TCloudFake fake;
    TEngineLog log;

private:
    std::mutex fLock;
    std::function<QList<QByteArray>(TDateTime)> fStream;
};

} // namespace

TEST_F(SyncListenTest, ALaterCommitDeliveredFirstDoesNotMoveTheWatermarkPastAnEarlierOneStillToCome)
{
    // First run: the stream is consistent at T0, then the late commit comes
    // before the early one; the installation stops before the early one.
    Stream({ Target("ADD"), Target("CURRENT", kT0), Consistent(kT0),
        Change(QStringLiteral("late"), "SYS-X", "uid-x", "late", kLate) });
    TRecordingReceiver first;
    auto e = NewEngine();
    e->SetReceiver(&first);
    ASSERT_TRUE(SignIn(*e));
    ASSERT_TRUE(WaitFor([&] { return first.Calls.size() == 1; }));
    const QDateTime watermark = e->LastUTCSynch();
    const QStringList ids = e->LastUTCSynchIDs();
    e->Stop({});
    EXPECT_EQ(ids, QStringList { Id("late") });

    // Second run from the stored watermark: the service sends what its query
    // matches, the early commit only if it is after the subscription's time.
    fake.ClearRequests();
    Stream([](TDateTime from) {
        QList<QByteArray> t { Target("ADD") };
        if (kEarly > from)
            t << Change(QStringLiteral("early"), "SYS-X", "uid-x", "early", kEarly);
        if (kLate > from)
            t << Change(QStringLiteral("late"), "SYS-X", "uid-x", "late", kLate);
        return t << Target("CURRENT", kLate) << Consistent(kLate);
    });
    TRecordingReceiver second;
    auto again = NewEngine();
    again->SetLastUTCSynch(watermark);
    again->SetLastUTCSynchIDs(ids);
    again->SetReceiver(&second);
    ASSERT_TRUE(SignIn(*again));
    ASSERT_TRUE(WaitFor([&] { return again->LastUTCSynch() > watermark; }));
    // the late commit is not applied twice
    EXPECT_EQ(second.CallTexts(), QStringList { "UpdateControl|Name|u|early" });
    again->Stop({});
}

TEST_F(SyncListenTest, TheWatermarkMovesToTheStreamsConsistentPointOnceItsDocumentsAreApplied)
{
    const TDateTime consistent = kLate + 10.0 / 86400.0;
    Stream({ Target("ADD"), Change(QStringLiteral("early"), "SYS-X", "uid-x", "1", kEarly),
        Change(QStringLiteral("late"), "SYS-X", "uid-x", "2", kLate), Target("CURRENT", consistent),
        Consistent(consistent) });
    TRecordingReceiver rec;
    auto e = NewEngine();
    e->SetReceiver(&rec);
    ASSERT_TRUE(SignIn(*e));
    ASSERT_TRUE(WaitFor([&] { return e->LastUTCSynch().isValid(); }));
    EXPECT_EQ(rec.CallTexts(), (QStringList { "UpdateControl|Name|u|1", "UpdateControl|Name|u|2" }));
    EXPECT_EQ(TimeText(FSQDateTimeToTDateTime(e->LastUTCSynch())), TimeText(consistent));
    e->Stop({});
}

TEST_F(SyncListenTest, OnlyADocumentOfThisInstallationUnderTheSignedInUserIsItsOwn)
{
    // The fake signs in "uid1"; this installation is "SYS".
    const struct {
        const char* Instance;
        const char* Author;
        bool Applied;
    } cases[] = {
        { "SYS", "uid1", false }, // its own change coming back
        { "SYS", "uid-x", true }, // another member naming this installation
        { "SYS-X", "uid1", true }, // the same user on another installation
        { "SYS-X", "uid-x", true },
    };
    QList<QByteArray> docs;
    QStringList expected;
    int n = 0;
    for (const auto& c : cases) {
        ++n;
        docs << Change(QStringLiteral("d%1").arg(n), c.Instance, c.Author, QString::number(n), kEarly + n / 86400.0);
        if (c.Applied)
            expected << QStringLiteral("UpdateControl|Name|u|%1").arg(n);
    }
    Stream(QList<QByteArray> { Target("ADD") } + docs + QList<QByteArray> { Target("CURRENT", kLate) });
    TRecordingReceiver rec;
    auto e = NewEngine();
    e->SetReceiver(&rec);
    ASSERT_TRUE(SignIn(*e));
    ASSERT_TRUE(WaitFor([&] { return e->LastUTCSynch().isValid(); }));
    EXPECT_EQ(rec.CallTexts(), expected);
    e->Stop({});
}
