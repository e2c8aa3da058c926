// Packing a large database into the encrypted backup archive, next to the zip
// and unzip command lines on the same file: 600,000 journal rows (about
// 50 MB), deflated and encrypted with the traditional zip cipher. With an
// account key: the backup's archive (in blocks into its file, and as it was
// made whole in memory before) next to zip -P, its restore next to unzip -P
// followed by openssl enc -d, each with its growth of resident memory.

#include "core/db.h"
#include "core/dbcloudbackup.h"
#include "core/encodings.h"
#include "core/schema.h"
#include "crypto/symcrypto.h"
#include "crypto/ziparchive.h"
#include "crypto/zipcrypt.h"

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <fstream>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

namespace hl {
namespace {

    // 200 rows per day (20 persons × 10 entries), so the rows cover 3,000 days from the first of
    // January 2016.
    constexpr int kRows = 600000;
    // The zip password for both the program's archives and the zip and unzip command lines, so all
    // of them can read the same archives.
    const QString kPassword = QStringLiteral("qR0AwRrc51f4zGf57");

    struct TLargeDatabase {
        QTemporaryDir Dir;
        QString FileName;

        // Fills only the Journal table, in one transaction, with one prepared statement that is
        // reset after each row.
        TLargeDatabase()
        {
            if (!Dir.isValid())
                throw std::runtime_error("no temporary folder");
            FileName = Dir.filePath(QStringLiteral("Horalog.sdb"));
            TDatabase db;
            db.open(FileName, TDatabase::OpenMode::ReadWriteCreate);
            CreateSchema(db);
            TTransaction tr(db);
            // A fixed seed makes the random ends, texts and ids the same on every run, so sizes
            // and times can be compared.
            std::mt19937 rnd(4711);
            TStatement st(db,
                QStringLiteral("INSERT INTO Journal (PersId, ActDate, StartTime, EndTime, Time100Min, Text, "
                               "CostId, CatId) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
            const int firstDay = DateToDayNo(QDate(2016, 1, 1));
            for (int row = 0; row < kRows; ++row) {
                // k is the entry's place in the day. Starts are 7500 apart from 70000 (k = 9
                // starts at 137500), and lengths run from 5000 to 6500 in steps of 500, so a
                // person's entries on one day never overlap.
                const int k = row % 10;
                const int start = 70000 + k * 7500;
                const int end = start + 5000 + 500 * static_cast<int>(rnd() % 4);
                // The person changes every ten rows and cycles through 20 persons, while the day
                // changes every 200 rows. Time100Min is end - start, cost ids run from 1 to 12 and
                // categories from 1 to 3.
                st.bind(1, 1 + row / 10 % 20)
                    .bind(2, firstDay + row / 200)
                    .bind(3, start)
                    .bind(4, end)
                    .bind(5, end - start)
                    .bind(6, QStringLiteral("Task %1, ticket %2").arg(k).arg(rnd() % 100000))
                    .bind(7, static_cast<int>(1 + rnd() % 12))
                    .bind(8, static_cast<int>(1 + rnd() % 3));
                st.exec();
                st.reset();
            }
            tr.commit();
        }
    };

    // Built on the first call and shared by every benchmark in the process; its temporary folder
    // goes when the static is destroyed at exit.
    TLargeDatabase& Database()
    {
        static TLargeDatabase db;
        return db;
    }

    // Skips the benchmark when the program doesn't start, runs longer than 600 s or exits with a
    // non-zero code.
    void RunTool(benchmark::State& state, const QString& program, const QStringList& args)
    {
        QProcess p;
        p.start(program, args);
        if (!p.waitForStarted() || !p.waitForFinished(600000) || p.exitCode() != 0)
            state.SkipWithError(("the command line failed: " + program).toStdString().c_str());
    }

    // Packs the database file as the single entry Horalog.sdb with the traditional zip cipher and
    // the fixed password, and closes the writer before returning.
    void Pack(const QString& fileName, QIODevice& out)
    {
        TPKWAREZipCryptor cryptor;
        TZipWriter writer(out, &cryptor, kPassword);
        writer.AddFile(fileName, QStringLiteral("Horalog.sdb"));
        writer.Close();
    }

    TSymmetricCrypto& AccountKey()
    {
        // Generated once, on first use, through the comma expression in the static's initialiser.
        // Every keyed pack, the restore and the openssl run share this key, which lets them read
        // one another's archives.
        static TSymmetricCrypto key;
        static const bool made = (key.GenerateAESKeyAndIV(256), true);
        (void)made;
        return key;
    }

    // Like Pack, but the database entry goes through the backup's own code with the account key.
    void PackKeyed(const QString& fileName, QIODevice& out)
    {
        TPKWAREZipCryptor cryptor;
        TZipWriter writer(out, &cryptor, kPassword);
        TDBCloudBackup::AddDatabaseEntry(writer, fileName, &AccountKey());
        writer.Close();
    }

    // The peak resident memory since the last reset, in MB (Linux).
    void ResetPeakMemory() { std::ofstream(("/proc/self/clear_refs")) << "5"; }
    // Reads the VmHWM line of /proc/self/status, which is given in kB, so dividing by 1024 gives
    // MB. std::stod skips the spaces and stops at the unit. Without such a line it returns 0.
    double PeakMemoryMB()
    {
        std::ifstream status("/proc/self/status");
        std::string line;
        while (std::getline(status, line))
            if (line.rfind("VmHWM:", 0) == 0)
                return std::stod(line.substr(6)) / 1024.0;
        return 0;
    }

    // The archive made in memory (as the backup made it before it worked in
    // blocks), or into the backup's own archive file, with the growth of the
    // resident memory while it is made.
    enum class TTarget { Memory, ArchiveFile };
    void MeasurePack(benchmark::State& state, void (*pack)(const QString&, QIODevice&), TTarget target)
    {
        TLargeDatabase& db = Database();
        qint64 archiveSize = 0;
        double peak = 0;
        for (auto _ : state) {
            ResetPeakMemory();
            // Read right after the reset, so the difference at the end is this iteration's growth;
            // the largest over the iterations is kept.
            const double before = PeakMemoryMB();
            std::unique_ptr<QIODevice> out;
            if (target == TTarget::ArchiveFile) {
                // The file device comes from the backup's own code; the buffer keeps the whole
                // archive in memory, which shows in the growth.
                out = TDBCloudBackup::CreateArchiveFile(db.FileName);
            } else {
                out = std::make_unique<QBuffer>();
                out->open(QIODevice::WriteOnly);
            }
            pack(db.FileName, *out);
            // Read while out is still open; out is destroyed at the end of each iteration, so
            // archive_MB shows the last iteration's size.
            archiveSize = out->size();
            peak = std::max(peak, PeakMemoryMB() - before);
        }
        // These sizes use MB of 10^6 bytes, unlike the 1024-based peak.
        state.counters["MB"] = static_cast<double>(QFileInfo(db.FileName).size()) / 1e6;
        state.counters["archive_MB"] = static_cast<double>(archiveSize) / 1e6;
        state.counters["peak_RSS_growth_MB"] = peak;
    }

    void BM_PackEncryptedArchive(benchmark::State& state) { MeasurePack(state, Pack, TTarget::Memory); }
    // Three fixed iterations timed by the wall clock; the peak counter keeps the largest of the
    // three.
    BENCHMARK(BM_PackEncryptedArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

    // The backup without a key, into its archive file.
    void BM_ClearBackupArchive(benchmark::State& state) { MeasurePack(state, Pack, TTarget::ArchiveFile); }
    BENCHMARK(BM_ClearBackupArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

    void BM_ZipCommandLine(benchmark::State& state)
    {
        TLargeDatabase& db = Database();
        const QString archive = db.Dir.filePath(QStringLiteral("tool.zip"));
        for (auto _ : state) {
            // Removed first so zip writes a new archive instead of updating the old one; -j stores
            // the file without its folders, and -q keeps zip quiet.
            QFile::remove(archive);
            RunTool(state, QStringLiteral("zip"), { "-q", "-j", "-P", kPassword, archive, db.FileName });
        }
        state.counters["archive_MB"] = static_cast<double>(QFileInfo(archive).size()) / 1e6;
    }
    BENCHMARK(BM_ZipCommandLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

    void BM_ExtractEncryptedArchive(benchmark::State& state)
    {
        TLargeDatabase& db = Database();
        // Packed once, outside the timing; each iteration reads the same buffer and overwrites
        // restored.sdb.
        QBuffer archive;
        archive.open(QIODevice::ReadWrite);
        Pack(db.FileName, archive);
        const QString target = db.Dir.filePath(QStringLiteral("restored.sdb"));
        for (auto _ : state) {
            TPKWAREZipCryptor cryptor;
            TZipReader reader(archive, &cryptor, kPassword);
            reader.ExtractToFile(QStringLiteral("Horalog.sdb"), target);
        }
    }
    BENCHMARK(BM_ExtractEncryptedArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

    void BM_UnzipCommandLine(benchmark::State& state)
    {
        TLargeDatabase& db = Database();
        const QString archive = db.Dir.filePath(QStringLiteral("tool.zip"));
        // When BM_ZipCommandLine has not run, the archive is made here, before the timed loop.
        if (!QFile::exists(archive))
            RunTool(state, QStringLiteral("zip"), { "-q", "-j", "-P", kPassword, archive, db.FileName });
        const QString out = db.Dir.filePath(QStringLiteral("unzipped"));
        // -o overwrites the previous iteration's files without asking, and -d names the target
        // folder.
        for (auto _ : state)
            RunTool(state, QStringLiteral("unzip"), { "-q", "-o", "-P", kPassword, archive, "-d", out });
    }
    BENCHMARK(BM_UnzipCommandLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

    // ------------------------------------------------------ with a key

    // The keyed backup as it was made before it worked in blocks: the file
    // read whole, encrypted into a second buffer, stored into an archive in
    // memory.
    void PackKeyedWhole(const QString& fileName, QIODevice& out)
    {
        TPKWAREZipCryptor cryptor;
        TZipWriter writer(out, &cryptor, kPassword);
        // The whole file is encrypted into one buffer and read from its start. The entry is stored
        // without compression, since encrypted bytes gain little from deflate, under the backup's
        // encrypted entry name with the file's modification time.
        const std::unique_ptr<QBuffer> encrypted = AccountKey().EncryptFromFile(fileName);
        encrypted->open(QIODevice::ReadOnly);
        encrypted->seek(0);
        writer.AddStream(*encrypted, QString::fromLatin1(TDBCloudBackup::kEncryptedEntry),
            QFileInfo(fileName).lastModified(), TZipCompression::Store);
        writer.Close();
    }

    void BM_KeyedBackupArchiveWholeInMemory(benchmark::State& state)
    {
        MeasurePack(state, PackKeyedWhole, TTarget::Memory);
    }
    BENCHMARK(BM_KeyedBackupArchiveWholeInMemory)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

    // The keyed backup as the program makes it: in blocks, into its archive
    // file.
    void BM_KeyedBackupArchive(benchmark::State& state) { MeasurePack(state, PackKeyed, TTarget::ArchiveFile); }
    BENCHMARK(BM_KeyedBackupArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

    // The archive of the keyed backup as a file, made once.
    QString KeyedArchive()
    {
        TLargeDatabase& db = Database();
        const QString archive = db.Dir.filePath(QStringLiteral("keyed.zip"));
        // Made only when the file is missing, so the benchmarks that call this share one archive
        // per process.
        if (!QFile::exists(archive)) {
            QFile out(archive);
            if (!out.open(QIODevice::ReadWrite | QIODevice::Truncate))
                throw std::runtime_error("the keyed archive cannot be written");
            PackKeyed(db.FileName, out);
        }
        return archive;
    }

    void BM_KeyedRestore(benchmark::State& state)
    {
        TLargeDatabase& db = Database();
        const QString archive = KeyedArchive();
        const QString restored = db.Dir.filePath(QStringLiteral("Horalog.sdb.Restored"));
        double peak = 0;
        for (auto _ : state) {
            ResetPeakMemory();
            const double before = PeakMemoryMB();
            // As the restore does it: decrypted on the way out of the archive.
            QFile in(archive);
            in.open(QIODevice::ReadOnly);
            TPKWAREZipCryptor cryptor;
            TZipReader reader(in, &cryptor, kPassword);
            // DecryptToFile hands the callback a device for the encrypted bytes, and Extract
            // writes the entry Horalog.edb into it, up to kMaxDatabaseBytes.
            AccountKey().DecryptToFile(restored, [&reader](QIODevice& encrypted) {
                reader.Extract(
                    reader.IndexOf(QStringLiteral("Horalog.edb")), encrypted, TDBCloudBackup::kMaxDatabaseBytes);
            });
            peak = std::max(peak, PeakMemoryMB() - before);
        }
        state.counters["peak_RSS_growth_MB"] = peak;
    }
    BENCHMARK(BM_KeyedRestore)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

    void BM_UnzipThenOpensslDecrypt(benchmark::State& state)
    {
        TLargeDatabase& db = Database();
        const QString archive = KeyedArchive();
        const QString out = db.Dir.filePath(QStringLiteral("unzipped-keyed"));
        const QString clear = db.Dir.filePath(QStringLiteral("openssl.sdb"));
        // openssl takes the key and IV in hex, so both are decoded from base64 and written as hex.
        // The IV is cut to 32 hex digits, the 16 bytes of an AES block that aes-256-cbc expects.
        const QByteArray k = QByteArray::fromBase64(AccountKey().KeyAsBase64().toLatin1()).toHex();
        const QByteArray iv = QByteArray::fromBase64(AccountKey().IVAsBase64().toLatin1()).toHex().left(32);
        for (auto _ : state) {
            // Both tools run in each iteration: unzip writes Horalog.edb into out, then openssl
            // decrypts it to openssl.sdb.
            RunTool(state, QStringLiteral("unzip"), { "-q", "-o", "-P", kPassword, archive, "-d", out });
            RunTool(state, QStringLiteral("openssl"),
                { "enc", "-d", "-aes-256-cbc", "-K", QString::fromLatin1(k), "-iv", QString::fromLatin1(iv), "-in",
                    out + QStringLiteral("/Horalog.edb"), "-out", clear });
        }
    }
    BENCHMARK(BM_UnzipThenOpensslDecrypt)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
} // namespace hl

// Google Benchmark's standard main runs the benchmarks registered in this file.
BENCHMARK_MAIN();
