#include "service/paradox.h"

#include "core/encodings.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStringDecoder>

#include <cmath>
#include <cstring>
#include <limits>

namespace hl {

namespace {

const QString sClassName = QStringLiteral("TParadox");
const QString sFormat = QStringLiteral("Unexpected paradox file format. ");
const QString sReadPastEnd = QStringLiteral("Read beyond end of file");
constexpr int kHeaderSize = 120;
constexpr int kDescriptorSize = 1024;
constexpr int kBlockHeaderSize = 6;
constexpr int kBlobInfoSize = 10;
constexpr int kBCDSize = 17;
constexpr int kMaxNameLength = 25;
constexpr qint64 kMsPerDay = 86400000;

quint16 U16(const char* p)
{
    return static_cast<quint16>(static_cast<unsigned char>(p[0]) | (static_cast<unsigned char>(p[1]) << 8));
}

qint16 S16(const char* p)
{
    return static_cast<qint16>(U16(p));
}

quint32 U32(const char* p)
{
    return static_cast<quint32>(U16(p)) | (static_cast<quint32>(U16(p + 2)) << 16);
}

bool AllZero(const char* p, int len)
{
    for (int i = 0; i < len; ++i)
        if (p[i] != 0)
            return false;
    return true;
}

// Numbers are stored big-endian with the top bit inverted, so that they sort
// as bytes. A negative number has that bit clear and all its bits inverted.
quint64 StoredBits(const char* p, int len)
{
    quint64 v = 0;
    for (int i = 0; i < len; ++i)
        v = (v << 8) | static_cast<unsigned char>(p[i]);
    return v;
}

std::int64_t DecodeSigned(const char* p, int len)
{
    const quint64 bits = StoredBits(p, len) ^ (quint64(1) << (8 * len - 1));
    const int shift = 64 - 8 * len;
    return static_cast<std::int64_t>(bits << shift) >> shift;
}

double DecodeDouble(const char* p)
{
    if (AllZero(p, 8))
        return 0;
    quint64 bits = StoredBits(p, 8);
    if (bits & (quint64(1) << 63))
        bits ^= quint64(1) << 63;
    else
        bits = ~bits;
    double d;
    std::memcpy(&d, &bits, sizeof d);
    return d;
}

QByteArray UpToZero(const char* p, int len)
{
    const void* zero = std::memchr(p, 0, static_cast<size_t>(len));
    return QByteArray(p, zero ? static_cast<const char*>(zero) - p : len);
}

QString NumberText(double value)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::OmitGroupSeparator);
    return locale.toString(value, 'g', 15);
}

QChar AsciiLower(QChar c)
{
    return c >= QLatin1Char('A') && c <= QLatin1Char('Z') ? QChar(c.unicode() + 32) : c;
}

bool EqualsIgnoringAsciiCase(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i)
        if (AsciiLower(a.at(i)) != AsciiLower(b.at(i)))
            return false;
    return true;
}

QString TypeName(const TParadoxFieldInfo& f)
{
    switch (f.Typ) {
    case TParadox::ftAlpha: return QStringLiteral("string[%1]").arg(f.Len);
    case TParadox::ftDate: return QStringLiteral("date");
    case TParadox::ftShort: return QStringLiteral("short");
    case TParadox::ftLong: return QStringLiteral("integer");
    case TParadox::ftAutoInc: return QStringLiteral("integer autoinc");
    case TParadox::ftCurrency: return QStringLiteral("currency");
    case TParadox::ftNumber: return QStringLiteral("number");
    case TParadox::ftLogical: return QStringLiteral("logical");
    case TParadox::ftTime: return QStringLiteral("time");
    case TParadox::ftTimestamp: return QStringLiteral("timestamp");
    case TParadox::ftBCD: return QStringLiteral("BCD");
    case TParadox::ftBytes: return QStringLiteral("bytes[%1]").arg(f.Len);
    default:
        if (f.Typ >= TParadox::ftMemoBlob && f.Typ <= TParadox::ftGraphic)
            return QStringLiteral("blob[%1]").arg(f.Len);
        return QStringLiteral("<Unknown Type>");
    }
}

int StoredSize(const TParadoxFieldInfo& f)
{
    return f.Typ == TParadox::ftBCD ? kBCDSize : f.Len;
}

} // namespace

