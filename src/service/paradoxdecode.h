/*
 * Decodes the raw bytes of Paradox table files. Header integers are read little-endian through
 * U16, S16 and U32. Field values are stored big-endian with a flipped top bit and are read through
 * StoredBits, DecodeSigned and DecodeDouble. Beside the layout sizes and message texts it also
 * holds small text helpers: zero-terminated names, locale number output, ASCII-only
 * case-insensitive comparison, and the type name and stored byte width of a field description.
 */
#pragma once
// The byte-level pieces of the Paradox table reader, shared by its two
// source files: the layout constants and the decoding of stored values.
// Internal to the reader.

#include "service/paradox.h"

#include <QByteArray>
#include <QLocale>
#include <QString>

#include <cstdint>
#include <cstring>

namespace hl::paradoxdetail {

inline const QString sClassName = QStringLiteral("TParadox");
inline const QString sFormat = QStringLiteral("Unexpected paradox file format. ");
inline const QString sReadPastEnd = QStringLiteral("Read beyond end of file");
constexpr int kHeaderSize = 120;
constexpr int kDescriptorSize = 1024;
constexpr int kBlockHeaderSize = 6;
constexpr int kBlobInfoSize = 10;
constexpr int kBCDSize = 17;
constexpr int kMaxNameLength = 25;
constexpr qint64 kMsPerDay = 86400000;

// Reads two bytes little-endian, low byte first: bytes 0x34 0x12 give 0x1234. The cast through
// unsigned char keeps a byte such as 0xFF from sign-extending into the high bits.
inline quint16 U16(const char* p)
{
    return static_cast<quint16>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}

// The same bits read as signed: bytes 0xFE 0xFF give 0xFFFE, which is -2.
inline qint16 S16(const char* p) { return static_cast<qint16>(U16(p)); }

// Joins two little-endian halves, so bytes 01 00 02 00 give 0x00020001.
inline quint32 U32(const char* p) { return static_cast<quint32>(U16(p)) | (static_cast<quint32>(U16(p + 2)) << 16); }

inline bool AllZero(const char* p, int len)
{
    for (int i = 0; i < len; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

// Numbers are stored big-endian with the top bit inverted, so that they sort
// as bytes. A negative number has that bit clear and all its bits inverted.
inline quint64 StoredBits(const char* p, int len)
{
    quint64 v = 0;
    for (int i = 0; i < len; ++i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

// Flips the stored top bit back, then shifts left so the value's sign bit lands on bit 63 and the
// arithmetic right shift spreads it. With len 2, bytes 0x80 0x05 give 0x8005 ^ 0x8000 = 5, and
// bytes 0x7F 0xFB give 0xFFFB, which becomes -5. len must lie from 1 to 8.
inline std::int64_t DecodeSigned(const char* p, int len)
{
    const quint64 bits = StoredBits(p, len) ^ (quint64(1) << (8 * len - 1));
    const int shift = 64 - 8 * len;
    return static_cast<std::int64_t>(bits << shift) >> shift;
}

inline double DecodeDouble(const char* p)
{
    // An all-zero field is returned as 0 here; without this check the branch below would invert it
    // into all one bits.
    if (AllZero(p, 8))
        return 0;
    quint64 bits = StoredBits(p, 8);
    // A set top bit marks a positive value, so clearing it gives the IEEE bits: 1.0 is stored as
    // 0xBFF0000000000000 and becomes 0x3FF0000000000000. A clear top bit marks a negative value,
    // and its bits are inverted back.
    if (bits & (quint64(1) << 63))
        bits ^= quint64(1) << 63;
    else
        bits = ~bits;
    double d;
    // memcpy reinterprets the 64 bits as a double without breaking aliasing rules.
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

// Returns the bytes before the first zero byte, or all len bytes when there is none, so a name
// that fills its whole field still ends within it.
inline QByteArray UpToZero(const char* p, int len)
{
    const void* zero = std::memchr(p, 0, static_cast<size_t>(len));
    return QByteArray(p, zero ? static_cast<const char*>(zero) - p : len);
}

inline QString NumberText(double value)
{
    // A default-constructed QLocale follows the application's default locale, so the decimal sign
    // can vary. The output has up to 15 significant digits and no grouping: 1234567.5 gives
    // "1234567.5" in an English locale.
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'g', 15);
}

// Only A to Z are lowered, by adding 32. Every other character, accented letters included, is
// compared as it stands.
inline QChar AsciiLower(QChar c)
{
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z') ? QChar(c.unicode() + 32) : c;
}

inline bool EqualsIgnoringAsciiCase(const QString& a, const QString& b)
{
    // Checking the sizes first lets the loop below index both strings with the same position.
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (AsciiLower(a.at(i)) != AsciiLower(b.at(i)))
            return false;
    return true;
}

inline QString TypeName(const TParadoxFieldInfo& f)
{
    switch (f.Typ) {
    case TParadox::ftAlpha:
        return QStringLiteral("string[%1]").arg(f.Len);
    case TParadox::ftDate:
        return QStringLiteral("date");
    case TParadox::ftShort:
        return QStringLiteral("short");
    case TParadox::ftLong:
        return QStringLiteral("integer");
    case TParadox::ftAutoInc:
        return QStringLiteral("integer autoinc");
    case TParadox::ftCurrency:
        return QStringLiteral("currency");
    case TParadox::ftNumber:
        return QStringLiteral("number");
    case TParadox::ftLogical:
        return QStringLiteral("logical");
    case TParadox::ftTime:
        return QStringLiteral("time");
    case TParadox::ftTimestamp:
        return QStringLiteral("timestamp");
    case TParadox::ftBCD:
        return QStringLiteral("BCD");
    case TParadox::ftBytes:
        return QStringLiteral("bytes[%1]").arg(f.Len);
    default:
        // Types not listed above that lie from ftMemoBlob to ftGraphic in enum order are named as
        // blobs.
        if (f.Typ >= TParadox::ftMemoBlob && f.Typ <= TParadox::ftGraphic)
            return QStringLiteral("blob[%1]").arg(f.Len);
        return QStringLiteral("<Unknown Type>");
    }
}

// A BCD field always takes kBCDSize bytes in a record, whatever its Len; every other type takes
// Len bytes.
inline int StoredSize(const TParadoxFieldInfo& f) { return f.Typ == TParadox::ftBCD ? kBCDSize : f.Len; }

} // namespace hl::paradoxdetail
