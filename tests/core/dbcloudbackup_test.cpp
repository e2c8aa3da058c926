// Cloud backups of the database on the data module's side, with an in-memory
// stand-in for the cloud: the archive as zip tools and openssl read it, the
// progress texts, and restores that succeed, or fail and keep the database.
#include "dbcloudbackup_fixture.h"

#include "core/datamain.h"
#include "core/dbcloudbackup.h"
#include "crypto/symcrypto.h"
#include "crypto/ziparchive.h"
#include "crypto/zipcrypt.h"
#include "platform/filemove.h"
#include "platform/inifile.h"
#include "support/backuparchive.h"
#include "support/commandline.h"
#include "support/eventqueue.h"
#include "support/fakes.h"
#include "support/tempdb.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace hl {
namespace {

    using test::DBCloudBackupTest;
    using test::JournalRows;
    using test::TProgress;
    // Short local name for the password the test archives share with the backup.
    const QString& kPassword = test::kBackupPassword;

} // namespace

// The archives the tests make must open as the backup's own.
TEST(DBCloudBackupArchiveTest, TestArchivesUseTheBackupsPassword)
{
    // Compared as Latin-1, as the constant holds plain bytes.
    EXPECT_EQ(test::kBackupPassword, QString::fromLatin1(TDBCloudBackup::kArchivePassword));
}

TEST_F(DBCloudBackupTest, BackupWithoutKeyHoldsTheDatabaseAsHoralogSdb)
{
    backup->CreateAndUploadDBBackup(Recorder());
    // Still busy on return, because the transfer answers only when the event loop turns.
    EXPECT_TRUE(backup->IsBusy());
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(progress,
        (std::vector<TProgress> { { 10, "Database backup created", false }, { 40, "Database compressed", false },
            { 50, "Database backup file created", false }, { 100, "Database backup uploaded", false } }));
    EXPECT_FALSE(backup->IsBusy());
    EXPECT_TRUE(dm->Db().isOpen());
    // The three rows from SetUp, none in Personal.
    EXPECT_EQ(transfer.Counts.NoJournal, 3);
    EXPECT_EQ(transfer.Counts.NoPersonal, 0);
    const QByteArray archive = transfer.Archives.value("B1");
    const QStringList audits = Audits();
    EXPECT_TRUE(audits.contains("Database backup created (ID: B1)")) << audits.join('\n').toStdString();
    EXPECT_EQ(audits.filter("Database backup file created").size(), 1) << audits.join('\n').toStdString();
    // The size is what the upload reported, the byte count of the stored archive.
    EXPECT_TRUE(audits.contains("Database backup file created: " + QString::number(archive.size())));

    QFile zipFile(dir.filePath("b.zip"));
    ASSERT_TRUE(zipFile.open(QIODevice::WriteOnly));
    zipFile.write(archive);
    zipFile.close();
    // unzip -Z1 lists one entry name per line: the archive must hold exactly this one.
    EXPECT_EQ(test::RunTool("unzip", { "-Z1", zipFile.fileName() }).Out, "Horalog.sdb\n");
    const test::TToolRun unzip
        = test::RunTool("unzip", { "-o", "-P", kPassword, zipFile.fileName(), "-d", dir.filePath("x") });
    ASSERT_EQ(unzip.ExitCode, 0) << unzip.Err.toStdString();
    // The extracted file must be a database sqlite3 opens and counts the three rows in.
    EXPECT_EQ(test::RunTool("sqlite3", { dir.filePath("x/Horalog.sdb"), "SELECT Count(*) FROM Journal" }).Out, "3\n");
}

