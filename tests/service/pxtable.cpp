/*
 * Writes a Paradox table file through pxlib: the library is booted once, a non-indexed file is
 * created from the column list, the target encoding and table name are set, then each row is
 * packed into one fixed-size record buffer and written, and finally the listed records are
 * deleted. pxlib reports errors through a C callback that only stores the message, and Fail then
 * throws a std::runtime_error carrying that message.
 */
#include "pxtable.h"

#include <QFileInfo>

// The library's header declares C functions without saying so.
extern "C" {
#include <paradox.h>
}

#include <cstdlib>
#include <cstring>
#include <stdexcept>

namespace hl::test {

namespace {

    // No exception may cross the C library: the handler only remembers.
    std::string gLastError;

    // A null message is stored as an empty string, so Fail always has something to append.
    void RememberError(pxdoc_t*, int, const char* msg, void*) { gLastError = msg ? msg : ""; }

    [[noreturn]] void Fail(const std::string& what)
    {
        throw std::runtime_error("pxlib: " + what + " (" + gLastError + ")");
    }

} // namespace

void WritePxTable(const QString& fileName, const QList<TPxColumn>& columns, const QList<QVariantList>& rows,
    const char* targetEncoding, const QList<int>& deleteRecords)
{
    // The static initializer runs PX_boot only on the first call in the process.
    static const bool booted = [] {
        PX_boot();
        return true;
    }();
    (void)booted;
    pxdoc_t* doc = PX_new3(RememberError, nullptr, nullptr, nullptr, nullptr);
    // pxlib takes the field array over and frees it with free().
    auto* fields = static_cast<pxfield_t*>(std::calloc(static_cast<size_t>(columns.size()), sizeof(pxfield_t)));
    // The record size is the sum of the column lengths, and each field starts where the previous
    // one ends: lengths 10 and 4 give offsets 0 and 10 in a 14-byte record.
    int recordSize = 0;
    for (int i = 0; i < columns.size(); ++i) {
        fields[i].px_fname = strdup(columns[i].Name);
        fields[i].px_ftype = static_cast<char>(columns[i].Type);
        fields[i].px_flen = columns[i].Len;
        recordSize += columns[i].Len;
    }
    const QByteArray path = QFile::encodeName(fileName);
    if (PX_create_file(doc, fields, columns.size(), path.constData(), pxfFileTypNonIndexDB) < 0) {
        PX_delete(doc);
        Fail("cannot create " + fileName.toStdString());
    }
    if (targetEncoding)
        PX_set_parameter(doc, "targetencoding", targetEncoding);
    const QByteArray tableName = QFileInfo(fileName).fileName().toLatin1();
    PX_set_tablename(doc, tableName.constData());

    QByteArray rec(recordSize, '\0');
    for (const QVariantList& row : rows) {
        // The buffer is zeroed for every row, so null values and missing trailing columns leave
        // zero bytes, which is the empty field.
        rec.fill('\0');
        int pos = 0;
        for (int i = 0; i < columns.size(); ++i) {
            const TPxColumn& c = columns[i];
            char* p = rec.data() + pos;
            pos += c.Len;
            // A row shorter than the column list leaves its remaining fields empty.
            const QVariant v = i < row.size() ? row[i] : QVariant();
            if (v.isNull())
                continue;
            switch (c.Type) {
            case pxfAlpha:
            case pxfBytes: {
                QByteArray bytes = v.toByteArray();
                // Longer values are cut to the field length, and shorter ones stay zero-padded.
                bytes.truncate(c.Len);
                std::memcpy(p, bytes.constData(), static_cast<size_t>(bytes.size()));
                break;
            }
            case pxfDate:
                PX_put_data_long(doc, p, c.Len, v.toInt() + 693594);
                break;
            case pxfTime:
            case pxfLong:
            case pxfAutoInc:
                PX_put_data_long(doc, p, c.Len, v.toInt());
                break;
            case pxfShort:
                PX_put_data_short(doc, p, c.Len, static_cast<short>(v.toInt()));
                break;
            case pxfNumber:
            case pxfCurrency:
                PX_put_data_double(doc, p, c.Len, v.toDouble());
                break;
            case pxfLogical:
                PX_put_data_byte(doc, p, c.Len, v.toBool() ? 1 : 0);
                break;
            default:
                // Any other type code throws, which stops the write.
                throw std::logic_error("type not supported by the test writer");
            }
        }
        if (PX_put_record(doc, rec.data()) < 0)
            Fail("cannot write a record");
    }
    // Deletion runs only after every row is written, so the numbers refer to the final record
    // numbering.
    for (int recno : deleteRecords)
        if (PX_delete_record(doc, recno) < 0)
            Fail("cannot delete a record");
    // The file is closed before the document is freed.
    PX_close(doc);
    PX_delete(doc);
}

} // namespace hl::test
