// Damaged and unreadable Paradox tables, and the fuzzing corpus.
#include "core/encodings.h"
#include "paradox_fixture.h"

#include <QBuffer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace hl {
namespace {

    using namespace test;

    // Broken files: each is refused with its message, never read outside the data.
    TEST_F(ParadoxReader, BrokenFilesAreRefusedWithTheirMessage)
    {
        // Each case edits the default table before it is written, either through its fields or
        // through a Patch on the built bytes.
        struct Case {
            const char* what;
            std::function<void(TPdxTable&)> change;
            QString message; // empty: opens; the walk must still end
        };
        // Overwrites as many bytes as are given, starting at pos, so the file keeps its length.
        const auto patchAt = [](int pos, QByteArray bytes) {
            return [pos, bytes](QByteArray& f) { f.replace(pos, bytes.size(), bytes); };
        };
        // The version is printed as two hex digits, so 13 shows as 0D. Block sizes are counted in
        // KB, so 8 gives 8192 and 32 gives 32768. Byte 121 is field 0's size, and the wrong-size
        // case sets it to 3 for a 4-byte long.
        const QList<Case> cases = {
            { "version 2", [](TPdxTable& t) { t.Version = 2; },
                "Unexpected paradox file format. Unknown version number: 02" },
            { "version 13", [](TPdxTable& t) { t.Version = 13; },
                "Unexpected paradox file format. Unknown version number: 0D" },
            { "8 KB blocks", [](TPdxTable& t) { t.Blk = 8; }, "Read block buffer to small:8192" },
            { "32 KB blocks", [](TPdxTable& t) { t.Blk = 32; }, "Read block buffer to small:32768" },
            { "block size 0", [](TPdxTable& t) { t.Blk = 0; }, "Unexpected paradox file format. Block size 0" },
            { "record length 0", [](TPdxTable& t) { t.RcdLen = 0; },
                "Unexpected paradox file format. Record length 0" },
            { "record above the block", [](TPdxTable& t) { t.RcdLen = 2043; },
                "Unexpected paradox file format. Record length 2043" },
            { "fields beyond the record", [](TPdxTable& t) { t.RcdLen = 10; },
                "Unexpected paradox file format. Field 1 lies beyond the record" },
            { "names beyond the area", [](TPdxTable& t) { t.NumFields = 200; },
                "Unexpected paradox file format. Names beyond the field descriptors" },
            { "name pointers apart", [](TPdxTable& t) { t.Patch = [](QByteArray& f) { f[120 + 4 + 3] = 0x7f; }; },
                "Unexpected paradox file format. Names beyond the field descriptors" },
            { "last beyond the block", [&](TPdxTable& t) { t.Patch = patchAt(2048 + 4, QByteArray::fromHex("fc07")); },
                "Unexpected paradox file format. Block 1: last record beyond the block" },
            { "chain in a loop", [&](TPdxTable& t) { t.Patch = patchAt(2048 + 2048, QByteArray::fromHex("0100")); },
                "Unexpected paradox file format. Block chain longer than 3 blocks" },
            { "deleted block loop",
                [&](TPdxTable& t) {
                    // One deleted block joins the 3 data blocks, so the limit named in the message
                    // rises to 4.
                    t.DeletedBlocksAfter = { 0 };
                    // The patch at the start of the first data block makes the chain run on past
                    // its blocks.
                    t.Patch = patchAt(2048, QByteArray::fromHex("0100"));
                },
                "Unexpected paradox file format. Block chain longer than 4 blocks" },
            { "block past the end", [](TPdxTable& t) { t.Patch = [](QByteArray& f) { f.truncate(2048 + 2048 + 3); }; },
                "Read beyond end of file" },
            { "records past the end", [](TPdxTable& t) { t.Patch = [](QByteArray& f) { f.truncate(2048 + 20); }; },
                "Read beyond end of file" },
            { "descriptors past the end", [](TPdxTable& t) { t.Patch = [](QByteArray& f) { f.truncate(500); }; },
                "Read beyond end of file" },
            { "header cut", [](TPdxTable& t) { t.Patch = [](QByteArray& f) { f.truncate(100); }; },
                "TParadox: Unable to open database \"%1\" - Read beyond end of file" },
            { "first above total", [](TPdxTable& t) { t.First = 9; }, {} },
            { "total too small", [](TPdxTable& t) { t.Total = 1; }, {} },
            { "wrong field size", [&](TPdxTable& t) { t.Patch = patchAt(121, QByteArray(1, 3)); },
                "Unexpected paradox file format. Field 0 has size 3" },
        };
        // Every case rebuilds the same table from scratch and rewrites the same file, so no case
        // sees another's change.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            TPdxTable t;
            t.TableName = "Broken.db";
            // Fields are given as name, type code and size. A 4-byte No and an 8-byte Name make
            // 12-byte records, so the record length of 10 in one case leaves field 1, at bytes 4
            // to 11, past the record's end.
            t.Fields = { { "No", 4, 4 }, { "Name", 1, 8 } };
            for (int i = 0; i < 300; ++i)
                t.Records << PdxRecord({ PdxLong(i), PdxAlpha("x", 8) });
            // 300 records at 100 per block make 3 data blocks, the chain length named in "chain in
            // a loop".
            t.RecordsPerBlock = 100;
            // The change is applied after the defaults, so it overrides them.
            c.change(t);
            const QString file = Path(QStringLiteral("Broken.db"));
            WriteParadoxFile(file, t);
            TParadox px;
            px.SetTableName(file);
            try {
                // An error may come from Open or from any later Next or Field in the walk; the
                // catch takes both.
                px.Open();
                int n = 0;
                // The cap of 1000 steps keeps a looping chain from hanging the test. Reading
                // Field(0) decodes every record the walk reaches.
                for (; !px.Eof() && n < 1000; px.Next(), ++n)
                    (void)px.Field(0);
                // The walk must have ended on its own, and a case that expects a message must
                // never get this far.
                EXPECT_LT(n, 1000);
                EXPECT_TRUE(c.message.isEmpty()) << "opened";
            } catch (const EParadoxError& e) {
                // Only the header-cut message names the file, so its %1 is filled with the path.
                EXPECT_EQ(e.message().toStdString(),
                    (c.message.contains(QLatin1String("%1")) ? c.message.arg(file) : c.message).toStdString());
            }
        }
    }

    // 16384 is 16 × 1024. The failed Open must also leave the reader inactive.
    TEST_F(ParadoxReader, BlocksAbove7KBAreRefused)
    {
        // pxlib takes 16 KB blocks for records of 140 bytes and more.
        const QString file = Path(QStringLiteral("Wide.db"));
        WritePxTable(file, { { "Text", pxfAlpha, 150 } }, { { QByteArray("wide") } });
        TParadox px;
        px.SetTableName(file);
        try {
            px.Open();
            FAIL() << "opened a table of 16 KB blocks";
        } catch (const EParadoxError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Read block buffer to small:16384"));
        }
        EXPECT_FALSE(px.Active());
    }

    // Before any table is open, Eof, Next and FieldAsInteger answer without error, while Field
    // throws.
    TEST_F(ParadoxReader, MissingFileAndInactiveReader)
    {
        TParadox px;
        EXPECT_TRUE(px.Eof());
        EXPECT_FALSE(px.Next());
        EXPECT_EQ(px.FieldAsInteger(0), 0);
        const QString file = Path(QStringLiteral("Nothing.db"));
        px.SetTableName(file);
        try {
            // SetActive(true) opens the table as Open does and fails the same way.
            px.SetActive(true);
            FAIL() << "a missing file opened";
        } catch (const EParadoxError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("TParadox: Database file missing \"%1\"").arg(file));
        }
        EXPECT_FALSE(px.Active());
        // Even after the failed open, Field throws rather than returning empty text.
        EXPECT_THROW(px.Field(0), EParadoxError);
    }

    // Writes the fuzzing seeds (run with --gtest_also_run_disabled_tests after a
    // change of the file layout). A seed is the table name, a line feed and the
    // file, as the fuzzing target reads them.
    TEST_F(ParadoxReader, DISABLED_WriteSeedCorpus)
    {
        // Seeds go into the sources' test data folder, not the temporary folder, so the corpus
        // test below reads them.
        const QString out = QStringLiteral(HL_TEST_DATA_DIR "/paradox/");
        const auto save = [&](const QString& seedName, const QByteArray& tableName, const QByteArray& file) {
            QFile f(out + seedName);
            // Truncate replaces an older seed of the same name.
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(tableName + '\n' + file);
        };
        // Writes the table with pxlib into the temporary folder and returns its bytes, so these
        // seeds carry pxlib's own layout.
        const auto pxFile = [&](const QString& name, const QList<TPxColumn>& cols, const QList<QVariantList>& rows,
                                const QList<int>& deletions = {}) {
            WritePxTable(Path(name), cols, rows, "CP1252", deletions);
            QFile f(Path(name));
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            return f.readAll();
        };
        save(QStringLiteral("seed-pxlib-mixed"), "Mixed.db",
            pxFile(QStringLiteral("Mixed.db"), kMixedColumns,
                { { QByteArray("M\xFCller"), 42, -7, 37000, 12.35, -12.5, true, 3600000 },
                    { QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(), QVariant(),
                        QVariant() } }));
        // There are 520 four-byte records, and 510 deletions of record 0 follow. At 510 records
        // per 2 KB block this empties the first block, as SkipsBlocksWhoseRecordsWereAllDeleted
        // shows.
        QList<QVariantList> rows;
        for (int i = 0; i < 520; ++i)
            rows << QVariantList { i };
        save(QStringLiteral("seed-pxlib-deleted"), "Del.db",
            pxFile(QStringLiteral("Del.db"), { { "No", pxfLong, 4 } }, rows, QList<int>(510, 0)));

        // VersionsOfTheHeader maps these pairs to Version 3.0, 3.5, 4.x, 5.x and 7.x, so each
        // header form gets one seed.
        const QList<QPair<int, int>> versions = { { 3, 0 }, { 4, 0 }, { 5, 261 }, { 10, 266 }, { 12, 268 } };
        for (const auto& [version, ext] : versions) {
            TPdxTable t;
            t.TableName = "Seed.db";
            t.Version = version;
            t.ExtVersion = ext;
            // 1 KB blocks of 2 records, plus a deleted block in the chain, spread the 5 records
            // over several small blocks.
            t.BlockKB = 1;
            t.RecordsPerBlock = 2;
            t.DeletedBlocksAfter = { 2 };
            t.Fields = { { "Name", 1, 6 }, { "No", 4, 4 }, { "S", 3, 2 }, { "D", 2, 4 }, { "N", 6, 8 }, { "L", 9, 1 },
                { "T", 20, 4 }, { "Memo", 12, 12 }, { "B", 23, 2 }, { "X", 24, 2 }, { "Stamp", 21, 8 } };
            for (int i = 0; i < 5; ++i)
                t.Records << PdxRecord({ PdxAlpha("abc", 6), PdxLong(i - 2), PdxShort(qint16(-i)), PdxDate(i * 400),
                    PdxNumber(i * -1.25), PdxLogical(i % 2), PdxTime(i * 1000), PdxAlpha("m", 12), PdxAlpha("1", 17),
                    PdxAlpha("x", 2), PdxZero(8) });
            // Each seed is named seed-v plus the version, for example seed-v12.
            save(QStringLiteral("seed-v%1").arg(version), t.TableName, BuildParadoxFile(t));
        }
        TPdxTable empty;
        empty.TableName = "E.db";
        empty.Fields = { { "No", 4, 4 } };
        // Only the first 2048 bytes are kept: a header with no data block behind it.
        save(QStringLiteral("seed-empty"), empty.TableName, BuildParadoxFile(empty).left(2048));
    }

    // Every file of the fuzzing corpus (seeds and findings) ends in a record walk
    // or an EParadoxError.
    TEST_F(ParadoxReader, CorpusFilesNeverCrashTheReader)
    {
        const QDir dir(QStringLiteral(HL_TEST_DATA_DIR "/paradox"));
        const QStringList files = dir.entryList(QDir::Files);
        // An empty or missing corpus would pass without testing anything, so it fails instead.
        ASSERT_FALSE(files.isEmpty());
        for (const QString& name : files) {
            SCOPED_TRACE(name.toStdString());
            QFile f(dir.filePath(name));
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            const QByteArray data = f.readAll();
            // A seed is the table name, a line feed and the file.
            const qsizetype nl = data.indexOf('\n');
            QBuffer buffer;
            buffer.setData(nl < 0 ? data : data.mid(nl + 1));
            ASSERT_TRUE(buffer.open(QIODevice::ReadOnly));
            TParadox px;
            // Without a name line the reader gets x.db as its table name.
            px.SetTableName(nl < 0 ? QStringLiteral("x.db") : QString::fromLatin1(data.left(nl)));
            // buffer is declared before px, so it outlives the reader that reads from it.
            px.SetDevice(&buffer);
            try {
                px.Open();
                // There is no step cap here: the reader must end every walk by itself. Any
                // exception other than EParadoxError fails the test.
                for (; !px.Eof(); px.Next())
                    for (int i = 0; i < px.FieldCount(); ++i)
                        (void)px.FieldAsInteger(i);
            } catch (const EParadoxError&) {
            }
        }
    }

} // namespace
} // namespace hl
