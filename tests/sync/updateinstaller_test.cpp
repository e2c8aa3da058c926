// The update check: the comparison of version texts with the running
// program's, and the manifest of the download web site (the loopback fake).
#include "sync/updateinstaller.h"

#include "support/cloudfake.h"

#include <QTest>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    TEST(UpdateInstaller, VersionComparison)
    {
        struct Case {
            const char* Text;
            bool Newer;
            const char* Version;
        };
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
            EXPECT_EQ(r.Error.isEmpty(), r.Version != QLatin1String("?"));
        }
        EXPECT_EQ(TUpdateInstaller::CompareVersion(QStringLiteral("2.1")).Error,
                  QStringLiteral("Invalid version format in 2.1"));
    }

    struct TCheck {
        int Calls = 0;
        bool Newer = false;
        QString Version;
    };

    // One check against the fake web site; the handler's last call.
    TCheck CheckAgainst(TCloudFake& fake, TFakeResponse answer, bool autoDownload = false, int* downloads = nullptr)
    {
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
        int wanted = 0;
        inst.OnCheckDone = [&done] { ++done; };
        inst.OnDownloadWanted = [&wanted] { ++wanted; };
        inst.CheckVersion();
        EXPECT_TRUE(QTest::qWaitFor([&done] { return done > 0; }, 5000));
        if (downloads)
            *downloads = wanted;
        EXPECT_EQ(fake.LastRequest().Target, QByteArray("/Download/HoralogE.json"));
        return check;
    }

    TEST(UpdateInstaller, TheWebManifestGivesTheReleaseVersion)
    {
        TCloudFake fake;
        const TCheck newer = CheckAgainst(fake, TFakeResponse::Json(QJsonObject { { "version", "2.0.3.0" } }));
        EXPECT_EQ(newer.Calls, 1);
        EXPECT_TRUE(newer.Newer);
        EXPECT_EQ(newer.Version, QStringLiteral("2.0.3.0"));

        const TCheck same = CheckAgainst(fake, TFakeResponse::Json(QJsonObject { { "version", "2.0.2.2511" } }));
        EXPECT_EQ(same.Calls, 1);
        EXPECT_FALSE(same.Newer);
    }

    // What is not a manifest is a format error, reported as "?" and not newer.
    TEST(UpdateInstaller, WhatIsNoManifestIsAFormatError)
    {
        TCloudFake fake;
        const QByteArray huge = "{\"version\":\"2.0.3.0\",\"pad\":\"" + QByteArray(200 * 1024, 'x') + "\"}";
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
            EXPECT_EQ(c.Calls, 1);
            EXPECT_FALSE(c.Newer);
            EXPECT_EQ(c.Version, QStringLiteral("?"));
        }
    }

    TEST(UpdateInstaller, AFailedRequestIsKeptSilently)
    {
        TCloudFake fake;
        fake.Enqueue(TFakeResponse::Text("missing", 404));
        int calls = 0;
        TUpdateInstaller inst(nullptr, [&calls](bool, const QString&) { ++calls; }, fake.BaseURL());
        bool done = false;
        inst.OnCheckDone = [&done] { done = true; };
        inst.CheckVersion();
        ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, 5000));
        EXPECT_EQ(calls, 0);
        EXPECT_FALSE(inst.Error().isEmpty());
    }

    // Asked to download: a newer release starts it instead of the handler; an
    // older one goes to the handler and nothing is downloaded.
    TEST(UpdateInstaller, AutoDownloadOnlyForANewerRelease)
    {
        TCloudFake fake;
        int downloads = 0;
        const TCheck newer
            = CheckAgainst(fake, TFakeResponse::Json(QJsonObject { { "version", "2.0.3.0" } }), true, &downloads);
        EXPECT_EQ(downloads, 1);
        EXPECT_EQ(newer.Calls, 0);
        const TCheck older
            = CheckAgainst(fake, TFakeResponse::Json(QJsonObject { { "version", "2.0.1.0" } }), true, &downloads);
        EXPECT_EQ(downloads, 0);
        EXPECT_EQ(older.Calls, 1);
        EXPECT_FALSE(older.Newer);
    }

    TEST(UpdateInstaller, TheSingletonIsReplacedByTheNextCreate)
    {
        TCloudFake fake;
        fake.Enqueue(TFakeResponse::Json(QJsonObject { { "version", "2.0.2.2511" } }));
        fake.Enqueue(TFakeResponse::Json(QJsonObject { { "version", "2.0.2.2512" } }));
        QStringList seen;
        auto record = [&seen](bool, const QString& v) { seen << v; };
        TUpdateInstaller* first = TUpdateInstaller::Create(nullptr, record, fake.BaseURL());
        EXPECT_EQ(TUpdateInstaller::Instance(), first);
        // The first answer may arrive after its checker is gone: it is dropped.
        TUpdateInstaller* second = TUpdateInstaller::Create(nullptr, record, fake.BaseURL());
        ASSERT_TRUE(fake.WaitForRequests(2));
        ASSERT_TRUE(QTest::qWaitFor([&seen] { return !seen.isEmpty(); }, 5000));
        EXPECT_EQ(TUpdateInstaller::Instance(), second);
        EXPECT_EQ(seen.size(), 1);
        TUpdateInstaller::ReleaseInstance();
        EXPECT_EQ(TUpdateInstaller::Instance(), nullptr);
    }

} // namespace
} // namespace hl::test