TEST_F(DBCloudBackupTest, BackupWithKeyHoldsTheEncryptedDatabaseThatOpensslDecrypts)
{
    key.GenerateAESKeyAndIV(256);
    UseKey = true;
    backup->CreateAndUploadDBBackup(Recorder());
    ASSERT_TRUE(WaitForEnd());
    // With a key there is one step more than without: "Database encrypted" at 30, second in line.
    ASSERT_EQ(progress.size(), 5u);
    EXPECT_EQ(progress[1], (TProgress { 30, "Database encrypted", false }));

    QBuffer in;
    in.setData(transfer.Archives.value("B1"));
    in.open(QIODevice::ReadOnly);
    TPKWAREZipCryptor cryptor;
    TZipReader zip(in, &cryptor, kPassword);
    ASSERT_EQ(zip.Entries().size(), 1);
    EXPECT_EQ(zip.Entries()[0].Name, "Horalog.edb");
    // Ciphertext is stored: deflating it gains nothing.
    EXPECT_EQ(zip.Entries()[0].Method, 0);
    // Traditional PKWARE encryption puts a 12-byte header before the stored data, so stored size
    // plus 12 is the whole entry.
    EXPECT_EQ(zip.Entries()[0].CompressedSize, zip.Entries()[0].Size + 12);
    zip.ExtractToFile("Horalog.edb", dir.filePath("Horalog.edb"));
    // openssl's -K takes the key in hex, so the base64 form is decoded and re-encoded.
    const QByteArray k = QByteArray::fromBase64(key.KeyAsBase64().toLatin1()).toHex();
    // 32 hex digits are 16 bytes, the AES block length openssl takes as the IV.
    const QByteArray iv = QByteArray::fromBase64(key.IVAsBase64().toLatin1()).toHex().left(32);
    const test::TToolRun dec = test::RunTool("openssl",
        { "enc", "-d", "-aes-256-cbc", "-K", k, "-iv", iv, "-in", dir.filePath("Horalog.edb"), "-out",
            dir.filePath("clear.sdb") });
    ASSERT_EQ(dec.ExitCode, 0) << dec.Err.toStdString();
    // integrity_check prints "ok" only when the decrypted file is a sound database.
    EXPECT_EQ(test::RunTool("sqlite3", { dir.filePath("clear.sdb"), "PRAGMA integrity_check" }).Out, "ok\n");
}

TEST_F(DBCloudBackupTest, FailedDocumentOrUploadEndsWithErrorAndDropsTheDocument)
{
    transfer.DocFails = true;
    backup->CreateAndUploadDBBackup(Recorder());
    ASSERT_TRUE(WaitForEnd());
    // The user sees a general text while the audit trail keeps the detail the transfer gave.
    EXPECT_EQ(progress.back(), (TProgress { 100, "Database backup failed: Document could not be stored", true }));
    EXPECT_TRUE(Audits().contains("Database backup failed: Firestore quota"));

    transfer.DocFails = false;
    transfer.UploadFails = true;
    progress.clear();
    backup->CreateAndUploadDBBackup(Recorder());
    ASSERT_TRUE(WaitForEnd());
    EXPECT_EQ(progress.back(), (TProgress { 100, "Database backup failed: File could not be uploaded", true }));
    EXPECT_TRUE(Audits().contains("Database backup failed: Storage: storage down"));
    // Only the upload case had stored a document, under B1, and its failure deletes it.
    EXPECT_EQ(transfer.Deleted, QStringList { "B1" });
    EXPECT_TRUE(dm->Db().isOpen());
}

TEST_F(DBCloudBackupTest, OneBackupOrRestoreAtATime)
{
    backup->CreateAndUploadDBBackup(Recorder());
    std::vector<TProgress> second;
    // The refusal is reported at once, without waiting for the event loop, hence the size check
    // right after the call.
    backup->RestoreDBFromCloudBackup("B1", [&](int p, const QString& m, bool e) { second.push_back({ p, m, e }); });
    ASSERT_EQ(second.size(), 1u);
    EXPECT_EQ(
        second[0], (TProgress { 100, "Database restore failed: Another database backup or restore is running", true }));
    // The refusal does not disturb the first job, which still ends without error.
    ASSERT_TRUE(WaitForEnd());
    EXPECT_FALSE(progress.back().IsError);
}

