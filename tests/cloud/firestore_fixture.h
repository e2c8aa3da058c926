#pragma once
// What the document-client tests share: a client against the Firestore
// emulator (started once per executable, emptied per test) or against the
// loopback fake, and collectors of the asynchronous callbacks.

#include "cloud/firestoredatabase.h"
#include "support/cloudfake.h"
#include "support/emulators.h"

#include <QCoreApplication>
#include <QThread>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace hl::test {

#define HL_EXPECT_ON_GUI_THREAD() EXPECT_EQ(QThread::currentThread(), QCoreApplication::instance()->thread())

// Generous: an emulator on a loaded machine answers slowly, and a wait that
// succeeds returns at once anyway.
inline constexpr int kEmulatorWaitMs = 30000;

inline bool WaitUntil(const std::function<bool()>& done, int timeoutMs = kEmulatorWaitMs)
{
    return QTest::qWaitFor(done, timeoutMs);
}

// Listener time constants for tests: milliseconds instead of a minute.
inline TFSListenerTiming FastListenerTiming(int pollRoundMs = 1500, int pauseMs = 100)
{
    TFSListenerTiming t;
    t.PollRoundMs = pollRoundMs;
    t.PauseMs = pauseMs;
    t.StopStepMs = 2;
    return t;
}

// Callbacks of the asynchronous calls, each checked to run on the GUI thread.
struct TFSCollector {
    QStringList Ids;
    QStringList Errors;
    QList<IFirestoreDocumentsPtr> DocLists;
    QList<IFirestoreDocumentPtr> Docs;
    int Calls = 0;

    TOnDocuments OnDocs()
    {
        return [this](const QString& id, IFirestoreDocumentsPtr docs) {
            HL_EXPECT_ON_GUI_THREAD();
            Ids << id;
            DocLists << docs;
            ++Calls;
        };
    }
    TOnDocument OnDoc()
    {
        return [this](const QString& id, IFirestoreDocumentPtr doc) {
            HL_EXPECT_ON_GUI_THREAD();
            Ids << id;
            Docs << doc;
            ++Calls;
        };
    }
    TOnRequestError OnError()
    {
        return [this](const QString& id, const QString& msg) {
            HL_EXPECT_ON_GUI_THREAD();
            Ids << id;
            Errors << msg;
            ++Calls;
        };
    }
    bool Wait(int n = 1, int timeoutMs = kEmulatorWaitMs)
    {
        return WaitUntil([&] { return Calls >= n; }, timeoutMs);
    }
};

class FSEmulatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HL_REQUIRE_EMULATOR(Emulator());
        db = NewClient();
    }
    static TFirestoreEmulator& Emulator() { return TFirestoreEmulator::Shared(); }
    static std::shared_ptr<TFirestoreDatabase> NewClient(TFSListenerTiming timing = FastListenerTiming())
    {
        return std::make_shared<TFirestoreDatabase>(
            Emulator().ProjectID(), nullptr, QStringLiteral("(default)"), Emulator().BaseURL(), timing);
    }
    QString Base() const
    {
        return QStringLiteral("projects/%1/databases/(default)/documents").arg(Emulator().ProjectID());
    }

    std::shared_ptr<TFirestoreDatabase> db;
};

class FSFakeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        db = std::make_shared<TFirestoreDatabase>(
            QStringLiteral("p"), nullptr, QStringLiteral("(default)"), fake.BaseURL(), FastListenerTiming());
    }

    TCloudFake fake;
    std::shared_ptr<TFirestoreDatabase> db;
};

} // namespace hl::test
