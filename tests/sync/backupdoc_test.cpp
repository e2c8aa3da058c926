// Backup documents against the Firestore emulator and archives against the
// storage fake: the stored fields, the list over several pages, the texts,
// and a backup and restore of a real database from end to end.
#include "cloud/firestore_fixture.h"
#include "cloud/storage.h"
#include "cloud/storagefake.h"
#include "core/datamain.h"
#include "crypto/ziparchive.h"
#include "crypto/zipcrypt.h"
#include "platform/inifile.h"
#include "support/fakes.h"
#include "support/tempdb.h"
#include "sync/backupdoc.h"
#include "synctest.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLocale>
#include <QTemporaryDir>

using namespace hl;
using namespace hl::test;

namespace {

// The bucket that both the storage fake and TFirebaseStorage use; upload names and object paths
// are checked against it.
const QString kBucket = QStringLiteral("demo-horalog.appspot.com");
// The licence path element; it shows up in document paths and in object names such as
// dbBackups/-A/X.hldb.
const QString kLic = QStringLiteral("-A");

// Documents go to the Firestore emulator from FSEmulatorTest and archives to the storage fake, and
// each test gets a fresh transfer over both.
class BackupDocEmulatorTest : public FSEmulatorTest {
protected:
    void SetUp() override
    {
        FSEmulatorTest::SetUp();
        storage = TFirebaseStorage::Create(kBucket, nullptr, fake.BaseURL());
        TDBBackupContext c;
        c.Firestore = db;
        c.Storage = storage;
        c.LicPathElement = kLic;
        // Fixed answers for the context's callbacks; the stored-document test reads each of them
        // back from the list.
        c.UID = [] { return QStringLiteral("uid-1"); };
        c.EMail = [] { return QStringLiteral("anna@example.org"); };
        c.SystemID = "sys-1";
        c.DBID = "db-1";
        c.SystemName = "PC-ANNA";
        c.LastUTCSynch = [] { return QDateTime(QDate(2026, 3, 16), QTime(8, 0), Qt::UTC); };
        transfer = std::make_unique<TDBBackupTransfer>(c);
    }
    // Starts the asynchronous list request and turns the event loop until its callback arrives;
    // returns whatever list the callback gave, null included, and its message if asked for.
    std::unique_ptr<TDBBackupList> List(QString* error = nullptr)
    {
        std::unique_ptr<TDBBackupList> result;
        bool done = false;
        transfer->RequestListOfDBBackups([&](std::unique_ptr<TDBBackupList> list, const QString& msg) {
            HL_EXPECT_ON_GUI_THREAD();
            result = std::move(list);
            if (error)
                *error = msg;
            done = true;
        });
        EXPECT_TRUE(WaitUntil([&] { return done; }));
        return result;
    }
    // Waits for a non-empty id; a failure callback fails the test, and a timeout returns an empty
    // id.
    QString Store(const IDBBackupTransfer::TCounts& counts = {})
    {
        QString id;
        transfer->StoreNewDBBackupDoc(
            counts, [&](const QString&, const QString& backupId) { id = backupId; },
            [](const QString&, const QString& msg) { ADD_FAILURE() << msg; });
        EXPECT_TRUE(WaitUntil([&] { return !id.isEmpty(); }));
        return id;
    }

    TCloudFake fake;
    // Declared after fake, so it is built after fake and destroyed before it.
    TStorageFake bucket { fake, kBucket };
    std::shared_ptr<TFirebaseStorage> storage;
    std::unique_ptr<TDBBackupTransfer> transfer;
};

} // namespace

