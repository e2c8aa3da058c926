/*
 * Holds the process's single AES key and IV and uses them to encrypt and decrypt texts, streams
 * and files. Key and IV come in through SetKeyAndIV, through ImportAESKey with ImportIV, or
 * through GenerateAESKeyAndIV. Every change is made under fLock, and every operation takes its own
 * copy of both through Material, so the cipher work runs outside the lock and a concurrent change
 * cannot alter a running operation. Texts use a per-record IV made from the base IV and a record
 * ID, while streams and files use the base IV directly. Buffers holding key material or clear data
 * are wiped after use.
 */
#include "crypto/symcrypto.h"

#include "crypto/aescbc.h"
#include "crypto/cipherdevice.h"
#include "crypto/errors.h"
#include "platform/process.h"

#include <QBuffer>
#include <QFile>
#include <QStringDecoder>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include <atomic>

namespace hl {

namespace {

    // GetSingleton sets this and the destructor clears it, so IsCryptoUsed can check without
    // creating the instance.
    std::atomic<TSymmetricCrypto*> gInstance { nullptr };

    const QString kInvalidFormat = QStringLiteral("Invalid KeyAndIV format");

    // The AES key lengths in bytes, for 128, 192 and 256 bits.
    bool ValidKeyLength(qsizetype n) { return n == 16 || n == 24 || n == 32; }

    // Decodes key or IV text; anything that is not Base64 of the right length is
    // refused before it can reach the cipher.
    QByteArray DecodeMaterial(const QString& text, bool isKey)
    {
        std::optional<QByteArray> bytes;
        try {
            // A decoding exception becomes the same format error as a wrong length, so callers see
            // one kind of failure for any bad text.
            bytes = TWinCrypto::DecodeFromBase64(text);
        } catch (const ECryptoError&) {
            throw EAssertionFailed(kInvalidFormat);
        }
        // A key must decode to 16, 24 or 32 bytes, and an IV to exactly kBlockLength; for example,
        // 20 decoded key bytes are wiped and refused.
        if (!bytes || (isKey ? !ValidKeyLength(bytes->size()) : bytes->size() != TSymmetricCrypto::kBlockLength)) {
            if (bytes)
                TWinCrypto::ProtectBinary(*bytes);
            throw EAssertionFailed(kInvalidFormat);
        }
        return *bytes;
    }

    using aescbc::kDecryptionFailed;
    using aescbc::kNotWholeBlocks;

    QByteArray RunCipher(bool encrypt, const QByteArray& key, const QByteArray& iv, const QByteArray& input)
    {
        // Decryption input must be non-empty whole blocks: 32 bytes pass, while 0 or 33 throw
        // before the cipher starts. Encryption accepts any length, and empty input gives one
        // padding block.
        if (!encrypt && (input.isEmpty() || input.size() % TSymmetricCrypto::kBlockLength != 0))
            throw ECryptoError(kNotWholeBlocks);
        const aescbc::TContext ctx = aescbc::Start(encrypt, key, iv);
        // Room for the input plus one block, the most that padding can add.
        QByteArray out(input.size() + TSymmetricCrypto::kBlockLength, '\0');
        int len1 = 0;
        int len2 = 0;
        auto* o = reinterpret_cast<unsigned char*>(out.data());
        if (EVP_CipherUpdate(ctx.get(), o, &len1, reinterpret_cast<const unsigned char*>(input.constData()),
                static_cast<int>(input.size()))
            != 1)
            throw ECryptoError(QStringLiteral("Cipher operation failed"));
        if (EVP_CipherFinal_ex(ctx.get(), o + len1, &len2) != 1) {
            // After a failed final step, the partly ciphered bytes are wiped before throwing.
            TWinCrypto::ProtectBinary(out);
            throw ECryptoError(encrypt ? QStringLiteral("Cipher operation failed") : kDecryptionFailed);
        }
        // Cut to what the cipher actually produced: 20 clear bytes encrypt to 32, and those 32
        // decrypt back to 20.
        out.truncate(len1 + len2);
        return out;
    }