TEST_F(DBCloudBackupTest, RestoreSwapsInTheBackupKeepsTheOldFileAndThisInstallationsId)
{
    for (bool withKey : { false, true }) {
        SCOPED_TRACE(withKey);
        UseKey = withKey;
        if (withKey)
            key.GenerateAESKeyAndIV(256);
        // The backup comes from another installation.
        const QString ownId = dm->SystemID;
        // The backup carries a foreign SystemID, which the restore must not take over.
        dm->Db().exec("UPDATE Control SET CtrlVal='other-installation' WHERE CtrlName='SystemID'");
        StoreBackup("B1");
        dm->Db().exec("UPDATE Control SET CtrlVal=? WHERE CtrlName='SystemID'", { ownId });
        AddJournalRows(2);
        // Three rows from SetUp plus two, so a restore that works brings the count back to 3.
        ASSERT_EQ(JournalRows(dm->Db()), 5);
        // Advancing the clock keeps this run's Back_ name apart from the one before.
        clock.AddSecs(60);

        backup->RestoreDBFromCloudBackup("B1", Recorder());
        ASSERT_TRUE(WaitForEnd());
        // The name follows the clock at the time of the restore, in the form yyMMddHHmmss.
        const QString backName = "Back_" + clock.Now().toString("yyMMddHHmmss") + "_HL.sdb";
        std::vector<TProgress> expected
            = { { 10, "Load database backup from cloud", false }, { 50, "Database backup from cloud loaded", false },
                  { 80, "Database backup from the cloud decompressed", false } };
        if (withKey)
            expected.push_back({ 90, "Database backup from the cloud decrypted", false });
        expected.push_back({ 100, "Database backup restored and previous renamed as " + backName, false });
        EXPECT_EQ(progress, expected);

        ASSERT_TRUE(dm->Db().isOpen());
        EXPECT_EQ(JournalRows(dm->Db()), 3);
        EXPECT_EQ(dm->Db().scalar("SELECT CtrlVal FROM Control WHERE CtrlName='SystemID'")->toString(), ownId);
        EXPECT_EQ(dm->SystemID, ownId);
        EXPECT_TRUE(BackFiles().contains(backName));
        TDatabase old;
        old.open(dir.filePath("data/" + backName), TDatabase::OpenMode::ReadOnly);
        // The file kept aside is the database as it was before the restore, with all 5 rows.
        EXPECT_EQ(JournalRows(old), 5);
        EXPECT_FALSE(QFile::exists(dbFile + ".HLCloud"));
        EXPECT_FALSE(QFile::exists(dbFile + ".Restored"));
        EXPECT_TRUE(
            Audits().contains("Database restored: Database backup restored and previous renamed as " + backName));
        progress.clear();
    }
}

TEST_F(DBCloudBackupTest, ARestoreRepeatedWithinOneSecondKeepsTheEarlierBackup)
{
    StoreBackup("B1");
    for (int run = 0; run < 2; ++run) {
        progress.clear();
        backup->RestoreDBFromCloudBackup("B1", Recorder());
        ASSERT_TRUE(WaitForEnd());
        ASSERT_TRUE(dm->Db().isOpen());
    }
    const QString first = "Back_" + clock.Now().toString("yyMMddHHmmss") + "_HL.sdb";
    // The clock stands still, so the second restore cannot take the first one's name; it is
    // expected one second later rather than replacing the earlier file.
    const QString second = "Back_" + clock.Now().addSecs(1).toString("yyMMddHHmmss") + "_HL.sdb";
    EXPECT_TRUE(BackFiles().contains(first));
    EXPECT_TRUE(BackFiles().contains(second)) << BackFiles().join(u' ').toStdString();
    EXPECT_EQ(progress.back().Msg.toStdString(),
        ("Database backup restored and previous renamed as " + second).toStdString());
}

