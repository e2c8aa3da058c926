// The field accessors of the Paradox table reader: the decoding of the
// current record's fields to texts and numbers.
#include "service/paradox.h"

#include "core/encodings.h"
#include "service/paradoxdecode.h"

#include <QDate>
#include <QStringList>
#include <QTime>

#include <cmath>

namespace hl {

using namespace paradoxdetail;

const char* TParadox::FieldData(int fldNo) const
{
    // An unknown name reaches here as -1 from FieldIndex and yields null; ReadDescriptors ensured
    // the field lies within the record.
    if (!OnRecord() || fldNo < 0 || fldNo >= fFields.size())
        return nullptr;
    return fBlockBuf.constData() + fRecordIndex + fFields.at(fldNo).Start;
}

bool TParadox::IsRawType(int typ) const
{
    // The range 12 to 16 also takes the unnamed types between memo and graphic.
    return typ == ftAlpha || typ == ftBytes || typ == ftBCD || (typ >= ftMemoBlob && typ <= ftGraphic);
}

namespace {

    QByteArray RawBytes(const char* p, const TParadoxFieldInfo& f)
    {
        // Text ends at the first zero byte; BCD reads a fixed kBCDSize, other raw types their
        // whole length.
        if (f.Typ == TParadox::ftBCD)
            return UpToZero(p, kBCDSize);
        if (f.Typ >= TParadox::ftMemoBlob && f.Typ <= TParadox::ftGraphic) {
            // Blob-type fields keep only their inline part, before the trailing kBlobInfoSize
            // bytes, cut further by the length stored four bytes into that trailer; a field too
            // short for the trailer gives no text.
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
    // Latin-1 keeps one character per byte, so FieldAsString can get the bytes back with toLatin1.
    if (IsRawType(f.Typ))
        return QString::fromLatin1(RawBytes(p, f));
    // Fixed-size types must have their expected length, or decoding could run past the field.
    const auto needs = [&](int size) {
        if (f.Len != size)
            Raise(sFormat + QStringLiteral("Field %1 has size %2").arg(fldNo).arg(f.Len));
    };
    switch (f.Typ) {
    case ftDate: {
        needs(4);
        // An all-zero date counts as day 0 and shows 30 December 1899.
        const std::int64_t day = AllZero(p, 4) ? 0 : DecodeSigned(p, 4) - kDateOffset;
        const QDate date = QDate(1899, 12, 30).addDays(day);
        return QLocale().toString(date, QLocale::ShortFormat);
    }
    case ftShort:
        needs(2);
        return QString::number(DecodeSigned(p, 2));
    case ftLong:
    case ftAutoInc:
        needs(4);
        // An all-zero value reads as "NULL", the text FieldIsNull looks for; short fields never
        // do.
        return AllZero(p, 4) ? QStringLiteral("NULL") : QString::number(DecodeSigned(p, 4));
    case ftCurrency:
    case ftNumber:
        needs(8);
        return NumberText(DecodeDouble(p));
    case ftLogical:
        needs(1);
        // Only 128 is False; any other byte, 0 included, is True.
        return static_cast<unsigned char>(p[0]) == 128 ? QStringLiteral("False") : QStringLiteral("True");
    case ftTime: {
        needs(4);
        const std::int64_t ms = DecodeSigned(p, 4);
        // Times outside one day give empty text.
        if (ms < 0 || ms >= kMsPerDay)
            return {};
        return QLocale().toString(QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms)), QLocale::ShortFormat);
    }
    case ftTimestamp:
        return QStringLiteral("<TimeStamp>");
    default:
        Raise(QStringLiteral("Unknown field %1 type: %2").arg(fldNo).arg(f.Typ));
    }
}

QString TParadox::Field(int fldNo) const { return RawText(fldNo); }

QString TParadox::Field(const QString& fldName) const { return Field(FieldIndex(fldName)); }

// Only raw types are converted; numbers and dates are already proper text.
QString TParadox::FieldAsString(int fldNo) const
{
    const QString raw = Field(fldNo);
    if (raw.isEmpty() || !IsRawType(fFields.at(fldNo).Typ))
        return raw;
    if (!fDecoder.isValid())
        return raw;
    // Reset for each field so no state carries over from an earlier one; the result is normalised
    // to NFC.
    fDecoder.resetState();
    const QString text = fDecoder.decode(raw.toLatin1());
    return text.normalized(QString::NormalizationForm_C);
}

QString TParadox::FieldAsString(const QString& fldName) const { return FieldAsString(FieldIndex(fldName)); }

QString TParadox::FieldAsQuotedString(int fldNo) const
{
    QString text = FieldAsString(fldNo);
    // O'Neil becomes 'O''Neil'.
    text.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + text + QLatin1Char('\'');
}

QString TParadox::FieldAsQuotedString(const QString& fldName) const { return FieldAsQuotedString(FieldIndex(fldName)); }

qint64 TParadox::FieldAsInteger(int fldNo) const
{
    const char* p = FieldData(fldNo);
    if (!p)
        return 0;
    const TParadoxFieldInfo& f = fFields.at(fldNo);
    // Stored types are date through logical and time through autoinc; any other parses its trimmed
    // text, giving 0 when that is no integer.
    const bool stored = (f.Typ >= ftDate && f.Typ <= ftLogical) || (f.Typ >= ftTime && f.Typ <= ftAutoInc);
    if (!stored) {
        bool ok = false;
        const std::int64_t v = Field(fldNo).trimmed().toLongLong(&ok);
        return ok ? v : 0;
    }
    switch (f.Len) {
    case 1:
        // The top bit is flipped: 128 gives 0, 129 gives 1, 0 gives 128.
        return static_cast<unsigned char>(p[0]) ^ 0x80;
    case 2:
    case 4:
        if (AllZero(p, f.Len))
            return 0;
        // Dates become day counts from 30 December 1899, the base FieldAsDateTime adds them to.
        return DecodeSigned(p, f.Len) - (f.Typ == ftDate ? kDateOffset : 0);
    case 8: {
        // Rounded to the nearest integer; non-finite values or magnitudes beyond the qint64 range
        // give 0.
        const double d = std::nearbyint(DecodeDouble(p));
        if (!std::isfinite(d) || std::fabs(d) >= 9.2e18)
            return 0;
        return static_cast<std::int64_t>(d);
    }
    default:
        return 0;
    }
}

qint64 TParadox::FieldAsInteger(const QString& fldName) const { return FieldAsInteger(FieldIndex(fldName)); }

double TParadox::FieldAsFloat(int fldNo) const
{
    const char* p = FieldData(fldNo);
    // For an unknown field Field raises EParadoxError before any EConvertError.
    if (p && (fFields.at(fldNo).Typ == ftNumber || fFields.at(fldNo).Typ == ftCurrency) && fFields.at(fldNo).Len == 8)
        return DecodeDouble(p);
    const QString text = Field(fldNo);
    bool ok = false;
    const double v = QLocale().toDouble(text.trimmed(), &ok);
    if (!ok)
        throw EConvertError(QStringLiteral("'%1' is not a valid floating point value").arg(text));
    return v;
}

double TParadox::FieldAsFloat(const QString& fldName) const { return FieldAsFloat(FieldIndex(fldName)); }

QDateTime TParadox::FieldAsDateTime(int fldNo) const
{
    // Dates and times come from the stored numbers: their texts may carry
    // two-digit years.
    const char* p = FieldData(fldNo);
    if (p && fFields.at(fldNo).Typ == ftDate && fFields.at(fldNo).Len == 4)
        return QDateTime(QDate(1899, 12, 30).addDays(FieldAsInteger(fldNo)), QTime(0, 0));
    if (p && fFields.at(fldNo).Typ == ftTime && fFields.at(fldNo).Len == 4) {
        const qint64 ms = FieldAsInteger(fldNo);
        // Times outside one day fall through to their empty text, which then fails to parse.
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

QDateTime TParadox::FieldAsDateTime(const QString& fldName) const { return FieldAsDateTime(FieldIndex(fldName)); }

bool TParadox::FieldIsNull(const QString& fldName) const { return Field(fldName) == QLatin1String("NULL"); }

int TParadox::FieldIndex(const QString& fldName) const
{
    // First match wins for duplicate names.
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
    // Next, Prev and Last show the block in the buffer; right after Open it is the first block
    // holding records.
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
