// Two installations of one account, each a whole data module on its own copy
// of one demo database, kept in step through the Firestore and Auth emulators
// by the real engine: local changes on A show in B's file.
#include "synctest.h"

#include "core/datastores.h"
#include "core/db.h"
#include "core/syncglue.h"
#include "crypto/symcrypto.h"
#include "platform/inifile.h"
#include "service/dbcreate.h"
#include "support/fakes.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>

using namespace hl;
using namespace hl::test;

namespace {

class TNoUI : public IDataMainUI {
public:
    std::unique_ptr<IDatabaseWizard> CreateDatabaseWizard() override { return nullptr; }
    void HideLoginWindow() override {}
    void ShowLoginWindow() override {}
};

// One installation: its data module, stores and glue on an existing database.
class TInstallation {
public:
    TInstallation(const QString& folder, const QString& accountKey, const TFixedClock& clock)
        : Ini(folder + QStringLiteral("/Horalog.ini"))
    {
        Ini.WriteString(QStringLiteral("DBSLPath"), folder);
        Ini.WriteString(QStringLiteral("AccountID"), kAccount);
        if (!accountKey.isEmpty())
            Ini.WriteString(QStringLiteral("AccountKey"), accountKey);
        TDataMainDeps d;
        d.Clock = &clock;
        d.Prompt = &Prompt;
        d.UI = &UI;
        d.Service = &Service;
        d.Ini = &Ini;
        d.WindowsUser = QStringLiteral("tester");
        DM = std::make_unique<TDataMain>(d);
        Stores = std::make_unique<TDataStores>(*DM);
        DM->DataMainCreate();
        TSyncGlueDeps deps;
        deps.EngineFactory = [this](const TSyncEngineParams& params) -> std::unique_ptr<ISyncEngine> {
            auto e = std::make_unique<TCloudSynchThread>(params, EmulatorConfiguration(), TestTiming());
            Engine = e.get();
            return e;
        };
        deps.Prompt = &Prompt;
        deps.DelayedUpdateMs = 20;
        deps.CommittedFlushMs = 20;
        Glue = std::make_unique<TSyncGlue>(*DM, *Stores, deps);
    }
    ~TInstallation()
    {
        DM->DataModuleDestroy();
        Glue.reset();
    }

    bool Start()
    {
        Glue->StartCloudSync(kUserMail, kUserPwd);
        return WaitFor([this] { return Glue->IsCloudSynchRunning() && Engine->ListenerConnected(); });
    }
    QString Text(const QString& sql)
    {
        const auto v = DM->Db().scalar(sql);
        return v ? v->toString() : QStringLiteral("<none>");
    }

    TIniFile Ini;
    TScriptedPrompt Prompt;
    TNoUI UI;
    TServiceRunner Service;
    std::unique_ptr<TDataMain> DM;
    std::unique_ptr<TDataStores> Stores;
    std::unique_ptr<TSyncGlue> Glue;
    TCloudSynchThread* Engine = nullptr;
};

struct TChange {
    const char* Name;
    std::function<bool(TDataStores&)> Act;
    QString Sql; // on B
    QString Expected;
};

const QString kMe = QStringLiteral("tester");

class GlueE2ETest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HL_REQUIRE_EMULATOR(TFirestoreEmulator::Shared());
        HL_REQUIRE_EMULATOR(TAuthEmulator::Shared());
        EmulatorConfiguration()->Auth()->SignUpWithEmailAndPasswordSynchronous(kUserMail, kUserPwd);
        ASSERT_TRUE(dir.isValid());
        // One demo database, copied; B gets its own installation id at its first start.
        QDir().mkpath(Folder("A"));
        QDir().mkpath(Folder("B"));
        InstallDatabaseFile(Folder("A") + QStringLiteral("/Horalog.sdb"), true, clock);
        ASSERT_TRUE(QFile::copy(Folder("A") + QStringLiteral("/Horalog.sdb"), Folder("B") + QStringLiteral("/Horalog.sdb")));
        TDatabase b;
        b.open(Folder("B") + QStringLiteral("/Horalog.sdb"));
        b.exec(QStringLiteral("DELETE FROM Control WHERE CtrlName = 'SystemID'"));
    }
    QString Folder(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // The documents of the account as the emulator's REST API lists them.
    static QByteArray RestListing()
    {
        QNetworkAccessManager nam;
        QNetworkRequest req(QUrl(TFirestoreEmulator::Shared().BaseURL()
                                 + QStringLiteral("/v1/projects/%1/databases/(default)/documents/licenses/-%2/syncs?pageSize=300")
                                       .arg(TFirestoreEmulator::Shared().ProjectID(), kAccount)));
        req.setRawHeader("Authorization", "Bearer owner");
        QNetworkReply* reply = nam.get(req);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        reply->deleteLater();
        return reply->readAll();
    }

    QTemporaryDir dir;
    TFixedClock clock{QDateTime(QDate(2026, 3, 18), QTime(9, 0))};
};

