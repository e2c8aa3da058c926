// What a member of an account could still try beyond the program, under the
// server rules and with real member accounts: a document planted at another
// installation's change id, numbers no input of the program makes, a backup
// sized twice. Each is refused by the rules or found out by the program.
#include "cloudrules_fixture.h"

#include <QJsonDocument>

using namespace hl;
using namespace hl::test;

namespace {

// Gives the path relative to the documents root, as Commit and Rest take it; license and id are
// put in unchanged.
QString SyncPath(const QString& lic, const QString& id) { return QStringLiteral("licenses/%1/syncs/%2").arg(lic, id); }

// Builds only the numeric fields of a sync document: SynchOp, the integer array PI and, when pf is
// given, PF as a doubleValue. Passing a string such as "NaN" or "Infinity" puts that string in
// doubleValue, which is how the REST JSON mapping spells non-finite doubles.
QJsonObject NumbersOf(
    int op, std::initializer_list<qint64> pi, const QJsonValue& pf = QJsonValue(QJsonValue::Undefined))
{
    QJsonArray values;
    for (qint64 v : pi)
        values.append(IntegerValue(v));
    QJsonObject f { { "SynchOp", IntegerValue(op) }, { "PI", ArrayValue(values) } };
    // Undefined, not null, marks a missing PF: a null QJsonValue would still insert PF.
    if (!pf.isUndefined())
        f.insert("PF", QJsonObject { { "doubleValue", pf } });
    return f;
}

} // namespace

// B plants a document at the id A's next change is to be written as (here
// handed to A as a change of an earlier run, which keeps its id), even naming
// A's installation: A's change is not taken as written, it goes out under a
// new id, reaches B, and the clash is reported.
TEST_F(CloudRulesEmulatorTest, AChangeWhoseIdAnotherMemberTookIsSentAgainUnderANewId)
{
    TEngineLog logA, logB;
    TRecordingReceiver recB;
    auto a = std::make_unique<TCloudSynchThread>(
        logA.Params(kHomeAccount, kDBID, "SYS-A"), RulesConfiguration(), TestTiming());
    auto b = std::make_unique<TCloudSynchThread>(
        logB.Params(kHomeAccount, kDBID, "SYS-B"), RulesConfiguration(), TestTiming());
    b->SetReceiver(&recB);
    QList<std::int64_t> committed;
    a->SetOnCommitted([&](std::int64_t no) { committed << no; });

    // The id is taken from A before B writes, so B can claim exactly the id A's change will carry.
    const QString id = a->NewDocumentID();
    QJsonObject planted = SyncFields(B.UID);
    // Naming A's installation makes the planted document look like A's own, so only who created it
    // tells the two apart.
    planted.insert("Instance", StringValue("SYS-A"));
    planted.insert("SynchOp", IntegerValue(soUpdateControl));
    planted.insert("Blob", StringValue(QStringLiteral("N") + QChar(23) + QChar(23) + QStringLiteral("planted")));
    planted.insert("PI",
        ArrayValue(
            { IntegerValue(0), IntegerValue(0), IntegerValue(0), IntegerValue(0), IntegerValue(0), IntegerValue(0) }));
    planted.remove("CatSID");
    // B commits over REST with its own token, as a member outside the program; the rules must take
    // the create (200) for the clash to arise.
    const TRestAnswer squat = Commit(B.Token, { CreateWrite(SyncPath(kHome, id), planted) });
    ASSERT_EQ(squat.Status, 200) << QJsonDocument(squat.Body).toJson().toStdString();

    // Setting DocID to the claimed id, with outbox number 1, makes A treat this as a change of an
    // earlier run whose id it keeps.
    TSyncPayload change = SyncCmd::DoControl("N", "", "mine");
    change.OutboxNo = 1;
    change.DocID = id;
    a->SendCommand(change);
    // Both engines sign in only after the command is queued, so A's first commit carries this
    // change.
    a->StartUserLogin(A.Mail, kPassword, {});
    b->StartUserLogin(B.Mail, kPassword, {});
    // A reports outbox number 1 as committed even though its document went out under a different
    // id than the one it was handed.
    ASSERT_TRUE(WaitFor([&] { return committed.size() == 1; })) << logA.ErrorTexts().join('|').toStdString();
    EXPECT_EQ(committed, QList<std::int64_t> { 1 });
    // The planted document holds "planted", so B seeing "mine" means the document A wrote under
    // the new id arrived.
    ASSERT_TRUE(WaitFor([&] { return recB.CallTexts().contains("UpdateControl|N||mine"); }))
        << recB.CallTexts().join('|').toStdString();

    // Reported with who wrote the document found.
    ASSERT_TRUE(WaitFor([&] {
        // The error A logs names B's uid as the one who wrote the document at the claimed id.
        return !logA.ErrorTexts().filter(QStringLiteral("written before by user %1").arg(B.UID)).isEmpty();
    })) << logA.ErrorTexts().join('|').toStdString();
    // The planted document is B's as it was.
    const TRestAnswer stored = Rest("GET", SyncPath(kHome, id), A.Token);
    // Created still holding B's uid shows A's write did not overwrite the planted document.
    EXPECT_EQ(stored.Body["fields"]["Created"]["stringValue"].toString(), B.UID);
    a->Stop({});
    b->Stop({});
}

