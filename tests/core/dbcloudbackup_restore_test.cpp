// Cloud restores and backups that meet what a broken earlier run, another
// member of the account or a failing disk left: the form of archive this
// installation restores, leftovers of a killed restore, copies in temporary
// folders, and a database that cannot be opened again.
#include "dbcloudbackup_fixture.h"

#include "core/db.h"
#include "crypto/symcrypto.h"
#include "crypto/ziparchive.h"
#include "crypto/zipcrypt.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace hl {
namespace {

    using test::DBCloudBackupTest;
    using test::JournalRows;
    using test::TProgress;

    QByteArray FileBytes(const QString& name)
    {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // The keyed archive as the backup made it before it worked in blocks:
    // the whole file encrypted in memory, put into an archive in memory
    // (deflated by the earliest installations, stored since).
    QByteArray KeyedArchiveMadeInMemory(const QString& dbFile, const TSymmetricCrypto& key, TZipCompression how)
    {
        const std::unique_ptr<QBuffer> encrypted = key.EncryptFromFile(dbFile);
        encrypted->open(QIODevice::ReadOnly);
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        TPKWAREZipCryptor cryptor;
        TZipWriter zip(out, &cryptor, test::kBackupPassword);
        zip.AddStream(*encrypted, "Horalog.edb", QDateTime::currentDateTime(), how);
        zip.Close();
        return out.data();
    }

    // The hot journal of a write that was cut off in file, as a killed
    // program leaves it.
    QByteArray HotJournalOf(const QString& file)
    {
        TDatabase db;
        db.open(file);
        db.execScript("BEGIN; DELETE FROM Journal; UPDATE Control SET CtrlVal = 'x';");
        const QByteArray journal = FileBytes(file + "-journal");
        db.execScript("ROLLBACK");
        return journal;
    }

} // namespace

// Whoever can write to the account's storage cannot plant a database: a
// keyed installation restores only its encrypted form, one without a key only
// the clear form, and neither touches the database when it refuses.
TEST_F(DBCloudBackupTest, EachInstallationRestoresOnlyItsOwnFormOfBackup)
{
    key.GenerateAESKeyAndIV(256);
    UseKey = false;
    StoreBackup("clear");
    UseKey = true;
    StoreBackup("keyed");
    AddJournalRows(1);
    struct TCase {
        const char* Name;
        bool Keyed;
        QString Id;
        QString Error; // empty: restored
    };
    const TCase cases[] = {
        { "a clear archive, keyed here", true, "clear",
            "Database restore failed: The backup is not encrypted, but this installation has an account key: it "
            "restores only backups encrypted with its key" },
        { "a keyed archive, no key here", false, "keyed",
            "Database restore failed: The backup is encrypted, but this installation has no account key: it "
            "restores only backups without encryption" },
        { "a keyed archive, keyed here", true, "keyed", {} },
        { "a clear archive, no key here", false, "clear", {} },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        UseKey = c.Keyed;
        progress.clear();
        const int rowsBefore = JournalRows(dm->Db());
        backup->RestoreDBFromCloudBackup(c.Id, Recorder());
        ASSERT_TRUE(WaitForEnd());
        ASSERT_TRUE(dm->Db().isOpen());
        if (c.Error.isEmpty()) {
            EXPECT_FALSE(progress.back().IsError) << progress.back();
            EXPECT_EQ(JournalRows(dm->Db()), 3);
        } else {
            EXPECT_EQ(progress.back(), (TProgress { 100, c.Error, true }));
            EXPECT_EQ(JournalRows(dm->Db()), rowsBefore);
            EXPECT_TRUE(Audits().contains(c.Error));
        }
        EXPECT_FALSE(QFile::exists(dbFile + ".Restored"));
        clock.AddSecs(1);
        AddJournalRows(1);
    }
}

// Stored keyed backups made before the backup worked in blocks restore as
// they did.
TEST_F(DBCloudBackupTest, KeyedArchivesMadeWholeInMemoryStillRestore)
{
    key.GenerateAESKeyAndIV(256);
    UseKey = true;
    transfer.Archives["deflated"] = KeyedArchiveMadeInMemory(dbFile, key, TZipCompression::Deflate);
    transfer.Archives["stored"] = KeyedArchiveMadeInMemory(dbFile, key, TZipCompression::Store);
    for (const char* id : { "deflated", "stored" }) {
        SCOPED_TRACE(id);
        AddJournalRows(2);
        clock.AddSecs(1);
        progress.clear();
        backup->RestoreDBFromCloudBackup(id, Recorder());
        ASSERT_TRUE(WaitForEnd());
        EXPECT_FALSE(progress.back().IsError) << progress.back();
        EXPECT_EQ(JournalRows(dm->Db()), 3);
    }
}

// A restore killed while its file was written leaves the file and SQLite's
// journal of it; the next restore replaces both rather than rolling an old
// journal into the new file.
TEST_F(DBCloudBackupTest, LeftoversOfAKilledRestoreDoNotBlockTheNext)
{
    for (bool withKey : { false, true }) {
        SCOPED_TRACE(withKey);
        UseKey = withKey;
        if (withKey)
            key.GenerateAESKeyAndIV(256);
        StoreBackup("B1");
        const QString restored = dbFile + ".Restored";
        QFile::remove(restored);
        ASSERT_TRUE(QFile::copy(dbFile, restored));
        const QByteArray journal = HotJournalOf(restored);
        ASSERT_FALSE(journal.isEmpty());
        QFile j(restored + "-journal");
        ASSERT_TRUE(j.open(QIODevice::WriteOnly));
        j.write(journal);
        j.close();
        AddJournalRows(2);
        clock.AddSecs(1);

        backup->RestoreDBFromCloudBackup("B1", Recorder());
        ASSERT_TRUE(WaitForEnd());
        EXPECT_FALSE(progress.back().IsError) << progress.back();
        EXPECT_EQ(JournalRows(dm->Db()), 3);
        EXPECT_FALSE(QFile::exists(restored));
        EXPECT_FALSE(QFile::exists(restored + "-journal"));
        progress.clear();
    }
}

// A killed program leaves what its folders hold: no copy of the database
// ever goes to the temporary folder, during a restore or a backup.
TEST_F(DBCloudBackupTest, NoCopyOfTheDatabaseGoesToTheTemporaryFolder)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    const QByteArray savedTmp = qgetenv("TMPDIR");
    qputenv("TMPDIR", temp.path().toLocal8Bit());
    const QDir tempDir(temp.path());
    const QDir dataDir(dir.filePath("data"));
    const auto listed = [](const QDir& d) { return d.entryList(QDir::AllEntries | QDir::NoDotAndDotDot); };
    for (bool withKey : { false, true }) {
        SCOPED_TRACE(withKey);
        UseKey = withKey;
        if (withKey)
            key.GenerateAESKeyAndIV(256);
        QStringList whileZipping;
        OnCryptoAsked = [&] { whileZipping = listed(tempDir); };
        StoreBackup("B1");
        OnCryptoAsked = {};
        EXPECT_EQ(whileZipping, QStringList());
        // The archive file of the backup has no name beside the database.
        EXPECT_EQ(listed(dataDir).filter(".HLBackup"), QStringList());

        QStringList atSwap;
        OnSwap = [&] { atSwap = listed(tempDir); };
        clock.AddSecs(1);
        backup->RestoreDBFromCloudBackup("B1", Recorder());
        ASSERT_TRUE(WaitForEnd());
        EXPECT_FALSE(progress.back().IsError) << progress.back();
        EXPECT_EQ(SwapCalls, withKey ? 2 : 1);
        EXPECT_EQ(atSwap, QStringList());
        EXPECT_EQ(listed(tempDir), QStringList());
        OnSwap = {};
        progress.clear();
    }
    if (savedTmp.isNull())
        qunsetenv("TMPDIR");
    else
        qputenv("TMPDIR", savedTmp);
}

