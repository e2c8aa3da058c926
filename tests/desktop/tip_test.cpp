/*
 * Tests the daily-tip dialog against the "Tip" section of the control store, where TipNo picks the
 * tip shown first and TipAuto decides whether the automatic call shows the dialog at all. Each
 * test writes both values through the fixture, builds a TFormTip over the demo database's control
 * store, and drives it with ShowAutoTip, ShowTip or button clicks. It then reads the values back
 * to see what was written. The Close button is expected to store the following tip number and
 * whether tips stay on, while Next Tip and closing by the title bar leave the store as it was.
 */
#include "desktop/app/formtip.h"
#include "support/demodb.h"

#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    class TipTest : public ::testing::Test {
    protected:
        // Gtest builds a new fixture for each test, so every test gets its own TDemoData and
        // control store.
        TControlStore& Control() { return demo.DM().Control(); }
        // Writes both values the dialog reads when it is built, so call it before constructing
        // TFormTip.
        void Store(int tipNo, bool tipAuto)
        {
            Control().WriteControlInteger(QStringLiteral("Tip"), QStringLiteral("TipNo"), tipNo, csAll);
            Control().WriteControlBool(QStringLiteral("Tip"), QStringLiteral("TipAuto"), tipAuto, csAll);
        }
        int StoredTipNo()
        {
            // The default of -1 is no tip number, so a missing entry cannot pass for a stored one.
            return Control().ReadControlInteger(QStringLiteral("Tip"), QStringLiteral("TipNo"), -1, csAll);
        }
        bool StoredTipAuto()
        {
            return Control().ReadControlBool(QStringLiteral("Tip"), QStringLiteral("TipAuto"), true, csAll);
        }

        TDemoData demo;
    };

    TEST_F(TipTest, CaptionsAndTheFirstTipAsShown)
    {
        TFormTip tip(Control());
        EXPECT_EQ(tip.windowTitle(), QStringLiteral("The daily Tip"));
        EXPECT_EQ(tip.ButtonClose->text(), QStringLiteral("Close"));
        EXPECT_EQ(tip.ButtonNextTip->text(), QStringLiteral("Next Tip"));
        EXPECT_EQ(tip.CheckBoxHideTip->text(), QStringLiteral("Don't show Tips again"));
        // Building the dialog does not show it; only the show calls do.
        EXPECT_FALSE(tip.isVisible());

        // Without a Store call the demo data starts at tip 1 with automatic tips on and the box
        // unticked.
        EXPECT_EQ(tip.TipNo, 1);
        EXPECT_TRUE(tip.TipAuto);
        EXPECT_FALSE(tip.CheckBoxHideTip->isChecked());
        EXPECT_EQ(tip.RxLabelTipNo->text(), QStringLiteral("Tip number 1"));
        EXPECT_EQ(tip.RxLabelTitle->text(), QStringLiteral("Shift and Copy of Journal Entries\nin the Calendar"));
        // Carriage returns break the lines, "&&" shows one "&".
        EXPECT_TRUE(tip.RxLabelText->text().startsWith(
            QStringLiteral("Shift journal entries with the mouse pointer\n(Drag & Drop). The same way")));

        // The dialog is shown first so the grab captures it as the user sees it; the screenshots
        // folder beside the build tree is created if absent.
        tip.ShowAutoTip();
        const QString folder = QStringLiteral(HL_BIN_DIR "/../screenshots");
        QDir().mkpath(folder);
        EXPECT_TRUE(tip.grab().save(folder + QStringLiteral("/daily-tip.png")));
    }

    TEST_F(TipTest, EveryTipHasTitleAndText)
    {
        // Tip numbers run from 1 up to kTipCount inclusive.
        for (int n = 1; n <= TFormTip::kTipCount; ++n) {
            SCOPED_TRACE(n);
            EXPECT_FALSE(QString::fromUtf8(TFormTip::Tip(n).Title).isEmpty());
            EXPECT_FALSE(QString::fromUtf8(TFormTip::Tip(n).Text).isEmpty());
        }
        EXPECT_STREQ(TFormTip::Tip(17).Title, "Deactivating obsolete cost centers");
        EXPECT_STREQ(TFormTip::Tip(9).Title, "Manage Your Holydays Yourself");
    }

    TEST_F(TipTest, AStoredNumberOutsideTheTipsShowsTheFirst)
    {
        // Zero, negatives and numbers past the last tip all fall back to tip 1 when the dialog is
        // built.
        for (int stored : { 0, -3, 18, 999 }) {
            SCOPED_TRACE(stored);
            Store(stored, true);
            TFormTip tip(Control());
            EXPECT_EQ(tip.TipNo, 1);
            EXPECT_EQ(tip.RxLabelTipNo->text(), QStringLiteral("Tip number 1"));
        }
    }

    TEST_F(TipTest, NextTipRunsFrom17To1AndStoresNothing)
    {
        // From a stored 16, one click reaches 17 and the next wraps to 1, while the store still
        // holds 16.
        Store(16, true);
        TFormTip tip(Control());
        tip.ShowAutoTip();
        QTest::mouseClick(tip.ButtonNextTip, Qt::LeftButton);
        EXPECT_EQ(tip.RxLabelTipNo->text(), QStringLiteral("Tip number 17"));
        QTest::mouseClick(tip.ButtonNextTip, Qt::LeftButton);
        EXPECT_EQ(tip.TipNo, 1);
        EXPECT_EQ(tip.RxLabelTipNo->text(), QStringLiteral("Tip number 1"));
        EXPECT_EQ(StoredTipNo(), 16);
        EXPECT_TRUE(tip.isVisible());
    }

    TEST_F(TipTest, CloseStoresTheNextTipAndTheChoice)
    {
        struct Case {
            bool tick;
            bool storedAuto;
        };
        // Unticked keeps TipAuto true and ticked stores false; starting at 17 shows that the
        // stored next tip wraps to 1.
        for (const Case& c : { Case { false, true }, Case { true, false } }) {
            SCOPED_TRACE(c.tick);
            Store(17, true);
            TFormTip tip(Control());
            tip.ShowAutoTip();
            ASSERT_TRUE(tip.isVisible());
            EXPECT_TRUE(tip.CheckBoxHideTip->isVisible());
            tip.CheckBoxHideTip->setChecked(c.tick);
            QTest::mouseClick(tip.ButtonClose, Qt::LeftButton);
            EXPECT_FALSE(tip.isVisible());
            EXPECT_EQ(StoredTipNo(), 1);
            EXPECT_EQ(StoredTipAuto(), c.storedAuto);
        }
    }

    TEST_F(TipTest, AfterDontShowAgainOnlyTheHelpMenuShowsTips)
    {
        // A stored TipAuto of false shows as a ticked box, and ShowAutoTip then stays hidden.
        // ShowTip still opens the dialog, without the checkbox and at the stored tip 5.
        Store(5, false);
        TFormTip tip(Control());
        EXPECT_TRUE(tip.CheckBoxHideTip->isChecked());
        tip.ShowAutoTip();
        EXPECT_FALSE(tip.isVisible());
        tip.ShowTip();
        EXPECT_TRUE(tip.isVisible());
        EXPECT_FALSE(tip.CheckBoxHideTip->isVisible());
        EXPECT_EQ(tip.RxLabelTipNo->text(), QStringLiteral("Tip number 5"));
    }

    TEST_F(TipTest, ClosingByTheTitleBarStoresNothing)
    {
        Store(3, true);
        TFormTip tip(Control());
        tip.ShowAutoTip();
        tip.CheckBoxHideTip->setChecked(true);
        // close() takes the title-bar path: unlike the Close button it writes nothing, even with
        // the box ticked.
        tip.close();
        EXPECT_FALSE(tip.isVisible());
        EXPECT_EQ(StoredTipNo(), 3);
        EXPECT_TRUE(StoredTipAuto());
    }

} // namespace
} // namespace hl::test
