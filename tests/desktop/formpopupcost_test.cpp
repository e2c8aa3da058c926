/*
 * Tests the cost-centre picker as a popup opened under a combo box on a shown dialog, driving its
 * tree with real mouse and key events. The fixture fills the combo from the demo database's cost
 * tree, which also fills the index and names tables. Open then hands the combo and index to
 * ShowPopup. Each test checks what lands in the combo, in the picker's selection queries and in
 * the fixture's close counter, which the picker's close callback raises. SetUp must show and
 * expose the dialog before any popup opens, because the geometry checks map the combo's position
 * to the screen.
 */
#include "desktop/widgets/formpopupcost.h"

#include "support/demodb.h"
#include "support/eventqueue.h"

#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace hl {
namespace {

    // A caller of the picker: a dialog with a combo box of the cost centres,
    // active ones only (as the editors list them) or all with "All" in front
    // (as the search frame lists them).
    class PopupCostTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            // The picker gets the scripted prompt, so the F3 test can queue answers to its input
            // box and read back the messages it shows.
            picker = std::make_unique<TFormPopupCost>(demo.Stores().CostTree(), demo.Prompt);
            caller = std::make_unique<QDialog>();
            combo = new QComboBox(caller.get());
            auto* layout = new QVBoxLayout(caller.get());
            layout->addWidget(combo);
            layout->addStretch();
            caller->resize(400, 300);
            caller->show();
            // An ASSERT in SetUp ends the test before its body runs, so no test measures positions
            // on a window that was never exposed.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(caller.get()));
        }
        void TearDown() override
        {
            // The picker goes first, while the combo it was opened on, a child of the dialog,
            // still exists.
            picker.reset();
            caller.reset();
        }

        void FillActive()
        {
            TCostIndex ids;
            // The tree fills index and names and returns the combo's path texts. The last argument
            // is 0 here and 1 where "All" stands in front of the paths.
            const QStringList paths = demo.Stores().CostTree().FillActiveCostCenters(index, names, ids, 0);
            combo->addItems(paths);
            // No current row, so the picker opens with nothing chosen in its tree, as the first
            // test expects.
            combo->setCurrentIndex(-1);
        }
        void FillAllWithAll()
        {
            // An editable combo can carry a current text that is none of its rows, such as a
            // folder path chosen in the tree.
            combo->setEditable(true);
            TCostIndex ids;
            const QStringList paths = demo.Stores().CostTree().FillAllCostCenters(index, names, ids, 1);
            combo->addItem(QStringLiteral("All"));
            combo->addItems(paths);
            // Row 0 is "All", so the picker opens with that text in the combo.
            combo->setCurrentIndex(0);
        }
        void Open(bool all = false, bool selectTree = false)
        {
            // 160 is the popup's height, which the first test checks. The lambda counts every time
            // the picker reports it has closed.
            picker->ShowPopup(
                combo, &index, 160, [this] { ++closed; }, all, selectTree);
            // In a void helper an ASSERT only leaves the helper, so the calling test goes on after
            // a failure here.
            ASSERT_TRUE(picker->isVisible());
        }
        QTreeWidget* Tree() { return picker->TreeView(); }
        QTreeWidgetItem* Node(const QString& text)
        {
            // Takes the first exact match anywhere in the tree, so the tests rely on node texts
            // that occur once.
            const auto items = Tree()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
            return items.isEmpty() ? nullptr : items.first();
        }
        void Click(const QString& text, bool dbl = false)
        {
            QTreeWidgetItem* item = Node(text);
            ASSERT_TRUE(item) << text.toStdString();
            // A node under a collapsed parent has no visible rectangle, so every ancestor is
            // opened before the click point is taken.
            for (QTreeWidgetItem* p = item->parent(); p; p = p->parent())
                p->setExpanded(true);
            Tree()->scrollToItem(item);
            const QPoint at = Tree()->visualItemRect(item).center();
            if (dbl) {
                // A plain click comes first, as in a real double click, so the picker sees the
                // item chosen before the double click arrives.
                QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, at);
                QTest::mouseDClick(Tree()->viewport(), Qt::LeftButton, {}, at);
            } else {
                QTest::mouseClick(Tree()->viewport(), Qt::LeftButton, {}, at);
            }
        }

        test::TDemoData demo;
        std::unique_ptr<TFormPopupCost> picker;
        std::unique_ptr<QDialog> caller;
        QComboBox* combo = nullptr;
        // Filled by FillActive or FillAllWithAll and passed by pointer to every ShowPopup.
        TCostIndex index;
        TCostNames names;
        // Raised by the picker's close callback; it is never reset, so it counts across several
        // opens in one test.
        int closed = 0;
    };

    TEST_F(PopupCostTest, OpensUnderTheComboWithTheActiveTreeSorted)
    {
        // This runs before FillActive, so the changed row is already left out of the active list
        // when the combo is filled; the check below that "Publicity" is missing depends on it.
        demo.DM().Db().exec(QStringLiteral("UPDATE Cost SET Attrib = 2 WHERE CostId = 8"));
        FillActive();
        Open();
        const QPoint under = combo->mapToGlobal(QPoint(0, combo->height()));
        EXPECT_EQ(picker->pos().x(), under.x());
        EXPECT_EQ(picker->pos().y(), under.y());
        // The picker is 27 pixels wider than the combo, and its height is the 160 given to
        // ShowPopup.
        EXPECT_EQ(picker->width(), combo->width() + 27);
        EXPECT_EQ(picker->height(), 160);

        // Without a selection only the top node is open and nothing is chosen.
        ASSERT_EQ(Tree()->topLevelItemCount(), 1);
        QTreeWidgetItem* top = Tree()->topLevelItem(0);
        EXPECT_EQ(top->text(0), QStringLiteral("Cost Center Book"));
        EXPECT_TRUE(top->isExpanded());
        EXPECT_EQ(Tree()->currentItem(), nullptr);
        // The top node's children come in alphabetical order and stay collapsed.
        QStringList groups;
        for (int i = 0; i < top->childCount(); ++i) {
            groups << top->child(i)->text(0);
            EXPECT_FALSE(top->child(i)->isExpanded());
        }
        EXPECT_EQ(groups,
            (QStringList {
                QStringLiteral("Administration"), QStringLiteral("Marketing"), QStringLiteral("Products") }));
        // The inactive cost centre is not offered.
        EXPECT_EQ(Node(QStringLiteral("Publicity")), nullptr);
        EXPECT_NE(Node(QStringLiteral("Zurich Trade Fair")), nullptr);
        // Opening the picker alone leaves the combo without a current row.
        EXPECT_EQ(combo->currentIndex(), -1);
    }

    TEST_F(PopupCostTest, AClickOnACostCentreChoosesItAndCloses)
    {
        FillActive();
        Open();
        // In an editor's picker a folder click neither chooses a row nor closes the popup.
        Click(QStringLiteral("Marketing")); // a folder only opens
        EXPECT_TRUE(picker->isVisible());
        EXPECT_EQ(combo->currentIndex(), -1);
        Click(QStringLiteral("Zurich Trade Fair"));
        EXPECT_FALSE(picker->isVisible());
        EXPECT_EQ(combo->currentText(), QStringLiteral("Marketing/Exhibition/Zurich Trade Fair"));
        // Sel reports the same row the combo now shows.
        EXPECT_EQ(picker->Sel(), combo->currentIndex());
        // QTRY_COMPARE keeps processing events until the count arrives, because the callback comes
        // through the event queue.
        QTRY_COMPARE(closed, 1);
        // The choice is told on a zero timer: once the queue has run, a
        // second telling would have come.
        ASSERT_TRUE(test::RunQueuedEvents());
        EXPECT_EQ(closed, 1);
    }

    TEST_F(PopupCostTest, KeysBrowseTheTreeEnterKeepsEscapeRestores)
    {
        FillActive();
        // A current row before opening, so the tree opens with that cost centre chosen.
        combo->setCurrentIndex(combo->findText(QStringLiteral("Products/Product Alpha")));
        const int before = combo->currentIndex();
        Open();
        // The combo's cost centre is chosen in the tree.
        ASSERT_NE(Tree()->currentItem(), nullptr);
        EXPECT_EQ(Tree()->currentItem()->text(0), QStringLiteral("Product Alpha"));
        // Browsing writes through at once: moving down one node already puts the next path into
        // the combo.
        QTest::keyClick(Tree(), Qt::Key_Down);
        EXPECT_EQ(combo->currentText(), QStringLiteral("Products/Product Beta"));
        // Escape closes the picker and puts back the row that was current when it opened, undoing
        // the browsing.
        QTest::keyClick(Tree(), Qt::Key_Escape);
        EXPECT_FALSE(picker->isVisible());
        EXPECT_EQ(combo->currentIndex(), before);
        QTRY_COMPARE(closed, 1);

        // Opened again; closed keeps counting from the first open, so it reaches 2 below.
        Open();
        QTest::keyClick(Tree(), Qt::Key_Down);
        QTest::keyClick(Tree(), Qt::Key_Return);
        EXPECT_FALSE(picker->isVisible());
        EXPECT_EQ(combo->currentText(), QStringLiteral("Products/Product Beta"));
        QTRY_COMPARE(closed, 2);
    }

    TEST_F(PopupCostTest, AFolderDoesNotCloseAnEditorsPicker)
    {
        FillActive();
        Open();
        // Even a double click on a folder neither chooses nor closes when folders are not
        // selectable.
        Click(QStringLiteral("Exhibition"), true);
        EXPECT_TRUE(picker->isVisible());
        EXPECT_EQ(picker->Sel(), -1);
        EXPECT_FALSE(picker->GroupSelected(false));
        Click(QStringLiteral("International Congress Basel"), true);
        EXPECT_FALSE(picker->isVisible());
        EXPECT_EQ(combo->currentText(), QStringLiteral("Marketing/Exhibition/International Congress Basel"));
    }

    TEST_F(PopupCostTest, WithAllAndFoldersTheRootMeansAllAndAFolderItsPath)
    {
        FillAllWithAll();
        // all and selectTree set, as the search frame opens it: the root stands for "All" and
        // folders can be chosen.
        Open(true, true);
        // "All" in the combo: nothing in the tree matches its text.
        EXPECT_EQ(Tree()->currentItem(), nullptr);
        Click(QStringLiteral("Exhibition"));
        // Because folders choose, a single click on one only selects it and writes its path into
        // the combo.
        EXPECT_TRUE(picker->isVisible()); // folders choose, so a click does not close
        EXPECT_EQ(combo->currentText(), QStringLiteral("Marketing/Exhibition"));
        EXPECT_TRUE(picker->GroupSelected(true));
        EXPECT_FALSE(picker->AllSelected(true));
        // The root node maps back to row 0, the "All" entry.
        Click(QStringLiteral("Cost Center Book"));
        EXPECT_EQ(combo->currentIndex(), 0);
        EXPECT_TRUE(picker->AllSelected(true));
        // AllSelected answers differently for the two arguments with the root chosen, so callers
        // must pass the right one.
        EXPECT_FALSE(picker->AllSelected(false));
        // A double click on a folder chooses it and closes the picker.
        Click(QStringLiteral("Exhibition"), true);
        EXPECT_FALSE(picker->isVisible());
        EXPECT_EQ(combo->currentText(), QStringLiteral("Marketing/Exhibition"));
        EXPECT_EQ(picker->GroupSel(), 4);

        // Opened again on a folder path, the folder is chosen in the tree.
        Open(true, true);
        ASSERT_NE(Tree()->currentItem(), nullptr);
        EXPECT_EQ(Tree()->currentItem()->text(0), QStringLiteral("Exhibition"));
        // On a cost centre, with all of them listed after "All".
        QTest::keyClick(Tree(), Qt::Key_Escape);
        // Entries of index are combo rows; entry 1 points at the Holiday row, which sits after
        // "All".
        combo->setCurrentIndex(index.at(1));
        Open(true, true);
        ASSERT_NE(Tree()->currentItem(), nullptr);
        EXPECT_EQ(Tree()->currentItem()->text(0), QStringLiteral("Holiday"));
    }

    TEST_F(PopupCostTest, F3FindsTheNextNodeWithTheTextAndWraps)
    {
        FillActive();
        combo->setCurrentIndex(combo->findText(QStringLiteral("Administration/Accounts")));
        Open();
        // The answer is queued before F3, since the picker asks for the text at once.
        demo.Prompt.InputAnswers.push_back(QStringLiteral("Pro"));
        // F3 is sent as a key release, the event the picker reacts to.
        QTest::keyRelease(Tree(), Qt::Key_F3);
        // The text is asked for once, in an input box captioned "Remark".
        EXPECT_EQ(demo.Prompt.Inputs, QStringList { QStringLiteral("Remark") });
        EXPECT_TRUE(picker->isVisible());
        ASSERT_NE(Tree()->currentItem(), nullptr);
        EXPECT_EQ(Tree()->currentItem()->text(0), QStringLiteral("Products"));
        // A further F3 reuses the stored text and moves to the next match without asking again.
        QTest::keyRelease(Tree(), Qt::Key_F3);
        EXPECT_EQ(Tree()->currentItem()->text(0), QStringLiteral("Product Alpha"));
        QTest::keyRelease(Tree(), Qt::Key_F3);
        // Two more presses: the next match, then a wrap back to "Products" at the top.
        QTest::keyRelease(Tree(), Qt::Key_F3);
        // Past the last node the search starts again at the top.
        EXPECT_EQ(Tree()->currentItem()->text(0), QStringLiteral("Products"));
        EXPECT_EQ(demo.Prompt.Inputs.size(), 1);

        // A text that no node holds: the message, and the next F3 asks again.
        QTest::keyClick(Tree(), Qt::Key_Escape);
        Open();
        Tree()->setCurrentItem(Node(QStringLiteral("Holiday")));
        // The lowercase text finds nothing although "Pro" did, so the search tells case apart.
        demo.Prompt.InputAnswers.push_back(QStringLiteral("pro"));
        QTest::keyRelease(Tree(), Qt::Key_F3);
        EXPECT_EQ(demo.Prompt.Messages, QStringList { QStringLiteral("Text not found") });
        // A failed search leaves the current node where it was.
        EXPECT_EQ(Tree()->currentItem()->text(0), QStringLiteral("Holiday"));
        QTest::keyRelease(Tree(), Qt::Key_F3);
        // After a miss the stored text is dropped: the next F3 asks again, making three inputs in
        // all.
        EXPECT_EQ(demo.Prompt.Inputs.size(), 3);
    }

    TEST_F(PopupCostTest, APressOutsideClosesThePicker)
    {
        FillActive();
        Open();
        // The press is sent to the picker itself, mapped to a point near the dialog's bottom right
        // corner, outside the popup's area.
        QTest::mousePress(
            picker.get(), Qt::LeftButton, {}, picker->mapFromGlobal(caller->mapToGlobal(QPoint(390, 290))));
        EXPECT_FALSE(picker->isVisible());
        QTRY_COMPARE(closed, 1);
    }

} // namespace
} // namespace hl