TEST_F(CloudRulesEmulatorTest, OnlyTheNumbersTheProgramsInputsMakeAreAccepted)
{
    // What labels the trace, Numbers are merged over otherwise valid fields, and Status is the
    // expected commit answer: 200 accepted, 403 refused by the rules.
    struct TCase {
        const char* What;
        QJsonObject Numbers;
        int Status;
    };
    // Each accepted example has refused neighbours: 240000 passes as a week-plan day and a journal
    // end, 240001 fails; expense kind 2 passes, 4 fails; PF 120.0 passes but 0.5, 3e9 (above the
    // int maximum 2147483647), NaN and Infinity fail; a balance of -99999833 passes, 99999834
    // fails.
    const TCase cases[] = {
        { "a week plan", NumbersOf(soInsertOrUpdatePTime, { 80000, 80000, 80000, 80000, 50000, 0 }, 120.0), 200 },
        { "a week plan of whole days", NumbersOf(soInsertOrUpdatePTime, { 240000, 0, 0, 0, 0, 0 }, 240000.0), 200 },
        { "a Sunday that is no number", NumbersOf(soInsertOrUpdatePTime, { 0, 0, 0, 0, 0, 0 }, "NaN"), 403 },
        { "an endless Sunday", NumbersOf(soInsertOrUpdatePTime, { 0, 0, 0, 0, 0, 0 }, "Infinity"), 403 },
        { "a Sunday beyond every int", NumbersOf(soInsertOrUpdatePTime, { 0, 0, 0, 0, 0, 0 }, 3e9), 403 },
        { "a Sunday of half a unit", NumbersOf(soInsertOrUpdatePTime, { 0, 0, 0, 0, 0, 0 }, 0.5), 403 },
        { "a Monday beyond a day", NumbersOf(soInsertOrUpdatePTime, { 240001, 0, 0, 0, 0, 0 }, 0.0), 403 },
        { "an expense", NumbersOf(soInsertOrUpdateExpense, { 46100, 17, 2, 12050, 1, -3 }, 2.5), 200 },
        { "an expense factor that is no number", NumbersOf(soInsertOrUpdateExpense, { 46100, 17, 2, 1, 1, 1 }, "NaN"),
            403 },
        { "an expense factor of 1e308", NumbersOf(soInsertOrUpdateExpense, { 46100, 17, 2, 1, 1, 1 }, 1e308), 403 },
        { "an expense of a fifth kind", NumbersOf(soInsertOrUpdateExpense, { 46100, 17, 4, 1, 1, 1 }), 403 },
        { "a journal entry", NumbersOf(soInsertJournal, { 46100, 80000, 240000, 0, 0, 0 }), 200 },
        { "a journal entry on day 0", NumbersOf(soInsertJournal, { 0, 80000, 90000, 0, 0, 0 }), 403 },
        { "a journal entry ending after its day", NumbersOf(soInsertJournal, { 46100, 80000, 240001, 0, 0, 0 }), 403 },
        { "a journal entry with a real", NumbersOf(soInsertJournal, { 46100, 80000, 90000, 0, 0, 0 }, 1.0), 403 },
        { "a person", NumbersOf(soInsertOrUpdatePersonel, { 0, -99999833, 5, 4, 0, 0 }), 200 },
        { "a person's balance beyond 9999 hours", NumbersOf(soInsertOrUpdatePersonel, { 0, 99999834, 1, 4, 0, 0 }),
            403 },
        { "a cost centre", NumbersOf(soInsertOrUpdateCost, { 12, 1, 0xff8800, 0, 0, 0 }), 200 },
        { "a cost centre of a negative id", NumbersOf(soInsertOrUpdateCost, { -12, 1, 0, 0, 0, 0 }), 403 },
        { "an exchange of person ids", NumbersOf(soExchangePersIds, { 0, 1, 0, 4, 0, 0 }), 200 },
        { "an exchange of person ids with a third number", NumbersOf(soExchangePersIds, { 0, 1, 9, 4, 0, 0 }), 403 },
        { "a season day", NumbersOf(soInsertUpdateDeleteSTime, { 46100, 240000, 0, 0, 0, 0 }), 200 },
        { "a season day beyond a day", NumbersOf(soInsertUpdateDeleteSTime, { 46100, 240001, 0, 0, 0, 0 }), 403 },
        { "a setting with a number", NumbersOf(soUpdateControl, { 1, 0, 0, 0, 0, 0 }), 403 },
        { "a category with a sixth number", NumbersOf(soInsertOrUpdateCat, { 3, 0, 0, 0, 0, -1 }), 403 },
    };
    // Each case writes a fresh document id, so no case is refused only because an earlier one
    // already created its document.
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Starting from A's valid fields and overwriting just the numbers means a 403 can only
        // come from the numbers.
        QJsonObject f = SyncFields(A.UID);
        for (auto it = c.Numbers.begin(); it != c.Numbers.end(); ++it)
            f.insert(it.key(), it.value());
        const TRestAnswer answer
            = Commit(A.Token, { CreateWrite(SyncPath(kHome, QStringLiteral("-Nnumbers%1").arg(++n)), f) });
        EXPECT_EQ(answer.Status, c.Status) << QJsonDocument(answer.Body).toJson().toStdString();
    }
}

