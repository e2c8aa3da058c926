// The own cloud password changed through the running engine, against the
// Auth emulator.
#include "installation.h"

#include "core/cloudpassword.h"

#include <QTemporaryDir>

#include <optional>

using namespace hl;
using namespace hl::test;

namespace {

// Fixture for the own-password change: it signs up the test user in the Auth emulator, installs a
// database file in a temporary folder and starts one installation on it, with the fixed clock
// handed to both.
class CloudPasswordEmulatorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        HL_REQUIRE_EMULATOR(TFirestoreEmulator::Shared());
        HL_REQUIRE_EMULATOR(TAuthEmulator::Shared());
        // The account is made before the installation starts, so it already exists when the engine
        // runs.
        EmulatorConfiguration()->Auth()->SignUpWithEmailAndPasswordSynchronous(kUserMail, kUserPwd);
        ASSERT_TRUE(dir.isValid());
        InstallDatabaseFile(dir.path() + QStringLiteral("/Horalog.sdb"), true, clock);
        inst = std::make_unique<TInstallation>(dir.path(), QString(), clock);
        ASSERT_TRUE(inst->Start());
    }
    // Ends the installation at the end of each test; the callbacks given in Change write into this
    // fixture's ok and error.
    void TearDown() override { inst.reset(); }

    // The change, run to its answer.
    void Change(const QString& pwd)
    {
        TSyncCloudPassword cloud(*inst->DM, *inst->Glue);
        ASSERT_TRUE(cloud.HasAccountId());
        ASSERT_TRUE(cloud.IsCloudSynchRunning());
        cloud.ChangeOwnPassword(
            pwd, [this](const QString& r) { ok = r; }, [this](const QString& e) { error = e; });
        // The wait ends as soon as either optional is set, even to an empty text; whether ok or
        // error was set is left for the test to check.
        ASSERT_TRUE(WaitFor([this] { return ok || error; }));
    }
    // True only if a fresh sign-in with pwd succeeds; a sign-in that throws counts as false as
    // well.
    static bool SignsIn(const QString& pwd)
    {
        try {
            return EmulatorConfiguration()->Auth()->SignInWithEmailAndPasswordSynchronous(kUserMail, pwd) != nullptr;
        } catch (const std::exception&) {
            return false;
        }
    }

    QTemporaryDir dir;
    TFixedClock clock { QDateTime(QDate(2026, 3, 18), QTime(9, 0)) };
    std::unique_ptr<TInstallation> inst;
    std::optional<QString> ok;
    std::optional<QString> error;
};

TEST_F(CloudPasswordEmulatorTest, TheSignedInAccountTakesTheNewPassword)
{
    Change(QStringLiteral("newsecret9"));
    ASSERT_TRUE(ok) << error.value_or(QString()).toStdString();
    EXPECT_TRUE(SignsIn(QStringLiteral("newsecret9")));
    // The old password must no longer sign in, so the change replaced it rather than adding a
    // second one.
    EXPECT_FALSE(SignsIn(kUserPwd));
}

TEST_F(CloudPasswordEmulatorTest, ADeletedAccountAnswersWithTheServiceError)
{
    auto other = EmulatorConfiguration()->Auth();
    // The account is deleted through a separate Auth session, so the running installation still
    // holds its own sign-in and only learns of the deletion from the service's answer to the
    // change.
    other->SignInWithEmailAndPasswordSynchronous(kUserMail, kUserPwd);
    other->DeleteCurrentUserSynchronous();
    Change(QStringLiteral("newsecret9"));
    EXPECT_FALSE(ok);
    ASSERT_TRUE(error);
    EXPECT_FALSE(error->isEmpty());
}

} // namespace
