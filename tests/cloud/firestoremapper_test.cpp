// The object mapper: each value kind saved and loaded, the options, the
// default suppression, and the error texts.
#include "cloud/firestoredocument.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

namespace mt {
// Ordinals run from clRed = 0 to clBlack = 4; the tests read them on the wire, so clYellow is
// written as 3 and the set { clRed, clBlue } as "0,2".
enum TColor { clRed, clGreen, clBlue, clYellow, clBlack };
}
// Gives the names in ordinal order for omSaveEnumAsString. On load, names are matched ignoring
// case ("CLBLUE" gives clBlue), and an unknown name gives clRed, the ordinal 0.
HL_OTD_ENUM(mt::TColor, "clRed", "clGreen", "clBlue", "clYellow", "clBlack")

using namespace hl;
using mt::TColor;

namespace {

const QString kProject = QStringLiteral("p");

// A plain record, mapped through its static OTDRecordInfo rather than a class table. Its entries
// keep their declared names even under omEliminateFieldPrefixF, and on load they are found
// ignoring case ("x" fills X).
struct TPoint {
    int X = 0;
    QString Label;
    std::vector<int> Tags;
    static const TOTDRecordInfo& OTDRecordInfo()
    {
        // Built once on first call and returned by reference; the order of the entries is the
        // order of the map entries the record is compared against.
        static const TOTDRecordInfo info { "TPoint",
            { OTDField<&TPoint::X>("X"), OTDField<&TPoint::Label>("Label"), OTDField<&TPoint::Tags>("Tags") } };
        return info;
    }
};

struct TBox {
    TPoint Corner;
    double Width = 0;
    static const TOTDRecordInfo& OTDRecordInfo()
    {
        static const TOTDRecordInfo info { "TBox",
            { OTDField<&TBox::Corner>("Corner"), OTDField<&TBox::Width>("Width") } };
        return info;
    }
};

// Holds one member of each value kind the mapper handles, plus two that are no data. Each instance
// is the document with path { "c", "all" } in project kProject.
class TAllKinds : public TFirestoreDocument {
public:
    TAllKinds()
        : TFirestoreDocument(QStringList { "c", "all" }, kProject)
    {
    }

    // The leading F is dropped under omEliminateFieldPrefixF, and on load the value must fit a
    // 32-bit int or the document is refused.
    int FCount = 0;
    std::int64_t Big = 0;
    TColor Color = mt::clRed;
    bool Flag = false;
    double Ratio = 0;
    // Mapped with OTDDateTimeField so it travels as a UTC timestamp text and comes back as local
    // time, not as a plain double.
    TDateTime When = 0;
    // Written as one text of comma-separated ordinals, or of names under omSaveEnumAsString.
    TEnumSet<TColor> Colors;
    QChar Initial;
    char Grade = 0;
    // The lower-case f counts as the prefix too: under omEliminateFieldPrefixF this member is
    // stored as "name".
    QString fname;
    std::string Ansi;
    // A fixed-size array: always written with all six elements, even when all are zero, and a
    // received array of another length is refused.
    std::array<int, 6> PI {};
    std::vector<QString> Words;
    std::vector<TDateTime> Times;
    TPoint Point;
    std::vector<TPoint> Points;
    // Written flat, row after row, as four values; loading { 1, 2, 3, 4 } puts 3 into Grid[1][0].
    std::array<std::array<int, 2>, 2> Grid {};
    std::function<void()> Callback; // not data: skipped
    void* Raw = nullptr; // not data: skipped

