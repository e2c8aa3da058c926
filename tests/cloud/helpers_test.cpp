/*
 * Pins the behaviour of the static helper class TFirebaseHelpers, aliased H, through table-driven
 * GoogleTest cases. The areas covered are local/UTC conversion around daylight-saving changes, RFC
 * 3339 and RFC 5322 dates, URL and query encoding, time-ordered and GUID-based ids with their
 * base-64-style encoding, e-mail and password checks, path splitting and language names. DT and
 * Text build TDateTime values from calendar fields and render them back as millisecond text
 * through Unix milliseconds. Every date comparison therefore goes through a readable string. The
 * date expectations assume a zone one hour ahead of UTC in winter and two hours ahead in summer.
 */
#include "cloud/helpers.h"
#include "crypto/errors.h"

#include <QDateTime>
#include <QSet>

#include <gtest/gtest.h>

namespace hl {
namespace {

    using H = TFirebaseHelpers;

    // A date-time value with the given calendar fields.
    TDateTime DT(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0)
    {
        // The fields are read as a UTC wall clock and turned into Unix milliseconds, so DT itself
        // applies no zone. Each test decides whether the value means local time or UTC; for
        // example, DT(1970, 1, 1) is the epoch value.
        return H::UnixMSecsToDateTime(QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), Qt::UTC).toMSecsSinceEpoch());
    }

    QString Text(TDateTime v)
    {
        // Inverse of DT: the value goes back to Unix milliseconds and is printed with
        // milliseconds, so a failed expectation shows a readable timestamp instead of a raw
        // double.
        return QDateTime::fromMSecsSinceEpoch(H::DateTimeToUnixMSecs(v), Qt::UTC)
            .toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
    }

    // ---- Dates (the test main pins TZ=Europe/Berlin) ----------------------------

    TEST(HelpersDateTest, LocalToUtcAroundBothClockChanges)
    {
        struct Case {
            TDateTime local;
            TDateTime utc;
        };
        // Winter shifts by one hour (12:00 → 11:00) and summer by two (12:00 → 10:00).
        // 01:59:59.999 on the spring day is still winter time, and 03:00 right after the jump is
        // summer time (→ 01:00). On the autumn day 01:59 is still summer time and lands on the
        // previous day at 23:59.
        const Case cases[] = {
            { DT(2024, 1, 15, 12), DT(2024, 1, 15, 11) },
            { DT(2024, 7, 1, 12), DT(2024, 7, 1, 10) },
            { DT(2024, 3, 31, 1, 59, 59, 999), DT(2024, 3, 31, 0, 59, 59, 999) },
            { DT(2024, 3, 31, 3), DT(2024, 3, 31, 1) },
            { DT(2024, 10, 27, 1, 59), DT(2024, 10, 26, 23, 59) },
            // The repeated hour counts as standard time.
            { DT(2024, 10, 27, 2, 30), DT(2024, 10, 27, 1, 30) },
            { DT(2024, 10, 27, 3), DT(2024, 10, 27, 2) },
        };
        // SCOPED_TRACE labels each failure with the input, so a failing row of the table can be
        // identified.
        for (const auto& c : cases) {
            SCOPED_TRACE(Text(c.local).toStdString());
            EXPECT_EQ(Text(H::ConvertToUTCDateTime(c.local)), Text(c.utc));
        }
    }

    TEST(HelpersDateTest, LocalTimeInsideSpringGapRaises)
    {
        // Local times from 02:00 to 02:59:59.999 on the spring day never occur, because the clock
        // jumps over them. Each function that accepts local time must raise ELocalTimeInvalid
        // instead of picking an offset. The last argument false tells the id builder that the time
        // is local, which is the opposite of DecodeTimeStampFromPUSHID, where true asks for local
        // output.
        for (TDateTime gap : { DT(2024, 3, 31, 2), DT(2024, 3, 31, 2, 30), DT(2024, 3, 31, 2, 59, 59, 999) }) {
            SCOPED_TRACE(Text(gap).toStdString());
            EXPECT_THROW(H::ConvertToUTCDateTime(gap), ELocalTimeInvalid);
            EXPECT_THROW(H::CodeRFC3339DateTime(gap), ELocalTimeInvalid);
            EXPECT_THROW(
                H::ConvertTimeStampAndRandomPatternToPUSHID(gap, QByteArray(12, 'x'), false), ELocalTimeInvalid);
        }
    }

    TEST(HelpersDateTest, UtcToLocalAroundBothClockChanges)
    {
        struct Case {
            TDateTime utc;
            TDateTime local;
        };
        // The spring jump skips 02:00 to 02:59 locally, so 01:00 UTC becomes 03:00. In autumn both
        // 00:30 and 01:30 UTC show as local 02:30, which is why the reverse direction has to pick
        // one of them. The last row crosses the year boundary.
        const Case cases[] = {
            { DT(2024, 3, 31, 0, 59, 59), DT(2024, 3, 31, 1, 59, 59) },
            { DT(2024, 3, 31, 1), DT(2024, 3, 31, 3) },
            { DT(2024, 10, 27, 0, 30), DT(2024, 10, 27, 2, 30) },
            { DT(2024, 10, 27, 1, 30), DT(2024, 10, 27, 2, 30) },
            { DT(2024, 12, 31, 23, 30), DT(2025, 1, 1, 0, 30) },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(Text(c.utc).toStdString());
            EXPECT_EQ(Text(H::ConvertToLocalDateTime(c.utc)), Text(c.local));
        }
    }

    TEST(HelpersDateTest, CodeRFC3339AlwaysWritesMillisecondsAndZ)
    {
        // The input is local and the output is UTC. The second row moves back into the previous
        // year. The third row takes the repeated autumn hour as standard time (02:30 → 01:30Z),
        // matching ConvertToUTCDateTime.
        EXPECT_EQ(H::CodeRFC3339DateTime(DT(2024, 7, 1, 12)), QStringLiteral("2024-07-01T10:00:00.000Z"));
        EXPECT_EQ(H::CodeRFC3339DateTime(DT(2024, 1, 1, 0, 0, 0, 5)), QStringLiteral("2023-12-31T23:00:00.005Z"));
        EXPECT_EQ(H::CodeRFC3339DateTime(DT(2024, 10, 27, 2, 30)), QStringLiteral("2024-10-27T01:30:00.000Z"));
    }

    TEST(HelpersDateTest, DecodeRFC3339ToLocal)
    {
        struct Case {
            const char* text;
            TDateTime local;
        };
        // A fraction of one digit means tenths (.1 → 100 ms), and longer fractions are cut to
        // milliseconds, not rounded (.999999 → 999). A lowercase t and z are accepted. An offset
        // is subtracted: 11:00-01:00 is 12:00 UTC, which is 13:00 local, and 11:00+0530 is 05:30
        // UTC, which is 06:30 local. Text without a zone is read as UTC, and seconds may be left
        // out.
        const Case cases[] = {
            { "2024-07-01T10:00:00Z", DT(2024, 7, 1, 12) },
            { "2024-07-01T10:00:00.000Z", DT(2024, 7, 1, 12) },
            { "2024-07-01T10:00:00.1Z", DT(2024, 7, 1, 12, 0, 0, 100) },
            { "2024-07-01T10:00:00.123456789Z", DT(2024, 7, 1, 12, 0, 0, 123) },
            { "2024-07-01t10:00:00.999999z", DT(2024, 7, 1, 12, 0, 0, 999) },
            { "2024-07-01T12:00:00.5+02:00", DT(2024, 7, 1, 12, 0, 0, 500) },
            { "2024-01-15T11:00:00-01:00", DT(2024, 1, 15, 13) },
            { "2024-01-15T11:00:00+0530", DT(2024, 1, 15, 6, 30) },
            { "2024-01-15T11:00:00", DT(2024, 1, 15, 12) },
            { "2024-01-15T11:00Z", DT(2024, 1, 15, 12) },
            { "2024-10-27T00:30:00Z", DT(2024, 10, 27, 2, 30) },
            { "2024-10-27T01:30:00Z", DT(2024, 10, 27, 2, 30) },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            EXPECT_EQ(Text(H::DecodeRFC3339DateTime(QString::fromLatin1(c.text))), Text(c.local));
        }
        // Each of these must raise EDateTimeFormat: empty text, a wrong separator, month 13, 30
        // February, hour 25, a dot with no digits, trailing text and free words.
        for (const char* bad : { "", "2024-07-01X10:00:00Z", "2024-13-01T10:00:00Z", "2024-02-30T10:00:00Z",
                 "2024-07-01T25:00:00Z", "2024-07-01T10:00:00.Z", "2024-07-01T10:00:00Zjunk", "yesterday" }) {
            SCOPED_TRACE(bad);
            EXPECT_THROW(H::DecodeRFC3339DateTime(QString::fromLatin1(bad)), EDateTimeFormat);
        }
    }

    TEST(HelpersDateTest, RFC3339RoundTripKeepsMilliseconds)
    {
        // The round trip keeps the 11 ms because the encoder always writes three fraction digits.
        const TDateTime local = DT(2025, 5, 17, 8, 9, 10, 11);
        EXPECT_EQ(Text(H::DecodeRFC3339DateTime(H::CodeRFC3339DateTime(local))), Text(local));
    }

    TEST(HelpersDateTest, RFC5322Dates)
    {
        struct Case {
            const char* text;
            TDateTime utc;
        };
        // A named GMT zone or a numeric offset is subtracted: 10:00 +0200 gives 08:00, and 10:00
        // -0130 gives 11:30. The weekday and the seconds are optional. The old dashed form with a
        // full weekday and a two-digit year reads 94 as 1994, and EST counts as five hours behind
        // UTC.
        const Case cases[] = {
            { "Sun, 06 Nov 1994 08:49:37 GMT", DT(1994, 11, 6, 8, 49, 37) },
            { "Mon, 01 Jul 2024 10:00:00 +0200", DT(2024, 7, 1, 8) },
            { "1 Jul 2024 10:00 -0130", DT(2024, 7, 1, 11, 30) },
            { "Sunday, 06-Nov-94 08:49:37 GMT", DT(1994, 11, 6, 8, 49, 37) },
            { "Tue, 15 Jan 2024 11:00:00 EST", DT(2024, 1, 15, 16) },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            EXPECT_EQ(Text(H::ConvertRFC5322ToUTCDateTime(QString::fromLatin1(c.text))), Text(c.utc));
            // The local variant must equal the UTC result passed through ConvertToLocalDateTime,
            // so the two conversions cannot drift apart.
            EXPECT_EQ(Text(H::ConvertRFC5322ToLocalDateTime(QString::fromLatin1(c.text))),
                Text(H::ConvertToLocalDateTime(c.utc)));
        }
        // Rejected inputs: empty text, a weekday without its comma, an unknown month and an
        // unknown zone name.
        for (const char* bad :
            { "", "Sun 06 Nov 1994 08:49:37 GMT", "06 Foo 1994 08:49:37 GMT", "06 Nov 1994 08:49:37 XYZ" }) {
            SCOPED_TRACE(bad);
            EXPECT_THROW(H::ConvertRFC5322ToUTCDateTime(QString::fromLatin1(bad)), EDateTimeFormat);
        }
    }

    TEST(HelpersDateTest, UnixTimeStampsDropMilliseconds)
    {
        // These converters cut the milliseconds off instead of rounding: ...999 still gives
        // :20.000, not :21. The local form adds one hour in November and two hours in July (10:00
        // UTC → 12:00).
        EXPECT_EQ(Text(H::ConvertTimeStampToUTCDateTime(1700000000999)), QStringLiteral("2023-11-14 22:13:20.000"));
        EXPECT_EQ(Text(H::ConvertTimeStampToLocalDateTime(1700000000123)), QStringLiteral("2023-11-14 23:13:20.000"));
        EXPECT_EQ(Text(H::ConvertTimeStampToLocalDateTime(1719828000000)), QStringLiteral("2024-07-01 12:00:00.000"));
        EXPECT_EQ(Text(H::ConvertTimeStampToUTCDateTime(0)), QStringLiteral("1970-01-01 00:00:00.000"));
        // Besides the text, the raw floating-point value of the epoch is pinned at 25569.0.
        EXPECT_DOUBLE_EQ(H::ConvertTimeStampToUTCDateTime(0), 25569.0);
    }

    // ---- URL parameters --------------------------------------------------------

    TEST(HelpersUrlTest, ResourceParams)
    {
        struct Case {
            const char* in;
            const char* out;
        };
        // A space becomes '+', and '/' and the listed specials are percent-encoded with uppercase
        // hex. Sub-delimiters, ':', '@', brackets, '-', '.', '_' and '~' pass through. Non-ASCII
        // text is encoded as its UTF-8 bytes (ä → %C3%A4), a tab becomes %09, and empty text stays
        // empty.
        const Case cases[] = {
            { "a b/c", "a+b%2Fc" },
            { "\"#%+<>?\\^`{|}", "%22%23%25%2B%3C%3E%3F%5C%5E%60%7B%7C%7D" },
            { "!$&'()*,-.:;=@[]_~", "!$&'()*,-.:;=@[]_~" },
            { "\xC3\xA4\t", "%C3%A4%09" },
            { "", "" },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.in);
            EXPECT_EQ(H::EncodeResourceParam(QString::fromUtf8(c.in)), QString::fromLatin1(c.out));
        }
        // Each segment gets a leading '/', and an empty list gives an empty string rather than
        // "/".
        EXPECT_EQ(H::EncodeResourceParams({ QStringLiteral("users"), QStringLiteral("a b/c") }),
            QStringLiteral("/users/a+b%2Fc"));
        EXPECT_EQ(H::EncodeResourceParams({}), QString());
        EXPECT_EQ(H::AddParamToResParams({ QStringLiteral("a") }, QStringLiteral("b")),
            (QStringList { QStringLiteral("a"), QStringLiteral("b") }));
    }

    TEST(HelpersUrlTest, QueryParamsAndToken)
    {
        // Form encoding differs from resource encoding: here '~', '=' and '&' are percent-encoded,
        // while "!$'()*-.@_" stay as they are.
        EXPECT_EQ(H::EncodeFormParam(QString::fromUtf8("a~b c/\xC3\xA4!$'()*-.@_=&")),
            QStringLiteral("a%7Eb+c%2F%C3%A4!$'()*-.@_%3D%26"));
        EXPECT_EQ(H::EncodeQueryParams({}), QString());
        TQueryParams params;
        params.insert(QStringLiteral("orderBy"), { QStringLiteral("\"$key\"") });
        params.insert(QStringLiteral("x y"), { QStringLiteral("1"), QStringLiteral("2") });
        // The string starts with '?' and pairs are joined by '&'. A key with several values is
        // repeated once for each value. Keys and values are form-encoded, so '"' becomes %22 while
        // '$' is kept. Here the keys come out in ascending order.
        EXPECT_EQ(H::EncodeQueryParams(params), QStringLiteral("?orderBy=%22$key%22&x+y=1&x+y=2"));
        // The token comes first as auth= and is inserted exactly as given: "T%2B" is not encoded a
        // second time.
        EXPECT_EQ(H::EncodeQueryParamsWithToken(params, QStringLiteral("T%2B")),
            QStringLiteral("?auth=T%2B&orderBy=%22$key%22&x+y=1&x+y=2"));
        EXPECT_EQ(H::EncodeQueryParamsWithToken({}, QStringLiteral("T")), QStringLiteral("?auth=T"));
        // EncodeToken returns nothing for an empty token, so no bare "?auth=" appears. For other
        // tokens it does encode, turning '+' into %2B and '=' into %3D.
        EXPECT_EQ(H::EncodeToken(QString()), QString());
        EXPECT_EQ(H::EncodeToken(QStringLiteral("ab.c+d=")), QStringLiteral("?auth=ab.c%2Bd%3D"));

        TQueryParams paging;
        // An empty page token adds no key. A non-empty token is stored as the single value of
        // pageToken.
        EXPECT_TRUE(H::AddPageToken(paging, QString()).isEmpty());
        EXPECT_EQ(H::AddPageToken(paging, QStringLiteral("p1")).value(QStringLiteral("pageToken")),
            QStringList { QStringLiteral("p1") });
    }

    // ---- Ids -------------------------------------------------------------------

    bool OnlyAlphabet(const QString& id, const char* alphabet)
    {
        // Each UTF-16 unit is narrowed to a char and looked up in the alphabet. The check is true
        // for an empty id.
        for (QChar c : id)
            if (!QByteArray(alphabet).contains(static_cast<char>(c.unicode())))
                return false;
        return true;
    }

    TEST(HelpersIdTest, GuidToID64KnownAnswers)
    {
        struct Case {
            QUuid guid;
            const char* id;
        };
        // 22 characters hold the 128 GUID bits, since 21 would give only 126. The rows cover the
        // null GUID (all index-0 characters), an all-ones GUID, and single set bits in the first
        // and last fields. Each row is checked in both directions.
        const Case cases[] = {
            { QUuid(0xFFFFFFFFu, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), "-----AAwAAAAAAAAAAAAAA" },
            { QUuid(), "AAAAAAAAAAAAAAAAAAAAAA" },
            { QUuid(0xFFFFFFFFu, 0xFFFF, 0xFFFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF),
                "---------------------D" },
            { QUuid(1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0), "BAAAAAAAAAAAAAAAAAAAAA" },
            { QUuid(0, 0, 0, 0x80, 0, 0, 0, 0, 0, 0, 0x40), "AAAAAAAAAAgAAAAAAAAAAB" },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.id);
            EXPECT_EQ(H::ConvertGUIDtoID64(c.guid), QString::fromLatin1(c.id));
            EXPECT_EQ(H::ConvertID64toGUID(QString::fromLatin1(c.id)), c.guid);
        }
    }

    TEST(HelpersIdTest, CreateAutoIDKinds)
    {
        // Random GUIDs must survive encoding and decoding unchanged.
        for (int i = 0; i < 50; ++i) {
            const QUuid guid = QUuid::createUuid();
            EXPECT_EQ(H::ConvertID64toGUID(H::ConvertGUIDtoID64(guid)), guid);
        }
        // An FBID is GUID-based: it is 22 characters, decodes to a GUID that re-encodes to the
        // same text, and two calls differ. FSID and PUSHID are 20 characters and FSPUSHID is 24.
        // Only PUSHID uses the push alphabet.
        const QString fbid = H::CreateAutoID(H::FBID);
        EXPECT_EQ(fbid.size(), 22);
        EXPECT_TRUE(OnlyAlphabet(fbid, H::kID64Alphabet));
        EXPECT_EQ(H::ConvertGUIDtoID64(H::ConvertID64toGUID(fbid)), fbid);
        EXPECT_NE(H::CreateAutoID(H::FBID), fbid);

        const QString fsid = H::CreateAutoID(H::FSID);
        EXPECT_EQ(fsid.size(), 20);
        EXPECT_TRUE(OnlyAlphabet(fsid, H::kID64Alphabet));

        const QString push = H::CreateAutoID(H::PUSHID);
        EXPECT_EQ(push.size(), 20);
        EXPECT_TRUE(OnlyAlphabet(push, H::kPushAlphabet));

        const QString fspush = H::CreateAutoID(H::FSPUSHID);
        EXPECT_EQ(fspush.size(), 24);
        EXPECT_TRUE(OnlyAlphabet(fspush, H::kID64Alphabet));
    }

    TEST(HelpersIdTest, TimeOrderedIdsCarryTheCreationTime)
    {
        for (auto kind : { H::PUSHID, H::FSPUSHID }) {
            SCOPED_TRACE(kind);
            // The clock is read before and after creation. The time stored in the id, read as UTC
            // with false, must fall between those readings, which shows millisecond precision.
            // Reading it with true gives the same instant as local time.
            const std::int64_t before = QDateTime::currentMSecsSinceEpoch();
            const QString id = H::CreateAutoID(kind);
            const std::int64_t after = QDateTime::currentMSecsSinceEpoch();
            const TDateTime local
                = kind == H::PUSHID ? H::DecodeTimeStampFromPUSHID(id, true) : H::DecodeTimeStampFromBase64(id, true);
            const TDateTime utc
                = kind == H::PUSHID ? H::DecodeTimeStampFromPUSHID(id, false) : H::DecodeTimeStampFromBase64(id, false);
            EXPECT_GE(H::DateTimeToUnixMSecs(utc), before);
            EXPECT_LE(H::DateTimeToUnixMSecs(utc), after);
            EXPECT_EQ(Text(local), Text(H::ConvertToLocalDateTime(utc)));
        }
    }

    TEST(HelpersIdTest, KnownTimePrefixAndPattern)
    {
        const TDateTime utc = H::UnixMSecsToDateTime(1700000000123);
        QByteArray pattern;
        // With byte i reduced to the value i, the random tail of the id is the first twelve
        // push-alphabet characters in order. The time prefix is the first eight characters.
        for (int i = 0; i < 12; ++i)
            pattern += static_cast<char>(i * 64 + i); // the upper two bits are dropped
        EXPECT_EQ(
            H::ConvertTimeStampAndRandomPatternToPUSHID(utc, pattern, true), QStringLiteral("-NjEtLWv-0123456789A"));
        // The ID64 form needs sixteen pattern bytes for its sixteen tail characters. 0xff and 0x3f
        // map to the same character, which shows the upper bits are ignored here too.
        EXPECT_EQ(H::ConvertTimeStampAndRandomPatternToID64(utc, pattern + QByteArray("\xff\x3e\x3f\x00", 4), true),
            QStringLiteral("AYvP5Wh7ABCDEFGHIJKL-_-A"));
        // The same instant given as local time.
        const TDateTime local = DT(2023, 11, 14, 23, 13, 20, 123);
        EXPECT_EQ(
            H::ConvertTimeStampAndRandomPatternToPUSHID(local, pattern, false), QStringLiteral("-NjEtLWv-0123456789A"));

        EXPECT_EQ(Text(H::DecodeTimeStampFromPUSHID(QStringLiteral("-NjEtLWv-0123456789A"), false)),
            QStringLiteral("2023-11-14 22:13:20.123"));
        EXPECT_EQ(Text(H::DecodeTimeStampFromPUSHID(QStringLiteral("-NjEtLWv-0123456789A"), true)),
            QStringLiteral("2023-11-14 23:13:20.123"));
        // Only the first eight characters carry the time. This tail differs from the one encoded
        // above and does not affect the result.
        EXPECT_EQ(Text(H::DecodeTimeStampFromBase64(QStringLiteral("AYvP5Wh7ABCDEFGHIJKLMNOP"), true)),
            QStringLiteral("2023-11-14 23:13:20.123"));

        // A pattern shorter than twelve bytes raises EAssertionFailed with this exact message, and
        // the test checks the message.
        try {
            H::ConvertTimeStampAndRandomPatternToPUSHID(utc, QByteArray(11, 'a'), true);
            FAIL() << "short pattern accepted";
        } catch (const EAssertionFailed& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Too short random pattern"));
        }
    }

    TEST(HelpersIdTest, PushAlphabetSortsLikeValuesID64DoesNot)
    {
        const QByteArray push(H::kPushAlphabet);
        const QByteArray id64(H::kID64Alphabet);
        // The push alphabet is strictly ascending by byte value, so comparing ids as strings
        // orders them by time. The ID64 alphabet lacks this property, as the next check shows.
        for (int i = 1; i < 64; ++i)
            EXPECT_LT(push.at(i - 1), push.at(i)) << i;
        EXPECT_GT(id64.at(26), id64.at(52)); // "a" (26) sorts after "0" (52)
        QByteArray pattern(12, '\0');
        QString previous;
        // With an all-zero pattern the ids differ only in their time prefix. The times include
        // steps of one, a step of 64 and large jumps, and each id must sort strictly after the
        // previous one. The empty starting string sorts before all of them.
        for (std::int64_t ms : { 1000LL, 1063LL, 1064LL, 4096000LL, 1700000000123LL, 1700000000124LL }) {
            const QString id = H::ConvertTimeStampAndRandomPatternToPUSHID(H::UnixMSecsToDateTime(ms), pattern, true);
            EXPECT_LT(previous, id);
            previous = id;
        }
    }

    TEST(HelpersIdTest, DecoderErrors)
    {
        // Each lambda catches only the named exception type, so any other exception propagates and
        // fails the test. A call that does not throw is recorded with ADD_FAILURE and the lambda
        // returns normally.
        const auto expectAssert = [](auto fn, const char* text) {
            try {
                fn();
                ADD_FAILURE() << "no failure for " << text;
            } catch (const EAssertionFailed& e) {
                EXPECT_EQ(e.message(), QString::fromLatin1(text));
            }
        };
        const auto expectID64 = [](auto fn, const QString& text) {
            try {
                fn();
                ADD_FAILURE() << "no failure for " << text.toStdString();
            } catch (const EID64& e) {
                EXPECT_EQ(e.message(), text);
            }
        };
        // A PUSHID must be exactly 20 characters. The 24-character base-64 form also reports a
        // wrong length as "Invalid PUSHID length".
        expectAssert([] { H::DecodeTimeStampFromPUSHID(QString(19, QLatin1Char('-'))); }, "Invalid PUSHID length");
        expectAssert([] { H::DecodeTimeStampFromPUSHID(QString(21, QLatin1Char('-'))); }, "Invalid PUSHID length");
        expectAssert([] { H::DecodeTimeStampFromBase64(QString(20, QLatin1Char('A'))); }, "Invalid PUSHID length");
        // An invalid character is named in the message, and the message says which alphabet was
        // expected.
        expectID64([] { H::DecodeTimeStampFromPUSHID(QStringLiteral("-NjEtLW+-0123456789A")); },
            QStringLiteral("Invalid PushID character: +"));
        expectID64([] { H::DecodeTimeStampFromBase64(QStringLiteral("AYvP5Wh+ABCDEFGHIJKLMNOP")); },
            QStringLiteral("Invalid ID64 character: +"));
        // '=' padding is not part of the ID64 alphabet. A non-ASCII character is reported as
        // itself.
        expectID64([] { H::DecodeID64ToBytes(QStringLiteral("AB=")); }, QStringLiteral("Invalid ID64 character: ="));
        expectID64([] { H::ConvertID64toGUID(QString::fromUtf8("AAAA\xC3\xA4")); },
            QString::fromUtf8("Invalid ID64 character: \xC3\xA4"));
    }

    TEST(HelpersIdTest, BytesAndID64)
    {
        // The decoder rounds partial bytes up. One character gives one byte, 24 characters (144
        // bits) give 18 bytes, 22 characters (132 bits) give 17 bytes, and empty text gives no
        // bytes.
        EXPECT_EQ(H::DecodeID64ToBytes(QStringLiteral("A")), QByteArray(1, '\0'));
        EXPECT_EQ(H::DecodeID64ToBytes(QString(24, QLatin1Char('-'))).size(), 18);
        EXPECT_EQ(H::DecodeID64ToBytes(H::CreateAutoID(H::FBID)).size(), 17);
        EXPECT_EQ(H::DecodeID64ToBytes(QString()), QByteArray());
        struct Case {
            const char* id;
            QByteArray bytes;
        };
        // Hand-picked pairs pin the bit order of the decoder. Two characters (12 bits) already
        // produce two bytes.
        const Case cases[] = {
            { "AQ", QByteArray::fromHex("0100") }, { "-w", QByteArray::fromHex("ff00") },
            { "AAAB", QByteArray::fromHex("000001") }, { "____", QByteArray::fromHex("fbefbe") },
            { "-_9", QByteArray::fromHex("ffef40") }, // last byte holds only the shifted bits of "8"
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.id);
            EXPECT_EQ(H::DecodeID64ToBytes(QString::fromLatin1(c.id)), c.bytes);
        }
        // Encoding drops a trailing character whose bits are all zero.
        EXPECT_EQ(H::EncodeBytesToID64(QByteArray::fromHex("0100")), QStringLiteral("AQ"));
        // One byte needs two characters, and the trailing zero byte of "0100" would add a third
        // that is dropped, so both inputs give "AQ".
        EXPECT_EQ(H::EncodeBytesToID64(QByteArray::fromHex("01")), QStringLiteral("AQ"));
        EXPECT_EQ(H::EncodeBytesToID64(QByteArray::fromHex("04")), QStringLiteral("B"));
        EXPECT_EQ(H::EncodeBytesToID64(QByteArray::fromHex("000001")), QStringLiteral("AAAB"));
        for (int i = 0; i < 20; ++i) {
            const QString id = H::CreateAutoID(i % 2 ? H::FSPUSHID : H::FBID);
            // Padding with 'A' restores the zero characters the encoder drops, so decoding and
            // re-encoding must reproduce the id.
            EXPECT_EQ(H::EncodeBytesToID64(H::DecodeID64ToBytes(id)).leftJustified(id.size(), QLatin1Char('A')), id);
        }
    }

    // ---- Checks ----------------------------------------------------------------

    TEST(HelpersCheckTest, EMailAutomaton)
    {
        struct Case {
            const char* mail;
            bool ok;
        };
        // The rows pin the accepted shapes. The domain needs a dot, and a label may not end in '-'
        // or start with a digit, though an inner "--" is fine. Doubled or trailing dots fail. A
        // quoted local part may hold spaces and escaped quotes but must be the whole local part.
        // One '!' may end the address, but nothing may follow it. Non-ASCII text is accepted on
        // both sides.
        const Case cases[] = {
            { "a@b.c", true },
            { "a@b", false },
            { "a.b@c-d.e", true },
            { "a@b-.c", false },
            { "a@1b.c", false },
            { "a@b.c!", true },
            { "a@b.c!d", false },
            { "\"x y\"@b.c", true },
            { "", false },
            { "a@b.c.", false },
            { "a..b@c.d", false },
            { "a@b--c.de", true },
            { "@b.c", false },
            { "a b@c.d", false },
            { "\"x\\\"y\"@b.c", true },
            { "a@b.c1", true },
            { "a@b.c-", false },
            { "a@b.c-1", true },
            { "\"x\"y@b.c", false },
            { "a@b..c", false },
            { "a(b@c.d", false },
            { "a@b.c d", false },
            { "\xC3\xA4@b.c", true },
            { "a@\xC3\xA4.c", true },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.mail);
            EXPECT_EQ(H::IsEMailAdress(QString::fromUtf8(c.mail)), c.ok);
        }
    }

    TEST(HelpersCheckTest, PasswordPolicy)
    {
        struct Case {
            const char* password;
            TPasswordPolicy policy;
            int min;
            int max;
            bool ok;
        };
        // An empty policy checks only the length, and whitespace counts as characters. Five
        // characters fail a minimum of 6, and nine fail a maximum of 8. Only some punctuation
        // counts as special: '!' and '~' do, while '+', '-', '=' and '`' do not.
        const Case cases[] = {
            { "\t \t \t ", {}, 6, 4096, true },
            { "abcde", {}, 6, 4096, false },
            { "abcdefghi", {}, 6, 8, false },
            { "abcdE1", { RequireUpperCase, RequireNumericChar }, 6, 20, true },
            { "abcdef", { RequireUpperCase }, 6, 20, false },
            { "ABCDEF", { RequireLowerCase }, 6, 20, false },
            { "abcdef", { RequireNumericChar }, 6, 20, false },
            { "abcde!", { RequireSpecialChar }, 6, 20, true },
            { "abcde~", { RequireSpecialChar }, 6, 20, true },
            { "abcde+", { RequireSpecialChar }, 6, 20, false },
            { "abc-=`", { RequireSpecialChar }, 6, 20, false },
            { "Ab1!xy", { RequireUpperCase, RequireLowerCase, RequireNumericChar, RequireSpecialChar }, 6, 20, true },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.password);
            EXPECT_EQ(H::IsPasswordPolicyFulfilled(QString::fromUtf8(c.password), c.policy, c.min, c.max), c.ok);
        }
    }

    // ---- Texts and paths -------------------------------------------------------

    TEST(HelpersTextTest, PathsAndLists)
    {
        const QStringList abc { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") };
        // '/' and '\\' both split paths and empty segments are dropped, so "/a//b\\c/" gives three
        // segments. Empty text gives an empty list.
        EXPECT_EQ(H::FirestorePath(QStringLiteral("/a//b\\c/")), abc);
        EXPECT_EQ(H::FirestorePath(QString()), QStringList());
        // Only one delimiter is removed from each end, so "//a/b\\\\" keeps one leading '/' and
        // one trailing '\\'.
        EXPECT_EQ(TFirestorePath::TrimStartAndEndPathDelimiters(QStringLiteral("//a/b\\\\")), QStringLiteral("/a/b\\"));
        EXPECT_EQ(TFirestorePath::ConvertToDocPath(QStringLiteral("\\a/b//c\\")), abc);
        // GetDocPath joins segments with a leading '/' and leaves the space unencoded.
        EXPECT_EQ(TFirestorePath::GetDocPath({ QStringLiteral("a"), QStringLiteral("b c") }), QStringLiteral("/a/b c"));
        EXPECT_EQ(TFirestorePath::ExtractLastCollection(QStringLiteral("/a/b\\c/")), QStringLiteral("c"));
        EXPECT_EQ(TFirestorePath::ExtractLastCollection(QStringLiteral("/abc/")), QStringLiteral("abc"));
        // Dropping the last segment of a one-segment path leaves an empty list. ContainsPathDelim
        // is false for "/a/", whose only delimiters are at the ends.
        EXPECT_EQ(TFirestorePath::DocPathWithoutLastCollection(QStringLiteral("/a/b/c/")),
            (QStringList { QStringLiteral("a"), QStringLiteral("b") }));
        EXPECT_EQ(TFirestorePath::DocPathWithoutLastCollection(QStringLiteral("/c/")), QStringList());
        EXPECT_TRUE(TFirestorePath::ContainsPathDelim(QStringLiteral("/a/b/")));
        EXPECT_FALSE(TFirestorePath::ContainsPathDelim(QStringLiteral("/a/")));

        // The comma join adds no spaces. The quoted form wraps each item in quotes and doubles any
        // embedded quote.
        EXPECT_EQ(H::ArrStrToCommaStr(abc), QStringLiteral("a,b,c"));
        EXPECT_EQ(H::ArrStrToCommaStr({}), QString());
        EXPECT_EQ(H::ArrStrToQuotedCommaStr({ QStringLiteral("a"), QStringLiteral("b\"c") }),
            QStringLiteral("\"a\",\"b\"\"c\""));
    }

    TEST(HelpersTextTest, LanguagesAndPlatform)
    {
        // The lookup ignores case ("AZ" works). An unknown code comes back with '?' appended, and
        // an empty code gives just "?".
        EXPECT_EQ(H::GetLanguageInEnglishFromCode(QStringLiteral("AZ")), QStringLiteral("Azeri"));
        EXPECT_EQ(
            H::GetLanguageInEnglishFromCode(QStringLiteral("nb")), QString::fromUtf8("Norwegian (Bokm\xC3\xA5l)"));
        EXPECT_EQ(H::GetLanguageInEnglishFromCode(QStringLiteral("quc")), QStringLiteral("K'iche"));
        EXPECT_EQ(H::GetLanguageInEnglishFromCode(QStringLiteral("de")), QStringLiteral("German"));
        EXPECT_EQ(H::GetLanguageInEnglishFromCode(QStringLiteral("xx")), QStringLiteral("xx?"));
        EXPECT_EQ(H::GetLanguageInEnglishFromCode(QString()), QStringLiteral("?"));
        // The configuration text is a fixed string here. The test body runs on the main thread and
        // the application has not been terminated.
        EXPECT_EQ(H::GetConfigAndPlatform(), QStringLiteral("Release Build/Win32"));
        EXPECT_TRUE(H::IsMainThread());
        EXPECT_FALSE(H::AppIsTerminated());
    }

    TEST(HelpersTextTest, EveryLanguageCodeHasAName)
    {
        const QStringList codes
            = QStringLiteral("af am ar arn as az ba be bg bn bo br bs ca co cs cy da de dsb dv el en es et eu fa fi "
                             "fil fo fr fy ga gd gl "
                             "gsw gu ha he hi hr hsb hu hy id ig ii is it iu ja ka kk kl km kn ko kok ky la lb li lo "
                             "ln lt lu lv mi mk ml "
                             "mn moh mr ms mt my nb ne nl nn no nso oc or pa pl prs ps pt quc quz rm ro ru rw sa sah "
                             "se si sk sl sma smj "
                             "smn sms sr sv sw syr ta te tg th tk tn tr tt tzm ug uk ur uz vi wo xh yo zh zu")
                  .split(QLatin1Char(' '));
        // The list must hold 128 codes. Each code must resolve when given in uppercase, and the
        // set of names must also have 128 entries, so no two codes share a name.
        ASSERT_EQ(codes.size(), 128);
        QSet<QString> names;
        for (const QString& code : codes) {
            SCOPED_TRACE(code.toStdString());
            const QString name = H::GetLanguageInEnglishFromCode(code.toUpper());
            EXPECT_FALSE(name.endsWith(QLatin1Char('?')));
            names.insert(name);
        }
        EXPECT_EQ(names.size(), 128);
        // Spot checks for codes whose English name is not the usual short form.
        const char* telling[][2] = { { "arn", "Mapudungun" }, { "gsw", "Alsatian" }, { "ii", "Yi" },
            { "kl", "Greenlandic" }, { "li", "Limburgan" }, { "lu", "Luba-Katanga" }, { "nn", "Norwegian (Nynorsk)" },
            { "nso", "Sesotho" }, { "prs", "Dari" }, { "sah", "Yakut" }, { "se", "Sami (Northern)" },
            { "sw", "Kiswahili" }, { "tn", "Setswana" }, { "xh", "isiXhosa" }, { "zu", "isiZulu" } };
        for (const auto& t : telling)
            EXPECT_EQ(H::GetLanguageInEnglishFromCode(QLatin1String(t[0])), QLatin1String(t[1]));
    }

    TEST(HelpersTextTest, FormatText)
    {
        // Each %s takes the next argument in order.
        EXPECT_EQ(FormatText(QStringLiteral("%s Firebase failure in %s: %s"),
                      { QStringLiteral("FirebaseHelpers.SimpleDownload"), QStringLiteral("http://x"),
                          QStringLiteral("boom") }),
            QStringLiteral("FirebaseHelpers.SimpleDownload Firebase failure in http://x: boom"));
        // %d prints decimal, %x prints uppercase hex and %% gives one '%'. A %s with no argument
        // left is kept as it is.
        EXPECT_EQ(FormatText(QStringLiteral("Arrayfield[%d] 100%% %x %s"), { 3, 255 }),
            QStringLiteral("Arrayfield[3] 100% FF %s"));
    }

} // namespace
} // namespace hl
