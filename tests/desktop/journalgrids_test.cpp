// The journal and expense pages of the main window on the demo database:
// models checked by Qt's model tester, sorting by title clicks, the
// selection sum, the person filter and the cells' texts.

#include "core/rights.h"
#include "desktop/pages/journalpage.h"
#include "desktop/views/journalgrids.h"
#include "formmain_fixture.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    using C = TMainCommand;
    // Time units per hour, as the sums below bear out: 8*H to 12*H is 4:00 and 8*H to 165000 is
    // 8:30, together 12:30.
    constexpr int H = 10000;

    class JournalGrids : public ::testing::Test {
    protected:
        void SetUp() override
        {
            // The fixture owns the main window; m and page are plain pointers into it and are
            // valid only while f lives.
            m = &f.Create();
            // All rights for person 1, so the person filter and the person column start visible.
            m->SetUser(QStringLiteral("SERVICE"), kAllRights, 1, true);
            // The journal page is activated before page is fetched from the window.
            m->ActivatePage(pgJournal);
            m->resize(1024, 700);
            page = m->JournalPage();
            ASSERT_NE(page, nullptr);
        }
        QTableView* Grid() { return page->Grid(); }
        QAbstractItemModel* Model() { return Grid()->model(); }
        QString Cell(int row, int column) { return Model()->index(row, column).data().toString(); }
        QString Title(int column) { return Model()->headerData(column, Qt::Horizontal).toString(); }
        void ClickTitle(int column)
        {
            QHeaderView* header = Grid()->horizontalHeader();
            // Uses the middle of the section in viewport coordinates, so the click lands on the
            // intended title even when the header is scrolled.
            const int x = header->sectionViewportPosition(column) + header->sectionSize(column) / 2;
            QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(x, header->height() / 2));
        }
        static int D(int y, int mo, int d) { return DateToDayNo(QDate(y, mo, d)); }
        TJournalStore& Store() { return f.Demo.Stores().Journal(); }

        TMainFixture f;
        TFormMain* m = nullptr;
        TJournalPage* page = nullptr;
    };

    TEST_F(JournalGrids, ModelsStayConsistentThroughPeriodSortAndReload)
    {
        // Fatal mode aborts at the first inconsistent signal or index, so every step below is also
        // a check on both models.
        QAbstractItemModelTester journal(Model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        QAbstractItemModelTester expenses(
            m->ExpensePage()->Grid()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        ASSERT_GT(Model()->rowCount(), 0);
        const int demoRows = Model()->rowCount();
        // The following period holds no demo entries; Prior then brings back exactly the same row
        // count.
        m->Action(C::Next)->trigger();
        EXPECT_EQ(Model()->rowCount(), 0);
        m->Action(C::Prior)->trigger();
        EXPECT_EQ(Model()->rowCount(), demoRows);
        m->Action(C::Month)->trigger();
        EXPECT_GE(Model()->rowCount(), demoRows);
        // Sorting, re-reading both lists, a time format change and a cost tree reload must all
        // keep both models consistent.
        ClickTitle(jcPers);
        ClickTitle(jcCost);
        Store().RefreshJournal();
        Store().RefreshSpesen();
        m->ChangedTimeFormat();
        m->ReloadCostTree();
        EXPECT_GE(Model()->rowCount(), demoRows);
    }

    TEST_F(JournalGrids, TitleClicksSortAndMarkTheSortedColumn)
    {
        struct Step {
            int Column;
            TOrderTyp Sort;
            bool Ascending;
            const char* Arrow; // on the sorted title
        };
        // The first date click sorts descending with the up arrow and the second sorts ascending
        // with the down arrow; a person click starts ascending.
        const Step steps[] = {
            { jcDate, otDate, false, "\u25B2" }, { jcDate, otDate, true, "\u25BC" }, { jcPers, otPers, true, "\u25BC" },
            { jcRemark, otPers, true, "\u25BC" }, // not sortable: the order is applied again
        };
        for (const Step& s : steps) {
            SCOPED_TRACE(s.Column);
            ClickTitle(s.Column);
            EXPECT_EQ(m->GridOrder().Sort, s.Sort);
            EXPECT_EQ(m->GridOrder().SortDir, s.Ascending);
            EXPECT_EQ(Store().OrderTyp(), s.Sort);
            EXPECT_EQ(Store().OrderDir(), s.Ascending);
            // The column that should carry the arrow, taken from the sort type.
            const int sorted = s.Sort == otDate ? jcDate : s.Sort == otPers ? jcPers : jcCost;
            for (int c : { jcDate, jcPers, jcCost }) {
                const QString base = c == jcDate ? QStringLiteral("Date")
                    : c == jcPers                ? QStringLiteral("Personnel")
                                                 : QStringLiteral("Cost Center");
                if (c == sorted) {
                    EXPECT_TRUE(Title(c).startsWith(base + QLatin1Char(' '))) << Title(c).toStdString();
                    EXPECT_TRUE(Title(c).endsWith(QString::fromUtf8(s.Arrow))) << Title(c).toStdString();
                    // Padded so that the arrow stands at the right end of the column.
                    const QFontMetrics fm(Grid()->horizontalHeader()->font());
                    // The padded title is wider than the section minus 30 pixels, so its arrow
                    // sits near the right edge.
                    EXPECT_GT(fm.horizontalAdvance(Title(c)), Grid()->horizontalHeader()->sectionSize(c) - 30);
                } else {
                    EXPECT_EQ(Title(c), base);
                }
            }
            EXPECT_EQ(Title(jcRemark), QStringLiteral("Remark"));
        }
        // Sorted by person, ascending: the rows follow the person ids.
        const auto& rows = Store().JournalRows();
        ASSERT_GT(rows.size(), 1u);
        // Equal ids may follow each other, hence less or equal.
        for (size_t r = 1; r < rows.size(); ++r)
            EXPECT_LE(rows[r - 1].PersId, rows[r].PersId);
    }

    TEST_F(JournalGrids, SelectedRowsAreSummed)
    {
        const int day = D(2026, 3, 24);
        // Two entries on 24 March, the only rows in that day's view: 8*H to 12*H and 8*H to
        // 165000.
        ASSERT_TRUE(Store().InsertInJournal(1, 1, day, 8 * H, 12 * H, QStringLiteral("a"), QString(), -1, uaNone));
        ASSERT_TRUE(Store().InsertInJournal(2, 1, day, 8 * H, 165000, QStringLiteral("b"), QString(), -1, uaNone));
        m->SwitchMode(_Day);
        m->GotoDay(QDate(2026, 3, 24));
        ASSERT_EQ(Model()->rowCount(), 2);
        // With no selection the panel is hidden and Unselect all is disabled.
        EXPECT_TRUE(page->SumPanel()->isHidden());
        EXPECT_FALSE(page->UnselectAllAction()->isEnabled());
        page->SelectAllAction()->trigger();
        EXPECT_FALSE(page->SumPanel()->isHidden());
        // Select all sums both rows: 4:00 plus 8:30 is 12:30.
        EXPECT_EQ(page->SumPanel()->text(), QStringLiteral("Total of 2 selected positions:     12:30  "));
        EXPECT_TRUE(page->UnselectAllAction()->isEnabled());
        EXPECT_FALSE(page->CopyAction()->isEnabled()); // until the clipboard wizard exists

        // Escape clears the selection and the panel.
        Grid()->setFocus();
        QTest::keyClick(Grid(), Qt::Key_Escape);
        EXPECT_TRUE(Grid()->selectionModel()->selection().isEmpty());
        EXPECT_TRUE(page->SumPanel()->isHidden());

        // One row by a click.
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, Qt::NoModifier,
            Grid()->visualRect(Model()->index(1, jcRemark)).center());
        // The click moves the store's position to row 1, the 8:30 entry, and the panel sums that
        // row alone.
        EXPECT_EQ(Store().JournalPos(), 1);
        EXPECT_EQ(page->SumPanel()->text(), QStringLiteral("Total of 1 selected positions:      8:30  "));

        // An empty period: nothing to sum, no panel.
        m->Action(C::Next)->trigger();
        ASSERT_EQ(Model()->rowCount(), 0);
        // Select all on no rows leaves the panel hidden.
        page->SelectAllAction()->trigger();
        EXPECT_TRUE(page->SumPanel()->isHidden());
    }

    TEST_F(JournalGrids, DoubleClickModifiesThroughThePermissionTest)
    {
        m->SwitchMode(_Week);
        ASSERT_GT(Model()->rowCount(), 0);
        int foreign = -1;
        int own = -1;
        // Keeps the last row of person 1 and the last row of anyone else.
        for (int r = 0; r < Model()->rowCount(); ++r)
            (Store().JournalRows()[static_cast<size_t>(r)].PersId == 1 ? own : foreign) = r;
        ASSERT_GE(own, 0);
        ASSERT_GE(foreign, 0);
        const QPoint ownCell = Grid()->visualRect(Model()->index(own, jcDate)).center();
        // A click makes the row current, then the double click reaches the fake editor, which
        // records exactly one mutation.
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, Qt::NoModifier, ownCell);
        QTest::mouseDClick(Grid()->viewport(), Qt::LeftButton, Qt::NoModifier, ownCell);
        ASSERT_EQ(f.Editor.Mutated.size(), 1);
        EXPECT_EQ(f.Editor.Mutated[0].first, 1);

        // Without the right to change other persons' entries: refused in the status bar.
        m->SetUser(QStringLiteral("SERVICE"), kAllRights & ~(1u << rtChangeAll), 1, false);
        // Brings the foreign row into view, so its visual rectangle is valid for the clicks.
        Grid()->scrollTo(Model()->index(foreign, 0));
        const QPoint foreignCell = Grid()->visualRect(Model()->index(foreign, jcDate)).center();
        QTest::mouseClick(Grid()->viewport(), Qt::LeftButton, Qt::NoModifier, foreignCell);
        QTest::mouseDClick(Grid()->viewport(), Qt::LeftButton, Qt::NoModifier, foreignCell);
        EXPECT_EQ(f.Editor.Mutated.size(), 1);
        // QTRY_COMPARE retries until the status bar shows the refusal or the wait times out.
        QTRY_COMPARE(m->statusBar()->currentMessage(), FormMainTexts::NoForeignChange);
    }

    TEST_F(JournalGrids, ThePersonFilterAndTheSettingsHideColumns)
    {
        EXPECT_TRUE(page->PersonFilter()->isVisibleTo(page));
        EXPECT_FALSE(Grid()->isColumnHidden(jcPers));
        EXPECT_TRUE(Grid()->isColumnHidden(jcCat)); // categories are off
        const int all = Model()->rowCount();
        page->PersonFilter()->setCurrentIndex(1);
        // setCurrentIndex does not emit activated, which Qt sends only on user interaction, so the
        // test emits it itself.
        Q_EMIT page->PersonFilter()->activated(1);
        // With one person chosen the person column hides and every remaining row belongs to person
        // 1.
        EXPECT_TRUE(Grid()->isColumnHidden(jcPers));
        EXPECT_LT(Model()->rowCount(), all);
        for (const TJournalRow& r : Store().JournalRows())
            EXPECT_EQ(r.PersId, 1);

        // A user who sees only the own records has no filter box and no person column.
        m->SetUser(QStringLiteral("SERVICE"), kAllRights & ~(1u << rtJournalAll), 1, false);
        EXPECT_FALSE(page->PersonFilter()->isVisibleTo(page));
        EXPECT_TRUE(Grid()->isColumnHidden(jcPers));
        // The setting is applied by the SetUser call that follows, which shows the category column
        // again.
        f.Demo.Stores().Settings().UseWorkCat = true;
        m->SetUser(QStringLiteral("SERVICE"), kAllRights, 1, false);
        EXPECT_FALSE(Grid()->isColumnHidden(jcCat));
        EXPECT_FALSE(Grid()->isColumnHidden(jcPers));
    }

    TEST_F(JournalGrids, CellsShowPathsAndBlankedRemarks)
    {
        const int day = D(2026, 3, 24);
        ASSERT_TRUE(Store().InsertInJournal(
            1, 5, day, 8 * H, 9 * H, QStringLiteral("two\r\nlines\tand a tab"), QString(), -1, uaNone));
        f.Demo.Stores().Settings().UseLongCName = true;
        m->SwitchMode(_Day);
        m->GotoDay(QDate(2026, 3, 24));
        ASSERT_EQ(Model()->rowCount(), 1);
        // CR LF becomes two spaces and the tab becomes one.
        EXPECT_EQ(Cell(0, jcRemark), QStringLiteral("two  lines and a tab"));
        EXPECT_EQ(Cell(0, jcCost), QStringLiteral("Products/Product Beta"));
        // 8*H to 9*H is one hour.
        EXPECT_EQ(Cell(0, jcTime), QStringLiteral("01:00"));
        f.Demo.Stores().Settings().UseLongCName = false;
        // The cell follows the setting at once, without a reload.
        EXPECT_EQ(Cell(0, jcCost), QStringLiteral("Product Beta"));

        // The time format of the context menu.
        Q_EMIT page->ContextMenu()->aboutToShow();
        // Emitting aboutToShow lets the menu set its check marks from the current format, so the
        // minutes entry is ticked.
        EXPECT_TRUE(page->HourMinutesAction()->isChecked());
        page->HourHundredthAction()->trigger();
        EXPECT_TRUE(f.Demo.DM().UseIndustrieMinutes);
        // The same hour in hundredths.
        EXPECT_EQ(Cell(0, jcTime), QStringLiteral("01.00"));
        page->HourMinutesAction()->trigger();
        EXPECT_FALSE(f.Demo.DM().UseIndustrieMinutes);
    }

    TEST_F(JournalGrids, TheRemarkTakesTheRestOfTheWidth)
    {
        m->show();
        QHeaderView* header = Grid()->horizontalHeader();
        const int before = header->sectionSize(jcRemark);
        m->resize(1300, 700);
        // The remark column takes up the width the window gains.
        QTRY_VERIFY(header->sectionSize(jcRemark) > before);
        m->resize(300, 700);
        // At 300 pixels the remark column keeps a floor of 40.
        QTRY_COMPARE(header->sectionSize(jcRemark), 40);
    }

} // namespace
} // namespace hl::test
