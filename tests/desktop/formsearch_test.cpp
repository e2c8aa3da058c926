/*
 * Runs the search dialog against the demo database. Each dialog is built from a fake main window
 * that fixes the period to the demo week, a fake journal editor and callbacks that record expense
 * edits and beeps. A test calls Open, sets criteria on the frame's widgets, calls Search, and
 * checks Browser, the model's cells, the status text and the collapsed height. Open must come
 * before F and the other criteria helpers, because they read the dialog's frame. Further tests
 * cover person and edit rights, small batches that leave room for clicks or closing during a
 * search, and how the main window routes its Search command.
 */
#include "desktop/dialogs/formsearch.h"

#include "core/encodings.h"
#include "core/journal.h"
#include "core/rights.h"
#include "desktop/editors/formedit.h"
#include "desktop/views/framesearch.h"
#include "desktop/widgets/formpopupcost.h"
#include "formmain_fixture.h"
#include "support/demodb.h"
#include "support/fakeformmain.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>

namespace hl {
namespace {

    // Builds the mask of a single rights bit, for example Bit(3) is 8.
    constexpr std::uint32_t Bit(int n) { return 1u << n; }
    const QDate kMonday(2026, 3, 16);

    // The demo week as the main window's period; Ivo Brandel (2) logged in.
    class TWeekFormMain : public test::TFakeFormMain {
    public:
        int FirstDay() const override { return DateToDayNo(kMonday); }
        // The period ends on the following Monday. The hits check in TheCriteriaChooseTheRows
        // keeps dates below it, so the end is exclusive.
        int LastDay() const override { return DateToDayNo(kMonday.addDays(7)); }
    };

    // Mutate records each call as "person date text", so a test can compare what a double click
    // opened. New and NewCalendar do nothing.
    class TFakeJournalEditor : public IJournalEditor {
    public:
        void New(int) override { }
        void NewCalendar(int, int, int, int) override { }
        void Mutate(int persId, int date, int, int, const QString& text, int, int) override
        {
            Opened << QStringLiteral("%1 %2 %3").arg(persId).arg(date).arg(text);
        }
        QStringList Opened;
    };

    class FormSearchTest : public ::testing::Test {
    public:
        void SetUp() override
        {
            // Turns work categories on before each dialog is built. Expense mode still shows none,
            // as the expenses test checks.
            demo.Stores().Settings().UseWorkCat = true;
            // The cost picker is handed to each dialog as a raw pointer.
            picker = std::make_unique<TFormPopupCost>(demo.Stores().CostTree(), demo.Prompt);
        }
        void TearDown() override
        {
            // The dialog is destroyed before the picker it points to.
            dialog.reset();
            picker.reset();
        }
        // Each added row runs for 10000 units from its start, which the results show as 1:00. An
        // empty cat QVariant stores no category.
        void AddJournal(const QDate& day, int start, int pers, int cost, const QString& text, const QVariant& cat)
        {
            demo.DM().Db().exec(QStringLiteral("INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, "
                                               "Time100Min, Text, CatId) VALUES (?, ?, ?, ?, ?, 10000, ?, ?)"),
                { DateToDayNo(day), start, pers, cost, start + 10000, text, cat });
        }
        // Builds a fresh dialog each time, so no criteria carry over. A batch of 1 makes a search
        // yield between rows, so timers can act while it runs. A 30 ms StatusResetMs lets QTRY see
        // a status message revert quickly.
        void Open(bool expenses = false, int batch = 256)
        {
            TFormSearchDeps deps;
            deps.FormMain = &main;
            deps.PopupCost = picker.get();
            deps.JournalEditor = &editor;
            deps.EditExpense = [this](const TExpenseRow& r) {
                expensesOpened << QStringLiteral("%1 %2 %3").arg(r.PersId).arg(r.BelegNo).arg(r.Amount);
            };
            deps.Beep = [this] { ++beeps; };
            deps.StatusResetMs = 30;
            deps.RowsPerBatch = batch;
            const TDesktopContext context { demo.Stores(), demo.Prompt, demo.Clock };
            dialog = std::make_unique<TFormSearch>(context, std::move(deps));
            // ExpenseMode has to be set before Prepare, which builds the dialog for that mode.
            dialog->ExpenseMode = expenses;
            dialog->Prepare();
            dialog->show();
            // Waiting for exposure makes heights and visualRect reflect real geometry.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog.get()));
        }
        TFrameSearch* F() { return dialog->Frame(); }
        // Item 0 of the person combo chooses everyone.
        void AllPersons() { F()->ComboBoxPers->setCurrentIndex(0); }
        // Chooses a folder without using the popup: no combo item is selected, the path becomes
        // the edit text, and GroupSel takes the folder id.
        void Folder(const QString& path, int groupId)
        {
            F()->ComboBoxCost->setCurrentIndex(-1);
            F()->ComboBoxCost->setEditText(path);
            F()->GroupSel = groupId;
        }
        // CostIndex maps a cost-centre id to its combo row, and at() throws if the id is absent.
        void CostCentre(int costId) { F()->ComboBoxCost->setCurrentIndex(F()->CostIndex.at(costId)); }
        void Untick(int row) { F()->CheckListBoxCat->item(row)->setCheckState(Qt::Unchecked); }
        // Sorting makes the comparison independent of the order of the results.
        QStringList Remarks() const
        {
            QStringList texts;
            for (const TSearchHit& h : dialog->Browser)
                texts << h.Text;
            texts.sort();
            return texts;
        }
        QString Cell(int row, int column) const { return dialog->Model()->index(row, column).data().toString(); }

