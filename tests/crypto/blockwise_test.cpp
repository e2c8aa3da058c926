// Data of any size through the cipher and into the archive block by block:
// the same bytes as the whole-buffer operations, in bounded memory, and
// archives whose every byte matches those made in memory.
#include "crypto/cipherdevice.h"
#include "crypto/errors.h"
#include "crypto/symcrypto.h"
#include "crypto/ziparchive.h"
#include "crypto/zipcrypt.h"
#include "platform/process.h"
#include "support/backuparchive.h"
#include "support/commandline.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QTemporaryFile>

#include <gtest/gtest.h>

namespace hl {
namespace {

    // Sizes around the cipher's block and the devices' block of 1 MiB.
    constexpr qint64 kSizes[] = { 0, 1, 15, 16, 17, (1 << 20) - 1, 1 << 20, (1 << 20) + 5, 3 * (1 << 20) + 7 };

    // i * 7919 alone repeats every 256 bytes. Adding i / 4093 shifts it every 4093 bytes, so a
    // block landing at the wrong offset shows up as different bytes.
    QByteArray Pattern(qint64 size)
    {
        QByteArray b(size, Qt::Uninitialized);
        for (qint64 i = 0; i < size; ++i)
            b[i] = static_cast<char>((i * 7919 + i / 4093) & 0xFF);
        return b;
    }

    // Raw bytes for the static whole-buffer AesCbcEncrypt, which takes bytes rather than Base64.
    QByteArray KeyBytes(const TSymmetricCrypto& key) { return QByteArray::fromBase64(key.KeyAsBase64().toLatin1()); }
    QByteArray IVBytes(const TSymmetricCrypto& key) { return QByteArray::fromBase64(key.IVAsBase64().toLatin1()); }

    // Reads in odd pieces, as a zip writer or a network upload would.
    QByteArray ReadAllInPieces(QIODevice& d, qint64 piece)
    {
        QByteArray all;
        QByteArray buf(piece, Qt::Uninitialized);
        for (;;) {
            // read gives 0 at the end and -1 on error. Both end the loop, but only the error fails
            // the expectation, and the bytes read so far are still returned.
            const qint64 n = d.read(buf.data(), piece);
            EXPECT_GE(n, 0) << d.errorString().toStdString();
            if (n <= 0)
                return all;
            all.append(buf.constData(), n);
        }
    }

    // A source that fails after its first bytes, as a disk with a bad sector.
    class TFailingSource : public QIODevice {
    public:
        // Opens itself, so it is readable as soon as it is built.
        explicit TFailingSource(qint64 good)
            : fGood(good)
        {
            open(QIODevice::ReadOnly);
        }
        // Sequential, so a reader cannot seek or ask for a size and must read until the failure.
        bool isSequential() const override { return true; }

    protected:
        qint64 readData(char* data, qint64 max) override
        {
            // Once the good bytes are used up, every read fails with an error string.
            if (fGood <= 0) {
                setErrorString(QStringLiteral("Input/output error"));
                return -1;
            }
            // Hands out at most the remaining good bytes, all 'x'.
            const qint64 n = std::min(max, fGood);
            std::fill(data, data + n, 'x');
            fGood -= n;
            return n;
        }
        qint64 writeData(const char*, qint64) override { return -1; }

