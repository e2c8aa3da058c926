#pragma once
// The traditional PKWARE encryption of zip entries: a byte-wise stream cipher
// of three 32-bit keys, driven by the password and by the clear text itself.
// It only transforms bytes; the archive code adds the 12-byte header in front
// of each entry and sets the entry's flag.

#include <QByteArray>
#include <QString>

#include <array>
#include <cstdint>

namespace hl {

// The encryption hook of the zip archive reader and writer.
class IZipCryptor {
public:
    virtual ~IZipCryptor() = default;
    // Resets the keys from the password; the same start serves both directions.
    virtual void Init(const QString& APassword, bool AEncrypt) = 0;
    virtual void Decrypt(QByteArray& Buffer) = 0;
    virtual void Encrypt(QByteArray& Buffer) = 0;
    // The same on raw memory, for the archive's block loops.
    virtual void Decrypt(char* Data, qsizetype Size) = 0;
    virtual void Encrypt(char* Data, qsizetype Size) = 0;
};

class TPKWAREZipCryptor : public IZipCryptor {
public:
    // The password's characters become single bytes (Latin-1): zip tools key
    // the cipher with the bytes of a one-byte code page.
    void Init(const QString& APassword, bool AEncrypt) override;
    void Decrypt(QByteArray& Buffer) override;
    void Encrypt(QByteArray& Buffer) override;
    void Decrypt(char* Data, qsizetype Size) override;
    void Encrypt(char* Data, qsizetype Size) override;

    std::array<std::uint32_t, 3> Keys() const { return { FKey[0], FKey[1], FKey[2] }; }

private:
    void UpdateKeys(std::uint8_t b)
    {
        FKey[0] = Crc(FKey[0], b);
        FKey[1] = (FKey[1] + (FKey[0] & 0xFF)) * 134775813u + 1u;
        FKey[2] = Crc(FKey[2], static_cast<std::uint8_t>(FKey[1] >> 24));
    }
    std::uint8_t StreamByte() const
    {
        const std::uint32_t t = (FKey[2] | 2u) & 0xFFFF;
        return static_cast<std::uint8_t>((t * (t ^ 1u)) >> 8);
    }
    static std::uint32_t Crc(std::uint32_t k, std::uint8_t b) { return CrcTable()[(k ^ b) & 0xFF] ^ (k >> 8); }
    static const std::array<std::uint32_t, 256>& CrcTable();

    std::uint32_t FKey[3] = { 0x12345678u, 0x23456789u, 0x34567890u };
};

} // namespace hl