        test::TDemoData demo;
        TWeekFormMain main;
        TFakeJournalEditor editor;
        std::unique_ptr<TFormPopupCost> picker;
        std::unique_ptr<TFormSearch> dialog;
        QStringList expensesOpened;
        int beeps = 0;
    };

    TEST_F(FormSearchTest, TheCriteriaChooseTheRows)
    {
        // Two rows inside the period differ only in the case of "abc". The row on the next Monday
        // and the one on the day before kMonday fall outside the period.
        AddJournal(kMonday.addDays(5), 80000, 2, 2, QStringLiteral("ABC"), QVariant());
        AddJournal(kMonday.addDays(5), 100000, 2, 2, QStringLiteral("xAbCx"), QVariant());
        AddJournal(kMonday.addDays(7), 80000, 2, 2, QStringLiteral("abc next period"), 1);
        AddJournal(kMonday.addDays(-1), 80000, 2, 2, QStringLiteral("abc last period"), 1);
        struct TCase {
            const char* Name;
            std::function<void(FormSearchTest&)> Choose;
            int Hits;
            QStringList Texts; // sorted; empty: not checked
        };
        const QString vacation = QStringLiteral("Vacation");
        // The own person has 9 rows, including the two added ones without a category. Unticking
        // row 6 drops those two and gives 7. For everyone there are 18 rows, and unticking row 5
        // removes 4 of them, giving 14.
        const TCase cases[] = {
            { "the own person in the period, the end exclusive", [](FormSearchTest&) {}, 9, {} },
            { "everyone", [](FormSearchTest& t) { t.AllPersons(); }, 18, {} },
            { "a remark ignoring case",
                [](FormSearchTest& t) { t.F()->EditSearchText->setText(QStringLiteral("abc")); }, 2,
                { QStringLiteral("ABC"), QStringLiteral("xAbCx") } },
            { "a remark of everyone",
                [](FormSearchTest& t) {
                    t.AllPersons();
                    t.F()->EditSearchText->setText(QStringLiteral("VACATION"));
                },
                3, { vacation, vacation, vacation } },
            { "a folder at any depth",
                [](FormSearchTest& t) {
                    t.AllPersons();
                    t.Folder(QStringLiteral("Marketing"), 3);
                },
                4, {} },
            { "a folder and a cost-path text in its case",
                [](FormSearchTest& t) {
                    t.AllPersons();
                    t.Folder(QStringLiteral("Marketing"), 3);
                    t.F()->EditSearchInCost->setText(QStringLiteral("Basel"));
                },
                1, { QStringLiteral("Discussion with exhibition managemenet") } },
            { "the cost-path text is case-sensitive",
                [](FormSearchTest& t) {
                    t.AllPersons();
                    t.F()->EditSearchInCost->setText(QStringLiteral("basel"));
                },
                0, {} },
            { "one cost centre",
                [](FormSearchTest& t) {
                    t.AllPersons();
                    t.CostCentre(4);
                },
                3, {} },
            { "without \"without Category\"", [](FormSearchTest& t) { t.Untick(6); }, 7, {} },
            { "one category less",
                [](FormSearchTest& t) {
                    t.AllPersons();
                    t.Untick(5); // Others: the vacations and the factory tour
                },
                14, {} },
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            // A new dialog per case restores the default criteria: the own person, no text, no
            // folder and every category ticked.
            Open();
            c.Choose(*this);
            dialog->Search();
            EXPECT_EQ(static_cast<int>(dialog->Browser.size()), c.Hits);
            EXPECT_EQ(dialog->Model()->rowCount(), c.Hits);
            if (!c.Texts.isEmpty()) {
                EXPECT_EQ(Remarks(), c.Texts);
            }
            // No hits collapse the dialog to heightSmall and show the no-entry panel.
            EXPECT_EQ(dialog->Collapsed(), c.Hits == 0);
            EXPECT_EQ(dialog->NoEntryPanel()->isVisible(), c.Hits == 0);
            if (c.Hits == 0) {
                EXPECT_EQ(dialog->height(), dialog->heightSmall);
            }
            // Every hit lies in the half-open period, from FirstDay up to but not including
            // LastDay.
            for (const TSearchHit& h : dialog->Browser) {
                EXPECT_GE(h.ActDate, main.FirstDay());
                EXPECT_LT(h.ActDate, main.LastDay());
            }
        }
    }

