#pragma once
// What the tests that kill an installation with SIGKILL share: the killed one
// runs as a child process (this test program again, running one test of its
// own), told through its environment the folder of its database, the
// account key and where the parent's emulators listen.

#include "convergence.h"
#include "installation.h"
#include "synctest.h"

#include "cloud/configuration.h"
#include "cloud/endpoints.h"

#include <QCoreApplication>
#include <QProcess>
#include <QTemporaryDir>

#include <csignal>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace hl::test {

inline const char* const kKilledFolder = "HL_KILLED_FOLDER";
inline const char* const kKilledKey = "HL_KILLED_KEY";
inline const char* const kKilledAuth = "HL_KILLED_AUTH";
inline const char* const kKilledFirestore = "HL_KILLED_FIRESTORE";

// The one time of parent and child.
inline TFixedClock& KillClock()
{
    static TFixedClock clock { QDateTime(QDate(2026, 3, 18), QTime(9, 0)) };
    return clock;
}

// In the child: the folder its parent named; empty in an ordinary run.
inline QString KilledChildFolder() { return QString::fromLocal8Bit(qgetenv(kKilledFolder)); }

// In the child: its installation on that folder, its engine against the
// parent's emulators (its own would start other, empty ones).
inline std::unique_ptr<TInstallation> KilledChildInstallation()
{
    auto config = std::make_shared<TFirebaseConfiguration>(
        QStringLiteral("demo-key"), TFirestoreEmulator::Shared().ProjectID());
    config->SetEndpoints(TCloudEndpoints::Local(
        QString::fromLatin1(qgetenv(kKilledAuth)), QString::fromLatin1(qgetenv(kKilledFirestore))));
    return std::make_unique<TInstallation>(
        KilledChildFolder(), QString::fromLatin1(qgetenv(kKilledKey)), KillClock(), config);
}

// The installations' folders with one demo database on empty emulators with
// the test user and a fresh account key, and the child process.
class TKilledChildTest : public ::testing::Test {
protected:
    explicit TKilledChildTest(std::initializer_list<const char*> folders)
        : fFolders(folders)
    {
    }
    void SetUp() override
    {
        HL_REQUIRE_EMULATOR(TFirestoreEmulator::Shared());
        HL_REQUIRE_EMULATOR(TAuthEmulator::Shared());
        key = FreshAccountWithKey();
        ASSERT_FALSE(key.isEmpty());
        ASSERT_TRUE(dir.isValid());
        QStringList folders;
        for (const char* name : fFolders)
            folders << Folder(name);
        ASSERT_TRUE(PrepareFolders(folders, KillClock()));
    }
    void TearDown() override
    {
        if (child.state() != QProcess::NotRunning)
            KillChild();
    }
    QString Folder(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    // The child running childTest on folder; more: the rest of its
    // environment. Its errors go where the parent's go.
    void StartChild(
        const char* childTest, const QString& folder, std::initializer_list<std::pair<const char*, QString>> more = {})
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kKilledFolder), folder);
        env.insert(QString::fromLatin1(kKilledKey), key);
        env.insert(QString::fromLatin1(kKilledAuth), TAuthEmulator::Shared().HostPort());
        env.insert(QString::fromLatin1(kKilledFirestore), TFirestoreEmulator::Shared().HostPort());
        for (const auto& [name, value] : more)
            env.insert(QString::fromLatin1(name), value);
        child.setProcessEnvironment(env);
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
            { QStringLiteral("--gtest_filter=") + QString::fromLatin1(childTest) });
    }
    // False when the child has not ended within the ceiling.
    bool KillChild()
    {
        ::kill(static_cast<pid_t>(child.processId()), SIGKILL);
        return child.waitForFinished(60000);
    }

    QTemporaryDir dir;
    QString key;
    QProcess child;

private:
    std::vector<const char*> fFolders;
};

} // namespace hl::test
