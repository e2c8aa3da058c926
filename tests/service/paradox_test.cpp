// Decoding of the Paradox tables: versions, blocks, records and fields.
#include "core/encodings.h"
#include "paradox_fixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace hl {
namespace {

    using namespace test;

    // pxlib writes the table. Every field type is then read back through the text, integer, float
    // and date accessors under the German locale.
    TEST_F(ParadoxReader, ReadsEveryFieldTypeOfAnIndependentWriter)
    {
        // The same day number is written and expected back from FieldAsInteger.
        const int day = DateToDayNo(QDate(2003, 7, 14));
        // The third row has every field null.
        const QList<QVariantList> rows = {
            { QByteArray("M\xFCller"), 42, -7, day, 12.35, -12.5, true, 13 * 3600000 + 30 * 60000 },
            { QByteArray("O'Brien"), -100000, 1, 0, -0.7, 1e9, false, 0 },
            { QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant() },
        };
        const QString file = Path(QStringLiteral("Mixed.db"));
        WritePxTable(file, kMixedColumns, rows);

        TParadox px;
        px.SetTableName(file);
        px.Open();
        EXPECT_TRUE(px.Active());
        // All three records count, the all-null row included.
        EXPECT_EQ(px.RecordCount(), 3u);
        EXPECT_EQ(px.FieldCount(), 8);
        // 51 is the sum of the field sizes: 20 + 4 + 2 + 4 + 8 + 8 + 1 + 4.
        EXPECT_EQ(px.RecordSize(), 51);
        EXPECT_EQ(px.BlockSize(), 2048);
        EXPECT_EQ(px.ParadoxVersion(), QStringLiteral("Version 7.x"));
        EXPECT_EQ(px.CodePage(), 1252);
        EXPECT_EQ(px.FieldInfo(),
            QStringLiteral("[0]Name:string[20]|[1]Number:integer|[2]Small:short|[3]ActDate:date|"
                           "[4]Amount:number|[5]Price:currency|[6]Done:logical|[7]StartTime:time"));
        // Last=102 is the offset of the third 51-byte record in the block: 2 × 51.
        EXPECT_TRUE(px.TableInfo().startsWith(QStringLiteral("Paradox Table: ") + file
            + QStringLiteral("|Version 7.x|CodePage=1252|BlockSize=2048|NoFields=8|"
                             "NoPrimaryFields=0|NoRecords=3|FirstDataBlock:RecLen=51,"
                             "Next=0,Prev=0,Last=102|[0]Name")))
            << px.TableInfo().toStdString();

        ASSERT_FALSE(px.Eof());
        // Field names match in any case, and the CP1252 byte 0xFC decodes to ü.
        EXPECT_EQ(px.FieldAsString(QStringLiteral("name")), QStringLiteral("Müller"));
        // Field gives the same text here because 0xFC is ü in Latin-1 as well.
        EXPECT_EQ(px.Field(QStringLiteral("Name")), QString::fromLatin1("M\xFCller"));
        EXPECT_EQ(px.Field(QStringLiteral("Number")), QStringLiteral("42"));
        EXPECT_EQ(px.Field(QStringLiteral("Small")), QStringLiteral("-7"));
        EXPECT_EQ(px.FieldAsInteger(QStringLiteral("Small")), -7);
        EXPECT_EQ(px.FieldAsInteger(QStringLiteral("ActDate")), day);
        // Dates are shown as dd.MM.yy under the fixture's German locale.
        EXPECT_EQ(px.Field(QStringLiteral("ActDate")), QStringLiteral("14.07.03"));
        // Numbers are shown with the German decimal comma.
        EXPECT_EQ(px.Field(QStringLiteral("Amount")), QStringLiteral("12,35"));
        EXPECT_DOUBLE_EQ(px.FieldAsFloat(QStringLiteral("Amount")), 12.35);
        // FieldAsInteger gives 12 for 12.35, and -12 for -12.5 below, not -13.
        EXPECT_EQ(px.FieldAsInteger(QStringLiteral("Amount")), 12);
        EXPECT_EQ(px.Field(QStringLiteral("Price")), QStringLiteral("-12,5"));
        EXPECT_DOUBLE_EQ(px.FieldAsFloat(QStringLiteral("Price")), -12.5);
        EXPECT_EQ(px.FieldAsInteger(QStringLiteral("Price")), -12);
        // Logicals are shown as True or False and count as 1 or 0.
        EXPECT_EQ(px.Field(QStringLiteral("Done")), QStringLiteral("True"));
        EXPECT_EQ(px.FieldAsInteger(QStringLiteral("Done")), 1);
        // Times are milliseconds since midnight: 13 × 3600000 + 30 × 60000 = 48600000, shown as
        // 13:30.
        EXPECT_EQ(px.FieldAsInteger(QStringLiteral("StartTime")), 13 * 3600000 + 30 * 60000);
        EXPECT_EQ(px.Field(QStringLiteral("StartTime")), QStringLiteral("13:30"));
        // The text has a two-digit year; the date and time come from the numbers.
        EXPECT_EQ(px.FieldAsDateTime(QStringLiteral("ActDate")), QDateTime(QDate(2003, 7, 14), QTime(0, 0)));
        EXPECT_EQ(px.FieldAsDateTime(QStringLiteral("StartTime")).time(), QTime(13, 30));

        ASSERT_TRUE(px.Next());
        // The apostrophe is doubled and the whole text is put in single quotes.
        EXPECT_EQ(px.FieldAsQuotedString(QStringLiteral("Name")), QStringLiteral("'O''Brien'"));
        EXPECT_EQ(px.FieldAsInteger(QStringLiteral("Number")), -100000);
        EXPECT_EQ(px.Field(QStringLiteral("Small")), QStringLiteral("1"));
        EXPECT_EQ(px.FieldAsInteger(QStringLiteral("ActDate")), 0);
        EXPECT_DOUBLE_EQ(px.FieldAsFloat(QStringLiteral("Amount")), -0.7);
        EXPECT_EQ(px.Field(QStringLiteral("Done")), QStringLiteral("False"));
        EXPECT_EQ(px.FieldAsInteger(QStringLiteral("Done")), 0);

        ASSERT_TRUE(px.Next());
        EXPECT_EQ(px.FieldAsString(QStringLiteral("Name")), QString());
        // A null long is shown as NULL and counts as 0.
        EXPECT_EQ(px.Field(QStringLiteral("Number")), QStringLiteral("NULL"));
        EXPECT_TRUE(px.FieldIsNull(QStringLiteral("Number")));
        EXPECT_EQ(px.FieldAsInteger(QStringLiteral("Number")), 0);
        EXPECT_EQ(px.FieldAsInteger(QStringLiteral("Amount")), 0);
        // A null number is shown as 0, not as NULL.
        EXPECT_EQ(px.Field(QStringLiteral("Amount")), QStringLiteral("0"));
        EXPECT_EQ(px.Field(QStringLiteral("ActDate")), QStringLiteral("30.12.99")); // day 0
        EXPECT_EQ(px.Field(QStringLiteral("Done")), QStringLiteral("True")); // empty logical
        // An empty logical yields 128, not the 1 of a stored true.
        EXPECT_EQ(px.FieldAsInteger(QStringLiteral("Done")), 128);

        // Next past the last record returns false and sets Eof, and it keeps returning false.
        EXPECT_FALSE(px.Next());
        EXPECT_TRUE(px.Eof());
        EXPECT_FALSE(px.Next());
    }