TEST_F(BackupDocEmulatorTest, StoredDocumentCarriesTheFieldsAndTheSizeOfItsUpload)
{
    // The counts reach the document's No* fields in order: the first becomes NoJournal (7) and the
    // last NoCat (2), as checked below.
    const QString id = Store({ 7, 6, 5, 4, 3, 2 });
    EXPECT_EQ(id.size(), 24); // a time-ordered push id
    IFirestoreDocumentsPtr got = db->GetSynchronous(TDBBackupDoc::DBPath(kLic, id));
    ASSERT_TRUE(got && got->Count() == 1);
    // Sorted so that the comparison doesn't depend on field order; before the upload there is no
    // size field.
    QStringList fields = got->Document(0)->AllFields();
    fields.sort();
    EXPECT_EQ(fields,
        (QStringList { "Created", "DBID", "InstanceID", "LastSynchTime", "NoCat", "NoCost", "NoCostGroup", "NoExpenses",
            "NoJournal", "NoPersonal", "SystemInfo", "SystemName", "UID", "UserEMail" }));

    QBuffer zip;
    zip.setData(QByteArray(1536, 'z'));
    zip.open(QIODevice::ReadOnly);
    // The buffer is left at 100 so that a transfer reading from the current position would report
    // 1436 instead of 1536.
    zip.seek(100);
    qint64 uploaded = -1;
    transfer->UploadDBBackupFile(
        id, &zip, [&](qint64 size) { uploaded = size; },
        [](const QString&, const QString& msg) { ADD_FAILURE() << msg; });
    ASSERT_TRUE(WaitUntil([&] { return uploaded >= 0; }));
    EXPECT_EQ(uploaded, 1536); // rewound first
    const TFakeRequest upload = fake.LastRequest();
    // The object name goes into the query with its slashes encoded as %2F.
    EXPECT_TRUE(upload.Query().split('&').contains("name=dbBackups%2F-A%2F" + id.toUtf8() + ".hldb"));
    EXPECT_EQ(upload.Header("Content-Type"), "application/zip");

    std::unique_ptr<TDBBackupList> list;
    // The size reaches the document in a later write, so the list is asked again until StorageSize
    // is set.
    ASSERT_TRUE(WaitUntil([&] {
        list = List();
        return list && list->front()->StorageSize != 0;
    }));
    const TDBBackupDoc& doc = *list->front();
    EXPECT_EQ(doc.DocId(), id);
    EXPECT_EQ(doc.StorageSize, 1536);
    // 1536 / 1024 = 1.5, shown with one decimal and the locale's decimal point.
    EXPECT_EQ(doc.StorageSizeStr(), QLocale().toString(1.5, 'f', 1) + " KB");
    EXPECT_EQ(doc.UID, "uid-1");
    EXPECT_EQ(doc.UserEMail, "anna@example.org");
    EXPECT_EQ(doc.InstanceID, "sys-1");
    EXPECT_EQ(doc.DBID, "db-1");
    EXPECT_EQ(doc.SystemName, "PC-ANNA");
    EXPECT_TRUE(doc.SystemInfo.startsWith("V 2.")) << doc.SystemInfo.toStdString();
    EXPECT_EQ(doc.NoJournal, 7);
    EXPECT_EQ(doc.NoCat, 2);
    // LastSynchTime comes back as a TDateTime; converted and compared in UTC against the context's
    // callback.
    EXPECT_EQ(TDateTimeToDateTime(doc.LastSynchTime).toUTC(), QDateTime(QDate(2026, 3, 16), QTime(8, 0), Qt::UTC));
    // The difference in days times 86400 gives seconds: Created must lie within two minutes of
    // now.
    EXPECT_LT(std::abs(doc.Created - TFirebaseHelpers::NowLocal()) * 86400, 120);
}

TEST_F(BackupDocEmulatorTest, ListFollowsThePagesAndAnEmptyAccountSaysSo)
{
    QString error;
    // An empty collection gives no list at all, only the message.
    EXPECT_EQ(List(&error), nullptr);
    EXPECT_EQ(error, "No database backups in the cloud");

    // Written directly, without StoreNewDBBackupDoc; all 35 must come back through the paged list.
    for (int i = 0; i < 35; ++i) {
        TDBBackupDoc doc(kLic, *db);
        doc.SystemName = QStringLiteral("PC%1").arg(i);
        db->InsertOrUpdateDocumentSynchronous(doc.SaveObjectToDocument({ omSupressSaveDefVal }));
    }
    std::unique_ptr<TDBBackupList> list = List(&error);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(error, "");
    EXPECT_EQ(list->size(), 35u);
}