TParadox::TParadox() = default;

TParadox::~TParadox()
{
    Close();
}

void TParadox::SetTableName(const QString& fileName)
{
    fTableName = fileName;
}

void TParadox::SetDevice(QIODevice* device)
{
    fDevice = device;
}

void TParadox::SetActive(bool active)
{
    if (active)
        Open();
    else
        Close();
}

void TParadox::Raise(const QString& msg) const
{
    throw EParadoxError(msg);
}

qint64 TParadox::ReadUpTo(qint64 pos, char* data, qint64 len) const
{
    QIODevice* dev = fOwnDevice ? fOwnDevice.get() : fDevice;
    // A position past the end is a short read, not a seek (which warns).
    if (!dev || pos > dev->size() || !dev->seek(pos))
        return 0;
    qint64 got = 0;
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
    if (exact && got != len)
        Raise(sReadPastEnd);
}

void TParadox::Open()
{
    if (fActive)
        return;
    try {
        ReadHeader();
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
        fOwnDevice = std::move(file);
    }

    QByteArray header(kHeaderSize, '\0');
    if (ReadUpTo(0, header.data(), kHeaderSize) != kHeaderSize)
        Raise(QStringLiteral("%1: Unable to open database \"%2\" - %3").arg(sClassName, fTableName, sReadPastEnd));
    const char* h = header.constData();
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
        Raise(sFormat + QStringLiteral("Unkown version number: ")
              + QStringLiteral("%1").arg(fFileVersion, 2, 16, QLatin1Char('0')).toUpper());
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

    ReadDescriptors();
    // Made once per table: looking a converter up is far slower than using it.
    fDecoder = QStringDecoder(QStringLiteral("CP%1").arg(fCodePage).toLatin1().constData());
    if (!fDecoder.isValid())
        fDecoder = QStringDecoder("windows-1252");
}

void TParadox::ReadDescriptors()
{
    const int areaStart = fFileVersion <= 4 ? 88 : kHeaderSize;
    QByteArray area(kDescriptorSize, '\0');
    ReadAt(areaStart, area.data(), kDescriptorSize, true);
    const char* a = area.constData();
    const int n = fNumFields;
    const auto namesBeyond = [this] { Raise(sFormat + QStringLiteral("Names beyond the field descriptors")); };
    const qint64 tableNamePos = 6 * qint64(n) + 4;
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
    if (!EqualsIgnoringAsciiCase(fStoredTableName, expected))
        Raise(sFormat + QStringLiteral("TableName %1 does not match expected %2").arg(fStoredTableName, expected));

    fBlockSize = fBlk * 1024;
    if (fBlk > kMaxBlockKB)
        Raise(QStringLiteral("Read block buffer to small:%1").arg(fBlockSize));
    if (fBlk == 0)
        Raise(sFormat + QStringLiteral("Block size 0"));
    if (fRcdLen == 0 || fRcdLen > fBlockSize - kBlockHeaderSize)
        Raise(sFormat + QStringLiteral("Record length %1").arg(fRcdLen));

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
        f.Start = start;
        start += StoredSize(f);
        if (start > fRcdLen)
            Raise(sFormat + QStringLiteral("Field %1 lies beyond the record").arg(i));
        fFields.append(f);
        namePos = end - a + 1;
    }
}