TEST_F(GlueE2ETest, LocalChangesOfAShowInBsFileAndNoTextLeavesUnencrypted)
{
    TSymmetricCrypto keys;
    keys.GenerateAESKeyAndIV(256);
    TInstallation a(Folder("A"), keys.KeyAndIV(), clock);
    TInstallation b(Folder("B"), keys.KeyAndIV(), clock);
    ASSERT_NE(a.DM->SystemID, b.DM->SystemID);
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());

    const int pers = a.Stores->Master().PersIdTab().at(1);
    const int day = clock.Today();
    const TChange changes[] = {
        {"category written",
         [](TDataStores& s) {
             return s.Master().InsertOrUpdateCat(QStringLiteral("E2ECAT"), QStringLiteral("Travelling"),
                                                 QStringLiteral("TRV"), 77, kMe, uaCloudSynch);
         },
         QStringLiteral("SELECT CatText FROM Cat WHERE SyncID = 'E2ECAT'"), QStringLiteral("Travelling")},
        {"person written",
         [](TDataStores& s) {
             return s.Master().InsertOrUpdatePersonel(QStringLiteral("E2EPERS"), QStringLiteral("Jana"),
                                                      QStringLiteral("Novakova"), QStringLiteral("7"), {}, {}, 0,
                                                      1.25, 0, 77, kMe, uaCloudSynch);
         },
         QStringLiteral("SELECT FirstName || SaldoTime FROM Pers WHERE SyncID = 'E2EPERS'"),
         QStringLiteral("Jana300000")},
        {"cost centre at the root written",
         [](TDataStores& s) {
             return s.Master().InsertOrUpdateCost(QStringLiteral("E2ECOST"), QStringLiteral("Rootlevel cost"), 0, 0,
                                                  77, 0, {}, kMe, true, false, uaCloudSynch);
         },
         QStringLiteral("SELECT GroupID FROM Cost WHERE SyncID = 'E2ECOST'"), QStringLiteral("0")},
        {"journal entry written",
         [pers, day](TDataStores& s) {
             return s.Journal().InsertInJournal(pers, 77, day, 30000, 40000, QStringLiteral("Confidential entry"),
                                                kMe, 77, uaCloudSynch);
         },
         QStringLiteral("SELECT count(*) FROM Journal WHERE Text = 'Confidential entry' AND CostId = 77"),
         QStringLiteral("1")},
        {"journal entry deleted",
         [pers, day](TDataStores& s) { return s.Journal().DeleteFromJournal(pers, day, 30000, kMe, uaCloudSynch); },
         QStringLiteral("SELECT count(*) FROM Journal WHERE Text = 'Confidential entry'"), QStringLiteral("0")},
        {"category deleted",
         [](TDataStores& s) { return s.Master().DeleteCat(QStringLiteral("E2ECAT"), kMe, uaCloudSynch); },
         QStringLiteral("SELECT count(*) FROM Cat WHERE SyncID = 'E2ECAT'"), QStringLiteral("0")},
        {"cost centre deleted", [](TDataStores& s) { return s.Master().DeleteCost(77, kMe, uaCloudSynch); },
         QStringLiteral("SELECT count(*) FROM Cost WHERE SyncID = 'E2ECOST'"), QStringLiteral("0")},
        {"person deleted",
         [](TDataStores& s) { return s.Master().DeletePersonel(QStringLiteral("E2EPERS"), kMe, uaCloudSynch); },
         QStringLiteral("SELECT count(*) FROM Pers WHERE SyncID = 'E2EPERS'"), QStringLiteral("0")},
    };
    for (const TChange& c : changes) {
        SCOPED_TRACE(c.Name);
        ASSERT_TRUE(c.Act(*a.Stores));
        EXPECT_TRUE(WaitFor([&] { return b.Text(c.Sql) == c.Expected; })) << b.Text(c.Sql).toStdString();
    }
    // Every change committed: A's outbox empties.
    EXPECT_TRUE(WaitFor([&] { return a.Text(QStringLiteral("SELECT count(*) FROM Sync")) == QLatin1String("0"); }));

    const QByteArray listing = RestListing();
    ASSERT_TRUE(listing.contains("documents")) << listing.left(500).toStdString();
    for (const char* text : {"Travelling", "Novakova", "Rootlevel cost", "Confidential entry"})
        EXPECT_FALSE(listing.contains(text)) << text;
}

} // namespace
