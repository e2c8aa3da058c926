// A change whose document id another member's document took goes out under a
// new id, and that id is in its outbox row before it goes: killed after the
// commit and before the row left, the next start sends the change under the
// id it was committed with, finds it written, and commits it no second time.
#include "receiving.h"

#include <QJsonArray>
#include <QJsonObject>

#include <mutex>

using namespace hl;
using namespace hl::test;

namespace {

const QString kFixedTime = QStringLiteral("2026-01-01T00:00:00.000001Z");

// The account's sync documents as the service keeps them: a commit creates
// its documents, refused whole when one of them exists; a read returns one.
// Squat makes another member write at the id of the next commit's first
// document just before that commit arrives.
class TDocumentCloud {
public:
    explicit TDocumentCloud(TCloudFake& fake)
    {
        fake.AddHandler([this](const TFakeRequest& r) { return Answer(r); });
    }

    void Squat()
    {
        std::lock_guard lock(fLock);
        fSquat = true;
    }
    // The authors ("Created") of the stored documents, by id.
    QMap<QString, QString> Authors() const
    {
        std::lock_guard lock(fLock);
        QMap<QString, QString> authors;
        for (auto it = fDocs.begin(); it != fDocs.end(); ++it)
            authors.insert(it.key(), it->value("fields")["Created"]["stringValue"].toString());
        return authors;
    }

private:
    static QString Id(const QString& name) { return name.section(u'/', -1); }

    std::optional<TFakeResponse> Answer(const TFakeRequest& r)
    {
        std::lock_guard lock(fLock);
        if (r.Method == "GET" && r.Path().contains("/documents/licenses/")) {
            const auto doc = fDocs.constFind(Id(QString::fromUtf8(r.Path())));
            if (doc == fDocs.constEnd())
                return TFakeResponse::Error(404, QStringLiteral("Document not found"));
            return TFakeResponse::Json(*doc);
        }
        if (!r.Path().endsWith(":commit"))
            return std::nullopt;
        const QJsonArray writes = r.Json()["writes"].toArray();
        if (fSquat && !writes.isEmpty()) {
            fSquat = false;
            QJsonObject planted = writes.first()["update"].toObject();
            QJsonObject fields = planted["fields"].toObject();
            fields["Created"] = QJsonObject { { "stringValue", "uid-other" } };
            fields["Instance"] = QJsonObject { { "stringValue", "SYS-OTHER" } };
            planted["fields"] = fields;
            Store(planted);
        }
        for (const QJsonValue& w : writes)
            if (fDocs.contains(Id(w["update"]["name"].toString())))
                return TFakeResponse::Error(409, QStringLiteral("Document already exists"));
        for (const QJsonValue& w : writes)
            Store(w["update"].toObject());
        return CommitSuccess();
    }
    void Store(QJsonObject doc)
    {
        QJsonObject fields = doc["fields"].toObject();
        fields["Updated"] = QJsonObject { { "timestampValue", kFixedTime } };
        doc["fields"] = fields;
        doc["createTime"] = kFixedTime;
        doc["updateTime"] = kFixedTime;
        fDocs.insert(Id(doc["name"].toString()), doc);
    }

    mutable std::mutex fLock;
    QMap<QString, QJsonObject> fDocs;
    bool fSquat = false;
};

// One installation's glue whose engine writes to the fake. Committed rows
// leave the outbox after flushMs.
class TSendingInstallation : public TFakeCloudInstallation {
public:
    TSendingInstallation(TDataMain& dm, TDataStores& stores, const TCloudFake& fake, int flushMs)
        : TFakeCloudInstallation(dm, stores, fake, Flushing(flushMs))
    {
    }
    ~TSendingInstallation() { Glue->StopAndStoreUnsent(); }

    bool Connected() const
    {
        return WaitFor([this] { return Engine && Engine->ListenerConnected(); });
    }

private:
    static TSyncGlueDeps Flushing(int flushMs)
    {
        TSyncGlueDeps deps;
        deps.CommittedFlushMs = flushMs;
        return deps;
    }
};

class RenewedIdKillTest : public TKillFixture<::testing::Test> {
protected:
    void SetUp() override
    {
        TKillFixture::SetUp();
        // Asked before the fixture's silent channel: these engines write.
        ServeSignInAndListen(fake, true);
    }

    TDocumentCloud cloud { fake };
};

} // namespace

TEST_F(RenewedIdKillTest, AChangeCommittedUnderItsNewIdIsNotCommittedAgainAfterAKill)
{
    // Rows the cloud committed stay in the outbox, as a kill before their
    // removal leaves them.
    auto first = std::make_unique<TSendingInstallation>(demo.DM(), demo.Stores(), fake, 3600 * 1000);
    ASSERT_TRUE(first->Connected());
    cloud.Squat();
    const int cost = demo.DM()
                         .Db()
                         .scalar(QStringLiteral("SELECT MIN(CostId) FROM Cost WHERE COALESCE(SyncID, '') <> ''"))
                         ->toInt();
    ASSERT_TRUE(demo.Stores().Journal().InsertInJournal(
        1, cost, kDay, kStart, kStart + 20000, QStringLiteral("mine"), kMail, -1, uaCloudSynch));
    const QString firstId = first->OutboxDocIDs().value(0);
    ASSERT_TRUE(WaitFor([&] { return cloud.Authors().size() == 2; }));
    const QMap<QString, QString> authors = cloud.Authors();
    EXPECT_EQ(authors.value(firstId), QStringLiteral("uid-other"));
    const QString committedId = authors.key(kSignedInUID);
    ASSERT_NE(committedId, firstId);
    // The row holds the id the change was committed under.
    EXPECT_EQ(first->OutboxDocIDs(), QStringList { committedId });

    const QString folder = KilledFolder();
    first.reset();
    TRestartedInstallation restarted(folder, demo.Clock);
    TSendingInstallation second(restarted.DM(), restarted.Stores(), fake, 20);
    ASSERT_TRUE(second.Connected());
    ASSERT_TRUE(WaitFor([&] { return second.OutboxDocIDs().isEmpty(); }));
    // The change exists once, beside the other member's document.
    EXPECT_EQ(cloud.Authors(), (QMap<QString, QString> { { firstId, "uid-other" }, { committedId, kSignedInUID } }));
}
