// The document client against the loopback fake: exact requests, error
// answers, transport failures and the log lines of callbacks left out.
#include "cloud/configuration.h"
#include "cloudtest.h"
#include "firestore_fixture.h"

#include <QJsonArray>
#include <QMutex>

using namespace hl;
using namespace hl::test;

namespace {

// Request-target prefix for project p and the default database; the tests append either a document
// path or a ":method" suffix to it.
const QByteArray kDocs = "/v1beta1/projects/p/databases/(default)/documents";

// Builds the JSON of one document under project p with a single string field v, so a reply can be
// queued for any path; path and v are inserted without escaping, so they must not contain quotes.
QByteArray DocJson(const QString& path, const QString& v)
{
    return QStringLiteral(
        R"({"name":"projects/p/databases/(default)/documents/%1","fields":{"v":{"stringValue":"%2"}},)"
        R"("createTime":"2026-01-01T00:00:00Z","updateTime":"2026-01-01T00:00:00Z"})")
        .arg(path, v)
        .toUtf8();
}

// Wraps a body as a fake reply with a JSON content type; the status is 200 unless another one is
// given.
TFakeResponse JsonText(const QByteArray& body, int status = 200)
{
    return TFakeResponse::Text(body, status, "application/json; charset=UTF-8");
}

// Captures what the client writes to the log while it lives.
class TLogCapture {
public:
    // Clears lines left over from an earlier capture and then routes every Qt message into the
    // shared list; because the list is static, a second capture would clear the lines of the
    // first.
    TLogCapture()
    {
        sLines.clear();
        // The lambda captures nothing, so it converts to the plain function pointer that
        // qInstallMessageHandler needs; for that reason the list and the mutex are static members.
        // Only the message text is kept, and the type and context are dropped.
        fOld = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& msg) {
            // Messages can come from the client's worker threads while the test reads the list, so
            // appending and reading share one mutex.
            QMutexLocker lock(&sLock);
            sLines << msg;
        });
    }
    ~TLogCapture() { qInstallMessageHandler(fOld); }
    QStringList Lines() const
    {
        QMutexLocker lock(&sLock);
        // Returns a copy taken under the lock, so callers can filter it while logging goes on.
        return sLines;
    }

private:
    static inline QMutex sLock;
    static inline QStringList sLines;
    // The handler that was installed before this capture; the destructor puts it back.
    QtMessageHandler fOld;
};

} // namespace

// The document path inside the database is licenses/-acc/syncs/id1; the database adds the project
// prefix itself when it names the document.
TEST_F(FSFakeTest, CommitBodyOfASyncDocument)
{
    auto doc = std::make_shared<TFirestoreDocument>(QStringList { "licenses", "-acc", "syncs", "id1" }, *db);
    doc->AddOrUpdateField("Op", TJSONHelpers::SetIntegerValue(3));
    doc->AddOrUpdateField("Text",
        TJSONHelpers::SetStringValue(QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                                                       "e")));
    auto tx = db->BeginWriteTransaction();
    tx->UpdateDoc(doc);
    // A second write in the same transaction asks the service to stamp the field Updated with its
    // request time, addressed by the full resource name.
    auto transform = TFirestoreDocTransform::Create();
    transform->SetServerTime("Updated");
    tx->TransformDoc(doc->DocumentName(true), transform);
    // The fake answers with one write result per write, two here, and NoUpdates reports that
    // count.
    fake.Enqueue(JsonText(R"({"writeResults":[{"updateTime":"2026-03-01T10:00:00.1Z"},)"
                          R"({"updateTime":"2026-03-01T10:00:00.2Z"}],"commitTime":"2026-03-01T10:00:00.2Z"})"));

    IFirestoreCommitTransactionPtr result = db->CommitWriteTransactionSynchronous(tx);
    EXPECT_EQ(result->NoUpdates(), 2u);
    const TFakeRequest r = fake.LastRequest();
    EXPECT_EQ(r.Method, "POST");
    EXPECT_EQ(r.Target, kDocs + ":commit");
    EXPECT_EQ(r.Header("Content-Type"), "application/json");
    EXPECT_FALSE(r.HasHeader("Authorization")); // no authentication, no token
    const QByteArray name = "projects/p/databases/(default)/documents/licenses/-acc/syncs/id1";
    EXPECT_EQ(r.Body,
        R"({"writes":[{"update":{"name":")" + name
            + R"(","fields":{"Op":{"integerValue":3},"Text":{"stringValue":"Gr\u00fc\u00dfe"}}}},)"
              R"({"transform":{"document":")"
            + name + R"(","fieldTransforms":[{"fieldPath":"Updated","setToServerValue":"REQUEST_TIME"}]}}]})");
    // committing again sends the same writes again
    fake.Enqueue(
        JsonText(R"({"writeResults":[{"updateTime":"2026-03-01T10:00:00Z"},{"updateTime":"2026-03-01T10:00:00Z"}],)"
                 R"("commitTime":"2026-03-01T10:00:00Z"})"));
    db->CommitWriteTransactionSynchronous(tx);
    EXPECT_EQ(fake.LastRequest().Body, r.Body);

    // A transaction with no writes raises ECloudAssertion; if the call returns instead,
    // ADD_FAILURE marks the test failed.
    try {
        db->CommitWriteTransactionSynchronous(db->BeginWriteTransaction());
        ADD_FAILURE();
    } catch (const ECloudAssertion& e) {
        EXPECT_EQ(e.Message(), "No transactions");
    }
}

