/*
 * Checks the digest and random helpers. SHA-512/224, MD5 and SHA-1 are checked against fixed
 * answers and the openssl command line. The process-keyed digest is checked by its properties.
 * TWinCrypto's random bytes, Base64, buffer, stream and file helpers are checked too. The test
 * that swaps TWinCrypto's random source for fixed bytes restores the default before it ends.
 */
#include "crypto/digest.h"
#include "crypto/errors.h"
#include "crypto/wincrypto.h"

#include <QBuffer>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <thread>

namespace hl {
namespace {

    // One known-answer vector: the input text and its expected digest in lowercase hex.
    struct DigestCase {
        const char* input;
        const char* sha512_224;
    };

    // Published test vectors of FIPS 180-4.
    const DigestCase kCases[] = {
        { "abc", "4634270f707b6a54daae7530460842e20e37ed265ceee9a43e8924aa" },
        { "", "6ed0dd02806fa89e25de060c19d3ac86cabb87d6a0ddd05c333b84f4" },
        { "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopq"
          "rstu",
            "23fec5bb94d60b23308192640b0c453335d664734fe40e7268674af9" },
    };

    TEST(DigestTest, Sha512_224KnownAnswers)
    {
        for (const auto& c : kCases) {
            SCOPED_TRACE(c.input);
            EXPECT_EQ(Sha512_224(QByteArray(c.input)).toHex(), QByteArray(c.sha512_224));
        }
    }

    TEST(DigestTest, Md5AndSha1KnownAnswers)
    {
        EXPECT_EQ(Md5("abc").toHex(), QByteArray("900150983cd24fb0d6963f7d28e17f72"));
        EXPECT_EQ(Sha1("abc").toHex(), QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d"));
    }

    // Feeds each piece in order into a new digest and returns its two 64-bit words.
    std::array<std::uint64_t, 2> KeyedDigest(std::initializer_list<QByteArray> pieces)
    {
        TProcessKeyedDigest d;
        for (const QByteArray& p : pieces)
            d.Add(p.constData(), std::size_t(p.size()));
        return d.Final();
    }

    // The key is the process's own, so no published answer applies: a digest
    // depends on the bytes alone, not on how they were cut, and on every one.
    TEST(DigestTest, AProcessKeyedDigestDependsOnTheBytesAlone)
    {
        const QByteArray text = QByteArray("SC1\x1f") + QByteArray(40, 'x');
        const auto whole = KeyedDigest({ text });
        // The same bytes cut into four pieces, one of them empty, must give the digest of the
        // whole.
        EXPECT_EQ(KeyedDigest({ text.left(3), {}, text.mid(3, 9), text.mid(12) }), whole);
        EXPECT_EQ(KeyedDigest({ text }), whole) << "a context reused must start afresh";
        QByteArray changed = text;
        changed[20] = 'y';
        EXPECT_NE(KeyedDigest({ changed }), whole);
        // One extra zero byte at the end must change the result, so trailing zeros count.
        EXPECT_NE(KeyedDigest({ text, QByteArray(1, '\0') }), whole);
        EXPECT_NE(KeyedDigest({}), whole);
        EXPECT_NE(whole[0], whole[1]);
        std::array<std::uint64_t, 2> onThread {};
        // A digest taken on another thread must match, so the key belongs to the process, not to a
        // thread.
        std::thread([&] { onThread = KeyedDigest({ text }); }).join();
        EXPECT_EQ(onThread, whole) << "one key for every thread";
    }

    TEST(DigestTest, AgreesWithOpensslCommandLine)
    {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // The 16 random bytes make the input different on every run.
        const QByteArray data = QByteArray("p\xC3\xA4sswort") + TWinCrypto::RandomBinary(16);
        const QString file = dir.filePath(QStringLiteral("data.bin"));
        TWinCrypto::WriteIBufferToFile(data, file);
        QProcess p;
        p.start(QStringLiteral("openssl"),
            { QStringLiteral("dgst"), QStringLiteral("-sha512-224"), QStringLiteral("-r"), file });
        ASSERT_TRUE(p.waitForFinished(30000)) << "openssl command line missing";
        ASSERT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        // With -r, openssl prints the hex digest first: 28 bytes give 56 hex characters, and
        // left(56) cuts off the file name after them.
        EXPECT_EQ(p.readAllStandardOutput().left(56), Sha512_224(data).toHex());
    }

    TEST(WinCryptoTest, RandomBinaryGivesFreshBytes)
    {
        const QByteArray a = TWinCrypto::RandomBinary(16);
        const QByteArray b = TWinCrypto::RandomBinary(16);
        EXPECT_EQ(a.size(), 16);
        // Two 16-byte draws are expected to differ.
        EXPECT_NE(a, b);
        EXPECT_TRUE(TWinCrypto::RandomBinary(0).isEmpty());
    }

    TEST(WinCryptoTest, GenerateRandomScalesFourBytesToRange)
    {
        struct Case {
            QByteArray bytes;
            int range;
            int expected;
        };
        // The four bytes are scaled over 0 to range, inclusive, and rounded. 0x80000000 /
        // 0xFFFFFFFF is just over one half, so range 100 gives 50 and range 1 gives 1; 0x7FFFFFFF
        // is just under one half and gives 0.
        const Case cases[] = {
            { QByteArray::fromHex("00000000"), 100, 0 }, { QByteArray::fromHex("ffffffff"), 100, 100 },
            { QByteArray::fromHex("80000000"), 100, 50 },
            { QByteArray::fromHex("7fffffff"), 1, 0 }, // just below one half
            { QByteArray::fromHex("80000000"), 1, 1 }, // just above one half
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.bytes.toHex().toStdString());
            // Each case installs its own bytes before the call.
            TWinCrypto::SetRandomSourceForTesting([&](int) { return c.bytes; });
            EXPECT_EQ(TWinCrypto::GenerateRandom(c.range), c.expected);
        }
        TWinCrypto::SetRandomSourceForTesting({});
    }

