/*
 * Table-driven checks of the time text helpers. They measure times as hours × 10000 with
 * fractional minutes, so 08:30 is 8.5 × 10000 = 85000 and 23:59 is (23 + 59/60) × 10000, rounded
 * down to 239833.
 */
#include "desktop/editors/timeedit.h"

#include <gtest/gtest.h>

namespace hl {
namespace {

    struct TParseCase {
        const char* text;
        // -1 marks a text that must be refused. A valid time is never negative.
        int expected; // -1: not a time
    };

    // Accepted: H:MM or HH:MM with blanks or underscores as padding, and three or four digits
    // without a colon, with surrounding blanks trimmed. Refused: empty or partly filled masks,
    // hours above 24, anything past 24:00, minutes of 60 or more, other separators, seconds, and
    // extra digits.
    const TParseCase kParseCases[] = {
        { "08:30", 85000 },
        { "8:30", 85000 },
        { " 8:30", 85000 },
        { "_8:30", 85000 },
        { "8_:30", 85000 },
        { "00:00", 0 },
        { "24:00", 240000 },
        { "23:59", 239833 },
        { "08:20", 83333 },
        { "12:45", 127500 },
        { "", -1 },
        { "__:__", -1 },
        { ":", -1 },
        { "12:3_", -1 },
        { "12:", -1 },
        { "24:01", -1 },
        { "25:00", -1 },
        { "08:60", -1 },
        { "123:00", -1 },
        { "8.30", -1 },
        { "8:30:00", -1 },
        { "a8:30", -1 },
        { "0830", 85000 },
        { "830", 85000 },
        { " 0830 ", 85000 },
        { "2400", 240000 },
        { "0000", 0 },
        { "9999", -1 },
        { "2401", -1 },
        { "0860", -1 },
        { "83", -1 },
        { "08300", -1 },
        { "8 30", -1 },
    };

    TEST(TimeEditTest, ParsesTheTextsOfTheTimeFields)
    {
        for (const TParseCase& c : kParseCases) {
            SCOPED_TRACE(c.text);
            const auto parsed = ParseTimeText(QString::fromLatin1(c.text));
            if (c.expected < 0)
                EXPECT_FALSE(parsed.has_value());
            else
                EXPECT_EQ(parsed.value_or(-1), c.expected);
        }
    }

    // TimeText rounds to the nearest minute. 239999 is 23 h 59.994 min, which shows as 24:00 and
    // parses back as 240000, hence the special case in the round trip.
    TEST(TimeEditTest, FormatsTimesOfDayAsHoursAndMinutes)
    {
        const std::pair<int, const char*> cases[] = {
            { 0, "00:00" },
            { 85000, "08:30" },
            { 83333, "08:20" },
            { 239833, "23:59" },
            { 239999, "24:00" },
            { 240000, "24:00" },
        };
        for (const auto& [value, text] : cases) {
            SCOPED_TRACE(text);
            EXPECT_EQ(TimeText(value), QString::fromLatin1(text));
            EXPECT_EQ(ParseTimeText(TimeText(value)).value_or(-1), value == 239999 ? 240000 : value);
        }
    }

    // With false a duration is shown as hours:minutes; with true it is shown as decimal hours with
    // two places. For example, 45000 is 4.5 h, which gives 04:30 and 04.50.
    TEST(TimeEditTest, DurationsInHoursAndMinutesOrDecimalHours)
    {
        EXPECT_EQ(DurationText(40000, false), QStringLiteral("04:00"));
        EXPECT_EQ(DurationText(20000, false), QStringLiteral("02:00"));
        EXPECT_EQ(DurationText(45000, false), QStringLiteral("04:30"));
        EXPECT_EQ(DurationText(240000, false), QStringLiteral("24:00"));
        EXPECT_EQ(DurationText(45000, true), QStringLiteral("04.50"));
        EXPECT_EQ(DurationText(125000, true), QStringLiteral("12.50"));
    }

} // namespace
} // namespace hl
