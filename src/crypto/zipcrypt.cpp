/*
 * Implements the PKWARE byte cipher declared in the header. Init resets the three keys and feeds
 * the password through them; each later Encrypt or Decrypt call continues the same key stream, so
 * an entry's bytes must pass in order through one object after one Init.
 */
#include "crypto/zipcrypt.h"

namespace hl {

const std::array<std::uint32_t, 256>& TPKWAREZipCryptor::CrcTable()
{
    // Built once, on first use, from the reflected CRC-32 polynomial; each entry is its index
    // after eight shift steps.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t {};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    return table;
}

void TPKWAREZipCryptor::Init(const QString& APassword, bool /*AEncrypt*/)
{
    FKey[0] = 0x12345678u;
    FKey[1] = 0x23456789u;
    FKey[2] = 0x34567890u;
    for (char ch : APassword.toLatin1())
        UpdateKeys(static_cast<std::uint8_t>(ch));
}

void TPKWAREZipCryptor::Decrypt(char* Data, qsizetype Size)
{
    for (qsizetype i = 0; i < Size; ++i) {
        // The keys advance with the clear byte just recovered, as Encrypt advances them with the
        // clear byte before hiding it, so both directions stay in step.
        const auto p = static_cast<std::uint8_t>(static_cast<std::uint8_t>(Data[i]) ^ StreamByte());
        UpdateKeys(p);
        Data[i] = static_cast<char>(p);
    }
}

void TPKWAREZipCryptor::Encrypt(char* Data, qsizetype Size)
{
    for (qsizetype i = 0; i < Size; ++i) {
        const auto p = static_cast<std::uint8_t>(Data[i]);
        const std::uint8_t s = StreamByte();
        UpdateKeys(p);
        Data[i] = static_cast<char>(p ^ s);
    }
}

void TPKWAREZipCryptor::Decrypt(QByteArray& Buffer)
{
    if (!Buffer.isEmpty())
        Decrypt(Buffer.data(), Buffer.size());
}

void TPKWAREZipCryptor::Encrypt(QByteArray& Buffer)
{
    if (!Buffer.isEmpty())
        Encrypt(Buffer.data(), Buffer.size());
}

} // namespace hl