    // The writer's bytes are checked first, so a failure in the reading below points at the
    // reader.
    TEST_F(ParadoxReader, NegativeNumbersAreStoredWithEveryBitInverted)
    {
        // The stored form of -12.5 as the independent writer makes it.
        EXPECT_EQ(PdxNumber(-12.5).toHex(), QByteArray("3fd6ffffffffffff"));
        const QString file = Path(QStringLiteral("Neg.db"));
        const QList<double> values = { -12.5, -0.01, -1e300, 0.0, 3.75, -123456.78 };
        QList<QVariantList> rows;
        for (double v : values)
            rows << QVariantList { v };
        WritePxTable(file, { { "Amount", pxfNumber, 8 } }, rows);
        QFile raw(file);
        ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
        // The first value lies 6 bytes into the first data block, which starts at 2048.
        EXPECT_EQ(raw.readAll().mid(2048 + 6, 8).toHex(), QByteArray("3fd6ffffffffffff"));

        TParadox px;
        px.SetTableName(file);
        px.Open();
        for (double v : values) {
            SCOPED_TRACE(v);
            ASSERT_FALSE(px.Eof());
            EXPECT_DOUBLE_EQ(px.FieldAsFloat(0), v);
            // -1e300 lies outside the integer range and reads as 0. The other values round as
            // Round does, so -0.01 gives 0.
            EXPECT_EQ(px.FieldAsInteger(0), Round(v > -1e18 ? v : 0));
            px.Next();
        }
        EXPECT_TRUE(px.Eof());
    }

