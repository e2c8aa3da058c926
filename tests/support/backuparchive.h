#pragma once
// Archives as the cloud backup writes them, made from bytes in memory: the
// backup's own password (the one the program keeps) and the PKWARE
// encryption, for tests that read them back or hand them to the backup.

#include "crypto/ziparchive.h"
#include "crypto/zipcrypt.h"

#include <QBuffer>
#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace hl::test {

inline const QString kBackupPassword = QStringLiteral("qR7KmPwt48h3vBn62");

// An encrypted archive holding content as its one entry.
inline QByteArray EncryptedArchiveOf(
    const QByteArray& content, const QString& entry, TZipCompression compression = TZipCompression::Deflate)
{
    QBuffer src;
    src.setData(content);
    src.open(QIODevice::ReadOnly);
    QBuffer out;
    out.open(QIODevice::WriteOnly);
    TPKWAREZipCryptor cryptor;
    TZipWriter zip(out, &cryptor, kBackupPassword);
    zip.AddStream(src, entry, QDateTime::currentDateTime(), compression);
    zip.Close();
    return out.data();
}

} // namespace hl::test
