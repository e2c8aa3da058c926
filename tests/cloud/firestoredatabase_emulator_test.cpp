// The document client against Google's Firestore emulator: documents really
// round-trip through a Firestore server.
#include "firestore_fixture.h"

using namespace hl;
using namespace hl::test;

namespace {

// Shorthand for building a typed field value from literal JSON text.
TJsonNode J(const char* text) { return TJsonNode::Parse(QByteArray(text)); }

// Builds a UTC calendar time and converts it to TDateTime, so expected times are in the same unit
// as the values the getters return.
TDateTime Utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return FSQDateTimeToTDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC));
}

// A new, not yet stored document at the given path within db's database.
std::shared_ptr<TFirestoreDocument> NewDoc(const TFirestoreDatabase& db, const QStringList& path)
{
    return std::make_shared<TFirestoreDocument>(path, db);
}

} // namespace

TEST_F(FSEmulatorTest, EveryFieldKindIsWrittenAndReadBackEqual)
{
    auto doc = NewDoc(*db, { "kinds", "all" });
    // A reference value names a full document path in the same database, which is why the Base()
    // prefix is needed.
    const QString ref = Base() + QStringLiteral("/kinds/other");
    doc->AddOrUpdateField("null", J(R"({"nullValue":null})"));
    doc->AddOrUpdateField("bool", J(R"({"booleanValue":true})"));
    doc->AddOrUpdateField("int", J(R"({"integerValue":"-9007199254740993"})"));
    doc->AddOrUpdateField("double", J(R"({"doubleValue":-2.75})"));
    doc->AddOrUpdateField("ts", J(R"({"timestampValue":"2024-02-29T23:59:58.123Z"})"));
    doc->AddOrUpdateField(
        "string", TJsonNode::Parse(QString::fromUtf8(R"({"stringValue":"Gr\u00fc\u00dfe \"x\" \ud83d\ude00"})")));
    doc->AddOrUpdateField("bytes", J(R"({"bytesValue":"AAEC/w=="})"));
    // Built with MakeObject and MakeString rather than J, because the reference text is only known
    // at run time.
    TJsonNode refValue = TJsonNode::MakeObject();
    refValue.Add("referenceValue", TJsonNode::MakeString(ref));
    doc->AddOrUpdateField("ref", refValue);
    doc->AddOrUpdateField("geo", J(R"({"geoPointValue":{"latitude":0,"longitude":-122.5}})"));
    doc->AddOrUpdateField("array",
        J(R"({"arrayValue":{"values":[{"integerValue":"1"},{"stringValue":"two"},{"mapValue":{"fields":{"k":{"booleanValue":false}}}}]}})"));
    doc->AddOrUpdateField("map",
        J(R"({"mapValue":{"fields":{"inner":{"doubleValue":0.5},"list":{"arrayValue":{"values":[{"nullValue":null}]}}}}})"));

    // The synchronous insert returns the stored document, carrying the server's update time.
    IFirestoreDocumentPtr stored = db->InsertOrUpdateDocumentSynchronous(doc);
    ASSERT_TRUE(stored);
    EXPECT_GT(stored->UpdateTime(tzUTC), 0);

    IFirestoreDocumentsPtr docs = db->GetSynchronous({ "kinds", "all" });
    ASSERT_TRUE(docs);
    // A document path yields a list with exactly one entry, whereas a collection path yields all
    // of its documents.
    ASSERT_EQ(docs->Count(), 1);
    IFirestoreDocumentPtr back = docs->Document(0);
    EXPECT_EQ(back->DocumentName(true), doc->DocumentName(true));
    // Eleven fields were written above, so none was lost or merged on the way.
    EXPECT_EQ(back->CountFields(), 11);
    EXPECT_EQ(back->FieldTypeByName("null"), fftNull);
    EXPECT_TRUE(back->GetBoolValue("bool"));
    EXPECT_EQ(back->GetInt64Value("int"), INT64_C(-9007199254740993));
    EXPECT_EQ(back->GetDoubleValue("double"), -2.75);
    // TDateTime counts days, so 1e-9 is below one millisecond (about 1.16e-8 days) and the
    // milliseconds of the timestamp must survive the round trip.
    EXPECT_NEAR(back->GetTimeStampValue("ts"), Utc(2024, 2, 29, 23, 59, 58, 123), 1e-9);
    EXPECT_EQ(back->GetStringValue("string"),
        QString::fromUtf8("Gr\xc3\xbc\xc3\x9f"
                          "e \"x\" \xf0\x9f\x98\x80"));
    EXPECT_EQ(back->GetBytes("bytes"), QByteArray("\x00\x01\x02\xff", 4));
    EXPECT_EQ(back->GetReference("ref"), ref);
    EXPECT_EQ(back->GetGeoPoint("geo").Latitude, 0);
    EXPECT_EQ(back->GetGeoPoint("geo").Longitude, -122.5);
    EXPECT_EQ(back->GetArraySize("array"), 3);
    EXPECT_EQ(back->GetArrayType("array", 2), fftMap);
    EXPECT_EQ(back->GetArrayValue("array", 1).AsString(), "two");
    EXPECT_EQ(back->GetMapSize("map"), 2);
    EXPECT_EQ(back->GetMapValue("map", QStringLiteral("inner"))->Get("doubleValue").AsDouble(), 0.5);
    // Index 1 is "list", an array; "inner" and "list" come in the same order both as written and
    // alphabetically.
    EXPECT_EQ(back->GetMapType("map", 1), fftArray);
}

TEST_F(FSEmulatorTest, GetOfAMissingDocumentGivesNil)
{
    TFSCollector c;
    // A missing document is reported through the success callback with a null list, not through
    // the error callback.
    db->Get({ "nowhere", "nothing" }, nullptr, c.OnDocs(), c.OnError());
    ASSERT_TRUE(c.Wait());
    EXPECT_TRUE(c.Errors.isEmpty()) << c.Errors.join(u'|').toStdString();
    ASSERT_EQ(c.DocLists.size(), 1);
    EXPECT_EQ(c.DocLists[0], nullptr);
    // The id handed to the callbacks describes the request and joins the path parts with commas.
    EXPECT_EQ(c.Ids, QStringList { "Get document for nowhere,nothing" });
    EXPECT_EQ(db->GetSynchronous({ "nowhere", "nothing" }), nullptr);

    IFirestoreDocumentsPtr none;
    // Returns false when nothing was found, leaving the null list as it is.
    EXPECT_FALSE(db->GetAndAddSynchronous(none, { "nowhere", "nothing" }));
    // a collection without documents is an empty list
    IFirestoreDocumentsPtr empty = db->GetSynchronous({ "emptycollection" });
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->Count(), 0);
}

