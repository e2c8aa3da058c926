#pragma once
// One installation for the end-to-end tests: a data module with its stores
// and synchronisation glue on an existing database, its engine against the
// emulators.

#include "synctest.h"

#include "core/db.h"
#include "core/syncengine.h"
#include "core/syncglue.h"
#include "service/dbcreate.h"
#include "support/programstart.h"

#include <QDir>
#include <QFile>

#include <memory>
#include <string>

namespace hl::test {

// One installation: its data module, stores and glue on an existing database.
class TInstallation : public TProgramStart {
public:
    // config: the cloud the engine works on; the emulators when none.
    TInstallation(const QString& folder, const QString& accountKey, const TFixedClock& clock,
        IFirebaseConfigurationPtr config = nullptr)
        : TProgramStart(folder + QStringLiteral("/Horalog.ini"), folder, clock, IniValues(accountKey))
    {
        TSyncGlueDeps deps;
        deps.EngineFactory = [this, config](const TSyncEngineParams& params) -> std::unique_ptr<ISyncEngine> {
            auto e = std::make_unique<TCloudSynchThread>(params, config ? config : EmulatorConfiguration(), Timing);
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
    // Nothing left to send: no command unconfirmed, none queued.
    bool Settled()
    {
        return Text(QStringLiteral("SELECT count(*) FROM Sync")).toInt() == 0 && Engine->PendingQueueCmd() == 0;
    }
    // What an installation that has not settled still holds.
    std::string State(const char* name)
    {
        const auto waiting
            = DM->Db().scalar(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = 'Synch.Waiting'"));
        return QStringLiteral("%1: %2 in Sync, %3 queued, %4 waiting for their record, %5\n")
            .arg(QLatin1String(name), Text(QStringLiteral("SELECT count(*) FROM Sync")))
            .arg(Engine->PendingQueueCmd())
            .arg(waiting ? HeldChangesFromText(waiting->toString()).size() : 0)
            .arg(Engine->ListenerConnected() ? QStringLiteral("connected") : QStringLiteral("not connected"))
            .toStdString();
    }

    std::unique_ptr<TSyncGlue> Glue;
    TCloudSynchThread* Engine = nullptr;
    // The engine's timing, read when the engine is made (at the start).
    TCloudSynchTiming Timing = TestTiming();

private:
    static QList<QPair<QString, QString>> IniValues(const QString& accountKey)
    {
        QList<QPair<QString, QString>> values { { QStringLiteral("AccountID"), kAccount } };
        if (!accountKey.isEmpty())
            values.append({ QStringLiteral("AccountKey"), accountKey });
        return values;
    }
};

// Installations' folders with one demo database, copied; every one but the
// first gets its own installation id at its first start.
inline bool PrepareFolders(const QStringList& folders, const TFixedClock& clock)
{
    for (const QString& f : folders)
        QDir().mkpath(f);
    const QString first = folders.first() + QStringLiteral("/Horalog.sdb");
    InstallDatabaseFile(first, true, clock);
    for (const QString& f : folders.mid(1)) {
        if (!QFile::copy(first, f + QStringLiteral("/Horalog.sdb")))
            return false;
        TDatabase db;
        db.open(f + QStringLiteral("/Horalog.sdb"));
        db.exec(QStringLiteral("DELETE FROM Control WHERE CtrlName = 'SystemID'"));
    }
    return true;
}

// Two installations' folders A and B with one demo database, copied; B gets
// its own installation id at its first start.
inline bool PrepareTwoFolders(const QString& a, const QString& b, const TFixedClock& clock)
{
    return PrepareFolders({ a, b }, clock);
}

} // namespace hl::test
