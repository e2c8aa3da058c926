// The page dialog, driven through its widgets.

#include "repfixtures.h"

#include "reports/pagesetupdialog.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    class PageDialog : public ::testing::Test {
    protected:
        // Looks a widget up by object name and records a failure naming it when the widget is
        // absent.
        template <typename T> T* Find(TFormPageSet& dlg, const char* name)
        {
            T* w = dlg.findChild<T*>(QString::fromLatin1(name));
            EXPECT_NE(w, nullptr) << name;
            return w;
        }
        void Click(TFormPageSet& dlg, const char* name)
        {
            QAbstractButton* b = Find<QAbstractButton>(dlg, name);
            // Clicks the centre of the button with the left mouse button, so the dialog's own
            // click handlers run as they would for a user.
            QTest::mouseClick(b, Qt::LeftButton, {}, b->rect().center());
        }
        int Right(TFormPageSet& dlg) { return Find<QSpinBox>(dlg, "SpinEditRight")->value(); }

        // The in-memory store that OK writes the page settings to, kept per user.
        TMemControlStore store;
        TPageSettings page;
    };

    // A right margin below 11 is raised to 11 for landscape and restored when switching back to
    // portrait. The preview images swap with the orientation.
    TEST_F(PageDialog, LandscapeRaisesANarrowRightMarginAndPortraitRestoresIt)
    {
        page.Rw = 8;
        TFormPageSet dlg(page, store);
        dlg.show();
        EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Page Format"));
        EXPECT_EQ(Right(dlg), 8);
        EXPECT_TRUE(Find<QLabel>(dlg, "ImagePortrait")->isVisible());
        EXPECT_FALSE(Find<QLabel>(dlg, "ImageLandscape")->isVisible());

        Click(dlg, "RadioButtonLandscape");
        EXPECT_EQ(Right(dlg), 11);
        EXPECT_FALSE(Find<QLabel>(dlg, "ImagePortrait")->isVisible());
        EXPECT_TRUE(Find<QLabel>(dlg, "ImageLandscape")->isVisible());
        Click(dlg, "RadioButtonPortrait");
        EXPECT_EQ(Right(dlg), 8);
        Click(dlg, "RadioButtonLandscape");
        EXPECT_EQ(Right(dlg), 11);
        // Index 1 of the paper list is the one saved as psLetter.
        Find<QComboBox>(dlg, "ComboBoxPaper")->setCurrentIndex(1);
        Click(dlg, "ButtonOk");

        // OK writes the margin, the orientation and the paper back into page and saves them for
        // the current user.
        EXPECT_EQ(dlg.result(), QDialog::Accepted);
        EXPECT_EQ(page.Rw, 11);
        EXPECT_FALSE(page.OrientationHoch);
        EXPECT_EQ(page.PaperSize, psLetter);
        // Stored for this user only.
        TPageSettings mine;
        mine.Load(store);
        EXPECT_EQ(mine, page);
        // Another user loads the defaults, because nothing was stored under that user's name.
        store.CurrentUser = QStringLiteral("bert");
        TPageSettings other;
        other.Load(store);
        EXPECT_EQ(other, TPageSettings());
    }

    // A margin of 15 is already at least 11, so landscape keeps it. After the user types 9,
    // portrait keeps the 9 instead of going back to 15.
    TEST_F(PageDialog, AWideRightMarginStaysAndIsForgotten)
    {
        page.Rw = 15;
        TFormPageSet dlg(page, store);
        dlg.show();
        Click(dlg, "RadioButtonLandscape");
        EXPECT_EQ(Right(dlg), 15);
        Find<QSpinBox>(dlg, "SpinEditRight")->setValue(9);
        Click(dlg, "RadioButtonPortrait");
        EXPECT_EQ(Right(dlg), 9);
    }

    TEST_F(PageDialog, MarginsStayWithinFiveAndThirty)
    {
        TFormPageSet dlg(page, store);
        dlg.show();
        // Each of the four margin boxes is limited to the range 5 to 30.
        for (const char* name : { "SpinEditTop", "SpinEditBottom", "SpinEditLeft", "SpinEditRight" }) {
            SCOPED_TRACE(name);
            QSpinBox* edit = Find<QSpinBox>(dlg, name);
            EXPECT_EQ(edit->minimum(), 5);
            EXPECT_EQ(edit->maximum(), 30);
            edit->selectAll();
            // Typing 45 cannot push the value past 30.
            QTest::keyClicks(edit, QStringLiteral("45"));
            EXPECT_LE(edit->value(), 30);
            edit->selectAll();
            QTest::keyClicks(edit, QStringLiteral("3"));
            // Typing 3 and committing the text still leaves a value of at least 5.
            edit->interpretText();
            EXPECT_GE(edit->value(), 5);
        }
    }

    // Cancel leaves page as it was and writes nothing to the store.
    TEST_F(PageDialog, CancelChangesNothingAndTheNextShowStartsAfresh)
    {
        page.Rw = 7;
        {
            TFormPageSet dlg(page, store);
            dlg.show();
            Click(dlg, "RadioButtonLandscape");
            Find<QSpinBox>(dlg, "SpinEditTop")->setValue(20);
            Click(dlg, "ButtonCancel");
            EXPECT_EQ(dlg.result(), QDialog::Rejected);
        }
        EXPECT_EQ(page, [] {
            TPageSettings p;
            p.Rw = 7;
            return p;
        }());
        EXPECT_TRUE(store.Rows.isEmpty());

        page.OrientationHoch = false;
        page.Rw = 12;
        // A new dialog starts from page alone, here landscape with 12.
        TFormPageSet dlg(page, store);
        dlg.show();
        EXPECT_TRUE(Find<QRadioButton>(dlg, "RadioButtonLandscape")->isChecked());
        EXPECT_EQ(Right(dlg), 12);
        // Nothing remembered from before: portrait keeps the margin.
        Click(dlg, "RadioButtonPortrait");
        EXPECT_EQ(Right(dlg), 12);
    }

} // namespace
} // namespace hl::test