TEST_F(FSEmulatorTest, StructuredQueryWithTwoFiltersAndOrder)
{
    struct Row {
        const char* id;
        const char* kind;
        int n;
    } rows[] = { { "a", "x", 5 }, { "b", "y", 3 }, { "c", "x", 1 }, { "d", "x", 3 }, { "e", "x", 9 }, { "f", "x", 4 } };
    for (const Row& r : rows) {
        auto d = NewDoc(*db, { "q", r.id });
        d->AddOrUpdateField("kind", TJSONHelpers::SetStringValue(r.kind));
        d->AddOrUpdateField("n", TJSONHelpers::SetIntegerValue(r.n));
        db->InsertOrUpdateDocumentSynchronous(d);
    }
    auto query = TStructuredQuery::CreateForCollection("q");
    // Of the six rows, those with kind x and n at least 3 are a(5), d(3), e(9) and f(4); in
    // descending order of n this gives e, a, f, d.
    query->QueryForCompositeFilter(coAnd,
        { TQueryFilter::StringFieldFilter("kind", woEqual, "x"),
            TQueryFilter::IntegerFieldFilter("n", woGreaterThanOrEqual, 3) });
    query->OrderBy("n", odDescending);
    const QString info = query->GetInfo();
    EXPECT_EQ(info,
        QString::fromUtf8("q{kind=x+n\u2265"
                          "3}[OrderBy:n DESC]"));

    TFSCollector c;
    db->RunQuery(query, c.OnDocs(), c.OnError());
    ASSERT_TRUE(c.Wait());
    ASSERT_TRUE(c.Errors.isEmpty()) << c.Errors.join(u'|').toStdString();
    EXPECT_EQ(c.Ids, QStringList { QStringLiteral("Run query for ") + info });
    QStringList names;
    for (const IFirestoreDocumentPtr& d : *c.DocLists[0])
        names << d->DocumentName(false);
    EXPECT_EQ(names, (QStringList { "e", "a", "f", "d" }));

    // the same synchronously, with limit and offset
    auto paged = TStructuredQuery::CreateForCollection("q");
    paged->QueryForFieldFilter(TQueryFilter::StringFieldFilter("kind", woEqual, "x"));
    // Ascending over kind x gives c, d, f, a, e; Offset(1) skips c and Limit(2) keeps d and f.
    paged->OrderBy("n", odAscending).Offset(1).Limit(2);
    IFirestoreDocumentsPtr docs = db->RunQuerySynchronous(paged);
    ASSERT_EQ(docs->Count(), 2);
    EXPECT_EQ(docs->Document(0)->DocumentName(false), "d");
    EXPECT_EQ(docs->Document(1)->DocumentName(false), "f");

    // no match: an answer with only a read time
    auto none = TStructuredQuery::CreateForCollection("q");
    // A double filter on an integer field: the largest n is 9, so 99.5 matches no row.
    none->QueryForFieldFilter(TQueryFilter::DoubleFieldFilter("n", woGreaterThan, 99.5));
    EXPECT_EQ(db->RunQuerySynchronous(none)->Count(), 0);
}

