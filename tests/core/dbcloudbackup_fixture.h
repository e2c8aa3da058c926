/*
 * Builds a data module on a fresh test database with three Journal rows and a TDBCloudBackup on
 * top of it, so each test can start a backup or restore and watch the progress it reports.
 * TFakeTransfer answers every cloud call on a later turn of the event loop, so nothing arrives
 * until WaitForEnd or another wait spins that loop. Recorder appends each progress call to the
 * shared progress vector, which WaitForEnd and the tests read. Tests steer a run through flags
 * (UseKey, SwapFails, the transfer's failure flags) and through the OnCryptoAsked and OnSwap
 * hooks, which the backup reaches through the two callbacks given in MakeBackup.
 */
#pragma once
// Cloud backups on the data module's side with an in-memory stand-in for
// the cloud: a fresh database, the fake transfer, the recorded progress.

#include "core/datamain.h"
#include "core/dbcloudbackup.h"
#include "crypto/symcrypto.h"
#include "platform/filemove.h"
#include "platform/inifile.h"
#include "support/backuparchive.h"
#include "support/fakes.h"
#include "support/tempdb.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace hl::test {

// The cloud as the engine would present it, answering on the next turn of
// the event loop.
class TFakeTransfer : public IDBBackupTransfer {
public:
    void StoreNewDBBackupDoc(const TCounts& counts, TOnDocStored onStored, TOnFailed onFailed) override
    {
        Counts = counts;
        // The lambda copies the callbacks, but DocFails is read when the timer fires, so a test
        // may still change it after this call returns.
        Later([=, this] { DocFails ? onFailed("doc", "quota") : onStored("info", DocId); });
    }
    void UploadDBBackupFile(const QString& docID, QIODevice* zip, TOnUploaded onUploaded, TOnFailed onFailed) override
    {
        // Reads the whole device from its start now, so the archive kept does not depend on where
        // the device's position was left.
        zip->seek(0);
        const QByteArray bytes = zip->readAll();
        Later([=, this] {
            // Like DocFails, UploadFails is read only when the queued call runs.
            if (UploadFails)
                return onFailed(docID, "storage down");
            Archives[docID] = bytes;
            onUploaded(bytes.size());
        });
    }
    void DownloadDBBackupFile(const QString& docID, TOnObjectFound onFound, TOnFailed onFailed) override
    {
        Later([=, this] {
            // An id never uploaded fails with "Not Found", the text a restore of an unknown backup
            // reports.
            if (!Archives.contains(docID))
                return onFailed(docID, "Not Found");
            // The caller receives a function and calls it with its own output stream;
            // DownloadFails is checked only then, so a stored id can still fail.
            onFound([this, docID](QIODevice* stream, TOnDownloaded done, TOnFailed failed) {
                Later([=, this] {
                    if (DownloadFails)
                        return failed(docID, "Forbidden");
                    stream->write(Archives.value(docID));
                    done();
                });
            });
        });
    }
    // Recorded at once, with no answer queued.
    void DeleteDBBackupDoc(const QString& docID) override { Deleted << docID; }

    // A zero-delay single shot queues fn until control returns to the event loop, which is what
    // makes every answer asynchronous.
    static void Later(std::function<void()> fn) { QTimer::singleShot(0, std::move(fn)); }

    QString DocId = "B1";
    bool DocFails = false;
    bool UploadFails = false;
    bool DownloadFails = false;
    TCounts Counts;
    QHash<QString, QByteArray> Archives;
    QStringList Deleted;
};

struct TProgress {
    int Percent;
    QString Msg;
    bool IsError;
    // Defaulted equality lets EXPECT_EQ compare whole progress sequences; the operator below lets
    // gtest print a mismatch.
    bool operator==(const TProgress&) const = default;
};

inline std::ostream& operator<<(std::ostream& os, const TProgress& p)
{
    return os << p.Percent << " " << p.Msg.toStdString() << (p.IsError ? " (error)" : "");
}

inline int JournalRows(TDatabase& db) { return db.scalar("SELECT Count(*) FROM Journal")->toInt(); }

class DBCloudBackupTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        QDir().mkpath(dir.filePath("data"));
        dbFile = test::CreateTestDatabase(dir.filePath("data"));
        dm = std::make_unique<TDataMain>(Deps());
        dm->DBFileName = dbFile;
        // The SetUp asserts stop the test here if the database cannot be connected, before any
        // rows are added.
        ASSERT_TRUE(dm->ConnectDB(true));
        // Three rows is the count the tests expect back after a restore of a backup made now.
        AddJournalRows(3);
        backup = MakeBackup();
    }
    void TearDown() override
    {
        // The backup is destroyed before the data module it was built on.
        backup.reset();
        dm.reset();
    }
    TDataMainDeps Deps()
    {
        TDataMainDeps d;
        d.Clock = &clock;
        d.Ini = &ini;
        d.WindowsUser = "tester";
        // Deterministic: n bytes all of one value.
        d.RandomBytes = [](int n) { return QByteArray(n, '\x07'); };
        return d;
    }
    std::unique_ptr<TDBCloudBackup> MakeBackup()
    {
        return std::make_unique<TDBCloudBackup>(
            *dm, transfer,
            [this](const QString& n, const QString& d, const QString& b, QString* e) {
                // Counts every swap attempt, the injected failures too.
                SwapCalls++;
                if (OnSwap)
                    OnSwap();
                // The comma expression sets the error text and yields false, skipping the real
                // swap.
                return SwapFails ? (*e = "injected", false) : SwapInDatabaseFile(n, d, b, e);
            },
            [this]() -> const TSymmetricCrypto* {
                if (OnCryptoAsked)
                    OnCryptoAsked();
                // A null pointer stands for an installation without an account key.
                return UseKey ? &key : nullptr;
            });
    }
    void AddJournalRows(int n)
    {
        for (int i = 0; i < n; ++i)
            dm->Db().exec("INSERT INTO Journal (PersId, ActDate, StartTime, EndTime, Time100Min, Text, CostId, CatId) "
                          "VALUES (1, ?, 80000, 90000, 10000, 'row', 1, 1)",
                { 46000 + JournalRows(dm->Db()) });
    }
    TOnDBCloudBackup Recorder()
    {
        return [this](int p, const QString& m, bool e) { progress.push_back({ p, m, e }); };
    }
    bool WaitForEnd()
    {
        // Both success and failure end at 100, so this waits for either; qWaitFor processes
        // events, letting the queued transfer answers run, for up to 60 s.
        return QTest::qWaitFor([&] { return !progress.empty() && progress.back().Percent >= 100; }, 60000);
    }
    QStringList Audits()
    {
        QStringList l;
        TStatement st(dm->Db(), "SELECT Message FROM AuditTrail ORDER BY rowid");
        while (st.step())
            l << st.text(0);
        return l;
    }
    QStringList BackFiles() const { return QDir(dir.filePath("data")).entryList({ "Back_*" }, QDir::Files); }
    // A finished backup in the fake cloud under id.
    void StoreBackup(const QString& id)
    {
        transfer.DocId = id;
        // Cleared before and after, so the caller's progress later holds only its own job.
        progress.clear();
        backup->CreateAndUploadDBBackup(Recorder());
        ASSERT_TRUE(WaitForEnd());
        ASSERT_FALSE(progress.back().IsError) << progress.back();
        progress.clear();
    }
    // An archive holding other bytes as "Horalog.sdb".
    static QByteArray ArchiveOf(const QByteArray& content, const QString& entry = "Horalog.sdb")
    {
        return test::EncryptedArchiveOf(content, entry);
    }

    QTemporaryDir dir;
    QString dbFile;
    // Backup file names come from this clock; tests call AddSecs so that names from separate
    // restores differ.
    test::TFixedClock clock { QDateTime(QDate(2026, 3, 17), QTime(10, 30, 15)) };
    TIniFile ini { dir.filePath("config/Horalog.ini") };
    std::unique_ptr<TDataMain> dm;
    TFakeTransfer transfer;
    TSymmetricCrypto key;
    bool UseKey = false;
    bool SwapFails = false;
    // Runs where the backup asks for the key: with the connection closed.
    std::function<void()> OnCryptoAsked;
    // Runs at the swap of a restore, before it.
    std::function<void()> OnSwap;
    int SwapCalls = 0;
    std::unique_ptr<TDBCloudBackup> backup;
    std::vector<TProgress> progress;
};

} // namespace hl::test
