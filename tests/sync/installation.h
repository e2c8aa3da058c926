#pragma once
// One installation for the end-to-end tests: a data module with its stores
// and synchronisation glue on an existing database, its engine against the
// emulators.

#include "synctest.h"

#include "core/datastores.h"
#include "core/db.h"
#include "core/syncengine.h"
#include "core/syncglue.h"
#include "platform/inifile.h"
#include "service/dbcreate.h"
#include "support/fakes.h"

#include <QDir>
#include <QFile>

#include <memory>

namespace hl::test {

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

    bool Start(const QString& pwd = kUserPwd)
    {
        Glue->StartCloudSync(kUserMail, pwd);
        if (pwd != kUserPwd)
            return WaitFor([this] { return Engine->AuthState() == asFailed; });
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

// Two installations' folders A and B with one demo database, copied; B gets
// its own installation id at its first start.
inline bool PrepareTwoFolders(const QString& a, const QString& b, const TFixedClock& clock)
{
    QDir().mkpath(a);
    QDir().mkpath(b);
    InstallDatabaseFile(a + QStringLiteral("/Horalog.sdb"), true, clock);
    if (!QFile::copy(a + QStringLiteral("/Horalog.sdb"), b + QStringLiteral("/Horalog.sdb")))
        return false;
    TDatabase db;
    db.open(b + QStringLiteral("/Horalog.sdb"));
    db.exec(QStringLiteral("DELETE FROM Control WHERE CtrlName = 'SystemID'"));
    return true;
}

} // namespace hl::test