TEST_F(FSEmulatorTest, ACreateIsOneWriteWithItsServerTimeAndIsRefusedOnceTheDocumentExists)
{
    // CreateAutoID gives the last path part a generated id.
    auto doc = NewDoc(*db, { "licenses", "-acc", "syncs", TFirebaseHelpers::CreateAutoID(TFirebaseHelpers::FSPUSHID) });
    doc->AddOrUpdateField("Created", TJSONHelpers::SetStringValue("first"));
    auto transform = TFirestoreDocTransform::Create();
    transform->SetServerTime("Updated");
    IFirestoreWriteTransactionPtr tx = db->BeginWriteTransaction();
    // A create that carries a transform still counts as a single write, so the commit reports one
    // update.
    tx->CreateDoc(doc, transform);
    EXPECT_EQ(tx->NumberOfTransactions(), 1u);
    ASSERT_EQ(db->CommitWriteTransactionSynchronous(tx)->NoUpdates(), 1u);
    IFirestoreDocumentPtr stored = db->GetSynchronous(doc->DocumentPathWithinDatabase())->Document(0);
    EXPECT_GT(stored->GetTimeStampValue("Updated", tzUTC), 0);

    // sent again, changed: refused, and the first stays as it was
    doc->AddOrUpdateField("Created", TJSONHelpers::SetStringValue("second"));
    IFirestoreWriteTransactionPtr again = db->BeginWriteTransaction();
    again->CreateDoc(doc, transform);
    // A create on a document that already exists is refused; the commit throws and the stored
    // document keeps "first".
    EXPECT_ANY_THROW(db->CommitWriteTransactionSynchronous(again));
    stored = db->GetSynchronous(doc->DocumentPathWithinDatabase())->Document(0);
    EXPECT_EQ(stored->GetStringValue("Created"), "first");
}

