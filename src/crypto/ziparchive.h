#pragma once
// A small zip archive writer and reader (deflate through zlib, or stored),
// with the entries optionally protected by a zip cryptor. Enough for the
// program's own archives and for archives that the common zip tools make:
// no multi-disk archives and no 64-bit extensions (entries below 4 GiB).

#include "crypto/zipcrypt.h"

#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>
#include <stdexcept>

class QIODevice;

namespace hl {

// Every failure of the archive code: a damaged or foreign archive, a wrong
// password, a checksum that does not match, a file that cannot be read or
// written.
class EZipError : public std::runtime_error {
public:
    explicit EZipError(const QString& msg)
        : std::runtime_error(msg.toStdString())
        , fMsg(msg)
    {
    }
    QString message() const { return fMsg; }

private:
    QString fMsg;
};

struct TZipEntry {
    QString Name;
    quint16 Flags = 0;
    quint16 Method = 0;
    quint16 ModTime = 0; // MS-DOS time and date
    quint16 ModDate = 0;
    quint32 Crc = 0;
    quint32 CompressedSize = 0;
    quint32 Size = 0;
    quint32 LocalHeaderOffset = 0;

    bool IsEncrypted() const { return (Flags & 1) != 0; }
};

// How an entry's content is kept: deflated, or stored as it is (for content
// that does not compress, such as ciphertext).
enum class TZipCompression { Deflate, Store };

class TZipWriter {
public:
    // Without a cryptor the entries are stored in the clear. Out is written
    // from its current position; nothing else may write to it meanwhile.
    TZipWriter(QIODevice& Out, IZipCryptor* Cryptor = nullptr, const QString& Password = {});
    ~TZipWriter();
    TZipWriter(const TZipWriter&) = delete;
    TZipWriter& operator=(const TZipWriter&) = delete;

    // Deflates the file (its modification time goes with it).
    void AddFile(const QString& FileName, const QString& EntryName);
    // Deflates (or stores) what In holds from its current position to its end.
    // An archive device open for reading too (a file or buffer opened
    // ReadWrite) gets the entry in blocks of 1 MiB as it is read; any other
    // device gets it in one piece, after it was made in memory. Modified is
    // the entry's time (invalid: 1 January 1980, the earliest there is).
    void AddStream(QIODevice& In, const QString& EntryName, const QDateTime& Modified,
        TZipCompression Compression = TZipCompression::Deflate);
    // Writes the central directory; the archive is complete afterwards.
    void Close();

    // Threads that deflate in parallel (0: one per processor core).
    static void SetThreadCount(int Threads);

private:
    struct TPumped {
        unsigned long Crc = 0;
        qint64 Size = 0;
        qint64 Compressed = 0;
    };
    // Reads In to its end and hands the entry's data to Put piece by piece.
    static TPumped Pump(
        QIODevice& In, const QString& EntryName, bool Store, const std::function<void(const QByteArray&)>& Put);
    void Write(const QByteArray& data);
    void Seek(qint64 Pos);
    // The written bytes From..To of the archive through the cryptor.
    void EncryptInPlace(qint64 From, qint64 To);

    QIODevice& fOut;
    IZipCryptor* fCryptor;
    QString fPassword;
    qint64 fStart = 0;
    QList<TZipEntry> fEntries;
    bool fClosed = false;
};

class TZipReader {
public:
    // Reads the directory of the archive; raises EZipError when In holds no
    // readable zip archive.
    TZipReader(QIODevice& In, IZipCryptor* Cryptor = nullptr, const QString& Password = {});

    const QList<TZipEntry>& Entries() const { return fEntries; }
    // -1 when there is no entry of that name.
    int IndexOf(const QString& Name) const;
    // The entry's content appended to Out. A wrong password, a checksum or
    // size that does not match, or a damaged entry raise EZipError (and Out
    // may then hold a part). Limit (when not negative) bounds what is
    // written: an entry that declares more is refused before its first byte,
    // one that holds more than it declares at the first byte beyond.
    void Extract(int Index, QIODevice& Out, qint64 Limit = -1);
    // Into a new file, readable by its owner only; on failure no file is left
    // behind.
    void ExtractToFile(const QString& Name, const QString& FileName, qint64 Limit = -1);

private:
    QIODevice& fIn;
    IZipCryptor* fCryptor;
    QString fPassword;
    qint64 fSize = 0;
    QList<TZipEntry> fEntries;
};

} // namespace hl
