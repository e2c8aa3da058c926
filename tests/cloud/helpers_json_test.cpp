/*
 * Tests the JSON helpers that read and build Firestore-style typed values, where each value is an
 * object whose single key names its type. P parses a literal into a TJsonNode. DT builds a
 * TDateTime from fields given in UTC, by way of Unix milliseconds. The tests cover scalars,
 * timestamps in two zone modes, the builders' exact output, case-insensitive map lookup, and the
 * error messages raised for malformed array elements.
 */
#include "cloud/clouderrors.h"
#include "cloud/helpers_json.h"

#include <QDateTime>

#include <gtest/gtest.h>

namespace hl {
namespace {

    using J = TJSONHelpers;

    TJsonNode P(const char* json) { return TJsonNode::Parse(QByteArray(json)); }

    // Fields are read as UTC, turned into milliseconds since the epoch, and then converted by
    // UnixMSecsToDateTime; any fields left out default to zero.
    TDateTime DT(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
    {
        return TFirebaseHelpers::UnixMSecsToDateTime(
            QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC).toMSecsSinceEpoch());
    }

    TEST(HelpersJsonTest, ReadIntegersStringsDoubles)
    {
        // Integers are accepted both as JSON strings and as JSON numbers.
        EXPECT_EQ(J::GetIntegerValue(P(R"({"integerValue":"42"})")), 42);
        EXPECT_EQ(J::GetIntegerValue(P(R"({"integerValue":-7})")), -7);
        // 9007199254740993 is 2^53 + 1, which a double cannot hold exactly, so the string has to
        // be parsed as an integer.
        EXPECT_EQ(J::GetInt64Value(P(R"({"integerValue":"9007199254740993"})")), 9007199254740993LL);
        // 4294967296 is 2^32, outside the 32-bit range, so it is rejected.
        EXPECT_THROW(J::GetIntegerValue(P(R"({"integerValue":"4294967296"})")), EJSONReader);
        EXPECT_THROW(J::GetIntegerValue(P(R"({"stringValue":"1"})")), EJSONReader);
        EXPECT_THROW(J::GetIntegerValue(P(R"({"integerValue":"abc"})")), EJSONReader);
        // The Def variants return the fallback when the type key differs, and the stored value
        // when it matches.
        EXPECT_EQ(J::GetIntegerValueDef(P(R"({"stringValue":"1"})"), 5), 5);
        EXPECT_EQ(J::GetIntegerValueDef(P(R"({"integerValue":"6"})"), 5), 6);
        EXPECT_EQ(J::GetInt64ValueDef(P(R"({})"), -1), -1);
        EXPECT_EQ(J::GetStringValue(P(R"({"stringValue":"\u00e4b"})")),
            QString::fromUtf8("\xC3\xA4"
                              "b"));
        EXPECT_EQ(J::GetStringValueDef(P(R"({"integerValue":"1"})"), QStringLiteral("d")), QStringLiteral("d"));
        EXPECT_THROW(J::GetStringValue(P(R"({"integerValue":"1"})")), EJSONReader);
        EXPECT_DOUBLE_EQ(J::GetDoubleValue(P(R"({"doubleValue":2.5})")), 2.5);
    }

    TEST(HelpersJsonTest, TimeStamps)
    {
        // Microseconds .123456 are cut to the 123 milliseconds that DT carries.
        const TJsonNode v = P(R"({"timestampValue":"2024-07-01T10:00:00.123456Z"})");
        EXPECT_EQ(TFirebaseHelpers::DateTimeToUnixMSecs(J::GetTimeStampValue(v, tzUTC)),
            TFirebaseHelpers::DateTimeToUnixMSecs(DT(2024, 7, 1, 10, 0, 0, 123)));
        // The expectation of 12:00 for 10:00Z assumes a local zone two hours ahead of UTC in July.
        EXPECT_EQ(TFirebaseHelpers::DateTimeToUnixMSecs(J::GetTimeStampValue(v, tzLocalTime)),
            TFirebaseHelpers::DateTimeToUnixMSecs(DT(2024, 7, 1, 12, 0, 0, 123)));
        // 12:00 is written as 11:00Z, which assumes a local zone one hour ahead in January; the 7
        // ms are padded to ".007".
        EXPECT_EQ(J::SetTimeStampValue(DT(2024, 1, 15, 12, 0, 0, 7)).ToJson(),
            QByteArray(R"({"timestampValue":"2024-01-15T11:00:00.007Z"})"));
    }

