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

// One received change: its text (CallText), the Origin and the action.
struct TReceived {
    QString Call;
    QString Origin;
    TDBUpdateAction Action = uaNone;
};

// A received change as the tests compare it: a name for its operation and
// its fields joined by '|'.
QString CallText(const TSyncChange& change);

class TRecordingReceiver : public ISyncReceiver {
public:
    QList<TReceived> Calls;
    bool Result = true;

    bool OnReceived(const TSyncChange& change, const QString& origin, TDBUpdateAction action) override;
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

// Fake answers: sign-in as "uid1", and a listen channel that stays silent
// after confirming the target (or without: the engine then never writes).
void ServeSignInAndListen(TCloudFake& fake, bool confirm = true);
TFakeResponse CommitSuccess();

} // namespace hl::test