    // Lets the tests reach the protected member without making it public.
    QString& SecretRef() { return Secret; }

protected:
    // Mapped with mvProtected, so omSupressSaveProtectedFields leaves it out on save and on load,
    // and omSupressSavePublicFields leaves only it.
    QString Secret;

public:
    // The base document calls this to find which members to map; each mapped class overrides it
    // with its own table.
    const TOTDClassInfo* MapperClassInfo() const override { return &ClassInfo(); }
    static const TOTDClassInfo& ClassInfo()
    {
        // No mapped base (nullptr). Saved fields come out in this table's order, which the
        // expected AllFields() lists below depend on.
        static const TOTDClassInfo info { "TAllKinds", nullptr,
            {
                OTDField<&TAllKinds::Secret>("Secret", mvProtected),
                OTDField<&TAllKinds::FCount>("FCount"),
                OTDField<&TAllKinds::Big>("Big"),
                OTDField<&TAllKinds::Color>("Color"),
                OTDField<&TAllKinds::Flag>("Flag"),
                OTDField<&TAllKinds::Ratio>("Ratio"),
                OTDDateTimeField<&TAllKinds::When>("When"),
                OTDField<&TAllKinds::Colors>("Colors"),
                OTDField<&TAllKinds::Initial>("Initial"),
                OTDField<&TAllKinds::Grade>("Grade"),
                OTDField<&TAllKinds::fname>("fname"),
                OTDField<&TAllKinds::Ansi>("Ansi"),
                OTDField<&TAllKinds::PI>("PI"),
                OTDField<&TAllKinds::Words>("Words"),
                OTDDateTimeField<&TAllKinds::Times>("Times"),
                OTDField<&TAllKinds::Point>("Point"),
                OTDField<&TAllKinds::Points>("Points"),
                OTDField<&TAllKinds::Grid>("Grid"),
                OTDField<&TAllKinds::Callback>("Callback"),
                OTDField<&TAllKinds::Raw>("Raw"),
            } };
        return info;
    }
};

// A derived mapped class: its own members and those of its mapped base.
class TDerived : public TAllKinds {
public:
    int Extra = 0;
    const TOTDClassInfo* MapperClassInfo() const override { return &ClassInfo(); }
    static const TOTDClassInfo& ClassInfo()
    {
        // The base table pointer chains in every TAllKinds member, so one save or load covers both
        // levels.
        static const TOTDClassInfo info { "TDerived", &TAllKinds::ClassInfo(),
            { OTDField<&TDerived::Extra>("Extra") } };
        return info;
    }
};

// Six counters and a size, written with default suppression.
class TCounters : public TFirestoreDocument {
public:
    // Path { "c", "cnt" }; its default instance has every counter at zero, which is what default
    // suppression tests against.
    TCounters()
        : TFirestoreDocument(QStringList { "c", "cnt" }, kProject)
    {
    }
    QString UID;
    int NoJournal = 0, NoExpenses = 0, NoCost = 0, NoCostGroup = 0, NoPersonal = 0, NoCat = 0;
    // Its name differs from a field "storageSize" only in case, and the mapper treats the two as
    // one field.
    std::int64_t StorageSize = 0;
    const TOTDClassInfo* MapperClassInfo() const override { return &ClassInfo(); }
    static const TOTDClassInfo& ClassInfo()
    {
        static const TOTDClassInfo info { "TCounters", nullptr,
            { OTDField<&TCounters::UID>("UID"), OTDField<&TCounters::NoJournal>("NoJournal"),
                OTDField<&TCounters::NoExpenses>("NoExpenses"), OTDField<&TCounters::NoCost>("NoCost"),
                OTDField<&TCounters::NoCostGroup>("NoCostGroup"), OTDField<&TCounters::NoPersonal>("NoPersonal"),
                OTDField<&TCounters::NoCat>("NoCat"), OTDField<&TCounters::StorageSize>("StorageSize") } };
        return info;
    }
};

// Takes local wall-clock time, so the resulting value depends on the TZ in force when it is
// called.
TDateTime Local(int y, int mo, int d, int h, int mi)
{
    return FSQDateTimeToTDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi)));
}

