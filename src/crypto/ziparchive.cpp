/*
 * Writes and reads zip archives with zlib, optionally passing entry data through an IZipCryptor
 * keyed by a password. TZipWriter adds entries one after another, each as a local header followed
 * by its data, and keeps a TZipEntry for each in fEntries. Close then writes the central directory
 * and the end record, and AddStream throws once the archive is closed. Deflation cuts the input
 * into 1 MiB chunks that are compressed in parallel and joined into one stream. TZipReader finds
 * the end record and loads the directory in its constructor, and Extract then decrypts, inflates
 * and checks the size and CRC of one entry; Zip64 and multi-disk archives are refused.
 */
#include "crypto/ziparchive.h"

#include "crypto/wincrypto.h"

#include <QFile>
#include <QFileInfo>
#include <QIODevice>
#include <QThread>

#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <deque>
#include <functional>
#include <future>

namespace hl {

namespace {

    // Signatures as the format stores them, read and written little-endian.
    constexpr quint32 kLocalSig = 0x04034b50;
    constexpr quint32 kCentralSig = 0x02014b50;
    constexpr quint32 kEndSig = 0x06054b50;
    // General-purpose flag bits: bit 0 marks encrypted data, bit 3 marks sizes and CRC given after
    // the data, and bit 11 marks a UTF-8 name.
    constexpr quint16 kFlagEncrypted = 1;
    constexpr quint16 kFlagDataDescriptor = 1 << 3;
    constexpr quint16 kFlagUtf8 = 1 << 11;
    constexpr quint16 kMethodStored = 0;
    constexpr quint16 kMethodDeflate = 8;
    constexpr int kEncryptionHeader = 12;
    // Each read and each deflate task covers at most 1 MiB.
    constexpr qint64 kChunk = 1 << 20;
    // The farthest a deflate match can reach back, so at most this much of the previous chunk is
    // worth passing on as a dictionary.
    constexpr int kWindow = 32768;
    // The end record's fixed size, without its comment.
    constexpr int kEndRecordSize = 22;
    // The comment length is a 16-bit field.
    constexpr qint64 kMaxComment = 0xFFFF;

    // Shared by every writer. 0 or a negative value means the machine's ideal thread count.
    std::atomic<int> gThreads { 0 };

    void Put16(QByteArray& b, quint32 v)
    {
        b.append(static_cast<char>(v & 0xFF));
        b.append(static_cast<char>((v >> 8) & 0xFF));
    }

    void Put32(QByteArray& b, quint32 v)
    {
        Put16(b, v & 0xFFFF);
        Put16(b, v >> 16);
    }

    // The fields that the local header and the directory entry share, from
    // "version needed" to the name's length.
    void PutEntryFields(QByteArray& b, const TZipEntry& e, const QByteArray& name)
    {
        // "Version needed to extract" 20, that is 2.0.
        Put16(b, 20);
        Put16(b, e.Flags);
        Put16(b, e.Method);
        Put16(b, e.ModTime);
        Put16(b, e.ModDate);
        Put32(b, e.Crc);
        Put32(b, e.CompressedSize);
        Put32(b, e.Size);
        Put16(b, static_cast<quint32>(name.size()));
    }

    quint16 Get16(const char* p)
    {
        // The caller must make sure two bytes are readable at p.
        return static_cast<quint16>(static_cast<quint8>(p[0]) | (static_cast<quint8>(p[1]) << 8));
    }

    quint32 Get32(const char* p) { return Get16(p) | (static_cast<quint32>(Get16(p + 2)) << 16); }

    // An entry without a time gets the earliest one the format holds: the
    // writer takes no time of its own, so an archive is the same each time.
    void DosTime(const QDateTime& t, quint16& time, quint16& date)
    {
        const QDateTime local = t.isValid() ? t.toLocalTime() : QDateTime(QDate(1980, 1, 1), QTime(0, 0));
        const QDate d = local.date();
        const QTime tm = local.time();
        // DOS date: years since 1980 in bits 9 to 15 (7 bits, hence the clamp to 1980..2107), the
        // month in bits 5 to 8 and the day in bits 0 to 4. For example, 2024-03-15 gives
        // (44<<9)|(3<<5)|15 = 22639.
        date = static_cast<quint16>(((std::clamp(d.year(), 1980, 2107) - 1980) << 9) | (d.month() << 5) | d.day());
        // DOS time keeps seconds in two-second steps. For example, 13:45:31 gives
        // (13<<11)|(45<<5)|15 = 28079.
        time = static_cast<quint16>((tm.hour() << 11) | (tm.minute() << 5) | (tm.second() / 2));
    }

