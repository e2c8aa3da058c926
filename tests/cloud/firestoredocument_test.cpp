// The document model: parsing of documents and of get and query answers,
// field look-up, strict and default accessors, arrays and maps, changes.
#include "cloud/firestoredocument.h"

#include <gtest/gtest.h>

#include <QTimeZone>

using namespace hl;

namespace {

// Resource-name prefix for project p and the default database, used to build and compare full
// names.
const QString kBase = QStringLiteral("projects/p/databases/(default)/documents");

// Parses a literal into a JSON node; the short name keeps the many inline documents readable.
TJsonNode J(const char* text) { return TJsonNode::Parse(QByteArray(text)); }

// Wraps the given fields object into a document named c/d under kBase, so the accessor tests only
// need to list fields.
std::shared_ptr<TFirestoreDocument> Doc(const char* fieldsJson)
{
    TJsonNode obj = TJsonNode::MakeObject();
    obj.Add("name", TJsonNode::MakeString(kBase + "/c/d"));
    obj.Add("fields", J(fieldsJson));
    return TFirestoreDocument::CreateFromJSONObj(obj);
}

// Builds an expected TDateTime from UTC parts through FSQDateTimeToTDateTime, so comparisons do
// not depend on the local zone.
TDateTime Utc(int y, int mo, int d, int h, int mi, int s, int ms = 0)
{
    return FSQDateTimeToTDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC));
}

template <class F> QString ErrorOf(F&& f)
{
    try {
        f();
    } catch (const EFirestoreDocument& e) {
        return e.Message();
    } catch (const EJSONReader&) {
        return QStringLiteral("<reader>");
    }
    return QStringLiteral("<none>");
}

} // namespace

TEST(FirestoreDocument, ParsingRejectsIncompleteDocuments)
{
    // A document needs at least two members, and a name alone is too few.
    EXPECT_EQ(
        ErrorOf([] { TFirestoreDocument::CreateFromJSONObj(J(R"({"name":"projects/p/databases/d/documents/c/d"})")); }),
        "Invalid document - node count less 2");
    // Two members without "name" fail on the missing name.
    EXPECT_EQ(
        ErrorOf([] { TFirestoreDocument::CreateFromJSONObj(J(R"({"fields":{},"x":1})")); }), "JSON field name missing");
    // Fields are checked in order and reported by zero-based index: b, the second field, is a bare
    // number instead of a type-value object.
    EXPECT_EQ(ErrorOf([] {
        TFirestoreDocument::CreateFromJSONObj(J(R"({"name":"n","fields":{"a":{"nullValue":null},"b":3}})"));
    }),
        "Field 1 is not a JSON object as expected");
    // A JSON array is not a document and gets the same message as an object with a single member.
    EXPECT_EQ(
        ErrorOf([] { TFirestoreDocument::CreateFromJSONObj(J("[1,2]")); }), "Invalid document - node count less 2");
}

TEST(FirestoreDocument, NamesAndPaths)
{
    auto d = TFirestoreDocument::CreateFromJSONObj(
        J(R"({"name":"projects/p/databases/(default)/documents/c/d","fields":{}})"));
    // An empty fields object is valid and gives zero fields.
    EXPECT_EQ(d->CountFields(), 0);
    // false gives only the last path element, and true the full resource name.
    EXPECT_EQ(d->DocumentName(false), "d");
    EXPECT_EQ(d->DocumentName(true), kBase + "/c/d");
    EXPECT_EQ(d->DocumentPathWithinDatabase(), (QStringList { "c", "d" }));
    // The full path has seven elements: projects, p, databases, (default), documents, c and d.
    EXPECT_EQ(d->DocumentFullPath().size(), 7);

    // A name too short to contain the documents part still parses, but asking for the path within
    // the database throws.
    auto bad = TFirestoreDocument::CreateFromJSONObj(J(R"({"name":"projects/p/databases","fields":{}})"));
    EXPECT_EQ(ErrorOf([&] { bad->DocumentPathWithinDatabase(); }),
        "Invalid document path \"projects/p/databases\", expected \"projects/*/database/*/documents\"");

    // the resource name carries the elements as they are; only URLs encode them
    EXPECT_EQ(TFirestoreDocument::GetDocFullPath(QStringList { "a b", "c/d" }, "p", "(default)"), kBase + "/a b/c/d");
    // This overload takes project, database and elements in a different order and returns the
    // split path instead of a joined string.
    EXPECT_EQ(TFirestoreDocument::GetDocFullPath("p", "db", QStringList { "a b" }),
        (QStringList { "projects", "p", "databases", "db", "documents", "a b" }));
    // A cursor document is named CursorDoc directly under the documents root of the project.
    auto cursor = TFirestoreDocument::CreateCursor("p");
    EXPECT_EQ(cursor->DocumentName(true), kBase + "/CursorDoc");
}

