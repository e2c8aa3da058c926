// The zip cipher's known answers and the archive writer and reader against
// the zip, unzip and Python zipfile command lines.
#include "crypto/ziparchive.h"
#include "crypto/zipcrypt.h"
#include "support/backuparchive.h"
#include "support/commandline.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace hl {
namespace {

    // The one password used by the writer, the reader and the unzip and Python command lines, so
    // all of them must turn it into the same key bytes.
    const QString& kPassword = test::kBackupPassword;

    // Overwrites the file with data. A failed open ends only this helper through ASSERT_TRUE, so
    // the caller runs on and fails at its own later check.
    void WriteFile(const QString& name, const QByteArray& data)
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    // Gives an empty array when the file cannot be opened, so a missing output file compares
    // unequal to any non-empty expected content instead of stopping the test.
    QByteArray ReadFile(const QString& name)
    {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // Compressible but not trivial: text lines with a running number.
    QByteArray SampleContent(int size)
    {
        QByteArray b;
        // The last line appended overshoots size by less than one line, and the 64 spare bytes
        // keep that from growing the buffer again.
        b.reserve(size + 64);
        // Size 0 never enters the loop and gives an empty array. Each pass adds one line: i = 1
        // gives "journal row 7919 cost centre 1". The numbers change from line to line, so the
        // text compresses without being trivial.
        for (int i = 0; b.size() < size; ++i)
            b += "journal row " + QByteArray::number(i * 7919 % 100003) + " cost centre " + QByteArray::number(i % 97)
                + '\n';
        // Cuts the overshoot of the last line, so the result is exactly size bytes.
        b.truncate(size);
        return b;
    }

    QByteArray MakeArchive(const QString& sourceFile, const QString& entry, bool encrypt)
    {
        // Writes into memory. With encrypt false the writer gets a null cryptor and the entry
        // stays clear, though the password is still passed.
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        TPKWAREZipCryptor cryptor;
        TZipWriter writer(out, encrypt ? &cryptor : nullptr, kPassword);
        writer.AddFile(sourceFile, entry);
        // Close comes before the buffer is read, so whatever Close writes belongs to the returned
        // archive.
        writer.Close();
        return out.data();
    }

    // Returns the named entry's bytes from an archive held in memory. The reader always gets a
    // cryptor, so clear and encrypted entries both pass through here, and exceptions from IndexOf
    // or Extract reach the caller unchanged.
    QByteArray ExtractAll(const QByteArray& archive, const QString& entry, const QString& password = kPassword)
    {
        QBuffer in;
        in.setData(archive);
        in.open(QIODevice::ReadOnly);
        TPKWAREZipCryptor cryptor;
        TZipReader reader(in, &cryptor, password);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        reader.Extract(reader.IndexOf(entry), out);
        return out.data();
    }

} // namespace

// The key state after Init and the ciphertext of twelve zero bytes are fixed known answers for
// this password, so any change to how the password becomes bytes or keys fails here first.
TEST(ZipCryptorTest, KnownKeysAndKnownCipherText)
{
    TPKWAREZipCryptor c;
    c.Init(kPassword, true);
    EXPECT_EQ(c.Keys(), (std::array<std::uint32_t, 3> { 0x2bf719d1u, 0xfe057f29u, 0x799f90cfu }));
    // Twelve bytes, the same twelve that the stored-size sum further down adds for each encrypted
    // entry.
    QByteArray zeros(12, '\0');
    c.Encrypt(zeros);
    EXPECT_EQ(zeros.toHex(), "f6ef51452efbef7c74614626");

    // An independent implementation gives the clear text back.
    const hl::test::TToolRun py = hl::test::RunTool(hl::test::PythonProgram(),
        { QStringLiteral("-c"),
            QStringLiteral("import zipfile,sys\n"
                           "d=zipfile._ZipDecrypter(b'%1')\n"
                           "sys.stdout.write(d(bytes.fromhex('%2')).hex())")
                .arg(kPassword, QString::fromLatin1(zeros.toHex())) });
    // Python's zipfile decrypter, given the same password, must turn the ciphertext back into
    // twelve zero bytes, which its hex output writes as 24 '0' characters; stderr is shown on
    // failure.
    EXPECT_EQ(py.Out, QByteArray(24, '0')) << py.Err.toStdString();
}

TEST(ZipCryptorTest, RoundTripEmptyBufferAndPasswordBytes)
{
    TPKWAREZipCryptor c;
    c.Init(kPassword, true);
    QByteArray empty;
    // Encrypting and decrypting nothing must leave the buffer empty and must not advance the keys,
    // so the first key keeps the value it had straight after Init.
    c.Encrypt(empty);
    c.Decrypt(empty);
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_EQ(c.Keys()[0], 0x2bf719d1u); // keys untouched

    const QByteArray clear = SampleContent(5000);
    QByteArray data = clear;
    // The keys move on with every byte, so after 5000 bytes the cipher state is no longer the
    // initial one.
    c.Encrypt(data);
    EXPECT_NE(data, clear);
    // Init again, so decryption starts from the key state that encryption started from; without
    // this the clear text would not come back.
    c.Init(kPassword, false);
    c.Decrypt(data);
    EXPECT_EQ(data, clear);

    // Characters the one-byte code page cannot hold collapse to one byte.
    TPKWAREZipCryptor a, b, d;
    // The euro sign and the ligature both lie outside the one-byte code page the password is
    // converted to, and they must give the same keys. The a-umlaut lies inside it and must give
    // different keys.
    a.Init(QStringLiteral("pw\u20ac"), true);
    b.Init(QStringLiteral("pw\u0152"), true);
    d.Init(QStringLiteral("pw\u00e4"), true);
    EXPECT_EQ(a.Keys(), b.Keys());
    EXPECT_NE(a.Keys(), d.Keys());
}

TEST(ZipArchiveTest, OwnArchiveOpensInUnzipAndPythonWithOneEntry)
{
    QTemporaryDir dir;
    struct TCase {
        bool Encrypt;
        int Threads;
        int Size;
        bool WithPython; // its decrypter is slow: small files only
    };
    // The two multi-megabyte cases write several chunks, one with a single thread and one with
    // three whose output is joined. Python checks only the 150000-byte and empty cases, one of
    // which is left clear.
    const std::vector<TCase> cases = {
        { true, 1, 3 * 1024 * 1024 + 12345, false }, // several chunks, one after the other
        { true, 3, 3 * 1024 * 1024 + 12345, false }, // several chunks joined from threads
        { true, 0, 150000, true },
        { false, 0, 150000, true },
        { true, 0, 0, true },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Encrypt << " threads " << c.Threads << " size " << c.Size);
        const QByteArray content = SampleContent(c.Size);
        WriteFile(dir.filePath("db.sdb"), content);
        // SetThreadCount is static and shared by every writer, so it is set only around this one
        // archive and put back to 0 afterwards. This keeps the next case and later tests on that
        // value.
        TZipWriter::SetThreadCount(c.Threads);
        const QString entry = c.Encrypt ? QStringLiteral("Horalog.edb") : QStringLiteral("Horalog.sdb");
        const QByteArray archive = MakeArchive(dir.filePath("db.sdb"), entry, c.Encrypt);
        TZipWriter::SetThreadCount(0);
        // Deflate must shrink the sample text to about a third. 150000 bytes allow at most 50200,
        // and the empty entry may take only the 200 bytes left for headers.
        EXPECT_LE(archive.size(), content.size() / 3 + 200);
        WriteFile(dir.filePath("a.zip"), archive);

        // unzip -Z1 prints only entry names, one per line, so the output must be exactly the one
        // entry name and its newline.
        const hl::test::TToolRun list = hl::test::RunTool("unzip", { "-Z1", dir.filePath("a.zip") });
        EXPECT_EQ(list.Out, entry.toLatin1() + '\n');
        // -p writes the entry to stdout and -P supplies the password, which unzip does not need in
        // the clear case.
        const hl::test::TToolRun unzip
            = hl::test::RunTool("unzip", { "-p", "-P", kPassword, dir.filePath("a.zip"), entry });
        EXPECT_EQ(unzip.ExitCode, 0) << unzip.Err.toStdString();
        // EXPECT_TRUE on the comparison keeps a mismatch from printing megabytes of content.
        EXPECT_TRUE(unzip.Out == content);
        // The program's own reader must give the same bytes as unzip.
        EXPECT_TRUE(ExtractAll(archive, entry) == content);
        if (!c.WithPython)
            continue;
        // Python must list one name and read that entry, with the password, to the MD5 of the
        // source content; its hex digest is compared with the one Qt computes.
        const hl::test::TToolRun py = hl::test::RunTool(hl::test::PythonProgram(),
            { "-c",
                "import zipfile,sys,hashlib\n"
                "z=zipfile.ZipFile(sys.argv[1])\n"
                "print(len(z.namelist()))\n"
                "print(hashlib.md5(z.read(z.namelist()[0],pwd=sys.argv[2].encode())).hexdigest())",
                dir.filePath("a.zip"), kPassword });
        EXPECT_EQ(py.Out, "1\n" + QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex() + '\n')
            << py.Err.toStdString();
    }
}