    // One chunk of the input deflated on its own, primed with the window before
    // it, and ended on a byte boundary so that the pieces join into one stream.
    struct TPiece {
        QByteArray Deflated;
        uLong Crc = 0;
        qint64 Size = 0;
    };

    // Takes its arguments by value, so a task that runs on another thread owns its input and
    // dictionary.
    TPiece DeflateChunk(QByteArray input, QByteArray dictionary)
    {
        TPiece piece;
        piece.Size = input.size();
        // The CRC of this chunk alone, which Pump merges with crc32_combine.
        piece.Crc = crc32(0L, reinterpret_cast<const Bytef*>(input.constData()), static_cast<uInt>(input.size()));
        z_stream z {};
        // Negative window bits give raw deflate data with no zlib header or trailer, which is what
        // a zip entry holds.
        if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
            throw EZipError(QStringLiteral("Deflate could not start"));
        if (!dictionary.isEmpty())
            deflateSetDictionary(
                &z, reinterpret_cast<const Bytef*>(dictionary.constData()), static_cast<uInt>(dictionary.size()));
        // deflateBound plus a margin, so that the single deflate call below has room for all
        // output, including the flush marker.
        piece.Deflated.resize(static_cast<qsizetype>(deflateBound(&z, static_cast<uLong>(input.size())) + 16));
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(input.constData()));
        z.avail_in = static_cast<uInt>(input.size());
        z.next_out = reinterpret_cast<Bytef*>(piece.Deflated.data());
        z.avail_out = static_cast<uInt>(piece.Deflated.size());
        // Z_SYNC_FLUSH ends the output on a byte boundary without marking a last block, so the
        // pieces can be concatenated. The last block is added by Pump.
        const int rc = deflate(&z, Z_SYNC_FLUSH);
        // Complete only when the one call consumed all of the input.
        const bool complete = rc == Z_OK && z.avail_in == 0;
        // Trims the buffer to the bytes actually produced.
        piece.Deflated.resize(piece.Deflated.size() - z.avail_out);
        deflateEnd(&z);
        if (!complete)
            throw EZipError(QStringLiteral("Deflate failed"));
        return piece;
    }

    int ThreadCount()
    {
        const int n = gThreads.load();
        return n > 0 ? n : std::max(1, QThread::idealThreadCount());
    }

} // namespace

// ================================================================ writer

TZipWriter::TZipWriter(QIODevice& Out, IZipCryptor* Cryptor, const QString& Password)
    : fOut(Out)
    , fCryptor(Cryptor)
    , fPassword(Password)
    , fStart(Out.pos())
{
}

TZipWriter::~TZipWriter() = default;

void TZipWriter::SetThreadCount(int Threads) { gThreads = Threads; }

void TZipWriter::Write(const QByteArray& data)
{
    if (fOut.write(data) != data.size())
        throw EZipError(QStringLiteral("The archive cannot be written: %1").arg(fOut.errorString()));
}

void TZipWriter::AddFile(const QString& FileName, const QString& EntryName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EZipError(QStringLiteral("File %1 cannot be read: %2").arg(FileName, file.errorString()));
    AddStream(file, EntryName, QFileInfo(file).lastModified());
}