// A backup whose copy fails on a file that is gone cannot open the database
// again either: it says so, and the next backup opens it again before it
// starts, or says that it cannot.
TEST_F(DBCloudBackupTest, ADatabaseLeftClosedByAFailedBackupIsReportedAndReopened)
{
    const QString away = dbFile + ".away";
    OnCryptoAsked = [&] { ASSERT_TRUE(QFile::rename(dbFile, away)); };
    backup->CreateAndUploadDBBackup(Recorder());
    ASSERT_TRUE(QTest::qWaitFor([&] { return !progress.empty() && progress.back().IsError; }, 60000));
    OnCryptoAsked = {};
    const QStringList lines = progress.back().Msg.split('\n');
    ASSERT_EQ(lines.size(), 2) << progress.back();
    EXPECT_TRUE(lines[0].startsWith("Database backup failed: File " + dbFile + " cannot be read")) << progress.back();
    EXPECT_TRUE(lines[1].startsWith("The database could not be opened again: ")) << progress.back();
    EXPECT_FALSE(backup->IsBusy());
    EXPECT_FALSE(dm->Db().isOpen());

    // Still gone: the next backup says why it cannot start.
    progress.clear();
    backup->CreateAndUploadDBBackup(Recorder());
    ASSERT_EQ(progress.size(), 1u);
    EXPECT_TRUE(progress[0].IsError);
    EXPECT_TRUE(progress[0].Msg.startsWith("Database backup failed: The database could not be opened again: "))
        << progress[0];
    EXPECT_FALSE(backup->IsBusy());

    // Back again: the next backup reconnects and runs.
    ASSERT_TRUE(QFile::rename(away, dbFile));
    StoreBackup("B2");
    EXPECT_TRUE(dm->Db().isOpen());
    EXPECT_EQ(JournalRows(dm->Db()), 3);
}

} // namespace hl