    QString Utf8OrRaise(const QByteArray& bytes)
    {
        // Stateless decoding flags invalid UTF-8 through hasError; here that marks a wrong key or
        // damaged data that got past the padding check.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
        QString text = decoder(bytes);
        if (decoder.hasError())
            throw ECryptoError(QStringLiteral("Decryption failed: the result is no text"));
        return text;
    }

} // namespace

TSymmetricCrypto::TMaterial::~TMaterial()
{
    // Every copy handed out by Material wipes its key and IV when it goes out of scope.
    ProtectBinary(key);
    ProtectBinary(iv);
}

TSymmetricCrypto& TSymmetricCrypto::GetSingleton()
{
    // Created on first use, freed when the program ends.
    static TSymmetricCrypto instance;
    // Stored on each call, so gInstance is set from the instance's first use onward.
    gInstance.store(&instance);
    return instance;
}

bool TSymmetricCrypto::IsCryptoUsed()
{
    const TSymmetricCrypto* instance = gInstance.load();
    // False before the singleton exists or while it lacks a key or an IV; this check never creates
    // the instance.
    return instance != nullptr && instance->HasKeyAndIV();
}

const TSymmetricCrypto* TSymmetricCrypto::GetSingletonIfUsed() { return IsCryptoUsed() ? &GetSingleton() : nullptr; }

TSymmetricCrypto::~TSymmetricCrypto()
{
    // Cleared only while it still points here, so gInstance never refers to a destroyed instance.
    if (gInstance.load() == this)
        gInstance.store(nullptr);
    ProtectBinary(fKey);
    ProtectBinary(fIV);
}

bool TSymmetricCrypto::HasKeyAndIV() const
{
    std::lock_guard lock(fLock);
    return !fKey.isEmpty() && !fIV.isEmpty();
}

QString TSymmetricCrypto::KeyAndIV() const
{
    {
        std::lock_guard lock(fLock);
        // Checks the key text under the lock; KeyAsBase64 and IVAsBase64 then lock again for their
        // own reads.
        HLAssert(!fKeyAsBase64.isEmpty(), QStringLiteral("Missing key in ExportKeyAndIV"));
    }
    // The export form is "key#iv", both in Base64, the same form that SetKeyAndIV splits.
    return KeyAsBase64() + QLatin1Char('#') + IVAsBase64();
}

void TSymmetricCrypto::SetKeyAndIV(const QString& keyAndIV)
{
    const QStringList parts = keyAndIV.split(QLatin1Char('#'));
    // Exactly one '#' is allowed: "a#b#c" splits into three parts and is refused.
    HLAssert(parts.size() == 2, kInvalidFormat);
    QByteArray key = DecodeMaterial(parts.at(0), true);
    QByteArray iv = DecodeMaterial(parts.at(1), false);
    // The key text is kept exactly as given, so KeyAndIV later exports the same text that was
    // imported.
    Store(parts.at(0), key, &iv);
    ProtectBinary(key);
    ProtectBinary(iv);
}

QString TSymmetricCrypto::KeyAsBase64() const
{
    std::lock_guard lock(fLock);
    return fKeyAsBase64;
}

QString TSymmetricCrypto::IVAsBase64() const
{
    std::lock_guard lock(fLock);
    HLAssert(!fIV.isEmpty(), QStringLiteral("Missing IV in ExportIV"));
    return BytesToBase64(fIV);
}

void TSymmetricCrypto::ImportAESKey(const QString& keyAsBase64)
{
    QByteArray key = DecodeMaterial(keyAsBase64, true);
    // Only the key changes and the IV stays as it was, so operations still need an IV from an
    // earlier import or from ImportIV.
    Store(keyAsBase64, key, nullptr);
    ProtectBinary(key);
}

void TSymmetricCrypto::ImportIV(const QString& ivAsBase64)
{
    QByteArray iv = DecodeMaterial(ivAsBase64, false);
    std::lock_guard lock(fLock);
    ProtectBinary(fIV);
    fIV = iv;
    // detach gives fIV its own buffer, so wiping iv on the next line leaves the stored IV intact.
    fIV.detach();
    ProtectBinary(iv);
}

void TSymmetricCrypto::GenerateAESKeyAndIV(int keySizeInBits)
{
    // Only 128, 192 or 256 bits pass: 256 gives 32 key bytes, while 100 fails the multiple-of-8
    // test.
    HLAssert(keySizeInBits % 8 == 0 && ValidKeyLength(keySizeInBits / 8), kInvalidFormat);
    QByteArray key = RandomBinary(keySizeInBits / 8);
    QByteArray iv = RandomBinary(kBlockLength);
    // The key text is encoded from the new bytes, so KeyAsBase64 matches the stored key.
    Store(BytesToBase64(key), key, &iv);
    ProtectBinary(key);
    ProtectBinary(iv);
}

void TSymmetricCrypto::Store(const QString& keyText, const QByteArray& key, const QByteArray* iv)
{
    std::lock_guard lock(fLock);
    ProtectBinary(fKey);
    fKey = key;
    fKey.detach(); // own copy: the caller wipes its buffer
    fKeyAsBase64 = keyText;
    if (iv) {
        ProtectBinary(fIV);
        fIV = *iv;
        fIV.detach();
    }
}

TSymmetricCrypto::TMaterial TSymmetricCrypto::Material(const char* operation) const
{
    std::lock_guard lock(fLock);
    // Both checks and both copies happen under one lock, so the key and IV handed out come from
    // the same state.
    HLAssert(!fKey.isEmpty(), QStringLiteral("Missing key in %1").arg(QLatin1String(operation)));
    HLAssert(!fIV.isEmpty(), QStringLiteral("Missing IV in %1").arg(QLatin1String(operation)));
    TMaterial m;
    m.key = fKey;
    // detach makes each copy independent, so wiping a TMaterial leaves the stored key untouched.
    m.key.detach();
    m.iv = fIV;
    m.iv.detach();
    return m;
}

QByteArray TSymmetricCrypto::RecordIV(const QByteArray& baseIV, const QByteArray& id)
{
    // The IV is the ID, with its first 16 bytes XORed with the base IV, so the ID needs at least
    // 16 bytes.
    if (id.size() < kBlockLength)
        throw ECryptoError(QStringLiteral("Too small ID"));
    QByteArray iv = id;
    iv.detach();
    // Each of the first 16 bytes becomes the ID byte XOR the base-IV byte; for example, 0x0F with
    // 0xF0 gives 0xFF. The cipher reads only these 16 bytes, so ID bytes after them make no
    // difference.
    for (int i = 0; i < kBlockLength && i < baseIV.size(); ++i)
        iv[i] = static_cast<char>(iv.at(i) ^ baseIV.at(i));
    return iv;
}

QByteArray TSymmetricCrypto::AesCbcEncrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& clear)
{
    return RunCipher(true, key, iv, clear);
}

