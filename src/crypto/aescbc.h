/*
 * Shared AES-CBC setup: the cipher is chosen from the key length, and a keyed OpenSSL context is
 * returned in a unique_ptr that frees it on every exit, throws included. The message texts are
 * shared so that the whole-buffer and streaming paths report the same failures.
 */
#pragma once
// The AES-CBC/PKCS#7 cipher context shared by the whole-buffer operations and
// the block-by-block devices of this library (not a public header).

#include "crypto/errors.h"

#include <QByteArray>
#include <QString>

#include <openssl/evp.h>

#include <memory>

namespace hl::aescbc {

inline constexpr int kBlock = 16;

inline const QString kNotWholeBlocks = QStringLiteral("The encrypted data is not a whole number of blocks");
inline const QString kDecryptionFailed = QStringLiteral("Decryption failed: wrong key or damaged data");
inline const QString kCipherFailed = QStringLiteral("Cipher operation failed");

using TContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

inline const EVP_CIPHER* CipherFor(const QByteArray& key)
{
    // The key length alone picks the AES strength: 16 bytes give AES-128, 24 give AES-192 and 32
    // give AES-256; any other length throws ECryptoError.
    switch (key.size()) {
    case 16:
        return EVP_aes_128_cbc();
    case 24:
        return EVP_aes_192_cbc();
    case 32:
        return EVP_aes_256_cbc();
    default:
        throw ECryptoError(QStringLiteral("Invalid AES key length: %1 bytes").arg(key.size()));
    }
}

// A context keyed with key and the first 16 bytes of iv.
inline TContext Start(bool encrypt, const QByteArray& key, const QByteArray& iv)
{
    const EVP_CIPHER* cipher = CipherFor(key);
    // CBC needs a 16-byte IV; a longer iv is accepted, and only its first 16 bytes are passed on
    // to the cipher.
    if (iv.size() < kBlock)
        throw ECryptoError(QStringLiteral("Invalid initialisation vector length: %1 bytes").arg(iv.size()));
    TContext ctx(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!ctx)
        throw ECryptoError(QStringLiteral("Cannot create the cipher context"));
    const auto* k = reinterpret_cast<const unsigned char*>(key.constData());
    const auto* v = reinterpret_cast<const unsigned char*>(iv.constData());
    // Padding stays at the EVP default, PKCS#7, so the final step adds the padding when encrypting
    // and checks it when decrypting.
    if (EVP_CipherInit_ex(ctx.get(), cipher, nullptr, k, v, encrypt ? 1 : 0) != 1)
        throw ECryptoError(QStringLiteral("Cannot initialise the cipher"));
    return ctx;
}

} // namespace hl::aescbc