    // 1000 records of 34 bytes fill many 2 KB blocks. The walk must follow the chain and return
    // the records in the order written.
    TEST_F(ParadoxReader, WalksManyBlocksInChainOrder)
    {
        QList<QVariantList> rows;
        for (int i = 0; i < 1000; ++i)
            rows << QVariantList { i, QByteArray::number(i) };
        const QString file = Path(QStringLiteral("Many.db"));
        WritePxTable(file, { { "No", pxfLong, 4 }, { "Text", pxfAlpha, 30 } }, rows);
        TParadox px;
        px.SetTableName(file);
        px.Open();
        int expected = 0;
        for (; !px.Eof(); px.Next(), ++expected) {
            // ASSERT stops at the first record out of order instead of failing a thousand times.
            ASSERT_EQ(px.FieldAsInteger(0), expected);
            ASSERT_EQ(px.FieldAsString(1), QString::number(expected));
        }
        EXPECT_EQ(expected, 1000);
        // First starts over.
        px.First();
        EXPECT_EQ(px.FieldAsInteger(0), 0);
    }

    TEST_F(ParadoxReader, SkipsBlocksWhoseRecordsWereAllDeleted)
    {
        // 2 KB blocks of 4-byte records: 510 per block. Deleting the whole first
        // block leaves it in the chain with Last = -RcdLen.
        QList<QVariantList> rows;
        // At 510 per block, records 1 to 510 fill the first block and 511 to 600 the second.
        // Deleting the first remaining record 510 times empties the first block.
        for (int i = 1; i <= 600; ++i)
            rows << QVariantList { i };
        QList<int> deletions;
        for (int i = 0; i < 510; ++i)
            deletions << 0;
        const QString file = Path(QStringLiteral("Deleted.db"));
        WritePxTable(file, { { "No", pxfLong, 4 } }, rows, "CP1252", deletions);
        QFile raw(file);
        ASSERT_TRUE(raw.open(QIODevice::ReadOnly));
        // Checks that the file really keeps the emptied block in its chain before the reader meets
        // it.
        EXPECT_EQ(raw.readAll().mid(2048 + 4, 2).toHex(), QByteArray("fcff"));

        TParadox px;
        px.SetTableName(file);
        px.Open();
        QList<qint64> seen;
        for (; !px.Eof(); px.Next())
            seen << px.FieldAsInteger(0);
        // Only the second block's 90 records remain: 511 through 600.
        ASSERT_EQ(seen.size(), 90);
        EXPECT_EQ(seen.first(), 511);
        EXPECT_EQ(seen.last(), 600);

        // The same in hand-made files: deleted blocks first, between and last.
        TPdxTable t;
        t.TableName = "Gaps.db";
        t.Fields = { { "No", 4, 4 } };
        for (int i = 1; i <= 6; ++i)
            t.Records << PdxLong(i);
        // At 2 records per block, the 6 records make 3 data blocks, with deleted blocks placed
        // among them.
        t.RecordsPerBlock = 2;
        t.DeletedBlocksAfter = { 0, 2, 2, 6 };
        TParadox gaps;
        OpenBuilt(gaps, t);
        // ReadAll starts with First, so the walk covers every record wherever Open left the
        // cursor.
        EXPECT_EQ(ReadAll(gaps, 0), QStringList({ "1", "2", "3", "4", "5", "6" }));

        TPdxTable onlyDeleted = t;
        onlyDeleted.TableName = "None.db";
        onlyDeleted.Records.clear();
        // With no records and only deleted blocks, the reader must be at Eof right after Open.
        onlyDeleted.DeletedBlocksAfter = { 0, 0 };
        TParadox none;
        OpenBuilt(none, onlyDeleted);
        EXPECT_TRUE(none.Eof());
    }

