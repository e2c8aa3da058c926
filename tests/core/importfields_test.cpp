/*
 * Tests the import-field readers: splitting a separated line with quoted fields, and reading
 * dates, times of day, durations, integers, reals, text and expense-type tokens under a given
 * locale. Each reader either returns a value or throws EConvertError; the tables mark an expected
 * refusal with an invalid QDate or with -1. The Lines helper drives TImportText over an in-memory
 * buffer, calling NextLine until it returns false. Those tests check that a stream is decoded line
 * by line as UTF-8, or else entirely as Windows-1252.
 */
#include "core/importfields.h"

#include <QDate>

#include <QBuffer>

#include <gtest/gtest.h>

namespace hl {
namespace {

    // The cases show that a quoted field may hold the separator and that a doubled quote inside
    // quotes yields one quote. After "a", two trailing separators give just one empty field, and
    // an unclosed quote runs to the end of the line.
    TEST(ImportFields, SplitLine)
    {
        struct Case {
            const char* line;
            char sep;
            QStringList fields;
        };
        // In the tab case only the given separator splits, so the comma stays inside the second
        // field.
        const Case cases[] = {
            { "a,b,c", ',', { "a", "b", "c" } },
            { "\"a,b\",c", ',', { "a,b", "c" } },
            { "\"say \"\"hi\"\"\",x", ',', { "say \"hi\"", "x" } },
            { "\"\",x", ',', { "", "x" } },
            { "a\tb,c", '\t', { "a", "b,c" } },
            { "a,,", ',', { "a", "" } },
            { "\"open,quote", ',', { "open,quote" } },
            { "x", ',', { "x" } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.line);
            EXPECT_EQ(SplitImportLine(QString::fromUtf8(c.line), QLatin1Char(c.sep)), c.fields);
        }
    }

    TEST(ImportFields, RestOfLongLineIsCutAfterEachField)
    {
        // The middle field has 1200 characters. The expectation is that it comes back cut to 999
        // and that the ",tail" field after it is gone, which leaves two fields.
        const QString line = QStringLiteral("a,") + QString(1200, QLatin1Char('x')) + QStringLiteral(",tail");
        const QStringList f = SplitImportLine(line, QLatin1Char(','));
        ASSERT_EQ(f.size(), 2);
        EXPECT_EQ(f[1].size(), 999);
    }