TEST_F(FSEmulatorTest, CommitWithServerTimeTransformSetsTheServiceTime)
{
    auto doc = NewDoc(*db, { "licenses", "-acc", "syncs", TFirebaseHelpers::CreateAutoID(TFirebaseHelpers::FSPUSHID) });
    doc->AddOrUpdateField("Updated", TJSONHelpers::SetTimeStampValue(Utc(2001, 1, 1, 0, 0, 0)));
    doc->AddOrUpdateField("Created", TJSONHelpers::SetStringValue("uid"));
    IFirestoreWriteTransactionPtr tx = db->BeginWriteTransaction();
    tx->UpdateDoc(doc);
    auto transform = TFirestoreDocTransform::Create();
    transform->SetServerTime("Updated");
    tx->TransformDoc(doc->DocumentName(true), transform);
    // The update and the transform are two separate writes in one commit, hence two updates.
    EXPECT_EQ(tx->NumberOfTransactions(), 2u);

    // The service's clock is this machine's: whatever it stores lies between
    // the reading before the commit and the one after its answer, however
    // long the commit took (a small margin for the clocks' resolution).
    const TDateTime margin = 1.0 / 86400;
    const TDateTime before = TFirebaseHelpers::NowUTC() - margin;
    IFirestoreCommitTransactionPtr result = db->CommitWriteTransactionSynchronous(tx);
    const TDateTime after = TFirebaseHelpers::NowUTC() + margin;
    ASSERT_EQ(result->NoUpdates(), 2u);
    const TDateTime commit = result->CommitTime(tzUTC);
    EXPECT_GE(commit, before);
    EXPECT_LE(commit, after);
    // The write at index 1 carries the commit time, within 1e-6 days (about 86 ms).
    EXPECT_NEAR(result->UpdateTime(1, tzUTC), commit, 1e-6);

    IFirestoreDocumentPtr stored = db->GetSynchronous(doc->DocumentPathWithinDatabase())->Document(0);
    const TDateTime serverTime = stored->GetTimeStampValue("Updated", tzUTC);
    EXPECT_GE(serverTime, before);
    EXPECT_LE(serverTime, after);
    EXPECT_EQ(stored->GetStringValue("Created"), "uid");

    // a delete in a commit: the service sends no update time for it
    IFirestoreWriteTransactionPtr del = db->BeginWriteTransaction();
    // DeleteDoc takes the full document name, not the path within the database.
    del->DeleteDoc(doc->DocumentName(true));
    IFirestoreCommitTransactionPtr deleted = db->CommitWriteTransactionSynchronous(del);
    // The delete still counts as one write result.
    EXPECT_EQ(deleted->NoUpdates(), 1u);
    EXPECT_EQ(db->GetSynchronous(doc->DocumentPathWithinDatabase()), nullptr);

    // asynchronously, with an increment
    IFirestoreWriteTransactionPtr inc = db->BeginWriteTransaction();
    auto counter = NewDoc(*db, { "counters", "c1" });
    counter->AddOrUpdateField("n", TJSONHelpers::SetIntegerValue(40));
    inc->UpdateDoc(counter);
    auto plus = TFirestoreDocTransform::Create();
    // The increment adds 2 to the 40 written in the same commit, giving 42, and Maximum sets the
    // absent field "m" to 7.
    plus->Increment("n", TJSONHelpers::SetIntegerValue(2)).Maximum("m", TJSONHelpers::SetIntegerValue(7));
    inc->TransformDoc(counter->DocumentName(true), plus);
    IFirestoreCommitTransactionPtr asyncResult;
    TFSCollector c;
    // The commit callback stores the result and bumps c.Calls, so c.Wait also counts it.
    db->CommitWriteTransaction(
        inc,
        [&](IFirestoreCommitTransactionPtr r) {
            HL_EXPECT_ON_GUI_THREAD();
            asyncResult = r;
            ++c.Calls;
        },
        c.OnError());
    ASSERT_TRUE(c.Wait());
    ASSERT_TRUE(asyncResult) << c.Errors.join(u'|').toStdString();
    IFirestoreDocumentPtr counted = db->GetSynchronous({ "counters", "c1" })->Document(0);
    EXPECT_EQ(counted->GetIntegerValue("n"), 42);
    EXPECT_EQ(counted->GetIntegerValue("m"), 7);
}