TEST(ZipArchiveTest, ArchivesOfTheZipToolReadBackOrFailCleanly)
{
    QTemporaryDir dir;
    // Each tool archive gets one compressible file and one empty file, so the reader meets both a
    // real entry and a zero-length one.
    const QByteArray content = SampleContent(200000);
    WriteFile(dir.filePath("Horalog.sdb"), content);
    WriteFile(dir.filePath("empty.txt"), {});
    struct TCase {
        const char* Name;
        QStringList ZipArgs;
    };
    const std::vector<TCase> cases = {
        { "deflated, encrypted", { "-q", "-P", kPassword, "d.zip", "Horalog.sdb", "empty.txt" } },
        { "stored, encrypted", { "-q", "-0", "-P", kPassword, "s.zip", "Horalog.sdb", "empty.txt" } },
        { "deflated, clear", { "-q", "c.zip", "Horalog.sdb", "empty.txt" } },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // zip runs inside the folder, so the entries carry bare names that IndexOf and
        // ExtractToFile can find.
        const hl::test::TToolRun zip = hl::test::RunTool("zip", c.ZipArgs, dir.path());
        ASSERT_EQ(zip.ExitCode, 0) << zip.Err.toStdString();
        // The archive name stands third from the end of every argument list, just before the two
        // file names.
        const QString zipFile = dir.filePath(c.ZipArgs[c.ZipArgs.size() - 3]);
        QFile in(zipFile);
        ASSERT_TRUE(in.open(QIODevice::ReadOnly));
        TPKWAREZipCryptor cryptor;
        TZipReader reader(in, &cryptor, kPassword);
        // Both files must be listed: the large one and the empty one.
        ASSERT_EQ(reader.Entries().size(), 2);
        reader.ExtractToFile("Horalog.sdb", dir.filePath("out.sdb"));
        EXPECT_TRUE(ReadFile(dir.filePath("out.sdb")) == content);
        QBuffer empty;
        empty.open(QIODevice::WriteOnly);
        reader.Extract(reader.IndexOf("empty.txt"), empty);
        EXPECT_TRUE(empty.data().isEmpty());

        // Entries()[0] is the file named first on the zip line. Only the encrypted cases have a
        // password check to test.
        if (reader.Entries()[0].IsEncrypted()) {
            // The tool writes a data descriptor: its check byte is the time's.
            EXPECT_NE(reader.Entries()[0].Flags & 8, 0);
            // Reads the same open file with another password, using the same cryptor.
            TZipReader wrong(in, &cryptor, QStringLiteral("qR7KmPwt48h3vBn63"));
            // The earlier successful extraction left out.sdb. Removing it first means the
            // existence check below sees only what the failed extraction left.
            QFile::remove(dir.filePath("out.sdb"));
            try {
                wrong.ExtractToFile("Horalog.sdb", dir.filePath("out.sdb"));
                ADD_FAILURE() << "wrong password accepted";
            } catch (const EZipError& e) {
                // The check byte refuses nearly every wrong password; the
                // rest fail the decompression or the CRC.
                EXPECT_FALSE(e.message().isEmpty());
            }
            // A refused extraction must not leave even a partial target file.
            EXPECT_FALSE(QFile::exists(dir.filePath("out.sdb")));
        }
    }
}

