// Two installations of one account, each a whole data module on its own copy
// of one demo database, kept in step through the Firestore and Auth emulators
// by the real engine: each of the eighteen kinds of local change on A shows
// in B's file.
#include "installation.h"
#include "synctest.h"

#include "core/datastores.h"
#include "core/db.h"
#include "core/syncglue.h"
#include "crypto/symcrypto.h"
#include "platform/inifile.h"
#include "service/dbcreate.h"
#include "support/fakes.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>

using namespace hl;
using namespace hl::test;

namespace {

// One kind of local change: Act makes it on A's stores and reports success, and Sql is run on B
// until its single text result equals Expected.
struct TChange {
    const char* Name;
    std::function<bool(TDataStores&)> Act;
    QString Sql; // on B
    QString Expected;
};

// The user name every write passes as its author.
const QString kMe = QStringLiteral("tester");

class GlueE2EEmulatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Both emulators must run before anything else. Then the account's user is signed up, and
        // A and B get copies of one demo database, with B's installation id removed so that B
        // makes its own.
        HL_REQUIRE_EMULATOR(TFirestoreEmulator::Shared());
        HL_REQUIRE_EMULATOR(TAuthEmulator::Shared());
        EmulatorConfiguration()->Auth()->SignUpWithEmailAndPasswordSynchronous(kUserMail, kUserPwd);
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(PrepareTwoFolders(Folder("A"), Folder("B"), clock));
    }
    // Each installation has its own subfolder of the temporary directory, so the test leaves
    // nothing behind.
    QString Folder(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // The documents of the account as the emulator's REST API lists them.
    static QByteArray RestListing()
    {
        QNetworkAccessManager nam;
        // One page of at most 300 documents under the account's syncs collection; the path puts a
        // dash before the account id.
        QNetworkRequest req(QUrl(TFirestoreEmulator::Shared().BaseURL()
            + QStringLiteral("/v1/projects/%1/databases/(default)/documents/licenses/-%2/syncs?pageSize=300")
                  .arg(TFirestoreEmulator::Shared().ProjectID(), kAccount)));
        // Reads as the emulator's owner rather than as the signed-in user, so the listing holds
        // the stored documents themselves.
        req.setRawHeader("Authorization", "Bearer owner");
        QNetworkReply* reply = nam.get(req);
        // Blocks in a local event loop until the reply finishes; there is no timeout, so an
        // emulator that never answers holds the test here.
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        // deleteLater only deletes once control returns to an event loop, so readAll on the next
        // line still reads a live reply.
        reply->deleteLater();
        return reply->readAll();
    }

    QTemporaryDir dir;
    // One fixed clock for both installations, so Today() is the same day on A and B and the
    // day-keyed rows match.
    TFixedClock clock { QDateTime(QDate(2026, 3, 18), QTime(9, 0)) };
};

