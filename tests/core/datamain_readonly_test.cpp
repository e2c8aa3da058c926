#include "core/datamain.h"

#include "datamain_fixture.h"
#include "platform/filemove.h"
#include "readonlydisk.h"
#include "support/tempdb.h"

#include <gtest/gtest.h>

namespace hl {
namespace {

    using test::DataMainTest;

    // A database that cannot be written is found out at start, with the
    // system's reason, instead of at the first write of the user's work
    // ("attempt to write a readonly database" and the entry lost).
    TEST_F(DataMainTest, ADatabaseThatCannotBeWrittenIsRefusedAtStartWithTheReason)
    {
        test::TReadOnlyDisk disk(dbFolder);
        if (!disk.Usable())
            GTEST_SKIP() << "no way to take writes away here";
        test::CreateTestDatabase(dbFolder);
        UseFolderInIni();
        ASSERT_TRUE(disk.Seal());
        ui.Scripts.push_back({ TWizardResult::Cancel });
        {
            TDataMain dm(Deps());
            dm.DataMainCreate();
            EXPECT_TRUE(dm.ApplicationTerminated);
            EXPECT_FALSE(dm.Db().isOpen());
            EXPECT_EQ(dm.CheckProblem(),
                QStringLiteral("The database %1 cannot be written: %2").arg(dbFile, SystemErrorText(disk.Errno())));
        }
        EXPECT_EQ(prompt.Messages,
            QStringList {
                QStringLiteral("The database %1 cannot be written: %2").arg(dbFile, SystemErrorText(disk.Errno())) });
        EXPECT_EQ(ui.Log, (QStringList { "hide", "wizard" }));
        EXPECT_TRUE(service.Runs.isEmpty());
    }

} // namespace
} // namespace hl
