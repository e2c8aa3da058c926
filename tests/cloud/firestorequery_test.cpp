// Structured queries, field filters and write transactions as JSON, and the
// reading of commit answers.
#include "cloud/firestoredocument.h"
#include "cloud/firestorequery.h"
#include "cloud/firestoretime.h"
#include "cloud/firestoretransaction.h"
#include "cloud/helpers_json.h"

#include <QLocale>

#include <gtest/gtest.h>

using namespace hl;

namespace {

// Builds the test value from local wall-clock time in Qt::LocalTime before converting it with
// FSQDateTimeToTDateTime, so the expected JSON depends on the process's time zone; a winter 14:30
// local becomes 13:30Z and a summer 08:00 becomes 06:00Z.
TDateTime Local(int y, int mo, int d, int h, int mi)
{
    return FSQDateTimeToTDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi), Qt::LocalTime));
}

// Swaps the default QLocale for one scope: the constructor saves the current default and installs
// l, and the destructor puts the saved one back, so a locale chosen by one test never reaches
// later tests, whichever way the scope is left.
struct TLocaleGuard {
    explicit TLocaleGuard(QLocale l)
        : fOld(QLocale())
    {
        QLocale::setDefault(l);
    }
    ~TLocaleGuard() { QLocale::setDefault(fOld); }
    // Initialized from QLocale() in the member initializer, before the constructor body calls
    // setDefault, so it holds the previous default rather than the new one.
    QLocale fOld;
};

// Resource name of the document in the transaction test; its segments match the path list, project
// and database given to TFirestoreDocument there, so update, transform and delete entries all name
// the same document.
const QString kName = QStringLiteral("projects/p/databases/(default)/documents/licenses/-acc/syncs/id1");

} // namespace

TEST(StructuredQuery, FieldFilters)
{
    // A locale whose decimal separator is a comma shows that AsJSON does not format the double 2.5
    // with the default locale, while the timestamp summary is compared with QLocale() in that same
    // locale.
    TLocaleGuard german { QLocale(QLocale::German, QLocale::Germany) }; // numbers are written with "." all the same
    // One row per filter factory: the filter, its exact compact JSON and its GetInfo summary of
    // field path, operator sign and value.
    struct Case {
        IQueryFilterPtr filter;
        const char* json;
        QString info;
    };
    // the test environment runs in Europe/Berlin: 14:30 in January is 13:30 UTC
    const Case cases[] = {
        { TQueryFilter::IntegerFieldFilter("n", woEqual, -42),
            R"({"field":{"fieldPath":"n"},"op":"EQUAL","value":{"integerValue":"-42"}})", "n=-42" },
        { TQueryFilter::DoubleFieldFilter("x", woLessThanOrEqual, 2.5),
            R"({"field":{"fieldPath":"x"},"op":"LESS_THAN_OR_EQUAL","value":{"doubleValue":"2.5"}})",
            QString::fromUtf16(u"x\u22642.5") },
        { TQueryFilter::StringFieldFilter("tags", woArrayContains, "red"),
            R"({"field":{"fieldPath":"tags"},"op":"ARRAY_CONTAINS","value":{"stringValue":"red"}})",
            QString::fromUtf16(u"tags\u2208red") },
        { TQueryFilter::BooleanFieldFilter("b", woNotEqual, true),
            R"({"field":{"fieldPath":"b"},"op":"NOT_EQUAL","value":{"booleanValue":true}})",
            QString::fromUtf16(u"b\u2260-1") },
        { TQueryFilter::BooleanFieldFilter("b", woNotInArray, false),
            R"({"field":{"fieldPath":"b"},"op":"NOT_IN","value":{"booleanValue":false}})",
            QString::fromUtf16(u"b\u220C0") },
        { TQueryFilter::TimestampFieldFilter("Updated", woGreaterThan, Local(2026, 1, 15, 14, 30)),
            R"({"field":{"fieldPath":"Updated"},"op":"GREATER_THAN","value":{"timestampValue":"2026-01-15T13:30:00.000Z"}})",
            "Updated>" + QLocale().toString(QDateTime(QDate(2026, 1, 15), QTime(14, 30)), QLocale::ShortFormat) },
    };
    // Each row is checked twice: AsJSON must give the exact bytes, in the key order field, op,
    // value, and GetInfo the summary, in which booleans appear as -1 and 0, as the true and false
    // rows show.
    for (const Case& c : cases) {
        // The expected JSON names the failing row in the test output.
        SCOPED_TRACE(c.json);
        EXPECT_EQ(c.filter->AsJSON().ToJson(), QByteArray(c.json));
        EXPECT_EQ(c.filter->GetInfo(), c.info);
    }
    // Both lists are indexed by the numeric value of TWhereOperator, so their eleven entries must
    // follow the enum order from woUnspecific to woNotInArray; an operator added to the enum needs
    // an entry in each list and, if placed after woNotInArray, a new loop bound.
    const QStringList signs { "?", "<", QString::fromUtf16(u"\u2264"), ">", QString::fromUtf16(u"\u2265"), "=",
        QString::fromUtf16(u"\u2260"), QString::fromUtf16(u"\u2208"), QString::fromUtf16(u"\u220B"),
        QString::fromUtf16(u"\u2258"), QString::fromUtf16(u"\u220C") };
    const QStringList texts { "OPERATOR_UNSPECIFIED", "LESS_THAN", "LESS_THAN_OR_EQUAL", "GREATER_THAN",
        "GREATER_THAN_OR_EQUAL", "EQUAL", "NOT_EQUAL", "ARRAY_CONTAINS", "IN", "ARRAY_CONTAINS_ANY", "NOT_IN" };
    // op indexes the lists directly, so the loop relies on woUnspecific being 0 and on the
    // operators being contiguous up to woNotInArray.
    for (int op = woUnspecific; op <= woNotInArray; ++op) {
        EXPECT_EQ(WhereOperatorSign(TWhereOperator(op)), signs[op]);
        EXPECT_EQ(WhereOperatorText(TWhereOperator(op)), texts[op]);
    }
}