TEST_F(FSFakeTest, PatchSendsOneQueryPairPerFieldPath)
{
    // The document id contains a space, to show how it is written in the URL compared with the
    // body.
    auto part = std::make_shared<TFirestoreDocument>(QStringList { "backups", "b 1" }, *db);
    part->AddOrUpdateField("storageSize", TJSONHelpers::SetInt64Value(12345));
    fake.Enqueue(JsonText(DocJson("backups/b 1", "x")));
    TFSCollector c;
    // The success callback gets an id that names the operation and the full resource name, and the
    // collector records it in Ids.
    db->PatchDocument(part, { "storageSize" }, c.OnDoc(), c.OnError());
    ASSERT_TRUE(c.Wait());
    EXPECT_EQ(c.Ids, QStringList { "Patch document for projects/p/databases/(default)/documents/backups/b 1" });
    TFakeRequest r = fake.LastRequest();
    EXPECT_EQ(r.Method, "PATCH");
    // In the URL the space becomes '+', and the single field path becomes one
    // updateMask.fieldPaths pair.
    EXPECT_EQ(r.Target, kDocs + "/backups/b+1?updateMask.fieldPaths=storageSize");
    // the resource name inside the body keeps the path as it is
    EXPECT_TRUE(r.Body.startsWith(R"({"name":"projects/p/databases/(default)/documents/backups/b 1","fields":)"));

    fake.Enqueue(JsonText(DocJson("backups/b", "x")));
    // The target lists the mask.fieldPaths pairs from the fourth argument before the updateMask
    // pairs from the third, each in the given order; the dotted path b.c stays one pair.
    db->PatchDocumentSynchronous({ "backups", "b" }, part, { "a", "b.c" }, { "a", "z" });
    r = fake.LastRequest();
    EXPECT_EQ(r.Query(), "mask.fieldPaths=a&mask.fieldPaths=z&updateMask.fieldPaths=a&updateMask.fieldPaths=b.c");

    fake.Enqueue(JsonText(DocJson("backups/b", "x")));
    // With no field paths the target has no query at all, so no update mask is sent.
    db->PatchDocumentSynchronous({ "backups", "b" }, part, {});
    EXPECT_EQ(fake.LastRequest().Query(), "");
}

