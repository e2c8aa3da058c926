/*
 * Builds a Paradox table file in memory. BuildParadoxFile lays out a 2048-byte header with field
 * descriptors and names, followed by data blocks chained in order. The Pdx* encoders turn single
 * values into the bytes a record stores. A table can override any computed header value and patch
 * the finished bytes, so the same code makes both valid and damaged files.
 */
#include "support/paradoxwriter.h"

#include <QFile>

#include <cstring>
#include <stdexcept>

namespace hl::test {

namespace {

    // Little-endian: Put16(b, 0, 0x1234) stores 34 12.
    void Put16(QByteArray& b, int pos, int v)
    {
        b[pos] = static_cast<char>(v & 0xFF);
        b[pos + 1] = static_cast<char>((v >> 8) & 0xFF);
    }

    void Put32(QByteArray& b, int pos, std::uint32_t v)
    {
        Put16(b, pos, static_cast<int>(v & 0xFFFF));
        Put16(b, pos + 2, static_cast<int>(v >> 16));
    }

    // Big-endian bytes with the top bit flipped, so signed values sort as bytes: PdxShort(1) gives
    // 80 01 and PdxShort(-1) gives 7F FF.
    QByteArray BigEndianFlipped(quint64 bits, int len)
    {
        QByteArray out(len, '\0');
        for (int i = len - 1; i >= 0; --i) {
            out[i] = static_cast<char>(bits & 0xFF);
            bits >>= 8;
        }
        out[0] = static_cast<char>(out[0] ^ 0x80);
        return out;
    }

    // Type 23 takes 17 bytes whatever Len says; every other type takes Len.
    int FieldBytes(const TPdxField& f) { return f.Type == 23 ? 17 : f.Len; }

} // namespace

int TPdxTable::RecordSize() const
{
    int size = 0;
    for (const TPdxField& f : Fields)
        size += FieldBytes(f);
    return size;
}

QByteArray BuildParadoxFile(const TPdxTable& t)
{
    const int rcdLen = t.RecordSize();
    const int blockSize = t.BlockKB * 1024;
    const int hdrLen = 2048;
    // Without RecordsPerBlock, as many records fit as the space after the 6-byte block header
    // allows: 2 KB blocks and 10-byte records give (2048-6)/10 = 204.
    const int perBlock = t.RecordsPerBlock > 0 ? t.RecordsPerBlock : qMax(1, (blockSize - 6) / qMax(1, rcdLen));

    // The blocks in chain order: record counts, -1 for a deleted block.
    QList<int> blocks;
    int written = 0;
    // Adds one deleted block for each entry equal to the number of records placed so far. With
    // RecordsPerBlock 2, five records and DeletedBlocksAfter {0, 2}, the chain is [-1, 2, -1, 2,
    // 1]. An entry that falls inside a block or past the last record never matches.
    const auto addDeleted = [&] {
        for (int after : t.DeletedBlocksAfter)
            if (after == written)
                blocks << -1;
    };
    addDeleted();
    while (written < t.Records.size()) {
        const int n = qMin(perBlock, int(t.Records.size()) - written);
        blocks << n;
        written += n;
        addDeleted();
    }

    // Zero-filled, so unwritten header bytes, name terminators and unused record space all stay 0.
    QByteArray file(hdrLen + blocks.size() * blockSize, '\0');
    Put16(file, 0, t.RcdLen.value_or(rcdLen));
    Put16(file, 2, t.HdrLen.value_or(hdrLen));
    file[4] = 2; // a table without key
    file[5] = static_cast<char>(t.Blk.value_or(t.BlockKB));
    Put32(file, 6, t.NumRecords.value_or(static_cast<std::uint32_t>(t.Records.size())));
    Put16(file, 10, blocks.size());
    Put16(file, 12, t.Total.value_or(blocks.size()));
    // Block 1 comes first unless there are no blocks at all.
    Put16(file, 14, t.First.value_or(blocks.isEmpty() ? 0 : 1));
    Put16(file, 16, blocks.size());
    const int numFields = t.NumFields.value_or(t.Fields.size());
    Put16(file, 33, numFields);
    Put16(file, 35, t.PrimKeyFields);
    file[57] = static_cast<char>(t.Version);

    // Version 5 and later carry two more values and start the field descriptors at 120 instead of
    // 88.
    int area = 88;
    if (t.Version >= 5) {
        Put16(file, 88, t.ExtVersion);
        Put16(file, 106, t.CodePage);
        area = 120;
    }
    const int n = t.Fields.size();
    for (int i = 0; i < n; ++i) {
        file[area + 2 * i] = static_cast<char>(t.Fields[i].Type);
        file[area + 2 * i + 1] = static_cast<char>(t.Fields[i].Len);
    }
    // The stored pointers only matter as differences.
    const std::uint32_t base = 0x1000;
    const int nameLen = t.Version >= 5 ? 261 : 79;
    // After the type and length pairs come one pointer, then n name pointers, then the table name
    // in a nameLen-byte slot, then the field names each ended by a zero byte. With two fields and
    // version 12, the names start at 120+4+4+8+261 = 397, and the first name pointer holds 0x1000
    // + 261.
    Put32(file, area + 2 * n, base);
    int namePos = area + 6 * n + 4 + nameLen;
    std::memcpy(file.data() + area + 6 * n + 4, t.TableName.constData(), static_cast<size_t>(t.TableName.size()));
    for (int i = 0; i < n; ++i) {
        Put32(file, area + 2 * n + 4 + 4 * i, static_cast<std::uint32_t>(base + namePos - (area + 6 * n + 4)));
        const QByteArray& name = t.Fields[i].Name;
        if (namePos + name.size() + 1 > hdrLen)
            throw std::logic_error("field names do not fit the header");
        std::memcpy(file.data() + namePos, name.constData(), static_cast<size_t>(name.size()));
        namePos += name.size() + 1;
    }

    int record = 0;
    for (int b = 0; b < blocks.size(); ++b) {
        const int pos = hdrLen + b * blockSize;
        // The next block's one-based number, 0 for the last; then b, which is the one-based number
        // of the block before, 0 for the first.
        Put16(file, pos, b + 1 < blocks.size() ? b + 2 : 0);
        Put16(file, pos + 2, b);
        const int count = blocks[b];
        // Offset of the last record: three 10-byte records give 20; a deleted block stores
        // -rcdLen.
        Put16(file, pos + 4, count < 0 ? -rcdLen : (count - 1) * rcdLen);
        for (int r = 0; r < count; ++r, ++record) {
            const QByteArray& rec = t.Records[record];
            // Longer records are cut to rcdLen; shorter ones leave zeros behind them.
            std::memcpy(file.data() + pos + 6 + r * rcdLen, rec.constData(),
                static_cast<size_t>(qMin<qsizetype>(rec.size(), rcdLen)));
        }
    }
    // Runs last, so it can overwrite any computed byte.
    if (t.Patch)
        t.Patch(file);
    return file;
}

void WriteParadoxFile(const QString& fileName, const TPdxTable& table)
{
    QFile f(fileName);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(BuildParadoxFile(table)) < 0)
        throw std::runtime_error("cannot write " + fileName.toStdString());
}

