// An upload counts as stored only when the storage's answer describes the
// object sent: its name and its size.
#include "cloud/clouderrors.h"
#include "cloud/storage.h"
#include "cloudtest.h"
#include "storagefake.h"

#include <QBuffer>

using namespace hl;
using namespace hl::test;

namespace {

const QString kBucket = QStringLiteral("demo-hl.appspot.com");
const QString kName = QStringLiteral("dbBackups/-A/X.hldb");
const QByteArray kContent = "zip bytes";

} // namespace

TEST(StorageUploadAnswer, AnAnswerOfAnotherObjectOrSizeIsAFailure)
{
    // No bucket fake is registered here, so every answer comes from the queue, one per upload.
    TCloudFake fake;
    auto auth = std::make_shared<TFirebaseAuthentication>(QStringLiteral("KEY"), FakeEndpoints(fake));
    TFakeTokenService tokens(fake);
    auth->SignInWithEmailAndPasswordSynchronous(QStringLiteral("a@b.de"), QStringLiteral("pw"));
    auto storage = TFirebaseStorage::Create(QStringLiteral("gs://") + kBucket + u'/', auth, fake.BaseURL());

    struct TCase {
        const char* Label;
        QString Name;
        // The answer states the size of this content, so "zip" gives 3 against the 9 bytes sent.
        QByteArray Content; // whose size the answer names
        bool Ok;
    };
    const TCase cases[] = {
        { "the object sent", kName, kContent, true },
        { "another object", QStringLiteral("dbBackups/-A/Y.hldb"), kContent, false },
        { "another size", kName, "zip", false },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Label);
        // Metadata describing c.Name and c.Content; only the first case matches an upload of kName
        // with kContent.
        const TFakeResponse answer = TFakeResponse::Json(TStorageFake::Metadata(
            kBucket, c.Name, c.Content, QStringLiteral("application/zip"), QStringLiteral("tok")));
        QBuffer buffer;
        buffer.setData(kContent);
        buffer.open(QIODevice::ReadOnly);

        fake.Enqueue(answer);
        IStorageObjectPtr got;
        QString error;
        storage->UploadFromStream(
            &buffer, kName, QStringLiteral("application/zip"), [&](IStorageObjectPtr obj) { got = obj; },
            [&](const QString&, const QString& msg) { error = msg; });
        // The wait ends on either callback, so an answer accepted or refused wrongly is reported
        // by the next check rather than by a timeout.
        ASSERT_TRUE(QTest::qWaitFor([&] { return got || !error.isEmpty(); }, 60000));
        EXPECT_EQ(got != nullptr, c.Ok) << error.toStdString();

        fake.Enqueue(answer);
        // The asynchronous upload read the buffer to its end; rewinding lets the synchronous
        // upload send the same nine bytes.
        buffer.seek(0);
        if (c.Ok) {
            EXPECT_EQ(storage->UploadSynchronousFromStream(&buffer, kName, QStringLiteral("application/zip"))->Size(),
                kContent.size());
        } else {
            EXPECT_THROW(storage->UploadSynchronousFromStream(&buffer, kName, QStringLiteral("application/zip")),
                EFirebaseResponse);
        }
    }
}
