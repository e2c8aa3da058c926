// The server rules shipped in cloud/ under the Firestore emulator: the
// program's own synchronisation between two members of an account works as
// without rules, and whatever a member, or a member of another account, could
// send beyond it is refused.
#include "cloudrules_fixture.h"

#include <QJsonDocument>
#include <QSet>

using namespace hl;
using namespace hl::test;

namespace {

// A sync engine for the license "acme", the shared database id and the given installation, on the
// rules configuration and test timing; it reports errors and commits through log, which the tests
// read afterwards.
std::unique_ptr<TCloudSynchThread> NewEngine(TEngineLog& log, const QString& systemID)
{
    return std::make_unique<TCloudSynchThread>(
        log.Params(QStringLiteral("acme"), kDBID, systemID), RulesConfiguration(), TestTiming());
}

// Starts the login and waits until the auth state has left asPending and the listen channel is
// open; false if that doesn't happen within WaitFor's default time.
bool SignIn(TCloudSynchThread& e, const QString& mail, const QString& password)
{
    e.StartUserLogin(mail, password, {});
    return WaitFor([&] { return e.AuthState() != asPending && e.ListenerConnected(); });
}

// A document path relative to the database, such as "licenses/<lic>/syncs/-Nx" for lic and id
// "-Nx".
QString SyncPath(const QString& lic, const QString& id) { return QStringLiteral("licenses/%1/syncs/%2").arg(lic, id); }

// The path of a backup document: same shape as SyncPath, under dbBackups.
QString BackupPath(const QString& lic, const QString& id)
{
    return QStringLiteral("licenses/%1/dbBackups/%2").arg(lic, id);
}

} // namespace

