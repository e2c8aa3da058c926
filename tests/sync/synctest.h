#pragma once
// What the engine tests share: a receiver that records every received change,
// engines against the emulators or the loopback fake, and event-loop waits.

#include "cloud/authentication.h"
#include "cloud/configuration.h"
#include "support/cloudfake.h"
#include "support/emulators.h"
#include "sync/cloudsynch.h"

#include <QCoreApplication>
#include <QThread>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace hl::test {

inline constexpr int kSyncWaitMs = 30000;

inline bool WaitFor(const std::function<bool()>& done, int timeoutMs = kSyncWaitMs)
{
    return QTest::qWaitFor(done, timeoutMs);
}

// One received change: the handler with its arguments before Origin (and
// CatSID for the journal), the Origin and the action.
struct TReceived {
    QString Call;
    QString Origin;
    TDBUpdateAction Action = uaNone;
};

class TRecordingReceiver : public ISyncReceiver {
public:
    QList<TReceived> Calls;
    bool Result = true;

    bool OnInsertInJournal(const QString& persSID, const QString& costSID, int actDate, int startTime, int endTime,
        const QString& remText, const QString& origin, const QString& catSID, TDBUpdateAction action) override;
    bool OnDeleteFromJournal(
        const QString& persSID, int actDate, int startTime, const QString& origin, TDBUpdateAction action) override;
    bool OnInsertOrUpdateExpense(const QString& persSID, const QString& costSID, int actDate, int typ, int belegNo,
        const QString& remText, int amount, int param1, int param2, double param3, const QString& param4,
        const QString& origin, TDBUpdateAction action) override;
    bool OnDeleteExpense(const QString& persSID, const QString& costSID, int actDate, int typ, int belegNo,
        const QString& origin, TDBUpdateAction action) override;
    bool OnInsertOrUpdatePersonel(const QString& persSID, const QString& firstName, const QString& lastName,
        const QString& id, const QString& address1, const QString& address2, int saldoDate, int saldoTime, int style,
        int persID, const QString& origin, TDBUpdateAction action) override;
    bool OnDeletePersonel(const QString& persSID, const QString& origin, TDBUpdateAction action) override;
    bool OnInsertOrUpdateCat(const QString& catSID, const QString& catText, const QString& shortText, int catId,
        const QString& origin, TDBUpdateAction action) override;
    bool OnDeleteCat(const QString& catSID, const QString& origin, TDBUpdateAction action) override;
    bool OnInsertOrUpdateCost(const QString& costSID, const QString& cGroupSID, const QString& costName, int color,
        int attribut, int costId, const QString& groupPath, const QString& address, const QString& origin,
        TDBUpdateAction action) override;
    bool OnDeleteCost(const QString& costSID, const QString& origin, TDBUpdateAction action) override;
    bool OnInsertOrUpdateCostGroup(const QString& cGroupSID, const QString& groupName, const QString& cGroupParentSID,
        const QString& groupPath, int groupId, const QString& origin, TDBUpdateAction action) override;
    bool OnDeleteCostGroup(
        const QString& cGroupSID, const QString& groupName, const QString& origin, TDBUpdateAction action) override;
    bool OnExchangeCatIds(const QString& catSID, const QString& swapSID, int catId, int swapId, const QString& origin,
        TDBUpdateAction action) override;
    bool OnExchangePersIds(const QString& persSID, const QString& swapSID, int persId, int swapId,
        const QString& origin, TDBUpdateAction action) override;
    bool OnInsertOrUpdatePTime(
        const QString& persSID, const std::array<int, 7>& days, const QString& origin, TDBUpdateAction action) override;
    bool OnDeletePTime(const QString& persSID, const QString& origin, TDBUpdateAction action) override;
    bool OnInsertUpdateDeleteSTime(
        const QString& persSID, int actDate, int day, const QString& origin, TDBUpdateAction action) override;
    bool OnUpdateControl(const QString& ctrlName, const QString& userName, const QString& ctrlValue,
        const QString& origin, TDBUpdateAction action) override;

    QStringList CallTexts() const;

private:
    bool Record(const QString& call, const QString& origin, TDBUpdateAction action);
};

// What an engine reported through its callbacks.
struct TEngineLog {
    QList<QPair<TSyncOpCategory, QString>> Errors;
    QList<TSyncState> States;
    QList<std::int64_t> Committed;

    TSyncEngineParams Params(const QString& account, const QString& dbID, const QString& systemID);
    QStringList ErrorTexts() const;
};

// The account, database and user every engine test shares.
inline const QString kAccount = QStringLiteral("acc1");
inline const QString kDBID = QStringLiteral("DB-1");
inline const QString kUserMail = QStringLiteral("sync@example.com");
inline const QString kUserPwd = QStringLiteral("secret12");

// Configuration of the emulators (Auth and Firestore), or of the fake.
IFirebaseConfigurationPtr EmulatorConfiguration();
IFirebaseConfigurationPtr FakeConfiguration(const TCloudFake& fake);
// Fast timing for tests.
TCloudSynchTiming TestTiming(int subscribeMarginMs = 60000);

// Fake answers: sign-in, a listen channel that connects and stays silent,
// and commits from the given handler (success when it returns nothing).
void ServeSignInAndListen(TCloudFake& fake);
TFakeResponse CommitSuccess();

} // namespace hl::test