TEST_F(FSEmulatorTest, DeleteThenGetGivesNotFound)
{
    auto doc = NewDoc(*db, { "del", "d1" });
    doc->AddOrUpdateField("a", TJSONHelpers::SetStringValue("x"));
    db->InsertOrUpdateDocumentSynchronous(doc);

    QString deletedId;
    TDateTime deletedAt = 0;
    TFSCollector c;
    // The lambda is wrapped explicitly in TOnDeletedDocument, so it takes the delete callback's
    // type.
    db->Delete({ "del", "d1" }, nullptr, TOnDeletedDocument([&](const QString& id, TDateTime t) {
        HL_EXPECT_ON_GUI_THREAD();
        deletedId = id;
        deletedAt = t;
        ++c.Calls;
    }),
        c.OnError());
    ASSERT_TRUE(c.Wait());
    EXPECT_TRUE(c.Errors.isEmpty()) << c.Errors.join(u'|').toStdString();
    // The id is the full resource name with a leading slash.
    EXPECT_EQ(
        deletedId, QStringLiteral("/projects/%1/databases/(default)/documents/del/d1").arg(Emulator().ProjectID()));
    // The deletion time is on the local clock and must lie within one minute of now.
    EXPECT_NEAR(deletedAt, TFirebaseHelpers::NowLocal(), 60.0 / 86400);
    EXPECT_EQ(db->GetSynchronous({ "del", "d1" }), nullptr);

    IFirebaseResponsePtr again = db->DeleteSynchronous({ "del", "d1" });
    EXPECT_TRUE(again->StatusOk()); // deleting nothing is no error for the service
}

TEST_F(FSEmulatorTest, PagesPatchesAndReadTransactions)
{
    for (const char* id : { "p1", "p2", "p3" }) {
        auto d = NewDoc(*db, { "pages", id });
        d->AddOrUpdateField("keep", TJSONHelpers::SetStringValue(id));
        d->AddOrUpdateField("size", TJSONHelpers::SetIntegerValue(1));
        db->InsertOrUpdateDocumentSynchronous(d);
    }
    TQueryParams q;
    // A page size of 2 for three documents leaves a second page.
    q.insert("pageSize", { "2" });
    IFirestoreDocumentsPtr docs = db->GetSynchronous({ "pages" }, &q);
    ASSERT_EQ(docs->Count(), 2);
    ASSERT_TRUE(docs->MorePagesToLoad());
    // Copies the next-page token into q, so the following call continues where the first one
    // stopped, and GetAndAddSynchronous appends the result to docs.
    docs->AddPageTokenToNextQuery(q);
    EXPECT_TRUE(db->GetAndAddSynchronous(docs, { "pages" }, &q));
    EXPECT_EQ(docs->Count(), 3);
    EXPECT_FALSE(docs->MorePagesToLoad());

    // a patch with an update mask changes only the masked field
    auto part = NewDoc(*db, { "pages", "p2" });
    // 5000000000 lies outside the 32-bit range, which is why it is read back with GetInt64Value.
    part->AddOrUpdateField("size", TJSONHelpers::SetInt64Value(INT64_C(5000000000)));
    TFSCollector c;
    // The update mask sends only "size", so "keep" on the server still reads "p2".
    db->PatchDocument(part, { "size" }, c.OnDoc(), c.OnError());
    ASSERT_TRUE(c.Wait());
    ASSERT_TRUE(c.Errors.isEmpty()) << c.Errors.join(u'|').toStdString();
    ASSERT_TRUE(c.Docs[0]);
    EXPECT_EQ(c.Docs[0]->GetInt64Value("size"), INT64_C(5000000000));
    EXPECT_EQ(c.Docs[0]->GetStringValue("keep"), "p2");
    EXPECT_EQ(c.Ids, QStringList { QStringLiteral("Patch document for ") + part->DocumentName(true) });

    // CreateDocument names a new document itself
    IFirestoreDocumentPtr created = db->CreateDocumentSynchronous({ "created" });
    ASSERT_TRUE(created);
    // The collection name plus a generated id gives a path of two parts.
    EXPECT_EQ(created->DocumentPathWithinDatabase().size(), 2);

    const TFirestoreReadTransaction tx = db->BeginReadTransactionSynchronous();
    EXPECT_FALSE(tx.isEmpty());
    TFirestoreReadTransaction asyncTx;
    db->BeginReadTransaction(
        [&](const TFirestoreReadTransaction& t) {
            HL_EXPECT_ON_GUI_THREAD();
            asyncTx = t;
            ++c.Calls;
        },
        c.OnError());
    // c.Calls is already 1 after the patch, so the read-transaction callback brings it to 2.
    ASSERT_TRUE(c.Wait(2));
    EXPECT_FALSE(asyncTx.isEmpty());
    // Set by the requests made above, so it has moved off zero.
    EXPECT_GT(db->GetTimeStampOfLastAccess(), 0);
}
