// The cost-centre tree: filling, folders made, renamed and deleted, the drop
// rules, and the search.

#include "core/costtree.h"
#include "core/datastores.h"
#include "desktop/views/costtreeview.h"
#include "support/demodb.h"

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    // Each test builds a tree view on fresh demo data. The demo prompt records questions and
    // messages and answers from queued lists.
    class CostTreeView : public ::testing::Test {
    protected:
        void SetUp() override
        {
            // The user name is set before the view is built and reloaded.
            demo.Stores().SetCurrentUserName(QStringLiteral("TEST"));
            view = std::make_unique<TCostTreeView>(demo.Stores().CostTree(), demo.Prompt, demo.DM().Audit());
            view->Reload();
        }
        // Folder and Cost look nodes up in separate numberings, so Folder(4) and Cost(4) are
        // different nodes.
        QTreeWidgetItem* Folder(int id) { return view->FindNode(id, true); }
        QTreeWidgetItem* Cost(int id) { return view->FindNode(id, false); }
        // Reads a folder's parent straight from the database, not from the tree shown.
        int Parent(int groupId)
        {
            return demo.DM().Db().scalar(QStringLiteral("SELECT Parent FROM CostGrp WHERE GroupID = %1").arg(groupId))->toInt();
        }

        TDemoData demo;
        std::unique_ptr<TCostTreeView> view;
    };

    TEST_F(CostTreeView, FillsTheBookWithFoldersAndCostCentres)
    {
        // A single top-level book with id 0 holds everything and starts expanded.
        ASSERT_EQ(view->topLevelItemCount(), 1);
        QTreeWidgetItem* book = view->topLevelItem(0);
        EXPECT_TRUE(book->isExpanded());
        EXPECT_EQ(TCostTreeView::IdOf(book), 0);
        // The book holds three folders, in name order.
        EXPECT_EQ(book->childCount(), 3);
        // Sorted by name.
        EXPECT_EQ(book->child(0)->text(0), QStringLiteral("Administration"));
        EXPECT_EQ(book->child(1)->text(0), QStringLiteral("Marketing"));
        ASSERT_NE(Cost(6), nullptr);
        EXPECT_EQ(Cost(6)->parent(), Folder(4));
        EXPECT_EQ(CostTreeImages().size(), 10);
        // Only folders can be renamed in place; the book and cost centres cannot.
        EXPECT_TRUE(Folder(2)->flags() & Qt::ItemIsEditable);
        EXPECT_FALSE(book->flags() & Qt::ItemIsEditable);
        EXPECT_FALSE(Cost(4)->flags() & Qt::ItemIsEditable);

        // The book does not close while it is selected.
        view->setCurrentItem(book);
        // The collapse is undone while the book is current.
        book->setExpanded(false);
        EXPECT_TRUE(book->isExpanded());
    }

    // NewFolder adds a folder named "New Folder" under the current folder and makes it current.
    TEST_F(CostTreeView, FoldersAreMadeRenamedAndDeleted)
    {
        TCostTree& tree = demo.Stores().CostTree();
        view->setCurrentItem(Folder(2));
        view->NewFolder();
        QTreeWidgetItem* made = view->currentItem();
        ASSERT_TRUE(TCostTreeView::IsGroup(made));
        const int id = TCostTreeView::IdOf(made);
        EXPECT_EQ(made->parent(), Folder(2));
        EXPECT_EQ(made->text(0), QStringLiteral("New Folder"));
        // Setting the item's text is enough to rename the folder in the store. Folder 2 is
        // "Products", so the path becomes "Products/Gamma".
        made->setText(0, QStringLiteral("Gamma"));
        EXPECT_EQ(tree.GetGroupPath(id, false), QStringLiteral("Products/Gamma"));

        // Deleted with its budget; made again under the same id, it has none.
        tree.SetCostGroupBudgetPensum(id, 50);
        view->setCurrentItem(made);
        // Yes is queued before DeleteFolder, since the prompt answers the question from this list.
        demo.Prompt.Answers.push_back(TPromptAnswer::Yes);
        view->DeleteFolder();
        EXPECT_EQ(demo.Prompt.Questions.last(), QStringLiteral("Should the folder be \"Gamma\" deleted?"));
        EXPECT_EQ(Folder(id), nullptr);
        view->setCurrentItem(Folder(2));
        view->NewFolder();
        // The new folder gets the freed id again, and the next check shows the deleted folder's
        // budget went with it.
        EXPECT_EQ(TCostTreeView::IdOf(view->currentItem()), id);
        EXPECT_EQ(tree.GetCostGroupBudgetPensum(id), 0.0);

        // A folder with content, and the book itself, stay.
        view->setCurrentItem(Folder(3));
        // Marketing is not empty, so the message names it and the folder stays.
        view->DeleteFolder();
        EXPECT_EQ(demo.Prompt.Questions.last(), QStringLiteral("The folder \"Marketing\" is not empty! "));
        // The book is refused too, and Marketing is still there afterwards.
        view->setCurrentItem(view->topLevelItem(0));
        view->DeleteFolder();
        EXPECT_TRUE(demo.Prompt.Questions.last().endsWith(QStringLiteral("\" must not be deleted!")));
        EXPECT_NE(Folder(3), nullptr);
    }

    TEST_F(CostTreeView, DropRules)
    {
        // Not on itself, not into its own sub-folder, not onto a cost centre.
        EXPECT_FALSE(view->CanDrop(Folder(3), Folder(3)));
        // CanDrop takes the dragged node, then the target. Folder 4 lies inside folder 3, so 3 may
        // not move into it.
        EXPECT_FALSE(view->CanDrop(Folder(3), Folder(4)));
        EXPECT_FALSE(view->CanDrop(Cost(2), Cost(3)));
        // The book itself cannot be dragged.
        EXPECT_FALSE(view->CanDrop(view->topLevelItem(0), Folder(1)));
        EXPECT_TRUE(view->CanDrop(Folder(4), Folder(2)));
        EXPECT_TRUE(view->CanDrop(Cost(8), Folder(4)));

        // A dropped cost centre goes last among the target's children, and the store records its
        // new folder.
        ASSERT_TRUE(view->DropOn(Cost(8), Folder(4)));
        EXPECT_EQ(Cost(8)->parent(), Folder(4));
        EXPECT_EQ(Folder(4)->child(Folder(4)->childCount() - 1), Cost(8));
        EXPECT_EQ(demo.Stores().CostTree().GetCostPosGroup(8), 4);
        // Moving a folder changes its Parent column in the database as well as its place in the
        // tree.
        ASSERT_TRUE(view->DropOn(Folder(4), Folder(2)));
        EXPECT_EQ(Parent(4), 2);
        EXPECT_EQ(Folder(4)->parent(), Folder(2));
    }

    // CanDrop judges by the tree shown, while DropOn checks the parents in the database.
    TEST_F(CostTreeView, ARefusedMoveShowsTheMessageAndMovesNothing)
    {
        // Meanwhile (another installation) Administration went below Exhibition,
        // which lies in Marketing; the tree shown does not know yet.
        demo.DM().Db().exec(QStringLiteral("UPDATE CostGrp SET Parent = 4 WHERE GroupID = 1"));
        // The shown tree still has folder 1 beside folder 3, so the drop looks allowed.
        ASSERT_TRUE(view->CanDrop(Folder(3), Folder(1)));
        // In the database 1 now lies under 4, which lies under 3. Putting 3 under 1 would make 3
        // its own ancestor, so DropOn returns false.
        EXPECT_FALSE(view->DropOn(Folder(3), Folder(1)));
        EXPECT_EQ(demo.Prompt.Messages, QStringList { QStringLiteral("A folder cannot be copied to itself!") });
        // Neither the database nor the tree has moved.
        EXPECT_EQ(Parent(3), 0);
        EXPECT_EQ(Folder(3)->parent(), view->topLevelItem(0));
    }

    // Search(false) asks for a text through the prompt and starts from the book. Search(true) goes
    // on from the current match.
    TEST_F(CostTreeView, SearchFindsWrapsAndEnds)
    {
        // Found from the book onward.
        demo.Prompt.InputAnswers.push_back(QStringLiteral("Product"));
        // Folder 2, "Products", is the first name after the book that contains "Product".
        view->Search(false);
        EXPECT_EQ(view->currentItem(), Folder(2));
        EXPECT_TRUE(view->CanSearchNext());
        view->Search(true);
        EXPECT_EQ(view->currentItem()->text(0), QStringLiteral("Product Alpha"));
        view->Search(true);
        EXPECT_EQ(view->currentItem()->text(0), QStringLiteral("Product Beta"));
        // Wraps round to the first match.
        view->Search(true);
        // After Product Beta the search wraps back to folder 2.
        EXPECT_EQ(view->currentItem(), Folder(2));

        // Case-sensitive: nothing.
        demo.Prompt.InputAnswers.push_back(QStringLiteral("product"));
        // A miss shows a message and leaves search-next unavailable.
        view->Search(false);
        EXPECT_EQ(demo.Prompt.Messages.last(), QStringLiteral("Text not found"));
        EXPECT_FALSE(view->CanSearchNext());

        // Only in the selected node: Search selects it again, Search next ends.
        demo.Prompt.InputAnswers.push_back(QStringLiteral("Basel"));
        view->Search(false);
        EXPECT_EQ(view->currentItem(), Cost(6));
        demo.Prompt.InputAnswers.push_back(QStringLiteral("Basel"));
        // A new search for the same text finds the same node again, even though it is already
        // current.
        view->Search(false);
        EXPECT_EQ(view->currentItem(), Cost(6));
        // With only one match, search-next reports the text as not found anymore instead of
        // wrapping onto the same node.
        view->Search(true);
        EXPECT_EQ(demo.Prompt.Messages.last(), QStringLiteral("Text not found anymore"));
        EXPECT_FALSE(view->CanSearchNext());
    }

    // UpdateCostNode returns true when the tree must be reloaded instead of updated in place.
    TEST_F(CostTreeView, ACostCentreIsUpdatedInPlace)
    {
        // Cost 5 stays in folder 2, so only its text changes and false is returned.
        EXPECT_FALSE(view->UpdateCostNode(5, 2, QStringLiteral("Product B"), 1));
        EXPECT_EQ(Cost(5)->text(0), QStringLiteral("Product B"));
        EXPECT_TRUE(view->UpdateCostNode(5, 3, QStringLiteral("Moved"), 0)); // another folder: reload
        EXPECT_TRUE(view->UpdateCostNode(99, 2, QStringLiteral("New"), 0));   // unknown: reload
    }

} // namespace
} // namespace hl::test
