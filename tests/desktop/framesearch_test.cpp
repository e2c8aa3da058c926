/*
 * Drives the search frame through its lists, its rights handling, the cost picker and its change
 * notices, on the demo database and a main window whose period is one fixed week. Each test builds
 * the popup cost picker first and hands it to the frame by reference, then calls Init with two
 * counting callbacks: changes counts change notices and typed counts typing notices. The frame is
 * shown and waited on until exposed, because the checks read visibility and move the real pointer.
 * Pick selects a picker node, confirms it with Enter and waits for the picker and the drop-down
 * button to settle before a test reads the frame's state.
 */
#include "desktop/views/framesearch.h"

#include "core/encodings.h"
#include "core/rights.h"
#include "desktop/editors/formedit.h"
#include "desktop/widgets/formpopupcost.h"
#include "support/demodb.h"
#include "support/fakeformmain.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include <gtest/gtest.h>

#include <memory>

namespace hl {
namespace {

    // Mask with only bit n set, for example Bit(3) is 8; the rights cases build their keys from
    // it.
    constexpr std::uint32_t Bit(int n) { return 1u << n; }

    // The demo week's period as the main window holds it.
    class TWeekFormMain : public test::TFakeFormMain {
    public:
        // Day numbers of 16 and 23 March 2026, which Init copies into the two date edits, as the
        // first test checks.
        int FirstDay() const override { return DateToDayNo(QDate(2026, 3, 16)); }
        int LastDay() const override { return DateToDayNo(QDate(2026, 3, 23)); }
    };

    class FrameSearchTest : public ::testing::Test {
    protected:
        void SetUp() override
        {
            // Built from the demo cost tree before the frame, because the frame is handed a
            // reference to it.
            picker = std::make_unique<TFormPopupCost>(demo.Stores().CostTree(), demo.Prompt);
            frame = std::make_unique<TFrameSearch>(main, demo.Stores(), *picker);
            frame->resize(500, 300);
            frame->show();
            // The later checks rely on isVisible and on real pointer moves, so the window has to
            // be exposed first.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(frame.get()));
        }
        void TearDown() override
        {
            // The frame goes first, since it still refers to the picker.
            frame.reset();
            picker.reset();
        }
        void Init(bool cats = true, bool expenses = false)
        {
            // Each change notice bumps changes and each typing notice bumps typed; cats decides
            // whether the category list is filled, and expenses makes the expense right decide the
            // person choice, as the rights cases show.
            frame->Init([this] { ++changes; }, [this] { ++typed; }, cats, expenses);
        }
        // Chooses a node of the open picker with Enter; the frame hears of it
        // once the picker has closed.
        void Pick(const QString& text)
        {
            ASSERT_TRUE(picker->isVisible());
            // Searches the whole tree, nested nodes included, for an exact label; a missing label
            // fails and prints the text.
            const auto items = picker->TreeView()->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
            ASSERT_FALSE(items.isEmpty()) << text.toStdString();
            picker->TreeView()->setCurrentItem(items.first());
            QTest::keyClick(picker->TreeView(), Qt::Key_Return);
            QTRY_VERIFY(!picker->isVisible());
            // Waits on both the picker and the drop-down button, since the tests then read the
            // button's pressed state.
            QTRY_VERIFY(!frame->SpeedButtonDropDown->isDown());
        }

        // Declared first, so the demo data outlives every widget built on its stores.
        test::TDemoData demo;
        TWeekFormMain main;
        std::unique_ptr<TFormPopupCost> picker;
        std::unique_ptr<TFrameSearch> frame;
        int changes = 0;
        int typed = 0;
    };

