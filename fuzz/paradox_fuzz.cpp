// libFuzzer target of the Paradox table reader. An input is a table name, a
// line feed and the table file (the seeds in tests/data/paradox have this
// form); the reader opens it and reads every field of every record.
#include "service/paradox.h"

#include "core/encodings.h"

#include <QBuffer>

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype nl = input.left(64).indexOf('\n');
    QBuffer buffer;
    buffer.setData(nl < 0 ? input : input.mid(nl + 1));
    buffer.open(QIODevice::ReadOnly);
    hl::TParadox px;
    px.SetTableName(nl < 0 ? QStringLiteral("x.db") : QString::fromLatin1(input.left(nl)));
    px.SetDevice(&buffer);
    try {
        px.Open();
        (void)px.TableInfo();
        for (int n = 0; !px.Eof(); px.Next(), ++n) {
            for (int i = 0; i < px.FieldCount(); ++i) {
                (void)px.FieldAsInteger(i);
                try {
                    (void)px.FieldAsString(i);
                    (void)px.FieldAsFloat(i);
                } catch (const hl::EConvertError&) {
                } catch (const hl::EParadoxError&) {
                }
            }
        }
    } catch (const hl::EParadoxError&) {
    }
    return 0;
}
