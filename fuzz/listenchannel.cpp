// The listen channel's framing and telegram parser on arbitrary text, cut
// into chunks where the input says.
#include "cloud/firestorelisten.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {

class TNullSink : public hl::IFSChannelSink {
public:
    void KeepAlive() override { }
    void CloseRequested() override { }
    void ResumeToken(const QString&) override { }
    void DocumentChanged(const hl::TJsonNode&, const std::vector<quint32>&) override { }
    void DocumentDeleted(const QString&, hl::TDateTime, const std::vector<quint32>&) override { }
    void TargetReset(const std::vector<quint32>&) override { }
    void TargetCurrent(const std::vector<quint32>&, hl::TDateTime) override { }
    void TokenExpired() override { }
    void ReportError(const QString&) override { }
    void PendingDocumentChanges(bool) override { }
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // the parser works only while an application runs
    static QCoreApplication app(*argc, *argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::size_t step = data[0] % 64 + 1; // the first byte: how the network cuts the rest
    TNullSink sink;
    hl::TFSChannelParser parser(sink);
    for (std::size_t at = 1; at < size; at += step) {
        const QByteArray chunk(
            reinterpret_cast<const char*>(data + at), static_cast<qsizetype>(std::min(step, size - at)));
        try {
            parser.ReceiveBytes(chunk);
        } catch (const std::exception&) {
            // invalid UTF-8 is refused with an exception; the parser goes on
        }
    }
    return 0;
}