    TEST_F(ParadoxReader, OneRecordAndEmptyTables)
    {
        TPdxTable t;
        t.TableName = "One.db";
        t.Fields = { { "No", 4, 4 } };
        t.Records = { PdxLong(7) };
        TParadox px;
        OpenBuilt(px, t);
        EXPECT_FALSE(px.Eof());
        EXPECT_EQ(px.Field(0), QStringLiteral("7"));
        // First on a one-record table lands on that record again.
        px.First();
        EXPECT_FALSE(px.Eof());
        EXPECT_EQ(px.Field(0), QStringLiteral("7"));
        EXPECT_FALSE(px.Next());
        EXPECT_TRUE(px.Eof());
        // Past the end, FieldAsInteger gives 0 while Field throws.
        EXPECT_EQ(px.FieldAsInteger(0), 0);
        try {
            px.Field(0);
            FAIL() << "no error at the end";
        } catch (const EParadoxError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Error table access of field 0"));
        }

        TPdxTable empty = t;
        empty.TableName = "Empty.db";
        empty.Records.clear();
        TParadox e;
        OpenBuilt(e, empty);
        // An empty table still opens: it is Active and at once at Eof.
        EXPECT_TRUE(e.Active());
        EXPECT_TRUE(e.Eof());
        EXPECT_FALSE(e.Next());

        // pxlib's empty table too.
        const QString file = Path(QStringLiteral("PxEmpty.db"));
        // pxlib's own empty table must read as empty too.
        WritePxTable(file, { { "No", pxfLong, 4 } }, {});
        TParadox pe;
        pe.SetTableName(file);
        pe.Open();
        EXPECT_TRUE(pe.Eof());
    }

    // Hand-made bytes check the stored forms directly. All-zero bytes read as NULL for a long, as
    // day 0 for a date and as True for a logical.
    TEST_F(ParadoxReader, DecodesTheStoredBytesOfSmallNumbers)
    {
        TPdxTable t;
        t.TableName = "Small.db";
        t.Fields = { { "S", 3, 2 }, { "L", 4, 4 }, { "D", 2, 4 }, { "B", 9, 1 } };
        t.Records = { PdxRecord({ QByteArray::fromHex("8001"), PdxZero(4), PdxZero(4), PdxZero(1) }),
            PdxRecord({ QByteArray::fromHex("7fff"), PdxLong(-1), PdxDate(1), PdxLogical(false) }) };
        TParadox px;
        OpenBuilt(px, t);
        EXPECT_EQ(px.Field(0), QStringLiteral("1"));
        EXPECT_EQ(px.Field(1), QStringLiteral("NULL"));
        EXPECT_EQ(px.FieldAsInteger(1), 0);
        EXPECT_EQ(px.Field(2), QStringLiteral("30.12.99"));
        EXPECT_EQ(px.FieldAsInteger(2), 0);
        EXPECT_EQ(px.Field(3), QStringLiteral("True"));
        px.Next();
        EXPECT_EQ(px.Field(0), QStringLiteral("-1"));
        EXPECT_EQ(px.FieldAsInteger(1), -1);
        EXPECT_EQ(px.FieldAsInteger(2), 1);
        EXPECT_EQ(px.Field(3), QStringLiteral("False"));
    }