    TEST(HelpersJsonTest, Builders)
    {
        EXPECT_EQ(J::SetStringValue(QStringLiteral("x")).ToJson(), QByteArray(R"({"stringValue":"x"})"));
        // Builders write integers as JSON numbers, even though the readers also accept strings.
        EXPECT_EQ(J::SetIntegerValue(-3).ToJson(), QByteArray(R"({"integerValue":-3})"));
        EXPECT_EQ(J::SetInt64Value(9007199254740993LL).ToJson(), QByteArray(R"({"integerValue":9007199254740993})"));
        const TJsonPair pair = J::SetInt64Pair(QStringLiteral("n"), 1);
        EXPECT_EQ(pair.first, QStringLiteral("n"));
        EXPECT_EQ(pair.second.ToJson(), QByteArray(R"({"integerValue":1})"));
        // The double survives a build and read round trip exactly.
        EXPECT_EQ(J::GetDoubleValue(J::SetDoubleValue(0.1)), 0.1);

        const TFirestoreMap map { { QStringLiteral("b"), J::SetStringValue(QStringLiteral("1")) },
            { QStringLiteral("a"), J::SetIntegerValue(2) } };
        // The output keeps insertion order, "b" before "a".
        EXPECT_EQ(J::SetMapValue(map).ToJson(),
            QByteArray(R"({"mapValue":{"fields":{"b":{"stringValue":"1"},"a":{"integerValue":2}}}})"));
        // An empty map still writes an empty "fields" object.
        EXPECT_EQ(J::SetMapValue({}).ToJson(), QByteArray(R"({"mapValue":{"fields":{}}})"));
        EXPECT_EQ(J::SetMapPair(QStringLiteral("m"), map).second, J::SetMapValue(map));
        const TFirestoreArr arr { J::SetIntegerValue(1), J::SetStringValue(QStringLiteral("z")) };
        EXPECT_EQ(J::SetArrayValue(arr).ToJson(),
            QByteArray(R"({"arrayValue":{"values":[{"integerValue":1},{"stringValue":"z"}]}})"));
        EXPECT_EQ(J::SetArrayPair(QStringLiteral("a"), arr).first, QStringLiteral("a"));
    }

    TEST(HelpersJsonTest, MapAccess)
    {
        const TJsonNode v = P(R"({"mapValue":{"fields":{"Name":{"stringValue":"n"},"Age":{"integerValue":"3"}}}})");
        ASSERT_NE(J::GetMapValue(v), nullptr);
        EXPECT_EQ(J::GetMapSize(v), 2);
        // Lookup ignores case: "age" finds the key "Age".
        const TJsonNode* item = J::GetMapItem(v, QStringLiteral("age"));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(J::GetIntegerValue(*item), 3);
        EXPECT_EQ(J::GetMapItem(v, QStringLiteral("missing")), nullptr);
        EXPECT_EQ(J::GetMapValue(P(R"({"stringValue":"x"})")), nullptr);
        // A mapValue without "fields" counts as empty rather than raising an error.
        EXPECT_EQ(J::GetMapSize(P(R"({"mapValue":{}})")), 0);
        EXPECT_EQ(J::GetMapItem(P(R"({"mapValue":{}})"), QStringLiteral("a")), nullptr);
    }

    TEST(HelpersJsonTest, ArrayAccess)
    {
        const TJsonNode arr = P(R"({"arrayValue":{"values":[{"integerValue":"1"},{"stringValue":"b"}]}})");
        const auto values = J::GetArrayValues(arr); // pointers into arr
        ASSERT_EQ(values.size(), 2u);
        EXPECT_EQ(J::GetStringValue(*values[1]), QStringLiteral("b"));
        // A missing "values" key, or a value that is not an array, yields an empty list without
        // throwing.
        EXPECT_TRUE(J::GetArrayValues(P(R"({"arrayValue":{}})")).empty());
        EXPECT_TRUE(J::GetArrayValues(P(R"({"stringValue":"x"})")).empty());
        struct Case {
            const char* json;
            const char* message;
        };
        // Each message names the failing index; a value must be an object with exactly one key, so
        // both {} and a two-key object fail.
        const Case bad[] = {
            { R"({"arrayValue":{"values":[{"integerValue":"1"},5]}})", "Arrayfield[1] does not contain a JSONObject" },
            { R"({"arrayValue":{"values":[{}]}})", "Arrayfield[0] does not contain type-value pair" },
            { R"({"arrayValue":{"values":[{"a":1,"b":2}]}})", "Arrayfield[0] does not contain type-value pair" },
        };
        for (const auto& c : bad) {
            SCOPED_TRACE(c.json);
            try {
                J::GetArrayValues(P(c.json));
                ADD_FAILURE() << "accepted";
            } catch (const EFirestoreDocument& e) {
                // The full message text is compared, not just the exception type.
                EXPECT_EQ(e.Message(), QString::fromLatin1(c.message));
            }
        }
    }

} // namespace
} // namespace hl
