/*
 * Streams data through AES-CBC in chunks of at most 1 MiB. TCipherReader pulls a chunk from its
 * source in Fill, runs it through the cipher into Out, and hands bytes out of Out on each read
 * until the source ends and the last padded block is produced. TCipherWriter ciphers each written
 * chunk straight into its sink, and Finish must be called once to emit or check the last block.
 * Both keep the context and buffers in a private TState whose destructor wipes the buffers.
 */
#include "crypto/cipherdevice.h"

#include "crypto/aescbc.h"
#include "crypto/wincrypto.h"
#include "platform/process.h"

#include <algorithm>
#include <cstring>

namespace hl {

namespace {

    constexpr qint64 kChunk = 1 << 20;

    auto* Bytes(QByteArray& b) { return reinterpret_cast<unsigned char*>(b.data()); }
    auto* Bytes(const char* p) { return reinterpret_cast<const unsigned char*>(p); }

} // namespace

// What passes through the cipher; the clear side is wiped when it ends.
struct TCipherReader::TState {
    TState(bool encrypt, const QByteArray& key, const QByteArray& iv)
        : Encrypt(encrypt)
        , Ctx(aescbc::Start(encrypt, key, iv))
        , In(kChunk, Qt::Uninitialized)
        , Out(kChunk + aescbc::kBlock, Qt::Uninitialized)
    {
    }
    ~TState()
    {
        TWinCrypto::ProtectBinary(In);
        TWinCrypto::ProtectBinary(Out);
    }
    bool Encrypt;
    aescbc::TContext Ctx;
    QByteArray In;
    QByteArray Out;
    // The range OutPos up to OutLen is the part of Out not yet handed to a reader.
    qint64 OutPos = 0;
    qint64 OutLen = 0;
    // Any records whether input reached the cipher. With none, the final step is skipped, so empty
    // input gives empty output instead of a lone padding block (encrypting) or a padding error
    // (decrypting).
    bool Any = false;
    bool Ended = false;
};

TCipherReader::TCipherReader(bool Encrypt, const QByteArray& Key, const QByteArray& IV, QIODevice& Source)
    : fState(std::make_unique<TState>(Encrypt, Key, IV))
    , fSource(Source)
{
    // Unbuffered sends every read straight to readData, so QIODevice keeps no extra copy of the
    // output.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

TCipherReader::~TCipherReader() = default;

// Counts the bytes of Out not yet handed out, plus anything the base class holds.
qint64 TCipherReader::bytesAvailable() const { return fState->OutLen - fState->OutPos + QIODevice::bytesAvailable(); }

bool TCipherReader::Fill()
{
    TState& s = *fState;
    // Reads at most one chunk; a short read is not the end, only a zero-byte read is.
    const qint64 n = fSource.read(s.In.data(), kChunk);
    if (n < 0) {
        setErrorString(fSource.errorString());
        return false;
    }
    int len = 0;
    if (n > 0) {
        s.Any = true;
        // The cipher may emit fewer bytes than it takes, even none when decrypting holds back the
        // last block for the padding check; readData then simply calls Fill again.
        if (EVP_CipherUpdate(s.Ctx.get(), Bytes(s.Out), &len, Bytes(s.In.constData()), static_cast<int>(n)) != 1) {
            setErrorString(aescbc::kCipherFailed);
            return false;
        }
    } else {
        s.Ended = true;
        // Once the source is exhausted, the final step emits the padded last block when
        // encrypting, or checks and strips the padding when decrypting.
        if (s.Any && EVP_CipherFinal_ex(s.Ctx.get(), Bytes(s.Out), &len) != 1) {
            setErrorString(s.Encrypt ? aescbc::kCipherFailed : aescbc::kDecryptionFailed);
            return false;
        }
    }
    s.OutPos = 0;
    s.OutLen = len;
    return true;
}

qint64 TCipherReader::readData(char* Data, qint64 MaxSize)
{
    TState& s = *fState;
    qint64 total = 0;
    while (total < MaxSize) {
        if (s.OutPos < s.OutLen) {
            // Copies as much pending output as fits: with 100 bytes wanted and 40 pending, it
            // copies 40 and loops to Fill for the rest.
            const qint64 n = std::min(MaxSize - total, s.OutLen - s.OutPos);
            std::memcpy(Data + total, s.Out.constData() + s.OutPos, static_cast<size_t>(n));
            s.OutPos += n;
            total += n;
            continue;
        }
        // After the end, readData returns what it has gathered, or 0 once everything has been
        // handed out.
        if (s.Ended)
            break;
        if (!Fill())
            return -1;
    }
    return total;
}

// ------------------------------------------------------------------ writer

struct TCipherWriter::TState {
    TState(bool encrypt, const QByteArray& key, const QByteArray& iv)
        : Encrypt(encrypt)
        , Ctx(aescbc::Start(encrypt, key, iv))
        , Out(kChunk + aescbc::kBlock, Qt::Uninitialized)
    {
    }
    ~TState() { TWinCrypto::ProtectBinary(Out); }
    bool Encrypt;
    aescbc::TContext Ctx;
    QByteArray Out;
    bool Any = false;
    bool Finished = false;
};

TCipherWriter::TCipherWriter(bool Encrypt, const QByteArray& Key, const QByteArray& IV, QIODevice& Sink)
    : fState(std::make_unique<TState>(Encrypt, Key, IV))
    , fSink(Sink)
{
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
}

TCipherWriter::~TCipherWriter() = default;

qint64 TCipherWriter::writeData(const char* Data, qint64 Size)
{
    TState& s = *fState;
    // After Finish the cipher context is finalised, so further writes are refused.
    if (s.Finished) {
        setErrorString(QStringLiteral("The cipher stream is finished"));
        return -1;
    }
    for (qint64 done = 0; done < Size;) {
        // Input is cut into chunks of at most 1 MiB, so each result fits Out and the length fits
        // the int that OpenSSL takes.
        const int n = static_cast<int>(std::min(kChunk, Size - done));
        int len = 0;
        if (EVP_CipherUpdate(s.Ctx.get(), Bytes(s.Out), &len, Bytes(Data + done), n) != 1) {
            setErrorString(aescbc::kCipherFailed);
            return -1;
        }
        s.Any = true;
        if (fSink.write(s.Out.constData(), len) != len) {
            setErrorString(fSink.errorString());
            return -1;
        }
        done += n;
    }
    return Size;
}

void TCipherWriter::Finish()
{
    TState& s = *fState;
    if (s.Finished)
        return;
    s.Finished = true;
    // If nothing was written, there is nothing to finish, which matches the reader's rule that
    // empty input gives empty output.
    if (!s.Any)
        return;
    int len = 0;
    if (EVP_CipherFinal_ex(s.Ctx.get(), Bytes(s.Out), &len) != 1)
        throw ECryptoError(s.Encrypt ? aescbc::kCipherFailed : aescbc::kDecryptionFailed);
    if (fSink.write(s.Out.constData(), len) != len)
        throw EOSError(fSink.errorString());
}

} // namespace hl
