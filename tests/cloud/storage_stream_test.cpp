// An upload is read from the caller's file while it is sent: a large archive
// arrives whole and unchanged, from where the stream stood, and a cancelled
// upload leaves the file alone at once, however soon its owner deletes it.
#include "cloud/storage.h"
#include "cloudtest.h"
#include "storagefake.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QFile>
#include <QMetaObject>
#include <QNetworkReply>
#include <QPointer>
#include <QTemporaryDir>

#include <cstring>
#include <functional>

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

// A body whose owner can let it go: any use after that would be a use of
// freed memory in a program that deletes its stream there.
// (Not a QBuffer: the network layer reads a buffer's bytes without asking it.)
class TReleasedStream : public QIODevice {
public:
    explicit TReleasedStream(QByteArray bytes)
        : fBytes(std::move(bytes))
    {
    }
    std::function<void()> AfterFirstRead;
    bool Released = false;
    mutable int UsesAfterRelease = 0;

    qint64 size() const override
    {
        Note();
        return fBytes.size();
    }
    bool isSequential() const override
    {
        Note();
        return false;
    }
    bool atEnd() const override
    {
        Note();
        return QIODevice::atEnd();
    }
    bool seek(qint64 pos) override
    {
        Note();
        return QIODevice::seek(pos);
    }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        Note();
        if (AfterFirstRead && pos() > 0)
            std::exchange(AfterFirstRead, nullptr)();
        const qint64 n = std::min<qint64>(maxSize, fBytes.size() - pos());
        if (n <= 0)
            return 0;
        std::memcpy(data, fBytes.constData() + pos(), static_cast<size_t>(n));
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    void Note() const
    {
        if (Released)
            ++UsesAfterRelease;
    }
    QByteArray fBytes;
};

QList<QNetworkReply*> Replies() { return QCoreApplication::instance()->findChildren<QNetworkReply*>(); }

TEST(StorageStreamTest, ACancelledUploadNeverTouchesTheCallersStreamAgain)
{
    TCloudFake fake;
    TStorageFake bucket { fake, kBucket };
    auto storage = TFirebaseStorage::Create(QStringLiteral("gs://") + kBucket + u'/', nullptr, fake.BaseURL());
    const QString name = QStringLiteral("dbBackups/-A/cancelled");
    // Several rounds: whether the network thread still has a step of the
    // upload queued when the cancel comes is a matter of timing.
    for (int round = 0; round < 8; ++round) {
        SCOPED_TRACE(round);
        TReleasedStream stream(QByteArray(32 << 20, 'z'));
        ASSERT_TRUE(stream.open(QIODevice::ReadOnly));
        QPointer<QNetworkReply> reply;
        const QList<QNetworkReply*> before = Replies();
        bool cancelled = false;
        // Cancelled from the event loop while the body flows, as a dialog
        // closed by the user is; its owner deletes the stream right after.
        stream.AfterFirstRead = [&] {
            QMetaObject::invokeMethod(
                QCoreApplication::instance(),
                [&] {
                    EXPECT_TRUE(storage->CancelUpload(name));
                    stream.Released = true;
                    cancelled = true;
                },
                Qt::QueuedConnection);
        };
        bool answered = false;
        storage->UploadFromStream(
            &stream, name, QStringLiteral("application/zip"), [&](IStorageObjectPtr) { answered = true; },
            [&](const QString&, const QString&) { answered = true; });
        for (QNetworkReply* r : Replies())
            if (!before.contains(r))
                reply = r;
        ASSERT_TRUE(reply) << "the upload made no reply";
        ASSERT_TRUE(QTest::qWaitFor([&] { return cancelled; }, 60000)) << "the body was never read";
        // Until the reply is gone, whatever it still had queued has run.
        ASSERT_TRUE(QTest::qWaitFor([&] { return !reply; }, 60000)) << "the cancelled reply stays";
        EXPECT_EQ(stream.UsesAfterRelease, 0) << "the stream was used after its upload was cancelled";
        EXPECT_FALSE(answered) << "a cancelled upload reported back";
    }
}

} // namespace