TEST_F(BackupDocEmulatorTest, FoundArchiveDownloadsAndAMissingOneFails)
{
    // Stored under the name the transfer derives for id "X".
    bucket.Put(TDBBackupDoc::StorageObjectName(kLic, "X"), "archive");
    QBuffer target;
    target.open(QIODevice::WriteOnly);
    bool done = false;
    // Downloading takes two steps: the found callback gets a function that then writes the archive
    // into the target.
    transfer->DownloadDBBackupFile(
        "X",
        [&](IDBBackupTransfer::TDownload download) {
            download(
                &target, [&] { done = true; }, [](const QString&, const QString& m) { ADD_FAILURE() << m; });
        },
        [](const QString&, const QString& m) { ADD_FAILURE() << m; });
    ASSERT_TRUE(WaitUntil([&] { return done; }));
    EXPECT_EQ(target.data(), "archive");

    QString failure;
    // For a missing object only the failure callback runs, with the object name and the message.
    transfer->DownloadDBBackupFile(
        "Y", [](IDBBackupTransfer::TDownload) { ADD_FAILURE() << "found"; },
        [&](const QString& name, const QString& m) { failure = name + ": " + m; });
    ASSERT_TRUE(WaitUntil([&] { return !failure.isEmpty(); }));
    EXPECT_EQ(failure, "dbBackups/-A/Y.hldb: Not Found.");
}

TEST_F(BackupDocEmulatorTest, BackupAndRestoreFromEndToEnd)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.filePath("data"));
    const QString dbFile = CreateTestDatabase(dir.filePath("data"));
    TFixedClock clock;
    TIniFile ini(dir.filePath("config/Horalog.ini"));
    TDataMainDeps deps;
    deps.Clock = &clock;
    deps.Ini = &ini;
    deps.WindowsUser = "tester";
    // Every random byte is 0x05, so nothing in the run depends on chance.
    deps.RandomBytes = [](int n) { return QByteArray(n, '\x05'); };
    TDataMain dm(deps);
    dm.DBFileName = dbFile;
    ASSERT_TRUE(dm.ConnectDB(true));
    dm.Db().exec("INSERT INTO Cat (CatId, CatText, ShortText) VALUES (1, 'Work', 'WK')");
    TDBCloudBackup backup(dm, *transfer, {}, [] { return nullptr; });

    QList<int> percents;
    QString last;
    // Any report flagged as an error fails the test; the percents and the last message are kept
    // for the checks.
    auto progress = [&](int p, const QString& m, bool e) {
        EXPECT_FALSE(e) << m.toStdString();
        percents << p;
        last = m;
    };
    backup.CreateAndUploadDBBackup(progress);
    ASSERT_TRUE(WaitUntil([&] { return !percents.isEmpty() && percents.last() == 100; }));
    std::unique_ptr<TDBBackupList> list = List();
    ASSERT_TRUE(list && list->size() == 1);
    // Matches the single Cat row inserted before the backup.
    EXPECT_EQ(list->front()->NoCat, 1);

    // The row is deleted, so a count of 1 after the restore shows that the backup's data came
    // back.
    dm.Db().exec("DELETE FROM Cat");
    percents.clear();
    backup.RestoreDBFromCloudBackup(list->front()->DocId(), progress);
    ASSERT_TRUE(WaitUntil([&] { return !percents.isEmpty() && percents.last() == 100; }));
    // The renamed file's name comes from the fixed clock's time.
    EXPECT_EQ(last, "Database backup restored and previous renamed as Back_260317103000_HL.sdb");
    EXPECT_EQ(dm.Db().scalar("SELECT Count(*) FROM Cat")->toInt(), 1);
    EXPECT_TRUE(QFile::exists(dir.filePath("data/Back_260317103000_HL.sdb")));

    // An archive whose file is no database, and a swap that fails: the
    // current database stays and is open.
    QBuffer notADatabase;
    // An archive with the archive password that holds 4096 'x' bytes named Horalog.sdb, so the
    // download and unzip succeed but the result is no database.
    notADatabase.open(QIODevice::WriteOnly);
    {
        QBuffer junk;
        junk.setData(QByteArray(4096, 'x'));
        junk.open(QIODevice::ReadOnly);
        TPKWAREZipCryptor cryptor;
        TZipWriter zip(notADatabase, &cryptor, QString::fromLatin1(TDBCloudBackup::kArchivePassword));
        zip.AddStream(junk, "Horalog.sdb", QDateTime::currentDateTime());
        zip.Close();
    }
    bucket.Put(TDBBackupDoc::StorageObjectName(kLic, "junk"), notADatabase.data());
    // A swap that always fails: it writes "injected" into the error and returns false through the
    // comma operator.
    TDBCloudBackup failingSwap(
        dm, *transfer,
        [](const QString&, const QString&, const QString&, QString* e) { return *e = "injected", false; },
        [] { return nullptr; });
    struct TCase {
        TDBCloudBackup* Backup;
        QString Id;
        QString Error;
    };
    // Both failures must leave the database open with its Cat row and add no file to the data
    // folder.
    for (const TCase& c : { TCase { &backup, "junk",
                                "Database restore failed: The restored file Horalog.sdb.Restored is "
                                "no Horalog database" },
             TCase { &failingSwap, list->front()->DocId(),
                 // the earlier restore's backup keeps its name: the swap would take the next second
                 "Database restore failed: File " + dbFile + " not renameable to Back_260317103001_HL.sdb" } }) {
        SCOPED_TRACE(c.Id.toStdString());
        QString end;
        c.Backup->RestoreDBFromCloudBackup(c.Id, [&](int p, const QString& m, bool e) {
            // Only the final report, at 100 percent with the error flag, is captured.
            if (p >= 100 && e)
                end = m;
        });
        ASSERT_TRUE(WaitUntil([&] { return !end.isEmpty(); }));
        EXPECT_EQ(end, c.Error);
        ASSERT_TRUE(dm.Db().isOpen());
        EXPECT_EQ(dm.Db().scalar("SELECT Count(*) FROM Cat")->toInt(), 1);
        // The pattern also matches Horalog.sdb.Restored, so no temporary file may be left behind.
        EXPECT_EQ(QDir(dir.filePath("data")).entryList({ "*.sdb*" }, QDir::Files),
            (QStringList { "Back_260317103000_HL.sdb", "Horalog.sdb" }));
    }
}