QByteArray TSymmetricCrypto::AesCbcDecrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& cipher)
{
    return RunCipher(false, key, iv, cipher);
}

QString TSymmetricCrypto::EncryptToBase64(const QString& clearText, const QByteArray& id) const
{
    // Empty text maps to empty text without any key checks, and DecrytClearText maps it back the
    // same way.
    if (clearText.isEmpty())
        return {};
    TMaterial m = Material("EncryptToBase64");
    QByteArray iv = RecordIV(m.iv, id);
    QByteArray clear = StrToIBuffer(clearText);
    const QByteArray cipher = RunCipher(true, m.key, iv, clear);
    ProtectBinary(clear);
    ProtectBinary(iv);
    return BytesToBase64(cipher);
}

QString TSymmetricCrypto::DecrytClearText(const QString& encryptedBase64, const QByteArray& id) const
{
    if (encryptedBase64.isEmpty())
        return {};
    TMaterial m = Material("DecrytClearText");
    QByteArray iv = RecordIV(m.iv, id);
    QByteArray clear = RunCipher(false, m.key, iv, Base64ToBytes(encryptedBase64));
    ProtectBinary(iv);
    // Clear bytes that are not valid UTF-8 raise ECryptoError instead of being returned as text.
    const QString text = Utf8OrRaise(clear);
    ProtectBinary(clear);
    return text;
}

QString TSymmetricCrypto::DecrytClearTextDeprecated(const QString& encryptedBase64) const
{
    // Uses the base IV with no record ID. A missing key still throws here, outside the try, but
    // any Base64, padding or UTF-8 failure returns the input text unchanged.
    TMaterial m = Material("DecrytClearTextDeprecated");
    try {
        QByteArray clear = RunCipher(false, m.key, m.iv, Base64ToBytes(encryptedBase64));
        const QString text = Utf8OrRaise(clear);
        ProtectBinary(clear);
        return text;
    } catch (const ECryptoError&) {
        return encryptedBase64;
    }
}

