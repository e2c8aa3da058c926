// The update check: the comparison of version texts with the running
// program's, and the manifest of the download web site (the loopback fake).
#include "sync/updateinstaller.h"

#include "cloud/aitest.h"
#include "cloud/firestoredatabase.h"
#include "cloud/firestoredocument.h"
#include "cloud/firestorejson.h"
#include "cloud/storage.h"
#include "cloud/storagefake.h"
#include "support/cloudfake.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace hl::test {
namespace {
    // Every group and other permission bit; a file's permissions ANDed with this must be empty
    // when only its owner may read, write or run it.
    const QFile::Permissions kOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
        | QFile::WriteOther | QFile::ExeOther;

    // Table of version texts: whether each counts as newer than the running program, and the
    // version the comparison reports.
    TEST(UpdateInstaller, VersionComparison)
    {
        struct Case {
            const char* Text;
            bool Newer;
            const char* Version;
        };
        // "?" marks a text the comparison rejects. Worked rows: "2.0.2.2511" is not newer,
        // "2.0.2.2512" is, and so is "2.0.1.2600" despite its lower third part; "2.1" and a
        // five-part text are rejected.
        const Case cases[] = {
            { "2.0.2.2511", false, "2.0.2.2511" },
            { "2.0.2.2512", true, "2.0.2.2512" },
            { "2.0.3.0", true, "2.0.3.0" },
            { "2.0.1.2600", true, "2.0.1.2600" },
            { "2.0.1.0", false, "2.0.1.0" },
            { "3.x.0.0", true, "3.x.0.0" },
            // Large parts must not wrap around into "older".
            { "5000.0.0.0", true, "5000.0.0.0" },
            { "2.1", false, "?" },
            { "", false, "?" },
            { "2.0.2.2511.1", false, "?" },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Text);
            const auto r = TUpdateInstaller::CompareVersion(QString::fromLatin1(c.Text));
            EXPECT_EQ(r.Newer, c.Newer);
            EXPECT_EQ(r.Version, QString::fromLatin1(c.Version));
            // Error is set exactly when the reported version is "?".
            EXPECT_EQ(r.Error.isEmpty(), r.Version != QLatin1String("?"));
        }
        // The error text quotes the rejected input.
        EXPECT_EQ(TUpdateInstaller::CompareVersion(QStringLiteral("2.1")).Error,
            QStringLiteral("Invalid version format in 2.1"));
    }

    // The last call of the update handler, plus how many calls there were.
    struct TCheck {
        int Calls = 0;
        bool Newer = false;
        QString Version;
    };

    // One check against the fake web site; the handler's last call.
    TCheck CheckAgainst(TCloudFake& fake, TFakeResponse answer, bool autoDownload = false)
    {
        // Queued before the check, so the manifest request receives it; with a null database the
        // installer asks the web site at the fake's base URL.
        fake.Enqueue(std::move(answer));
        TCheck check;
        TUpdateInstaller inst(
            nullptr,
            [&check](bool newer, const QString& version) {
                ++check.Calls;
                check.Newer = newer;
                check.Version = version;
            },
            fake.BaseURL());
        inst.SetAutoDownload(autoDownload);
        int done = 0;
        inst.OnCheckDone = [&done] { ++done; };
        // Cleared so value(0) below is this check's manifest request even when one fake serves
        // several checks.
        fake.ClearRequests();
        inst.CheckVersion();
        EXPECT_TRUE(QTest::qWaitFor([&done] { return done > 0; }, 30000));
        // QList::value returns an empty request when none arrived, so a missing request fails the
        // comparison instead of reading out of range.
        EXPECT_EQ(fake.Requests().value(0).Target, QByteArray("/Download/HoralogE.json"));
        return check;
    }

    TEST(UpdateInstaller, TheWebManifestGivesTheReleaseVersion)
    {
        TCloudFake fake;
        const TCheck newer = CheckAgainst(fake, TFakeResponse::Json(QJsonObject { { "version", "2.0.3.0" } }));
        EXPECT_EQ(newer.Calls, 1);
        EXPECT_TRUE(newer.Newer);
        EXPECT_EQ(newer.Version, QStringLiteral("2.0.3.0"));

        // The same fake serves a second check; only the newly queued answer is used.
        const TCheck same = CheckAgainst(fake, TFakeResponse::Json(QJsonObject { { "version", "2.0.2.2511" } }));
        EXPECT_EQ(same.Calls, 1);
        EXPECT_FALSE(same.Newer);
    }

    // What is not a manifest is a format error, reported as "?" and not newer.
    TEST(UpdateInstaller, WhatIsNoManifestIsAFormatError)
    {
        TCloudFake fake;
        // A valid manifest whose version would count as newer, padded past 200 KiB, so it may only
        // be refused for its size.
        const QByteArray huge = "{\"version\":\"2.0.3.0\",\"pad\":\"" + QByteArray(200 * 1024, 'x') + "\"}";
        // Each is a 200 answer; the body is what makes it no manifest: HTML, a cut object, an
        // array, a number as version, or too much text.
        const QList<QPair<const char*, TFakeResponse>> cases = {
            { "html page", TFakeResponse::Text("<html><body>proxy</body></html>", 200, "text/html") },
            { "cut body", TFakeResponse::Text("{\"version\":\"2.0.", 200, "application/json") },
            { "array", TFakeResponse::Text("[\"2.0.3.0\"]", 200, "application/json") },
            { "number", TFakeResponse::Text("{\"version\":2}", 200, "application/json") },
            { "too long", TFakeResponse::Text(huge, 200, "application/json") },
        };
        for (const auto& [name, answer] : cases) {
            SCOPED_TRACE(name);
            const TCheck c = CheckAgainst(fake, answer);
            // Unlike a failed request, a format error still calls the handler once, with "?" and
            // not newer.
            EXPECT_EQ(c.Calls, 1);
            EXPECT_FALSE(c.Newer);
            EXPECT_EQ(c.Version, QStringLiteral("?"));
        }
    }

    TEST(UpdateInstaller, AFailedRequestIsKeptSilently)
    {
        TCloudFake fake;
        // A 404 is a failed request: the handler is not called, but Error is set.
        fake.Enqueue(TFakeResponse::Text("missing", 404));
        int calls = 0;
        TUpdateInstaller inst(
            nullptr, [&calls](bool, const QString&) { ++calls; }, fake.BaseURL());
        bool done = false;
        inst.OnCheckDone = [&done] { done = true; };
        inst.CheckVersion();
        ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, 30000));
        EXPECT_EQ(calls, 0);
        EXPECT_FALSE(inst.Error().isEmpty());
    }

    // Asked to download: a newer release fetches the archive instead of
    // calling the handler; an older one goes to the handler, nothing fetched.
    TEST(UpdateInstaller, AutoDownloadOnlyForANewerRelease)
    {
        TCloudFake fake;
        const TCheck older = CheckAgainst(fake, TFakeResponse::Json(QJsonObject { { "version", "2.0.1.0" } }), true);
        EXPECT_EQ(older.Calls, 1);
        EXPECT_EQ(fake.RequestCount(), 1);

        // A fresh fake so request indices start at this check's manifest; index 1 is then the
        // archive fetch.
        TCloudFake site;
        const TCheck newer = CheckAgainst(site, TFakeResponse::Json(QJsonObject { { "version", "2.0.3.0" } }), true);
        // For a newer release with auto download the handler is not called at all.
        EXPECT_EQ(newer.Calls, 0);
        EXPECT_EQ(site.Requests().value(1).Target, QByteArray("/Download/HoralogE.zip"));
    }

    // What a download asked for hands on: the launched files, the ends of
    // the program and the audit entries.
    struct TLaunchRecorder {
        // Terminations counts calls of Terminate; Audit collects every AuditError message.
        int Terminations = 0;
        QStringList Audit;

        // Replaces Launch, Terminate and AuditError so nothing is really started or ended, and
        // Launch always reports success; start triggers the work, then the event loop runs until
        // OnCheckDone or 30 s.
        QStringList Download(TUpdateInstaller& inst, const std::function<void()>& start)
        {
            QStringList launched;
            inst.Launch = [&launched](const QString& f) {
                launched << f;
                return true;
            };
            inst.Terminate = [this] { ++Terminations; };
            inst.AuditError = [this](const QString& m) { Audit << m; };
            bool done = false;
            inst.OnCheckDone = [&done] { done = true; };
            inst.SetAutoDownload(true);
            start();
            EXPECT_TRUE(QTest::qWaitFor([&done] { return done; }, 30000));
            return launched;
        }
    };

    // The web archive: built by the zip command line (and a hostile one by
    // Python's zipfile), served by the fake, checked before anything starts.
    class InstallerDownloadTest : public ::testing::Test {
    protected:
        // Writes each entry as a small shell script in a fresh numbered folder and zips them there
        // with their relative names; returns the archive bytes.
        QByteArray ZipOf(const QStringList& entries)
        {
            const QString work = dir.filePath(QStringLiteral("w%1").arg(++n));
            QDir().mkpath(work);
            for (const QString& e : entries) {
                // Subfolders first, so names like "setup/HoralogSetup.sh" can be written.
                QDir().mkpath(QFileInfo(work + QLatin1Char('/') + e).absolutePath());
                QFile f(work + QLatin1Char('/') + e);
                EXPECT_TRUE(f.open(QIODevice::WriteOnly));
                f.write("#!/bin/sh\necho installer " + e.toUtf8() + "\n");
            }
            QProcess zip;
            zip.setWorkingDirectory(work);
            zip.start(QStringLiteral("zip"), QStringList { QStringLiteral("-q"), QStringLiteral("a.zip") } + entries);
            EXPECT_TRUE(zip.waitForFinished());
            QFile out(work + QStringLiteral("/a.zip"));
            EXPECT_TRUE(out.open(QIODevice::ReadOnly));
            return out.readAll();
        }
        // Python's zipfile stores the entry name "../x" as given, with content "evil".
        QByteArray HostileZip()
        {
            const QString file = dir.filePath(QStringLiteral("hostile.zip"));
            QProcess py;
            py.start(QStringLiteral("python3"),
                { QStringLiteral("-c"),
                    QStringLiteral("import zipfile,sys\nwith zipfile.ZipFile(sys.argv[1],'w') as z: "
                                   "z.writestr('../x','evil')"),
                    file });
            EXPECT_TRUE(py.waitForFinished());
            QFile f(file);
            EXPECT_TRUE(f.open(QIODevice::ReadOnly));
            return f.readAll();
        }

        // A download asked for against an archive; the launched files.
        QStringList Run(const QByteArray& archive, qint64 maxInstallerSize = TUpdateInstaller::kMaxInstallerSize)
        {
            // Two answers in order: a manifest newer than the running program, then the archive as
            // the download.
            TCloudFake site;
            site.Enqueue(TFakeResponse::Json(QJsonObject { { "version", "2.0.3.0" } }));
            site.Enqueue(TFakeResponse::Text(archive, 200, "application/zip"));
            TUpdateInstaller inst(nullptr, {}, site.BaseURL());
            // Defaults to the installer's own limit; the size test passes a smaller one.
            inst.SetMaxInstallerSize(maxInstallerSize);
            return recorder.Download(inst, [&inst] { inst.CheckVersion(); });
        }
        // One entry of size bytes that deflate to almost nothing.
        QByteArray ZipOfSize(qint64 size)
        {
            // A megabyte of newlines deflates to a few bytes; the test asserts the archive stays
            // below 16 KiB.
            const QString work = dir.filePath(QStringLiteral("big%1").arg(++n));
            QDir().mkpath(work);
            QFile f(work + QStringLiteral("/HoralogSetup.sh"));
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(QByteArray(size, '\n'));
            f.close();
            QProcess zip;
            zip.setWorkingDirectory(work);
            zip.start(QStringLiteral("zip"),
                { QStringLiteral("-q"), QStringLiteral("a.zip"), QStringLiteral("HoralogSetup.sh") });
            EXPECT_TRUE(zip.waitForFinished());
            QFile out(work + QStringLiteral("/a.zip"));
            EXPECT_TRUE(out.open(QIODevice::ReadOnly));
            return out.readAll();
        }

        // Every built archive lies under this temporary folder, which goes away with the fixture.
        QTemporaryDir dir;
        int n = 0;
        TLaunchRecorder recorder;
        // References into the recorder so tests read its counts directly.
        int& terminations = recorder.Terminations;
        QStringList& audit = recorder.Audit;
    };

    TEST_F(InstallerDownloadTest, OneEntryIsExtractedIntoThePrivateFolderAndLaunched)
    {
        // One entry inside a subfolder: it is launched from the download folder with its relative
        // path kept.
        const QStringList launched = Run(ZipOf({ QStringLiteral("setup/HoralogSetup.sh") }));
        ASSERT_EQ(launched.size(), 1);
        const QString folder = TUpdateInstaller::DownloadFolder();
        EXPECT_EQ(launched[0], folder + QStringLiteral("/setup/HoralogSetup.sh"));
        // The download folder itself may not be read by group or others.
        EXPECT_EQ(QFileInfo(folder).permissions() & (QFile::ReadOther | QFile::ReadGroup), QFile::Permissions());
        // The downloaded archive is this user's alone.
        EXPECT_EQ(QFileInfo(folder + QStringLiteral("/HoralogE.zip")).permissions() & kOthers, QFile::Permissions());
        QFile f(launched[0]);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_TRUE(f.readAll().contains("installer setup/HoralogSetup.sh"));
        // A successful launch is followed by exactly one Terminate.
        EXPECT_EQ(terminations, 1);
        EXPECT_TRUE(audit.isEmpty());
    }

    TEST_F(InstallerDownloadTest, WhatIsNotOneSafeEntryStartsNothing)
    {
        // Each case must be refused the same way: nothing launched, no Terminate, and one audit
        // entry naming the archive.
        const QList<QPair<const char*, QByteArray>> cases = {
            { "two entries", ZipOf({ QStringLiteral("a.sh"), QStringLiteral("b.sh") }) },
            { "entry ../x", HostileZip() },
            { "html page", QByteArray("<html>not found</html>") },
        };
        for (const auto& [name, archive] : cases) {
            SCOPED_TRACE(name);
            // Audit is cleared per case but terminations is not, so it must stay zero across all
            // three.
            audit.clear();
            EXPECT_TRUE(Run(archive).isEmpty());
            EXPECT_EQ(terminations, 0);
            EXPECT_EQ(audit, QStringList { QStringLiteral("File not found: HoralogE.zip") });
        }
        // "../x" resolved against the download folder would land beside it; no such file may
        // exist.
        EXPECT_FALSE(
            QFile::exists(QFileInfo(TUpdateInstaller::DownloadFolder()).absolutePath() + QStringLiteral("/x")));
    }

    // A small archive may unpack to more than the disk holds: the installer
    // stops at its limit, and nothing of it is left or started.
    TEST_F(InstallerDownloadTest, AnEntryBeyondTheSizeLimitIsNotUnpacked)
    {
        // 1 MiB of content inside an archive of under 16 KiB.
        const QByteArray archive = ZipOfSize(1 << 20);
        ASSERT_LT(archive.size(), 16 * 1024);
        // With a 512 KiB limit the 1 MiB entry is refused, and no extracted file is left behind.
        EXPECT_TRUE(Run(archive, 512 * 1024).isEmpty());
        EXPECT_EQ(terminations, 0);
        EXPECT_EQ(audit, QStringList { QStringLiteral("File not found: HoralogE.zip") });
        EXPECT_FALSE(QFile::exists(TUpdateInstaller::DownloadFolder() + QStringLiteral("/HoralogSetup.sh")));

        audit.clear();
        // With the limit at exactly 1 MiB the same entry is unpacked in full, so an entry as large
        // as the limit is allowed.
        const QStringList launched = Run(archive, 1 << 20);
        ASSERT_EQ(launched.size(), 1);
        EXPECT_EQ(QFileInfo(launched[0]).size(), 1 << 20);
    }

    TEST(UpdateInstaller, EntryNamesThatLeaveTheFolderAreRefused)
    {
        // Accepted names are joined beneath this root as text.
        const QString root = QStringLiteral("/tmp/private");
        EXPECT_EQ(
            TUpdateInstaller::SafeEntryPath(root, QStringLiteral("a/b.sh")), QStringLiteral("/tmp/private/a/b.sh"));
        // Refused: climbing out, an absolute path, empty, a trailing slash, a backslash form and
        // "./.."; each gives an empty string.
        for (const char* bad : { "../x", "a/../../x", "/etc/passwd", "", "a/", "..\\x", "./.." }) {
            SCOPED_TRACE(bad);
            EXPECT_EQ(TUpdateInstaller::SafeEntryPath(root, QString::fromLatin1(bad)), QString());
        }
    }

    // An activeEn record built in memory for project "p", with no database behind it.
    std::shared_ptr<TFirestoreDocument> record(const char* version, const char* obj)
    {
        auto doc = std::make_shared<TFirestoreDocument>(
            QStringList { QStringLiteral("installer"), QStringLiteral("activeEn") }, QStringLiteral("p"));
        doc->AddOrUpdateField(
            QStringLiteral("version"), TJsonNode::Parse(QByteArray(R"({"stringValue":")") + version + "\"}"));
        doc->AddOrUpdateField(
            QStringLiteral("objName"), TJsonNode::Parse(QByteArray(R"({"stringValue":")") + obj + "\"}"));
        return doc;
    }

    // The installer record: only an answer of exactly one document counts.
    TEST(UpdateInstaller, TheCloudRecordCountsOnlyAsOneDocument)
    {
        // Zero, one and two documents: only exactly one calls the handler and sets StorePath.
        for (int count : { 0, 1, 2 }) {
            SCOPED_TRACE(count);
            auto docs = std::make_shared<TFirestoreDocuments>();
            for (int i = 0; i < count; ++i)
                docs->AddDocument(record("2.0.3.1", "inst/HoralogSetup.bin"));
            int calls = 0;
            QString seen;
            TUpdateInstaller inst(nullptr, [&](bool newer, const QString& v) {
                ++calls;
                seen = newer ? v : QString();
            });
            inst.OnVersionDocument(docs);
            EXPECT_EQ(calls, count == 1 ? 1 : 0);
            if (count == 1) {
                EXPECT_EQ(seen, QStringLiteral("2.0.3.1"));
                EXPECT_EQ(inst.StorePath(), QStringLiteral("inst/HoralogSetup.bin"));
            }
        }
    }

    // The cloud record's installer object, served by the fake as a bucket.
    class CloudInstallerTest : public ::testing::Test {
    protected:
        static inline const QString kBucket = QStringLiteral("horalog-test.appspot.com");
        static inline const QString kObject = QStringLiteral("installer/linux/HoralogSetup-2.0.3.0.run");

        // A download asked for after a newer record; the launched files.
        QStringList Run()
        {
            // Database and storage both point at the fake; the record goes straight to
            // OnVersionDocument, so no query is made.
            auto db = std::make_shared<TFirestoreDatabase>(
                QStringLiteral("p"), nullptr, QStringLiteral("(default)"), fake.BaseURL());
            TUpdateInstaller inst(db, {}, fake.BaseURL());
            inst.SetStorage(TFirebaseStorage::Create(kBucket, nullptr, fake.BaseURL()));
            auto docs = std::make_shared<TFirestoreDocuments>();
            docs->AddDocument(record("2.0.3.0", kObject.toUtf8().constData()));
            const QStringList launched = recorder.Download(inst, [&inst, docs] { inst.OnVersionDocument(docs); });
            // Read before inst is destroyed at the end of Run.
            error = inst.Error();
            return launched;
        }

        TCloudFake fake;
        TStorageFake bucket { fake, kBucket };
        // 25 bytes repeated 20000 times, 500000 bytes in all.
        const QByteArray installer = QByteArray("#!/bin/sh\necho installer\n").repeated(20000);
        TLaunchRecorder recorder;
        int& terminations = recorder.Terminations;
        QStringList& audit = recorder.Audit;
        QString error;
    };

    TEST_F(CloudInstallerTest, TheObjectKeepsItsOwnNameInThePrivateFolderAndIsLaunched)
    {
        bucket.Put(kObject, installer, QStringLiteral("application/octet-stream"));
        const QStringList launched = Run();
        // The local file takes the last part of the object path as its name.
        const QString file = TUpdateInstaller::DownloadFolder() + QStringLiteral("/HoralogSetup-2.0.3.0.run");
        ASSERT_EQ(launched, QStringList { file });
        EXPECT_EQ(QFileInfo(file).permissions() & kOthers, QFile::Permissions());
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.readAll(), installer);
        EXPECT_EQ(terminations, 1);
        EXPECT_TRUE(audit.isEmpty());
        // Nothing of the web site was asked for.
        for (const TFakeRequest& r : fake.Requests())
            EXPECT_FALSE(r.Target.startsWith("/Download")) << r.Target.constData();
    }

    TEST_F(CloudInstallerTest, AShortDownloadLaunchesNothing)
    {
        bucket.Put(kObject, installer, QStringLiteral("application/octet-stream"));
        // The metadata tells the whole size; the content ends early.
        const QByteArray cut = installer.left(installer.size() / 2);
        // Only the content download (alt=media) is cut short; every other request returns nullopt
        // and is served by the bucket with the full size.
        fake.AddHandler([cut](const TFakeRequest& r) -> std::optional<TFakeResponse> {
            if (r.Method == "GET" && r.QueryValue(QStringLiteral("alt")) == QLatin1String("media"))
                return TFakeResponse::Text(cut, 200, "application/octet-stream");
            return std::nullopt;
        });
        const QString file = TUpdateInstaller::DownloadFolder() + QStringLiteral("/HoralogSetup-2.0.3.0.run");
        EXPECT_TRUE(Run().isEmpty());
        EXPECT_EQ(terminations, 0);
        // Here the audit entry names the full local path, not just a file name.
        EXPECT_EQ(audit, QStringList { QStringLiteral("File not found: ") + file });
        EXPECT_FALSE(QFile::exists(file));
        // The reason is kept in Error.
        EXPECT_TRUE(error.contains(QStringLiteral("Incomplete download"))) << error.toStdString();
    }

    TEST_F(CloudInstallerTest, AMissingObjectLaunchesNothing)
    {
        // No object was put into the bucket: nothing launched, no Terminate, and Error is set.
        EXPECT_TRUE(Run().isEmpty());
        EXPECT_EQ(terminations, 0);
        EXPECT_FALSE(error.isEmpty());
    }

    // Asked to download without a running checker, with a signed-in
    // engine's project: the record and the object come from the cloud.
    TEST_F(CloudInstallerTest, TheDownloadAskedForUsesTheGivenCloudProject)
    {
        bucket.Put(kObject, installer, QStringLiteral("application/octet-stream"));
        // the record comes as the one document of a query's answer
        fake.Enqueue(TFakeResponse::Text(
            QStringLiteral(R"([{"document":{"name":"projects/p/databases/(default)/documents/installer/activeEn",)"
                           R"("fields":{"version":{"stringValue":"2.0.3.0"},"objName":{"stringValue":"%1"}},)"
                           R"("createTime":"2026-01-01T00:00:00Z","updateTime":"2026-01-01T00:00:00Z"},)"
                           R"("readTime":"2026-01-01T00:00:01Z"}])")
                .arg(kObject)
                .toUtf8(),
            200, "application/json; charset=UTF-8"));
        // Released first so DownloadNewVersion starts with no instance, and again at the end so
        // later tests find none.
        TUpdateInstaller::ReleaseInstance();
        QStringList launched;
        bool done = false;
        // The callback receives the instance, which lets the test replace Launch and set
        // OnCheckDone on it.
        TUpdateInstaller::DownloadNewVersion(
            fake.BaseURL(),
            [&](TUpdateInstaller& inst) {
                inst.Launch = [&launched](const QString& f) {
                    launched << f;
                    return true;
                };
                inst.OnCheckDone = [&done] { done = true; };
            },
            std::make_shared<TFirestoreDatabase>(
                QStringLiteral("p"), nullptr, QStringLiteral("(default)"), fake.BaseURL()),
            TFirebaseStorage::Create(kBucket, nullptr, fake.BaseURL()));
        ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, 30000));
        EXPECT_EQ(
            launched, QStringList { TUpdateInstaller::DownloadFolder() + QStringLiteral("/HoralogSetup-2.0.3.0.run") });
        // The first request is the query: its target names project p and its body the activeEn
        // document.
        const TFakeRequest query = fake.Requests().value(0);
        EXPECT_TRUE(query.Target.contains("projects/p/databases/(default)/documents:runQuery"))
            << query.Target.constData();
        EXPECT_TRUE(query.Body.contains("projects/p/databases/(default)/documents/installer/activeEn"));
        TUpdateInstaller::ReleaseInstance();
    }

    // A project without the record (every new one): no update, and not a
    // word about it.
    TEST(UpdateInstaller, AMissingCloudRecordMeansNoUpdateQuietly)
    {
        TCloudFake fake;
        // A query answer holding only a readTime means no document matched.
        fake.Enqueue(TFakeResponse::Text(R"([{"readTime":"2026-01-01T00:00:01Z"}])", 200, "application/json"));
        auto db = std::make_shared<TFirestoreDatabase>(
            QStringLiteral("p"), nullptr, QStringLiteral("(default)"), fake.BaseURL());
        int calls = 0;
        TUpdateInstaller inst(db, [&calls](bool, const QString&) { ++calls; });
        bool done = false;
        inst.OnCheckDone = [&done] { done = true; };
        TLogLines log;
        inst.CheckVersion();
        ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, 30000));
        EXPECT_EQ(calls, 0);
        EXPECT_TRUE(inst.Error().isEmpty()) << inst.Error().toStdString();
        // A missing record is no error: Error stays empty and nothing is logged.
        EXPECT_TRUE(log.Get().isEmpty()) << log.Get().join('|').toStdString();
    }

    TEST(UpdateInstaller, TheSingletonIsReplacedByTheNextCreate)
    {
        TCloudFake fake;
        // One answer for each installer's check.
        fake.Enqueue(TFakeResponse::Json(QJsonObject { { "version", "2.0.2.2511" } }));
        fake.Enqueue(TFakeResponse::Json(QJsonObject { { "version", "2.0.2.2512" } }));
        QStringList seen;
        auto record = [&seen](bool, const QString& v) { seen << v; };
        // Create also starts a check: no CheckVersion is called, yet two requests arrive.
        TUpdateInstaller* first = TUpdateInstaller::Create(nullptr, record, fake.BaseURL());
        EXPECT_EQ(TUpdateInstaller::Instance(), first);
        // The first answer may arrive after its checker is gone: it is dropped.
        TUpdateInstaller* second = TUpdateInstaller::Create(nullptr, record, fake.BaseURL());
        // Waits until both checks have asked, so both answers have been sent.
        ASSERT_TRUE(fake.WaitForRequests(2));
        ASSERT_TRUE(QTest::qWaitFor([&seen] { return !seen.isEmpty(); }, 30000));
        EXPECT_EQ(TUpdateInstaller::Instance(), second);
        // Only one version reaches the handler, because the answer for the replaced instance is
        // dropped.
        EXPECT_EQ(seen.size(), 1);
        // ReleaseInstance leaves Instance null.
        TUpdateInstaller::ReleaseInstance();
        EXPECT_EQ(TUpdateInstaller::Instance(), nullptr);
    }

} // namespace
} // namespace hl::test