// The builder calls come in an order unlike the JSON: Limit comes first, and EndAt comes before
// StartAt. AsJSON therefore writes the parts in a fixed order whatever the call order, while
// repeated OrderBy calls keep their own call order, n before s.
TEST(StructuredQuery, EveryPartInItsPlace)
{
    // The cursor's fields keep their insertion order, n then s, and that order becomes the order
    // of values in both startAt and endAt.
    auto cursor = TFirestoreDocument::CreateCursor("p");
    cursor->AddOrUpdateField("n", TJSONHelpers::SetIntegerValue(3));
    cursor->AddOrUpdateField("s", TJSONHelpers::SetStringValue("k"));
    auto q = TStructuredQuery::CreateForSelect({ "a", "b" });
    q->Limit(10).Offset(5).EndAt(*cursor, false).StartAt(*cursor, true).OrderBy("n", odDescending);
    q->OrderBy("s", odAscending)
        .QueryForCompositeFilter(coAnd,
            { TQueryFilter::StringFieldFilter("k", woEqual, "x"),
                TQueryFilter::IntegerFieldFilter("n", woGreaterThan, 1) })
        .Collection("col", true);
    // Before AsJSON every part reports itself as present, so the later check that they are gone
    // shows that AsJSON took them.
    EXPECT_TRUE(
        q->HasSelect() && q->HasColSelector() && q->HasFilter() && q->HasOrder() && q->HasStartAt() && q->HasEndAt());
    // the collection starts the summary afresh
    EXPECT_EQ(q->GetInfo(), "col");
    // StartAt(…, true) yields before:true and EndAt(…, false) yields before:false. The cursor
    // values keep TJSONHelpers' integer form without quotes, while the filter's integer is written
    // as the quoted "1"; offset and limit come last.
    EXPECT_EQ(q->AsJSON().ToJson(),
        QByteArray(R"({"structuredQuery":{"select":{"fields":[{"fieldPath":"a"},{"fieldPath":"b"}]},)"
                   R"("from":[{"collectionId":"col","allDescendants":true}],)"
                   R"("where":{"compositeFilter":{"op":"AND","filters":[)"
                   R"({"fieldFilter":{"field":{"fieldPath":"k"},"op":"EQUAL","value":{"stringValue":"x"}}},)"
                   R"({"fieldFilter":{"field":{"fieldPath":"n"},"op":"GREATER_THAN","value":{"integerValue":"1"}}}]}},)"
                   R"("orderBy":[{"field":{"fieldPath":"n"},"direction":"DESCENDING"},)"
                   R"({"field":{"fieldPath":"s"},"direction":"ASCENDING"}],)"
                   R"("startAt":{"values":[{"integerValue":3},{"stringValue":"k"}],"before":true},)"
                   R"("endAt":{"values":[{"integerValue":3},{"stringValue":"k"}],"before":false},)"
                   R"("offset":5,"limit":10}})"));
    // used up: its parts went into the JSON
    EXPECT_FALSE(q->HasSelect() || q->HasColSelector() || q->HasFilter() || q->HasOrder());
}

