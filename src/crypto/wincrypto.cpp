/*
 * Supplies the random bytes, the wiping and the text, buffer, stream and file conversions that
 * TWinCrypto declares. RandomBinary draws from OpenSSL's RAND_bytes unless a test has installed a
 * replacement source, and a shared mutex guards that source. GenerateRandom builds on
 * RandomBinary. Base64 decoding is strict and throws ECryptoError, while the stream and file
 * helpers throw EOSError when the device fails.
 */
#include "crypto/wincrypto.h"

#include "crypto/errors.h"
#include "platform/process.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>

#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/rand.h>

#include <cmath>
#include <mutex>

namespace hl {

namespace {

    // Guards gRandomSource. While that function is empty, RandomBinary uses the system generator.
    std::mutex gRandomMutex;
    TWinCrypto::TRandomSource gRandomSource;

    QString LastOpenSslError()
    {
        char buf[256] = {};
        // ERR_get_error takes the oldest queued OpenSSL error. ERR_error_string_n cuts the text to
        // fit the buffer and ends it with a zero byte.
        ERR_error_string_n(ERR_get_error(), buf, sizeof buf);
        return QString::fromLatin1(buf);
    }

} // namespace

void TWinCrypto::SetRandomSourceForTesting(TRandomSource source)
{
    std::lock_guard lock(gRandomMutex);
    gRandomSource = std::move(source);
}

QByteArray TWinCrypto::RandomBinary(int size)
{
    if (size <= 0)
        return {};
    {
        std::lock_guard lock(gRandomMutex);
        // The lock stays held while a test source runs, so its calls never overlap. The system
        // generator is called after the lock is released.
        if (gRandomSource) {
            QByteArray bytes = gRandomSource(size);
            if (bytes.size() != size)
                throw ECryptoError(QStringLiteral("Random source returned a wrong number of bytes"));
            return bytes;
        }
    }
    QByteArray bytes(size, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(bytes.data()), size) != 1)
        throw ECryptoError(QStringLiteral("Random generator failed: ") + LastOpenSslError());
    return bytes;
}

int TWinCrypto::GenerateRandom(int range)
{
    QByteArray bytes = RandomBinary(4);
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData());
    // Reads the bytes big-endian, giving v from 0 to 4294967295.
    const quint32 v = (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | quint32(p[3]);
    ProtectBinary(bytes);
    // Scales v into 0..range and rounds to the nearest integer. For example, range 10 and v
    // 2147483648 give 5.0000000012, which rounds to 5. v 0 gives 0, and v 4294967295 gives range
    // itself.
    return static_cast<int>(std::nearbyint(static_cast<double>(range) * static_cast<double>(v) / 4294967295.0));
}

void TWinCrypto::ProtectBinary(QByteArray& binary)
{
    if (!binary.isEmpty())
        OPENSSL_cleanse(binary.data(), static_cast<size_t>(binary.size()));
}

QString TWinCrypto::BytesToBase64(const QByteArray& bytes) { return QString::fromLatin1(bytes.toBase64()); }

QByteArray TWinCrypto::Base64ToBytes(const QString& base64)
{
    // Strict: standard alphabet, correct padding, nothing else.
    const QByteArray text = base64.toLatin1();
    // toLatin1 turns characters outside Latin-1 into '?', so the round-trip comparison catches
    // them. The length must be a multiple of 4, so text without its padding fails.
    if (text.size() % 4 != 0 || QString::fromLatin1(text) != base64)
        throw ECryptoError(QStringLiteral("Invalid Base64 text"));
    // With the abort flag, a character outside the standard alphabet fails the decoding instead of
    // being skipped.
    auto result
        = QByteArray::fromBase64Encoding(text, QByteArray::Base64Encoding | QByteArray::AbortOnBase64DecodingErrors);
    if (!result)
        throw ECryptoError(QStringLiteral("Invalid Base64 text"));
    return *result;
}

QString TWinCrypto::EncodeAsBase64(const std::optional<QByteArray>& buf)
{
    if (!buf)
        return QStringLiteral("n/a");
    return BytesToBase64(*buf);
}

std::optional<QByteArray> TWinCrypto::DecodeFromBase64(const QString& base64)
{
    if (base64.compare(QLatin1String("n/a"), Qt::CaseInsensitive) == 0)
        return std::nullopt;
    return Base64ToBytes(base64);
}

QByteArray TWinCrypto::StrToIBuffer(const QString& text) { return text.toUtf8(); }

QString TWinCrypto::IBufferToStr(const QByteArray& buf) { return QString::fromUtf8(buf); }

QByteArray TWinCrypto::StreamToIBuffer(QIODevice& stream)
{
    // A device that is already open keeps its mode; a closed one is opened for reading. Reading
    // starts at position 0 whatever the current position is.
    if (!stream.isOpen() && !stream.open(QIODevice::ReadOnly))
        throw EOSError(QStringLiteral("Cannot open stream: ") + stream.errorString());
    if (!stream.seek(0))
        throw EOSError(QStringLiteral("Cannot seek stream: ") + stream.errorString());
    return stream.readAll();
}

std::unique_ptr<QBuffer> TWinCrypto::CreateStreamFromIBuffer(const QByteArray& buf)
{
    auto stream = std::make_unique<QBuffer>();
    stream->setData(buf);
    stream->open(QIODevice::ReadWrite);
    stream->seek(0);
    return stream;
}

void TWinCrypto::WriteIBufferToFile(const QByteArray& buf, const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EOSError(QStringLiteral("Cannot create file %1: %2").arg(fileName, file.errorString()));
    // A short write counts as a failure. flush hands Qt's buffer to the system before the file
    // closes at the end of the scope.
    if (file.write(buf) != buf.size())
        throw EOSError(QStringLiteral("Cannot write file %1: %2").arg(fileName, file.errorString()));
    if (!file.flush())
        throw EOSError(QStringLiteral("Cannot write file %1: %2").arg(fileName, file.errorString()));
}

} // namespace hl