// A and B are two installations of the home account under different system ids; what A sends is
// judged by what B's receiver is handed.
TEST_F(CloudRulesEmulatorTest, TwoMembersSyncAsWithoutRulesAndEachChangeNamesItsAuthor)
{
    TEngineLog logA, logB;
    TRecordingReceiver recB;
    auto a = NewEngine(logA, "SYS-A");
    auto b = NewEngine(logB, "SYS-B");
    // Only B has a receiver, so every recorded call came to B from A.
    b->SetReceiver(&recB);
    ASSERT_TRUE(SignIn(*a, A.Mail, kPassword)) << a->AuthFailReason().toStdString();
    ASSERT_TRUE(SignIn(*b, B.Mail, kPassword)) << b->AuthFailReason().toStdString();
    // The engine's signed-in id must be the fixture's UID of A, as the author checks below compare
    // against it.
    EXPECT_EQ(a->AuthUID(), A.UID);

    // One change of every kind, each document in the shape the rules hold
    // the program to.
    QList<TSyncPayload> kinds {
        SyncCmd::DoJournal({ .PersSID = "P1",
            .CostSID = "C1",
            .CatSID = "K1",
            .ActDate = 45000,
            .StartTime = 85000,
            .EndTime = 120000,
            .Text = "Rules" }),
        SyncCmd::DoJournalDelete({ .PersSID = "P1", .ActDate = 45000, .StartTime = 85000 }),
        SyncCmd::DoExpense({ .PersSID = "P1",
            .CostSID = "C1",
            .ActDate = 45001,
            .Typ = 2,
            .BelegNo = 17,
            .Text = "Hotel",
            .Amount = 12050,
            .Param1 = 1,
            .Param2 = -3,
            .Param3 = 2.5,
            .Param4 = "EUR" }),
        SyncCmd::DoExpenseDelete({ .PersSID = "P1", .CostSID = "C1", .ActDate = 45001, .Typ = 2, .BelegNo = 17 }),
        SyncCmd::DoPersonel("P2", "Eva", "Muster", "E-7", "Weg 1", "8000 Ort", 45000, -120, 1, 4, false),
        SyncCmd::DoPersonel("P3", "", "", "", "", "", 0, 0, 0, 0, true),
        SyncCmd::DoCategory("K2", "Reise", "R", 3, false),
        SyncCmd::DoCategory("K3", "", "", 0, true),
        SyncCmd::DoCost("C2", "Projekt", "Strasse 2", "G1", "Kunden", 0xff8800, 1, 12, false),
        SyncCmd::DoCost("C3", "", "", "", "", 0, 0, 0, true),
        SyncCmd::DoCostGroup("G1", "Kunden", "", "Kunden", 5, false),
        SyncCmd::DoCostGroup("G2", "Alt", "", "", 0, true),
        SyncCmd::DoExchangeCatIds("K2", "K1", 3, 1),
        SyncCmd::DoExchangePersIds("P2", "P1", 4, 1),
        SyncCmd::DoPTime("P2", { 480, 480, 480, 480, 300, 0, 120 }, false),
        SyncCmd::DoPTime("P3", {}, true),
        SyncCmd::DoSTime("P2", 45002, 240),
        SyncCmd::DoControl("ExpTitle", "", QString(5000, QLatin1Char('v'))),
    };
    // Records each commit number A reports, in the order the reports come.
    a->SetOnCommitted([&](std::int64_t no) { logA.Committed << no; });
    QList<std::int64_t> sent;
    // Numbers the outbox entries 1, 2, ... in sending order; with the 18 payloads listed, sent
    // holds 1 to 18, the order the commits must come back in.
    for (TSyncPayload& p : kinds) {
        p.OutboxNo = sent.size() + 1;
        sent << p.OutboxNo;
        a->SendCommand(p);
    }
    // At least one receiver call per payload; the failure text carries the call count and both
    // engines' errors.
    ASSERT_TRUE(WaitFor([&] { return recB.Calls.size() >= kinds.size(); }))
        << recB.Calls.size() << logA.ErrorTexts().join('|').toStdString() << logB.ErrorTexts().join('|').toStdString();
    // The journal insert is the first payload sent and must arrive first, with its fields in the
    // order the receiver takes them.
    EXPECT_EQ(recB.CallTexts().first(), "InsertInJournal|P1|C1|45000|85000|120000|Rules|K1");
    // The handler name is the text before the first '|'; as many distinct names as payloads means
    // each kind reached a handler of its own and none was dropped or folded into another.
    QSet<QString> handlers;
    for (const QString& call : recB.CallTexts())
        handlers << call.section(QLatin1Char('|'), 0, 0);
    EXPECT_EQ(handlers.size(), kinds.size()) << recB.CallTexts().join('\n').toStdString();
    EXPECT_TRUE(logA.Errors.isEmpty()) << logA.ErrorTexts().join('|').toStdString();
    EXPECT_TRUE(logB.Errors.isEmpty()) << logB.ErrorTexts().join('|').toStdString();

    // B may see a commit before its answer reaches A.
    EXPECT_TRUE(WaitFor([&] { return logA.Committed.size() == sent.size(); }));
    // Same numbers in the same order as sent: no commit was lost, repeated or reordered.
    EXPECT_EQ(logA.Committed, sent);

    // The author field is the signed-in user's id, which the rules hold it to.
    const TRestAnswer list = Rest("GET", QStringLiteral("licenses/%1/syncs").arg(kHome), B.Token);
    ASSERT_EQ(list.Status, 200);
    const QJsonArray docs = list.Body.value("documents").toArray();
    // One document per payload: no resend produced a second copy.
    ASSERT_EQ(docs.size(), kinds.size());
    for (const QJsonValue& doc : docs)
        EXPECT_EQ(doc["fields"]["Created"]["stringValue"].toString(), A.UID);

    // Stop hands back each payload still unsent through the callback; zero for both engines means
    // both outboxes were empty.
    int handedBack = 0;
    a->Stop([&](int, const TSyncPayload&) { ++handedBack; });
    b->Stop([&](int, const TSyncPayload&) { ++handedBack; });
    EXPECT_EQ(handedBack, 0);
}

// C belongs to the other account; its engine's one write must be refused and kept for later, not
// lost.
TEST_F(CloudRulesEmulatorTest, AnInstallationSignedInAsAMemberOfAnotherAccountReachesNothing)
{
    TEngineLog logC;
    auto c = NewEngine(logC, "SYS-C");
    // No SignIn here: the login is only started, since the test waits for the refusal, not for the
    // listen channel.
    c->StartUserLogin(C.Mail, kPassword, {});
    TSyncPayload category = SyncCmd::DoCategory("K9", "Fremd", "F", 9, false);
    category.OutboxNo = 1;
    c->SendCommand(category);
    // The refusal must reach C's log as an error, not pass unnoticed.
    ASSERT_TRUE(WaitFor([&] { return !logC.Errors.isEmpty(); })) << "The refusal was not reported";

    // A, a home member, sees no sync document in the home account, so nothing of C's got in.
    const TRestAnswer list = Rest("GET", QStringLiteral("licenses/%1/syncs").arg(kHome), A.Token);
    ASSERT_EQ(list.Status, 200);
    EXPECT_TRUE(list.Body.value("documents").toArray().isEmpty());
    // Kept for a later run, not lost.
    int handedBack = 0;
    // Exactly the one refused category is handed back at Stop.
    c->Stop([&](int, const TSyncPayload&) { ++handedBack; });
    EXPECT_EQ(handedBack, 1);
}

