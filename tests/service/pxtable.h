#pragma once
// Writes Paradox 7 tables through pxlib, an independent writer, so the
// reader is checked against files it did not shape itself. Test code only.

#include <QList>
#include <QString>
#include <QVariant>

namespace hl::test {

struct TPxColumn {
    const char* Name;
    int Type; // pxlib's field type codes (1 alpha, 2 date, 3 short, 4 long, ...)
    int Len;
};

// One value per column. A null QVariant leaves the field empty. Alpha and
// bytes: QByteArray (stored as given); date: the database's day number; time:
// milliseconds since midnight; short, long: int; number, currency: double;
// logical: bool. deleteRecords: record numbers removed after writing
// (pxlib's own deletion), counted in the final numbering.
void WritePxTable(const QString& fileName, const QList<TPxColumn>& columns, const QList<QVariantList>& rows,
    const char* targetEncoding = "CP1252", const QList<int>& deleteRecords = {});

} // namespace hl::test
