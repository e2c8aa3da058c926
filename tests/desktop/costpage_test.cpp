// The cost-centre and personnel pages: figures per node and person, the
// slots of the pie, the budget texts, and the pixels of a hatched slice.

#include "core/costtree.h"
#include "core/encodings.h"
#include "core/rights.h"
#include "desktop/pages/costpage.h"
#include "desktop/pages/listpages.h"
#include "desktop/views/costfigures.h"
#include "desktop/views/costtreeview.h"
#include "desktop/views/figurespanel.h"
#include "formmain_fixture.h"

#include <QAbstractItemModelTester>
#include <QAction>
#include <QChartView>
#include <QLabel>
#include <QLineEdit>
#include <QPieSeries>
#include <QPieSlice>
#include <QSlider>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    // Every time in these tests is a multiple of H, so sums and differences can be checked as
    // whole multiples, e.g. 3 * H from rows of 2 * H and 1 * H.
    constexpr int H = 10000;

    // CostCentreFigures sums each person's hours over the cost ids given. It puts a "Total Hours"
    // row first and leaves out persons with no hours. It places each remaining person in a pie
    // slot chosen from the person's style value.
    TEST(CostFigures, SlotsFollowThePatternsAndLabelsBreakAfterEightCharacters)
    {
        // The last field of each row is the style that picks the slot. Persons 1 and 2 share style
        // 2, and person 4 has no hours anywhere.
        const std::vector<TPersonRow> persons = {
            { 1, QStringLiteral("Ann"), QStringLiteral("Mari"), {}, 2 },
            { 2, QStringLiteral("Ann"), QStringLiteral("Marie"), {}, 2 },
            { 3, QStringLiteral("Bo"), QStringLiteral("Li"), {}, 7 },
            { 4, QStringLiteral("No"), QStringLiteral("Hours"), {}, 1 },
            { 5, QStringLiteral("Neg"), QStringLiteral("Style"), {}, -3 },
        };
        // Each row is person, cost id and time. The row for cost 99 lies outside the set { 10, 11
        // } and must not count.
        const std::vector<THoursRow> hours = {
            { 1, 10, 2 * H },
            { 1, 11, 1 * H },
            { 2, 10, 3 * H },
            { 3, 11, 4 * H },
            { 3, 99, 5 * H },
            { 5, 10, H },
        };
        const TPageFigures f = CostCentreFigures(persons, hours, { 10, 11 });
        // Five rows: the total and four persons, since person 4 has no hours on cost 10 or 11.
        ASSERT_EQ(f.Rows.size(), 5u);
        EXPECT_EQ(f.Rows[0].Text, QStringLiteral("Total Hours"));
        // 11 * H = person 1 (2H + 1H) + person 2 (3H) + person 3 (4H, with the 5H on cost 99 left
        // out) + person 5 (1H).
        EXPECT_EQ(f.Rows[0].Time100Min, 11 * H);
        EXPECT_EQ(f.Rows[1].Text, QStringLiteral("Ann Mari"));
        EXPECT_EQ(f.Rows[1].Time100Min, 3 * H);
        EXPECT_EQ(f.Total, 11 * H);
        // The slot list is as long as the highest slot used plus one. The second person with style
        // 2 ends up in slot 8, not in slot 2, which person 1 holds.
        ASSERT_EQ(f.Slots.size(), 9u); // up to slot 8
        EXPECT_EQ(f.Slots[2].Label, QStringLiteral("Ann Mari"));
        // "Ann Mari" has eight characters and keeps its blank, while "Ann Marie" has nine and
        // breaks onto two lines.
        EXPECT_EQ(f.Slots[8].Label, QStringLiteral("Ann\nMarie"));
        EXPECT_EQ(f.Slots[1].Label, QStringLiteral("Bo Li")); // style 7 takes pattern 1
        EXPECT_EQ(f.Slots[0].Label, QStringLiteral("Neg\nStyle")); // below 1: from slot 0
        // GridRow points back to the person's row in Rows: Ann Marie is row 2, after the total and
        // Ann Mari.
        EXPECT_EQ(f.Slots[8].GridRow, 2);
        // Slots between those used stay in the list but unfilled, so a slot's index keeps matching
        // its pattern.
        for (int empty : { 3, 4, 5, 6, 7 })
            EXPECT_FALSE(f.Slots[static_cast<size_t>(empty)].Filled) << empty;

        // No hours: only the total, no slots.
        const TPageFigures none = CostCentreFigures(persons, hours, { 42 });
        // With cost id 42 no hours row matches, so only the total row remains, at zero.
        ASSERT_EQ(none.Rows.size(), 1u);
        EXPECT_EQ(none.Rows[0].Time100Min, 0);
        EXPECT_TRUE(none.Slots.empty());
    }

    // BudgetFigures takes the budget, then the hours worked. The sign of their difference picks
    // the caption, and the percent is hours over budget.
    TEST(CostFigures, BudgetTexts)
    {
        const TBudgetFigures met = BudgetFigures(100 * H, 100 * H, false);
        ASSERT_TRUE(met.Shown);
        EXPECT_EQ(met.BudgetText, QStringLiteral("Budget:"));
        EXPECT_EQ(met.BudgetValue, Time100MinToStr(false, 100 * H) + QLatin1Char(' '));
        EXPECT_EQ(met.DiffCaption, QStringLiteral("budget compliant:"));
        EXPECT_EQ(met.DiffValue, Time100MinToStr(false, 0) + QLatin1Char(' '));
        EXPECT_EQ(met.Percent, QStringLiteral("100 %"));
        const TBudgetFigures under = BudgetFigures(80 * H, 70 * H, false);
        EXPECT_EQ(under.DiffCaption, QStringLiteral("under budget:"));
        // 70 * H of 80 * H gives 87.5 %, and the unused 10 * H counts as under budget with Sign 1.
        EXPECT_EQ(under.Percent, QStringLiteral("87.5 %"));
        EXPECT_EQ(under.Sign, 1);
        const TBudgetFigures over = BudgetFigures(80 * H, 90 * H, false);
        EXPECT_EQ(over.DiffCaption, QStringLiteral("budget overrun:"));
        // Over budget, the difference 90 * H - 80 * H is shown as a positive 10 * H.
        EXPECT_EQ(over.DiffValue, Time100MinToStr(false, 10 * H) + QLatin1Char(' '));
        // A zero budget hides the whole budget part, whatever the hours.
        EXPECT_FALSE(BudgetFigures(0, 90 * H, false).Shown);
    }

    // PersonnelFigures keeps only the hours of the person given. It labels each row with the cost
    // centre's folder path joined to its name by a slash.
    TEST(CostFigures, PersonnelRowsPathsAndColours)
    {
        const std::vector<TCostCentreInfo> costs = {
            { 1, QStringLiteral("Holiday"), QStringLiteral("Administration"), 0 },
            { 2, QStringLiteral("International Congress"), QStringLiteral("Marketing/Exhibition"), 255 },
            { 3, QStringLiteral("Top"), QString(), 0xFF0000 },
        };
        // Person 8's row is ignored. Person 7 has 3 * H on cost 2 and H on cost 3, giving the
        // total of 4 * H.
        const std::vector<THoursRow> hours = { { 7, 2, 3 * H }, { 7, 3, H }, { 8, 1, H } };
        const TPageFigures f = PersonnelFigures(7, costs, hours);
        ASSERT_EQ(f.Rows.size(), 3u);
        EXPECT_EQ(f.Rows[1].Text, QStringLiteral("Marketing/Exhibition/International Congress"));
        // With an empty folder path the name stands alone, without a leading slash.
        EXPECT_EQ(f.Rows[2].Text, QStringLiteral("Top"));
        // Only the two cost centres with hours get slots. "International Congress" is longer than
        // eight characters and breaks at its blank.
        ASSERT_EQ(f.Slots.size(), 2u);
        EXPECT_EQ(f.Slots[0].Label, QStringLiteral("International\nCongress"));
        EXPECT_EQ(f.Slots[0].Colour, QColor(255, 0, 0)); // stored as BGR
        // The stored 0xFF0000 comes out blue, the mirror of 255 coming out red.
        EXPECT_EQ(f.Slots[1].Colour, QColor(0, 0, 255));
        EXPECT_EQ(f.Total, 4 * H);
    }

    // The fixture adds a folder Lab with two cost centres, an empty folder, and three persons to
    // the demo data. Each person books 4 * H on one day. It then opens the main form on the
    // cost-centre page.
    class CostPage : public ::testing::Test {
    protected:
        void SetUp() override
        {
            TDatabase& db = f.Demo.DM().Db();
            db.exec(QStringLiteral(
                "INSERT INTO CostGrp (GroupID, GroupName, Parent) VALUES (10, 'Lab', 0), (11, 'Empty', 0)"));
            db.exec(QStringLiteral("INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib) VALUES "
                                   "(20, 'Bench', 255, 10, 0), (21, 'Oven', 65280, 10, 0)"));
            // The names and styles repeat those of the CostCentreFigures test, so the Lab folder
            // must give the same slots 2, 8 and 1.
            db.exec(QStringLiteral("INSERT INTO Pers (PersID, FirstName, LastName, Style) VALUES "
                                   "(3, 'Ann', 'Mari', 2), (4, 'Ann', 'Marie', 2), (5, 'Bo', 'Li', 7)"));
            // Persons 3 and 5 book on Bench and person 4 on Oven, each from start to start + 4
            // with 4 * H. So Lab totals 12 * H and Bench 8 * H.
            const int day = DateToDayNo(QDate(2026, 3, 17));
            for (auto [pers, cost, start] :
                { std::tuple { 3, 20, 8 }, std::tuple { 4, 21, 8 }, std::tuple { 5, 20, 13 } })
                db.exec(QStringLiteral("INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min) "
                                       "VALUES (%1, %2, %3, %4, %5, %6)")
                            .arg(day)
                            .arg(start * H)
                            .arg(pers)
                            .arg(cost)
                            .arg((start + 4) * H)
                            .arg(4 * H));
            m = &f.Create();
            m->SetUser(QStringLiteral("SERVICE"), kAllRights, 1, true);
            m->resize(1024, 700);
            // CostPage() is read only after the page is activated, and the assert stops the test
            // if it is still null.
            m->ActivatePage(pgCostCenter);
            page = m->CostPage();
            ASSERT_NE(page, nullptr);
        }
        // Making a node current in the tree is what fills the figures panel in the tests below.
        // group tells FindNode which numbering id belongs to, since folder and cost-centre ids are
        // separate.
        void Select(int id, bool group)
        {
            QTreeWidgetItem* node = page->Tree()->FindNode(id, group);
            ASSERT_NE(node, nullptr);
            page->Tree()->setCurrentItem(node);
        }
        // Reads a cell of the panel's grid as text through its model, as the view shows it.
        QString Row(int r, int c) { return page->Panel()->Grid()->model()->index(r, c).data().toString(); }

        TMainFixture f;
        TFormMain* m = nullptr;
        TCostPage* page = nullptr;
    };

    TEST_F(CostPage, AFolderShowsItsPersonsSlotsAndBudget)
    {
        // The tester watches the grid model for the whole test and fails at once on any
        // inconsistent signal or index while the selection changes.
        QAbstractItemModelTester tester(
            page->Panel()->Grid()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        // The pensum is set before Select, so the fill that the selection triggers already has it.
        f.Demo.Stores().CostTree().SetCostGroupBudgetPensum(10, 0.1);
        Select(10, true);
        TFiguresPanel* panel = page->Panel();
        EXPECT_EQ(panel->Title()->text(), QStringLiteral(" Folder : Lab"));
        EXPECT_FALSE(panel->ColourShape()->isVisibleTo(panel));
        // Four rows: the total of 12 * H and the three persons with 4 * H each.
        ASSERT_EQ(panel->Grid()->model()->rowCount(), 4);
        EXPECT_EQ(Row(0, 0), QStringLiteral("Total Hours"));
        EXPECT_EQ(Row(0, 1), Time100MinToStr(false, 12 * H));
        const QList<QPieSlice*> slices = panel->Series()->slices();
        // Nine slices as in the figures test. Unfilled slot 3 is present as a slice of value zero.
        ASSERT_EQ(slices.size(), 9);
        EXPECT_EQ(slices[2]->label(), QStringLiteral("Ann Mari"));
        EXPECT_EQ(slices[8]->label(), QStringLiteral("Ann\nMarie"));
        EXPECT_EQ(slices[1]->label(), QStringLiteral("Bo Li"));
        EXPECT_EQ(slices[3]->value(), 0.0);

        // The expected budget text comes from the same CalcBudgetHours over the form's first and
        // last day, with the pensum 0.1 set above.
        const int budget = f.Demo.Stores().TargetTime().CalcBudgetHours(0.1, m->FirstDay(), m->LastDay());
        ASSERT_GT(budget, 0);
        EXPECT_TRUE(panel->BudgetPanel()->isVisibleTo(panel));
        EXPECT_EQ(panel->BudgetLabel(1)->text(), Time100MinToStr(false, budget) + QLatin1Char(' '));

        // Grid and slices select each other.
        panel->Grid()->selectRow(2);
        // Grid row 2 is Ann Marie, whose slot is 8, so only slice 8 is exploded.
        EXPECT_TRUE(slices[8]->isExploded());
        EXPECT_FALSE(slices[2]->isExploded());
        // Clicking slice 2, Ann Mari's, selects her row 1 back in the grid.
        Q_EMIT panel->Series()->clicked(slices[2]);
        EXPECT_EQ(panel->Grid()->currentIndex().row(), 1);

        // A cost centre: its path and colour, no budget.
        Select(20, false);
        // A cost centre's title is its folder path and name, and its colour shape shows.
        EXPECT_EQ(panel->Title()->text(), QStringLiteral(" Lab/Bench"));
        EXPECT_TRUE(panel->ColourShape()->isVisibleTo(panel));
        EXPECT_FALSE(panel->BudgetPanel()->isVisibleTo(panel));
        // Three rows for Bench: the total and persons 3 and 5, who booked on cost 20.
        EXPECT_EQ(panel->Grid()->model()->rowCount(), 3);

        // A folder without hours: the total alone and an empty chart.
        Select(11, true);
        // The folder Empty has no journal rows, so the total reads zero.
        ASSERT_EQ(panel->Grid()->model()->rowCount(), 1);
        EXPECT_EQ(Row(0, 1), Time100MinToStr(false, 0));
        EXPECT_TRUE(panel->Series()->slices().isEmpty());
    }

    // The rotation slider turns the pie, and the label mode is shared with the personnel page's
    // chart.
    TEST_F(CostPage, RotationAndLabelsOfBothCharts)
    {
        Select(10, true);
        TFiguresPanel* panel = page->Panel();
        panel->Rotation()->setValue(90);
        EXPECT_EQ(panel->Series()->pieStartAngle(), 270.0);
        // Here the end lies 360 past the start: 270 + 360 = 630.
        EXPECT_EQ(panel->Series()->pieEndAngle(), 630.0);
        panel->Rotation()->setValue(-180);
        EXPECT_EQ(panel->Series()->pieStartAngle(), 180.0);
        EXPECT_EQ(panel->Elevation()->minimum(), 285);
        EXPECT_EQ(panel->Elevation()->maximum(), 345);
        EXPECT_EQ(panel->Elevation()->value(), 315);

        // "Label and Percent" on one chart sets both.
        panel->LabelAndPercentAction()->trigger();
        const QPieSlice* ann = panel->Series()->slices()[2];
        EXPECT_TRUE(ann->label().startsWith(QStringLiteral("Ann Mari ")));
        EXPECT_TRUE(ann->label().endsWith(QStringLiteral(" %")));
        // Checking the mode on one chart checks the same mode on the personnel page's panel.
        EXPECT_TRUE(m->PersonnelPage()->Panel()->LabelAndPercentAction()->isChecked());
        // The reverse also holds: plain labels chosen on the personnel panel drop the percent from
        // the cost chart's slices.
        m->PersonnelPage()->Panel()->LabelAction()->trigger();
        EXPECT_EQ(panel->Series()->slices()[2]->label(), QStringLiteral("Ann Mari"));
    }

    // The pixels at the pie's centre must show the slice's grey fill with a dark hatch drawn over
    // it.
    TEST_F(CostPage, ASliceIsGreyWithItsHatchOverIt)
    {
        // The window is shown so that grab paints the chart as it appears.
        m->show();
        Select(10, true);
        QChartView* view = page->Panel()->ChartView();
        view->resize(400, 400);
        QPieSlice* slice = page->Panel()->Series()->slices()[2];
        // Only slice 2 shown in full: the others are made empty.
        for (QPieSlice* s : page->Panel()->Series()->slices())
            if (s != slice)
                s->setValue(0);
        page->Panel()->Elevation()->setValue(270 + 0); // flat view from above
        // With the other slices at zero, slice 2 covers the whole pie, so every pixel sampled near
        // the centre belongs to it.
        const QImage shot = view->grab().toImage();
        // The plot-area centre is mapped from scene to view coordinates, the space of the grabbed
        // image.
        const QPoint centre = view->mapFromScene(view->chart()->plotArea().center());
        int grey = 0;
        int dark = 0;
        // A 40 by 40 square of 1600 pixels around the centre is sampled.
        for (int y = centre.y() - 20; y < centre.y() + 20; ++y)
            for (int x = centre.x() - 20; x < centre.x() + 20; ++x) {
                const QColor c = shot.pixelColor(x, y);
                grey += c == QColor(220, 220, 220) ? 1 : 0;
                dark += qGray(c.rgb()) < 60 ? 1 : 0;
            }
        // More than 200 pixels must be exactly (220, 220, 220) and more than 50 darker than grey
        // level 60, so both fill and hatch are present.
        EXPECT_GT(grey, 200);
        EXPECT_GT(dark, 50);
    }

    // Choosing person 3 in the list fills the panel with that person's hours by cost centre.
    TEST_F(CostPage, ThePersonnelPageShowsTheHoursOfTheCurrentPerson)
    {
        m->ActivatePage(pgPersonnel);
        TPersonnelPage* pp = m->PersonnelPage();
        QTableView* list = pp->List()->Grid();
        int row = -1;
        // The row is found by PersID, since the test does not fix the list's order.
        for (int r = 0; r < static_cast<int>(pp->List()->Rows().size()); ++r)
            if (pp->List()->Rows()[static_cast<size_t>(r)].PersID == 3)
                row = r;
        ASSERT_GE(row, 0);
        list->setCurrentIndex(list->model()->index(row, 0));
        EXPECT_EQ(pp->Panel()->Title()->text(), QStringLiteral(" Ann Mari"));
        const QAbstractItemModel* grid = pp->Panel()->Grid()->model();
        // Two rows: the total and Bench, the one cost centre Ann Mari booked on.
        ASSERT_EQ(grid->rowCount(), 2);
        EXPECT_EQ(grid->index(1, 0).data().toString(), QStringLiteral("Lab/Bench"));
        EXPECT_EQ(pp->Panel()->Series()->slices().size(), 1);
        // Bench was stored as 255, which shows red.
        EXPECT_EQ(pp->Panel()->Series()->slices()[0]->brush().color(), QColor(255, 0, 0));
    }

    // A folder renamed in the tree refuses "/" as cost centres do, and a name
    // of blanks or none; the page title follows a name that was taken.
    TEST_F(CostPage, AFolderRenameRefusesTheSlashAndTheTitleFollows)
    {
        // Editing in place needs a shown, exposed window, or the line editor never becomes
        // visible.
        m->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m));
        // Typed is entered into the editor. Stored is the name expected afterwards in the database
        // and tree. Message is the one message expected, or none.
        struct Case {
            const char* Typed;
            const char* Stored;
            QString Message;
        };
        // The refused cases come first, so each starts from "Lab", and only the last one renames
        // the folder.
        const Case cases[] = {
            { "Lab/Bench", "Lab", CostTreeTexts::NoSlash },
            { "/", "Lab", CostTreeTexts::NoSlash },
            { "", "Lab", CostTreeTexts::NoName },
            { "   ", "Lab", CostTreeTexts::NoName },
            { "Lab 2", "Lab 2", QString() },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Typed);
            f.Demo.Prompt.Messages.clear();
            // before is read on each pass, so it holds the name that case starts from.
            const QString before = page->Tree()->FindNode(10, true)->text(0);
            Select(10, true);
            QTreeWidgetItem* node = page->Tree()->currentItem();
            page->Tree()->editItem(node, 0);
            QLineEdit* editor = nullptr;
            // The editor is a QLineEdit child of the viewport, polled for up to 30000 ms until it
            // is visible.
            ASSERT_TRUE(QTest::qWaitFor(
                [&] {
                    editor = page->Tree()->viewport()->findChild<QLineEdit*>();
                    return editor && editor->isVisible();
                },
                30000));
            // Selecting all and deleting empties the editor, so the empty case commits a blank
            // name rather than "Lab".
            editor->selectAll();
            QTest::keyClick(editor, Qt::Key_Delete);
            QTest::keyClicks(editor, QString::fromLatin1(c.Typed));
            QTest::keyClick(editor, Qt::Key_Return);
            // The edit counts as committed once the editor is gone or hidden.
            QTRY_VERIFY_WITH_TIMEOUT(!page->Tree()->viewport()->findChild<QLineEdit*>()
                    || !page->Tree()->viewport()->findChild<QLineEdit*>()->isVisible(),
                30000);
            const QString stored = QString::fromLatin1(c.Stored);
            // The database, the tree node and the panel title must all hold the same name.
            EXPECT_EQ(
                f.Demo.DM().Db().scalar(QStringLiteral("SELECT GroupName FROM CostGrp WHERE GroupID = 10"))->toString(),
                stored);
            EXPECT_EQ(page->Tree()->FindNode(10, true)->text(0), stored);
            EXPECT_EQ(page->Panel()->Title()->text(), QStringLiteral(" Folder : ") + stored);
            // The name stays unchanged exactly when a message is expected.
            EXPECT_EQ(stored == before, !c.Message.isEmpty());
            if (c.Message.isEmpty()) {
                EXPECT_TRUE(f.Demo.Prompt.Messages.isEmpty());
            } else {
                EXPECT_EQ(f.Demo.Prompt.Messages, QStringList { c.Message });
            }
        }
    }

    // The personnel page opens on a person, never empty: the first one, and
    // after another page the one shown last.
    TEST_F(CostPage, ThePersonnelPageOpensOnAPerson)
    {
        // Opening the personnel page with no row chosen yet selects the first row.
        m->ActivatePage(pgPersonnel);
        TPersonnelPage* pp = m->PersonnelPage();
        const auto& rows = pp->List()->Rows();
        ASSERT_GE(rows.size(), 2u);
        EXPECT_EQ(pp->List()->CurrentRow(), 0);
        // The title is a blank, the first name, a blank and the last name.
        const QString first = QLatin1Char(' ') + rows[0].FirstName + QLatin1Char(' ') + rows[0].LastName;
        EXPECT_EQ(pp->Panel()->Title()->text(), first);
        EXPECT_GE(pp->Panel()->Grid()->model()->rowCount(), 1);

        QTableView* list = pp->List()->Grid();
        // Row 1 is chosen, then another page is opened and left.
        list->setCurrentIndex(list->model()->index(1, 0));
        const int shownId = rows[1].PersID;
        const QString second = QLatin1Char(' ') + rows[1].FirstName + QLatin1Char(' ') + rows[1].LastName;
        m->ActivatePage(pgJournal);
        m->ActivatePage(pgPersonnel);
        ASSERT_GE(pp->List()->CurrentRow(), 0);
        // The current row is matched by PersID, so the same person is still shown.
        EXPECT_EQ(pp->List()->Rows()[static_cast<size_t>(pp->List()->CurrentRow())].PersID, shownId);
        EXPECT_EQ(pp->Panel()->Title()->text(), second);
    }

} // namespace
} // namespace hl::test