    TEST_F(FormSearchTest, ResultsShowTheirTextsAndTotalAndCollapseOnAChange)
    {
        AddJournal(kMonday.addDays(5), 80000, 2, 2, QStringLiteral("two\nlines"), QVariant());
        Open();
        // The model tester stops the test at the first inconsistency the model reports during any
        // later change.
        QAbstractItemModelTester tester(dialog->Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        const int small = dialog->height();
        EXPECT_TRUE(dialog->Collapsed());
        EXPECT_EQ(small, dialog->heightSmall);
        EXPECT_EQ(dialog->Model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Time"));
        EXPECT_EQ(dialog->Model()->headerData(5, Qt::Horizontal).toString(), QStringLiteral("Cat."));
        F()->EditSearchText->setText(QStringLiteral("lines"));
        dialog->Search();
        ASSERT_EQ(dialog->Browser.size(), 1u);
        EXPECT_FALSE(dialog->Collapsed());
        EXPECT_GT(dialog->height(), small);
        EXPECT_EQ(Cell(0, 0), QLocale().toString(kMonday.addDays(5), QLocale::ShortFormat));
        EXPECT_EQ(Cell(0, 1), QStringLiteral(" 1:00"));
        EXPECT_EQ(Cell(0, 2), QStringLiteral("Administration/Accounts"));
        // The grid shows the line break as a space, while Browser keeps the text unchanged.
        EXPECT_EQ(Cell(0, 4), QStringLiteral("two lines"));
        EXPECT_EQ(dialog->Browser[0].Text, QStringLiteral("two\nlines")); // the editor gets the real text
        EXPECT_EQ(dialog->StatusText()->text(), QStringLiteral("1 entry found with a total time of: 1:00"));
        // One person chosen: the person column is hidden, the remark fills the rest.
        EXPECT_TRUE(dialog->Grid()->isColumnHidden(TFormSearch::scPers));
        EXPECT_FALSE(dialog->Grid()->isColumnHidden(TFormSearch::scCost));

        // Changing a criterion collapses the dialog again before any new search.
        AllPersons();
        EXPECT_TRUE(dialog->Collapsed());
        EXPECT_EQ(dialog->height(), dialog->heightSmall);
        F()->EditSearchText->clear();
        CostCentre(5);
        dialog->Search();
        EXPECT_EQ(dialog->Browser.size(), 3u);
        // Cost centre 5 gives 3 entries totalling 12:30. Once a single cost centre is chosen, the
        // person column is shown and the cost column is hidden.
        EXPECT_EQ(Cell(0, 5), QStringLiteral("RnD"));
        EXPECT_FALSE(dialog->Grid()->isColumnHidden(TFormSearch::scPers));
        EXPECT_TRUE(dialog->Grid()->isColumnHidden(TFormSearch::scCost));
        EXPECT_EQ(dialog->StatusText()->text(), QStringLiteral("3 entries found with a total time of: 12:30"));
    }

    TEST_F(FormSearchTest, ExpensesShowAmountsAndTheExpenseRightAloneChoosesThePerson)
    {
        // Seeing every calendar is no right to see everyone's expenses.
        main.Key = kAllRights & ~Bit(rtExpenseAll);
        // The calendar rights remain while the expense right is missing, so the person choice
        // depends on the expense bit alone.
        ASSERT_FALSE(main.CalendarOne());
        Open(true);
        EXPECT_FALSE(dialog->UseWorkcat);
        // Expense mode has 5 columns, with the amount in column 1, and shows no work categories.
        EXPECT_EQ(dialog->Model()->columnCount(), 5);
        EXPECT_EQ(dialog->Model()->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Amount"));
        EXPECT_FALSE(F()->ComboBoxPers->isEnabled());
        dialog->Search();
        ASSERT_EQ(dialog->Browser.size(), 1u);
        EXPECT_EQ(dialog->Browser[0].PersId, 2);
        // With only the own person allowed, a single expense of 7500 is found, formatted by
        // AmountToStr.
        EXPECT_EQ(Cell(0, 1), AmountToStr(7500));
        EXPECT_EQ(dialog->StatusText()->text(),
            QStringLiteral("1 entry found with a total amount of: %1").arg(AmountToStr(7500)));

        main.Key = kAllRights;
        Open(true);
        EXPECT_TRUE(F()->ComboBoxPers->isEnabled());
        AllPersons();
        dialog->Search();
        // With all rights and everyone chosen there are 6 expenses, totalling 53535.
        EXPECT_EQ(dialog->Browser.size(), 6u);
        EXPECT_EQ(dialog->StatusText()->text(),
            QStringLiteral("6 entries found with a total amount of: %1").arg(AmountToStr(53535)));
    }

    TEST_F(FormSearchTest, ASecondClickWhileSearchingStartsNoSecondSearch)
    {
        // With one row per batch, the zero timer fires between rows while Searching is true.
        Open(false, 1);
        AllPersons();
        int looks = 0;
        bool disabled = false;
        QTimer during;
        QObject::connect(&during, &QTimer::timeout, dialog.get(), [&] {
            if (!dialog->Searching())
                return;
            ++looks;
            // During a search the button, the criteria frame and the grid are disabled. The extra
            // click and the direct Search call must not start a second search.
            disabled = !dialog->SearchButton()->isEnabled() && !F()->isEnabled() && !dialog->Grid()->isEnabled();
            QTest::mouseClick(dialog->SearchButton(), Qt::LeftButton);
            dialog->Search();
        });
        during.start(0);
        dialog->Search();
        during.stop();
        EXPECT_GT(looks, 0);
        EXPECT_TRUE(disabled);
        EXPECT_FALSE(dialog->Searching());
        EXPECT_TRUE(dialog->SearchButton()->isEnabled());
        EXPECT_TRUE(F()->isEnabled());
        // The result matches a single search of everyone in the demo week with no rows added: 16
        // entries, totalling 79:00.
        EXPECT_EQ(dialog->Browser.size(), 16u);
        EXPECT_EQ(dialog->StatusText()->text(), QStringLiteral("16 entries found with a total time of: 79:00"));
    }

    TEST_F(FormSearchTest, ClosingStopsARunningSearch)
    {
        Open(false, 1);
        AllPersons();
        // Rejecting the dialog during the search stops it. Browser is left empty and the dialog's
        // result is Rejected.
        QTimer::singleShot(0, dialog.get(), [this] { dialog->reject(); });
        dialog->Search();
        EXPECT_FALSE(dialog->Searching());
        EXPECT_FALSE(dialog->isVisible());
        EXPECT_TRUE(dialog->Browser.empty());
        EXPECT_EQ(dialog->result(), QDialog::Rejected);
    }

    TEST_F(FormSearchTest, ADoubleClickOpensTheEditorOrRefusesForeignRows)
    {
        struct TCase {
            const char* Name;
            bool Expenses;
            std::uint32_t Withdrawn;
            int Person; // whose row
            bool Opens;
        };
        // Withdrawn removes one bit from all rights. Person 2 is the own person and person 1 is
        // someone else. Foreign expenses depend on rtExpenseOthers, not on rtChangeAll.
        const TCase cases[] = {
            { "own journal row without the right", false, Bit(rtChangeAll), 2, true },
            { "foreign journal row without the right", false, Bit(rtChangeAll), 1, false },
            { "foreign journal row with the right", false, 0, 1, true },
            { "own expense without the right", true, Bit(rtExpenseOthers), 2, true },
            { "foreign expense without the right", true, Bit(rtExpenseOthers), 1, false },
            { "foreign expense, the journal right does not count", true, Bit(rtExpenseOthers), 1, false },
            { "foreign expense with the right", true, Bit(rtChangeAll), 1, true },
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            main.Key = kAllRights & ~c.Withdrawn;
            editor.Opened.clear();
            expensesOpened.clear();
            beeps = 0;
            Open(c.Expenses);
            AllPersons();
            dialog->Search();
            int row = -1;
            // Takes the first result row that belongs to the case's person.
            for (size_t i = 0; i < dialog->Browser.size() && row < 0; ++i)
                if (dialog->Browser[i].PersId == c.Person)
                    row = static_cast<int>(i);
            ASSERT_GE(row, 0);
            // The totals are saved so the test can check that the refusal message gives way to
            // them again.
            const QString totals = dialog->StatusText()->text();
            const QRect cell = dialog->Grid()->visualRect(dialog->Model()->index(row, 0));
            // A single click selects the row first, then the double click on the same cell tries
            // to open it.
            QTest::mouseClick(dialog->Grid()->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(dialog->Grid()->viewport(), Qt::LeftButton, {}, cell.center());
            // The count covers the journal editor and the expense callback together, so exactly
            // one of them may have been called.
            const int opened = static_cast<int>(editor.Opened.size() + expensesOpened.size());
            EXPECT_EQ(opened, c.Opens ? 1 : 0);
            EXPECT_EQ(beeps, c.Opens ? 0 : 1);
            if (c.Opens) {
                const TSearchHit& h = dialog->Browser[static_cast<size_t>(row)];
                // A journal row opens as "person date text", and an expense opens as "person
                // BelegNo amount".
                const QString expected = c.Expenses
                    ? QStringLiteral("%1 %2 %3").arg(h.PersId).arg(h.BelegNo).arg(h.Amount)
                    : QStringLiteral("%1 %2 %3").arg(h.PersId).arg(h.ActDate).arg(h.Text);
                EXPECT_EQ(c.Expenses ? expensesOpened.value(0) : editor.Opened.value(0), expected);
                continue;
            }
            // A refusal beeps and shows the message in bold. After StatusResetMs the totals come
            // back in normal weight, and QTRY waits for that.
            EXPECT_EQ(dialog->StatusText()->text(), QStringLiteral("No permission to change foreign entries"));
            EXPECT_TRUE(dialog->StatusText()->font().bold());
            QTRY_COMPARE(dialog->StatusText()->text(), totals);
            EXPECT_FALSE(dialog->StatusText()->font().bold());
        }
    }

    // Without the right to change expenses the expense page offers no
    // Modify; a found expense, even an own one, opens nothing either.
    TEST_F(FormSearchTest, WithoutTheExpenseRightAFoundExpenseOpensNothing)
    {
        main.Key = kAllRights & ~Bit(rtExpenseEdit);
        Open(true);
        AllPersons();
        dialog->Search();
        int row = -1;
        // The own person's row is chosen, to show that even an own expense opens nothing.
        for (size_t i = 0; i < dialog->Browser.size() && row < 0; ++i)
            if (dialog->Browser[i].PersId == main.PersonID())
                row = static_cast<int>(i);
        ASSERT_GE(row, 0);
        const QRect cell = dialog->Grid()->visualRect(dialog->Model()->index(row, 0));
        QTest::mouseClick(dialog->Grid()->viewport(), Qt::LeftButton, {}, cell.center());
        QTest::mouseDClick(dialog->Grid()->viewport(), Qt::LeftButton, {}, cell.center());
        EXPECT_TRUE(expensesOpened.isEmpty());
        EXPECT_EQ(beeps, 1);
    }

    TEST_F(FormSearchTest, ScreenshotOfResults)
    {
        Open();
        AllPersons();
        dialog->Search();
        ASSERT_FALSE(dialog->Collapsed());
        // The result of mkpath is not checked. Only the save of the screenshot is checked.
        const QString folder = QStringLiteral(HL_BIN_DIR "/../screenshots");
        QDir().mkpath(folder);
        EXPECT_TRUE(dialog->grab().save(folder + QStringLiteral("/search-results.png")));
    }

    // On the cost-centre page, Search asks for a "Remark" through the prompt and does not run the
    // Search command. On the journal page the command runs, and no further input is asked for.
    TEST(SearchCommand, TheCostPageSearchesItsTreeEveryOtherPageOpensTheDialog)
    {
        test::TMainFixture f;
        TFormMain& m = f.Create();
        // Logs in as SERVICE with all rights, so no rights check stands in the way of either page.
        m.SetUser(QStringLiteral("SERVICE"), kAllRights, 1, true);
        m.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
        m.ActivatePage(pgCostCenter);
        ASSERT_EQ(m.ActivePage(), pgCostCenter);
        m.Action(TMainCommand::Search)->trigger();
        EXPECT_EQ(f.Demo.Prompt.Inputs, QStringList { QStringLiteral("Remark") });
        EXPECT_FALSE(f.Ran.contains(TMainCommand::Search));

        m.ActivatePage(pgJournal);
        m.Action(TMainCommand::Search)->trigger();
        EXPECT_TRUE(f.Ran.contains(TMainCommand::Search));
        EXPECT_EQ(f.Demo.Prompt.Inputs.size(), 1);
    }

} // namespace
} // namespace hl