TEST(FirestoreDocument, TimesOfTheServiceWithAnyFractionDigits)
{
    // Fractions of one to nine digits are accepted. Digits past milliseconds are cut off, not
    // rounded, so .123456 and .123456789 both give 123 ms. An offset is subtracted, so
    // 04:04:05.5+01:00 equals 03:04:05.5 UTC.
    struct Case {
        const char* text;
        TDateTime expected;
    } cases[] = {
        { "2024-01-02T03:04:05Z", Utc(2024, 1, 2, 3, 4, 5) },
        { "2024-01-02T03:04:05.1Z", Utc(2024, 1, 2, 3, 4, 5, 100) },
        { "2024-01-02T03:04:05.123Z", Utc(2024, 1, 2, 3, 4, 5, 123) },
        { "2024-01-02T03:04:05.123456Z", Utc(2024, 1, 2, 3, 4, 5, 123) },
        { "2024-01-02T03:04:05.123456789Z", Utc(2024, 1, 2, 3, 4, 5, 123) },
        { "2024-01-02T04:04:05.5+01:00", Utc(2024, 1, 2, 3, 4, 5, 500) },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TJsonNode obj = J(R"({"name":"projects/p/databases/d/documents/c/d"})");
        obj.Add("createTime", TJsonNode::MakeString(c.text));
        // An unparsable updateTime does not fail the document; it reads back as 0.
        obj.Add("updateTime", TJsonNode::MakeString("not a time"));
        auto d = TFirestoreDocument::CreateFromJSONObj(obj);
        // With tzUTC the stored instant comes back unchanged.
        EXPECT_NEAR(d->CreateTime(tzUTC), c.expected, 1e-9);
        EXPECT_EQ(d->UpdateTime(tzUTC), 0);
    }
    // local time under the pinned zone (Europe/Berlin, winter: UTC+1)
    auto d = TFirestoreDocument::CreateFromJSONObj(J(
        R"({"name":"n","createTime":"2024-01-02T03:04:05Z","fields":{"Updated":{"timestampValue":"2024-07-01T10:00:00.000Z"}}})"));
    // With tzLocalTime the zone's offset is added, so 03:04:05 UTC reads as 04:04:05.
    EXPECT_NEAR(d->CreateTime(tzLocalTime), Utc(2024, 1, 2, 4, 4, 5), 1e-9);
    // Field names match without regard to ASCII case, so "updated" finds "Updated"; the July
    // timestamp read in local time comes out two hours later.
    EXPECT_NEAR(d->GetTimeStampValue("updated", tzUTC), Utc(2024, 7, 1, 10, 0, 0), 1e-9);
    EXPECT_NEAR(d->GetTimeStampValue("UPDATED", tzLocalTime), Utc(2024, 7, 1, 12, 0, 0), 1e-9);
    // The Def accessor returns the default for a missing field instead of throwing.
    EXPECT_EQ(d->GetTimeStampValueDef("missing", 7.5, tzLocalTime), 7.5);
}

