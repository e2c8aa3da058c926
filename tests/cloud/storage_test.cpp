// The object-store client against the loopback fake: the exact requests,
// the object description, downloads with their failures, and the file cache.
#include "cloud/storage.h"
#include "cloudtest.h"
#include "storagefake.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

using namespace hl;
using namespace hl::test;

namespace {

// The bucket the client is created for and the one the bucket fake serves; every request path
// below embeds it after "/v0/b/".
const QString kBucket = QStringLiteral("demo-hl.appspot.com");
// A name with two path levels, so the tests can check the split into path, last path element and
// bare file name, and the encoding of each slash as %2F.
const QString kName = QStringLiteral("dbBackups/-A/X.hldb");

// Each test gets a fresh loopback fake, a bucket fake registered on it, a signed-in authentication
// and a storage client aimed at the fake's base URL.
class StorageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auth = std::make_shared<TFirebaseAuthentication>(QStringLiteral("KEY"), FakeEndpoints(fake));
        tokens = std::make_unique<TFakeTokenService>(fake);
        // Sign-in happens before the client is created, so every storage request can carry the
        // resulting bearer token, which the tests expect as "Bearer token0".
        auth->SignInWithEmailAndPasswordSynchronous(QStringLiteral("a@b.de"), QStringLiteral("pw"));
        storage = TFirebaseStorage::Create(QStringLiteral("gs://") + kBucket + u'/', auth, fake.BaseURL());
        // Drops the sign-in traffic, so LastRequest and Requests in each test see only the storage
        // calls.
        fake.ClearRequests();
    }

    // A stack buffer is enough here because the synchronous call has finished reading it by the
    // time it returns.
    IStorageObjectPtr Upload(const QString& name, const QByteArray& content)
    {
        QBuffer buffer;
        buffer.setData(content);
        buffer.open(QIODevice::ReadOnly);
        return storage->UploadSynchronousFromStream(&buffer, name, QStringLiteral("application/zip"));
    }

    // fake is declared before bucket because members are initialised in declaration order, and the
    // bucket fake registers its handler on fake in its initialiser.
    TCloudFake fake;
    TStorageFake bucket { fake, kBucket };
    std::shared_ptr<TFirebaseAuthentication> auth;
    std::unique_ptr<TFakeTokenService> tokens;
    std::shared_ptr<TFirebaseStorage> storage;
};

// Byte i is seed plus i modulo 61, so Pattern(3, 'a') is "abc"; different seeds give contents of
// equal length that can be told apart.
QByteArray Pattern(int size, char seed)
{
    QByteArray b(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        b[i] = static_cast<char>(seed + i % 61);
    return b;
}

} // namespace