TEST_F(FSFakeTest, QueriesAndTheirAnswers)
{
    // A query answer is a JSON array of results; the second element carries only a read time and
    // no document.
    fake.Enqueue(JsonText("[{\"document\":" + DocJson("q/a", "1")
        + ",\"readTime\":\"2026-01-01T00:00:00Z\"},"
          "{\"readTime\":\"2026-01-01T00:00:00Z\"}]"));
    auto q = TStructuredQuery::CreateForCollection("q");
    // Limit 0 shows up in the id as "limit: 0" but not in the request body below.
    q->Limit(0);
    TFSCollector c;
    // The first argument is the parent path, placed between the documents prefix and ":runQuery";
    // the synchronous call further down has no parent, so it runs at the root.
    db->RunQuery({ "licenses", "-acc" }, q, c.OnDocs(), c.OnError());
    ASSERT_TRUE(c.Wait());
    ASSERT_TRUE(c.Errors.isEmpty()) << c.Errors.join('|').toStdString();
    EXPECT_EQ(c.Ids, QStringList { "Run query for q limit: 0" });
    // the documents before a closing read time are kept
    ASSERT_EQ(c.DocLists[0]->Count(), 1);
    EXPECT_EQ(c.DocLists[0]->Document(0)->GetStringValue("v"), "1");
    const TFakeRequest r = fake.LastRequest();
    EXPECT_EQ(r.Target, kDocs + "/licenses/-acc:runQuery");
    // The body holds only the from clause, with allDescendants false for a plain collection query.
    EXPECT_EQ(r.Body, R"({"structuredQuery":{"from":[{"collectionId":"q","allDescendants":false}]}})");

    // An error answer in array form with status 400; the synchronous call throws EFirebaseResponse
    // carrying the message of the error object.
    fake.Enqueue(JsonText(R"([{"error":{"code":400,"message":"invalid query","status":"INVALID_ARGUMENT"}}])", 400));
    // The inner catch checks the message and then rethrows, so EXPECT_THROW still sees the
    // exception type.
    EXPECT_THROW(
        {
            try {
                db->RunQuerySynchronous(TStructuredQuery::CreateForCollection("q"));
            } catch (const EFirebaseResponse& e) {
                EXPECT_EQ(e.Message(), "invalid query");
                throw;
            }
        },
        EFirebaseResponse);
    EXPECT_EQ(fake.LastRequest().Target, kDocs + ":runQuery");
}

TEST_F(FSFakeTest, ServiceErrorsReachTheErrorCallbackWithTheirMessage)
{
    auto doc = std::make_shared<TFirestoreDocument>(QStringList { "c", "d" }, *db);
    doc->AddOrUpdateField("v", TJSONHelpers::SetStringValue("x"));
    // Each case pairs the id the error callback must report with a call that starts exactly one
    // request.
    struct Case {
        const char* id;
        std::function<void(TFSCollector&)> call;
    };
    const Case cases[] = {
        { "Get document for c,d",
            [&](TFSCollector& c) {
                // Ids name the path either as comma-joined elements or, for the overload that
                // takes only a document, as its full resource name.
                db->Get({ "c", "d" }, nullptr, c.OnDocs(), c.OnError());
            } },
        { "Create document for c",
            [&](TFSCollector& c) { db->CreateDocument({ "c" }, nullptr, c.OnDoc(), c.OnError()); } },
        { "Insert or update document for c,d",
            [&](TFSCollector& c) {
                db->InsertOrUpdateDocument({ "c", "d" }, doc, nullptr, c.OnDoc(), c.OnError());
            } },
        { "Insert or update document for projects/p/databases/(default)/documents/c/d",
            [&](TFSCollector& c) { db->InsertOrUpdateDocument(doc, nullptr, c.OnDoc(), c.OnError()); } },
        { "Patch document for c,d",
            [&](TFSCollector& c) {
                db->PatchDocument({ "c", "d" }, doc, { "v" }, c.OnDoc(), c.OnError());
            } },
        { "Delete document for c,d",
            [&](TFSCollector& c) {
                // Delete accepts two kinds of success callback; with TOnDeletedDocument the
                // reported id is the request path instead of a description, as the next case
                // shows.
                db->Delete({ "c", "d" }, nullptr,
                    TOnFirebaseResp([&c](const QString&, IFirebaseResponsePtr) { ++c.Calls; }), c.OnError());
            } },
        { "/projects/p/databases/(default)/documents/c/d",
            [&](TFSCollector& c) {
                db->Delete({ "c", "d" }, nullptr, TOnDeletedDocument([&c](const QString&, TDateTime) { ++c.Calls; }),
                    c.OnError());
            } },
        { "Begin transaction",
            [&](TFSCollector& c) {
                // Transaction calls report their failures under the fixed ids "Begin transaction"
                // and "Commit transaction", which carry no path.
                db->BeginReadTransaction([&c](const TFirestoreReadTransaction&) { ++c.Calls; }, c.OnError());
            } },
        { "Commit transaction",
            [&](TFSCollector& c) {
                auto tx = db->BeginWriteTransaction();
                tx->DeleteDoc(doc->DocumentName(true));
                db->CommitWriteTransaction(
                    tx, [&c](IFirestoreCommitTransactionPtr) { ++c.Calls; }, c.OnError());
            } },
    };
    // Each case gets its own 403 reply and its own collector, and SCOPED_TRACE names the case in
    // any failure message.
    for (const Case& k : cases) {
        SCOPED_TRACE(k.id);
        fake.Enqueue(TFakeResponse::Error(403, "Missing or insufficient permissions."));
        TFSCollector c;
        k.call(c);
        ASSERT_TRUE(c.Wait());
        // The service message reaches the callback unchanged, and exactly one error is recorded
        // per call.
        EXPECT_EQ(c.Errors, QStringList { "Missing or insufficient permissions." });
        EXPECT_EQ(c.Ids, QStringList { k.id });
    }
}

