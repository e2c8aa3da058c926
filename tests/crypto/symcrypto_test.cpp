/*
 * Tests TSymmetricCrypto's AES-CBC work: the "key#IV" Base64 key string and the strings it
 * refuses, per-record encryption whose IV comes from the base IV and a document id, deprecated
 * decryption with the base IV itself, and the stream and file paths. Results are checked against
 * the openssl enc command line with the same key and IV. The fixture's Use installs a known key
 * with a fixed IV through the key string. fKey, fIV and fId keep the raw bytes for openssl
 * arguments and expected values.
 */
#include "crypto/errors.h"
#include "crypto/symcrypto.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace hl {
namespace {

    // Runs the openssl command line; fails the test when it is missing or fails.
    QByteArray Openssl(const QStringList& args, const QByteArray& input = {})
    {
        QProcess p;
        p.start(QStringLiteral("openssl"), args);
        if (!p.waitForStarted(30000)) {
            ADD_FAILURE() << "the openssl command line is missing";
            return {};
        }
        p.write(input);
        // Closing the write channel gives openssl the end of its input; without it, openssl would
        // wait until the timeout.
        p.closeWriteChannel();
        p.waitForFinished(30000);
        EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
        return p.readAllStandardOutput();
    }

    // 16, 24 or 32 key bytes give -aes-128-cbc, -aes-192-cbc or -aes-256-cbc.
    QString CipherName(const QByteArray& key) { return QStringLiteral("-aes-%1-cbc").arg(key.size() * 8); }

