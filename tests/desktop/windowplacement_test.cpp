/*
 * Checks FitWindowRect. It takes a stored window rectangle, the screens as full and usable areas,
 * the window frame margins and a minimum size. It returns the rectangle to use, or nullopt when
 * the stored one cannot be placed. The cases expect the window to be moved, not shrunk, into the
 * usable area of the screen it overlaps most, and shrunk only when it is larger than that area.
 */
#include "desktop/mainwindow/windowplacement.h"

#include <gtest/gtest.h>

namespace hl {
namespace {

    // A wide monitor with a panel at its foot, and a second one to its right.
    const std::vector<TScreenArea> kTwoScreens = {
        { QRect(0, 0, 1920, 1080), QRect(0, 0, 1920, 1040) },
        { QRect(1920, 0, 1280, 1024), QRect(1920, 0, 1280, 1024) },
    };
    // The smallest size a placed window may have; it wins over a screen that is too small.
    const QSize kMinimum(600, 390);

    TEST(WindowPlacement, TheStoredFrameIsFittedIntoTheScreenItOverlapsMost)
    {
        struct Case {
            const char* Name;
            QRect Stored;
            QMargins Frame;
            std::optional<QRect> Expected;
        };
        // Worked cases: 1500..2300 overlaps the first screen by 420 and the second by 380, so it
        // stays on the first at 1920-800=1120. Below the panel, y becomes 1040-600=440. A 30 top
        // margin pushes y to 30, and a 4 right margin gives 1920-4-800=1116.
        const Case cases[] = {
            { "inside", QRect(100, 100, 800, 600), {}, QRect(100, 100, 800, 600) },
            { "mostly on the second screen", QRect(1800, 100, 800, 600), {}, QRect(1920, 100, 800, 600) },
            { "mostly on the first screen", QRect(1500, 100, 800, 600), {}, QRect(1120, 100, 800, 600) },
            { "below the panel", QRect(100, 900, 800, 600), {}, QRect(100, 440, 800, 600) },
            { "title bar above the screen", QRect(100, -30, 800, 600), {}, QRect(100, 0, 800, 600) },
            { "partly off to the left", QRect(-200, 10, 800, 420), {}, QRect(0, 10, 800, 420) },
            { "larger than the screen", QRect(-10, -10, 2000, 1200), {}, QRect(0, 0, 1920, 1040) },
            { "frame counted", QRect(100, 0, 800, 600), QMargins(4, 30, 4, 4), QRect(100, 30, 800, 600) },
            { "frame counted at the right", QRect(1500, 100, 800, 600), QMargins(4, 30, 4, 4),
                QRect(1116, 100, 800, 600) },
            { "on a monitor no longer there", QRect(5000, 0, 800, 600), {}, std::nullopt },
            { "no area", QRect(10, 10, 0, 400), {}, std::nullopt },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Name);
            EXPECT_EQ(FitWindowRect(c.Stored, kTwoScreens, c.Frame, kMinimum), c.Expected);
        }
    }

    TEST(WindowPlacement, AScreenSmallerThanTheMinimumKeepsTheTopLeftInView)
    {
        const std::vector<TScreenArea> small = { { QRect(0, 0, 500, 300), QRect(0, 0, 500, 300) } };
        // A 500x300 screen is under the 600x390 minimum: the window keeps the minimum size pinned
        // at the screen's top-left and overhangs to the right and bottom.
        EXPECT_EQ(FitWindowRect(QRect(-50, -50, 800, 600), small, {}, kMinimum), QRect(0, 0, 600, 390));
    }

} // namespace
} // namespace hl
