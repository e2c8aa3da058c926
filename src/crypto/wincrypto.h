#pragma once
// Random bytes and the conversions between texts, byte buffers, streams and
// files that the cipher layer works with. A missing buffer is std::nullopt;
// its Base64 text is "n/a".

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QBuffer;
class QIODevice;

namespace hl {

class TWinCrypto {
public:
    virtual ~TWinCrypto() = default;

    // Size bytes from the system's cryptographic random source. Throws
    // ECryptoError when the source fails.
    static QByteArray RandomBinary(int size);
    // 0 to range inclusive, from four random bytes.
    static int GenerateRandom(int range);
    // Overwrites every byte with 0 in a way the compiler may not drop.
    static void ProtectBinary(QByteArray& binary);

    static QString EncodeAsBase64(const std::optional<QByteArray>& buf);
    // nullopt for "n/a" (any letter case); throws ECryptoError for a text
    // that is not valid Base64.
    static std::optional<QByteArray> DecodeFromBase64(const QString& base64);
    // Strict standard Base64 decoding; throws ECryptoError on a bad text.
    static QByteArray Base64ToBytes(const QString& base64);
    static QString BytesToBase64(const QByteArray& bytes);

    static QByteArray StrToIBuffer(const QString& text);
    static QString IBufferToStr(const QByteArray& buf);
    // The whole device from position 0.
    static QByteArray StreamToIBuffer(QIODevice& stream);
    // A new open memory stream holding buf, positioned at 0.
    static std::unique_ptr<QBuffer> CreateStreamFromIBuffer(const QByteArray& buf);
    // Creates or overwrites fileName; throws EOSError when it cannot.
    static void WriteIBufferToFile(const QByteArray& buf, const QString& fileName);

    // Tests replace the random source to get repeatable bytes; an empty
    // function restores the system source.
    using TRandomSource = std::function<QByteArray(int size)>;
    static void SetRandomSourceForTesting(TRandomSource source);
};

} // namespace hl
