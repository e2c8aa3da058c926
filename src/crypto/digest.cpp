#include "crypto/digest.h"

#include "crypto/errors.h"

#include <openssl/evp.h>

#include <memory>

namespace hl {

namespace {

    QByteArray Digest(const EVP_MD* md, const QByteArray& data)
    {
        if (md == nullptr)
            throw ECryptoError(QStringLiteral("Digest algorithm not available"));
        std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        QByteArray out(EVP_MAX_MD_SIZE, '\0');
        unsigned int len = 0;
        if (!ctx || EVP_DigestInit_ex(ctx.get(), md, nullptr) != 1
            || EVP_DigestUpdate(ctx.get(), data.constData(), static_cast<size_t>(data.size())) != 1
            || EVP_DigestFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(out.data()), &len) != 1)
            throw ECryptoError(QStringLiteral("Digest computation failed"));
        out.truncate(static_cast<qsizetype>(len));
        return out;
    }

} // namespace

QByteArray Sha512_224(const QByteArray& data) { return Digest(EVP_sha512_224(), data); }
QByteArray Sha1(const QByteArray& data) { return Digest(EVP_sha1(), data); }
QByteArray Md5(const QByteArray& data) { return Digest(EVP_md5(), data); }

} // namespace hl
