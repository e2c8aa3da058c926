/*
 * Checks that TFormMainUserLink carries the own user's changes into a real TFormMain. A key set
 * through the link becomes the window's key level and changes AnalyseOne, and ActualisePers and
 * KeepPassword reach the two callbacks given to the constructor.
 */
#include "desktop/mainwindow/formmainuserlink.h"

#include "core/datastores.h"
#include "formmain_fixture.h"

#include <gtest/gtest.h>

namespace hl {
namespace {

    TEST(FormMainUserLinkTest, TheOwnUserChangesReachTheMainWindow)
    {
        test::TMainFixture f;
        TFormMain& main = f.Create();
        main.SetUser(QStringLiteral("TEST"), kMaskPower, 2, true);
        int actualised = 0;
        QString kept;
        TFormMainUserLink link(
            main, f.Demo.Stores(), [&] { ++actualised; }, [&](const QString& p) { kept = p; });
        EXPECT_EQ(link.LoggedInUser(), QStringLiteral("TEST"));
        EXPECT_FALSE(link.AnalyseOne());
        link.SetUser(QStringLiteral("TEST"), kMaskMinimal, 2);
        EXPECT_EQ(main.KeyLevel(), kMaskMinimal);
        // With the minimal key the link answers true where the power key gave false, and the
        // journal no longer covers all persons.
        EXPECT_TRUE(link.AnalyseOne());
        EXPECT_FALSE(f.Demo.Stores().Journal().JournalAllPersons());
        link.ActualisePers();
        link.KeepPassword(QStringLiteral("p"));
        EXPECT_EQ(actualised, 1);
        EXPECT_EQ(kept, QStringLiteral("p"));
    }

} // namespace
} // namespace hl
