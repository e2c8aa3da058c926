// An upload is read from the caller's file while it is sent: a large archive
// arrives whole and unchanged, from where the stream stood.
#include "cloud/storage.h"
#include "cloudtest.h"
#include "storagefake.h"

#include <QCryptographicHash>
#include <QFile>
#include <QTemporaryDir>

using namespace hl;
using namespace hl::test;

namespace {

const QString kBucket = QStringLiteral("demo-hl.appspot.com");

// A file of size bytes that no two blocks repeat in.
bool WriteFile(const QString& path, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray block(1 << 20, Qt::Uninitialized);
    for (qint64 written = 0, no = 0; written < size; written += block.size(), ++no) {
        for (int i = 0; i < block.size(); ++i)
            block[i] = static_cast<char>((i * 31 + no * 7) % 251);
        const qint64 n = std::min<qint64>(block.size(), size - written);
        if (f.write(block.constData(), n) != n)
            return false;
    }
    return true;
}

QByteArray Hash(const QByteArray& bytes) { return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256); }

TEST(StorageStreamTest, ALargeFileArrivesWholeAndUnchangedFromTheStreamsPosition)
{
    TCloudFake fake;
    TStorageFake bucket { fake, kBucket };
    auto auth = std::make_shared<TFirebaseAuthentication>(QStringLiteral("KEY"), FakeEndpoints(fake));
    TFakeTokenService tokens(fake);
    auth->SignInWithEmailAndPasswordSynchronous(QStringLiteral("a@b.de"), QStringLiteral("pw"));
    auto storage = TFirebaseStorage::Create(QStringLiteral("gs://") + kBucket + u'/', auth, fake.BaseURL());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    struct TCase {
        const char* name;
        qint64 size;
        qint64 from; // where the stream stands when the upload starts
    };
    const TCase cases[] = {
        { "a 64 MB archive", 64LL << 20, 0 },
        { "a file sent from its middle", 3 << 20, (1 << 20) + 17 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(WriteFile(path, c.size));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        ASSERT_TRUE(file.seek(c.from));
        const QString name = QStringLiteral("dbBackups/-A/") + QString::fromLatin1(c.name);
        IStorageObjectPtr got;
        QString failure;
        storage->UploadFromStream(
            &file, name, QStringLiteral("application/zip"), [&](IStorageObjectPtr obj) { got = obj; },
            [&](const QString&, const QString& msg) { failure = msg; });
        ASSERT_TRUE(QTest::qWaitFor([&] { return got || !failure.isEmpty(); }, 120000));
        ASSERT_TRUE(got) << failure.toStdString();
        EXPECT_EQ(got->Size(), c.size - c.from);
        const QByteArray arrived = bucket.Content(name);
        ASSERT_EQ(arrived.size(), c.size - c.from);
        ASSERT_TRUE(file.seek(c.from));
        EXPECT_EQ(Hash(arrived), Hash(file.readAll())) << "the bytes changed on their way";
        EXPECT_EQ(fake.LastRequest().Header("Content-Length"), QByteArray::number(c.size - c.from));
    }
}

} // namespace
