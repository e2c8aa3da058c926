#pragma once
// One installation's glue and engine on a database, for the receive tests:
// the engine never signs in, documents are handed to it as its listener
// would, its commands stay queued, and the database can be copied as a kill
// leaves it.
#include "synctest.h"

#include "cloud/firestoredatabase.h"
#include "cloud/helpers.h"
#include "core/datastores.h"
#include "core/db.h"
#include "core/restart_fixture.h"
#include "core/syncglue.h"
#include "core/syncstore.h"
#include "crypto/symcrypto.h"
#include "support/demodb.h"
#include "sync/synccmd.h"
#include "sync/syncdoc.h"

#include <QDir>

namespace hl::test {

inline const QString kMail = QStringLiteral("anna@example.org");
inline constexpr int kDay = 46100;
inline constexpr int kStart = 100000;

// A document id of the length the service gives (encrypted texts need one).
inline QString Doc(const char* name) { return QString::fromLatin1(name).leftJustified(24, QLatin1Char('0')); }

// The user the fake signs in.
inline const QString kSignedInUID = QStringLiteral("uid1");

// One installation's glue on a database, started for kMail, its engine
// talking to the fake; deps: the glue's other parts.
class TFakeCloudInstallation {
public:
    TFakeCloudInstallation(TDataMain& dm, TDataStores& stores, const TCloudFake& fake, TSyncGlueDeps deps = {})
        : fDM(dm)
    {
        deps.EngineFactory = [this, &fake](const TSyncEngineParams& params) -> std::unique_ptr<ISyncEngine> {
            auto e = std::make_unique<TCloudSynchThread>(params, FakeConfiguration(fake), TestTiming());
            Engine = e.get();
            return e;
        };
        Glue = std::make_unique<TSyncGlue>(dm, stores, deps);
        Glue->StartCloudSync(kMail, QStringLiteral("pw"));
    }

    // The document ids of the commands in the outbox, in its order.
    QStringList OutboxDocIDs() const
    {
        QStringList ids;
        for (const TStoredSync& row : TSyncTable(fDM.Db()).LoadSyncs())
            ids << row.Cmd.DocID;
        return ids;
    }

    std::unique_ptr<TSyncGlue> Glue;
    TCloudSynchThread* Engine = nullptr;

protected:
    TDataMain& fDM;
};

// One installation's glue with an engine whose listener never connects:
// documents are handed to it as its listener would, and its commands stay
// queued. It is signed in, so that it knows its own documents.
class TReceivingInstallation : public TFakeCloudInstallation {
public:
    TReceivingInstallation(TDataMain& dm, TDataStores& stores, const TCloudFake& fake)
        : TFakeCloudInstallation(dm, stores, fake)
    {
        EXPECT_TRUE(WaitFor([this] { return Engine && Engine->AuthState() != asPending; }));
    }

    // A sync document of an installation (this one when own) for the entry
    // at kStart, committed the given seconds after base.
    IFirestoreDocumentPtr Entry(const QString& docID, bool own, const QString& text, double seconds) const
    {
        return Document(docID, own,
            SyncCmd::DoJournal({ .PersSID = PersSID(),
                .CostSID = CostSID(),
                .ActDate = kDay,
                .StartTime = kStart,
                .EndTime = kStart + 10000,
                .Text = text }),
            seconds);
    }
    // A sync document of any change.
    IFirestoreDocumentPtr Document(const QString& docID, bool own, const TSyncPayload& change, double seconds) const
    {
        TFirestoreDatabase cloud(QStringLiteral("p"), nullptr, QStringLiteral("(default)"), QStringLiteral("http://x"));
        const TSyncIdentity sender { LicPathElement(QStringLiteral("acc-1")), fDM.DBID,
            own ? kSignedInUID : QStringLiteral("uid-other"), own ? fDM.SystemID : QStringLiteral("SYS-OTHER") };
        auto cmd = TSyncCmd::FromPayload(change, sender, cloud, docID);
        TSyncDoc& d = cmd->SyncDoc();
        // Written as the engine reads: with the account's key when one is in use.
        d.SetCrypto(TSymmetricCrypto::IsCryptoUsed() ? &TSymmetricCrypto::GetSingleton() : nullptr);
        d.Updated = Base() + seconds / 86400.0;
        return d.SaveObjectToDocument({ omSupressSaveDefVal });
    }
    // A document handed in as its listener would, as the last one before a
    // consistent snapshot of its own time.
    void Receive(const IFirestoreDocumentPtr& doc)
    {
        Engine->OnChangedDocument(doc);
        Engine->OnSnapshot(doc->GetTimeStampValue(QStringLiteral("Updated"), tzUTC));
    }
    // The document id of the n-th command in the outbox.
    QString OwnDocID(int n) const { return OutboxDocIDs().value(n); }

    QString PersSID() const { return Text("SELECT SyncID FROM Pers WHERE PersID = 1"); }
    QString CostSID() const
    {
        return Text("SELECT SyncID FROM Cost WHERE CostId = (SELECT MIN(CostId) FROM Cost "
                    "WHERE COALESCE(SyncID, '') <> '')");
    }
    QString Text(const char* sql) const
    {
        const auto v = fDM.Db().scalar(QString::fromLatin1(sql));
        return v ? v->toString() : QStringLiteral("<none>");
    }
    QString EntryText() const
    {
        const auto v = fDM.Db().scalar(
            QStringLiteral("SELECT Text FROM Journal WHERE ActDate = ? AND StartTime = ? AND PersId = 1"),
            { kDay, kStart });
        return v ? v->toString() : QStringLiteral("<none>");
    }
    bool MakeLocalEntry(const QString& text, TDataStores& stores) const
    {
        const int cost
            = fDM.Db().scalar(QStringLiteral("SELECT MIN(CostId) FROM Cost WHERE COALESCE(SyncID, '') <> ''"))->toInt();
        return stores.Journal().InsertInJournal(1, cost, kDay, kStart, kStart + 20000, text, kMail, -1, uaCloudSynch);
    }

    static TDateTime Base()
    {
        static const TDateTime base = TFirebaseHelpers::NowLocal();
        return base;
    }
};

// The demo database of one installation with the cloud fake, and the copy of
// its database as a kill leaves it.
template <typename Base> class TKillFixture : public Base {
protected:
    void SetUp() override
    {
        demo.Ini().WriteString(QStringLiteral("AccountID"), QStringLiteral("acc-1"));
        ServeSignInAndListen(fake, false);
    }
    void TearDown() override { fake.CloseHeld(); }
    // The database as it is now, in a folder of its own.
    QString KilledFolder()
    {
        const QString folder = copies.filePath(QStringLiteral("killed"));
        QDir().mkpath(folder);
        demo.DM().Db().exec(QStringLiteral("VACUUM INTO ?"), { folder + QStringLiteral("/Horalog.sdb") });
        return folder;
    }

    TCloudFake fake;
    TDemoData demo;
    QTemporaryDir copies;
};

} // namespace hl::test