TEST_F(CloudRulesEmulatorTest, TheProgramsWritesOfASyncDocumentAreAccepted)
{
    // The engine's one write per document, and the older form in two writes
    // of one commit: the service judges both by the document they create.
    const QString one = SyncPath(kHome, QStringLiteral("-NoneWrite0000000000001"));
    // A single write that creates the document.
    const TRestAnswer created = Commit(B.Token, { CreateWrite(one, SyncFields(B.UID)) });
    ASSERT_EQ(created.Status, 200) << QJsonDocument(created.Body).toJson().toStdString();
    const QString two = SyncPath(kHome, QStringLiteral("-NtwoWrites000000000001"));
    // The same content in two writes of one commit, an update followed by a transform.
    const TRestAnswer both = Commit(B.Token, UpdateThenTransformWrites(two, SyncFields(B.UID)));
    ASSERT_EQ(both.Status, 200) << QJsonDocument(both.Body).toJson().toStdString();

    // Sent again after its answer was lost: the service says the document
    // exists, as without rules, so the engine can tell it was written.
    const TRestAnswer again = Commit(B.Token, { CreateWrite(one, SyncFields(B.UID)) });
    // 409 rather than 403: the rules let the write through to the existence check, so a resend
    // reads as "already written", not as a refusal.
    EXPECT_EQ(again.Status, 409);
    EXPECT_EQ(again.Body["error"]["status"].toString(), "ALREADY_EXISTS");

    // Read by another member, with the service's time in "Updated".
    const TRestAnswer got = Rest("GET", one, A.Token);
    ASSERT_EQ(got.Status, 200);
    // The Updated that A reads equals the time the service returned as the transform result of B's
    // create, so the service, not B, set it.
    EXPECT_EQ(got.Body["fields"]["Updated"]["timestampValue"].toString(),
        created.Body["writeResults"][0]["transformResults"][0]["timestampValue"].toString());
    // Blob comes back exactly as it was sent.
    const QJsonObject sent = SyncFields(B.UID);
    EXPECT_EQ(got.Body["fields"]["Blob"], sent.value("Blob"));

    // A change whose texts are all empty and whose numbers are zero carries
    // only its author, its database and installation and its numbers.
    QJsonObject bare = SyncFields(B.UID);
    // Drops the four fields that are left out when their values are empty or zero; the rules must
    // still accept the document.
    for (const char* key : { "SynchOp", "CatSID", "PF", "Blob" })
        bare.remove(QLatin1String(key));
    EXPECT_EQ(Commit(B.Token, { CreateWrite(SyncPath(kHome, "-Nbare000000000000001"), bare) }).Status, 200);

    // The listen query of the engine, as a query.
    const QJsonObject query { { "structuredQuery",
        QJsonObject {
            { "from", QJsonArray { QJsonObject { { "collectionId", "syncs" } } } },
            { "where",
                QJsonObject { { "fieldFilter",
                    QJsonObject { { "field", QJsonObject { { "fieldPath", "Updated" } } }, { "op", "GREATER_THAN" },
                        { "value", TimestampValue("1970-01-01T00:00:00Z") } } } } },
            { "orderBy",
                QJsonArray { QJsonObject {
                    { "field", QJsonObject { { "fieldPath", "Updated" } } }, { "direction", "ASCENDING" } } } },
        } } };
    // A home member may run the engine's listen query over its own account.
    EXPECT_EQ(Rest("POST", QStringLiteral("licenses/%1:runQuery").arg(kHome), A.Token, query).Status, 200);
    // The same query by a member of the other account is refused with 403.
    EXPECT_EQ(Rest("POST", QStringLiteral("licenses/%1:runQuery").arg(kHome), C.Token, query).Status, 403);
}

