#pragma once
// Message digests over byte arrays.

#include <QByteArray>

#include <array>
#include <cstddef>
#include <cstdint>

namespace hl {

// SHA-512/224 (FIPS 180-4): 28 bytes.
QByteArray Sha512_224(const QByteArray& data);
QByteArray Sha1(const QByteArray& data);
QByteArray Md5(const QByteArray& data);

// A 128-bit keyed digest (SipHash-2-4 with its 128-bit output) under a key
// drawn once per process: no one who does not know the key can make two
// inputs share a digest, so it suits digests that are kept in memory only.
// Taken piece by piece; one at a time per thread (each thread reuses one
// context, so a digest is never begun inside another on the same thread).
class TProcessKeyedDigest {
public:
    TProcessKeyedDigest();
    TProcessKeyedDigest(const TProcessKeyedDigest&) = delete;
    TProcessKeyedDigest& operator=(const TProcessKeyedDigest&) = delete;

    void Add(const void* data, std::size_t size);
    std::array<std::uint64_t, 2> Final();

private:
    void* fCtx;
};

} // namespace hl