TEST_F(GlueE2EEmulatorTest, LocalChangesOfAShowInBsFileAndNoTextLeavesUnencrypted)
{
    // One fresh 256-bit key and IV given to both installations: B can read what A sends, while the
    // listing at the end must show none of the texts.
    TSymmetricCrypto keys;
    keys.GenerateAESKeyAndIV(256);
    TInstallation a(Folder("A"), keys.KeyAndIV(), clock);
    TInstallation b(Folder("B"), keys.KeyAndIV(), clock);
    // Distinct ids follow from PrepareFolders deleting B's SystemID; with equal ids B could not
    // tell A's changes from its own.
    ASSERT_NE(a.DM->SystemID, b.DM->SystemID);
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());

    TMasterData& md = a.Stores->Master();
    // The demo's second and third persons, at positions 1 and 2, are the pair whose ids are
    // exchanged further down.
    const int pers = md.PersIdTab().at(1);
    const QString persSid = md.GetPersonSIDbyID(pers);
    const int day = clock.Today();
    // Two categories and two persons with SIDs of the demo, to exchange.
    const QList<int> catIds = md.CatSID().keys();
    ASSERT_GE(catIds.size(), 2);
    const int cat1 = catIds[0], cat2 = catIds[1];
    const QString catSid1 = md.CatSID().value(cat1), catSid2 = md.CatSID().value(cat2);
    const int pers2 = md.PersIdTab().at(2);
    const QString persSid2 = md.GetPersonSIDbyID(pers2);
    // Shared so that the id the "group written" action stores reaches the "group deleted" action;
    // both lambdas capture copies of one pointer into a const array.
    auto group = std::make_shared<int>(-1);
    const auto n = [](int v) { return QString::number(v); };
    // The order matters. Each delete follows the write of the same record, and cost id 77 and
    // category 77 exist before the journal entry and expense use them. After the person exchange,
    // row pers carries persSid2, so persSid belongs to pers2; that is why the week plan and
    // seasonal day are checked under PersID pers2.
    const TChange changes[] = {
        { "category written",
            [](TDataStores& s) {
                // Category E2ECAT with id 77, which the journal entry and expense below refer to.
                return s.Master().InsertOrUpdateCat(QStringLiteral("E2ECAT"), QStringLiteral("Travelling"),
                    QStringLiteral("TRV"), 77, kMe, uaCloudSynch);
            },
            QStringLiteral("SELECT CatText FROM Cat WHERE SyncID = 'E2ECAT'"), QStringLiteral("Travelling") },
        { "person written",
            [](TDataStores& s) {
                // The expected text concatenates FirstName with SaldoTime: "Jana" and the 300000
                // stored for the 1.25 passed here.
                return s.Master().InsertOrUpdatePersonel(QStringLiteral("E2EPERS"), QStringLiteral("Jana"),
                    QStringLiteral("Novakova"), QStringLiteral("7"), {}, {}, 0, 1.25, 0, 77, kMe, uaCloudSynch);
            },
            QStringLiteral("SELECT FirstName || SaldoTime FROM Pers WHERE SyncID = 'E2EPERS'"),
            QStringLiteral("Jana300000") },
        { "cost centre at the root written",
            [](TDataStores& s) {
                // A cost centre at the root, so B must show GroupID 0.
                return s.Master().InsertOrUpdateCost(QStringLiteral("E2ECOST"), QStringLiteral("Rootlevel cost"), 0, 0,
                    77, 0, {}, kMe, true, false, uaCloudSynch);
            },
            QStringLiteral("SELECT GroupID FROM Cost WHERE SyncID = 'E2ECOST'"), QStringLiteral("0") },
        { "journal entry written",
            [pers, day](TDataStores& s) {
                // Entry from 30000 to 40000 on today's day; the delete below finds it by person,
                // day and start 30000.
                return s.Journal().InsertInJournal(
                    pers, 77, day, 30000, 40000, QStringLiteral("Confidential entry"), kMe, 77, uaCloudSynch);
            },
            QStringLiteral("SELECT count(*) FROM Journal WHERE Text = 'Confidential entry' AND CostId = 77"),
            QStringLiteral("1") },
        { "journal entry deleted",
            [pers, day](TDataStores& s) { return s.Journal().DeleteFromJournal(pers, day, 30000, kMe, uaCloudSynch); },
            QStringLiteral("SELECT count(*) FROM Journal WHERE Text = 'Confidential entry'"), QStringLiteral("0") },
        { "expense written",
            [pers, day](TDataStores& s) {
                // Expense with receipt number 4711 and amount 1250; the delete below names the
                // same person, cost, type, number and day.
                return s.Journal().InsertOrUpdateExpense(
                    day, 1, pers, 77, 4711, QStringLiteral("Taxi fare"), 1250, 0, 0, 0.0, {}, kMe, uaCloudSynch);
            },
            QStringLiteral("SELECT Amount FROM Expense WHERE BelegNo = 4711"), QStringLiteral("1250") },
        { "expense deleted",
            [pers, day](
                TDataStores& s) { return s.Journal().DeleteExpense(pers, 77, 1, 4711, day, kMe, uaCloudSynch); },
            QStringLiteral("SELECT count(*) FROM Expense WHERE BelegNo = 4711"), QStringLiteral("0") },
        { "group written",
            [group](TDataStores& s) {
                *group = s.CostTree().CreateNewGroup(0, QStringLiteral("E2E group"));
                // A group id of 0 or less counts as a failed creation.
                return *group > 0;
            },
            QStringLiteral("SELECT count(*) FROM CostGrp WHERE GroupName = 'E2E group'"), QStringLiteral("1") },
        { "group deleted",
            [group](TDataStores& s) {
                // DeleteGroup returns nothing, so this change cannot fail on A.
                s.CostTree().DeleteGroup(*group);
                return true;
            },
            QStringLiteral("SELECT count(*) FROM CostGrp WHERE GroupName = 'E2E group'"), QStringLiteral("0") },
        { "category ids exchanged",
            [=](TDataStores& s) { return s.Master().ExchangeCatIds(catSid1, catSid2, cat1, cat2, kMe, uaCloudSynch); },
            QStringLiteral("SELECT SyncID FROM Cat WHERE CatId = ") + n(cat1), catSid2 },
        { "person ids exchanged",
            [=](TDataStores& s) {
                // After the exchange, row pers carries persSid2 on B, which is what the query
                // checks.
                return s.Master().ExchangePersonIds(persSid, persSid2, pers, pers2, kMe, uaCloudSynch);
            },
            QStringLiteral("SELECT SyncID FROM Pers WHERE PersId = ") + n(pers), persSid2 },
        { "week plan written",
            [=](TDataStores& s) {
                // Only Day0 and Day6 are checked, as "10000/70000".
                return s.TargetTime().InsertOrUpdatePTime(persSid, { 10000, 2, 3, 4, 5, 6, 70000 }, kMe, uaCloudSynch);
            },
            QStringLiteral("SELECT Day0 || '/' || Day6 FROM PTime WHERE PersID = ") + n(pers2),
            QStringLiteral("10000/70000") },
        { "week plan deleted", [=](TDataStores& s) { return s.TargetTime().DeletePTime(persSid, kMe, uaCloudSynch); },
            QStringLiteral("SELECT count(*) FROM PTime WHERE PersID = ") + n(pers2), QStringLiteral("0") },
        { "seasonal day set",
            [=](TDataStores& s) {
                // The seasonal day is 42000 for persSid, which after the exchange is pers2's row
                // on B.
                return s.TargetTime().InsertUpdateDeleteSTime(persSid, day, 42000, kMe, uaCloudSynch);
            },
            QStringLiteral("SELECT Day FROM STime WHERE ActDate = %1 AND PersID = %2").arg(day).arg(pers2),
            QStringLiteral("42000") },
        { "shared setting changed",
            [](TDataStores& s) {
                // A Control row under a Calendar name, which B is expected to receive.
                return s.DataMain().Control().UpdateControl(
                    QStringLiteral("Calendar.E2E"), {}, QStringLiteral("shared value"), kMe, uaCloudSynch);
            },
            QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = 'Calendar.E2E'"),
            QStringLiteral("shared value") },
        { "category deleted",
            [](TDataStores& s) { return s.Master().DeleteCat(QStringLiteral("E2ECAT"), kMe, uaCloudSynch); },
            QStringLiteral("SELECT count(*) FROM Cat WHERE SyncID = 'E2ECAT'"), QStringLiteral("0") },
        { "cost centre deleted", [](TDataStores& s) { return s.Master().DeleteCost(77, kMe, uaCloudSynch); },
            QStringLiteral("SELECT count(*) FROM Cost WHERE SyncID = 'E2ECOST'"), QStringLiteral("0") },
        { "person deleted",
            [](TDataStores& s) { return s.Master().DeletePersonel(QStringLiteral("E2EPERS"), kMe, uaCloudSynch); },
            QStringLiteral("SELECT count(*) FROM Pers WHERE SyncID = 'E2EPERS'"), QStringLiteral("0") },
    };
    // Changes go one at a time: each must succeed on A, and its effect must reach B before the
    // next is made. On a timeout the failure shows B's current value under the change's name.
    for (const TChange& c : changes) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(c.Act(*a.Stores));
        EXPECT_TRUE(WaitFor([&] { return b.Text(c.Sql) == c.Expected; })) << b.Text(c.Sql).toStdString();
    }
    // Every change committed: A's outbox empties.
    EXPECT_TRUE(WaitFor([&] { return a.Text(QStringLiteral("SELECT count(*) FROM Sync")) == QLatin1String("0"); }));

    const QByteArray listing = RestListing();
    // A listing without "documents" holds no documents, and the checks below would then pass for
    // nothing.
    ASSERT_TRUE(listing.contains("documents")) << listing.left(500).toStdString();
    for (const char* text :
        { "Travelling", "Novakova", "Rootlevel cost", "Confidential entry", "Taxi fare", "E2E group", "shared value" })
        EXPECT_FALSE(listing.contains(text)) << text;
}

