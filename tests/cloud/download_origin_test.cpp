// A download stays on the service that its address names: a redirect to
// another host is not followed, one within the same origin is.

#include "cloudtest.h"

#include "cloud/clouderrors.h"
#include "cloud/helpers.h"

#include <QBuffer>

using namespace hl;
using namespace hl::test;

TEST(DownloadOrigin, ARedirectToAnotherHostIsNotFollowed)
{
    TCloudFake other;
    other.AddHandler([](const TFakeRequest&) { return std::optional(TFakeResponse::Text("planted")); });
    TCloudFake fake;
    // /away redirects to the other fake, /here redirects to /there on this same fake, and /there
    // answers with the body.
    fake.AddHandler([&](const TFakeRequest& r) -> std::optional<TFakeResponse> {
        const auto to
            = [](const QString& url) { return TFakeResponse::Text("", 302).WithHeader("Location", url.toLatin1()); };
        if (r.Path() == "/away")
            return to(other.BaseURL() + QStringLiteral("/archive"));
        if (r.Path() == "/here")
            return to(fake.BaseURL() + QStringLiteral("/there"));
        if (r.Path() == "/there")
            return TFakeResponse::Text("archive");
        return std::nullopt;
    });

    QBuffer away;
    EXPECT_THROW(
        TFirebaseHelpers::SimpleDownloadSynchronous(fake.BaseURL() + QStringLiteral("/away"), away), EFirebaseResponse);
    EXPECT_TRUE(away.data().isEmpty());

    QBuffer awayAsync;
    QStringList errors;
    // The success callback appends an empty string, so a non-empty first entry shows that the
    // error callback ran.
    TFirebaseHelpers::SimpleDownload(
        fake.BaseURL() + QStringLiteral("/away"), &awayAsync, [&](const QString&) { errors << QString(); },
        [&](const QString&, const QString& msg) { errors << msg; });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !errors.isEmpty(); }, 60000));
    EXPECT_FALSE(errors.first().isEmpty());
    EXPECT_TRUE(awayAsync.data().isEmpty());
    EXPECT_EQ(other.RequestCount(), 0);

    QBuffer here;
    // A redirect within the same origin is followed, and the buffer receives the body of /there.
    TFirebaseHelpers::SimpleDownloadSynchronous(fake.BaseURL() + QStringLiteral("/here"), here);
    EXPECT_EQ(here.data(), "archive");
}