TZipWriter::TPumped TZipWriter::Pump(
    QIODevice& In, const QString& EntryName, bool Store, const std::function<void(const QByteArray&)>& Put)
{
    // Deflate in parallel: a window of chunks in flight, each chunk primed
    // with the last 32 KiB of the one before it, so that the pieces join into
    // a single ordinary stream.
    TPumped r;
    // The start value of a CRC-32.
    r.Crc = crc32(0L, Z_NULL, 0);
    // Counts only the data bytes; setSizes adds the encryption header.
    const auto put = [&](const QByteArray& piece) {
        r.Compressed += piece.size();
        Put(piece);
    };
    const std::size_t threads = static_cast<std::size_t>(ThreadCount());
    std::deque<std::future<TPiece>> inFlight;
    auto collect = [&] {
        const TPiece p = inFlight.front().get();
        inFlight.pop_front();
        put(p.Deflated);
        // crc32_combine needs the length of the chunk to append its CRC to the running one.
        r.Crc = crc32_combine(r.Crc, p.Crc, static_cast<z_off_t>(p.Size));
        r.Size += p.Size;
    };
    QByteArray previous;
    for (;;) {
        QByteArray chunk(kChunk, Qt::Uninitialized);
        const qint64 n = In.read(chunk.data(), kChunk);
        if (n < 0)
            throw EZipError(QStringLiteral("%1 cannot be read: %2").arg(EntryName, In.errorString()));
        if (n == 0)
            break;
        chunk.truncate(n);
        // Stored data needs no tasks: its CRC and size grow chunk by chunk.
        if (Store) {
            r.Crc = crc32(r.Crc, reinterpret_cast<const Bytef*>(chunk.constData()), static_cast<uInt>(n));
            r.Size += n;
            put(chunk);
            continue;
        }
        inFlight.push_back(std::async(
            threads > 1 ? std::launch::async : std::launch::deferred, DeflateChunk, chunk, previous.right(kWindow)));
        previous = std::move(chunk);
        // Keeps at most `threads` chunks pending, which bounds memory. Taking results from the
        // front keeps the pieces in input order.
        while (inFlight.size() >= threads)
            collect();
    }
    while (!inFlight.empty())
        collect();
    // A read that returned 0 may mean "no data yet" rather than the end. The entry is refused
    // unless the device really is exhausted.
    if (In.bytesAvailable() > 0 || (!In.isSequential() && !In.atEnd()))
        throw EZipError(QStringLiteral("%1 cannot be read to its end").arg(EntryName));
    if (!Store)
        put(QByteArray("\x03\x00", 2)); // the final, empty block
    return r;
}