    private:
        qint64 fGood;
    };

} // namespace

TEST(CipherDeviceTest, BlockwiseEqualsTheWholeBufferCipherBothWays)
{
    TSymmetricCrypto key;
    key.GenerateAESKeyAndIV(256);
    for (const qint64 size : kSizes) {
        SCOPED_TRACE(size);
        const QByteArray clear = Pattern(size);
        // An empty input must give no cipher bytes at all, not one block of padding.
        const QByteArray expected
            = size == 0 ? QByteArray() : TSymmetricCrypto::AesCbcEncrypt(KeyBytes(key), IVBytes(key), clear);
        QBuffer source;
        source.setData(clear);
        source.open(QIODevice::ReadOnly);
        const auto reader = key.EncryptingReader(source);
        // 7777 is a multiple of neither 16 nor 1 MiB, so reads end inside cipher blocks and inside
        // the reader's blocks.
        const QByteArray cipher = ReadAllInPieces(*reader, 7777);
        EXPECT_EQ(cipher, expected);
        EXPECT_EQ(reader->bytesAvailable(), 0);

        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        const auto writer = key.DecryptingWriter(sink);
        // Pieces of 100003 bytes, each accepted whole; the last piece is cipher.size() - at bytes.
        for (qint64 at = 0; at < cipher.size(); at += 100003)
            ASSERT_EQ(writer->write(cipher.mid(at, 100003)), std::min<qint64>(100003, cipher.size() - at));
        // Finish decrypts and unpads the last block; before it, the sink may lack the final bytes.
        writer->Finish();
        EXPECT_EQ(sink.data(), clear);
    }
}

TEST(CipherDeviceTest, WhatIsNoCipherTextOfThisKeyFailsAtTheEnd)
{
    TSymmetricCrypto key;
    key.GenerateAESKeyAndIV(128);
    TSymmetricCrypto other;
    other.GenerateAESKeyAndIV(128);
    const QByteArray cipher = TSymmetricCrypto::AesCbcEncrypt(KeyBytes(key), IVBytes(key), Pattern(5000));
    struct TCase {
        const char* Name;
        const TSymmetricCrypto* Key;
        QByteArray Input;
    };
    // Neither case shows before the end: another key yields noise until the padding is checked,
    // and a length 5 bytes short of whole blocks is only known once input stops.
    const TCase cases[] = {
        { "another key", &other, cipher },
        { "cut inside a block", &key, cipher.left(cipher.size() - 5) },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QBuffer sink;
        sink.open(QIODevice::WriteOnly);
        const auto writer = c.Key->DecryptingWriter(sink);
        writer->write(c.Input);
        EXPECT_THROW(writer->Finish(), ECryptoError);
    }
    // Decrypting on the reading side reports it as a read error.
    QBuffer source;
    source.setData(cipher);
    source.open(QIODevice::ReadOnly);
    TCipherReader reader(false, KeyBytes(other), IVBytes(other), source);
    QByteArray buf(1 << 16, '\0');
    qint64 n = 0;
    while ((n = reader.read(buf.data(), buf.size())) > 0) { }
    // The last result must be -1, not 0, so a failure never passes for a normal end.
    EXPECT_EQ(n, -1);
    EXPECT_EQ(reader.errorString(), QStringLiteral("Decryption failed: wrong key or damaged data"));
}

TEST(CipherDeviceTest, AReadErrorOfTheSourceIsAReadErrorAndNeverAShortArchive)
{
    TSymmetricCrypto key;
    key.GenerateAESKeyAndIV(256);
    // 3 MiB of good bytes, more than one 1 MiB block, before the error.
    TFailingSource source(3 << 20);
    const auto reader = key.EncryptingReader(source);
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    TPKWAREZipCryptor cryptor;
    TZipWriter zip(out, &cryptor, test::kBackupPassword);
    try {
        zip.AddStream(*reader, QStringLiteral("Horalog.edb"), QDateTime::currentDateTime(), TZipCompression::Store);
        FAIL() << "the entry was written";
    } catch (const EZipError& e) {
        // The message joins the entry name with the source's own error string.
        EXPECT_EQ(e.message(), QStringLiteral("Horalog.edb cannot be read: Input/output error"));
    }
}

// An archive that can be read back is written block by block and patched;
// with the same random bytes it is the very archive made in memory.
TEST(ZipBlockwiseTest, ArchivesWrittenInPlaceEqualThoseMadeInMemory)
{
    struct TCase {
        const char* Name;
        bool Encrypt;
        TZipCompression Compression;
        qint64 Size;
    };
    const TCase cases[] = {
        { "encrypted, stored, several blocks", true, TZipCompression::Store, 3 * (1 << 20) + 7 },
        { "encrypted, deflated, several blocks", true, TZipCompression::Deflate, 3 * (1 << 20) + 7 },
        { "clear, deflated", false, TZipCompression::Deflate, 70000 },
        { "encrypted, empty", true, TZipCompression::Store, 0 },
    };
    // Every random byte is 0x5a, so the encryption headers of both runs are equal and the archives
    // can be compared byte for byte.
    TWinCrypto::SetRandomSourceForTesting([](int n) { return QByteArray(n, '\x5a'); });
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const QByteArray content = Pattern(c.Size);
        // Two entries with the same content and a fixed time, so only the output device differs
        // between the two runs.
        const auto make = [&](QIODevice& out) {
            TPKWAREZipCryptor cryptor;
            TZipWriter zip(out, c.Encrypt ? &cryptor : nullptr, test::kBackupPassword);
            for (const QString& entry : { QStringLiteral("a.bin"), QStringLiteral("Horalog.edb") }) {
                QBuffer in;
                in.setData(content);
                in.open(QIODevice::ReadOnly);
                zip.AddStream(in, entry, QDateTime(QDate(2026, 3, 17), QTime(10, 30, 14)), c.Compression);
            }
            zip.Close();
        };
        QBuffer inMemory;
        inMemory.open(QIODevice::WriteOnly);
        make(inMemory);
        QTemporaryFile inPlace;
        ASSERT_TRUE(inPlace.open());
        make(inPlace);
        // Writing left the position at the end of the file, so it is rewound before reading back.
        inPlace.seek(0);
        // EXPECT_TRUE with == keeps gtest from printing megabytes of bytes on a mismatch.
        EXPECT_TRUE(inPlace.readAll() == inMemory.data());

        // And the zip tools read it.
        const test::TToolRun unzip = test::RunTool(QStringLiteral("unzip"),
            { QStringLiteral("-t"), QStringLiteral("-P"), test::kBackupPassword, inPlace.fileName() });
        EXPECT_EQ(unzip.ExitCode, 0) << unzip.Out.toStdString() << unzip.Err.toStdString();
    }
    // Restores the real random source, so later tests do not get the fixed bytes.
    TWinCrypto::SetRandomSourceForTesting({});
}

} // namespace hl