TEST_F(CloudRulesEmulatorTest, ABackupIsSizedOnceAndOnlyWithTheServicesDate)
{
    const QString path = QStringLiteral("licenses/%1/dbBackups/-Nsized").arg(kHome);
    ASSERT_EQ(Commit(A.Token, { CreateBackupWrite(path, BackupFields(A)) }).Status, 200);
    // Patches only storageSize through updateMask and returns the HTTP status, so other backup
    // fields stay untouched.
    const auto size = [&](qint64 bytes) {
        return Rest("PATCH", path + "?updateMask.fieldPaths=storageSize", A.Token,
            { { "fields", QJsonObject { { "storageSize", IntegerValue(bytes) } } } })
            .Status;
    };
    EXPECT_EQ(size(1536), 200);
    // A second sizing is refused whatever the value, here 1; the size stays the one set first.
    EXPECT_EQ(size(1), 403);
    // Read back by the other member B.
    const TRestAnswer stored = Rest("GET", path, B.Token);
    // The REST JSON mapping carries int64 values as strings, hence "1536" rather than a number.
    EXPECT_EQ(stored.Body["fields"]["storageSize"]["integerValue"].toString(), "1536");
    // dated by the service, not in the year 2999
    const QDateTime created
        = QDateTime::fromString(stored.Body["fields"]["Created"]["timestampValue"].toString(), Qt::ISODateWithMs);
    // 600 seconds either way leaves room for clock difference between the emulator and the test
    // host.
    EXPECT_LT(std::abs(created.secsTo(QDateTime::currentDateTimeUtc())), 600);
}