TEST_F(FSFakeTest, NotFoundIsNilAsynchronouslyAndRaisesForWrites)
{
    TFSCollector c;
    // On 404 the asynchronous Get and CreateDocument call their success callbacks with null
    // instead of calling the error callback; both use one collector, which waits for two answers.
    fake.Enqueue(TFakeResponse::Error(404, "no such document"));
    db->Get({ "c", "d" }, nullptr, c.OnDocs(), c.OnError());
    fake.Enqueue(TFakeResponse::Error(404, "no such document"));
    db->CreateDocument({ "c" }, nullptr, c.OnDoc(), c.OnError());
    ASSERT_TRUE(c.Wait(2));
    EXPECT_TRUE(c.Errors.isEmpty());
    EXPECT_EQ(c.DocLists, QList<IFirestoreDocumentsPtr> { nullptr });
    EXPECT_EQ(c.Docs, QList<IFirestoreDocumentPtr> { nullptr });

    auto doc = std::make_shared<TFirestoreDocument>(QStringList { "c", "d" }, *db);
    // The synchronous writes and the read transaction treat 404 as a failure and throw.
    const std::pair<const char*, std::function<void()>> writes[] = {
        { "create", [&] { db->CreateDocumentSynchronous({ "c" }); } },
        { "insert or update", [&] { db->InsertOrUpdateDocumentSynchronous(doc); } },
        { "patch", [&] { db->PatchDocumentSynchronous(doc, { "v" }); } },
        { "read transaction", [&] { db->BeginReadTransactionSynchronous(); } },
    };
    for (const auto& [what, call] : writes) {
        SCOPED_TRACE(what);
        // The reply is plain text rather than error JSON, so the exception carries the HTTP reason
        // phrase.
        fake.Enqueue(TFakeResponse::Text("gone", 404));
        try {
            call();
            ADD_FAILURE();
        } catch (const EFirebaseResponse& e) {
            EXPECT_EQ(e.Message(), "Not Found"); // no message of the service: the status text
        }
    }
    fake.Enqueue(TFakeResponse::Error(404, "nothing here"));
    // Unlike the writes, GetSynchronous returns null on 404.
    EXPECT_EQ(db->GetSynchronous({ "c", "d" }), nullptr);
    fake.Enqueue(TFakeResponse::Error(409, "ABORTED"));
    auto tx = db->BeginWriteTransaction();
    tx->DeleteDoc("x");
    // A 409 answer to a commit throws EFirebaseResponse.
    EXPECT_THROW(db->CommitWriteTransactionSynchronous(tx), EFirebaseResponse);
    fake.Enqueue(TFakeResponse::Error(404, "nothing here"));
    // DeleteSynchronous hands back the response with its 404 status instead of throwing.
    EXPECT_EQ(db->DeleteSynchronous({ "c", "d" })->StatusCode(), 404); // unchecked
}

