// Feeds arbitrary bytes to the zip reader: it may refuse them with EZipError,
// but must never crash, hang, read out of bounds or allocate without limit.
#include "crypto/ziparchive.h"
#include "crypto/zipcrypt.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    QBuffer in;
    in.setData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    in.open(QIODevice::ReadOnly);
    hl::TPKWAREZipCryptor cryptor;
    try {
        hl::TZipReader reader(in, &cryptor, QStringLiteral("qR7KmPwt48h3vBn62"));
        for (int i = 0; i < reader.Entries().size() && i < 16; ++i) {
            // Sizes are the archive's claim: keep what the fuzzer may inflate small.
            if (reader.Entries()[i].Size > 16u * 1024 * 1024)
                continue;
            QBuffer out;
            out.open(QIODevice::WriteOnly);
            try {
                reader.Extract(i, out);
            } catch (const hl::EZipError&) {
            }
        }
    } catch (const hl::EZipError&) {
    }
    return 0;
}