TEST(FirestoreDocument, FieldLookupIgnoresOnlyAsciiCase)
{
    // Three fields: one whose name holds a non-ASCII letter, plus "Name" and "name", which differ
    // only in case.
    auto d = Doc(R"({"Stra\u00dfe":{"stringValue":"x"},"Name":{"stringValue":"y"},"name":{"stringValue":"z"}})");
    EXPECT_EQ(d->GetStringValue("NAME"), "y"); // first match wins
    // Upper-casing only the ASCII letters of the first name still finds it at index 0, because the
    // non-ASCII letter stays byte-for-byte the same.
    EXPECT_EQ(d->IndexOfField(QString::fromUtf8("STRA\xc3\x9f"
                                                "E")),
        0);
    // Spelling the non-ASCII letter with ASCII letters does not match.
    EXPECT_EQ(d->IndexOfField(QString::fromUtf8("Strasse")), -1);
    EXPECT_EQ(d->IndexOfField(QString::fromUtf8("\xc3\x84")), -1);
    // The comparison folds case only for ASCII, so these two different non-ASCII strings stay
    // unequal.
    EXPECT_FALSE(SameTextASCII(QString::fromUtf8("\xc3\xa4"), QString::fromUtf8("\xc3\x84")));
    // AllFields keeps the stored order and spelling, including both case variants.
    EXPECT_EQ(d->AllFields(),
        (QStringList { QString::fromUtf8("Stra\xc3\x9f"
                                         "e"),
            "Name", "name" }));
}

TEST(FirestoreDocument, StrictAndDefaultAccessors)
{
    // Integers arrive either as a string or as a JSON number; "big" needs 64 bits and "bad" is not
    // a number.
    auto d = Doc(R"({"s":{"stringValue":"txt"},"i":{"integerValue":"42"},"n":{"integerValue":42},
        "big":{"integerValue":"9007199254740993"},"f":{"doubleValue":2.5},"b":{"booleanValue":true},
        "r":{"referenceValue":"projects\\/p\\/x"},"y":{"bytesValue":"AAEC/w=="},"bad":{"integerValue":"4x"}})");
    EXPECT_EQ(d->GetIntegerValue("i"), 42);
    EXPECT_EQ(d->GetIntegerValue("n"), 42);
    // GetInt64Value reads big exactly, while the narrower GetIntegerValue throws because the value
    // does not fit.
    EXPECT_EQ(d->GetInt64Value("big"), INT64_C(9007199254740993));
    EXPECT_THROW(d->GetIntegerValue("big"), EJSONReader);
    // Def accessors return the default on overflow, on a field of another kind and on unparsable
    // text.
    EXPECT_EQ(d->GetIntegerValueDef("big", -1), -1);
    EXPECT_EQ(d->GetIntegerValueDef("s", 7), 7);
    EXPECT_EQ(d->GetIntegerValueDef("bad", 7), 7);
    EXPECT_EQ(d->GetStringValue("s"), "txt");
    EXPECT_EQ(d->GetStringValueDef("i", "def"), "def");
    EXPECT_EQ(d->GetDoubleValue("f"), 2.5);
    EXPECT_EQ(d->GetDoubleValueDef("s", 1.25), 1.25);
    EXPECT_TRUE(d->GetBoolValue("b"));
    EXPECT_FALSE(d->GetBoolValueDef("s", false));
    // The escaped slashes of the reference come back as plain slashes.
    EXPECT_EQ(d->GetReference("r"), "projects/p/x");
    EXPECT_EQ(d->GetReferenceDef("zz", "def"), "def");
    // The base64 bytes value decodes to exactly the four raw bytes, including the zero and 0xff.
    EXPECT_EQ(d->GetBytes("y"), QByteArray("\x00\x01\x02\xff", 4));

    // Strict accessors throw EFirestoreDocument naming the missing field, while a field of the
    // wrong kind raises EJSONReader instead.
    EXPECT_EQ(ErrorOf([&] { d->GetStringValue("missing"); }), "Field missing not found");
    EXPECT_EQ(ErrorOf([&] { d->GetInt64Value("missing"); }), "Field missing not found");
    EXPECT_EQ(ErrorOf([&] { d->GetBytes("missing"); }), "Field missing not found");
    EXPECT_EQ(ErrorOf([&] { d->GetStringValue("i"); }), "<reader>");
    EXPECT_EQ(ErrorOf([&] { d->GetBoolValue("s"); }), "<reader>");
    EXPECT_EQ(ErrorOf([&] { d->GetTimeStampValue("s"); }), "<reader>");
}