TEST_F(DBCloudBackupTest, FailedRestoresLeaveTheCurrentDatabase)
{
    StoreBackup("good");
    // A valid archive whose content, 8192 'x' bytes, is no database.
    transfer.Archives["notadb"] = ArchiveOf(QByteArray(8192, 'x'));
    // A database holding only a Control table with an older version, and no other table.
    transfer.Archives["noversion"] = [] {
        QTemporaryDir tmp;
        TDatabase db;
        db.open(tmp.filePath("v.sdb"), TDatabase::OpenMode::ReadWriteCreate);
        db.execScript("CREATE TABLE Control (CtrlName TEXT PRIMARY KEY, CtrlVal TEXT);"
                      "INSERT INTO Control VALUES ('Version', '1.5')");
        db.close();
        QFile f(tmp.filePath("v.sdb"));
        f.open(QIODevice::ReadOnly);
        return ArchiveOf(f.readAll());
    }();
    // Not an archive at all.
    transfer.Archives["garbage"] = QByteArray(500, 'g');
    // A database of this program, changed after it was made.
    const auto changed = [](const char* change) {
        QTemporaryDir tmp;
        const QString file = test::CreateTestDatabase(tmp.path());
        {
            TDatabase db;
            db.open(file);
            db.execScript(QString::fromLatin1(change));
        }
        QFile f(file);
        f.open(QIODevice::ReadOnly);
        return ArchiveOf(f.readAll());
    };
    transfer.Archives["nojournal"] = changed("DROP TABLE Journal");
    transfer.Archives["newer"] = changed("UPDATE Control SET CtrlVal='9.0' WHERE CtrlName='Version'");
    transfer.Archives["inf"] = changed("UPDATE Control SET CtrlVal='inf' WHERE CtrlName='Version'");
    // Far more than a database may be, in a small archive.
    transfer.Archives["bomb"] = ArchiveOf(QByteArray(8 << 20, '\0'));
    // Four rows: every refused restore must leave exactly these, as checked below.
    AddJournalRows(1);
    struct TCase {
        const char* Name;
        QString Id;
        std::function<void()> Arrange;
        QString Error;
    };
    const std::vector<TCase> cases = {
        { "no database", "notadb", [] {},
            "Database restore failed: The restored file Horalog.sdb.Restored is no Horalog database" },
        { "old version", "noversion", [] {},
            "Database restore failed: The restored file Horalog.sdb.Restored is no Horalog database" },
        { "no archive", "garbage", [] {}, "Database restore failed: Not a zip archive" },
        { "missing table", "nojournal", [] {},
            "Database restore failed: The database Horalog.sdb.Restored is incomplete: the table Journal is missing" },
        { "newer version", "newer", [] {},
            "Database restore failed: The database Horalog.sdb.Restored has version 9.0, newer than version 2.0 "
            "that this program knows. Please install the newer Horalog" },
        { "version that is no version", "inf", [] {},
            "Database restore failed: The database Horalog.sdb.Restored has the version \"inf\", which is no "
            "version of a Horalog database" },
        { "beyond the size limit", "bomb", [this] { backup->SetMaxDatabaseBytes(1 << 20); },
            "Database restore failed: Horalog.sdb declares 8388608 bytes, more than the limit of 1048576 bytes" },
        { "unknown backup", "none", [] {}, "Database restore failed: Not Found" },
        { "download refused", "good", [this] { transfer.DownloadFails = true; }, "Database restore failed: Forbidden" },
        { "swap fails", "good", [this] { SwapFails = true; },
            "Database restore failed: File " + dbFile + " not renameable to Back_260317103015_HL.sdb" },
        { "encrypted, no key here", "enc", [] {},
            "Database restore failed: " + DBCloudBackupTexts::KeyedBackupRefused },
        { "key of another account", "enc",
            [this] {
                UseKey = true;
                key.GenerateAESKeyAndIV(256);
            },
            {} },
    };
    // "enc" is stored with a key; the cases then start without one, or with a newly generated key
    // that differs from it.
    UseKey = true;
    key.GenerateAESKeyAndIV(256);
    StoreBackup("enc");
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Defaults are restored before Arrange, so no case inherits the previous case's setting.
        transfer.DownloadFails = false;
        SwapFails = false;
        UseKey = false;
        backup->SetMaxDatabaseBytes(TDBCloudBackup::kMaxDatabaseBytes);
        c.Arrange();
        progress.clear();
        backup->RestoreDBFromCloudBackup(c.Id, Recorder());
        ASSERT_TRUE(WaitForEnd());
        if (!c.Error.isEmpty())
            EXPECT_EQ(progress.back(), (TProgress { 100, c.Error, true }));
        else // the padding refuses the key, or the check refuses the result
            EXPECT_TRUE(progress.back().IsError) << progress.back();
        EXPECT_TRUE(dm->Db().isOpen());
        EXPECT_EQ(JournalRows(dm->Db()), 4);
        // No Back_ file means the current database was never moved aside.
        EXPECT_TRUE(BackFiles().isEmpty());
        EXPECT_FALSE(QFile::exists(dbFile + ".HLCloud"));
        EXPECT_FALSE(QFile::exists(dbFile + ".Restored"));
    }
}

