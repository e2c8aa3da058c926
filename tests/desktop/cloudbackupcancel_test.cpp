// Closing the cloud backup dialog while the archive is uploaded: the upload
// is aborted (the server sees its connection closed) and the backup's
// document does not stay behind to be offered for a restore.

#include "cloud/firestoredatabase.h"
#include "cloud/storage.h"
#include "core/datamain.h"
#include "core/dbcloudbackup.h"
#include "desktop/dialogs/dbinhlcloud.h"
#include "support/cloudfake.h"
#include "support/demodb.h"
#include "sync/backupdoc.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QPushButton>
#include <QSet>
#include <QTest>
#include <QUrl>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    const QString kBucket = QStringLiteral("horalog-test.appspot.com");
    const QString kLic = QStringLiteral("-acc1");

    // The documents the fake holds: a commit or a PATCH writes one, a DELETE
    // removes it.
    // The fake serves each connection on its own, so the order the writes
    // were handled in is kept here, not taken from the order they came in.
    struct TDocStore {
        QMutex Lock;
        QSet<QString> Docs;
        int Patches = 0;
        bool DeletedLast = false;

        std::optional<TFakeResponse> Answer(const TFakeRequest& r)
        {
            const QString path = QUrl::fromPercentEncoding(r.Path());
            const bool commit = r.Method == "POST" && path.endsWith(QStringLiteral("/documents:commit"));
            if (!commit && !path.contains(QStringLiteral("/documents/")))
                return std::nullopt;
            const QString name = path.mid(path.indexOf(QStringLiteral("projects/")));
            QMutexLocker lock(&Lock);
            if (commit) {
                // The backup's document, created with the service's time.
                for (const QJsonValue& w : r.Json()[QStringLiteral("writes")].toArray())
                    Docs.insert(w[QStringLiteral("update")][QStringLiteral("name")].toString());
                ++Patches;
                DeletedLast = false;
                const QString time = QStringLiteral("2026-03-18T09:00:00.000000Z");
                return TFakeResponse::Json(QJsonObject { { "commitTime", time },
                    { "writeResults",
                        QJsonArray { QJsonObject { { "updateTime", time },
                            { "transformResults", QJsonArray { QJsonObject { { "timestampValue", time } } } } } } } });
            }
            if (r.Method == "DELETE") {
                Docs.remove(name);
                DeletedLast = true;
                return TFakeResponse::Json(QJsonObject());
            }
            if (r.Method != "PATCH")
                return std::nullopt;
            Docs.insert(name);
            ++Patches;
            DeletedLast = false;
            QJsonObject doc = r.Json().toObject();
            doc.insert(QStringLiteral("name"), name);
            doc.insert(QStringLiteral("createTime"), QStringLiteral("2026-03-18T09:00:00.000000Z"));
            doc.insert(QStringLiteral("updateTime"), QStringLiteral("2026-03-18T09:00:00.000000Z"));
            return TFakeResponse::Json(doc);
        }
        int Count()
        {
            QMutexLocker lock(&Lock);
            return static_cast<int>(Docs.size());
        }
        // Both writes of the document (the backup's and its size) are
        // handled, and a delete after the last of them.
        bool Settled()
        {
            QMutexLocker lock(&Lock);
            return Patches == 2 && DeletedLast;
        }
    };

    TEST(CloudBackupCancel, ClosingDuringTheUploadAbortsItAndLeavesNoDocument)
    {
        TDemoData demo;
        TCloudFake fake;
        auto docs = std::make_shared<TDocStore>();
        fake.AddHandler([docs](const TFakeRequest& r) { return docs->Answer(r); });
        // The archive's upload gets an answer that never ends.
        fake.AddHandler([](const TFakeRequest& r) -> std::optional<TFakeResponse> {
            if (r.Method == "POST" && r.Path().contains("/o"))
                return TFakeResponse::Chunked({ QByteArray("{") }, true);
            return std::nullopt;
        });

        TDBBackupContext c;
        c.Firestore = std::make_shared<TFirestoreDatabase>(
            QStringLiteral("p"), nullptr, QStringLiteral("(default)"), fake.BaseURL());
        c.Storage = TFirebaseStorage::Create(kBucket, nullptr, fake.BaseURL());
        c.LicPathElement = kLic;
        c.SystemID = demo.DM().SystemID;
        c.DBID = demo.DM().DBID;
        c.SystemName = QStringLiteral("PC");
        auto transfer = std::make_unique<TDBBackupTransfer>(c);
        auto backup = std::make_unique<TDBCloudBackup>(demo.DM(), *transfer);

        TDBInHLCloudDeps deps;
        deps.CreateAndUploadDBBackup
            = [b = backup.get()](TOnDBCloudBackup done) { b->CreateAndUploadDBBackup(std::move(done)); };
        deps.CancelBackup = [t = transfer.get()] { t->CancelBackup(); };
        deps.Prompt = &demo.Prompt;
        auto dialog = std::make_unique<TfrmDBInHLCloud>(std::move(deps));
        dialog->show();
        auto* create = dialog->findChild<QPushButton*>(QStringLiteral("btnCreateDBBackup"));
        ASSERT_NE(create, nullptr);
        QTest::mouseClick(create, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&fake] { return fake.HeldOpenCount() == 1; }, 30000))
            << "the upload never started";
        ASSERT_EQ(docs->Count(), 1);

        // Closed as the user closes it; the engine's objects go with it.
        dialog->reject();
        dialog.reset();
        backup.reset();
        transfer.reset();
        EXPECT_TRUE(QTest::qWaitFor([&fake] { return fake.HeldOpenCount() == 0; }, 30000))
            << "the upload's connection is still open";
        EXPECT_TRUE(QTest::qWaitFor([&docs] { return docs->Settled(); }, 30000));
        EXPECT_EQ(docs->Count(), 0) << "the backup document stayed";
    }

} // namespace
} // namespace hl::test