TEST(FirestoreDocument, FieldKindsAndIndexBounds)
{
    // Fields at indexes 0 to 5: null, an empty map, an empty value object, one with two type keys,
    // an unknown type key and a type key spelled in capitals.
    auto d = Doc(R"({"a":{"nullValue":null},"b":{"mapValue":{}},"c":{},"d":{"stringValue":"x","integerValue":1},
        "e":{"strangeValue":1},"f":{"GEOPOINTVALUE":{"latitude":1,"longitude":2}}})");
    EXPECT_EQ(d->FieldType(0), fftNull);
    EXPECT_EQ(d->FieldType(1), fftMap);
    // Maps count as composite, geo points do not.
    EXPECT_TRUE(TFirestoreDocument::IsCompositeType(d->FieldType(1)));
    EXPECT_FALSE(TFirestoreDocument::IsCompositeType(fftGeoPoint));
    // FieldTypeByName ignores ASCII case in the field name, and the capitalised type key is still
    // read as a geo point.
    EXPECT_EQ(d->FieldTypeByName("F"), fftGeoPoint);
    // A value object needs exactly one type key; none (c) and two (d) are both rejected.
    EXPECT_EQ(ErrorOf([&] { d->FieldType(2); }), "Field does not contain type-value pair");
    EXPECT_EQ(ErrorOf([&] { d->FieldType(3); }), "Field does not contain type-value pair");
    EXPECT_EQ(ErrorOf([&] { d->FieldType(4); }), "Unknown field type strangeValue");
    // -1 and 6 lie just outside the six fields, and each index accessor checks both ends.
    for (int bad : { -1, 6 }) {
        SCOPED_TRACE(bad);
        EXPECT_EQ(ErrorOf([&] { d->GetValue(bad); }), "Index out of bound for field list");
        EXPECT_EQ(ErrorOf([&] { d->FieldType(bad); }), "Index out of bound for field list");
        EXPECT_EQ(ErrorOf([&] { d->FieldName(bad); }), "Index out of bound for field list");
        EXPECT_EQ(ErrorOf([&] { d->FieldValue(bad); }), "Index out of bound for field list");
    }
    // The value of a null field is a JSON null node.
    EXPECT_TRUE(d->GetValue(0).IsNull());
    EXPECT_EQ(d->FieldName(5), "f");
}

TEST(FirestoreDocument, GeoPointWithACoordinateOfZeroLeftOut)
{
    // g lacks latitude and h lacks both coordinates; the missing coordinates read as 0.
    auto d = Doc(R"({"g":{"geoPointValue":{"longitude":12.5}},"h":{"geoPointValue":{}},"s":{"stringValue":"x"}})");
    EXPECT_EQ(d->GetGeoPoint("g").Latitude, 0);
    EXPECT_EQ(d->GetGeoPoint("g").Longitude, 12.5);
    EXPECT_EQ(d->GetGeoPoint("h").Latitude, 0);
    // A missing field or a non-geo field throws EJSONReader here, while other strict accessors
    // report a missing field with EFirestoreDocument.
    EXPECT_THROW(d->GetGeoPoint("missing"), EJSONReader);
    EXPECT_THROW(d->GetGeoPoint("s"), EJSONReader);
}

