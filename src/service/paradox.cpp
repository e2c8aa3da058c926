/*
 * Opens a Paradox table, either from a device given by SetDevice or from its own read-only file,
 * and then walks the linked chain of data blocks one record at a time. Open parses the fixed
 * header and the field descriptor area into the field list, marks the table active and positions
 * on the first record through First. Next then moves within the buffered block or follows the
 * block's next link. All reads go through ReadUpTo, and every inconsistency raises EParadoxError,
 * after which Open closes the table again.
 */
#include "service/paradox.h"

#include "core/encodings.h"
#include "service/paradoxdecode.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cstring>

namespace hl {

using namespace paradoxdetail;

TParadox::TParadox() = default;

TParadox::~TParadox() { Close(); }

void TParadox::SetTableName(const QString& fileName) { fTableName = fileName; }

void TParadox::SetDevice(QIODevice* device) { fDevice = device; }

void TParadox::SetActive(bool active)
{
    if (active)
        Open();
    else
        Close();
}

// Every error path ends in this throw, so it never returns and callers may rely on that after a
// failed check.
void TParadox::Raise(const QString& msg) const { throw EParadoxError(msg); }

qint64 TParadox::ReadUpTo(qint64 pos, char* data, qint64 len) const
{
    // The owned file, set when ReadHeader opened TableName itself, takes precedence over a device
    // given by SetDevice.
    QIODevice* dev = fOwnDevice ? fOwnDevice.get() : fDevice;
    // A position past the end is a short read, not a seek (which warns).
    if (!dev || pos > dev->size() || !dev->seek(pos))
        return 0;
    qint64 got = 0;
    // Loops because a device may deliver fewer bytes than asked; a read of 0 or -1 stops with what
    // was collected, so the result lies between 0 and len.
    while (got < len) {
        const qint64 n = dev->read(data + got, len - got);
        if (n <= 0)
            break;
        got += n;
    }
    return got;
}

void TParadox::ReadAt(qint64 pos, char* data, qint64 len, bool exact) const
{
    const qint64 got = ReadUpTo(pos, data, len);
    // Without exact, a short read is accepted and the bytes of data past the read part keep their
    // previous contents.
    if (exact && got != len)
        Raise(sReadPastEnd);
}

void TParadox::Open()
{
    // A second Open on an active table does nothing.
    if (fActive)
        return;
    // Any failure in the header, the descriptors or the first block closes the table before
    // rethrowing, so it stays inactive and owns no file.
    try {
        ReadHeader();
        // Must be set before First, which returns at once on an inactive table.
        fActive = true;
        First();
    } catch (...) {
        Close();
        throw;
    }
}

void TParadox::ReadHeader()
{
    if (fDevice) {
        if (!fDevice->isOpen() || !fDevice->isReadable())
            Raise(QStringLiteral("%1: Unable to open database \"%2\" - %3")
                      .arg(sClassName, fTableName, QStringLiteral("device not readable")));
    } else {
        if (!QFileInfo(fTableName).isFile())
            Raise(QStringLiteral("%1: Database file missing \"%2\"").arg(sClassName, fTableName));
        auto file = std::make_unique<QFile>(fTableName);
        if (!file->open(QIODevice::ReadOnly))
            Raise(QStringLiteral("%1: Unable to open database \"%2\" - %3")
                      .arg(sClassName, fTableName, file->errorString()));
        // Ownership moves only after a successful open, so the failure paths leave fOwnDevice
        // empty.
        fOwnDevice = std::move(file);
    }

    QByteArray header(kHeaderSize, '\0');
    if (ReadUpTo(0, header.data(), kHeaderSize) != kHeaderSize)
        Raise(QStringLiteral("%1: Unable to open database \"%2\" - %3").arg(sClassName, fTableName, sReadPastEnd));
    const char* h = header.constData();
    // Values at fixed header offsets; fHdrLen is where block 1 starts, fBlk the block size in KB
    // and fFirst the first block of the chain.
    fRcdLen = U16(h + 0);
    fHdrLen = U16(h + 2);
    fBlk = static_cast<unsigned char>(h[5]);
    fNumberRecords = U32(h + 6);
    fTotal = U16(h + 12);
    fFirst = U16(h + 14);
    fNumFields = U16(h + 33);
    fPrimKeyFields = U16(h + 35);
    fFileVersion = static_cast<unsigned char>(h[57]);
    const int extVersion = U16(h + 88);
    fCodePage = U16(h + 106);

    if (fFileVersion < 3 || fFileVersion > 12)
        Raise(sFormat + QStringLiteral("Unknown version number: ")
            + QStringLiteral("%1").arg(fFileVersion, 2, 16, QLatin1Char('0')).toUpper());
    // Appended after a "?" label when the extended version is not among those accepted for this
    // file version, e.g. 300 gives "012C".
    const QString extHex = QStringLiteral("%1").arg(extVersion, 4, 16, QLatin1Char('0')).toUpper();
    if (fFileVersion == 3)
        fParadoxVersion = QStringLiteral("Version 3.0");
    else if (fFileVersion == 4)
        fParadoxVersion = QStringLiteral("Version 3.5");
    else if (fFileVersion <= 9)
        fParadoxVersion = extVersion >= 261 && extVersion <= 265 ? QStringLiteral("Version 4.x")
                                                                 : QStringLiteral("Version 4.x?") + extHex;
    else if (fFileVersion <= 11)
        fParadoxVersion = extVersion == 266 || extVersion == 267 ? QStringLiteral("Version 5.x")
                                                                 : QStringLiteral("Version 5.x?") + extHex;
    else
        fParadoxVersion = extVersion == 268 ? QStringLiteral("Version 7.x") : QStringLiteral("Version 7.x?") + extHex;
    // Versions 3 and 4 have no extended header: their codepage bytes belong
    // to the descriptors.
    if (fFileVersion <= 4)
        fCodePage = 0;

    // Must follow the version check, since the version picks where the descriptor area starts.
    ReadDescriptors();
    // Made once per table: looking a converter up is far slower than using it.
    fDecoder = QStringDecoder(QStringLiteral("CP%1").arg(fCodePage).toLatin1().constData());
    if (!fDecoder.isValid())
        fDecoder = QStringDecoder("windows-1252");
}

void TParadox::ReadDescriptors()
{
    // Type and length pairs come first, two bytes per field, then the table name pointer at 2n and
    // the first field name pointer at 2n+4; the table name text starts at 6n+4.
    const int areaStart = fFileVersion <= 4 ? 88 : kHeaderSize;
    QByteArray area(kDescriptorSize, '\0');
    ReadAt(areaStart, area.data(), kDescriptorSize, true);
    const char* a = area.constData();
    const int n = fNumFields;
    const auto namesBeyond = [this] { Raise(sFormat + QStringLiteral("Names beyond the field descriptors")); };
    const qint64 tableNamePos = 6 * qint64(n) + 4;
    // A field count too large for the area fails here instead of reading past the buffer.
    if (tableNamePos >= kDescriptorSize)
        namesBeyond();
    const quint32 tableNamePtr = U32(a + 2 * n);
    const quint32 firstNamePtr = n > 0 ? U32(a + 2 * n + 4) : tableNamePtr;
    const char* tableNameEnd = static_cast<const char*>(
        std::memchr(a + tableNamePos, 0, static_cast<size_t>(kDescriptorSize - tableNamePos)));
    if (!tableNameEnd)
        namesBeyond();
    fStoredTableName = QString::fromLatin1(a + tableNamePos, tableNameEnd - (a + tableNamePos));
    const QString expected = QFileInfo(fTableName).fileName();
    // The match is checked also for an external device, which is why TableName is still needed
    // then.
    if (!EqualsIgnoringAsciiCase(fStoredTableName, expected))
        Raise(sFormat + QStringLiteral("TableName %1 does not match expected %2").arg(fStoredTableName, expected));

    // The block must fit the kMaxBlockKB limit (at most 7168 bytes), and a record must fit in a
    // block after its header.
    fBlockSize = fBlk * 1024;
    if (fBlk > kMaxBlockKB)
        Raise(QStringLiteral("Read block buffer to small:%1").arg(fBlockSize));
    if (fBlk == 0)
        Raise(sFormat + QStringLiteral("Block size 0"));
    if (fRcdLen == 0 || fRcdLen > fBlockSize - kBlockHeaderSize)
        Raise(sFormat + QStringLiteral("Record length %1").arg(fRcdLen));

    // The first field name lies as far after the table name as its pointer lies after the table
    // name pointer; pointers 1000 and 1010 place it 10 bytes after tableNamePos.
    qint64 namePos = tableNamePos + (static_cast<qint64>(firstNamePtr) - static_cast<qint64>(tableNamePtr));
    int start = 0;
    fFields.clear();
    for (int i = 0; i < n; ++i) {
        if (namePos < tableNamePos || namePos >= kDescriptorSize)
            namesBeyond();
        const char* p = a + namePos;
        const char* end = static_cast<const char*>(std::memchr(p, 0, static_cast<size_t>(kDescriptorSize - namePos)));
        if (!end)
            namesBeyond();
        TParadoxFieldInfo f;
        f.Name = QString::fromLatin1(p, qMin<qint64>(end - p, kMaxNameLength));
        f.Typ = static_cast<unsigned char>(a[2 * i]);
        f.Len = static_cast<unsigned char>(a[2 * i + 1]);
        // Fields are packed back to back: stored sizes 4 and 8 give starts 0 and 4 and end at 12,
        // which may not exceed the record length.
        f.Start = start;
        start += StoredSize(f);
        if (start > fRcdLen)
            Raise(sFormat + QStringLiteral("Field %1 lies beyond the record").arg(i));
        fFields.append(f);
        // The next name begins just after this one's terminating zero.
        namePos = end - a + 1;
    }
}

bool TParadox::ReadBlock(int blockNo)
{
    // Block numbers are 1-based; a next link of 0 or past fTotal ends the chain.
    if (blockNo <= 0 || blockNo > fTotal)
        return false;
    // Counts every block read since First, so a cyclic chain raises once it exceeds the block
    // count instead of looping forever.
    if (++fBlocksVisited > fTotal)
        Raise(sFormat + QStringLiteral("Block chain longer than %1 blocks").arg(fTotal));
    if (blockNo != fCurrentPos) {
        // Cleared first so a failed read leaves no block marked as buffered.
        fCurrentPos = 0;
        fBlockBuf.resize(fBlockSize);
        // Block n starts at fHdrLen + (n-1) * fBlockSize; with a 2048-byte header and 2 KB blocks,
        // block 3 starts at 6144.
        const qint64 got = ReadUpTo(qint64(blockNo - 1) * fBlockSize + fHdrLen, fBlockBuf.data(), fBlockSize);
        if (got < kBlockHeaderSize)
            Raise(sReadPastEnd);
        const char* b = fBlockBuf.constData();
        fNext = U16(b);
        fPrev = U16(b + 2);
        fLast = S16(b + 4);
        // A block whose records were all deleted holds a negative Last; one
        // with records must hold them completely.
        if (fLast >= 0) {
            // Last is the offset of the final record after the block header: Last 40 with 20-byte
            // records means 3 records ending 60 bytes after the header.
            const qint64 recordsEnd = kBlockHeaderSize + qint64(fLast / fRcdLen + 1) * fRcdLen;
            if (recordsEnd > fBlockSize)
                Raise(sFormat + QStringLiteral("Block %1: last record beyond the block").arg(blockNo));
            if (recordsEnd > got)
                Raise(sReadPastEnd);
        }
        fCurrentPos = blockNo;
    }
    fRecordIndex = kBlockHeaderSize;
    return true;
}

bool TParadox::EnterChain(int blockNo)
{
    while (ReadBlock(blockNo)) {
        if (fLast >= 0)
            return true;
        blockNo = fNext;
    }
    return false;
}

void TParadox::First()
{
    if (!fActive)
        return;
    // Reset only here, so one pass over the whole chain is bounded.
    fBlocksVisited = 0;
    // A table whose chain holds no records is at Eof right after Open.
    fEof = !EnterChain(fFirst);
}

bool TParadox::Next()
{
    if (!OnRecord())
        return false;
    // With Last 40 and 20-byte records, the records sit at 0, 20 and 40 after the header; from 40
    // the test fails and the next block is entered.
    if (fRecordIndex + fRcdLen <= kBlockHeaderSize + (fLast / fRcdLen) * fRcdLen) {
        fRecordIndex += fRcdLen;
    } else if (!EnterChain(fNext)) {
        fEof = true;
    }
    return !fEof;
}

void TParadox::Close()
{
    // An external device is not touched; it stays with its owner.
    fOwnDevice.reset();
    fFields.clear();
    fActive = false;
    fEof = true;
    // Zero forces the next Open to read its first block again.
    fCurrentPos = 0;
    fBlockBuf.clear();
}

} // namespace hl