TEST_F(CloudRulesEmulatorTest, OnlyTheServiceSetsUpdated)
{
    // A time far in the future would hide every later change from the
    // subscriptions; an installation's own clock is no better.
    struct TCase {
        const char* What;
        QString Updated;
    };
    // One now for all cases, so each case's time is relative to the same instant.
    const QDateTime now = QDateTime::currentDateTimeUtc();
    const TCase cases[] = {
        { "far in the future", QStringLiteral("2100-01-01T00:00:00Z") },
        { "a minute ahead", now.addSecs(60).toString(Qt::ISODateWithMs) },
        { "the sender's clock", now.toString(Qt::ISODateWithMs) },
        { "a day behind", now.addDays(-1).toString(Qt::ISODateWithMs) },
    };
    // Numbers the documents -Nclock1 to -Nclock4, one fresh path per case, so one case's create
    // can't turn the next into an update.
    int n = 0;
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        QJsonObject f = SyncFields(A.UID);
        f.insert("Updated", TimestampValue(c.Updated));
        const QString path = SyncPath(kHome, QStringLiteral("-Nclock%1").arg(++n));
        // A plain update carrying its own Updated is refused, even with the sender's current time
        // or a past one.
        EXPECT_EQ(Commit(A.Token, { UpdateWrite(path, f) }).Status, 403);
        // The same document with the service's time is let in.
        EXPECT_EQ(Commit(A.Token, { CreateWrite(path, f) }).Status, 200);
    }
}

