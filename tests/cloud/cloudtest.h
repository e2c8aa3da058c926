#pragma once
// What the cloud client tests share: the GUI-thread check of callbacks, an
// authentication served by the loopback fake, and event-loop waits.

#include "cloud/authentication.h"
#include "cloud/endpoints.h"
#include "cloud/request.h"
#include "support/cloudfake.h"
#include "support/eventqueue.h"
#include "support/poll.h"

#include <QCoreApplication>
#include <QJsonObject>
#include <QThread>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <atomic>
#include <memory>

namespace hl::test {

// Every callback of the cloud client must run on the GUI thread.
#define HL_EXPECT_GUI_THREAD() EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread())

inline TCloudEndpoints FakeEndpoints(const TCloudFake& fake)
{
    TCloudEndpoints e;
    e.AuthURL = fake.BaseURL() + QStringLiteral("/v1");
    e.TokenURL = fake.BaseURL() + QStringLiteral("/token");
    e.FirestoreURL = fake.BaseURL();
    e.StorageURL = fake.BaseURL();
    return e;
}

// Serves sign-in and token refresh from state: each refresh hands out
// "token<n>" and "refresh<n>" with the given lifetime.
class TFakeTokenService {
public:
    explicit TFakeTokenService(TCloudFake& fake, int expiresIn = 3600, int tokenDelayMs = 0)
        : fState(std::make_shared<TState>())
    {
        fState->ExpiresIn = expiresIn;
        auto state = fState;
        fake.AddHandler([state, tokenDelayMs](const TFakeRequest& r) -> std::optional<TFakeResponse> {
            if (r.Path() == "/v1/accounts:signInWithPassword" || r.Path() == "/v1/accounts:signUp")
                return TFakeResponse::Json(
                    QJsonObject { { QStringLiteral("kind"), QStringLiteral("identitytoolkit#VerifyPasswordResponse") },
                        { QStringLiteral("localId"), QStringLiteral("uid1") },
                        { QStringLiteral("email"), r.Json().toObject().value(QStringLiteral("email")) },
                        { QStringLiteral("idToken"), QStringLiteral("token0") },
                        { QStringLiteral("refreshToken"), QStringLiteral("refresh0") },
                        { QStringLiteral("expiresIn"), QString::number(state->ExpiresIn.load()) } });
            if (r.Path() == "/token") {
                const int n = ++state->Refreshes;
                TFakeResponse a = TFakeResponse::Json(
                    QJsonObject { { QStringLiteral("access_token"), QStringLiteral("token%1").arg(n) },
                        { QStringLiteral("refresh_token"), QStringLiteral("refresh%1").arg(n) },
                        { QStringLiteral("expires_in"), QStringLiteral("3600") } });
                a.DelayMs = tokenDelayMs;
                return a;
            }
            return std::nullopt;
        });
    }
    int Refreshes() const { return fState->Refreshes; }

private:
    struct TState {
        std::atomic<int> ExpiresIn { 3600 };
        std::atomic<int> Refreshes { 0 };
    };
    std::shared_ptr<TState> fState;
};

// A date-time clock the tests move by hand (shared with the client).
struct TTestClock {
    std::shared_ptr<std::atomic<TDateTime>> Now = std::make_shared<std::atomic<TDateTime>>(46100.5); // 2026-03-19 12:00
    TCloudNowFunc Func() const
    {
        auto now = Now;
        return [now] { return now->load(); };
    }
    void AddSeconds(double s) { Now->store(Now->load() + s / 86400.0); }
};

} // namespace hl::test