    TEST_F(FrameSearchTest, InitFillsTheListsWithIndexesAndGaps)
    {
        // Gaps in the ids: cost centre 11 and category 9.
        demo.DM().Db().exec(QStringLiteral("INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib) "
                                           "VALUES (11, 'Far', 0, 2, 0)"));
        demo.DM().Db().exec(QStringLiteral("INSERT INTO Cat (CatId, CatText, ShortText) VALUES (9, 'Nine', 'N9')"));
        Init();
        // Filling the lists sends no change notice.
        EXPECT_EQ(changes, 0);
        EXPECT_EQ(frame->LabelFrom->text(), QStringLiteral("Search Date from:"));
        EXPECT_EQ(frame->LabelCostText->text(), QStringLiteral("Cost center text:"));
        EXPECT_EQ(frame->DateEditFrom->date(), QDate(2026, 3, 16));
        EXPECT_EQ(frame->DateEditTo->date(), QDate(2026, 3, 23));

        ASSERT_EQ(frame->ComboBoxPers->count(), 3);
        EXPECT_EQ(frame->ComboBoxPers->itemText(0), QStringLiteral("All"));
        EXPECT_EQ(frame->ComboBoxPers->currentText(), QStringLiteral("Ivo Brandel")); // the own person
        // PersList maps combo rows to person ids; row 0, All, holds -1.
        EXPECT_EQ(frame->PersList, (std::vector<int> { -1, 1, 2 }));
        EXPECT_EQ(frame->SelectedPersId(), 2);

        ASSERT_EQ(frame->ComboBoxCost->count(), 10);
        EXPECT_EQ(frame->ComboBoxCost->currentIndex(), 0);
        EXPECT_EQ(
            frame->ComboBoxCost->itemText(6), QStringLiteral("Marketing/Exhibition/International Congress Basel"));
        EXPECT_EQ(frame->ComboBoxCost->itemText(9), QStringLiteral("Products/Far"));
        // Read by cost id, as the gaps show: entry 11 holds 9, the row of Products/Far, and
        // entries 9 and 10, ids with no cost centre, hold -1.
        EXPECT_EQ(frame->CostIndex, (TCostIndex { -1, 1, 2, 3, 4, 5, 6, 7, 8, -1, -1, 9 }));
        EXPECT_EQ(frame->GroupSel, 0);
        EXPECT_TRUE(frame->GroupSelected());

        // WorkMax is the highest category id. WorkIndex lists the ids in list order and WorkIndex2
        // maps an id back to its list row, with -1 for 0, 7 and 8, so id 9 sits at row 6.
        EXPECT_EQ(frame->WorkMax, 9);
        EXPECT_EQ(frame->WorkIndex, (std::vector<int> { 1, 2, 3, 4, 5, 6, 9 }));
        EXPECT_EQ(frame->WorkIndex2, (std::vector<int> { -1, 0, 1, 2, 3, 4, 5, -1, -1, 6 }));
        EXPECT_EQ(frame->WorkText.at(2), QStringLiteral("RnD"));
        EXPECT_TRUE(frame->WorkText.at(7).isEmpty());
        // Seven categories, then the closing row for entries without a category.
        ASSERT_EQ(frame->CheckListBoxCat->count(), 8);
        EXPECT_EQ(frame->CheckListBoxCat->item(7)->text(), QStringLiteral("without Category"));
        EXPECT_TRUE(frame->CategoryTicked(9));
        // Id 8 has no category, so it is never ticked.
        EXPECT_FALSE(frame->CategoryTicked(8));
        EXPECT_TRUE(frame->WithoutCategoryTicked());
        EXPECT_TRUE(frame->Initialized);
    }

    TEST_F(FrameSearchTest, WithoutCategoriesTheListIsHiddenAndEmpty)
    {
        Init(false);
        EXPECT_FALSE(frame->CheckListBoxCat->isVisible());
        EXPECT_FALSE(frame->LabelCat->isVisible());
        // With no category list there is no highest id, so WorkMax stays -1.
        EXPECT_EQ(frame->WorkMax, -1);
        EXPECT_FALSE(frame->Criteria().UseCats);
    }

    TEST_F(FrameSearchTest, ThePersonChoiceFollowsTheRights)
    {
        struct TCase {
            const char* Name;
            bool Expenses;
            std::uint32_t Withdrawn;
            std::uint32_t Added;
            bool Enabled;
        };
        const TCase cases[] = {
            { "all rights", false, 0, 0, true },
            { "own calendar, all journal entries", false, 0, Bit(19), true },
            { "own calendar only", false, Bit(rtJournalAll), Bit(19), false },
            { "all calendars without the journal right", false, Bit(rtJournalAll), 0, true },
            { "expenses: own calendar, all expenses", true, 0, Bit(19), true },
            { "expenses: own calendar only", true, Bit(rtExpenseAll), Bit(19), false },
            // The expense right alone decides: seeing all calendars is no
            // right to see everyone's expenses.
            { "expenses: all calendars without the expense right", true, Bit(rtExpenseAll), 0, false },
            { "expenses: the journal right is not the expense right", true, Bit(rtExpenseAll) | Bit(19), 0, false },
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            // Each case starts from all rights, clears the Withdrawn bits and sets the Added ones;
            // Init then runs again on the same frame.
            main.Key = (kAllRights & ~c.Withdrawn) | c.Added;
            Init(true, c.Expenses);
            EXPECT_EQ(frame->ComboBoxPers->isEnabled(), c.Enabled);
            EXPECT_EQ(frame->LabelPers->isEnabled(), c.Enabled);
            // Whether the combo is enabled or not, the own person stays chosen.
            EXPECT_EQ(frame->SelectedPersId(), 2);
        }
    }

    TEST_F(FrameSearchTest, ARestrictedUserWithoutAPersonSearchesNobodysEntries)
    {
        main.Key = (kAllRights & ~Bit(rtJournalAll)) | Bit(19);
        // A person id that is not in the list: the combo falls back to All, yet the criteria still
        // carry 99, so the search is limited to that id.
        main.Person = 99;
        Init();
        EXPECT_EQ(frame->ComboBoxPers->currentText(), QStringLiteral("All"));
        EXPECT_FALSE(frame->ComboBoxPers->isEnabled());
        EXPECT_EQ(frame->Criteria().PersId, 99);
    }

