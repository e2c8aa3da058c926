#include "desktop/editors/formedit.h"

#include "formedit_fixture.h"

#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace hl {
namespace {

    using test::FormEditTest;

    // ---------------------------------------------------------------- cost-centre combo

    TEST_F(FormEditTest, TypingSearchesTheCostCentresByName)
    {
        edit->New(2);
        Cost()->setCurrentIndex(0);
        Cost()->setFocus();
        QTest::keyClicks(Cost(), QStringLiteral("p"));
        EXPECT_EQ(Cost()->currentText(), QStringLiteral("Products/Product Alpha"));
        QTest::keyClicks(Cost(), QStringLiteral("u"));
        EXPECT_EQ(Cost()->currentText(), QStringLiteral("Marketing/Publicity"));
        QTest::keyClick(Cost(), Qt::Key_Backspace);
        QTest::keyClicks(Cost(), QStringLiteral("roduct"));
        EXPECT_EQ(Cost()->currentText(), QStringLiteral("Products/Product Alpha"));
        EXPECT_FALSE(picker->isVisible());
        // No name starts so: the picker opens.
        QTest::keyClicks(Cost(), QStringLiteral("x"));
        EXPECT_TRUE(picker->isVisible());
        QTest::keyClick(picker->TreeView(), Qt::Key_Escape);
        EXPECT_FALSE(picker->isVisible());
        EXPECT_EQ(Cost()->currentText(), QStringLiteral("Products/Product Alpha"));
        // Space is the last cost centre saved.
        QTest::keyClick(Cost(), Qt::Key_Space);
        EXPECT_EQ(Cost()->currentText(), QStringLiteral("Administration/Holiday"));
        // Focus leaving and coming back starts a new search.
        W<QPlainTextEdit>("MemoText")->setFocus();
        Cost()->setFocus();
        QTest::keyClicks(Cost(), QStringLiteral("a"));
        EXPECT_EQ(Cost()->currentText(), QStringLiteral("Administration/Accounts"));
        edit->reject();
    }

    // The list shows paths: a path typed as shown finds its cost centre
    // rather than opening the picker at the "/".
    TEST_F(FormEditTest, TypingAPathAsShownFindsItsCostCentre)
    {
        edit->New(2);
        Cost()->setCurrentIndex(0);
        Cost()->setFocus();
        QTest::keyClicks(Cost(), QStringLiteral("Products/Product B"));
        EXPECT_EQ(Cost()->currentText(), QStringLiteral("Products/Product Beta"));
        EXPECT_FALSE(picker->isVisible());
        edit->reject();
    }

    TEST_F(FormEditTest, ThePickerChoosesTheCostCentreByClickAndByKeys)
    {
        edit->New(2);
        SetDate(kFreeDay);
        Cost()->setCurrentIndex(0);
        Cost()->setFocus();
        // A navigation key opens the picker on the combo's cost centre.
        QTest::keyClick(Cost(), Qt::Key_PageDown);
        ASSERT_TRUE(picker->isVisible());
        QTreeWidget* tree = picker->TreeView();
        ASSERT_NE(tree->currentItem(), nullptr);
        EXPECT_EQ(tree->currentItem()->text(0), QStringLiteral("Holiday"));
        QTest::keyClick(tree, Qt::Key_Up);
        QTest::keyClick(tree, Qt::Key_Return);
        EXPECT_FALSE(picker->isVisible());
        EXPECT_EQ(Cost()->currentText(), QStringLiteral("Administration/Education"));

        // Closed by the keyboard away from the drop-down button, a double click
        // on the combo opens the picker only after the pointer has visited the button.
        QCoreApplication::processEvents(); // the picker's close notification
        QTest::mouseDClick(Cost()->lineEdit(), Qt::LeftButton);
        EXPECT_FALSE(picker->isVisible());
        QTest::mouseMove(W<QToolButton>("SpeedButtonDropDown"));
        QTest::mouseDClick(Cost()->lineEdit(), Qt::LeftButton);
        ASSERT_TRUE(picker->isVisible());
        QTest::keyClick(tree, Qt::Key_Escape);
        EXPECT_EQ(Cost()->currentText(), QStringLiteral("Administration/Education"));

        // The drop-down button, then a click in the tree.
        QTest::mouseClick(W<QToolButton>("SpeedButtonDropDown"), Qt::LeftButton);
        ASSERT_TRUE(picker->isVisible());
        const auto found = tree->findItems(QStringLiteral("Product Beta"), Qt::MatchExactly | Qt::MatchRecursive);
        ASSERT_EQ(found.size(), 1);
        found[0]->parent()->setExpanded(true);
        QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(found[0]).center());
        EXPECT_FALSE(picker->isVisible());
        EXPECT_EQ(Cost()->currentText(), QStringLiteral("Products/Product Beta"));

        // Enter in the combo is Ok.
        QTest::keyClick(Cost(), Qt::Key_Return);
        EXPECT_FALSE(edit->isVisible());
        ASSERT_TRUE(Row(2, kFreeDay, 80000));
        EXPECT_EQ(Row(2, kFreeDay, 80000)->CostId, 5);
    }

} // namespace
} // namespace hl