bool TParadox::ReadBlock(int blockNo)
{
    if (blockNo <= 0 || blockNo > fTotal)
        return false;
    if (++fBlocksVisited > fTotal)
        Raise(sFormat + QStringLiteral("Block chain longer than %1 blocks").arg(fTotal));
    if (blockNo != fCurrentPos) {
        fCurrentPos = 0;
        fBlockBuf.resize(fBlockSize);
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
    fBlocksVisited = 0;
    fEof = !EnterChain(fFirst);
}

bool TParadox::Next()
{
    if (!OnRecord())
        return false;
    if (fRecordIndex + fRcdLen <= kBlockHeaderSize + (fLast / fRcdLen) * fRcdLen) {
        fRecordIndex += fRcdLen;
    } else if (!EnterChain(fNext)) {
        fEof = true;
    }
    return !fEof;
}

void TParadox::Close()
{
    fOwnDevice.reset();
    fFields.clear();
    fActive = false;
    fEof = true;
    fCurrentPos = 0;
    fBlockBuf.clear();
}

const char* TParadox::FieldData(int fldNo) const
{
    if (!OnRecord() || fldNo < 0 || fldNo >= fFields.size())
        return nullptr;
    return fBlockBuf.constData() + fRecordIndex + fFields.at(fldNo).Start;
}

bool TParadox::IsRawType(int typ) const
{
    return typ == ftAlpha || typ == ftBytes || typ == ftBCD || (typ >= ftMemoBlob && typ <= ftGraphic);
}

namespace {

QByteArray RawBytes(const char* p, const TParadoxFieldInfo& f)
{
    if (f.Typ == TParadox::ftBCD)
        return UpToZero(p, kBCDSize);
    if (f.Typ >= TParadox::ftMemoBlob && f.Typ <= TParadox::ftGraphic) {
        if (f.Len < kBlobInfoSize)
            return {};
        const quint32 blobLength = U32(p + f.Len - kBlobInfoSize + 4);
        return UpToZero(p, static_cast<int>(qMin<qint64>(f.Len - kBlobInfoSize, blobLength)));
    }
    return UpToZero(p, f.Len);
}

} // namespace

QString TParadox::RawText(int fldNo) const
{
    const char* p = FieldData(fldNo);
    if (!p)
        Raise(QStringLiteral("Error table access of field %1").arg(fldNo));
    const TParadoxFieldInfo& f = fFields.at(fldNo);
    if (IsRawType(f.Typ))
        return QString::fromLatin1(RawBytes(p, f));
    const auto needs = [&](int size) {
        if (f.Len != size)
            Raise(sFormat + QStringLiteral("Field %1 has size %2").arg(fldNo).arg(f.Len));
    };
    switch (f.Typ) {
    case ftDate: {
        needs(4);
        const std::int64_t day = AllZero(p, 4) ? 0 : DecodeSigned(p, 4) - kDateOffset;
        const QDate date = QDate(1899, 12, 30).addDays(day);
        return QLocale().toString(date, QLocale::ShortFormat);
    }
    case ftShort: needs(2); return QString::number(DecodeSigned(p, 2));
    case ftLong:
    case ftAutoInc:
        needs(4);
        return AllZero(p, 4) ? QStringLiteral("NULL") : QString::number(DecodeSigned(p, 4));
    case ftCurrency:
    case ftNumber: needs(8); return NumberText(DecodeDouble(p));
    case ftLogical: needs(1); return static_cast<unsigned char>(p[0]) == 128 ? QStringLiteral("False") : QStringLiteral("True");
    case ftTime: {
        needs(4);
        const std::int64_t ms = DecodeSigned(p, 4);
        if (ms < 0 || ms >= kMsPerDay)
            return {};
        return QLocale().toString(QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), QLocale::ShortFormat);
    }
    case ftTimestamp: return QStringLiteral("<TimeStamp>");
    default: Raise(QStringLiteral("Unknown field %1 type: %2").arg(fldNo).arg(f.Typ));
    }
}

QString TParadox::Field(int fldNo) const
{
    return RawText(fldNo);
}

QString TParadox::Field(const QString& fldName) const
{
    return Field(FieldIndex(fldName));
}

QString TParadox::FieldAsString(int fldNo) const
{
    const QString raw = Field(fldNo);
    if (raw.isEmpty() || !IsRawType(fFields.at(fldNo).Typ))
        return raw;
    if (!fDecoder.isValid())
        return raw;
    fDecoder.resetState();
    const QString text = fDecoder.decode(raw.toLatin1());
    return text.normalized(QString::NormalizationForm_C);
}

QString TParadox::FieldAsString(const QString& fldName) const
{
    return FieldAsString(FieldIndex(fldName));
}