    // When the extended version does not fit the version, the text gets ? and the extended version
    // as four hex digits: 300 gives 012C and 268 gives 010C.
    TEST_F(ParadoxReader, VersionsOfTheHeader)
    {
        struct Case {
            int version, ext;
            QString text;
        };
        const QList<Case> cases
            = { { 3, 0, "Version 3.0" }, { 4, 0, "Version 3.5" }, { 5, 261, "Version 4.x" }, { 9, 265, "Version 4.x" },
                  { 7, 300, "Version 4.x?012C" }, { 10, 266, "Version 5.x" }, { 11, 267, "Version 5.x" },
                  { 11, 268, "Version 5.x?010C" }, { 12, 268, "Version 7.x" }, { 12, 0, "Version 7.x?0000" } };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.text.toStdString() + " " + std::to_string(c.version));
            TPdxTable t;
            t.TableName = "Ver.db";
            t.Version = c.version;
            t.ExtVersion = c.ext;
            // Every case stores code page 850, which only the versions above 4 apply.
            t.CodePage = 850;
            t.Fields = { { "Name", 1, 10 }, { "No", 4, 4 } };
            t.Records = { PdxRecord({ PdxAlpha("Gr\x81\xE1", 10), PdxLong(5) }) };
            TParadox px;
            OpenBuilt(px, t);
            EXPECT_EQ(px.ParadoxVersion(), c.text);
            EXPECT_EQ(px.FieldAsInteger(QStringLiteral("No")), 5);
            // Old headers carry no code page: their text is read as 1252.
            EXPECT_EQ(px.FieldAsString(0), c.version <= 4 ? QStringLiteral("Gr\u0081á") : QStringLiteral("Grüß"));
        }
    }

    TEST_F(ParadoxReader, CodePagesOfTheHeader)
    {
        // The same four bytes decode differently depending on the code page.
        const QByteArray bytes("\x84\x94\xE1\x9C");
        // 437 and 850 give the same text; 1252, 0 and the unknown 61234 all read as 1252.
        const QList<QPair<int, QString>> cases
            = { { 437, QStringLiteral("äöß£") }, { 850, QStringLiteral("äöß£") }, { 1252, QStringLiteral("„”á\u0153") },
                  { 0, QStringLiteral("„”á\u0153") }, { 61234, QStringLiteral("„”á\u0153") } };
        for (const auto& [page, text] : cases) {
            SCOPED_TRACE(page);
            TPdxTable t;
            t.TableName = "Cp.db";
            t.CodePage = page;
            t.Fields = { { "T", 1, 8 } };
            t.Records = { PdxAlpha(bytes, 8) };
            TParadox px;
            OpenBuilt(px, t);
            // CodePage reports the stored number even when it is unknown.
            EXPECT_EQ(px.CodePage(), page);
            EXPECT_EQ(px.FieldAsString(0), text);
        }
    }

    TEST_F(ParadoxReader, TableNameMustMatchTheFileIgnoringCase)
    {
        TPdxTable t;
        t.TableName = "JOURTAB.DB";
        t.Fields = { { "No", 4, 4 } };
        t.Records = { PdxLong(1) };
        TParadox ok;
        // The stored name JOURTAB.DB matches the file JourTab.db when case is ignored.
        OpenBuilt(ok, t, QStringLiteral("JourTab.db"));
        EXPECT_TRUE(ok.Active());

        TParadox wrong;
        try {
            // A file under another name fails at Open, and the message carries both names.
            OpenBuilt(wrong, t, QStringLiteral("ExpTab.db"));
            FAIL() << "opened a table under another name";
        } catch (const EParadoxError& e) {
            EXPECT_EQ(e.message(),
                QStringLiteral("Unexpected paradox file format. TableName JOURTAB.DB does not match "
                               "expected ExpTab.db"));
        }
        // A refused table leaves the reader inactive.
        EXPECT_FALSE(wrong.Active());
    }

    TEST_F(ParadoxReader, LongFieldNamesAreKnownByTheirFirst25Characters)
    {
        TPdxTable t;
        t.TableName = "Long.db";
        t.Fields = { { "ABCDEFGHIJKLMNOPQRSTUVWXYZ12", 4, 4 }, { "Other", 4, 4 } };
        t.Records = { PdxRecord({ PdxLong(1), PdxLong(2) }) };
        TParadox px;
        OpenBuilt(px, t);
        // The 28-character name is kept as its first 25 characters, so only that prefix finds the
        // field, in any case.
        EXPECT_EQ(px.FieldName(0), QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXY"));
        EXPECT_EQ(px.FieldIndex(QStringLiteral("abcdefghijklmnopqrstuvwxy")), 0);
        EXPECT_EQ(px.FieldIndex(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ12")), -1);
        EXPECT_EQ(px.FieldIndex(QStringLiteral("OTHER")), 1);
        // Out-of-range indexes give <error> instead of throwing, and an unknown name reads as 0.
        EXPECT_EQ(px.FieldName(2), QStringLiteral("<error>"));
        EXPECT_EQ(px.FieldName(-1), QStringLiteral("<error>"));
        EXPECT_EQ(px.FieldAsInteger(QStringLiteral("missing")), 0);
    }

    // SetDevice takes the place of the file. The name must still match the stored one ignoring
    // case, so mem.DB is accepted for Mem.db.
    TEST_F(ParadoxReader, ReadsFromAnyDevice)
    {
        TPdxTable t;
        t.TableName = "Mem.db";
        t.Fields = { { "No", 4, 4 } };
        t.Records = { PdxLong(3), PdxLong(4) };
        QBuffer buffer;
        buffer.setData(BuildParadoxFile(t));
        ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
        TParadox px;
        px.SetTableName(QStringLiteral("mem.DB"));
        px.SetDevice(&buffer);
        px.Open();
        EXPECT_EQ(ReadAll(px, 0), QStringList({ "3", "4" }));
    }

    TEST_F(ParadoxReader, FieldsOfUnknownTypesAndTheirTexts)
    {
        TPdxTable t;
        t.TableName = "Odd.db";
        // FieldInfo below names the type codes: 12 is blob, 24 is bytes, 23 is BCD, 21 is
        // timestamp, and 7 is unknown.
        t.Fields = { { "Memo", 12, 20 }, { "Raw", 24, 4 }, { "Bcd", 23, 2 }, { "Stamp", 21, 8 }, { "Odd", 7, 2 } };
        // 10 bytes of text and then 4, 4 and 2 more bytes fill the 20-byte blob field.
        QByteArray memo = PdxAlpha("memo text", 10) + QByteArray::fromHex("00000000") + QByteArray::fromHex("04000000")
            + QByteArray::fromHex("0100");
        // The BCD value takes 17 bytes although its field says 2; RecordSize below counts 17 for
        // it.
        t.Records = { PdxRecord({ memo, QByteArray("ab\0c", 4), PdxAlpha("123", 17), PdxZero(8), PdxZero(2) }) };
        TParadox px;
        OpenBuilt(px, t);
        EXPECT_EQ(px.FieldInfo(),
            QStringLiteral("[0]Memo:blob[20]|[1]Raw:bytes[4]|[2]Bcd:BCD|[3]Stamp:timestamp|"
                           "[4]Odd:<Unknown Type>"));
        EXPECT_EQ(px.RecordSize(), 20 + 4 + 17 + 8 + 2);
        EXPECT_EQ(px.Field(0), QStringLiteral("memo")); // the blob's length bounds the text
        // Bytes text stops at the first zero byte, so ab\0c reads as ab.
        EXPECT_EQ(px.Field(1), QStringLiteral("ab"));
        EXPECT_EQ(px.Field(2), QStringLiteral("123"));
        // BCD text also converts to an integer.
        EXPECT_EQ(px.FieldAsInteger(2), 123);
        // Timestamps are not decoded, and their text is a placeholder.
        EXPECT_EQ(px.Field(3), QStringLiteral("<TimeStamp>"));
        // A field of unknown type opens and is listed; only reading it throws.
        try {
            px.Field(4);
            FAIL() << "an unknown type was decoded";
        } catch (const EParadoxError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Unknown field 4 type: 7"));
        }
        // Converting bytes to a float throws EConvertError, not EParadoxError.
        EXPECT_THROW(px.FieldAsFloat(QStringLiteral("Raw")), EConvertError);
    }

} // namespace
} // namespace hl
