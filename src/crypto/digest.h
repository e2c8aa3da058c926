#pragma once
// Message digests over byte arrays.

#include <QByteArray>

namespace hl {

// SHA-512/224 (FIPS 180-4): 28 bytes.
QByteArray Sha512_224(const QByteArray& data);
QByteArray Sha1(const QByteArray& data);
QByteArray Md5(const QByteArray& data);

} // namespace hl