// The fake returns the same nextPageToken on every page; the list must stop instead of asking
// forever.
TEST(BackupDocList, AServerThatRepeatsItsPageTokenEndsTheListWithAnError)
{
    TCloudFake fake;
    const QString name = QStringLiteral("projects/p/databases/(default)/documents/licenses/-A/dbBackups/b1");
    // Only the backup collection is answered; every other path is left unhandled.
    fake.AddHandler([name](const TFakeRequest& r) -> std::optional<TFakeResponse> {
        if (!r.Path().endsWith("/dbBackups"))
            return std::nullopt;
        return TFakeResponse::Json(
            QJsonObject { { QStringLiteral("documents"),
                              QJsonArray { QJsonObject { { QStringLiteral("name"), name },
                                  { QStringLiteral("fields"), QJsonObject {} },
                                  { QStringLiteral("createTime"), QStringLiteral("2026-03-16T08:00:00Z") },
                                  { QStringLiteral("updateTime"), QStringLiteral("2026-03-16T08:00:00Z") } } } },
                { QStringLiteral("nextPageToken"), QStringLiteral("again") } });
    });
    TDBBackupContext c;
    c.Firestore = std::make_shared<TFirestoreDatabase>(
        QStringLiteral("p"), nullptr, QStringLiteral("(default)"), fake.BaseURL(), FastListenerTiming());
    c.LicPathElement = kLic;
    TDBBackupTransfer transfer(c);
    QString error;
    bool done = false;
    bool noList = false;
    transfer.RequestListOfDBBackups([&](std::unique_ptr<TDBBackupList> list, const QString& msg) {
        noList = list == nullptr;
        error = msg;
        done = true;
    });
    ASSERT_TRUE(WaitUntil([&] { return done; }));
    EXPECT_TRUE(noList);
    EXPECT_TRUE(error.startsWith(QStringLiteral("Error during request of database backup list: ")))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("repeated the page token \"again\""))) << error.toStdString();
    // Exactly two requests: the first page and the one with the repeated token.
    EXPECT_EQ(fake.RequestCount(), 2);
}