TEST_F(CloudRulesEmulatorTest, WhatNoMemberMayDoIsRefused)
{
    // Documents of A in the home account, of C in the other one.
    const QString homeSync = SyncPath(kHome, QStringLiteral("-NsyncOfA000000000001"));
    const QString homeBackup = BackupPath(kHome, QStringLiteral("-NbackupOfA0000000001"));
    const QString otherSync = SyncPath(kOther, QStringLiteral("-NsyncOfC000000000001"));
    const QString otherBackup = BackupPath(kOther, QStringLiteral("-NbackupOfC0000000001"));
    // Seeds existing documents in both accounts and asserts they were written, so the later 403s
    // are refusals and not answers about missing documents.
    ASSERT_EQ(Commit(A.Token, { CreateWrite(homeSync, SyncFields(A.UID)) }).Status, 200);
    ASSERT_EQ(Commit(A.Token, { CreateBackupWrite(homeBackup, BackupFields(A)) }).Status, 200);
    ASSERT_EQ(Commit(C.Token, { CreateWrite(otherSync, SyncFields(C.UID)) }).Status, 200);
    ASSERT_EQ(Commit(C.Token, { CreateBackupWrite(otherBackup, BackupFields(C)) }).Status, 200);

    // One actor per refused request set: who sends, and the account and documents that are not its
    // own.
    struct TActor {
        const char* Name;
        TRulesUser User;
        QString Foreign; // the account the actor is no member of
        QString ForeignSync; // a document there
        QString ForeignBackup;
    };
    // B is a home member whose foreign account is the other one; C is a member of the other
    // account whose foreign account is home.
    const TActor actors[] = {
        { "second member of the account", B, kOther, otherSync, otherBackup },
        { "member of another account", C, kHome, homeSync, homeBackup },
    };
    // Each request is sent to the home account, where B is a member and C is
    // not, unless it names the actor's foreign account (reads, which a member
    // may make in its own account).
    struct TCase {
        const char* What;
        // Builds and sends one request for the given actor and returns the service's answer.
        std::function<TRestAnswer(const TActor&)> Send;
    };
    // Well-formed sync fields with the actor as author, so that only the deviation under test
    // differs from an accepted document.
    const auto sync = [](const TActor& a) { return SyncFields(a.User.UID); };
    // Each in a document of its own: one that was wrongly let in must not
    // turn the next into a refused update.
    int shapes = 0;
    // Returns a sender that adds key with value to well-formed fields and creates the document at
    // a new path; shapes runs on across both actors, so B's nine field cases use -Nshape1 to
    // -Nshape9 and C's use -Nshape10 to -Nshape18.
    const auto withField = [&](const char* key, const QJsonObject& value) {
        return [&, key, value](const TActor& a) {
            QJsonObject f = sync(a);
            f.insert(QLatin1String(key), value);
            const QString path = SyncPath(kHome, QStringLiteral("-Nshape%1").arg(++shapes));
            return Commit(a.User.Token, { CreateWrite(path, f) });
        };
    };
    // Integer values 0 to 6: one more than PI is allowed to hold.
    QJsonArray sevenNumbers;
    for (int i = 0; i < 7; ++i)
        sevenNumbers.append(IntegerValue(i));
    // Six values, the sixth a text ("6") in place of the number 5: the count is right, one type is
    // wrong.
    QJsonArray textAmongNumbers = sevenNumbers;
    textAmongNumbers.removeLast();
    textAmongNumbers[5] = StringValue("6");
    // 900 * 1024 = 921600 characters, above what the rules let Blob hold.
    const QString bigBlob(900 * 1024, QLatin1Char('x'));
    // Each case must be refused with 403 for both actors; the comment on TCase says which account
    // each request goes to.
    const TCase cases[] = {
        { "list licenses, which names every account",
            [](const TActor& a) { return Rest("GET", QStringLiteral("licenses"), a.User.Token); } },
        { "read the account document",
            [](const TActor& a) { return Rest("GET", QStringLiteral("licenses/%1").arg(kHome), a.User.Token); } },
        { "list the members",
            [](const TActor& a) {
                return Rest("GET", QStringLiteral("licenses/%1/members").arg(kHome), a.User.Token);
            } },
        { "list the sync documents of the foreign account",
            [](const TActor& a) {
                return Rest("GET", QStringLiteral("licenses/%1/syncs").arg(a.Foreign), a.User.Token);
            } },
        { "read a sync document of the foreign account",
            [](const TActor& a) { return Rest("GET", a.ForeignSync, a.User.Token); } },
        { "read a backup document of the foreign account",
            [](const TActor& a) { return Rest("GET", a.ForeignBackup, a.User.Token); } },
        { "delete a backup document of the foreign account",
            [](const TActor& a) { return Rest("DELETE", a.ForeignBackup, a.User.Token); } },
        { "list the backup documents of the foreign account",
            [](const TActor& a) {
                return Rest("GET", QStringLiteral("licenses/%1/dbBackups").arg(a.Foreign), a.User.Token);
            } },
        { "create a well-formed sync document in the foreign account",
            [&](const TActor& a) {
                return Commit(a.User.Token, { CreateWrite(SyncPath(a.Foreign, QStringLiteral("-Nforeign")), sync(a)) });
            } },
        { "create a well-formed backup document in the foreign account",
            [](const TActor& a) {
                return Commit(a.User.Token,
                    { CreateBackupWrite(BackupPath(a.Foreign, QStringLiteral("-Nforeign")), BackupFields(a.User)) });
            } },
        { "make oneself a member of the foreign account",
            [](const TActor& a) {
                // Writes a membership document for oneself, with no fields.
                return Rest("PATCH", QStringLiteral("licenses/%1/members/%2").arg(a.Foreign, a.User.UID), a.User.Token,
                    { { "fields", QJsonObject() } });
            } },
        { "overwrite A's sync document",
            [&](const TActor& a) { return Commit(a.User.Token, { UpdateWrite(homeSync, sync(a)) }); } },
        { "overwrite A's sync document keeping its author",
            [&](const TActor& a) {
                const QJsonObject blob { { "Blob", StringValue(QStringLiteral("Anders")) } };
                // The update mask names only Blob, so Created keeps A's id: the write is refused
                // even though the author stays right.
                return Rest("PATCH", homeSync + "?updateMask.fieldPaths=Blob", a.User.Token, { { "fields", blob } });
            } },
        { "delete A's sync document", [&](const TActor& a) { return Rest("DELETE", homeSync, a.User.Token); } },
        { "overwrite A's backup document",
            [&](const TActor& a) {
                return Rest("PATCH", homeBackup, a.User.Token, { { "fields", BackupFields(a.User) } });
            } },
        { "set the size of A's backup",
            [&](const TActor& a) {
                // Only storageSize is written; the check after the loop confirms that A's backup
                // has none.
                return Rest("PATCH", homeBackup + "?updateMask.fieldPaths=storageSize", a.User.Token,
                    { { "fields", QJsonObject { { "storageSize", IntegerValue(1) } } } });
            } },
        { "delete A's backup document", [&](const TActor& a) { return Rest("DELETE", homeBackup, a.User.Token); } },
        { "create a backup document in A's name",
            [&](const TActor& a) {
                QJsonObject f = BackupFields(a.User);
                f.insert("UID", StringValue(A.UID));
                // The actor's own backup fields, with A's id as UID.
                return Commit(a.User.Token, { CreateBackupWrite(BackupPath(kHome, "-Nforged"), f) });
            } },
        { "create a backup document with A's e-mail address",
            [&](const TActor& a) {
                QJsonObject f = BackupFields(a.User);
                f.insert("UserEMail", StringValue(A.Mail));
                return Commit(a.User.Token, { CreateBackupWrite(BackupPath(kHome, "-Nforged"), f) });
            } },
        { "create a backup document with a field of another type",
            [](const TActor& a) {
                QJsonObject f = BackupFields(a.User);
                f.insert("NoJournal", StringValue("many"));
                return Commit(a.User.Token, { CreateBackupWrite(BackupPath(kHome, "-Nforged"), f) });
            } },
        { "create a backup document dated by its maker",
            [&](const TActor& a) {
                QJsonObject f = BackupFields(a.User);
                f.insert("Created", TimestampValue("2999-01-01T00:00:00Z"));
                // Keeps only the update part of the backup write, with the precondition that the
                // document does not exist yet, and sets Created itself in place of whatever else
                // CreateBackupWrite sends with it.
                return Commit(a.User.Token,
                    { QJsonObject { { "update", CreateBackupWrite(BackupPath(kHome, "-Nforged"), f)["update"] },
                        { "currentDocument", QJsonObject { { "exists", false } } } } });
            } },
        { "create a backup document without its maker's address",
            [&](const TActor& a) {
                QJsonObject f = BackupFields(a.User);
                f.remove("UserEMail");
                return Commit(a.User.Token, { CreateBackupWrite(BackupPath(kHome, "-Nforged"), f) });
            } },
        { "create a backup document with its size",
            [&](const TActor& a) {
                QJsonObject f = BackupFields(a.User);
                // Sets the size at creation; it may only come later, from the document's user.
                f.insert("StorageSize", IntegerValue(1));
                return Commit(a.User.Token, { CreateBackupWrite(BackupPath(kHome, "-Nforged"), f) });
            } },
        { "a sync document with SynchOp as a string", withField("SynchOp", StringValue("soDeleteJournal")) },
        { "a sync document with an operation the program does not know", withField("SynchOp", IntegerValue(18)) },
        { "a sync document with a 900 KB Blob", withField("Blob", StringValue(bigBlob)) },
        { "a sync document in A's name", withField("Created", StringValue(A.UID)) },
        { "a sync document with a field the program does not write", withField("Extra", StringValue("x")) },
        { "a sync document with seven numbers", withField("PI", ArrayValue(sevenNumbers)) },
        { "a sync document with a text as a number", withField("PI", ArrayValue(textAmongNumbers)) },
        { "a sync document with a whole number as PF", withField("PF", IntegerValue(2)) },
        { "a sync document with a 2000-character sync id", withField("PersSID", StringValue(QString(2000, 'p'))) },
        { "a sync document with Updated far in the future",
            [&](const TActor& a) {
                QJsonObject f = sync(a);
                f.insert("Updated", TimestampValue("2100-01-01T00:00:00Z"));
                // An update with a client-set Updated at a new path.
                return Commit(a.User.Token, { UpdateWrite(SyncPath(kHome, QStringLiteral("-Nfuture")), f) });
            } },
        { "a sync document created and then moved far into the future in one commit",
            [&](const TActor& a) {
                const QString path = SyncPath(kHome, QStringLiteral("-Nfuture2"));
                QJsonObject f = sync(a);
                f.insert("Updated", TimestampValue("2100-01-01T00:00:00Z"));
                // A create followed by an update in one commit, the update moving Updated far
                // ahead; the rules must judge the commit by its end state.
                return Commit(a.User.Token, { CreateWrite(path, sync(a)), UpdateWrite(path, f) });
            } },
        { "a sub-collection four levels deep",
            [&](const TActor& a) {
                // A document under two nested sub-collections of a sync document.
                return Rest(
                    "PATCH", SyncPath(kHome, "-Nx") + "/deep/d1/deeper/d2", a.User.Token, { { "fields", sync(a) } });
            } },
        { "a collection of another name under the account",
            [&](const TActor& a) {
                // A collection under the account with a name other than syncs or dbBackups.
                return Rest("PATCH", QStringLiteral("licenses/%1/other/d1").arg(kHome), a.User.Token,
                    { { "fields", sync(a) } });
            } },
        { "a document at the account itself",
            [&](const TActor& a) {
                // The account document itself, written with sync fields.
                return Rest("PATCH", QStringLiteral("licenses/%1").arg(kHome), a.User.Token, { { "fields", sync(a) } });
            } },
        { "write the installer record",
            [](const TActor& a) {
                // The installer record, which may only be read.
                return Rest("PATCH", QStringLiteral("installer/activeEn"), a.User.Token,
                    { { "fields", QJsonObject { { "version", StringValue("9.9.9.9") } } } });
            } },
        { "a document outside the accounts",
            [&](const TActor& a) {
                // A top-level collection outside licenses and installer.
                return Rest("PATCH", QStringLiteral("other/d1"), a.User.Token, { { "fields", sync(a) } });
            } },
    };
    // Each of the 39 cases for each of the two actors: 78 requests, every one expected to get 403.
    for (const TActor& actor : actors) {
        for (const TCase& c : cases) {
            // Names actor and case in any failure, as the same case runs twice.
            SCOPED_TRACE(std::string(actor.Name) + ": " + c.What);
            const TRestAnswer answer = c.Send(actor);
            EXPECT_EQ(answer.Status, 403) << QJsonDocument(answer.Body).toJson().toStdString();
        }
    }

    // Everything A and C made is still there, unchanged.
    const TRestAnswer syncOfA = Rest("GET", homeSync, A.Token);
    ASSERT_EQ(syncOfA.Status, 200);
    // A's sync document still names A as its author.
    EXPECT_EQ(syncOfA.Body["fields"].toObject().value("Created")["stringValue"].toString(), A.UID);
    // B reads A's backup as a member; no storageSize means no size write got in.
    const TRestAnswer backupOfA = Rest("GET", homeBackup, B.Token);
    ASSERT_EQ(backupOfA.Status, 200);
    EXPECT_FALSE(backupOfA.Body["fields"].toObject().contains("storageSize"));
    EXPECT_EQ(Rest("GET", otherSync, C.Token).Status, 200);
    EXPECT_EQ(Rest("GET", otherBackup, C.Token).Status, 200);
    // The home account holds only A's one backup document: none of the forged creates went
    // through.
    EXPECT_EQ(Rest("GET", QStringLiteral("licenses/%1/dbBackups").arg(kHome), B.Token)
                  .Body.value("documents")
                  .toArray()
                  .size(),
        1);
}