TEST_F(StorageTest, UploadPostsTheMediaWithNameAsQueryAndReturnsTheObject)
{
    QBuffer buffer;
    buffer.setData("zip bytes");
    buffer.open(QIODevice::ReadOnly);
    IStorageObjectPtr got;
    storage->UploadFromStream(
        &buffer, kName, QStringLiteral("application/zip"),
        [&](IStorageObjectPtr obj) {
            HL_EXPECT_GUI_THREAD();
            got = obj;
        },
        [](const QString& name, const QString& msg) { ADD_FAILURE() << name << msg; });
    // qWaitFor runs the event loop until the predicate holds or 30 s pass; a timeout fails the
    // assertion.
    ASSERT_TRUE(QTest::qWaitFor([&] { return got != nullptr; }, 30000));

    const TFakeRequest r = fake.LastRequest();
    EXPECT_EQ(r.Method, "POST");
    EXPECT_EQ(r.Path(), "/v0/b/demo-hl.appspot.com/o");
    // Splitting on '&' makes the check independent of the order of the query parameters.
    const QList<QByteArray> query = r.Query().split('&');
    EXPECT_TRUE(query.contains("uploadType=media")) << r.Query();
    EXPECT_TRUE(query.contains("name=dbBackups%2F-A%2FX.hldb")) << r.Query();
    EXPECT_EQ(r.Header("Content-Type"), "application/zip");
    EXPECT_EQ(r.Header("Authorization"), "Bearer token0");
    EXPECT_EQ(r.Body, "zip bytes");

    EXPECT_EQ(got->ObjectName(), kName);
    EXPECT_EQ(got->ObjectName(false), QStringLiteral("X.hldb"));
    EXPECT_EQ(got->Path(), QStringLiteral("dbBackups/-A"));
    EXPECT_EQ(got->LastPathElement(), QStringLiteral("-A"));
    // 9 is the length of "zip bytes"; the size comes from the fake's answer, which counts the body
    // it received.
    EXPECT_EQ(got->Size(), 9);
    EXPECT_EQ(got->Bucket(), kBucket);
    EXPECT_EQ(got->ContentType(), QStringLiteral("application/zip"));
    // The fake writes generation and metageneration as JSON strings, and the object returns them
    // as numbers.
    EXPECT_EQ(got->generation(), 1765000000000000LL);
    EXPECT_EQ(got->metaGeneration(), 1);
    EXPECT_EQ(got->storageClass(), QStringLiteral("STANDARD"));
    EXPECT_EQ(got->etag(), QStringLiteral("CAE="));
    EXPECT_EQ(TFirebaseHelpers::DateTimeToUnixMSecs(got->createTime(tzUTC)),
        QDateTime(QDate(2026, 3, 19), QTime(10, 15, 30, 123), Qt::UTC).toMSecsSinceEpoch());
    // The fake's two timestamps are one hour apart and the times count in days, so the difference
    // is 1/24.
    EXPECT_NEAR(got->updateTime(tzUTC) - got->createTime(tzUTC), 1.0 / 24, 1e-9);
    // A successful upload registers the returned object in the client's object cache under its
    // full name.
    EXPECT_EQ(storage->GetObjectFromCache(kName), got);
}

TEST_F(StorageTest, MissingMembersRaiseTheirNamedMessage)
{
    // Built from an empty JSON object, so every accessor finds its member missing.
    auto obj = std::make_shared<TStorageObject>(storage, QJsonObject {});
    // Each pair holds the JSON member an accessor reads and a call of that accessor; ObjectName,
    // Path and LastPathElement all derive from "name".
    const std::vector<std::pair<const char*, std::function<void()>>> cases = {
        { "name", [&] { obj->ObjectName(); } },
        { "name", [&] { obj->Path(); } },
        { "name", [&] { obj->LastPathElement(); } },
        { "contentType", [&] { obj->ContentType(); } },
        { "size", [&] { obj->Size(); } },
        { "bucket", [&] { obj->Bucket(); } },
        { "timeCreated", [&] { obj->createTime(); } },
        { "updated", [&] { obj->updateTime(); } },
        { "downloadTokens", [&] { obj->DownloadToken(); } },
        { "md5Hash", [&] { obj->MD5HashCode(); } },
        { "storageClass", [&] { obj->storageClass(); } },
        { "etag", [&] { obj->etag(); } },
        { "generation", [&] { obj->generation(); } },
        { "metageneration", [&] { obj->metaGeneration(); } },
    };
    for (const auto& [member, call] : cases) {
        SCOPED_TRACE(member);
        try {
            call();
            ADD_FAILURE() << "no exception";
        } catch (const EStorageObject& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("JSON field %1 missing").arg(QLatin1String(member)));
        }
    }
    EXPECT_EQ(TStorageObject::GetObjectNameWithoutPath(QStringLiteral("a/b/c.zip")), QStringLiteral("c.zip"));
    EXPECT_EQ(
        TStorageObject::CalcCacheFileName(QStringLiteral("abc")), QStringLiteral("900150983cd24fb0d6963f7d28e17f72"));
}