TEST(FirestoreDocument, ArrayAccessors)
{
    // Field a mixes string, integer and map items; e has no values member; bad1 holds a bare
    // number and bad2 an empty object.
    auto d = Doc(
        R"({"a":{"arrayValue":{"values":[{"stringValue":"x"},{"integerValue":"2"},{"mapValue":{"fields":{"k":{"booleanValue":true}}}}]}},
        "s":{"arrayValue":{"values":[{"stringValue":"p"},{"stringValue":"q"}]}},
        "m":{"arrayValue":{"values":[{"mapValue":{"fields":{"k":{"nullValue":null}}}}]}},
        "e":{"arrayValue":{}},"bad1":{"arrayValue":{"values":[3]}},"bad2":{"arrayValue":{"values":[{}]}},
        "nota":{"stringValue":"x"}})");
    // An array without values and a missing field both count as size 0 rather than raising an
    // error.
    EXPECT_EQ(d->GetArraySize("a"), 3);
    EXPECT_EQ(d->GetArraySize("e"), 0);
    EXPECT_EQ(d->GetArraySize("missing"), 0);
    EXPECT_TRUE(d->GetArrayValues("missing").empty());
    EXPECT_EQ(d->GetArrayType("a", 1), fftInteger);
    EXPECT_EQ(d->GetArrayType("a", 2), fftMap);
    // GetArrayItem returns the type-value pair of an item, whose name is the type key.
    EXPECT_EQ(d->GetArrayItem("a", 0).Name, "stringValue");
    EXPECT_EQ(d->GetArrayValue("a", 1).AsInt64(), 2);
    EXPECT_EQ(d->GetArrayStringValues("s"), (QStringList { "p", "q" }));
    ASSERT_EQ(d->GetArrayMapValues("m").size(), 1u);
    // GetArrayMapValues yields the fields object of each map item; here its first name is k.
    EXPECT_EQ(d->GetArrayMapValues("m")[0]->NameAt(0), "k");

    // The index is checked at both ends against the item count, which is 3 here.
    EXPECT_EQ(ErrorOf([&] { d->GetArrayValue("a", -1); }), "Array index out of bound for array field");
    EXPECT_EQ(ErrorOf([&] { d->GetArrayValue("a", 3); }), "Array index out of bound for array field");
    // For an array without values, GetArrayValue reports the field as not found instead of an
    // index error.
    EXPECT_EQ(ErrorOf([&] { d->GetArrayValue("e", 0); }), "Field e not found");
    // Items are checked in order, and the message names the first bad item by index.
    EXPECT_EQ(ErrorOf([&] { d->GetArrayValues("bad1"); }), "Arrayfield[0] does not contain a JSONObject");
    EXPECT_EQ(ErrorOf([&] { d->GetArrayValues("bad2"); }), "Arrayfield[0] does not contain type-value pair");
    EXPECT_EQ(ErrorOf([&] { d->GetArrayMapValues("s"); }), "Arrayfield[0] does not contain a map");
    // String extraction accepts the string at index 0 and fails at index 1, the integer item.
    EXPECT_EQ(ErrorOf([&] { d->GetArrayStringValues("a"); }), "Arrayfield[1] does not contain a string");
    // GetArraySize on a non-array field throws from the reader, while a missing field gives 0.
    EXPECT_EQ(ErrorOf([&] { d->GetArraySize("nota"); }), "<reader>");
}

TEST(FirestoreDocument, MapAccessors)
{
    // m has two sub-fields, e is a map without fields, and n has a null mapValue.
    auto d = Doc(R"({"m":{"mapValue":{"fields":{"One":{"integerValue":"1"},"two":{"stringValue":"2"}}}},
        "e":{"mapValue":{}},"n":{"mapValue":null}})");
    EXPECT_EQ(d->GetMapSize("m"), 2);
    EXPECT_EQ(d->GetMapSize("e"), 0);
    EXPECT_EQ(d->GetMapSize("missing"), 0);
    // Indexes follow the stored order: 0 is One and 1 is two.
    EXPECT_EQ(d->GetMapType("m", 1), fftString);
    EXPECT_EQ(d->GetMapSubFieldName("m", 0), "One");
    EXPECT_EQ(d->GetMapValue("m", 0).Get("integerValue").AsInt64(), 1);
    // Lookup by sub-field name returns a pointer, which is null when either the name or the field
    // is missing.
    ASSERT_NE(d->GetMapValue("m", QStringLiteral("One")), nullptr);
    EXPECT_EQ(d->GetMapValue("m", QStringLiteral("one")), nullptr); // sub-field names are exact
    EXPECT_EQ(d->GetMapValue("missing", QStringLiteral("One")), nullptr);
    EXPECT_EQ(d->GetMapValues("m").size(), 2u);
    EXPECT_TRUE(d->GetMapValues("missing").empty());

    // Index 2 is one past the two sub-fields.
    EXPECT_EQ(ErrorOf([&] { d->GetMapValue("m", 2); }), "Map index out of bound for array field");
    // Typed accessors treat an empty map like a missing field, while GetMapSubFieldName reports it
    // as not being a map field.
    EXPECT_EQ(ErrorOf([&] { d->GetMapType("e", 0); }), "Field e not found");
    EXPECT_EQ(ErrorOf([&] { d->GetMapSubFieldName("missing", 0); }), "Field missing not found");
    EXPECT_EQ(ErrorOf([&] { d->GetMapSubFieldName("e", 0); }), "Field e is not a map field");
    // A null mapValue is likewise not a map field.
    EXPECT_EQ(ErrorOf([&] { d->GetMapSubFieldName("n", 0); }), "Field n is not a map field");
    EXPECT_EQ(ErrorOf([&] { d->GetMapSubFieldName("m", -1); }), "Map index out of bound for array field");
}