    void WriteFile(const QString& name, const QByteArray& data)
    {
        QFile f(name);
        // ASSERT_TRUE in a void helper returns from the helper only; the calling test goes on.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    QByteArray ReadFile(const QString& name)
    {
        QFile f(name);
        // EXPECT, because ASSERT cannot be used in a function that returns a value.
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        return f.readAll();
    }

    class SymCryptoTest : public ::testing::Test {
    protected:
        // Installs the key through the same "key#IV" string format a caller stores, always with
        // the same 16-byte IV.
        void Use(const QByteArray& key)
        {
            fKey = key;
            fIV = QByteArray::fromHex("000102030405060708090a0b0c0d0e0f");
            fCrypto.SetKeyAndIV(QString::fromLatin1(fKey.toBase64() + '#' + fIV.toBase64()));
        }

        TSymmetricCrypto fCrypto;
        QByteArray fKey;
        QByteArray fIV;
        // An 18-byte document id, as a 24-character time-ordered id decodes to.
        const QByteArray fId = QByteArray::fromHex("a1b2c3d4e5f60718293a4b5c6d7e8f90ffee");
    };

    TEST_F(SymCryptoTest, KeyStringReadsBack)
    {
        EXPECT_FALSE(fCrypto.HasKeyAndIV());
        const QString keyAndIV
            = QStringLiteral("MDEyMzQ1Njc4OWFiY2RlZjAxMjM0NTY3ODlhYmNkZWY=#ZmVkY2JhOTg3NjU0MzIxMA==");
        fCrypto.SetKeyAndIV(keyAndIV);
        EXPECT_TRUE(fCrypto.HasKeyAndIV());
        // The string reads back exactly as it was given.
        EXPECT_EQ(fCrypto.KeyAndIV(), keyAndIV);
        EXPECT_EQ(fCrypto.IVAsBase64(), QStringLiteral("ZmVkY2JhOTg3NjU0MzIxMA=="));
    }

    TEST_F(SymCryptoTest, SingletonIsCryptoUsed)
    {
        // The singleton is shared by every test in the process, so a key set earlier is kept, and
        // a key is generated only when none is present.
        TSymmetricCrypto& one = TSymmetricCrypto::GetSingleton();
        EXPECT_EQ(&one, &TSymmetricCrypto::GetSingleton());
        if (!one.HasKeyAndIV()) {
            EXPECT_FALSE(TSymmetricCrypto::IsCryptoUsed());
            one.GenerateAESKeyAndIV(256);
        }
        EXPECT_TRUE(TSymmetricCrypto::IsCryptoUsed());
        EXPECT_EQ(QByteArray::fromBase64(one.KeyAsBase64().toLatin1()).size(), 32);
    }

    TEST_F(SymCryptoTest, MalformedKeyStringsAreRefused)
    {
        const QString key16 = QString::fromLatin1(QByteArray(16, 'k').toBase64());
        const QString iv16 = QString::fromLatin1(QByteArray(16, 'i').toBase64());
        const QString cases[] = {
            key16 + iv16, // no "#"
            key16 + QLatin1Char('#') + iv16 + QLatin1Char('#') + iv16, // two "#"
            QString::fromLatin1(QByteArray(20, 'k').toBase64()) + QLatin1Char('#') + iv16, // key of 20 bytes
            key16 + QLatin1Char('#') + QString::fromLatin1(QByteArray(8, 'i').toBase64()), // short IV
            key16 + QLatin1Char('#') + QString::fromLatin1(QByteArray(17, 'i').toBase64()), // long IV
            QStringLiteral("**#") + iv16, // no Base64
            QStringLiteral("n/a#") + iv16,
            QStringLiteral("#"),
        };
        // A valid key is set first, so each refusal can be seen to leave it in place.
        Use(QByteArray(32, 'K'));
        const QString before = fCrypto.KeyAndIV();
        for (const QString& c : cases) {
            SCOPED_TRACE(c.toStdString());
            try {
                fCrypto.SetKeyAndIV(c);
                ADD_FAILURE() << "accepted";
            } catch (const EAssertionFailed& e) {
                // Every malformed form gives the same message, whichever part is wrong.
                EXPECT_EQ(e.message(), QStringLiteral("Invalid KeyAndIV format"));
            }
            EXPECT_EQ(fCrypto.KeyAndIV(), before);
        }
    }

    TEST_F(SymCryptoTest, MissingKeyMessages)
    {
        // Runs a call that must throw EAssertionFailed with exactly the given text; a call that
        // returns normally is a failure.
        const auto expectAssert = [](auto fn, const char* text) {
            try {
                fn();
                ADD_FAILURE() << "no failure for " << text;
            } catch (const EAssertionFailed& e) {
                EXPECT_EQ(e.message(), QString::fromLatin1(text));
            }
        };
        // With neither key nor IV set, these messages name the key.
        expectAssert([&] { fCrypto.KeyAndIV(); }, "Missing key in ExportKeyAndIV");
        expectAssert([&] { fCrypto.IVAsBase64(); }, "Missing IV in ExportIV");
        expectAssert([&] { fCrypto.EncryptToBase64(QStringLiteral("x"), fId); }, "Missing key in EncryptToBase64");
        expectAssert([&] { fCrypto.DecrytClearText(QStringLiteral("eA=="), fId); }, "Missing key in DecrytClearText");
        // With only the key imported, the same calls now report the missing IV.
        fCrypto.ImportAESKey(QString::fromLatin1(QByteArray(16, 'k').toBase64()));
        expectAssert([&] { fCrypto.EncryptToBase64(QStringLiteral("x"), fId); }, "Missing IV in EncryptToBase64");
        expectAssert([&] { fCrypto.DecrytClearText(QStringLiteral("eA=="), fId); }, "Missing IV in DecrytClearText");
        // Empty texts need no key.
        TSymmetricCrypto empty;
        EXPECT_EQ(empty.EncryptToBase64(QString(), fId), QString());
        EXPECT_EQ(empty.DecrytClearText(QString(), fId), QString());
    }

    TEST_F(SymCryptoTest, RecordEncryptionAgreesWithOpenssl)
    {
        // One byte; exactly 16 bytes, which needs a whole extra block of padding; and multibyte
        // UTF-8 text.
        const QString texts[] = { QStringLiteral("a"), QStringLiteral("exactly 16 bytes"),
            QString::fromUtf8("Gr\xC3\xBC\xC3\x9F"
                              "e, {\"json\": [1,2,3]} \xE2\x82\xAC") };
        // Key lengths of 128, 192 and 256 bits, all prefixes of one fixed key.
        for (int keyLen : { 16, 24, 32 }) {
            Use(QByteArray::fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4").left(keyLen));
            // openssl takes a 16-byte IV, so only the first 16 bytes of the record IV are passed.
            const QByteArray iv = TSymmetricCrypto::RecordIV(fIV, fId).left(16);
            // -base64 -A makes openssl read and write Base64 on a single line, the form
            // EncryptToBase64 returns.
            const QStringList args { QStringLiteral("enc"), CipherName(fKey), QStringLiteral("-K"),
                QString::fromLatin1(fKey.toHex()), QStringLiteral("-iv"), QString::fromLatin1(iv.toHex()),
                QStringLiteral("-base64"), QStringLiteral("-A") };
            for (const QString& text : texts) {
                SCOPED_TRACE(QStringLiteral("%1 bytes: %2").arg(keyLen).arg(text).toStdString());
                const QString mine = fCrypto.EncryptToBase64(text, fId);
                // Both sides must give the same cipher text byte for byte, which needs the same IV
                // and the same padding.
                EXPECT_EQ(mine, QString::fromLatin1(Openssl(args, text.toUtf8()).trimmed()));
                const QByteArray theirs = Openssl(args, text.toUtf8()).trimmed();
                EXPECT_EQ(fCrypto.DecrytClearText(QString::fromLatin1(theirs), fId), text);
                QStringList dec = args;
                dec << QStringLiteral("-d");
                EXPECT_EQ(QString::fromUtf8(Openssl(dec, mine.toLatin1() + '\n')), text);
            }
        }
    }

    TEST_F(SymCryptoTest, RecordIVFollowsTheDocumentId)
    {
        Use(QByteArray(32, 'K'));
        // The record IV keeps the id's length of 18 bytes, and its value for this IV and id is
        // fixed.
        EXPECT_EQ(TSymmetricCrypto::RecordIV(fIV, fId).toHex(), QByteArray("a1b3c1d7e1f3011f213341576173819fffee"));
        const QByteArray otherId = QByteArray::fromHex("b1b2c3d4e5f60718293a4b5c6d7e8f90ffee");
        const QString text = QStringLiteral("same text");
        const QString c1 = fCrypto.EncryptToBase64(text, fId);
        const QString c2 = fCrypto.EncryptToBase64(text, otherId);
        EXPECT_NE(c1, c2);
        EXPECT_EQ(fCrypto.DecrytClearText(c1, fId), text);
        // Under another id, decryption may throw or give other text; either is accepted, but the
        // original text must not come back.
        try {
            EXPECT_NE(fCrypto.DecrytClearText(c1, otherId), text);
        } catch (const ECryptoError&) {
        }
        try {
            fCrypto.EncryptToBase64(text, fId.left(15));
            ADD_FAILURE() << "short id accepted";
        } catch (const ECryptoError& e) {
            // At least 16 bytes of id are needed: 15 are refused and 16 accepted.
            EXPECT_EQ(e.message(), QStringLiteral("Too small ID"));
        }
        EXPECT_NO_THROW(fCrypto.EncryptToBase64(text, fId.left(16)));
    }

    TEST_F(SymCryptoTest, WrongKeyOrDamagedDataFails)
    {
        Use(QByteArray(32, 'K'));
        const QString cipher = fCrypto.EncryptToBase64(QStringLiteral("some clear text"), fId);
        // "abc=" decodes to two bytes, not a whole 16-byte block.
        EXPECT_THROW(fCrypto.DecrytClearText(QStringLiteral("abc="), fId), ECryptoError); // not whole blocks
        EXPECT_THROW(fCrypto.DecrytClearText(QStringLiteral("**not base64"), fId), ECryptoError);
        // Wrong keys: about one in 256 passes the padding check, but the result
        // is then no UTF-8 text, so every attempt must fail.
        for (int i = 0; i < 600; ++i) {
            TSymmetricCrypto other;
            other.GenerateAESKeyAndIV(256);
            other.ImportIV(QString::fromLatin1(fIV.toBase64()));
            EXPECT_THROW(other.DecrytClearText(cipher, fId), ECryptoError);
        }
        // Bytes that pass the padding check but are no UTF-8 text.
        const QByteArray notText("\xff\xfe\x80 binary");
        // Encrypted directly with the record IV, so the padding is valid and only the UTF-8 check
        // can refuse it.
        const QByteArray raw = TSymmetricCrypto::AesCbcEncrypt(fKey, TSymmetricCrypto::RecordIV(fIV, fId), notText);
        EXPECT_THROW(fCrypto.DecrytClearText(QString::fromLatin1(raw.toBase64()), fId), ECryptoError);
    }

    TEST_F(SymCryptoTest, DeprecatedDecryptionUsesBaseIVAndPassesGarbageThrough)
    {
        Use(QByteArray(24, 'K'));
        // Legacy data uses the base IV itself, not a record IV.
        const QByteArray raw = TSymmetricCrypto::AesCbcEncrypt(fKey, fIV, "legacy text");
        EXPECT_EQ(
            fCrypto.DecrytClearTextDeprecated(QString::fromLatin1(raw.toBase64())), QStringLiteral("legacy text"));
        // Text that is not Base64 comes back unchanged.
        EXPECT_EQ(fCrypto.DecrytClearTextDeprecated(QStringLiteral("plain text")), QStringLiteral("plain text"));
        // A well-formed Base64 block that yields no clear text under this key also comes back
        // unchanged instead of throwing.
        EXPECT_EQ(fCrypto.DecrytClearTextDeprecated(QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA==")),
            QStringLiteral("AAAAAAAAAAAAAAAAAAAAAA=="));
    }

    TEST_F(SymCryptoTest, FilesAgreeWithOpenssl)
    {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        Use(QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));
        QByteArray content;
        // 5000 = 312 * 16 + 8, so the last block holds 8 bytes of padding.
        for (int i = 0; i < 5000; ++i)
            content += static_cast<char>(i * 7);
        const QString clear = dir.filePath(QStringLiteral("clear.bin"));
        const QString byOpenssl = dir.filePath(QStringLiteral("openssl.enc"));
        const QString back = dir.filePath(QStringLiteral("back.bin"));
        WriteFile(clear, content);
        const QStringList base { QStringLiteral("enc"), CipherName(fKey), QStringLiteral("-K"),
            QString::fromLatin1(fKey.toHex()), QStringLiteral("-iv"), QString::fromLatin1(fIV.toHex()) };
        Openssl(QStringList(base) << QStringLiteral("-in") << clear << QStringLiteral("-out") << byOpenssl);

        // Files use the base IV, which is what openssl is given here, so the two outputs must be
        // equal.
        auto encrypted = fCrypto.EncryptFromFile(clear);
        ASSERT_NE(encrypted, nullptr);
        // The returned buffer is rewound, ready to be read from the start.
        EXPECT_EQ(encrypted->pos(), 0);
        EXPECT_EQ(encrypted->data(), ReadFile(byOpenssl));

        fCrypto.DecrytFile(byOpenssl, back);
        EXPECT_EQ(ReadFile(back), content);

        QBuffer in;
        in.setData(ReadFile(byOpenssl));
        auto decrypted = fCrypto.DecrytClearStream(in);
        ASSERT_NE(decrypted, nullptr);
        EXPECT_EQ(decrypted->data(), content);
    }

    TEST_F(SymCryptoTest, EmptyStreamsAndFilesGiveNothing)
    {
        QTemporaryDir dir;
        Use(QByteArray(16, 'K'));
        const QString empty = dir.filePath(QStringLiteral("empty.bin"));
        WriteFile(empty, {});
        // Empty input gives no buffer at all rather than an empty one.
        EXPECT_EQ(fCrypto.EncryptFromFile(empty), nullptr);
        QBuffer none;
        EXPECT_EQ(fCrypto.EncryptClearStream(none), nullptr);
        EXPECT_EQ(fCrypto.DecrytClearStream(none), nullptr);
        // A missing file throws rather than being treated as empty.
        EXPECT_THROW(fCrypto.EncryptFromFile(dir.filePath(QStringLiteral("missing.bin"))), std::runtime_error);
    }

    // A file is decrypted block by block: contents across many blocks of the
    // reader come back whole, and a wrong key or cut file leaves no file behind.
    TEST_F(SymCryptoTest, FilesDecryptInBlocksAndFailuresLeaveNoFile)
    {
        QTemporaryDir dir;
        Use(QByteArray::fromHex("000102030405060708090a0b0c0d0e0f101112131415161718191a1b1c1d1e1f"));
        // (3 << 20) + 5 bytes spans several reader blocks and ends off a block boundary.
        QByteArray content((3 << 20) + 5, Qt::Uninitialized);
        for (qsizetype i = 0; i < content.size(); ++i)
            content[i] = static_cast<char>(i * 131 + i / 4096);
        const QString clear = dir.filePath(QStringLiteral("clear.bin"));
        const QString enc = dir.filePath(QStringLiteral("enc.bin"));
        const QString back = dir.filePath(QStringLiteral("back.bin"));
        WriteFile(clear, content);
        auto encrypted = fCrypto.EncryptFromFile(clear);
        ASSERT_NE(encrypted, nullptr);
        WriteFile(enc, encrypted->data());
        fCrypto.DecrytFile(enc, back);
        EXPECT_TRUE(ReadFile(back) == content);
        // The decrypted file must not be readable by group or others.
        EXPECT_EQ(
            QFile(back).permissions() & (QFileDevice::ReadOther | QFileDevice::ReadGroup), QFileDevice::Permissions());

        const QString empty = dir.filePath(QStringLiteral("empty.bin"));
        WriteFile(empty, {});
        // An empty encrypted file decrypts to an empty file rather than an error.
        fCrypto.DecrytFile(empty, back);
        EXPECT_EQ(ReadFile(back), QByteArray());

        WriteFile(dir.filePath(QStringLiteral("cut.bin")), encrypted->data().left(encrypted->size() - 3));
        // Cutting 3 bytes leaves a length that is not whole blocks. Cutting 16 drops the last
        // block, so the padding is read from data bytes.
        WriteFile(dir.filePath(QStringLiteral("short.bin")), encrypted->data().left(encrypted->size() - 16));
        for (const char* name : { "cut.bin", "short.bin" }) {
            SCOPED_TRACE(name);
            // Removed first, so the check below sees only what the failed call left behind.
            QFile::remove(back);
            EXPECT_THROW(fCrypto.DecrytFile(dir.filePath(QString::fromLatin1(name)), back), ECryptoError);
            EXPECT_FALSE(QFile::exists(back));
        }
        // Under another key, the padding check fails at the end, and again no output file may
        // remain.
        Use(QByteArray(32, 'X'));
        EXPECT_THROW(fCrypto.DecrytFile(enc, back), ECryptoError);
        EXPECT_FALSE(QFile::exists(back));
    }

    TEST_F(SymCryptoTest, GeneratedKeysHaveTheAskedLength)
    {
        for (int bits : { 128, 192, 256 }) {
            SCOPED_TRACE(bits);
            fCrypto.GenerateAESKeyAndIV(bits);
            EXPECT_EQ(QByteArray::fromBase64(fCrypto.KeyAsBase64().toLatin1()).size(), bits / 8);
            // The key follows the bits asked for, while the IV is 16 bytes for every key length.
            EXPECT_EQ(QByteArray::fromBase64(fCrypto.IVAsBase64().toLatin1()).size(), 16);
            EXPECT_EQ(
                fCrypto.DecrytClearText(fCrypto.EncryptToBase64(QStringLiteral("t"), fId), fId), QStringLiteral("t"));
        }
        // 100 bits is no AES key length and is refused.
        EXPECT_THROW(fCrypto.GenerateAESKeyAndIV(100), EAssertionFailed);
    }

} // namespace
} // namespace hl
