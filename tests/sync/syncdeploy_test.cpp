// The cloud project comes from Horalog.ini: an installation that names none
// runs without cloud, sends nothing anywhere and says why.
#include "installation.h"
#include "synctest.h"

#include "core/syncglue.h"
#include "platform/inifile.h"
#include "service/dbcreate.h"
#include "support/emulatorhostenv.h"
#include "sync/syncdeploy.h"

#include <QTemporaryDir>

using namespace hl;
using namespace hl::test;

namespace {

// Writes the four project keys the tests read back; the missing-value cases start from this full
// set and then blank one key at a time.
void WriteProject(TIniFile& ini)
{
    ini.WriteString(SyncDeployKeys::ApiKey, QStringLiteral("org-key-17"));
    ini.WriteString(SyncDeployKeys::ProjectID, QStringLiteral("org-project"));
    ini.WriteString(SyncDeployKeys::Bucket, QStringLiteral("org-project.appspot.com"));
    ini.WriteString(SyncDeployKeys::Region, QStringLiteral("europe-west3"));
}

TEST(SyncDeployTest, ValuesComeFromTheIniWithEndpointsFromTheEnvironment)
{
    QTemporaryDir dir;
    TIniFile ini(dir.filePath(QStringLiteral("Horalog.ini")));
    WriteProject(ini);
    TEmulatorHostEnv env(QStringLiteral("127.0.0.1:9"));
    const TCloudSynchDeployment d = TCloudSynchDeployment::FromIni(ini);
    EXPECT_TRUE(d.IsConfigured());
    EXPECT_EQ(d.ApiKey, QStringLiteral("org-key-17"));
    EXPECT_EQ(d.ProjectID, QStringLiteral("org-project"));
    EXPECT_EQ(d.Bucket, QStringLiteral("org-project.appspot.com"));
    EXPECT_EQ(d.ServerRegion, QStringLiteral("europe-west3"));
    EXPECT_EQ(d.Endpoints.FirestoreURL, QStringLiteral("http://127.0.0.1:9"));
    EXPECT_EQ(d.CreateConfiguration()->ProjectID(), QStringLiteral("org-project"));
}

// Each key is overwritten with two spaces, so a value of only blanks counts as missing. ApiKey,
// ProjectID or Bucket blank leaves the project unconfigured, while a blank Region keeps it
// configured and falls back to DefaultRegion.
TEST(SyncDeployTest, EachRequiredValueMissingLeavesTheProjectUnconfigured)
{
    struct TCase {
        QString Key;
        bool Configured;
    };
    const TCase cases[] = {
        { SyncDeployKeys::ApiKey, false }, { SyncDeployKeys::ProjectID, false }, { SyncDeployKeys::Bucket, false },
        { SyncDeployKeys::Region, true }, // the system calls no functions
    };
    // Each case gets a fresh folder and ini, so a key blanked in one case is never still blank in
    // the next.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Key.toStdString());
        QTemporaryDir dir;
        TIniFile ini(dir.filePath(QStringLiteral("Horalog.ini")));
        WriteProject(ini);
        ini.WriteString(c.Key, QStringLiteral("  "));
        const TCloudSynchDeployment d = TCloudSynchDeployment::FromIni(ini);
        EXPECT_EQ(d.IsConfigured(), c.Configured);
        if (c.Configured) {
            EXPECT_EQ(d.ServerRegion, SyncDeployKeys::DefaultRegion);
        }
    }
    // An ini that was never written, in a fresh folder, holds no keys at all and must give an
    // unconfigured project.
    QTemporaryDir dir;
    EXPECT_FALSE(TCloudSynchDeployment::FromIni(TIniFile(dir.filePath(QStringLiteral("none.ini")))).IsConfigured());
}

// One installation with the program's own engine maker, against the fake.
class SyncDeployGlueTest : public ::testing::Test {
protected:
    // The installation's own glue is reset before the new one is built, so the old glue is gone
    // before another is made on the same data and stores.
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        InstallDatabaseFile(dir.filePath(QStringLiteral("Horalog.sdb")), true, clock);
        inst = std::make_unique<TInstallation>(dir.path(), QString(), clock);
        // The program's maker in place of the emulator one.
        inst->Glue.reset();
        TSyncGlueDeps deps;
        deps.EngineFactory = CloudSynchEngineFactory();
        deps.Prompt = &inst->Prompt;
        // The callbacks record each state the glue reports and, for each update check, whether an
        // authentication object came with it.
        deps.OnStateChange = [this](TSyncState s) { states << s; };
        deps.StartUpdateCheck
            = [this](const std::shared_ptr<IFirebaseAuthentication>& auth) { updateChecks << (auth != nullptr); };
        inst->Glue = std::make_unique<TSyncGlue>(*inst->DM, *inst->Stores, deps);
    }
    // Stops only when a glue exists, since a failed assertion in SetUp returns early and may leave
    // inst or its glue empty.
    void TearDown() override
    {
        if (inst && inst->Glue)
            inst->Glue->StopAndStoreUnsent();
    }

    QTemporaryDir dir;
    TFixedClock clock;
    TCloudFake fake;
    // The fake is declared before env, and members are built in declaration order, so
    // fake.HostPort() is ready when env is made.
    TEmulatorHostEnv env { fake.HostPort() };
    std::unique_ptr<TInstallation> inst;
    QList<TSyncState> states;
    QList<bool> updateChecks;
};

// No WriteProject here, so the ini names no project: StartCloudSync must leave sync inactive,
// report ssNoSynch exactly once, and run the update check with a null authentication.
TEST_F(SyncDeployGlueTest, WithoutAProjectNoRequestLeavesAndTheStateSaysWhy)
{
    inst->Glue->StartCloudSync(kUserMail, kUserPwd);
    EXPECT_FALSE(inst->Glue->IsCloudSynchActive());
    EXPECT_EQ(inst->Glue->GetCloudState(), csNoProject);
    EXPECT_EQ(inst->Glue->GetCloudStateStr(), QStringLiteral("No cloud project configured"));
    EXPECT_EQ(states, QList<TSyncState> { ssNoSynch });
    // The update check asks the web site, not the cloud.
    EXPECT_EQ(updateChecks, QList<bool> { false });
    // Nothing is on its way either: no engine exists that could send later,
    // and whatever was posted has run.
    QCoreApplication::sendPostedEvents();
    // Runs every posted event first, so a request queued during start would reach the fake before
    // the count is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(inst->Glue->Engine(), nullptr);
    EXPECT_EQ(fake.RequestCount(), 0);
    EXPECT_TRUE(inst->Prompt.Messages.isEmpty());
}

// With the ini's project written, the engine's project id and the key on the first request, the
// password sign-in, must both be the ini's values.
TEST_F(SyncDeployGlueTest, TheIniProjectIsTheOneSignedInTo)
{
    WriteProject(inst->Ini);
    inst->Glue->StartCloudSync(kUserMail, kUserPwd);
    ASSERT_TRUE(inst->Glue->IsCloudSynchActive());
    EXPECT_EQ(inst->Glue->Engine()->ProjectID(), QStringLiteral("org-project"));
    ASSERT_TRUE(fake.WaitForRequests(1, kSyncWaitMs));
    const TFakeRequest signIn = fake.Requests().first();
    EXPECT_TRUE(signIn.Path().contains("accounts:signInWithPassword")) << signIn.Target.toStdString();
    EXPECT_TRUE(signIn.Query().contains("key=org-key-17")) << signIn.Target.toStdString();
    EXPECT_NE(inst->Glue->GetCloudState(), csNoProject);
}

} // namespace
