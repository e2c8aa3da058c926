#pragma once
// A scripted synchronisation engine for tests of the data module's glue and
// of what the desktop takes from the engine (its cloud configuration).

#include "core/syncengine.h"
#include "core/syncpayload.h"
#include "core/syncreceiverif.h"
#include "core/syncstate.h"

#include <QDateTime>
#include <QList>
#include <QStringList>

#include <memory>

namespace hl::test {

// A synchronisation engine scripted by the test: commands wait in Queue until
// Commit; the sign-in state is set by hand. Without a Configuration the engine
// offers no cloud services (a test gives it one at the loopback cloud fake).
class TFakeEngine : public ISyncEngine {
public:
    static inline const QString kProject = QStringLiteral("horalog-demo");

    TFakeEngine() = default;
    // As the glue makes it: with the account and the database of params.
    explicit TFakeEngine(const TSyncEngineParams& params)
        : Params(params)
        , Account(params.LicIdWithoutPrefix)
        , DBID(params.DatabaseID)
    {
    }

    void SendCommand(const TSyncPayload& cmd) override
    {
        if (ConfirmAtOnce) {
            ++Confirmed;
            if (OnCommitted)
                OnCommitted(cmd.OutboxNo);
            return;
        }
        Queue.append(cmd);
    }
    // Ids "D000001", ... when GivesIds, else none (the glue keeps none).
    QString NewDocumentID() override
    {
        return GivesIds ? QStringLiteral("D%1").arg(++LastId, 6, 10, QLatin1Char('0')) : QString();
    }
    bool CheckFBID(const QString& fbid) const override
    {
        return fbid.isEmpty() || fbid.compare(kProject, Qt::CaseInsensitive) == 0;
    }
    void StartUserLogin(const QString& userEMail, const QString& userPwd, TOnAuthenticated onAuthenticated) override
    {
        Logins << userEMail + QLatin1Char('/') + userPwd;
        State = asPending;
        OnAuth = std::move(onAuthenticated);
    }
    void ChangeOwnPassword(const QString&, TOnSyncOk, TOnSyncFailed) override { }
    void Stop(const TDoStoreSync& doStoreSync) override
    {
        Receiver = nullptr;
        for (int i = 0; i < Queue.size(); ++i)
            doStoreSync(i + 1, Queue[i]);
        Queue.clear();
    }
    void SetReceiver(ISyncReceiver* receiver) override { Receiver = receiver; }
    void SetOnCommitted(TOnSyncCommitted onCommitted) override { OnCommitted = std::move(onCommitted); }
    TAuthState AuthState() const override { return State; }
    QString AuthFailReason() const override { return {}; }
    QString AuthUID() const override { return QStringLiteral("uid-1"); }
    QString AuthEMail() const override
    {
        return Logins.isEmpty() ? QString() : Logins.last().section(QLatin1Char('/'), 0, 0);
    }
    QString UserInfo() const override { return QStringLiteral("Anna"); }
    bool IsStarted() const override { return State == asLoggedIn; }
    QDateTime LastUTCSynch() const override { return Last; }
    void SetLastUTCSynch(const QDateTime& utc) override { Last = utc; }
    QStringList LastUTCSynchIDs() const override { return Ids; }
    void SetLastUTCSynchIDs(const QStringList& ids) override { Ids = ids; }
    QString ProjectID() const override { return kProject; }
    std::shared_ptr<IFirebaseConfiguration> Config() const override { return Configuration; }
    QString LicId() const override { return Account.isEmpty() ? QString() : QStringLiteral("-") + Account; }
    QString DatabaseID() const override { return DBID; }
    int PendingQueueCmd() const override { return static_cast<int>(Queue.size()); }
    int TotalProcessedQueueCmd() const override { return 0; }
    int UpdatedJournals() const override { return 0; }
    int UpdatedExpenses() const override { return 0; }
    int UpdatedPersonel() const override { return 0; }
    int UpdatedCat() const override { return 0; }
    int UpdatedCost() const override { return 0; }
    int UpdatedCostGrp() const override { return 0; }
    int UpdatedPSTime() const override { return 0; }
    int UpdatedControl() const override { return 0; }
    int UpdatedDelayed() const override { return 0; }
    int UpdatedGUI() const override { return 0; }

    // The cloud commits the oldest n commands.
    void Commit(int n)
    {
        for (int i = 0; i < n && !Queue.isEmpty(); ++i) {
            const TSyncPayload p = Queue.takeFirst();
            if (OnCommitted)
                OnCommitted(p.OutboxNo);
        }
    }

    QList<TSyncPayload> Queue;
    // A cloud that commits every command as it comes.
    bool ConfirmAtOnce = false;
    int Confirmed = 0;
    bool GivesIds = false;
    int LastId = 0;
    QStringList Logins;
    TAuthState State = asPending;
    TOnAuthenticated OnAuth;
    TOnSyncCommitted OnCommitted;
    ISyncReceiver* Receiver = nullptr;
    QDateTime Last;
    QStringList Ids;
    // What the glue made the engine with (its state callback among them).
    TSyncEngineParams Params;
    std::shared_ptr<IFirebaseConfiguration> Configuration;
    QString Account;
    QString DBID;
};

// An engine factory for the glue that makes a TFakeEngine and leaves it in
// made; config, when given, is the cloud configuration every engine offers.
inline TSyncEngineFactory FakeEngineFactory(
    TFakeEngine*& made, std::shared_ptr<IFirebaseConfiguration> config = nullptr)
{
    return [&made, config](const TSyncEngineParams& params) -> std::unique_ptr<ISyncEngine> {
        auto e = std::make_unique<TFakeEngine>(params);
        e->Configuration = config;
        made = e.get();
        return e;
    };
}

} // namespace hl::test