TEST(FirestoreDocument, AddingTheSameFieldTwiceKeepsOneAtTheFirstPosition)
{
    // A new local document named c/d in project p has no fields member until a field is added.
    TFirestoreDocument d(QStringList { "c", "d" }, "p");
    EXPECT_EQ(d.AsJSON().ToJson(), ("{\"name\":\"" + kBase + "/c/d\"}").toLatin1());
    d.AddOrUpdateField("a", J(R"({"integerValue":1})"));
    d.AddOrUpdateField(TJsonPair { "b", J(R"({"stringValue":"x"})") });
    // Updating a name that is already present replaces its value in place, so the order stays a,
    // b.
    d.AddOrUpdateField("a", J(R"({"integerValue":2})"));
    EXPECT_EQ(d.AllFields(), (QStringList { "a", "b" }));
    EXPECT_EQ(d.GetIntegerValue("a"), 2);
    // The JSON view stays in step with the field list and holds one member per name.
    EXPECT_EQ(d.AsJSON().Get("fields").Count(), 2);
    EXPECT_EQ(d.AsJSON().Get("fields").Get("a").Get("integerValue").AsInt64(), 2);

    // a name that differs only in letter case replaces the stored member
    d.AddOrUpdateField("A", J(R"({"integerValue":3})"));
    // The count stays at 2 and the new spelling A is stored at index 0.
    EXPECT_EQ(d.CountFields(), 2);
    EXPECT_EQ(d.FieldName(0), "A");
    const TJsonNode& fields = d.AsJSON().Get("fields");
    EXPECT_EQ(fields.Count(), 2);
    EXPECT_EQ(fields.Find("a"), nullptr);
    EXPECT_EQ(fields.Get("A").Get("integerValue").AsInt64(), 3);

    // A value that is not a type-value object is rejected and leaves the field list as it was.
    EXPECT_THROW(d.AddOrUpdateField("c", TJsonNode::MakeInt(1)), EFirestoreDocument);
    EXPECT_EQ(d.CountFields(), 2);
}

TEST(FirestoreDocument, CloneIsIndependent)
{
    TFirestoreDocument d(QStringList { "c", "d" }, "p");
    auto empty = d.Clone(); // a local document without fields can be copied
    EXPECT_EQ(empty->CountFields(), 0);
    d.AddOrUpdateField("a", J(R"({"integerValue":1})"));
    // The copy holds its own fields, so it keeps the value 1 after d changes while keeping the
    // same name.
    auto copy = d.Clone();
    d.AddOrUpdateField("a", J(R"({"integerValue":2})"));
    EXPECT_EQ(copy->GetIntegerValue("a"), 1);
    EXPECT_EQ(copy->DocumentName(true), d.DocumentName(true));
}

