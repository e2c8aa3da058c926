#pragma once
// A sequential reader of Paradox table files (".DB"), the tables of the
// version-1 databases. It parses the header and the field descriptors, walks
// the chain of data blocks and decodes the fields of the current record. It
// never writes, and every malformed file ends in an EParadoxError rather than
// a read outside the file's data.

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringDecoder>

#include <cstdint>
#include <memory>
#include <stdexcept>

class QIODevice;

namespace hl {

class EParadoxError : public std::runtime_error {
public:
    explicit EParadoxError(const QString& msg)
        : std::runtime_error(msg.toStdString())
    {
    }
    QString message() const { return QString::fromStdString(what()); }
};

struct TParadoxFieldInfo {
    QString Name; // at most 25 characters
    int Typ = 0;
    int Start = 0; // offset in the record
    int Len = 0; // size in bytes
};

class TParadox {
public:
    // Field types of the descriptors.
    enum : int {
        ftAlpha = 1,
        ftDate = 2,
        ftShort = 3,
        ftLong = 4,
        ftCurrency = 5,
        ftNumber = 6,
        ftLogical = 9,
        ftMemoBlob = 12,
        ftGraphic = 16,
        ftTime = 20,
        ftTimestamp = 21,
        ftAutoInc = 22,
        ftBCD = 23,
        ftBytes = 24
    };
    // Days between 1 January of year 1 and the day numbers of the database.
    static constexpr std::int64_t kDateOffset = 693594;
    // Largest block the reader takes, in KB.
    static constexpr int kMaxBlockKB = 7;

    TParadox();
    ~TParadox();
    TParadox(const TParadox&) = delete;
    TParadox& operator=(const TParadox&) = delete;

    // The file to read; its name part must match the table name stored in it.
    const QString& TableName() const { return fTableName; }
    void SetTableName(const QString& fileName);
    // Reads from this device (open, readable, seekable; not owned) instead of
    // opening TableName. TableName still names the table for the checks.
    void SetDevice(QIODevice* device);

    bool Active() const { return fActive; }
    void SetActive(bool active);
    bool Eof() const { return fEof; }
    int BlockSize() const { return fBlockSize; }
    int FieldCount() const { return fNumFields; }
    int KeyFields() const { return fPrimKeyFields; }
    std::uint32_t RecordCount() const { return fNumberRecords; }
    int RecordSize() const { return fRcdLen; }
    const QString& ParadoxVersion() const { return fParadoxVersion; }
    int CodePage() const { return fCodePage; }
    const QList<TParadoxFieldInfo>& Fields() const { return fFields; }
    QString TableInfo() const;
    QString FieldInfo() const;

    void Open();
    void Close();
    void First();
    bool Next();

    // The raw text of a field of the current record: text bytes one character
    // per byte (not converted), numbers and dates as texts of the user's locale.
    QString Field(int fldNo) const;
    QString Field(const QString& fldName) const;
    // Field converted from the table's code page; empty for an empty field.
    QString FieldAsString(int fldNo) const;
    QString FieldAsString(const QString& fldName) const;
    // FieldAsString as an SQL string literal.
    QString FieldAsQuotedString(const QString& fldName) const;
    QString FieldAsQuotedString(int fldNo) const;
    // Numbers, dates (day numbers), times (milliseconds) and logicals straight
    // from the stored bytes; 0 at the end, when inactive or out of range.
    qint64 FieldAsInteger(int fldNo) const;
    qint64 FieldAsInteger(const QString& fldName) const;
    // The stored number itself for number and currency fields; other fields
    // through their text in the user's number format (EConvertError when not
    // a number).
    double FieldAsFloat(const QString& fldName) const;
    double FieldAsFloat(int fldNo) const;
    // Date and time fields from their stored numbers; other fields through
    // their text in the user's format (EConvertError when it is none).
    QDateTime FieldAsDateTime(int fldNo) const;
    QDateTime FieldAsDateTime(const QString& fldName) const;
    bool FieldIsNull(const QString& fldName) const;
    // First field whose name equals fldName ignoring the case of ASCII
    // letters; -1 when none.
    int FieldIndex(const QString& fldName) const;
    QString FieldName(int fldNo) const;

private:
    void ReadHeader();
    void ReadDescriptors();
    bool ReadBlock(int blockNo);
    // Reads blocks along the chain from blockNo until one holds records.
    bool EnterChain(int blockNo);
    void ReadAt(qint64 pos, char* data, qint64 len, bool exact) const;
    qint64 ReadUpTo(qint64 pos, char* data, qint64 len) const;
    const char* FieldData(int fldNo) const;
    bool OnRecord() const { return fActive && !fEof; }
    [[noreturn]] void Raise(const QString& msg) const;
    QString RawText(int fldNo) const;
    bool IsRawType(int typ) const;

    QString fTableName;
    QIODevice* fDevice = nullptr;
    std::unique_ptr<QIODevice> fOwnDevice;
    bool fActive = false;
    bool fEof = true;

    int fRcdLen = 0;
    int fHdrLen = 0;
    int fBlk = 0;
    std::uint32_t fNumberRecords = 0;
    int fTotal = 0;
    int fFirst = 0;
    int fNumFields = 0;
    int fPrimKeyFields = 0;
    int fFileVersion = 0;
    int fCodePage = 0;
    QString fParadoxVersion;
    QString fStoredTableName;
    QList<TParadoxFieldInfo> fFields;

    int fBlockSize = 0;
    QByteArray fBlockBuf;
    int fCurrentPos = 0; // block in the buffer, 0 for none
    int fRecordIndex = 0; // offset of the current record in the buffer
    int fNext = 0, fPrev = 0, fLast = 0;
    int fBlocksVisited = 0;
    mutable QStringDecoder fDecoder;
};

} // namespace hl
