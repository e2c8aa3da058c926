#pragma once
// Builds Paradox table files byte by byte: headers of every version, records
// of any field type, and on request broken files (any header value can be
// overridden, any byte patched afterwards). Tests and benchmarks use it where
// a real writer cannot make the file (old versions, damage).

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

namespace hl::test {

struct TPdxField {
    QByteArray Name;
    int Type = 1;
    int Len = 0;
};

struct TPdxTable {
    QByteArray TableName; // stored name, such as "JourTab.db"
    int Version = 12; // FileVersionInfo
    int ExtVersion = 268;
    int CodePage = 1252;
    int BlockKB = 2;
    int PrimKeyFields = 0;
    QList<TPdxField> Fields;
    // Raw records, RecordSize() bytes each (see the encoders below).
    QList<QByteArray> Records;
    // Records per block; 0: as many as fit.
    int RecordsPerBlock = 0;
    // Blocks whose records were all deleted (Last = -RcdLen), put into the
    // chain after the block of this many records.
    QList<int> DeletedBlocksAfter;

    // Header values written instead of the computed ones.
    std::optional<int> RcdLen, HdrLen, Total, First, NumFields, Blk;
    std::optional<std::uint32_t> NumRecords;
    // Changes the finished file (damage).
    std::function<void(QByteArray&)> Patch;

    int RecordSize() const;
};

QByteArray BuildParadoxFile(const TPdxTable& table);
void WriteParadoxFile(const QString& fileName, const TPdxTable& table);

// Field encoders: the stored bytes of one value.
QByteArray PdxAlpha(const QByteArray& bytes, int len);
QByteArray PdxShort(qint16 v);
QByteArray PdxLong(qint32 v);
// Days since 30 December 1899 (the database's day numbers).
QByteArray PdxDate(qint32 dayNo);
QByteArray PdxTime(qint32 msecs);
QByteArray PdxNumber(double v);
QByteArray PdxLogical(bool v);
QByteArray PdxZero(int len);
QByteArray PdxRecord(const QList<QByteArray>& fields);

} // namespace hl::test