    // Each expected date is compared as a day number through DateToDayNo. The year 2026 is passed
    // to every read, and with it the two-digit years 76 and 77 land in 2076 and 1977.
    TEST(ImportFields, Dates)
    {
        struct Case {
            const char* locale;
            const char* text;
            // An invalid QDate marks a case that must throw EConvertError.
            QDate date; // invalid: refused
        };
        const Case cases[] = {
            { "en_US", "1/5/25", QDate(2025, 1, 5) },
            { "en_US", "01/05/2025", QDate(2025, 1, 5) },
            { "en_US", "12/31/76", QDate(2076, 12, 31) },
            { "en_US", "12/31/77", QDate(1977, 12, 31) },
            { "de_DE", "05.01.25", QDate(2025, 1, 5) },
            { "de_DE", "5.1.2025", QDate(2025, 1, 5) },
            { "en_GB", "31/02/25", QDate() },
            { "en_US", "2/29/24", QDate(2024, 2, 29) },
            { "en_US", "2/29/25", QDate() },
            { "en_US", "1/5", QDate() },
            { "en_US", "1/5/025", QDate() },
            { "en_US", "", QDate() },
            { "en_US", "a/b/c", QDate() },
            // A locale whose short date names the month reads it as it writes it,
            // and digits in its order as well.
            { "C", "16 Dec 2026", QDate(2026, 12, 16) },
            { "C", "16/12/2026", QDate(2026, 12, 16) },
            { "C", "31 Feb 2026", QDate() },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.locale) + " " + c.text);
            // Each case builds its own locale, so the field order differs per case: en_US reads
            // month first, while de_DE and en_GB read day first.
            const QLocale loc(QString::fromLatin1(c.locale));
            if (c.date.isValid())
                EXPECT_EQ(ReadImportDate(QString::fromLatin1(c.text), loc, 2026), DateToDayNo(c.date));
            else
                EXPECT_THROW(ReadImportDate(QString::fromLatin1(c.text), loc, 2026), EConvertError);
        }
    }

    TEST(ImportFields, Times)
    {
        const QLocale us(QStringLiteral("en_US"));
        // The 7:20 cases are checked against the engine's own conversion of "7:20" rather than a
        // written-out number.
        const int t720 = TimeToTime100Min(StrToTimeOfDay(QStringLiteral("7:20")));
        struct Case {
            const char* text;
            int value; // -1: refused
        };
        // The scale is 10000 per hour: 8:00 is 80000 and 12:30 PM is 125000. PM adds 120000, 12:00
        // AM is 0, and 24:00 is the last accepted value.
        const Case cases[] = {
            { "8:00", 80000 },
            { "08:00", 80000 },
            { "7:20:00 AM", t720 },
            { "7:20 PM", t720 + 120000 },
            { "12:00 AM", 0 },
            { "12:30 PM", 125000 },
            { "0:00", 0 },
            { "24:00", 240000 },
            { "24:01", -1 },
            { "13:00 PM", -1 },
            { "8:60", -1 },
            { "8", -1 },
            { "8:5", -1 },
            { "", -1 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text);
            if (c.value >= 0)
                EXPECT_EQ(ReadImportTime(QString::fromLatin1(c.text), us), c.value);
            else
                EXPECT_THROW(ReadImportTime(QString::fromLatin1(c.text), us), EConvertError);
        }
    }

    TEST(ImportFields, Durations)
    {
        struct Case {
            const char* locale;
            const char* text;
            int value; // -1: refused
        };
        // Durations use 1000 per hour: 0:20 is 20/60 of an hour, giving 333. de_DE accepts both
        // "4,0" and "4.5", and an empty text reads as zero.
        const Case cases[] = {
            { "en_US", "4.0", 4000 },
            { "en_US", "4:00", 4000 },
            { "de_DE", "4,0", 4000 },
            { "de_DE", "4.5", 4500 },
            { "en_US", "3.5", 3500 },
            { "en_US", "0:20", 333 },
            { "en_US", "24:00", 24000 },
            { "en_US", "24:01", -1 },
            { "en_US", "", 0 },
            { "en_US", "x", -1 },
            { "en_US", "-1", -1 },
            { "en_US", "1e300", -1 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.locale) + " " + c.text);
            const QLocale loc(QString::fromLatin1(c.locale));
            if (c.value >= 0)
                EXPECT_EQ(ReadImportDuration(QString::fromLatin1(c.text), loc), c.value);
            else
                EXPECT_THROW(ReadImportDuration(QString::fromLatin1(c.text), loc), EConvertError);
        }
    }

    TEST(ImportFields, NumbersTextsAndTypes)
    {
        // An empty text reads as 0 and surrounding spaces are ignored.
        EXPECT_EQ(ReadImportInt(QString()), 0);
        EXPECT_EQ(ReadImportInt(QStringLiteral(" 42 ")), 42);
        EXPECT_THROW(ReadImportInt(QStringLiteral("4x")), EConvertError);
        EXPECT_DOUBLE_EQ(ReadImportReal(QStringLiteral("1,5"), QLocale(QStringLiteral("de_DE"))), 1.5);
        EXPECT_DOUBLE_EQ(ReadImportReal(QStringLiteral("1.5"), QLocale(QStringLiteral("en_US"))), 1.5);
        EXPECT_THROW(ReadImportReal(QStringLiteral("nan"), QLocale::c()), EConvertError);
        // '|' becomes a line break and a tab becomes a space.
        EXPECT_EQ(ReadImportText(QStringLiteral("one|two\tthree")), QStringLiteral("one\ntwo three"));
        // "EXP" alone gives 0, "EXP3" gives 3 and "EXP12" gives 0. Lower case or other text gives
        // -1, while "EXP9" throws.
        EXPECT_EQ(ReadExpenseType(QStringLiteral("EXP")), 0);
        EXPECT_EQ(ReadExpenseType(QStringLiteral("EXP3")), 3);
        EXPECT_EQ(ReadExpenseType(QStringLiteral("EXP12")), 0);
        EXPECT_EQ(ReadExpenseType(QStringLiteral("exp3")), -1);
        EXPECT_EQ(ReadExpenseType(QStringLiteral("1/5/25")), -1);
        EXPECT_THROW(ReadExpenseType(QStringLiteral("EXP9")), EConvertError);
    }

    // Each NextLine fills a view, which is copied with toString at once because the reader's
    // buffer changes between lines.
    QStringList Lines(const QByteArray& bytes)
    {
        QBuffer buffer;
        buffer.setData(bytes);
        buffer.open(QIODevice::ReadOnly);
        TImportText text(buffer);
        QStringList lines;
        QStringView line;
        while (text.NextLine(line))
            lines.append(line.toString());
        return lines;
    }

    // A byte-order mark is dropped. Without valid UTF-8, 0x80 reads as the euro sign.
    TEST(ImportFields, DecodesUtf8ElseWindows1252)
    {
        EXPECT_EQ(Lines("\xEF\xBB\xBFM\xC3\xBCller"), QStringList { QStringLiteral(u"Müller") });
        EXPECT_EQ(Lines("M\xFCller \x80"), QStringList { QStringLiteral(u"Müller €") });
        // One byte that is not UTF-8 turns the whole file, also the lines before it.
        EXPECT_EQ(Lines("Gr\xC3\xBC\xC3\x9F\r\n\xE9t\xE9\n"),
            (QStringList { QStringLiteral(u"GrÃ¼Ã\u0178\r"), QStringLiteral(u"été") }));
        // The buffer shrinks and grows between lines; an empty line stays one.
        EXPECT_EQ(Lines("a long first line\n\nb\n\xC3\xA4\xC3\xB6\xC3\xBC"),
            (QStringList {
                QStringLiteral("a long first line"), QString(), QStringLiteral("b"), QStringLiteral(u"äöü") }));
        // Empty input yields no lines at all.
        EXPECT_TRUE(Lines("").isEmpty());
    }

    TEST(ImportFields, FileReadInPiecesGivesTheSameLines)
    {
        // Lines of every length up to three pieces of the reader, with two-,
        // three- and four-byte characters on every possible cut.
        const QStringList chars = { QStringLiteral("a"), QStringLiteral(u"ä"), QStringLiteral(u"€"),
            QStringLiteral(u"\U0001F600"), QStringLiteral(";") };
        QString whole;
        for (int n = 0; whole.size() < 5'000'000; ++n) {
            const int length = n % 50 == 0 ? 1'500'000 + n : n % 97;
            for (int k = 0; k < length; ++k)
                whole += chars.at((n + k) % chars.size());
            whole += n % 7 == 0 ? QStringLiteral("\r\n") : QStringLiteral("\n");
        }
        // This drops the last '\n'; after a "\r\n" ending, the '\r' stays, as the reader keeps it.
        whole.chop(1);
        // The split is on '\n' alone, matching the reader, which leaves '\r' in its lines.
        QStringList expected = whole.split(QLatin1Char('\n'));
        const QByteArray utf8 = whole.toUtf8();
        EXPECT_EQ(Lines(utf8), expected);
        // One byte that is not UTF-8 far behind the first piece turns the whole file.
        QByteArray broken = utf8;
        // The added last line holds 0xE9, which is not valid UTF-8 there.
        broken.append("\n\xE9");
        const QStringList cp1252 = Lines(broken);
        ASSERT_EQ(cp1252.size(), expected.size() + 1);
        EXPECT_EQ(cp1252.last(), QStringLiteral(u"é"));
        EXPECT_EQ(cp1252.at(1), QString::fromLatin1(expected.at(1).toUtf8()));
    }

} // namespace
} // namespace hl
