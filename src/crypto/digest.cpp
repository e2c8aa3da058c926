/*
 * Wraps OpenSSL for two kinds of digest: one-shot hashes (SHA-512/224, SHA-1, MD5), each with a
 * fresh EVP_MD_CTX per call, and a SipHash keyed digest taken piece by piece. The keyed digest
 * uses one random 16-byte key drawn at first use for the whole process, and one MAC context per
 * thread. Each TProcessKeyedDigest re-initialises that thread context in its constructor, and Add
 * and Final then work on it.
 */
#include "crypto/digest.h"

#include "crypto/errors.h"

#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/params.h>
#include <openssl/rand.h>

#include <cstring>
#include <memory>

namespace hl {

namespace {

    QByteArray Digest(const EVP_MD* md, const QByteArray& data)
    {
        // A null algorithm is reported as not available rather than passed to OpenSSL.
        if (md == nullptr)
            throw ECryptoError(QStringLiteral("Digest algorithm not available"));
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        // The buffer is sized for the largest digest of any algorithm and then cut to the length
        // the final step reports, for example 28 bytes for SHA-512/224.
        QByteArray out(EVP_MAX_MD_SIZE, '\0');
        unsigned int len = 0;
        if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1
            || EVP_DigestUpdate(ctx.get(), data.constData(), static_cast<size_t>(data.size())) != 1
            || EVP_DigestFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len) != 1)
            throw ECryptoError(QStringLiteral("Digest computation failed"));
        out.truncate(static_cast<qsizetype>(len));
        return out;
    }

    // This size is requested at every initialisation, so Final always gets the 128-bit output.
    constexpr std::size_t kKeyedDigestSize = 16;

    struct TMacCtxFree {
        void operator()(EVP_MAC_CTX* ctx) const { EVP_MAC_CTX_free(ctx); }
    };

    const std::array<unsigned char, 16>& ProcessKey()
    {
        // A function-local static is initialised only once, even across threads. If RAND_bytes
        // fails, the exception leaves the key uninitialised, and the next call tries again.
        static const std::array<unsigned char, 16> key = [] {
            std::array<unsigned char, 16> k {};
            if (RAND_bytes(k.data(), static_cast<int>(k.size())) != 1)
                throw ECryptoError(QStringLiteral("No random key for the keyed digest"));
            return k;
        }();
        return key;
    }

    // The thread's context, made once: a digest is taken per record key, and
    // making a context each time would cost more than the digest.
    EVP_MAC_CTX* ThreadMacCtx()
    {
        // thread_local gives each thread its own context, so threads never share MAC state; the
        // context is freed when its thread ends.
        thread_local const std::unique_ptr<EVP_MAC_CTX, TMacCtxFree> ctx = [] {
            std::unique_ptr<EVP_MAC, decltype(&EVP_MAC_free)> mac(
                EVP_MAC_fetch(nullptr, "SIPHASH", nullptr), &EVP_MAC_free);
            std::unique_ptr<EVP_MAC_CTX, TMacCtxFree> c(mac ? EVP_MAC_CTX_new(mac.get()) : nullptr);
            if (!c)
                throw ECryptoError(QStringLiteral("Keyed digest not available"));
            return c;
        }();
        return ctx.get();
    }

} // namespace

TProcessKeyedDigest::TProcessKeyedDigest()
    : fCtx(ThreadMacCtx())
{
    std::size_t size = kKeyedDigestSize;
    const OSSL_PARAM params[] = { OSSL_PARAM_construct_size_t(OSSL_MAC_PARAM_SIZE, &size), OSSL_PARAM_construct_end() };
    const auto& key = ProcessKey();
    // Initialising again with the key and size resets the thread's context, which is why a second
    // digest begun on the same thread would overwrite the first.
    if (EVP_MAC_init(static_cast<EVP_MAC_CTX*>(fCtx), key.data(), key.size(), params) != 1)
        throw ECryptoError(QStringLiteral("Keyed digest could not start"));
}

void TProcessKeyedDigest::Add(const void* data, std::size_t size)
{
    if (size > 0 && EVP_MAC_update(static_cast<EVP_MAC_CTX*>(fCtx), static_cast<const unsigned char*>(data), size) != 1)
        throw ECryptoError(QStringLiteral("Keyed digest failed"));
}

std::array<std::uint64_t, 2> TProcessKeyedDigest::Final()
{
    unsigned char out[kKeyedDigestSize];
    std::size_t len = 0;
    // Any output other than exactly 16 bytes counts as a failure, since the result is read as two
    // 64-bit words.
    if (EVP_MAC_final(static_cast<EVP_MAC_CTX*>(fCtx), out, &len, sizeof out) != 1 || len != sizeof out)
        throw ECryptoError(QStringLiteral("Keyed digest failed"));
    std::array<std::uint64_t, 2> d {};
    // The words are taken in the machine's byte order, so the same input gives different word
    // values on machines of different endianness.
    std::memcpy(d.data(), out, sizeof out);
    return d;
}

QByteArray Sha512_224(const QByteArray& data) { return Digest(EVP_sha512_224(), data); }
QByteArray Sha1(const QByteArray& data) { return Digest(EVP_sha1(), data); }
QByteArray Md5(const QByteArray& data) { return Digest(EVP_md5(), data); }

} // namespace hl