// Gives every member a non-default value so none is dropped as a default. Big is 2^40, beyond 32
// bits, and Ratio is 0.125, exact in binary so it can be compared with EXPECT_EQ. Words holds an
// empty text, and Points[0] has empty Tags.
TAllKinds Filled()
{
    TAllKinds a;
    a.FCount = -7;
    a.Big = INT64_C(1) << 40;
    a.Color = mt::clYellow;
    a.Flag = true;
    a.Ratio = 0.125;
    a.When = Local(2024, 3, 5, 14, 30);
    a.Colors = { mt::clRed, mt::clBlue };
    // A character outside ASCII, to check it survives the wire form unchanged.
    a.Initial = QChar(0x00e4);
    a.Grade = 'B';
    a.fname = QStringLiteral("n\u00e4me");
    a.Ansi = "ansi";
    a.PI = { 1, 0, 3, 0, 5, 6 };
    a.Words = { QStringLiteral("x"), QStringLiteral("") };
    a.Times = { Local(2024, 1, 1, 0, 0), Local(2024, 7, 1, 12, 0) };
    a.Point = { 3, QStringLiteral("p"), { 1, 2 } };
    a.Points = { { 1, QStringLiteral("a"), {} }, { 2, QStringLiteral("b"), { 9 } } };
    a.Grid = { { { 1, 2 }, { 3, 4 } } };
    a.SecretRef() = QStringLiteral("s");
    return a;
}

// Sets TZ for its lifetime and calls tzset so local-time conversions follow it; the destructor
// puts back the value it read and calls tzset again.
class TzGuard {
public:
    explicit TzGuard(const char* tz)
    {
        const char* old = std::getenv("TZ");
        fOld = old ? old : "";
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    ~TzGuard()
    {
        ::setenv("TZ", fOld.c_str(), 1);
        ::tzset();
    }

private:
    std::string fOld;
};

template <class F> QString ErrorOf(F&& f)
{
    try {
        f();
    } catch (const ECloudError& e) {
        return e.Message();
    } catch (const EJSONReader&) {
        return QStringLiteral("<reader>");
    }
    return QStringLiteral("<none>");
}

} // namespace

// The document is serialised to JSON text, parsed back and then loaded, so the check covers the
// wire form and not only the in-memory fields.
TEST(FirestoreMapper, EveryKindRoundTrips)
{
    TAllKinds a = Filled();
    IFirestoreDocumentPtr sent = a.SaveObjectToDocument({});
    // through the wire form
    auto received = TFirestoreDocument::CreateFromJSONObj(TJsonNode::Parse(sent->AsJSON().ToJson()));
    auto b = TFirestoreDocument::CreateLoaded<TAllKinds>(*received, {});
    EXPECT_EQ(b->FCount, -7);
    EXPECT_EQ(b->Big, INT64_C(1) << 40);
    EXPECT_EQ(b->Color, mt::clYellow);
    EXPECT_TRUE(b->Flag);
    EXPECT_EQ(b->Ratio, 0.125);
    // Date values are compared with a tolerance because they are doubles that went through a UTC
    // text and back.
    EXPECT_NEAR(b->When, a.When, 1e-9);
    EXPECT_TRUE(b->Colors == a.Colors);
    EXPECT_EQ(b->Initial, QChar(0x00e4));
    EXPECT_EQ(b->Grade, 'B');
    EXPECT_EQ(b->fname, a.fname);
    EXPECT_EQ(b->Ansi, "ansi");
    EXPECT_EQ(b->PI, a.PI);
    EXPECT_EQ(b->Words, a.Words);
    ASSERT_EQ(b->Times.size(), 2u);
    EXPECT_NEAR(b->Times[1], a.Times[1], 1e-9);
    EXPECT_EQ(b->Point.X, 3);
    EXPECT_EQ(b->Point.Tags, (std::vector<int> { 1, 2 }));
    ASSERT_EQ(b->Points.size(), 2u);
    EXPECT_EQ(b->Points[1].Label, "b");
    EXPECT_EQ(b->Points[1].Tags, std::vector<int> { 9 });
    EXPECT_EQ(b->Grid, a.Grid);
    EXPECT_EQ(b->SecretRef(), "s");
    EXPECT_EQ(b->DocumentName(true), a.DocumentName(true));

    // the wire form of a few kinds
    EXPECT_EQ(sent->GetValue("Color").ToJson(), QByteArray("3"));
    // Sets go as text even without omSaveEnumAsString: { clRed, clBlue } has ordinals 0 and 2,
    // giving "0,2".
    EXPECT_EQ(sent->GetStringValue("Colors"), "0,2");
    // A bool is mapped like an enumeration, so true goes as ordinal 1; with names it becomes
    // "True" or "False".
    EXPECT_EQ(sent->GetValue("Flag").ToJson(), QByteArray("1"));
    // The 2×2 Grid counts as one flat array of four values.
    EXPECT_EQ(sent->GetArraySize("Grid"), 4);
    EXPECT_EQ(sent->FieldTypeByName("Point"), fftMap);
    EXPECT_EQ(sent->FieldByName("Raw"), nullptr); // pointers and callbacks are no data
    EXPECT_EQ(sent->FieldByName("Callback"), nullptr);
}