TEST_F(StorageTest, MetadataGetThenDownloadWithoutAuthorisationUsingTheFirstToken)
{
    bucket.Put(kName, "archive content");
    // Two tokens, so the test can check that the download uses only the first.
    bucket.SetTokens(QStringLiteral("tok-a,tok-b"));
    QBuffer target;
    IStorageObjectPtr got;
    storage->GetAndDownload(
        kName, &target,
        [&](IStorageObjectPtr obj) {
            HL_EXPECT_GUI_THREAD();
            got = obj;
        },
        [](const QString& name, const QString& msg) { ADD_FAILURE() << name << msg; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return got != nullptr; }, 30000));
    EXPECT_EQ(target.data(), "archive content");

    const QList<TFakeRequest> rs = fake.Requests();
    // Exactly two requests: the metadata GET with the bearer token, then the media GET.
    ASSERT_EQ(rs.size(), 2);
    EXPECT_EQ(rs[0].Method, "GET");
    // This compares Target rather than Path, so it also checks that the metadata request has no
    // query string.
    EXPECT_EQ(rs[0].Target, "/v0/b/demo-hl.appspot.com/o/dbBackups%2F-A%2FX.hldb");
    EXPECT_EQ(rs[0].Header("Authorization"), "Bearer token0");
    EXPECT_EQ(rs[1].Path(), "/v0/b/demo-hl.appspot.com/o/dbBackups%2F-A%2FX.hldb");
    EXPECT_EQ(rs[1].QueryValue("alt"), QStringLiteral("media"));
    EXPECT_EQ(rs[1].QueryValue("token"), QStringLiteral("tok-a"));
    // The media download is authorised only by the token in its query.
    EXPECT_FALSE(rs[1].HasHeader("Authorization"));

    // The synchronous twin raises the service's message for an unknown object.
    try {
        storage->GetSynchronous(QStringLiteral("dbBackups/-A/none.hldb"));
        ADD_FAILURE() << "no exception";
    } catch (const ECloudError& e) {
        // The synchronous form carries the body message of the fake's 404 answer, including its
        // full stop.
        EXPECT_EQ(e.Message(), QStringLiteral("Not Found."));
    }
}

TEST_F(StorageTest, DownloadAnswered404ReachesTheErrorCallbackWithTheStatusText)
{
    bucket.Put(kName, "x");
    // Fetching first gives a live object that the test keeps after the object is deleted on the
    // server.
    IStorageObjectPtr obj = storage->GetSynchronous(kName);
    QBuffer gone;
    storage->DeleteSynchronous(kName);
    // Deleting through the client also removes the object from the client's object cache.
    EXPECT_EQ(storage->GetObjectFromCache(kName), nullptr);

    QString error;
    IStorageObjectPtr errObj;
    obj->DownloadToStream(
        &gone, [](IStorageObjectPtr) { ADD_FAILURE() << "success"; },
        TOnDownloadError([&](IStorageObjectPtr o, const QString& msg) {
            HL_EXPECT_GUI_THREAD();
            errObj = o;
            error = msg;
        }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !error.isEmpty(); }, 30000));
    // The download error gives the HTTP status text, without the full stop of the fake's body
    // message.
    EXPECT_EQ(error, QStringLiteral("Not Found"));
    EXPECT_EQ(errObj, obj);
    EXPECT_TRUE(gone.data().isEmpty());

    // The name-based form names the object.
    QString name;
    obj->DownloadToStream(
        &gone, [](IStorageObjectPtr) { ADD_FAILURE() << "success"; },
        TOnStorageError([&](const QString& n, const QString&) { name = n; }));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !name.isEmpty(); }, 30000));
    EXPECT_EQ(name, kName);
    // The synchronous download throws on the same 404.
    EXPECT_THROW(obj->DownloadToStreamSynchronous(&gone), EStorageObject);
}