    TEST_F(FrameSearchTest, APickedFolderEnablesTheCostTextAndACostCentreDisablesIt)
    {
        Init();
        // Parks the pointer away from the drop-down button; that is why InhibtCb is still set
        // further down.
        QTest::mouseMove(frame->EditSearchText);
        QTest::keyClick(frame->ComboBoxCost, Qt::Key_M); // a typed character opens the picker, swallowed
        ASSERT_TRUE(picker->isVisible());
        EXPECT_TRUE(frame->SpeedButtonDropDown->isDown());
        Pick(QStringLiteral("Marketing"));
        // A folder sets GroupSel and leaves the combo with no current row, only the folder's path
        // as its text.
        EXPECT_EQ(frame->GroupSel, 3);
        EXPECT_EQ(frame->ComboBoxCost->currentIndex(), -1);
        EXPECT_EQ(frame->ComboBoxCost->currentText(), QStringLiteral("Marketing"));
        EXPECT_TRUE(frame->GroupSelected());
        EXPECT_TRUE(frame->EditSearchInCost->isEnabled());
        EXPECT_FALSE(frame->SpeedButtonDropDown->isDown());
        frame->EditSearchInCost->setText(QStringLiteral("Basel"));
        // The cost text counts only while a folder is chosen.
        EXPECT_TRUE(frame->CostUnitSearchText());
        EXPECT_EQ(frame->Criteria().CostText, QStringLiteral("Basel"));

        // The pointer was not over the button: it does not reopen at once.
        EXPECT_TRUE(frame->InhibtCb);
        // While InhibtCb is set the click opens nothing; only moving the pointer onto the button
        // clears the flag, which QTRY_VERIFY waits for.
        frame->SpeedButtonDropDown->click();
        EXPECT_FALSE(picker->isVisible());
        QTest::mouseMove(frame->SpeedButtonDropDown);
        QTRY_VERIFY(!frame->InhibtCb);

        // F2 opens the picker as well.
        QTest::keyClick(frame->ComboBoxCost, Qt::Key_F2);
        Pick(QStringLiteral("Publicity"));
        // A cost centre clears the folder choice and, with it, the cost text, which is emptied as
        // well as disabled.
        EXPECT_EQ(frame->GroupSel, -1);
        EXPECT_EQ(frame->SelectedCostId(), 8);
        EXPECT_FALSE(frame->GroupSelected());
        EXPECT_FALSE(frame->EditSearchInCost->isEnabled());
        EXPECT_TRUE(frame->EditSearchInCost->text().isEmpty());
        EXPECT_FALSE(frame->CostUnitSearchText());
        const TSearchCriteria c = frame->Criteria();
        EXPECT_EQ(c.CostId, 8);
        EXPECT_TRUE(c.CostText.isEmpty());
    }

    TEST_F(FrameSearchTest, ChangesNotifyAndTextsNotifyWhenLeft)
    {
        Init();
        // Each choice counts as one change notice, sent at once.
        frame->ComboBoxPers->setCurrentIndex(0);
        EXPECT_EQ(changes, 1);
        EXPECT_EQ(frame->GroupSel, -1); // "All" is an item: no folder
        // List row 0 is category 1, as WorkIndex shows.
        frame->CheckListBoxCat->item(0)->setCheckState(Qt::Unchecked);
        EXPECT_EQ(changes, 2);
        EXPECT_FALSE(frame->CategoryTicked(1));

        frame->EditSearchText->setFocus();
        // Each key sends a typing notice, but no change is counted until focus leaves the edit
        // with new text, which LastText then holds.
        QTest::keyClicks(frame->EditSearchText, QStringLiteral("abc"));
        EXPECT_EQ(typed, 3);
        EXPECT_EQ(changes, 2);
        frame->EditSearchInCost->setFocus();
        EXPECT_EQ(changes, 3);
        EXPECT_EQ(frame->LastText, QStringLiteral("abc"));
        frame->EditSearchText->setFocus(); // nothing changed
        EXPECT_EQ(changes, 3);

        const QList<QAction*> menu = frame->CheckListBoxCat->actions();
        ASSERT_EQ(menu.size(), 2);
        EXPECT_EQ(menu.at(0)->text(), QStringLiteral("Select all"));
        EXPECT_EQ(menu.at(1)->text(), QStringLiteral("Unselect all"));
        // Unselect all changes eight rows but sends only one change notice.
        menu.at(1)->trigger();
        EXPECT_EQ(changes, 4);
        EXPECT_FALSE(frame->WithoutCategoryTicked());
        EXPECT_FALSE(frame->CategoryTicked(6));
        menu.at(0)->trigger();
        EXPECT_TRUE(frame->WithoutCategoryTicked());
        EXPECT_TRUE(frame->CategoryTicked(1));
    }

} // namespace
} // namespace hl