// Content that does not compress (ciphertext) is stored: unzip reads it,
// and so does the reader.
TEST(ZipArchiveTest, StoredEntriesReadBackInUnzipAndTheReader)
{
    QTemporaryDir dir;
    // A multiply and shift scramble the index into bytes that deflate cannot shrink, so the entry
    // ends up stored.
    QByteArray content(200000, Qt::Uninitialized);
    for (qsizetype i = 0; i < content.size(); ++i)
        content[i] = static_cast<char>((i * 2654435761u) >> 13);
    const QByteArray stored = test::EncryptedArchiveOf(content, "Horalog.edb", TZipCompression::Store);
    // Storing adds only fixed bytes around the content: 12 for the encryption header, twice 30
    // plus the 11-character entry name, 16 more and the 22-byte end record. 200000 content bytes
    // give 200132.
    EXPECT_EQ(stored.size(), content.size() + 12 + 2 * (30 + 11) + 16 + 22);
    EXPECT_TRUE(ExtractAll(stored, "Horalog.edb") == content);
    const QString archive = dir.filePath("stored.zip");
    WriteFile(archive, stored);
    // -o overwrites without asking and -d extracts into the x subfolder, where the entry is then
    // read back.
    const test::TToolRun unzip = test::RunTool("unzip", { "-o", "-P", kPassword, archive, "-d", dir.filePath("x") });
    ASSERT_EQ(unzip.ExitCode, 0) << unzip.Err.toStdString();
    EXPECT_TRUE(ReadFile(dir.filePath("x/Horalog.edb")) == content);
}

