// Packing a large database into the encrypted backup archive, next to the zip
// and unzip command lines on the same file: 600,000 journal rows (about
// 50 MB), deflated and encrypted with the traditional zip cipher.

#include "core/db.h"
#include "core/encodings.h"
#include "core/schema.h"
#include "crypto/ziparchive.h"
#include "crypto/zipcrypt.h"

#include <QBuffer>
#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <random>
#include <stdexcept>

namespace hl {
namespace {

    constexpr int kRows = 600000;
    const QString kPassword = QStringLiteral("qR7KmPwt48h3vBn62");

    struct TLargeDatabase {
        QTemporaryDir Dir;
        QString FileName;

        TLargeDatabase()
        {
            if (!Dir.isValid())
                throw std::runtime_error("no temporary folder");
            FileName = Dir.filePath(QStringLiteral("Horalog.sdb"));
            TDatabase db;
            db.open(FileName, TDatabase::OpenMode::ReadWriteCreate);
            CreateSchema(db);
            TTransaction tr(db);
            std::mt19937 rnd(4711);
            TStatement st(db,
                QStringLiteral("INSERT INTO Journal (PersId, ActDate, StartTime, EndTime, Time100Min, Text, "
                               "CostId, CatId) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
            const int firstDay = DateToDayNo(QDate(2016, 1, 1));
            for (int row = 0; row < kRows; ++row) {
                const int k = row % 10;
                const int start = 70000 + k * 7500;
                const int end = start + 5000 + 500 * static_cast<int>(rnd() % 4);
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

    TLargeDatabase& Database()
    {
        static TLargeDatabase db;
        return db;
    }

    void RunTool(benchmark::State& state, const QString& program, const QStringList& args)
    {
        QProcess p;
        p.start(program, args);
        if (!p.waitForStarted() || !p.waitForFinished(600000) || p.exitCode() != 0)
            state.SkipWithError(("the command line failed: " + program).toStdString().c_str());
    }

    void Pack(const QString& fileName, QIODevice& out)
    {
        TPKWAREZipCryptor cryptor;
        TZipWriter writer(out, &cryptor, kPassword);
        writer.AddFile(fileName, QStringLiteral("Horalog.sdb"));
        writer.Close();
    }

    void BM_PackEncryptedArchive(benchmark::State& state)
    {
        TLargeDatabase& db = Database();
        qint64 archiveSize = 0;
        for (auto _ : state) {
            QBuffer out;
            out.open(QIODevice::WriteOnly);
            Pack(db.FileName, out);
            archiveSize = out.size();
        }
        state.counters["MB"] = static_cast<double>(QFileInfo(db.FileName).size()) / 1e6;
        state.counters["archive_MB"] = static_cast<double>(archiveSize) / 1e6;
    }
    BENCHMARK(BM_PackEncryptedArchive)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

    void BM_ZipCommandLine(benchmark::State& state)
    {
        TLargeDatabase& db = Database();
        const QString archive = db.Dir.filePath(QStringLiteral("tool.zip"));
        for (auto _ : state) {
            QFile::remove(archive);
            RunTool(state, QStringLiteral("zip"), { "-q", "-j", "-P", kPassword, archive, db.FileName });
        }
        state.counters["archive_MB"] = static_cast<double>(QFileInfo(archive).size()) / 1e6;
    }
    BENCHMARK(BM_ZipCommandLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

    void BM_ExtractEncryptedArchive(benchmark::State& state)
    {
        TLargeDatabase& db = Database();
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
        if (!QFile::exists(archive))
            RunTool(state, QStringLiteral("zip"), { "-q", "-j", "-P", kPassword, archive, db.FileName });
        const QString out = db.Dir.filePath(QStringLiteral("unzipped"));
        for (auto _ : state)
            RunTool(state, QStringLiteral("unzip"), { "-q", "-o", "-P", kPassword, archive, "-d", out });
    }
    BENCHMARK(BM_UnzipCommandLine)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
} // namespace hl

BENCHMARK_MAIN();