    TEST(WinCryptoTest, Base64AndNoBuffer)
    {
        EXPECT_EQ(TWinCrypto::EncodeAsBase64(std::nullopt), QStringLiteral("n/a"));
        EXPECT_EQ(TWinCrypto::EncodeAsBase64(QByteArray("abcd")), QStringLiteral("YWJjZA=="));
        // Reading "N/A" gives no buffer rather than an error.
        EXPECT_FALSE(TWinCrypto::DecodeFromBase64(QStringLiteral("N/A")).has_value());
        EXPECT_EQ(TWinCrypto::DecodeFromBase64(QStringLiteral("YWJjZA==")).value(), QByteArray("abcd"));
        // An empty string is an empty buffer, not a missing one.
        EXPECT_EQ(TWinCrypto::DecodeFromBase64(QString()).value(), QByteArray());
        // Missing padding, a foreign character, a space, non-ASCII text and data after the padding
        // must all throw.
        for (const char* bad : { "YWJjZA=", "YWJj*A==", "YW Jj", "\xC3\xA4xyz", "YWJjZA==YQ==" }) {
            SCOPED_TRACE(bad);
            EXPECT_THROW(TWinCrypto::DecodeFromBase64(QString::fromUtf8(bad)), ECryptoError);
        }
    }

    TEST(WinCryptoTest, BuffersStreamsAndFiles)
    {
        EXPECT_EQ(TWinCrypto::StrToIBuffer(QStringLiteral("\u00e4")), QByteArray("\xC3\xA4"));
        EXPECT_EQ(TWinCrypto::IBufferToStr(QByteArray("\xC3\xA4")), QStringLiteral("\u00e4"));

        auto stream = TWinCrypto::CreateStreamFromIBuffer("hello");
        EXPECT_EQ(stream->pos(), 0);
        stream->seek(3);
        // The whole content comes back even though the stream was moved to position 3.
        EXPECT_EQ(TWinCrypto::StreamToIBuffer(*stream), QByteArray("hello"));

        QByteArray secret("key");
        TWinCrypto::ProtectBinary(secret);
        // Overwrites the bytes in place with zeros and keeps the length.
        EXPECT_EQ(secret, QByteArray(3, '\0'));

        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("f.bin"));
        TWinCrypto::WriteIBufferToFile("long content", file);
        // A shorter write replaces the file, so no tail of the longer content remains.
        TWinCrypto::WriteIBufferToFile("short", file);
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), QByteArray("short"));
    }

} // namespace
} // namespace hl