TEST_F(StorageTest, DeleteReportsSuccessOrTheServiceMessage)
{
    bucket.Put(kName, "x");
    QStringList events;
    storage->Delete(
        kName, [&](const QString& n) { events << "deleted " + n; },
        [&](const QString& n, const QString& msg) { events << "error " + n + ": " + msg; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.size() == 1; }, 30000));
    EXPECT_EQ(fake.LastRequest().Method, "DELETE");
    EXPECT_EQ(fake.LastRequest().Target, "/v0/b/demo-hl.appspot.com/o/dbBackups%2F-A%2FX.hldb");
    // A second delete of the same name meets the fake's 404.
    storage->Delete(
        kName, [&](const QString& n) { events << "deleted " + n; },
        [&](const QString& n, const QString& msg) { events << "error " + n + ": " + msg; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return events.size() == 2; }, 30000));
    // The asynchronous error passes the fake's body message, while the synchronous form below
    // gives "Delete failed: " followed by the status text.
    EXPECT_EQ(events, (QStringList { "deleted " + kName, "error " + kName + ": Not Found." }));
    try {
        storage->DeleteSynchronous(kName);
        ADD_FAILURE() << "no exception";
    } catch (const EStorageObject& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Delete failed: Not Found"));
    }
}

TEST_F(StorageTest, UploadOfAFetchedNameKeepsTheFirstObject)
{
    bucket.Put(kName, "old");
    IStorageObjectPtr first = storage->GetSynchronous(kName);
    IStorageObjectPtr second = Upload(kName, "new content");
    // The upload answer yields a new object; 11 is the length of "new content".
    EXPECT_NE(first, second);
    EXPECT_EQ(second->Size(), 11);
    // The object cache keeps the entry it already held for the name and does not take the uploaded
    // one.
    EXPECT_EQ(storage->GetObjectFromCache(kName), first);
}

TEST_F(StorageTest, CacheServesCurrentCopiesAndEvictsTheOldestBelowNinetyPercent)
{
    QTemporaryDir dir;
    // A file left from an earlier run counts from the scan on.
    QFile stale(dir.filePath("cache/" + TStorageObject::CalcCacheFileName("old")));
    QDir(dir.path()).mkpath("cache");
    ASSERT_TRUE(stale.open(QIODevice::WriteOnly));
    stale.write(Pattern(100, 'o'));
    stale.setFileTime(QDateTime::currentDateTimeUtc().addDays(-1), QFileDevice::FileModificationTime);
    stale.close();
    // With a limit of 1000, the 100-byte leftover alone reads as 10 %.
    storage->SetupCacheFolder(dir.filePath("cache"), 1000);
    // The folder scan finishes asynchronously, so the test waits for it before reading usage.
    ASSERT_TRUE(QTest::qWaitFor([&] { return storage->IsCacheScanFinished(); }, 30000));
    EXPECT_TRUE(storage->IsCacheInUse());
    EXPECT_EQ(storage->CacheUsageInPercent(), 10);
    // A file on disk is not served for a name the client never fetched.
    EXPECT_EQ(storage->GetFileFromCache("old"), nullptr); // never fetched

    for (int i = 0; i < 3; ++i)
        Upload(QStringLiteral("obj%1").arg(i), Pattern(250, static_cast<char>('a' + i)));
    EXPECT_EQ(storage->CacheUsageInPercent(), 85);
    EXPECT_FALSE(storage->IsCacheOverflowed());

    // Over the limit: the stale file and obj0 go, usage drops below 90 %.
    Upload(QStringLiteral("obj3"), Pattern(250, 'd'));
    EXPECT_EQ(storage->CacheUsageInPercent(), 75);
    EXPECT_TRUE(storage->IsCacheOverflowed());
    EXPECT_FALSE(stale.exists());
    EXPECT_EQ(storage->GetFileFromCache("obj0"), nullptr);
    std::unique_ptr<QIODevice> cached = storage->GetFileFromCache("obj2");
    ASSERT_NE(cached, nullptr);
    // The cached device is returned open and positioned at its start.
    EXPECT_EQ(cached->pos(), 0);
    EXPECT_EQ(cached->readAll(), Pattern(250, 'c'));

    // A current copy is served without a download request.
    IStorageObjectPtr obj = storage->GetObjectFromCache("obj3");
    fake.ClearRequests();
    QBuffer target;
    bool done = false;
    obj->DownloadToStream(
        &target, [&](IStorageObjectPtr) { done = true; },
        TOnDownloadError([](IStorageObjectPtr, const QString& m) { ADD_FAILURE() << m; }));
    // When the copy comes from the cache, the success callback runs inside DownloadToStream
    // itself.
    EXPECT_TRUE(done); // at once, from the cache
    EXPECT_EQ(target.data(), Pattern(250, 'd'));
    EXPECT_EQ(fake.RequestCount(), 0);

    // Deleting drops the cached file; clearing empties the folder.
    storage->DeleteSynchronous("obj3");
    EXPECT_FALSE(QFile::exists(obj->CacheFileName()));
    // 750 − 250 = 500 bytes, which is 50 %.
    EXPECT_EQ(storage->CacheUsageInPercent(), 50);
    storage->ClearCache();
    EXPECT_EQ(storage->CacheUsageInPercent(), 0);
    // ClearCache removes the cache folder itself, not only its files.
    EXPECT_FALSE(QDir(dir.filePath("cache")).exists());
}