TEST_F(CloudRulesEmulatorTest, WithoutASignInOrAMembershipNothingIsReached)
{
    const QString syncs = QStringLiteral("licenses/%1/syncs").arg(kHome);
    // A signed-up user that is a member of no account.
    const TRulesUser nobody = SignUp(QStringLiteral("nobody@example.org"));
    struct TCase {
        const char* What;
        QByteArray Method;
        QString Path;
        QString Token;
        int Status;
    };
    // Each read is tried with no token or with the token of the non-member; only the installer
    // record is readable when signed in.
    const TCase cases[] = {
        { "list the sync documents without a token", "GET", syncs, {}, 403 },
        { "read a sync document without a token", "GET", syncs + "/d1", {}, 403 },
        { "list the backup documents without a token", "GET", QStringLiteral("licenses/%1/dbBackups").arg(kHome), {},
            403 },
        { "list the sync documents as a user of no account", "GET", syncs, nobody.Token, 403 },
        { "read the installer record without a token", "GET", QStringLiteral("installer/activeEn"), {}, 403 },
        // Not there: allowed, and answered as missing.
        { "read the installer record signed in", "GET", QStringLiteral("installer/activeEn"), nobody.Token, 404 },
        { "read elsewhere signed in", "GET", QStringLiteral("other/d1"), nobody.Token, 403 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // Each case, named in any failure, must get exactly its expected status.
        EXPECT_EQ(Rest(c.Method, c.Path, c.Token).Status, c.Status);
    }
    // A write without a token or without a membership, in the program's shape.
    EXPECT_EQ(Commit({}, { CreateWrite(syncs + "/d2", SyncFields(nobody.UID)) }).Status, 403);
    // The same write with the non-member's token is refused as well.
    EXPECT_EQ(Commit(nobody.Token, { CreateWrite(syncs + "/d2", SyncFields(nobody.UID)) }).Status, 403);
}