std::unique_ptr<QBuffer> TSymmetricCrypto::EncryptClearStream(QIODevice& clearStream) const
{
    QByteArray clear = StreamToIBuffer(clearStream);
    // An empty stream gives a null pointer rather than an empty buffer.
    if (clear.isEmpty())
        return nullptr;
    TMaterial m = Material("EncryptClearStream");
    // Reads the whole stream into memory and ciphers it in one pass, unlike DecrytFile.
    auto result = CreateStreamFromIBuffer(RunCipher(true, m.key, m.iv, clear));
    ProtectBinary(clear);
    return result;
}

std::unique_ptr<QBuffer> TSymmetricCrypto::DecrytClearStream(QIODevice& encryptedStream) const
{
    const QByteArray cipher = StreamToIBuffer(encryptedStream);
    if (cipher.isEmpty())
        return nullptr;
    TMaterial m = Material("DecrytClearStream");
    return CreateStreamFromIBuffer(RunCipher(false, m.key, m.iv, cipher));
}

std::unique_ptr<QBuffer> TSymmetricCrypto::EncryptFromFile(const QString& clearFileName) const
{
    QFile file(clearFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EOSError(QStringLiteral("Cannot open file %1: %2").arg(clearFileName, file.errorString()));
    return EncryptClearStream(file);
}

void TSymmetricCrypto::DecrytFile(const QString& encryptedFileName, const QString& clearFileName) const
{
    // Block by block: a restored database may be larger than memory should
    // hold, and no clear copy of it stays in memory.
    QFile in(encryptedFileName);
    if (!in.open(QIODevice::ReadOnly))
        throw EOSError(QStringLiteral("Cannot open file %1: %2").arg(encryptedFileName, in.errorString()));
    // The size is checked before the clear file is created; for example, a 33-byte file is refused
    // and leaves nothing behind.
    if (in.size() % kBlockLength != 0)
        throw ECryptoError(kNotWholeBlocks);
    DecryptToFile(clearFileName, [&](QIODevice& encrypted) {
        // Copies the cipher text into the decrypting writer 1 MiB at a time, so memory use stays
        // the same for any file size.
        QByteArray cipher(1 << 20, Qt::Uninitialized);
        for (;;) {
            const qint64 n = in.read(cipher.data(), cipher.size());
            if (n < 0)
                throw EOSError(QStringLiteral("Cannot read file %1: %2").arg(encryptedFileName, in.errorString()));
            if (n == 0)
                break;
            if (encrypted.write(cipher.constData(), n) != n)
                throw EOSError(QStringLiteral("Cannot write file %1: %2").arg(clearFileName, encrypted.errorString()));
        }
    });
}

void TSymmetricCrypto::DecryptToFile(
    const QString& clearFileName, const std::function<void(QIODevice& encrypted)>& fill) const
{
    QFile out(clearFileName);
    // A newly created clear file gets owner-only read and write permissions, and Truncate empties
    // an existing one.
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw EOSError(QStringLiteral("Cannot create file %1: %2").arg(clearFileName, out.errorString()));
    try {
        const std::unique_ptr<TCipherWriter> clear = DecryptingWriter(out);
        fill(*clear);
        // Finish checks the padding of the last block, so a wrong key or a cut file throws here.
        clear->Finish();
        if (!out.flush())
            throw EOSError(QStringLiteral("Cannot write file %1: %2").arg(clearFileName, out.errorString()));
        out.close();
    } catch (...) {
        // On any failure, the partial clear file is closed and removed before the exception is
        // rethrown, so no half-decrypted file is left.
        out.close();
        out.remove();
        throw;
    }
}

std::unique_ptr<TCipherReader> TSymmetricCrypto::EncryptingReader(QIODevice& clearSource) const
{
    TMaterial m = Material("EncryptingReader");
    // The reader encrypts with the base IV, so its output is what DecryptingWriter and DecrytFile
    // expect.
    return std::make_unique<TCipherReader>(true, m.key, m.iv, clearSource);
}

std::unique_ptr<TCipherWriter> TSymmetricCrypto::DecryptingWriter(QIODevice& clearSink) const
{
    TMaterial m = Material("DecryptingWriter");
    return std::make_unique<TCipherWriter>(false, m.key, m.iv, clearSink);
}

} // namespace hl