TEST_F(StorageTest, ConfigurationMakesAStorageClientForItsBucket)
{
    TFirebaseConfiguration config(QStringLiteral("KEY"), QStringLiteral("demo-hl"), kBucket);
    config.SetEndpoints(FakeEndpoints(fake));
    // The configuration builds its own storage client for its bucket, reaching the fake through
    // the endpoints set just before.
    IFirebaseStoragePtr s = config.Storage();
    ASSERT_NE(s, nullptr);
    bucket.Put(kName, "x");
    EXPECT_EQ(s->GetSynchronous(kName)->Size(), 1);
    EXPECT_EQ(fake.LastRequest().Path(), "/v0/b/demo-hl.appspot.com/o/dbBackups%2F-A%2FX.hldb");
}

TEST_F(StorageTest, ARefusedUploadFailsWhateverItsBodySays)
{
    // an object without an "error" member is no stored object under a refusal
    const QJsonObject objectLike { { "name", kName }, { "bucket", kBucket } };
    // Each status is tried with both the asynchronous and the synchronous upload.
    for (const int status : { 403, 404 }) {
        SCOPED_TRACE(status);
        // The failure text is the status code followed by its HTTP reason phrase, for example "403
        // Forbidden".
        const QString expected = QStringLiteral("%1 %2").arg(status).arg(
            status == 403 ? QStringLiteral("Forbidden") : QStringLiteral("Not Found"));
        // The client receives this queued refusal in place of the bucket fake's successful answer.
        fake.Enqueue(TFakeResponse::Json(objectLike, status));
        QBuffer buffer;
        buffer.setData("zip bytes");
        buffer.open(QIODevice::ReadOnly);
        QString failure;
        storage->UploadFromStream(
            &buffer, kName, QStringLiteral("application/zip"),
            [](IStorageObjectPtr obj) { ADD_FAILURE() << "success: " << obj->ObjectName().toStdString(); },
            [&](const QString&, const QString& msg) { failure = msg; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return !failure.isEmpty(); }, 30000));
        EXPECT_EQ(failure, expected);

        fake.Enqueue(TFakeResponse::Json(objectLike, status));
        try {
            Upload(kName, "zip bytes");
            ADD_FAILURE() << "a refused synchronous upload succeeded";
        } catch (const EFirebaseResponse& e) {
            EXPECT_EQ(e.Message(), expected);
        }
    }
    // A refused upload never enters the object cache.
    EXPECT_EQ(storage->GetObjectFromCache(kName), nullptr);
}
