// The stores wired on one data module over a demo database made by the
// service program's own creation code.
#include "core/datastores.h"

#include "dm_fakes.h"
#include "platform/inifile.h"
#include "service/dbcreate.h"
#include "support/fakes.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace hl {
namespace {

class NoUI : public IDataMainUI {
public:
    std::unique_ptr<IDatabaseWizard> CreateDatabaseWizard() override { return nullptr; }
    void HideLoginWindow() override {}
    void ShowLoginWindow() override {}
};

class DataStoresTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const QString folder = dir.filePath("data");
        QDir().mkpath(folder);
        InstallDatabaseFile(folder + "/Horalog.sdb", true, clock);
        ini.WriteString("DBSLPath", folder);
        TDataMainDeps d;
        d.Clock = &clock;
        d.Prompt = &prompt;
        d.UI = &ui;
        d.Service = &service;
        d.Ini = &ini;
        d.WindowsUser = "tester";
        dm = std::make_unique<TDataMain>(d);
        stores = std::make_unique<TDataStores>(*dm);
        dm->DataMainCreate();
        ASSERT_FALSE(dm->ApplicationTerminated) << prompt.Messages.join("\n");
    }

    QTemporaryDir dir;
    test::TFixedClock clock{QDateTime(QDate(2026, 3, 18), QTime(9, 0))};
    test::TScriptedPrompt prompt;
    NoUI ui;
    TServiceRunner service;
    TIniFile ini{dir.filePath("config/Horalog.ini")};
    std::unique_ptr<TDataMain> dm;
    std::unique_ptr<TDataStores> stores;
};

TEST_F(DataStoresTest, StartUpLoadsTheMapsAndTheServiceUserLogsIn)
{
    EXPECT_GT(stores->Master().NoPersonal(), 0);
    EXPECT_FALSE(stores->Master().CostSID().isEmpty());
    int keyBit = 0, persId = 0;
    EXPECT_EQ(stores->Users().CheckUserAuthorization("SERVICE", "plomtavu", keyBit, persId), cuarPassed);
    EXPECT_EQ(stores->Users().CheckUserAuthorization("SERVICE", "wrong", keyBit, persId), cuarCredentialNotFit);
}

TEST_F(DataStoresTest, ThePeriodOfTheDemoWeekShowsItsEntries)
{
    const int monday = DateToDayNo(QDate(2026, 3, 16));
    stores->SetDateRange(monday, monday + 7);
    EXPECT_EQ(stores->Journal().JournalRows().size(), 16u);
    EXPECT_EQ(stores->Journal().ExpenseRows().size(), 6u);
    stores->SetDateRange(monday + 7, monday + 14);
    EXPECT_TRUE(stores->Journal().JournalRows().empty());
}

TEST_F(DataStoresTest, LocalChangesReachTheOutboxOnlyWhileSynchronising)
{
    test::TRecordingOutbox outbox;
    const int persId = stores->Master().PersIdTab().at(1);
    const int costId = stores->Master().CostSID().firstKey();
    const int day = DateToDayNo(QDate(2026, 3, 20));
    stores->SetCurrentUserName("SERVICE");
    stores->Journal().InsertInJournal(persId, costId, day, 200000, 220000, "late", "SERVICE", -1, uaCloudSynch);
    EXPECT_TRUE(outbox.Sent.isEmpty());
    stores->SetSyncOutbox(&outbox);
    stores->Journal().InsertInJournal(persId, costId, day, 220000, 230000, "later", "SERVICE", -1, uaCloudSynch);
    ASSERT_EQ(outbox.Sent.size(), 1);
    EXPECT_EQ(outbox.Sent.front().SyncOp, soInsertJournal);
    EXPECT_EQ(outbox.Sent.front().PersSID, stores->Master().GetPersonSIDbyID(persId));
    stores->SetSyncOutbox(nullptr);
}

} // namespace
} // namespace hl