void TZipWriter::AddStream(
    QIODevice& In, const QString& EntryName, const QDateTime& Modified, TZipCompression Compression)
{
    if (fClosed)
        throw EZipError(QStringLiteral("The archive is closed"));
    const bool store = Compression == TZipCompression::Store;
    TZipEntry e;
    e.Name = EntryName;
    e.Method = store ? kMethodStored : kMethodDeflate;
    DosTime(Modified, e.ModTime, e.ModDate);
    bool ascii = true;
    // Sets the UTF-8 flag only if a character above 0x7F occurs; otherwise the name is written as
    // ASCII bytes.
    for (QChar ch : EntryName)
        ascii = ascii && ch.unicode() < 0x80;
    if (!ascii)
        e.Flags |= kFlagUtf8;
    if (fCryptor)
        e.Flags |= kFlagEncrypted;
    const QByteArray name = ascii ? EntryName.toLatin1() : EntryName.toUtf8();
    const qint64 localPos = fOut.pos();
    // Offsets count from the device position at construction, not from 0.
    const qint64 offset = localPos - fStart;
    const int headerSize = fCryptor ? kEncryptionHeader : 0;
    const auto localHeader = [&] {
        QByteArray local;
        Put32(local, kLocalSig);
        PutEntryFields(local, e, name);
        Put16(local, 0); // extra
        local += name;
        return local;
    };
    const auto setSizes = [&](const TPumped& p) {
        e.Crc = static_cast<quint32>(p.Crc);
        const qint64 compressed = p.Compressed + headerSize;
        // 0xFFFFFFFF in any of these fields marks Zip64, which the reader refuses. The compressed
        // size includes the 12-byte encryption header when there is one.
        if (p.Size >= 0xFFFFFFFFLL || compressed >= 0xFFFFFFFFLL || offset >= 0xFFFFFFFFLL)
            throw EZipError(QStringLiteral("%1 is too large for the archive").arg(EntryName));
        e.Size = static_cast<quint32>(p.Size);
        e.CompressedSize = static_cast<quint32>(compressed);
        e.LocalHeaderOffset = static_cast<quint32>(offset);
    };
    // The encryption header: eleven random bytes, then the check byte that
    // lets a reader refuse a wrong password, the high byte of the CRC. The
    // cryptor is left keyed for the data that follows.
    const auto encryptionHeader = [&] {
        if (!fCryptor)
            return QByteArray();
        // Called once for each entry, so every entry's cipher starts from the password again.
        fCryptor->Init(fPassword, true);
        QByteArray header = TWinCrypto::RandomBinary(kEncryptionHeader - 1);
        // Reads e.Crc, so this lambda may run only after setSizes has stored the CRC of the whole
        // entry.
        header.append(static_cast<char>(e.Crc >> 24));
        fCryptor->Encrypt(header);
        return header;
    };

    // Requires a device that can be read back and sought. Append mode is excluded because every
    // write would then go to the end, whatever the seek.
    if (fOut.isReadable() && !fOut.isSequential() && !(fOut.openMode() & QIODevice::Append)) {
        // An archive that can be read back is written as the data comes and
        // completed afterwards, so that no entry is ever held whole in
        // memory: the header's fields and the cipher, which starts from the
        // CRC, need the whole entry first.
        Write(localHeader());
        // Reserves the encryption header's place with zeros until the CRC is known.
        Write(QByteArray(headerSize, '\0'));
        const qint64 dataPos = fOut.pos();
        const TPumped p = Pump(In, EntryName, store, [this](const QByteArray& piece) { Write(piece); });
        setSizes(p);
        const qint64 endPos = fOut.pos();
        if (fCryptor) {
            // The header must be encrypted before the data, because the cryptor's state runs on
            // from the header into the data.
            Seek(dataPos - headerSize);
            Write(encryptionHeader());
            EncryptInPlace(dataPos, endPos);
        }
        // The rewritten header has the same length as the first one, so it overwrites it exactly,
        // now holding the CRC and sizes.
        Seek(localPos);
        Write(localHeader());
        // Returns to the end so that the next entry or the directory follows this data.
        Seek(endPos);
    } else {
        QByteArray data;
        if (store && !In.isSequential() && In.size() - In.pos() > 0)
            data.reserve(static_cast<qsizetype>(In.size() - In.pos()));
        setSizes(Pump(In, EntryName, store, [&data](const QByteArray& piece) { data += piece; }));
        const QByteArray header = encryptionHeader();
        // Runs after encryptionHeader, so the data continues the cipher state the header left.
        if (fCryptor)
            fCryptor->Encrypt(data.data(), data.size());
        Write(localHeader());
        Write(header);
        Write(data);
    }
    // Kept for the central directory that Close writes.
    fEntries.append(e);
}

void TZipWriter::Seek(qint64 Pos)
{
    if (!fOut.seek(Pos))
        throw EZipError(QStringLiteral("The archive cannot be written: %1").arg(fOut.errorString()));
}

// Reads back each block of at most 1 MiB, encrypts it and writes it over itself, moving forward.
// For example, 2.5 MiB of data is handled as 1, 1 and 0.5 MiB, because the cipher state must
// follow the data in order.
void TZipWriter::EncryptInPlace(qint64 From, qint64 To)
{
    QByteArray block(kChunk, Qt::Uninitialized);
    for (qint64 pos = From; pos < To;) {
        const qint64 n = std::min(kChunk, To - pos);
        Seek(pos);
        if (fOut.read(block.data(), n) != n)
            throw EZipError(QStringLiteral("The archive cannot be read back: %1").arg(fOut.errorString()));
        fCryptor->Encrypt(block.data(), n);
        Seek(pos);
        if (fOut.write(block.constData(), n) != n)
            throw EZipError(QStringLiteral("The archive cannot be written: %1").arg(fOut.errorString()));
        pos += n;
    }
}