TEST(StructuredQuery, LimitAndOffsetOfZeroAreLeftOut)
{
    // With an empty collection id the collectionId key is left out and only allDescendants
    // remains, false by default as the one-argument call shows.
    auto q = TStructuredQuery::CreateForCollection("");
    // A zero limit adds no limit key to the JSON, yet GetInfo still records it as " limit: 0" with
    // its leading space.
    q->Limit(0);
    EXPECT_EQ(q->AsJSON().ToJson(), QByteArray(R"({"structuredQuery":{"from":[{"allDescendants":false}]}})"));
    EXPECT_EQ(q->GetInfo(), " limit: 0");
}

TEST(StructuredQuery, TheSyncQueryOfTheProgram)
{
    // The query the program uses to fetch syncs changed after a local point in time, oldest first;
    // a local 08:00 in summer, when Berlin is at UTC+2, is written as 06:00Z.
    auto q = TStructuredQuery::CreateForCollection("syncs", false);
    q->QueryForFieldFilter(TQueryFilter::TimestampFieldFilter("Updated", woGreaterThan, Local(2026, 7, 1, 8, 0)));
    q->OrderBy("Updated", odAscending);
    EXPECT_EQ(q->AsJSON().ToJson(),
        QByteArray(R"({"structuredQuery":{"from":[{"collectionId":"syncs","allDescendants":false}],)"
                   R"("where":{"fieldFilter":{"field":{"fieldPath":"Updated"},"op":"GREATER_THAN",)"
                   R"("value":{"timestampValue":"2026-07-01T06:00:00.000Z"}}},)"
                   R"("orderBy":[{"field":{"fieldPath":"Updated"},"direction":"ASCENDING"}]}})"));
}

// ------------------------------------------------------------------ write transactions

TEST(WriteTransaction, WritesInTheOrderAddedAsCopies)
{
    // The path segments with project p and database (default) give this document the resource name
    // kName, which the update entries below carry as "name".
    auto doc
        = std::make_shared<TFirestoreDocument>(QStringList { "licenses", "-acc", "syncs", "id1" }, "p", "(default)");
    doc->AddOrUpdateField("Op", TJSONHelpers::SetIntegerValue(3));
    TFirestoreWriteTransaction tx;
    // Each write records the document as it is at the time of the call, which the late change of
    // Op at the end shows.
    tx.UpdateDoc(doc);
    // SetServerTime asks the service to fill the field, written as setToServerValue REQUEST_TIME.
    auto serverTime = TFirestoreDocTransform::Create();
    serverTime->SetServerTime("Updated");
    tx.TransformDoc(kName, serverTime);
    auto counters = TFirestoreDocTransform::Create();
    // The three transforms chain on one object and keep their call order; SetInt64Value(-7) is
    // written as integerValue just like the 32-bit SetIntegerValue(1).
    counters->Increment("n", TJSONHelpers::SetIntegerValue(1))
        .Maximum("hi", TJSONHelpers::SetDoubleValue(2.5))
        .Minimum("lo", TJSONHelpers::SetInt64Value(-7));
    tx.TransformDoc(kName, counters);
    // An empty transform is still a write: it counts toward the total and yields a transform entry
    // with the document name only and no fieldTransforms key.
    tx.TransformDoc(kName, TFirestoreDocTransform::Create());
    // An empty mask makes PatchDoc write a plain update, identical to UpdateDoc; with paths,
    // updateMask comes before update and a dotted path such as x.y passes through unchanged.
    tx.PatchDoc(doc, {});
    tx.PatchDoc(doc, { "Op", "x.y" });
    tx.DeleteDoc(kName);
    doc->AddOrUpdateField("Op", TJSONHelpers::SetIntegerValue(9)); // too late for the writes
    // Seven writes: one update, three transforms, two patches and one delete.
    EXPECT_EQ(tx.NumberOfTransactions(), 7u);
    const QByteArray update = R"({"name":")" + kName.toUtf8() + R"(","fields":{"Op":{"integerValue":3}}})";
    EXPECT_EQ(tx.GetWritesObjArray().ToJson(),
        "[{\"update\":" + update
            + "},"
              R"({"transform":{"document":")"
            + kName.toUtf8()
            + R"(","fieldTransforms":[{"fieldPath":"Updated","setToServerValue":"REQUEST_TIME"}]}},)"
              R"({"transform":{"document":")"
            + kName.toUtf8()
            + R"(","fieldTransforms":[)"
              R"({"fieldPath":"n","increment":{"integerValue":1}},)"
              R"({"fieldPath":"hi","maximum":{"doubleValue":2.5}},)"
              R"({"fieldPath":"lo","minimum":{"integerValue":-7}}]}},)"
              R"({"transform":{"document":")"
            + kName.toUtf8()
            + R"("}},)"
              "{\"update\":"
            + update
            + "},"
              R"({"updateMask":{"fieldPaths":["Op","x.y"]},"update":)"
            + update
            + "},"
              R"({"delete":")"
            + kName.toUtf8() + R"("}])");
}