// Three changes are made while A's sign-in fails. They wait in A's file and, after the restart,
// reach B in the order they were made.
TEST_F(GlueE2EEmulatorTest, ChangesMadeWithoutSignInGoOutInOrderAfterTheRestart)
{
    // Category RS<n> with text "Restart <n>" and id 60+n; n=1 gives SyncID RS1 and CatId 61.
    auto cat = [](TDataStores& s, int n) {
        return s.Master().InsertOrUpdateCat(QStringLiteral("RS%1").arg(n), QStringLiteral("Restart %1").arg(n),
            QStringLiteral("R%1").arg(n), 60 + n, kMe, uaCloudSynch);
    };
    {
        // No account key and a wrong password: Start waits until the engine's sign-in has failed,
        // so nothing is sent.
        TInstallation a(Folder("A"), {}, clock);
        ASSERT_TRUE(a.Start(QStringLiteral("wrong-password")));
        for (int n = 1; n <= 3; ++n)
            ASSERT_TRUE(cat(*a.Stores, n));
    }
    {
        // The file is read only after A has been destroyed, so this shows what a restart will
        // find. Sync rows 1 to 3 hold the texts in PS1, in the order of the changes.
        TDatabase file;
        file.open(Folder("A") + QStringLiteral("/Horalog.sdb"), TDatabase::OpenMode::ReadOnly);
        QStringList rows;
        TStatement st(file, QStringLiteral("SELECT SyncID, PS1 FROM Sync ORDER BY SyncID"));
        while (st.step())
            rows << QStringLiteral("%1:%2").arg(st.integer(0)).arg(st.text(1));
        EXPECT_EQ(rows,
            (QStringList {
                QStringLiteral("1:Restart 1"), QStringLiteral("2:Restart 2"), QStringLiteral("3:Restart 3") }));
    }
    // B starts before A, so its listener already runs when A sends what it kept.
    TInstallation b(Folder("B"), {}, clock);
    ASSERT_TRUE(b.Start());
    TInstallation a(Folder("A"), {}, clock);
    ASSERT_TRUE(a.Start());
    // group_concat over the ordered subquery gives "61,62,63" once all three categories have
    // reached B.
    const QString applied = QStringLiteral(
        "SELECT group_concat(CatId) FROM (SELECT CatId FROM Cat WHERE SyncID LIKE 'RS%' ORDER BY CatId)");
    ASSERT_TRUE(WaitFor([&] { return b.Text(applied) == QLatin1String("61,62,63"); })) << b.Text(applied).toStdString();
    QStringList order;
    TStatement st(b.DM->Db(),
        QStringLiteral("SELECT Message FROM AuditTrail WHERE Message LIKE 'Category entry for "
                       "Restart %' ORDER BY rowid"));
    while (st.step())
        order << st.text(0).section(QLatin1Char(' '), 3, 4);
    EXPECT_EQ(
        order, (QStringList { QStringLiteral("Restart 1"), QStringLiteral("Restart 2"), QStringLiteral("Restart 3") }));
    EXPECT_TRUE(WaitFor([&] { return a.Text(QStringLiteral("SELECT count(*) FROM Sync")) == QLatin1String("0"); }));
}