void TZipWriter::Close()
{
    if (fClosed)
        return;
    // Set before anything is written, so a later call does nothing even if this one throws.
    fClosed = true;
    const qint64 dirStart = fOut.pos() - fStart;
    QByteArray dir;
    for (const TZipEntry& e : fEntries) {
        const QByteArray name = (e.Flags & kFlagUtf8) ? e.Name.toUtf8() : e.Name.toLatin1();
        Put32(dir, kCentralSig);
        // Made by host 3 (Unix), version 0x1E = 30, that is 3.0.
        Put16(dir, 0x031E); // made by: Unix, 3.0
        PutEntryFields(dir, e, name);
        Put16(dir, 0); // extra
        Put16(dir, 0); // comment
        Put16(dir, 0); // disk
        Put16(dir, 0); // internal attributes
        // The external attributes carry the Unix mode in their upper 16 bits. Octal 0100644 is a
        // regular file with mode 0644.
        Put32(dir, 0100644u << 16); // a regular file, rw-r--r--
        Put32(dir, e.LocalHeaderOffset);
        dir += name;
    }
    // A count of 0xFFFF would read as a Zip64 marker, so it is refused here as well.
    if (dirStart + dir.size() >= 0xFFFFFFFFLL || fEntries.size() >= 0xFFFF)
        throw EZipError(QStringLiteral("The archive is too large"));
    QByteArray end;
    Put32(end, kEndSig);
    // Disk numbers 0: the archive is always on a single disk.
    Put16(end, 0);
    Put16(end, 0);
    Put16(end, static_cast<quint32>(fEntries.size()));
    Put16(end, static_cast<quint32>(fEntries.size()));
    Put32(end, static_cast<quint32>(dir.size()));
    Put32(end, static_cast<quint32>(dirStart));
    Put16(end, 0);
    Write(dir);
    Write(end);
}

// ================================================================ reader

namespace {

    [[noreturn]] void Damaged(const QString& what)
    {
        throw EZipError(QStringLiteral("Damaged zip archive: %1").arg(what));
    }

    // Throws Damaged unless exactly size bytes are read at pos.
    QByteArray ReadAt(QIODevice& in, qint64 pos, qint64 size)
    {
        if (!in.seek(pos))
            Damaged(QStringLiteral("position %1 out of range").arg(pos));
        QByteArray data = in.read(size);
        if (data.size() != size)
            Damaged(QStringLiteral("truncated at %1").arg(pos));
        return data;
    }

} // namespace

TZipReader::TZipReader(QIODevice& In, IZipCryptor* Cryptor, const QString& Password)
    : fIn(In)
    , fCryptor(Cryptor)
    , fPassword(Password)
{
    // The end record is found by seeking, so the reader needs an open random-access device.
    if (!fIn.isOpen() || fIn.isSequential())
        throw EZipError(QStringLiteral("The archive cannot be read"));
    fSize = fIn.size();
    if (fSize < kEndRecordSize)
        throw EZipError(QStringLiteral("Not a zip archive"));
    // The end record sits at the end, behind an optional comment.
    const qint64 tailSize = std::min(fSize, kEndRecordSize + kMaxComment);
    const QByteArray tail = ReadAt(fIn, fSize - tailSize, tailSize);
    qsizetype at = -1;
    // Scans backwards from the last offset where a whole record fits and takes the match nearest
    // the end.
    for (qsizetype i = tail.size() - kEndRecordSize; i >= 0; --i)
        if (Get32(tail.constData() + i) == kEndSig) {
            at = i;
            break;
        }
    if (at < 0)
        throw EZipError(QStringLiteral("Not a zip archive"));
    const char* end = tail.constData() + at;
    // End-record fields: 4 is this disk's number, 6 the disk holding the directory, 8 the entries
    // on this disk, 10 the total entries, 12 the directory size and 16 its offset.
    const quint16 count = Get16(end + 10);
    const quint32 dirSize = Get32(end + 12);
    const quint32 dirOffset = Get32(end + 16);
    if (Get16(end + 4) != 0 || Get16(end + 6) != 0 || Get16(end + 8) != count)
        throw EZipError(QStringLiteral("Archives on several disks are not supported"));
    // These all-ones values are the Zip64 markers.
    if (count == 0xFFFF || dirSize == 0xFFFFFFFFu || dirOffset == 0xFFFFFFFFu)
        throw EZipError(QStringLiteral("Zip64 archives are not supported"));
    if (static_cast<qint64>(dirOffset) + dirSize > fSize)
        Damaged(QStringLiteral("directory out of range"));
    const QByteArray dir = ReadAt(fIn, dirOffset, dirSize);
    qsizetype p = 0;
    for (int i = 0; i < count; ++i) {
        // Each directory entry has a 46-byte fixed part and its signature at its start.
        if (p + 46 > dir.size() || Get32(dir.constData() + p) != kCentralSig)
            Damaged(QStringLiteral("directory entry %1").arg(i + 1));
        const char* c = dir.constData() + p;
        TZipEntry e;
        e.Flags = Get16(c + 8);
        e.Method = Get16(c + 10);
        e.ModTime = Get16(c + 12);
        e.ModDate = Get16(c + 14);
        e.Crc = Get32(c + 16);
        e.CompressedSize = Get32(c + 20);
        e.Size = Get32(c + 24);
        const quint16 nameLen = Get16(c + 28);
        // The name, extra field and comment follow the fixed part; only the name is kept.
        const qsizetype varLen = static_cast<qsizetype>(nameLen) + Get16(c + 30) + Get16(c + 32);
        e.LocalHeaderOffset = Get32(c + 42);
        if (p + 46 + varLen > dir.size())
            Damaged(QStringLiteral("directory entry %1").arg(i + 1));
        const QByteArray name = dir.mid(p + 46, nameLen);
        e.Name = (e.Flags & kFlagUtf8) ? QString::fromUtf8(name) : QString::fromLatin1(name);
        fEntries.append(e);
        p += 46 + varLen;
    }
}