TEST(WriteTransaction, CommitAnswers)
{
    // Two write results whose fractions differ in precision, half a second and nine digits of
    // nanoseconds, plus a commit time without a fraction.
    const TJsonNode two = TJsonNode::Parse(QByteArray(
        R"({"writeResults":[{"updateTime":"2026-03-01T10:00:00.5Z"},{"updateTime":"2026-03-01T10:00:01.123456789Z"}],)"
        R"("commitTime":"2026-03-01T10:00:02Z"})"));
    TFirestoreCommitTransaction result(two);
    // ASSERT stops here, because the lookups below rely on exactly two results.
    ASSERT_EQ(result.NoUpdates(), 2u);
    // Builds expected values in UTC at millisecond precision, the same unit of days as the parsed
    // results, so 1.0/24 below is one hour.
    const auto utc = [](int s, int ms) {
        return FSQDateTimeToTDateTime(QDateTime(QDate(2026, 3, 1), QTime(10, 0, s, ms), Qt::UTC));
    };
    // The tolerance of 1e-9 days is about 86 microseconds, less than the 0.457 ms beyond 123 ms,
    // so this holds only when the nanosecond fraction is cut to whole milliseconds.
    EXPECT_NEAR(result.UpdateTime(1, tzUTC), utc(1, 123), 1e-9);
    EXPECT_NEAR(result.CommitTime(tzUTC), utc(2, 0), 1e-9);
    EXPECT_NEAR(result.CommitTime(tzLocalTime), utc(2, 0) + 1.0 / 24, 1e-9); // Berlin in March: UTC+1
    // An index equal to NoUpdates is out of range and raises ECloudAssertion, not the database
    // error type caught below.
    EXPECT_THROW(result.UpdateTime(2, tzUTC), ECloudAssertion);

    // deletes holds one flag per write, telling the parser which writes were deletions; an empty
    // vector marks none.
    struct Bad {
        const char* answer;
        std::vector<bool> deletes;
        const char* error; // empty: accepted
    };
    // A deletion flag excuses a missing updateTime but not a malformed one: the unparsable value
    // with true still fails, and with the same "missing" text as an absent field.
    const Bad cases[] = {
        { R"({"writeResults":[{"updateTime":"2026-03-01T10:00:00Z"}]})", {}, "JSON field commitTime missing" },
        { R"({"commitTime":"2026-03-01T10:00:00Z"})", {}, "JSON field writeResults missing" },
        { R"({"writeResults":[{}],"commitTime":"2026-03-01T10:00:00Z"})", { false }, "JSON field updateTime missing" },
        { R"({"writeResults":[{"updateTime":"yesterday"}],"commitTime":"2026-03-01T10:00:00Z"})", { true },
            "JSON field updateTime missing" },
        // the service sends no update time for a delete
        { R"({"writeResults":[{}],"commitTime":"2026-03-01T10:00:00Z"})", { true }, "" },
    };
    for (const Bad& b : cases) {
        SCOPED_TRACE(b.answer);
        // If construction succeeds, the row must have expected no error and one result; if it
        // throws EFirestoreDatabase, the message must match the row.
        try {
            TFirestoreCommitTransaction r(TJsonNode::Parse(QByteArray(b.answer)), b.deletes);
            EXPECT_STREQ(b.error, "");
            EXPECT_EQ(r.NoUpdates(), 1u);
        } catch (const EFirestoreDatabase& e) {
            EXPECT_EQ(e.Message(), b.error);
        }
    }
}