TEST_F(FSFakeTest, AnswersWithoutCallbacksGoToTheLog)
{
    // The capture is installed before any request, so lines written from callback threads are
    // caught.
    TLogCapture log;
    fake.Enqueue(TFakeResponse::Error(500, "boom")); // a failure of the transport layer
    TFSCollector c;
    db->Get({ "a", "b" }, nullptr, c.OnDocs(), c.OnError());
    ASSERT_TRUE(c.Wait(1));
    // The transport failure still yields a non-empty message for the callback; its wording is not
    // fixed here.
    EXPECT_FALSE(c.Errors[0].isEmpty());
    fake.Enqueue(JsonText(R"({"error":{"message":"denied"}})", 403));
    // With no error callback, a service error is logged as one line holding the method name,
    // "Firebase failure", the operation id and the service message.
    db->Get({ "a", "b" }, nullptr, c.OnDocs(), nullptr);
    // The line is written asynchronously, so the test polls until it appears.
    ASSERT_TRUE(WaitUntil([&] { return log.Lines().filter("Firebase failure").size() >= 1; }));
    // A 200 reply without the expected transaction member also counts as a failure; with both
    // callbacks null it is only logged.
    fake.Enqueue(JsonText(R"({"unexpected":true})"));
    db->BeginReadTransaction(nullptr, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return log.Lines().filter("Firebase failure").size() >= 2; }));
    const QStringList lines = log.Lines().filter("Firebase failure");
    EXPECT_EQ(lines[0], "FirestoreDatabase.OnGetResponse Firebase failure in Get document for a,b: denied");
    // Only the prefix is compared; the rest of the message is not fixed by the test.
    EXPECT_TRUE(lines[1].startsWith("FirestoreDatabase.BeginReadOnlyTransactionResp Firebase failure in Begin "
                                    "transaction: "));
}

TEST_F(FSFakeTest, ADroppedConnectionReachesTheErrorCallback)
{
    // Three dropped replies are queued, enough for repeated attempts; in the end exactly one error
    // reaches the callback.
    fake.Enqueue(TFakeResponse::Drop());
    fake.Enqueue(TFakeResponse::Drop());
    fake.Enqueue(TFakeResponse::Drop());
    TFSCollector c;
    db->Get({ "a", "b" }, nullptr, c.OnDocs(), c.OnError());
    ASSERT_TRUE(c.Wait());
    ASSERT_EQ(c.Errors.size(), 1);
    EXPECT_FALSE(c.Errors[0].isEmpty());
}