QString TParadox::FieldAsQuotedString(int fldNo) const
{
    QString text = FieldAsString(fldNo);
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString TParadox::FieldAsQuotedString(const QString& fldName) const
{
    return FieldAsQuotedString(FieldIndex(fldName));
}

qint64 TParadox::FieldAsInteger(int fldNo) const
{
    const char* p = FieldData(fldNo);
    if (!p)
        return 0;
    const TParadoxFieldInfo& f = fFields.at(fldNo);
    const bool stored = (f.Typ >= ftDate && f.Typ <= ftLogical) || (f.Typ >= ftTime && f.Typ <= ftAutoInc);
    if (!stored) {
        bool ok = false;
        const std::int64_t v = Field(fldNo).trimmed().toLongLong(&ok);
        return ok ? v : 0;
    }
    switch (f.Len) {
    case 1: return static_cast<unsigned char>(p[0]) ^ 0x80;
    case 2:
    case 4:
        if (AllZero(p, f.Len))
            return 0;
        return DecodeSigned(p, f.Len) - (f.Typ == ftDate ? kDateOffset : 0);
    case 8: {
        const double d = std::nearbyint(DecodeDouble(p));
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
            return 0;
        return static_cast<std::int64_t>(d);
    }
    default: return 0;
    }
}

qint64 TParadox::FieldAsInteger(const QString& fldName) const
{
    return FieldAsInteger(FieldIndex(fldName));
}

double TParadox::FieldAsFloat(int fldNo) const
{
    const char* p = FieldData(fldNo);
    if (p && (fFields.at(fldNo).Typ == ftNumber || fFields.at(fldNo).Typ == ftCurrency) && fFields.at(fldNo).Len == 8)
        return DecodeDouble(p);
    const QString text = Field(fldNo);
    bool ok = false;
    const double v = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return v;
}

double TParadox::FieldAsFloat(const QString& fldName) const
{
    return FieldAsFloat(FieldIndex(fldName));
}

QDateTime TParadox::FieldAsDateTime(int fldNo) const
{
    // Dates and times come from the stored numbers: their texts may carry
    // two-digit years.
    const char* p = FieldData(fldNo);
    if (p && fFields.at(fldNo).Typ == ftDate && fFields.at(fldNo).Len == 4)
        return QDateTime(QDate(1899, 12, 30).addDays(FieldAsInteger(fldNo)), QTime(0, 0));
    if (p && fFields.at(fldNo).Typ == ftTime && fFields.at(fldNo).Len == 4) {
        const qint64 ms = FieldAsInteger(fldNo);
        if (ms >= 0 && ms < kMsPerDay)
            return QDateTime(QDate(1899, 12, 30), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)));
    }
    const QString text = Field(fldNo);
    const QLocale locale;
    const QDate date = locale.toDate(text, QLocale::ShortFormat);
    if (date.isValid())
        return QDateTime(date, QTime(0, 0));
    const QTime time = locale.toTime(text, QLocale::ShortFormat);
    if (time.isValid())
        return QDateTime(QDate(1899, 12, 30), time);
    throw EConvertError(QStringLiteral("'%1' is not a valid date and time").arg(text));
}

QDateTime TParadox::FieldAsDateTime(const QString& fldName) const
{
    return FieldAsDateTime(FieldIndex(fldName));
}

bool TParadox::FieldIsNull(const QString& fldName) const
{
    return Field(fldName) == QLatin1String("NULL");
}

int TParadox::FieldIndex(const QString& fldName) const
{
    for (int i = 0; i < fFields.size(); ++i)
        if (EqualsIgnoringAsciiCase(fFields.at(i).Name, fldName))
            return i;
    return -1;
}

QString TParadox::FieldName(int fldNo) const
{
    if (fldNo < 0 || fldNo >= fFields.size())
        return QStringLiteral("<error>");
    return fFields.at(fldNo).Name;
}

QString TParadox::FieldInfo() const
{
    QStringList parts;
    for (int i = 0; i < fFields.size(); ++i)
        parts << QStringLiteral("[%1]%2:%3").arg(i).arg(fFields.at(i).Name, TypeName(fFields.at(i)));
    return parts.join(QLatin1Char('|'));
}

QString TParadox::TableInfo() const
{
    return QStringLiteral("Paradox Table: %1|%2|CodePage=%3|BlockSize=%4|NoFields=%5|NoPrimaryFields=%6|NoRecords=%7"
                          "|FirstDataBlock:RecLen=%8,Next=%9,Prev=%10,Last=%11|")
               .arg(fTableName, fParadoxVersion)
               .arg(fCodePage)
               .arg(fBlockSize)
               .arg(fNumFields)
               .arg(fPrimKeyFields)
               .arg(fNumberRecords)
               .arg(fRcdLen)
               .arg(fNext)
               .arg(fPrev)
               .arg(fLast)
        + FieldInfo();
}

} // namespace hl