// The entry keeps the time it is given, in the format's local date and time;
// one given none gets the earliest the format holds, never the writer's own
// clock, so the same input makes the same archive.
TEST(ZipArchiveTest, AnEntryHasTheGivenTimeAndNoneOfTheWritersClock)
{
    // Builds a clear archive, with no cryptor, holding one seven-byte entry that carries the given
    // modification time.
    const auto archiveOf = [](const QDateTime& modified) {
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        TZipWriter zip(out);
        QBuffer in;
        in.setData("content");
        in.open(QIODevice::ReadOnly);
        zip.AddStream(in, QStringLiteral("a.txt"), modified);
        zip.Close();
        return out.data();
    };
    struct TCase {
        const char* Name;
        QDateTime Modified;
        quint16 DosDate, DosTime;
    };
    // The expected fields follow the DOS layout. The date is year offset << 9 | month << 5 | day,
    // with the year counted from the format's base year (46 here). The time is hour << 11 | minute
    // << 5 | seconds / 2, so 14 seconds are stored as 7.
    const TCase cases[] = {
        { "a time", QDateTime(QDate(2026, 3, 17), QTime(10, 30, 14)), (46 << 9) | (3 << 5) | 17,
            (10 << 11) | (30 << 5) | 7 },
        { "a time in UTC is kept as local time", QDateTime(QDate(2026, 3, 17), QTime(9, 30, 14), Qt::UTC),
            (46 << 9) | (3 << 5) | 17, (10 << 11) | (30 << 5) | 7 },
        { "none", QDateTime(), (0 << 9) | (1 << 5) | 1, 0 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QByteArray archive = archiveOf(c.Modified);
        // QBuffer needs a non-const pointer, hence the non-const archive. The reader works on the
        // same bytes that are compared at the end.
        QBuffer in(&archive);
        in.open(QIODevice::ReadOnly);
        const TZipReader reader(in);
        ASSERT_EQ(reader.Entries().size(), 1);
        // With no time given, the date is month 1, day 1 at offset 0 and the time is 0, the
        // earliest the fields hold.
        EXPECT_EQ(reader.Entries()[0].ModDate, c.DosDate);
        EXPECT_EQ(reader.Entries()[0].ModTime, c.DosTime);
        // A second build from the same input must give the same bytes, so nothing from the
        // writer's clock or other run state gets in.
        EXPECT_EQ(archiveOf(c.Modified), archive);
    }
}

// A limit on what an extraction writes: an entry that declares more is
// refused before its first byte, one that holds more than it declares stops
// at the first byte beyond.
TEST(ZipArchiveTest, ExtractionStopsAtItsLimit)
{
    QTemporaryDir dir;
    // Four MiB of zeros deflate to very little, giving an archive whose declared size far exceeds
    // its own.
    WriteFile(dir.filePath("big"), QByteArray(4 << 20, '\0'));
    const QByteArray bomb = MakeArchive(dir.filePath("big"), "Horalog.sdb", true);
    ASSERT_LT(bomb.size(), 64 * 1024);
    QBuffer in;
    in.setData(bomb);
    in.open(QIODevice::ReadOnly);
    TPKWAREZipCryptor cryptor;
    TZipReader reader(in, &cryptor, kPassword);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    try {
        // A limit of 1 MiB against a declared 4194304 bytes: the reader must refuse on the
        // declared size before writing anything.
        reader.Extract(0, out, 1 << 20);
        ADD_FAILURE() << "no error";
    } catch (const EZipError& e) {
        EXPECT_EQ(e.message(), "Horalog.sdb declares 4194304 bytes, more than the limit of 1048576 bytes");
    }
    // Nothing reached the output before the refusal.
    EXPECT_EQ(out.size(), 0);
    const QString target = dir.filePath("target.sdb");
    // The file path takes the same limit and leaves no target file behind.
    EXPECT_THROW(reader.ExtractToFile("Horalog.sdb", target, 1 << 20), EZipError);
    EXPECT_FALSE(QFile::exists(target));

    // The same archive claiming a small size in its directory.
    QByteArray lying = bomb;
    // The last central directory signature marks this entry's directory record. 24 bytes into it
    // is the uncompressed-size field, overwritten below.
    const qsizetype central = lying.lastIndexOf(QByteArray("PK\x01\x02", 4));
    const quint32 claimed = 100000;
    for (int i = 0; i < 4; ++i)
        lying[central + 24 + i] = static_cast<char>((claimed >> (8 * i)) & 0xFF);
    QBuffer lyingIn;
    lyingIn.setData(lying);
    lyingIn.open(QIODevice::ReadOnly);
    TZipReader lyingReader(lyingIn, &cryptor, kPassword);
    QBuffer partial;
    partial.open(QIODevice::WriteOnly);
    // The declared 100000 bytes pass the 1 MiB limit, so extraction starts. It must stop with an
    // error once the data runs past the declared size, having written no more than that.
    EXPECT_THROW(lyingReader.Extract(0, partial, 1 << 20), EZipError);
    EXPECT_LE(partial.size(), qint64(claimed));
    // Without a limit the whole entry comes out.
    EXPECT_EQ(ExtractAll(bomb, "Horalog.sdb").size(), 4 << 20);
}

TEST(ZipArchiveTest, DamageIsAnErrorNeverAFile)
{
    QTemporaryDir dir;
    WriteFile(dir.filePath("Horalog.sdb"), SampleContent(100000));
    // A known good encrypted archive, checked first, so every failure below comes from the damage
    // alone.
    const QByteArray good = MakeArchive(dir.filePath("Horalog.sdb"), "Horalog.sdb", true);
    ASSERT_TRUE(ExtractAll(good, "Horalog.sdb") == SampleContent(100000));

    struct TCase {
        const char* Name;
        QByteArray Archive;
    };
    QByteArray flipped = good;
    // 30 bytes of local header, the 11-character name and the 12-byte encryption header lead to
    // the data; byte 500 of the data gets one bit flipped.
    flipped[30 + 11 + 12 + 500] = static_cast<char>(flipped[30 + 11 + 12 + 500] ^ 0x10); // inside the data
    QByteArray badCrc = good;
    // Offset 14 of the local header is its CRC field.
    badCrc[14] = static_cast<char>(badCrc[14] ^ 1); // the local header's CRC is not read ...
    const qsizetype central = good.lastIndexOf(QByteArray("PK\x01\x02", 4));
    // Offset 16 of the central directory record is the CRC field.
    badCrc[central + 16] = static_cast<char>(badCrc[central + 16] ^ 1); // ... the directory's is
    const std::vector<TCase> cases = {
        { "flipped data byte", flipped },
        { "wrong CRC", badCrc },
        { "truncated", good.left(good.size() / 2) },
        { "empty", QByteArray() },
        { "no archive", QByteArray(4096, 'x') },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Every damaged input must throw EZipError: a flipped bit, a wrong CRC, half an archive,
        // no bytes at all, or 4096 bytes with no zip signature.
        EXPECT_THROW(ExtractAll(c.Archive, "Horalog.sdb"), EZipError);
    }
}

} // namespace hl