TEST_F(FSFakeTest, GetAnswersAndPages)
{
    // The first page holds two documents and a nextPageToken, which makes MorePagesToLoad true.
    fake.Enqueue(JsonText(
        "{\"documents\":[" + DocJson("c/a", "1") + "," + DocJson("c/b", "2") + "],\"nextPageToken\":\"page2\"}"));
    TQueryParams q;
    // Query parameters map each name to a list of values; pageSize goes into the target as given.
    q.insert("pageSize", { "2" });
    IFirestoreDocumentsPtr docs = db->GetSynchronous({ "c" }, &q);
    ASSERT_EQ(docs->Count(), 2);
    EXPECT_TRUE(docs->MorePagesToLoad());
    EXPECT_EQ(fake.LastRequest().Target, kDocs + "/c?pageSize=2");
    // Copies the stored token into q as pageToken, so the next request asks for the following page
    // while pageSize stays in place.
    docs->AddPageTokenToNextQuery(q);
    fake.Enqueue(JsonText("{\"documents\":[" + DocJson("c/c", "3") + "]}"));
    // GetAndAddSynchronous appends the new page to the same collection and returns true.
    EXPECT_TRUE(db->GetAndAddSynchronous(docs, { "c" }, &q));
    EXPECT_EQ(fake.LastRequest().Target, kDocs + "/c?pageSize=2&pageToken=page2");
    EXPECT_EQ(docs->Count(), 3);
    EXPECT_EQ(docs->Document(2)->GetStringValue("v"), "3");
    // A 404 on a later page returns false and leaves the documents already collected untouched.
    fake.Enqueue(TFakeResponse::Error(404, "gone"));
    EXPECT_FALSE(db->GetAndAddSynchronous(docs, { "c" }, &q));
    EXPECT_EQ(docs->Count(), 3);
}

TEST_F(FSFakeTest, ReadTransactionRequest)
{
    // The transaction value of the answer is returned exactly as the text it was sent as.
    fake.Enqueue(JsonText(R"({"transaction":"dHg="})"));
    EXPECT_EQ(db->BeginReadTransactionSynchronous(), "dHg=");
    const TFakeRequest r = fake.LastRequest();
    EXPECT_EQ(r.Target, kDocs + ":beginTransaction");
    // A read-only transaction is requested with an empty readOnly options object.
    EXPECT_EQ(r.Body, R"({"options":{"readOnly":{}}})");
}

TEST_F(FSFakeTest, ListenerOwnershipAcrossStops)
{
    // The test expects ids 2 and 4 for the first document subscription and the first query
    // subscription of a fresh client.
    const quint32 a = db->SubscribeDocument({ "c", "d" }, {}, {});
    // The last argument is the parent path of the query.
    const quint32 b = db->SubscribeQuery(TStructuredQuery::CreateForCollection("syncs"), {}, {}, { "licenses", "-a" });
    EXPECT_EQ(a, 2u);
    EXPECT_EQ(b, 4u);
    try {
        // A query with a select clause is refused when subscribing, with an ECloudAssertion.
        db->SubscribeQuery(TStructuredQuery::CreateForSelect({ "x" }), {}, {});
        ADD_FAILURE();
    } catch (const ECloudAssertion& e) {
        EXPECT_EQ(e.Message(), "Select clause in query is not supported by Firestore for SubscribeQuery");
    }
    TFSListenerThread* before = &db->Listener();
    db->StopListener(false); // never started: ends quietly
    // Stopping replaces the listener object, so references taken before the stop go stale; with
    // false the targets carry over to the new listener, and with true they are dropped.
    EXPECT_NE(&db->Listener(), before);
    EXPECT_FALSE(db->Listener().IsRunning());
    EXPECT_EQ(db->Listener().Targets().size(), 2u);
    db->StopListener(true);
    EXPECT_TRUE(db->Listener().Targets().empty());
    // Once the targets are dropped, no documents wait to be processed.
    EXPECT_FALSE(db->CheckListenerHasUnprocessedDocuments());
}

