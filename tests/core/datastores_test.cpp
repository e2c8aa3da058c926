// The stores wired on one data module over a demo database made by the
// service program's own creation code.
#include "core/datastores.h"

#include "dm_fakes.h"
#include "service/dbcreate.h"
#include "support/programstart.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace hl {
namespace {

    // Each test gets a fresh temporary folder with a demo database installed under data and a
    // program started over it. The TProgramStart owns the data module and the stores; dm and
    // stores only borrow from it and stay valid while start lives.
    class DataStoresTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE(dir.isValid());
            const QString folder = dir.filePath("data");
            QDir().mkpath(folder);
            // The same fixed clock goes to the demo installer and to the program start.
            InstallDatabaseFile(folder + "/Horalog.sdb", true, clock);
            start = std::make_unique<test::TProgramStart>(dir.filePath("config/Horalog.ini"), folder, clock);
            dm = start->DM.get();
            stores = start->Stores.get();
            // If the start failed, the prompts are joined into the failure output to show why.
            ASSERT_FALSE(dm->ApplicationTerminated) << start->Prompt.Messages.join("\n");
        }

        QTemporaryDir dir;
        test::TFixedClock clock { QDateTime(QDate(2026, 3, 18), QTime(9, 0)) };
        std::unique_ptr<test::TProgramStart> start;
        TDataMain* dm = nullptr;
        TDataStores* stores = nullptr;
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
        // The range starts on the Monday of the fixed clock's week and covers seven days; the next
        // seven days hold no demo entries.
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
        // This insert comes before any outbox is set, so nothing is recorded for it.
        stores->Journal().InsertInJournal(persId, costId, day, 200000, 220000, "late", "SERVICE", -1, uaCloudSynch);
        EXPECT_TRUE(outbox.Sent.isEmpty());
        stores->SetSyncOutbox(&outbox);
        stores->Journal().InsertInJournal(persId, costId, day, 220000, 230000, "later", "SERVICE", -1, uaCloudSynch);
        ASSERT_EQ(outbox.Sent.size(), 1);
        // Only the second insert is sent, and it carries the person's SID rather than the local
        // id.
        EXPECT_EQ(outbox.Sent.front().SyncOp, soInsertJournal);
        EXPECT_EQ(outbox.Sent.front().PersSID, stores->Master().GetPersonSIDbyID(persId));
        // The outbox is a local that dies with the test body while the stores live on in the
        // fixture, so it is unset first.
        stores->SetSyncOutbox(nullptr);
    }

} // namespace
} // namespace hl