// A is restarted under a German locale, and nothing it received before the restart is applied a
// second time.
TEST_F(GlueE2EEmulatorTest, ARestartUnderAnotherLocaleAppliesNothingTwice)
{
    auto cat = [](TDataStores& s, const QString& sid, const QString& text, int id) {
        return s.Master().InsertOrUpdateCat(sid, text, QStringLiteral("X"), id, kMe, uaCloudSynch);
    };
    // Counts the audit messages of one installation for a category text, which is how often that
    // change was applied there.
    auto applied = [](TInstallation& i, const QString& text) {
        return i
            .Text(QStringLiteral("SELECT count(*) FROM AuditTrail WHERE Message LIKE 'Category entry for %1 >%'")
                      .arg(text))
            .toInt();
    };
    // B runs for the whole test; the first A only lives in the block, until FromB has been applied
    // on it once.
    TInstallation b(Folder("B"), {}, clock);
    ASSERT_TRUE(b.Start());
    {
        TInstallation a(Folder("A"), {}, clock);
        ASSERT_TRUE(a.Start());
        ASSERT_TRUE(cat(*b.Stores, QStringLiteral("FB1"), QStringLiteral("FromB"), 71));
        ASSERT_TRUE(WaitFor([&] { return applied(a, QStringLiteral("FromB")) == 1; }));
    }
    TDatabase file;
    file.open(Folder("A") + QStringLiteral("/Horalog.sdb"), TDatabase::OpenMode::ReadOnly);
    // The position A keeps of what it has received must be stored as a UTC timestamp with
    // milliseconds, such as 2026-03-18T09:00:00.000Z. That form does not change with the locale.
    const auto last = file.scalar(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = 'Synch.LastJournalId'"));
    ASSERT_TRUE(last.has_value());
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"))
                    .match(last->toString())
                    .hasMatch())
        << last->toString().toStdString();
    // Closed before A opens the same file again.
    file.close();

    const QLocale previous;
    QLocale::setDefault(QLocale(QStringLiteral("de_DE")));
    // The default locale is restored when the test ends, even when an assertion returns early.
    const auto restore = qScopeGuard([&] { QLocale::setDefault(previous); });
    TInstallation a(Folder("A"), {}, clock);
    ASSERT_TRUE(a.Start());
    // A later change of B marks the point by which an old one would have come again.
    ASSERT_TRUE(cat(*b.Stores, QStringLiteral("FB2"), QStringLiteral("Marker"), 72));
    ASSERT_TRUE(WaitFor([&] { return applied(a, QStringLiteral("Marker")) == 1; }));
    // Once Marker has arrived, a replay of FromB would already have come in; a count of 1 means
    // none did.
    EXPECT_EQ(applied(a, QStringLiteral("FromB")), 1);
}

} // namespace