TEST(FirestoreDocuments, GetAnswers)
{
    // An empty answer yields no documents and no further pages; the second argument is the server
    // time stamp.
    auto none = TFirestoreDocuments::CreateFromJSONDocumentsObj(J("{}"), 0);
    EXPECT_EQ(none->Count(), 0);
    EXPECT_FALSE(none->MorePagesToLoad());

    auto two = TFirestoreDocuments::CreateFromJSONDocumentsObj(
        J(R"({"documents":[{"name":"n/1","fields":{}},{"name":"n/2","fields":{}}],"nextPageToken":"tok"})"),
        Utc(2024, 1, 1, 12, 0, 0));
    EXPECT_EQ(two->Count(), 2);
    EXPECT_TRUE(two->MorePagesToLoad());
    EXPECT_EQ(two->PageToken(), "tok");
    // The server time is kept as given and read back in local time, one hour later.
    EXPECT_NEAR(two->ServerTimeStamp(tzLocalTime), Utc(2024, 1, 1, 13, 0, 0), 1e-9);
    TQueryParams q;
    two->AddPageTokenToNextQuery(q);
    EXPECT_EQ(q.value("pageToken"), QStringList { "tok" });
    // The document index is checked just like field indexes, but with its own message.
    EXPECT_EQ(ErrorOf([&] { two->Document(2); }), "Index out of bound for document list");

    // Adding a page without a token appends its documents and turns MorePagesToLoad false.
    two->AddFromJSONDocumentsObj(J(R"({"documents":[{"name":"n/3","fields":{}}]})"), 0);
    EXPECT_EQ(two->Count(), 3);
    EXPECT_FALSE(two->MorePagesToLoad());
    QStringList names;
    // The collection supports range-for over shared document pointers, in stored order.
    for (const IFirestoreDocumentPtr& doc : *two)
        names << doc->DocumentName(false);
    EXPECT_EQ(names, (QStringList { "1", "2", "3" }));
    // The enumerator starts before the first document; after the last one MoveNext returns false
    // and Current is null, and Reset starts over.
    TFirestoreDocsEnumerator en(*two);
    int n = 0;
    while (en.MoveNext())
        ++n;
    EXPECT_EQ(n, 3);
    EXPECT_EQ(en.Current(), nullptr);
    en.Reset();
    ASSERT_TRUE(en.MoveNext());
    EXPECT_EQ(en.Current()->DocumentName(false), "1");

    // An object that is itself a document, not a documents list, is taken as a single-document
    // answer.
    auto single = TFirestoreDocuments::CreateFromJSONDocumentsObj(J(R"({"name":"n/x","fields":{}})"), 0);
    ASSERT_EQ(single->Count(), 1);
    EXPECT_EQ(single->Document(0)->DocumentName(false), "x");

    // A documents member that is not an array is rejected, with the node's text in the message.
    EXPECT_EQ(ErrorOf([] { TFirestoreDocuments::CreateFromJSONDocumentsObj(J(R"({"documents":{"a":1}})"), 0); }),
        R"(Invalid document - not an array: {"documents":{"a":1}})");
}

TEST(FirestoreDocuments, QueryAnswers)
{
    // An element holding only a read time adds no document.
    EXPECT_EQ(TFirestoreDocuments::CreateFromJSONArr(J(R"([{"readTime":"2024-01-01T00:00:00Z"}])"), 0)->Count(), 0);
    auto two = TFirestoreDocuments::CreateFromJSONArr(
        J(R"([{"document":{"name":"n/1","fields":{}},"readTime":"x"},{"document":{"name":"n/2","fields":{}}}])"), 0);
    EXPECT_EQ(two->Count(), 2);
    // a closing element without a document keeps what came before it
    auto kept = TFirestoreDocuments::CreateFromJSONArr(
        J(R"([{"document":{"name":"n/1","fields":{}}},{"readTime":"x","skippedResults":3},{"done":true}])"), 0);
    EXPECT_EQ(kept->Count(), 1);
    // skippedResults is recorded from a later element even though that element carries no
    // document.
    EXPECT_EQ(kept->SkippedResults(), 3);

    // An empty array is rejected, unlike a non-empty array with no documents.
    EXPECT_EQ(
        ErrorOf([] { TFirestoreDocuments::CreateFromJSONArr(J("[]"), 0); }), "Invalid document - not one node only");
    // Unknown keys in an element are rejected and named in the message.
    EXPECT_EQ(ErrorOf([] { TFirestoreDocuments::CreateFromJSONArr(J(R"([{"foo":1}])"), 0); }),
        "Invalid document node: \"foo\"");
    // document must be an object, and the message shows the whole element.
    EXPECT_EQ(ErrorOf([] { TFirestoreDocuments::CreateFromJSONArr(J(R"([{"document":3}])"), 0); }),
        R"(Invalid document node: not an object: {"document":3})");
}