// Under omSupressSaveDefVal, only UID differs from its default, so only UID is written. On load, a
// missing field resets its member to the default instead of leaving it alone: NoCat goes from 99
// back to 0.
TEST(FirestoreMapper, DefaultValuesAreLeftOutAndReadBackAsDefaults)
{
    TCounters c;
    c.UID = QStringLiteral("u1");
    IFirestoreDocumentPtr sent = c.SaveObjectToDocument({ omSupressSaveDefVal });
    EXPECT_EQ(sent->AllFields(), QStringList { "UID" });
    TCounters loaded;
    loaded.NoCat = 99;
    loaded.LoadObjectFromDocument(*sent, { omSupressSaveDefVal });
    EXPECT_EQ(loaded.NoCat, 0);
    EXPECT_EQ(loaded.NoJournal, 0);
    EXPECT_EQ(loaded.UID, "u1");

    // without suppression every counter is written
    EXPECT_EQ(c.SaveObjectToDocument({})->CountFields(), 8);

    // zero-valued enumerations, floats and empty texts and sets are left out
    // too; arrays, records and names of enumerations never are
    TAllKinds a;
    // A default TAllKinds: numbers, bools, enumerations, floats, dates, empty texts and empty sets
    // are all dropped.
    IFirestoreDocumentPtr d = a.SaveObjectToDocument({ omSupressSaveDefVal });
    // Char members are kept even when zero, and fixed arrays, records and dynamic arrays are
    // always written. The order follows the class table.
    EXPECT_EQ(d->AllFields(), (QStringList { "Initial", "Grade", "PI", "Words", "Times", "Point", "Points", "Grid" }));
    EXPECT_EQ(d->GetArraySize("PI"), 6);
    // Written as a name, clRed is the text "clRed" and no longer counts as a default, so it is
    // kept.
    EXPECT_TRUE(a.SaveObjectToDocument({ omSupressSaveDefVal, omSaveEnumAsString })->FieldByName("Color"));
}

TEST(FirestoreMapper, DateTimeIsWrittenInUtcAndReadBackLocal)
{
    // POSIX TZ syntax: the offset is west-positive, so "-1" means UTC+1. It has no daylight-saving
    // rule, so July also runs at +1.
    TzGuard tz("CET-1"); // one hour ahead of UTC, no daylight saving
    TAllKinds a;
    a.When = Local(2026, 7, 15, 14, 30);
    IFirestoreDocumentPtr d = a.SaveObjectToDocument({ omSupressSaveDefVal });
    // 14:30 local at +1 is 13:30 UTC, written with milliseconds and a Z suffix.
    EXPECT_EQ(d->GetValue("When").AsString(), "2026-07-15T13:30:00.000Z");
    auto b = TFirestoreDocument::CreateLoaded<TAllKinds>(*d, {});
    EXPECT_NEAR(b->When, Local(2026, 7, 15, 14, 30), 1e-9);
    // The loaded value is local again, so its local time of day matches what was set.
    EXPECT_EQ(FSTDateTimeToQDateTime(b->When, Qt::LocalTime).time(), QTime(14, 30));
}