TEST_F(FSFakeTest, DestroyingTheClientJoinsARunningListener)
{
    // The fake answers the POST that opens the listen channel with a fixed payload, and every
    // other request with a chunked reply that is held open, so the listener keeps running.
    fake.AddHandler([](const TFakeRequest& r) -> std::optional<TFakeResponse> {
        if (r.Method == "POST")
            return TFakeResponse::Text("52\n[[0,[\"c\",\"SIDabcdefghijklmnopqrstuvwxyz\",\"\",8,14]]]\n");
        return TFakeResponse::Chunked({}, true);
    });
    db->SubscribeDocument({ "c", "d" }, {}, {});
    int stops = 0;
    QStringList errors;
    QObject owner; // outlives the client, so it hears the end
    db->StartListener(
        TOnStopListenEvent([&](const QString&) { ++stops; }), [&](const QString&, const QString& m) { errors << m; },
        {}, {}, false, &owner);
    // Waits until the fake has seen at least two requests, so the listener thread is running
    // before the client is destroyed.
    ASSERT_TRUE(WaitUntil([&] { return fake.RequestCount() >= 2; }));
    // The QPointer turns null when the thread object is deleted, which shows that the client's
    // destructor disposed of the listener.
    QPointer<TFSListenerThread> thread(&db->Listener());
    // Destroying the client stops the running listener and joins it; the stop callback then runs
    // once and no error is reported.
    db.reset();
    EXPECT_TRUE(thread.isNull());
    EXPECT_TRUE(WaitUntil([&] { return stops == 1; }));
    EXPECT_TRUE(errors.isEmpty()) << errors.join('|').toStdString();
    // Releases the held chunked reply, which the fake still keeps open after the client is gone.
    fake.CloseHeld();
}

TEST(FSConfiguration, ADatabaseOfAConfigurationSignsWithItsAuthentication)
{
    // This test builds its own fake and token service instead of using the fixture, so the
    // database comes from a configuration.
    TCloudFake fake;
    TFakeTokenService tokens(fake);
    auto cfg = std::make_shared<TFirebaseConfiguration>("key", "proj");
    cfg->SetEndpoints(FakeEndpoints(fake));
    // Database() yields the concrete database for project "proj" with the default database id.
    IFirestoreDatabasePtr db = cfg->Database();
    ASSERT_TRUE(std::dynamic_pointer_cast<TFirestoreDatabase>(db));
    EXPECT_EQ(db->GetProjectID(), "proj");
    EXPECT_EQ(db->GetDatabaseID(), "(default)");
    // After sign-in, requests of this database carry the token from the fake token service as a
    // Bearer header.
    cfg->Auth()->SignInWithEmailAndPasswordSynchronous("a@b.de", "pw");
    fake.Enqueue(TFakeResponse::Error(404, "none"));
    // A 404 on a synchronous get returns null; only the request it sent matters here.
    EXPECT_EQ(db->GetSynchronous({ "installer", "activeEn" }), nullptr);
    const TFakeRequest r = fake.LastRequest();
    EXPECT_EQ(r.Target, "/v1beta1/projects/proj/databases/(default)/documents/installer/activeEn");
    EXPECT_EQ(r.Header("Authorization"), "Bearer token0");
}

TEST_F(FSFakeTest, DeleteAnswersOutside2xxReachTheErrorCallbackWithTheStatusText)
{
    // A 409 whose JSON body has no error message reaches the error callback with the HTTP reason
    // phrase.
    fake.Enqueue(JsonText("{}", 409));
    TFSCollector c;
    db->Delete({ "c", "d" }, nullptr, TOnDeletedDocument([&c](const QString&, TDateTime) { ++c.Calls; }), c.OnError());
    ASSERT_TRUE(c.Wait());
    EXPECT_EQ(c.Errors, QStringList { "Conflict" });
    EXPECT_EQ(fake.LastRequest().Method, "DELETE");

    // a success is dated by the service's clock
    fake.SetDateHeader("Tue, 03 Mar 2026 10:00:00 GMT");
    fake.Enqueue(JsonText("{}"));
    // at starts at 0, so a callback that never runs leaves a value that cannot match.
    TDateTime at = 0;
    db->Delete({ "c", "d" }, nullptr, TOnDeletedDocument([&](const QString&, TDateTime t) {
        at = t;
        ++c.Calls;
    }),
        c.OnError());
    // The same collector now counts the earlier failure and this success, so it waits for two
    // answers.
    ASSERT_TRUE(c.Wait(2));
    // The callback receives the reply's Date header converted to local time: 10:00 GMT in the
    // header equals 11:00 local time under the zone the tests run in.
    EXPECT_NEAR(at, FSQDateTimeToTDateTime(QDateTime(QDate(2026, 3, 3), QTime(11, 0), Qt::LocalTime)), 1e-9);
}