int TZipReader::IndexOf(const QString& Name) const
{
    // A linear search, so with duplicate names the first entry wins.
    for (int i = 0; i < fEntries.size(); ++i)
        if (fEntries[i].Name == Name)
            return i;
    return -1;
}

void TZipReader::Extract(int Index, QIODevice& Out, qint64 Limit)
{
    if (Index < 0 || Index >= fEntries.size())
        throw EZipError(QStringLiteral("No such entry in the archive"));
    const TZipEntry& e = fEntries[Index];
    // A negative Limit means no limit. deliver enforces the declared size against the actual
    // output.
    if (Limit >= 0 && e.Size > Limit)
        throw EZipError(
            QStringLiteral("%1 declares %2 bytes, more than the limit of %3 bytes").arg(e.Name).arg(e.Size).arg(Limit));
    if (e.Size == 0xFFFFFFFFu || e.CompressedSize == 0xFFFFFFFFu || e.LocalHeaderOffset == 0xFFFFFFFFu)
        throw EZipError(QStringLiteral("Zip64 archives are not supported"));
    if (e.Method != kMethodStored && e.Method != kMethodDeflate)
        throw EZipError(QStringLiteral("%1: compression method %2 is not supported").arg(e.Name).arg(e.Method));
    // Bit 0 together with bit 6 marks strong encryption.
    if ((e.Flags & 0x41) == 0x41)
        throw EZipError(QStringLiteral("%1: strong encryption is not supported").arg(e.Name));
    const QByteArray local = ReadAt(fIn, e.LocalHeaderOffset, 30);
    if (Get32(local.constData()) != kLocalSig)
        Damaged(e.Name);
    // The local header's own name and extra lengths, at 26 and 28, decide where the data starts,
    // since they may differ from the directory's.
    qint64 pos
        = static_cast<qint64>(e.LocalHeaderOffset) + 30 + Get16(local.constData() + 26) + Get16(local.constData() + 28);
    qint64 remaining = e.CompressedSize;
    if (pos + remaining > fSize)
        Damaged(e.Name);
    if (e.IsEncrypted()) {
        if (!fCryptor)
            throw EZipError(QStringLiteral("%1 is encrypted: a password is needed").arg(e.Name));
        if (remaining < kEncryptionHeader)
            Damaged(e.Name);
        fCryptor->Init(fPassword, false);
        QByteArray header = ReadAt(fIn, pos, kEncryptionHeader);
        fCryptor->Decrypt(header);
        // With a data descriptor the writer knew no CRC yet and used the
        // high byte of the file time instead.
        const quint8 check
            = (e.Flags & kFlagDataDescriptor) ? static_cast<quint8>(e.ModTime >> 8) : static_cast<quint8>(e.Crc >> 24);
        if (static_cast<quint8>(header.back()) != check)
            throw EZipError(QStringLiteral("Wrong password for %1").arg(e.Name));
        pos += kEncryptionHeader;
        remaining -= kEncryptionHeader;
    }
    // The unencrypted path has read only the 30 fixed bytes, so this seek skips the name and extra
    // field.
    if (!fIn.seek(pos))
        Damaged(e.Name);

    z_stream z {};
    const bool deflated = e.Method == kMethodDeflate;
    if (deflated && inflateInit2(&z, -MAX_WBITS) != Z_OK)
        throw EZipError(QStringLiteral("Inflate could not start"));
    // Ends the inflate state on every exit, including throws.
    struct TInflateEnd {
        z_stream* z;
        bool active;
        ~TInflateEnd()
        {
            if (active)
                inflateEnd(z);
        }
    } guard { &z, deflated };
    uLong crc = crc32(0L, Z_NULL, 0);
    qint64 produced = 0;
    bool streamEnd = !deflated;
    QByteArray outBuf(static_cast<qsizetype>(kChunk), Qt::Uninitialized);
    // Checks the running size before writing, so Out never gets more than the declared size. The
    // CRC covers the clear output.
    auto deliver = [&](const char* data, qint64 n) {
        produced += n;
        if (produced > e.Size)
            Damaged(QStringLiteral("%1 is larger than recorded").arg(e.Name));
        crc = crc32(crc, reinterpret_cast<const Bytef*>(data), static_cast<uInt>(n));
        if (Out.write(data, n) != n)
            throw EZipError(QStringLiteral("%1 cannot be written: %2").arg(e.Name, Out.errorString()));
    };
    while (remaining > 0) {
        QByteArray block = fIn.read(std::min(remaining, kChunk));
        // An empty read before the compressed size is used up means the archive is truncated.
        if (block.isEmpty())
            Damaged(e.Name);
        remaining -= block.size();
        if (e.IsEncrypted())
            fCryptor->Decrypt(block.data(), block.size());
        if (!deflated) {
            deliver(block.constData(), block.size());
            continue;
        }
        z.next_in = reinterpret_cast<Bytef*>(block.data());
        z.avail_in = static_cast<uInt>(block.size());
        // Stops at the stream's end; compressed bytes after it are read but ignored.
        while (z.avail_in > 0 && !streamEnd) {
            z.next_out = reinterpret_cast<Bytef*>(outBuf.data());
            z.avail_out = static_cast<uInt>(outBuf.size());
            const int rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END)
                throw EZipError(fCryptor && e.IsEncrypted()
                        ? QStringLiteral("%1 cannot be decompressed (wrong password?)").arg(e.Name)
                        : QStringLiteral("%1 cannot be decompressed").arg(e.Name));
            deliver(outBuf.constData(), outBuf.size() - z.avail_out);
            streamEnd = rc == Z_STREAM_END;
        }
    }
    // Whatever inflate still holds back once all input is in.
    while (deflated && !streamEnd) {
        z.next_out = reinterpret_cast<Bytef*>(outBuf.data());
        z.avail_out = static_cast<uInt>(outBuf.size());
        const int rc = inflate(&z, Z_NO_FLUSH);
        // Z_OK with the output buffer untouched means inflate made no progress and needs input
        // that the entry does not have.
        if (rc != Z_STREAM_END && (rc != Z_OK || z.avail_out == outBuf.size()))
            Damaged(QStringLiteral("%1 ends early").arg(e.Name));
        deliver(outBuf.constData(), outBuf.size() - z.avail_out);
        streamEnd = rc == Z_STREAM_END;
    }
    // Also catches a stored or deflated entry that ends before its declared size.
    if (produced != e.Size)
        Damaged(QStringLiteral("%1 is smaller than recorded").arg(e.Name));
    if (static_cast<quint32>(crc) != e.Crc)
        throw EZipError(QStringLiteral("CRC error in %1").arg(e.Name));
}

void TZipReader::ExtractToFile(const QString& Name, const QString& FileName, qint64 Limit)
{
    const int index = IndexOf(Name);
    if (index < 0)
        throw EZipError(QStringLiteral("%1 is not in the archive").arg(Name));
    QFile file(FileName);
    // The new file can be read and written by its owner only; an existing file is truncated.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner))
        throw EZipError(QStringLiteral("File %1 cannot be written: %2").arg(FileName, file.errorString()));
    try {
        Extract(index, file, Limit);
        if (!file.flush())
            throw EZipError(QStringLiteral("File %1 cannot be written: %2").arg(FileName, file.errorString()));
        file.close();
    } catch (...) {
        // Any failure, including a wrong password or a CRC error, closes and removes the partial
        // file before rethrowing.
        file.close();
        file.remove();
        throw;
    }
}

} // namespace hl