TEST(BackupDocTexts, SizesAndCreationTimesInTheUsersFormats)
{
    // Restored at the end so that later tests see the default locale again.
    const QLocale saved;
    for (const QLocale& locale : { QLocale(QLocale::English, QLocale::UnitedStates), QLocale(QLocale::German) }) {
        QLocale::setDefault(locale);
        SCOPED_TRACE(locale.name().toStdString());
        const QString point = locale.decimalPoint();
        // Below 1024 everything, negatives included, stays in bytes; 1024 becomes 1.0 KB; and 2048
        // GB still shows in GB.
        const std::vector<std::pair<qint64, QString>> sizes = {
            { 0, "0 bytes" },
            { -5, "-5 bytes" },
            { 1023, "1023 bytes" },
            { 1024, "1" + point + "0 KB" },
            { 1536, "1" + point + "5 KB" },
            { 5 * 1024 * 1024, "5" + point + "0 MB" },
            { 3LL * 1024 * 1024 * 1024 / 2, "1" + point + "5 GB" },
            { 2048LL * 1024 * 1024 * 1024, locale.toString(2048.0, 'f', 1) + " GB" },
        };
        TDBBackupDoc doc;
        for (const auto& [size, text] : sizes) {
            doc.StorageSize = size;
            EXPECT_EQ(doc.StorageSizeStr(), text) << size;
        }
        // Shown with its time on the day it was made, with its date later.
        const QDateTime today(QDate(2026, 3, 18), QTime(9, 15));
        const TFixedClock clock { QDateTime(QDate(2026, 3, 18), QTime(23, 59)) };
        doc.Created = DateTimeToTDateTime(today);
        EXPECT_EQ(doc.CreatedStr(false, clock), locale.toString(QTime(9, 15), QLocale::ShortFormat));
        EXPECT_EQ(doc.CreatedStr(true, clock), locale.toString(today, QLocale::ShortFormat));
        doc.Created = DateTimeToTDateTime(today.addDays(-1));
        EXPECT_EQ(doc.CreatedStr(false, clock), locale.toString(today.date().addDays(-1), QLocale::ShortFormat));
        doc.SystemName = "PC";
        doc.UserEMail = "a@b.de";
        // The system name, the creation text and the e-mail, joined by " at " and " by ".
        EXPECT_EQ(doc.DisplayInfo(clock), "PC at " + doc.CreatedStr(false, clock) + " by a@b.de");
    }
    QLocale::setDefault(saved);
    EXPECT_EQ(TDBBackupDoc::StorageObjectName("-A", "X"), "dbBackups/-A/X.hldb");
}

// The context comes from the engine, so paths use "-" plus the engine's account instead of kLic.
TEST(BackupDocEngine, TransfersUseTheEnginesAccountAndStorage)
{
    TCloudFake fake;
    TStorageFake bucket(fake, kBucket);
    IFirebaseConfigurationPtr config = FakeConfiguration(fake);
    config->SetBucket(kBucket);
    TEngineLog log;
    TCloudSynchThread engine(log.Params(kAccount, "db-9", "sys-9"), config);
    TDBBackupTransfer transfer(DBBackupContextOf(engine, engine, engine, "sys-9"));

    QBuffer zip;
    zip.setData("zip");
    zip.open(QIODevice::ReadOnly);
    qint64 size = -1;
    transfer.UploadDBBackupFile(
        "X", &zip, [&](qint64 s) { size = s; }, [](const QString&, const QString& m) { ADD_FAILURE() << m; });
    ASSERT_TRUE(WaitUntil([&] { return size == 3; }));
    EXPECT_TRUE(bucket.Contains("dbBackups/-" + kAccount + "/X.hldb"));
    // Two requests: the upload and the document's size PATCH.
    EXPECT_TRUE(fake.WaitForRequests(2)); // and the size patch of the document
    bool patched = false;
    // Any PATCH to the document path counts, whatever its order among the requests.
    for (const TFakeRequest& r : fake.Requests())
        patched
            = patched || (r.Method == "PATCH" && r.Path().endsWith("/licenses/-" + kAccount.toUtf8() + "/dbBackups/X"));
    EXPECT_TRUE(patched);
}