// Any error ends the job: an audit trail that cannot be written neither keeps
// the job "busy" nor leaves a backup's document without its archive.
TEST_F(DBCloudBackupTest, AnUnwritableAuditTrailEndsTheJobWithTheError)
{
    StoreBackup("good");
    // Every insert into AuditTrail now aborts with "disk full", so each audit write fails.
    dm->Db().execScript(
        "CREATE TRIGGER refuse BEFORE INSERT ON AuditTrail BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    transfer.DocId = "B2";
    backup->CreateAndUploadDBBackup(Recorder());
    // A failure while the archive is made ends the backup at 40.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !progress.empty() && progress.back().IsError; }, 30000));
    EXPECT_TRUE(progress.back().IsError) << progress.back();
    EXPECT_TRUE(progress.back().Msg.startsWith("Database backup failed: ")) << progress.back();
    EXPECT_TRUE(progress.back().Msg.contains("disk full")) << progress.back();
    EXPECT_FALSE(backup->IsBusy());
    // The document already stored as B2 is deleted, so no document stays without its archive.
    EXPECT_EQ(transfer.Deleted, QStringList { "B2" });
    EXPECT_TRUE(dm->Db().isOpen());

    progress.clear();
    backup->RestoreDBFromCloudBackup("good", Recorder());
    ASSERT_TRUE(WaitForEnd());
    EXPECT_TRUE(progress.back().IsError) << progress.back();
    EXPECT_TRUE(progress.back().Msg.startsWith("Database restore failed: ")) << progress.back();
    EXPECT_FALSE(backup->IsBusy());
    // The failing audit must not have moved the current database aside.
    EXPECT_TRUE(BackFiles().isEmpty());

    // Nothing is left running: the next job starts.
    dm->Db().execScript("DROP TRIGGER refuse");
    // StoreBackup asserts that a new job starts and succeeds, proving nothing stayed busy.
    StoreBackup("B3");
}

TEST_F(DBCloudBackupTest, CallbacksAfterTheEndAreDropped)
{
    backup->CreateAndUploadDBBackup(Recorder());
    // Destroying the backup while its transfer answers are still queued.
    backup.reset(); // the answers of the cloud are still queued
    // Running those answers must record no progress for the job that was dropped.
    ASSERT_TRUE(test::RunQueuedEvents());
    EXPECT_TRUE(progress.empty());
    EXPECT_TRUE(dm->Db().isOpen());
}

} // namespace hl
