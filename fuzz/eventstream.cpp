// The real-time database's event-stream parser on arbitrary bytes, cut into
// chunks where the input says; each event's data is read as JSON.
#include "cloud/rtdblistener.h"

#include <QJsonDocument>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t step = data[0] % 64 + 1; // the first byte: how the network cuts the rest
    hl::TRTDBEventParser parser([](const QString& name, const QByteArray& body) {
        if (!name.isEmpty())
            (void)QJsonDocument::fromJson(body);
    });
    for (std::size_t at = 1; at < size; at += step)
        parser.Receive(
            QByteArray(reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(std::min(step, size - at))));
    return 0;
}