// Cuts or zero-pads to exactly len bytes.
QByteArray PdxAlpha(const QByteArray& bytes, int len)
{
    QByteArray out = bytes.left(len);
    out.append(QByteArray(len - out.size(), '\0'));
    return out;
}

QByteArray PdxShort(qint16 v) { return BigEndianFlipped(static_cast<quint16>(v), 2); }

QByteArray PdxLong(qint32 v) { return BigEndianFlipped(static_cast<quint32>(v), 4); }

QByteArray PdxDate(qint32 dayNo) { return PdxLong(dayNo + 693594); }

QByteArray PdxTime(qint32 msecs) { return PdxLong(msecs); }

// Negative numbers have all their bits inverted and the others only the sign bit, so byte order
// follows numeric order: 1.0 becomes BF F0 00… and -1.0 becomes 40 0F FF….
QByteArray PdxNumber(double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, sizeof bits);
    if (bits & (quint64(1) << 63)) {
        bits = ~bits;
        QByteArray out(8, '\0');
        for (int i = 7; i >= 0; --i) {
            out[i] = static_cast<char>(bits & 0xFF);
            bits >>= 8;
        }
        return out;
    }
    return BigEndianFlipped(bits, 8);
}

// The same top-bit form as the other encoders: true is 1 with that bit set.
QByteArray PdxLogical(bool v) { return QByteArray(1, static_cast<char>(v ? 0x81 : 0x80)); }

QByteArray PdxZero(int len) { return QByteArray(len, '\0'); }

// Plain concatenation; nothing checks the total against RecordSize, and BuildParadoxFile cuts or
// pads it afterwards.
QByteArray PdxRecord(const QList<QByteArray>& fields)
{
    QByteArray out;
    for (const QByteArray& f : fields)
        out += f;
    return out;
}

} // namespace hl::test
