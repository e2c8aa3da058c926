#pragma once
// The process-wide AES key of an account: AES-CBC with PKCS#7 padding for the
// texts of sync documents (with an IV derived from each document's id) and for
// whole files (with the base IV).

#include "crypto/wincrypto.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

class QBuffer;
class QIODevice;

namespace hl {

class TCipherReader;
class TCipherWriter;

class TSymmetricCrypto : public TWinCrypto {
public:
    static constexpr int kBlockLength = 16;

    // The one instance of the program, created on first call.
    static TSymmetricCrypto& GetSingleton();
    // True when the instance exists and holds a key and a base IV.
    static bool IsCryptoUsed();
    // The program's instance when it is in use, else null.
    static const TSymmetricCrypto* GetSingletonIfUsed();

    // Separate instances exist for tests and tools; the program uses the
    // singleton.
    TSymmetricCrypto() = default;
    ~TSymmetricCrypto() override;
    TSymmetricCrypto(const TSymmetricCrypto&) = delete;
    TSymmetricCrypto& operator=(const TSymmetricCrypto&) = delete;

    bool HasKeyAndIV() const;

    // "Base64(key)#Base64(IV)". Reading without a key: EAssertionFailed
    // "Missing key in ExportKeyAndIV". Setting anything but two parts, a key
    // of other than 16, 24 or 32 bytes or an IV of other than 16 bytes:
    // EAssertionFailed "Invalid KeyAndIV format"; nothing is changed then.
    QString KeyAndIV() const;
    void SetKeyAndIV(const QString& keyAndIV);
    QString KeyAsBase64() const;
    QString IVAsBase64() const;
    void ImportAESKey(const QString& keyAsBase64);
    void ImportIV(const QString& ivAsBase64);
    void GenerateAESKeyAndIV(int keySizeInBits);

    // Record texts; id is the byte form of the document id (at least 16 bytes,
    // else ECryptoError "Too small ID"). Empty texts stay empty.
    QString EncryptToBase64(const QString& clearText, const QByteArray& id) const;
    // Throws ECryptoError for bad Base64, a wrong length, bad padding or a
    // result that is not UTF-8 text.
    QString DecrytClearText(const QString& encryptedBase64, const QByteArray& id) const;
    // With the base IV; on any decoding or decryption error the input comes
    // back unchanged.
    QString DecrytClearTextDeprecated(const QString& encryptedBase64) const;

    // Whole streams and files with the base IV; nullptr for empty input.
    std::unique_ptr<QBuffer> EncryptClearStream(QIODevice& clearStream) const;
    std::unique_ptr<QBuffer> DecrytClearStream(QIODevice& encryptedStream) const;
    std::unique_ptr<QBuffer> EncryptFromFile(const QString& clearFileName) const;
    void DecrytFile(const QString& encryptedFileName, const QString& clearFileName) const;
    // The same block by block, for data of any size: a device that reads the
    // ciphertext of what clearSource holds from its current position, and
    // one that writes the clear text of what it is given into clearSink
    // (TCipherWriter::Finish ends it). The sources and sinks stay the
    // caller's.
    std::unique_ptr<TCipherReader> EncryptingReader(QIODevice& clearSource) const;
    std::unique_ptr<TCipherWriter> DecryptingWriter(QIODevice& clearSink) const;
    // Creates clearFileName (readable by its owner only) and hands fill the
    // device that decrypts into it; on any failure no file is left behind.
    void DecryptToFile(const QString& clearFileName, const std::function<void(QIODevice& encrypted)>& fill) const;

    // The cipher itself, for known-answer checks: AES-CBC/PKCS#7 with the
    // first 16 bytes of iv.
    static QByteArray AesCbcEncrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& clear);
    static QByteArray AesCbcDecrypt(const QByteArray& key, const QByteArray& iv, const QByteArray& cipher);
    // The id with the base IV XORed into its first 16 bytes.
    static QByteArray RecordIV(const QByteArray& baseIV, const QByteArray& id);

private:
    struct TMaterial {
        QByteArray key;
        QByteArray iv;
        ~TMaterial();
    };
    // Copies of key and IV for one operation, wiped when it ends.
    TMaterial Material(const char* operation) const;
    void Store(const QString& keyText, const QByteArray& key, const QByteArray* iv);

    mutable std::mutex fLock;
    QString fKeyAsBase64;
    QByteArray fKey;
    QByteArray fIV;
};

} // namespace hl