TEST(FirestoreMapper, StaticArrayCountMustMatch)
{
    TAllKinds a;
    IFirestoreDocumentPtr d = a.SaveObjectToDocument({});
    const TJsonNode& pi = d->GetValue("PI");
    // Six zero elements are written for a default array; each is a JSON number in integerValue,
    // not a string.
    ASSERT_EQ(pi.Get("values").Count(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(pi.Get("values").At(i).ToJson(), QByteArray(R"({"integerValue":0})"));

    // A bare document with only a five-element PI. Loading it into TAllKinds names both counts in
    // the error: received 5, expected 6.
    TFirestoreDocument five(QStringList { "c", "all" }, kProject);
    five.AddOrUpdateField("PI",
        TJsonNode::Parse(QByteArray(
            R"({"arrayValue":{"values":[{"integerValue":1},{"integerValue":2},{"integerValue":3},{"integerValue":4},{"integerValue":5}]}})")));
    EXPECT_EQ(ErrorOf([&] { TFirestoreDocument::CreateLoaded<TAllKinds>(five, {}); }),
        "Number of received array elements 5 does not fit to document 6");
}

TEST(FirestoreMapper, VisibilityOptionsSkipOnSaveAndLoad)
{
    TAllKinds a = Filled();
    IFirestoreDocumentPtr withSecret = a.SaveObjectToDocument({});
    // Saved from a fresh Filled() so the Secret value "s" is really present and then left out.
    IFirestoreDocumentPtr d = Filled().SaveObjectToDocument({ omSupressSaveProtectedFields });
    EXPECT_EQ(d->FieldByName("Secret"), nullptr);
    // The protected option also applies on load: Secret stays empty though the document holds it,
    // while public members such as FCount still load.
    auto b = TFirestoreDocument::CreateLoaded<TAllKinds>(*withSecret, { omSupressSaveProtectedFields });
    EXPECT_TRUE(b->SecretRef().isEmpty());
    EXPECT_EQ(b->FCount, -7);

    // No default suppression here, so the empty Secret is still written and is the only field.
    IFirestoreDocumentPtr nothingPublic = TAllKinds().SaveObjectToDocument({ omSupressSavePublicFields });
    EXPECT_EQ(nothingPublic->AllFields(), QStringList { "Secret" });
}

TEST(FirestoreMapper, PrefixFIsDroppedFromFieldNames)
{
    TAllKinds a = Filled();
    // Default suppression is added so that only members with Filled() values are checked under
    // their shortened names.
    IFirestoreDocumentPtr d = a.SaveObjectToDocument({ omEliminateFieldPrefixF, omSupressSaveDefVal });
    EXPECT_EQ(d->GetIntegerValue("Count"), -7);
    EXPECT_EQ(d->GetStringValue("name"), a.fname);
    EXPECT_NE(d->FieldByName("lag"), nullptr); // "Flag" loses its F too
    EXPECT_EQ(d->FieldByName("FCount"), nullptr);
    // Loading needs the same option so the shortened names are found again for FCount and fname.
    auto b = TFirestoreDocument::CreateLoaded<TAllKinds>(*d, { omEliminateFieldPrefixF });
    EXPECT_EQ(b->FCount, -7);
    EXPECT_EQ(b->fname, a.fname);
    // record members keep their declared names
    EXPECT_NE(d->GetMapValue("Point", QStringLiteral("X")), nullptr);
}

TEST(FirestoreMapper, EnumerationsAndSetsAsNames)
{
    TAllKinds a;
    a.Color = mt::clYellow;
    a.Colors = { mt::clRed, mt::clBlue, mt::clBlack };
    const TOTDMapperOptions names { omSaveEnumAsString };
    IFirestoreDocumentPtr d = a.SaveObjectToDocument(names);
    EXPECT_EQ(d->GetStringValue("Color"), "clYellow");
    EXPECT_EQ(d->GetStringValue("Flag"), "False");
    EXPECT_EQ(d->GetStringValue("Colors"), "clRed,clBlue,clBlack");
    auto b = TFirestoreDocument::CreateLoaded<TAllKinds>(*d, names);
    EXPECT_EQ(b->Color, mt::clYellow);
    EXPECT_TRUE(b->Colors == a.Colors);

    // The name is matched ignoring case, so "CLBLUE" loads as clBlue.
    d->AddOrUpdateField("Color", TJsonNode::Parse(QByteArray(R"({"stringValue":"CLBLUE"})")));
    // In a set, names are matched ignoring case too, and an unknown name is skipped:
    // "clgreen,nosuch" gives { clGreen }.
    d->AddOrUpdateField("Colors", TJsonNode::Parse(QByteArray(R"({"stringValue":"clgreen,nosuch"})")));
    b = TFirestoreDocument::CreateLoaded<TAllKinds>(*d, names);
    EXPECT_EQ(b->Color, mt::clBlue);
    EXPECT_TRUE(b->Colors == TEnumSet<TColor> { mt::clGreen });
    d->AddOrUpdateField("Color", TJsonNode::Parse(QByteArray(R"({"stringValue":"purple"})")));
    // A name that matches nothing falls back to ordinal 0, clRed.
    EXPECT_EQ(TFirestoreDocument::CreateLoaded<TAllKinds>(*d, names)->Color, mt::clRed);
}

TEST(FirestoreMapper, SetTexts)
{
    // Uses the set type of TEnumSet<TColor> directly, with its 256-bit bitset form, to test the
    // text conversions without a document.
    const TOTDTypeInfo& setType = *otd::TypeOf<TEnumSet<TColor>, false>();
    std::bitset<256> s;
    s.set(0).set(2).set(4);
    EXPECT_EQ(OTDSetToStr(setType, s, {}), "0,2,4");
    EXPECT_EQ(OTDStrToSet(setType, "0,2,4", {}), s);
    EXPECT_EQ(OTDSetToStr(setType, {}, {}), "");
    // an empty text is the empty set, not the set holding ordinal 0
    EXPECT_TRUE(OTDStrToSet(setType, "", {}).none());
    // A non-numeric item reads as ordinal 0, so "x,3" sets bits 0 and 3.
    EXPECT_EQ(OTDStrToSet(setType, "x,3", {}), std::bitset<256>().set(0).set(3));

    // an empty set survives a round trip without default suppression
    TAllKinds a;
    a.Colors = {};
    // Without suppression the empty set is written as the empty text, which must load back as no
    // elements.
    IFirestoreDocumentPtr d = a.SaveObjectToDocument({});
    EXPECT_EQ(d->GetStringValue("Colors"), "");
    EXPECT_TRUE(TFirestoreDocument::CreateLoaded<TAllKinds>(*d, {})->Colors.IsEmpty());
}

TEST(FirestoreMapper, DerivedClassMapsItsBaseMembersToo)
{
    TDerived d;
    d.Extra = 5;
    d.FCount = 6;
    // With suppression, only the two changed members are written, one from each level of the class
    // chain.
    IFirestoreDocumentPtr sent = d.SaveObjectToDocument({ omSupressSaveDefVal });
    EXPECT_EQ(sent->GetIntegerValue("Extra"), 5);
    EXPECT_EQ(sent->GetIntegerValue("FCount"), 6);
    auto back = TFirestoreDocument::CreateLoaded<TDerived>(*sent, {});
    EXPECT_EQ(back->Extra, 5);
    EXPECT_EQ(back->FCount, 6);
}

TEST(FirestoreMapper, SaveReturnsACopyAndKeepsOtherFields)
{
    TCounters c;
    // The field is added to the object's own document before saving; the member StorageSize is
    // zero and suppressed, yet the field is kept.
    c.AddOrUpdateField("storageSize", TJsonNode::Parse(QByteArray(R"({"integerValue":"10"})")));
    c.NoCat = 1;
    IFirestoreDocumentPtr sent = c.SaveObjectToDocument({ omSupressSaveDefVal });
    // "StorageSize" of the member is the same field as "storageSize", ignoring case
    EXPECT_EQ(sent->AllFields(), (QStringList { "storageSize", "NoCat" }));
    c.NoCat = 2;
    // A second save builds a new document, so the first result still holds NoCat 1.
    c.SaveObjectToDocument({});
    EXPECT_EQ(sent->GetIntegerValue("NoCat"), 1);
    // StorageSize reads the kept field ignoring case: 10.
    auto loaded = TFirestoreDocument::CreateLoaded<TCounters>(*sent, {});
    EXPECT_EQ(loaded->StorageSize, 10);
}

TEST(FirestoreMapper, LoadingFieldsOfAnotherKind)
{
    TFirestoreDocument d(QStringList { "c", "all" }, kProject);
    // Six integer values fit PI, so this load fails for none of the fixed-array reasons.
    d.AddOrUpdateField("PI",
        TJsonNode::Parse(QByteArray(
            R"({"arrayValue":{"values":[{"integerValue":1},{"integerValue":2},{"integerValue":3},{"integerValue":4},{"integerValue":5},{"integerValue":6}]}})")));
    // The map keys are lower case on purpose, and "tags" is an array with no values key, which
    // loads as an empty vector.
    d.AddOrUpdateField("Point",
        TJsonNode::Parse(QByteArray(
            R"({"mapValue":{"fields":{"x":{"integerValue":"4"},"label":{"stringValue":"L"},"tags":{"arrayValue":{}}}}})")));
    d.AddOrUpdateField("Grid",
        TJsonNode::Parse(QByteArray(
            R"({"arrayValue":{"values":[{"integerValue":1},{"integerValue":2},{"integerValue":3},{"integerValue":4}]}})")));
    auto a = TFirestoreDocument::CreateLoaded<TAllKinds>(d, {});
    EXPECT_EQ(a->Grid[1][0], 3);
    EXPECT_EQ(a->Point.X, 4); // record entries are found ignoring case
    EXPECT_EQ(a->Point.Label, "L");

    // A text where a double is expected is refused by the JSON reader itself, not with an
    // ECloudError, so ErrorOf yields "<reader>".
    d.AddOrUpdateField("Ratio", TJsonNode::Parse(QByteArray(R"({"stringValue":"1.5"})")));
    EXPECT_EQ(ErrorOf([&] { TFirestoreDocument::CreateLoaded<TAllKinds>(d, {}); }), "<reader>");
}

TEST(FirestoreMapper, MalformedNumbersRefuseTheDocument)
{
    // Each case replaces one field of an otherwise valid document and expects the exact refusal
    // text.
    const struct {
        const char* field;
        const char* value;
        const char* error;
    } cases[] = {
        { "FCount", R"({"integerValue":"9223372036854775807"})",
            "FCount: 9223372036854775807 is out of the range of Integer" },
        { "FCount", R"({"integerValue":"-2147483649"})", "FCount: -2147483649 is out of the range of Integer" },
        { "FCount", R"({"doubleValue":3.0})", "FCount: integer value expected, found doubleValue" },
        { "FCount", R"({"stringValue":"12"})", "FCount: integer value expected, found stringValue" },
        { "Big", R"({"integerValue":"9223372036854775808"})",
            "Big: '9223372036854775808' is not a valid integer value" },
        { "Big", R"({"doubleValue":1e19})", "Big: integer value expected, found doubleValue" },
        { "PI",
            R"({"arrayValue":{"values":[{"integerValue":1},{"doubleValue":2.5},{"integerValue":3},{"integerValue":4},{"integerValue":5},{"integerValue":6}]}})",
            "PI: integer value expected, found doubleValue" },
    };
    // A fresh document for each case so only one field is wrong at a time.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        IFirestoreDocumentPtr d = Filled().SaveObjectToDocument({});
        d->AddOrUpdateField(c.field, TJsonNode::Parse(QByteArray(c.value)));
        EXPECT_EQ(ErrorOf([&] { TFirestoreDocument::CreateLoaded<TAllKinds>(*d, {}); }), c.error);
    }

    // the edges themselves, and a null, are taken
    IFirestoreDocumentPtr d = Filled().SaveObjectToDocument({});
    // int64 max is the largest accepted value; one more fails to parse at all (the Big case
    // above).
    d->AddOrUpdateField("Big", TJsonNode::Parse(QByteArray(R"({"integerValue":"9223372036854775807"})")));
    // int min is accepted, though one below it is reported as out of range.
    d->AddOrUpdateField("FCount", TJsonNode::Parse(QByteArray(R"({"integerValue":"-2147483648"})")));
    auto a = TFirestoreDocument::CreateLoaded<TAllKinds>(*d, {});
    EXPECT_EQ(a->Big, std::numeric_limits<std::int64_t>::max());
    EXPECT_EQ(a->FCount, std::numeric_limits<int>::min());
    // A null loads as the default 0 instead of refusing the document.
    d->AddOrUpdateField("FCount", TJsonNode::Parse(QByteArray(R"({"nullValue":null})")));
    EXPECT_EQ(TFirestoreDocument::CreateLoaded<TAllKinds>(*d, {})->FCount, 0);
}

namespace {

// A two-member record, used to check a map that holds fewer entries than members.
struct TThin {
    int A = 0;
    int B = 0;
    static const TOTDRecordInfo& OTDRecordInfo()
    {
        static const TOTDRecordInfo info { "TThin", { OTDField<&TThin::A>("A"), OTDField<&TThin::B>("B") } };
        return info;
    }
};

// Holds members of kinds the mapper refuses. Which picks one single-member table from Table, so
// each save or load hits exactly one refusal.
class TWrong : public TFirestoreDocument {
public:
    TWrong()
        : TFirestoreDocument(QStringList { "c", "w" }, kProject)
    {
    }
    QVariant Var;
    TThin Thin;
    std::vector<std::vector<int>> Nested { { 1 } };
    std::vector<QVariant> Variants { QVariant(1) };
    std::shared_ptr<int> Iface;
    int Which = 0;
    const TOTDClassInfo* MapperClassInfo() const override { return &Table(Which); }
    static const TOTDClassInfo& Table(int which)
    {
        // Built once. Entry 4 has no accessors at all, and entry 5 maps the record TThin.
        static const TOTDClassInfo tables[] = {
            { "TWrong", nullptr, { OTDField<&TWrong::Var>("Var") } },
            { "TWrong", nullptr, { OTDField<&TWrong::Nested>("Nested") } },
            { "TWrong", nullptr, { OTDField<&TWrong::Variants>("Variants") } },
            { "TWrong", nullptr, { OTDField<&TWrong::Iface>("Iface") } },
            { "TWrong", nullptr, { TOTDMember { "Blind", mvPublic, nullptr, nullptr } } },
            { "TWrong", nullptr, { OTDField<&TWrong::Thin>("Thin") } },
        };
        return tables[which];
    }
};

} // namespace

TEST(FirestoreMapper, ErrorTexts)
{
    struct Case {
        int which;
        const char* save;
    } cases[] = {
        { 0, "Var: Type tkVariant not yet supported in TFirestoreDocument.SaveObjectToDocument" },
        { 1, "Nested: array of array not supported by Firestore" },
        { 2, "Variants: array type tkVariant not yet supported in TFirestoreDocument.DynArrToFSArr" },
        { 3, "Iface: Type tkInterface not yet supported in TFirestoreDocument.SaveObjectToDocument" },
        { 4, "Blind: Fieldtype not accessible in TFirestoreDocument.SaveObjectToDocument" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.which);
        TWrong w;
        w.Which = c.which;
        // Each save throws an ECloudError whose text names the member, the reason and the routine.
        EXPECT_EQ(ErrorOf([&] { w.SaveObjectToDocument({}); }), c.save);
    }
    TWrong w;
    w.Which = 0;
    TFirestoreDocument any(QStringList { "c", "w" }, kProject);
    // The document has only an unrelated field "x", yet loading with table 0 still fails on the
    // kind of Var.
    any.AddOrUpdateField("x", TJsonNode::Parse(QByteArray(R"({"nullValue":null})")));
    EXPECT_EQ(ErrorOf([&] { w.LoadObjectFromDocument(any, {}); }),
        "Var: Type tkVariant not yet supported in TFirestoreDocument.LoadObjectFromDoc");

    // a record read from a map with fewer entries than members
    w.Which = 5;
    // The record's map has only "A"; table 5 expects both members of TThin.
    TFirestoreDocument thin(QStringList { "c", "w" }, kProject);
    thin.AddOrUpdateField("Thin", TJsonNode::Parse(QByteArray(R"({"mapValue":{"fields":{"A":{"integerValue":1}}}})")));
    // The count check gives the entries found (1) and the members expected (2).
    EXPECT_EQ(ErrorOf([&] { w.LoadObjectFromDocument(thin, {}); }),
        "TFirestoreDocument.RecordToVal: record Thin to less fields in the Firestore 1, (expected: 2)");
    // a missing record field is the reader's not-found error
    EXPECT_EQ(ErrorOf([&] { w.LoadObjectFromDocument(any, {}); }), "<reader>");
}