TEST(FirestoreDocument, EveryFieldKindSurvivesTextRoundTrip)
{
    // Each field kind is added once, in the order of the kinds list below.
    TFirestoreDocument d(QStringList { "c", "d" }, "p");
    d.AddOrUpdateField("null", J(R"({"nullValue":null})"));
    d.AddOrUpdateField("bool", J(R"({"booleanValue":false})"));
    // integerValue holds the smallest 64-bit value, which must survive conversion to text and
    // back.
    d.AddOrUpdateField("int", J(R"({"integerValue":-9223372036854775808})"));
    d.AddOrUpdateField("dbl", J(R"({"doubleValue":-1.5e-7})"));
    d.AddOrUpdateField("ts", J(R"({"timestampValue":"2024-02-29T23:59:59.999Z"})"));
    // The string includes a four-byte UTF-8 sequence to check that encoding works both ways.
    d.AddOrUpdateField("str", TJsonNode::Parse(QString::fromUtf8("{\"stringValue\":\"\xc3\xa4\xf0\x9f\x98\x80\"}")));
    d.AddOrUpdateField("bytes", J(R"({"bytesValue":"AP8="})"));
    d.AddOrUpdateField("ref", J(R"({"referenceValue":"projects/p/databases/(default)/documents/c/e"})"));
    d.AddOrUpdateField("geo", J(R"({"geoPointValue":{"latitude":-33.5,"longitude":151.25}})"));
    d.AddOrUpdateField("arr", J(R"({"arrayValue":{"values":[{"integerValue":1},{"stringValue":"x"}]}})"));
    d.AddOrUpdateField("map", J(R"({"mapValue":{"fields":{"k":{"booleanValue":true}}}})"));

    // The document is written to text and parsed again, so every kind must survive both writing
    // and reading.
    auto back = TFirestoreDocument::CreateFromJSONObj(TJsonNode::Parse(d.AsJSON().ToJson()));
    EXPECT_EQ(back->AllFields(), d.AllFields());
    const TFirestoreFieldType kinds[] = { fftNull, fftBoolean, fftInteger, fftDouble, fftTimeStamp, fftString, fftBytes,
        fftReference, fftGeoPoint, fftArray, fftMap };
    // Field kinds come back in insertion order.
    for (int i = 0; i < back->CountFields(); ++i)
        EXPECT_EQ(back->FieldType(i), kinds[i]) << i;
    EXPECT_FALSE(back->GetBoolValue("bool"));
    EXPECT_EQ(back->GetInt64Value("int"), std::numeric_limits<std::int64_t>::min());
    EXPECT_EQ(back->GetDoubleValue("dbl"), -1.5e-7);
    EXPECT_NEAR(back->GetTimeStampValue("ts"), Utc(2024, 2, 29, 23, 59, 59, 999), 1e-9);
    EXPECT_EQ(back->GetStringValue("str"), QString::fromUtf8("\xc3\xa4\xf0\x9f\x98\x80"));
    EXPECT_EQ(back->GetBytes("bytes"), QByteArray("\x00\xff", 2));
    EXPECT_EQ(back->GetReference("ref"), kBase + "/c/e");
    EXPECT_EQ(back->GetGeoPoint("geo").Latitude, -33.5);
    EXPECT_EQ(back->GetArrayType("arr", 1), fftString);
    EXPECT_TRUE(back->GetMapValue("map", QStringLiteral("k"))->Get("booleanValue").AsBool());
}
