// The list pages of the main window: persons with their patterns, users,
// categories and the audit trail, on the demo database.

#include "core/pagequeries.h"
#include "core/rights.h"
#include "desktop/pages/listpages.h"
#include "desktop/views/calendargeometry.h"
#include "formmain_fixture.h"

#include <QAbstractItemModelTester>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    class ListPages : public ::testing::Test {
    protected:
        void SetUp() override
        {
            // Main window with all rights for person 1, at the designed size; each test activates
            // the page it needs.
            m = &f.Create();
            m->SetUser(QStringLiteral("SERVICE"), kAllRights, 1, true);
            m->resize(1024, 700);
        }
        static QString Cell(QTableView* grid, int row, int column)
        {
            return grid->model()->index(row, column).data().toString();
        }
        TMainFixture f;
        TFormMain* m = nullptr;
    };

    TEST_F(ListPages, GridsFollowTheirPagesAndStayConsistent)
    {
        // The testers are attached before any page is activated, so the first fill is checked too.
        QAbstractItemModelTester persons(
            m->PersonnelList()->Grid()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        QAbstractItemModelTester users(
            m->UserPage()->Grid()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        QAbstractItemModelTester audit(
            m->AuditPage()->Grid()->model(), QAbstractItemModelTester::FailureReportingMode::Fatal);

        m->ActivatePage(pgPersonnel);
        QTableView* grid = m->PersonnelList()->Grid();
        ASSERT_GT(grid->model()->rowCount(), 1);
        const auto& rows = m->PersonnelList()->Rows();
        // Strictly rising PersID, so the rows are ordered by id and no id repeats.
        for (size_t i = 1; i < rows.size(); ++i)
            EXPECT_LT(rows[i - 1].PersID, rows[i].PersID);
        EXPECT_EQ(Cell(grid, 0, pcFirstName), rows[0].FirstName);
        EXPECT_EQ(grid->model()->headerData(pcId, Qt::Horizontal).toString(), QStringLiteral("Personnel Id"));
        // The SyncId column exists but is hidden.
        EXPECT_TRUE(grid->isColumnHidden(pcSyncId));

        m->ActivatePage(pgUser);
        QTableView* userGrid = m->UserPage()->Grid();
        ASSERT_GT(userGrid->model()->rowCount(), 0);
        const TUserRow& first = m->UserPage()->Rows()[0];
        EXPECT_EQ(Cell(userGrid, 0, 0), first.UserName);
        // The second column names the linked person as the user store renders it.
        EXPECT_EQ(Cell(userGrid, 0, 1), f.Demo.Stores().Users().PersIDText(first.PersID));

        // The row is removed in the database directly; activating the page again has to re-read
        // it, so rows and model agree and id 2 is gone.
        f.Demo.DM().Db().exec(QStringLiteral("DELETE FROM Pers WHERE PersID = 2"));
        m->ActivatePage(pgPersonnel);
        EXPECT_EQ(static_cast<int>(m->PersonnelList()->Rows().size()), grid->model()->rowCount());
        for (const TPersonRow& p : m->PersonnelList()->Rows())
            EXPECT_NE(p.PersID, 2);
    }

    TEST_F(ListPages, PatternCellsShowThePersonsHatch)
    {
        f.Demo.DM().Db().exec(QStringLiteral("UPDATE Pers SET Style = 0 WHERE PersID = 1"));
        f.Demo.DM().Db().exec(QStringLiteral("UPDATE Pers SET Style = 7 WHERE PersID = 2"));
        m->ActivatePage(pgPersonnel);
        m->show();
        QTableView* grid = m->PersonnelList()->Grid();
        ASSERT_GE(grid->model()->rowCount(), 2);
        // The page shares its width with the figures: narrow columns bring the pattern into view.
        for (int c : { pcFirstName, pcLastName, pcId })
            grid->setColumnWidth(c, 20);
        grid->setColumnWidth(pcPattern, 60);
        // No selection and no current cell, so no highlight paints over the pattern.
        grid->clearSelection();
        grid->setCurrentIndex(QModelIndex());
        const QImage shot = grid->viewport()->grab().toImage();
        // Rows of styles 0 (horizontal lines) and 7 = 1 (vertical lines).
        const auto lines = [&](int row, bool horizontal) {
            // The cell is shrunk by 4 pixels on each side to skip grid lines and borders, then
            // clipped to the image.
            const QRect cell = grid->visualRect(grid->model()->index(row, pcPattern))
                                   .adjusted(4, 4, -4, -4)
                                   .intersected(shot.rect());
            EXPECT_GT(cell.width(), 10);
            // Counts pixel rows (horizontal) or pixel columns that are dark, grey below 60, across
            // the whole cell; a hatch line running that way gives such a run, and lines running
            // across give none.
            int runs = 0;
            for (int i = 0; i < (horizontal ? cell.height() : cell.width()); ++i) {
                bool all = true;
                for (int j = 0; j < (horizontal ? cell.width() : cell.height()); ++j) {
                    const QPoint p = horizontal ? QPoint(cell.left() + j, cell.top() + i)
                                                : QPoint(cell.left() + i, cell.top() + j);
                    all = all && qGray(shot.pixel(p)) < 60;
                }
                runs += all ? 1 : 0;
            }
            return runs;
        };
        // Row 0 has horizontal runs only and row 1 vertical runs only.
        EXPECT_GT(lines(0, true), 0);
        EXPECT_EQ(lines(0, false), 0);
        EXPECT_GT(lines(1, false), 0);
        EXPECT_EQ(lines(1, true), 0);
    }

    TEST_F(ListPages, AuditTrailRowsWhileShownWithColoursAndStatistics)
    {
        TAuditTrail& audit = f.Demo.DM().Audit();
        const TDateTime inWeek = DateTimeToTDateTime(QDateTime(QDate(2026, 3, 17), QTime(10, 0)));
        audit.AuditTrail(taUser, iFatal, QStringLiteral("fatal one"), inWeek);
        audit.AuditTrail(taDB, iWarning, QStringLiteral("warned"), inWeek + 0.01);
        // Dated far before the shown week; the loop below checks that it is never listed.
        audit.AuditTrail(taCloud, iHint, QStringLiteral("long ago"), inWeek - 400);
        TAuditListPage* page = m->AuditPage();
        EXPECT_EQ(page->Grid()->model()->rowCount(), 0); // not shown outside debug mode

        // Debug mode makes the page fill its grid.
        m->ApplyDebugMode(true);
        m->ActivatePage(pgAuditTrail);
        QAbstractItemModel* model = page->Grid()->model();
        QAbstractItemModelTester tester(model, QAbstractItemModelTester::FailureReportingMode::Fatal);
        int fatal = -1;
        int warning = -1;
        // Column 3 holds the message; the loop finds the rows of the two new entries.
        for (int r = 0; r < model->rowCount(); ++r) {
            const QString msg = model->index(r, 3).data().toString();
            EXPECT_NE(msg, QStringLiteral("long ago"));
            if (msg == QLatin1String("fatal one"))
                fatal = r;
            if (msg == QLatin1String("warned"))
                warning = r;
        }
        ASSERT_GE(fatal, 0);
        ASSERT_GE(warning, 0);
        EXPECT_EQ(model->index(fatal, 1).data().toString(), QStringLiteral("User"));
        EXPECT_EQ(model->index(fatal, 2).data().toString(), QStringLiteral("Fatal"));
        // Fatal rows show a red background with white text, and warnings a yellow background.
        EXPECT_EQ(model->index(fatal, 0).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 0, 0));
        EXPECT_EQ(model->index(fatal, 0).data(Qt::ForegroundRole).value<QColor>(), QColor(Qt::white));
        EXPECT_EQ(model->index(warning, 3).data(Qt::BackgroundRole).value<QColor>(), QColor(255, 255, 0));
        EXPECT_EQ(model->index(warning, 2).data().toString(), QStringLiteral("Warning"));

        // Counts the audit rows that match a condition, straight from the database.
        const auto count = [&](const char* where) {
            return f.Demo.DM()
                .Db()
                .scalar(QStringLiteral("SELECT COUNT(*) FROM AuditTrail WHERE ") + QLatin1String(where))
                ->toInt();
        };
        // Importancy 0 to 4 feed Fatals, Errors, Warnings, Infos and Hints, in that order.
        const QString statistic = QStringLiteral("Number of Fatals %1, Errors %2, Warnings %3, Infos %4, Hints %5")
                                      .arg(count("Importancy = 0"))
                                      .arg(count("Importancy = 1"))
                                      .arg(count("Importancy = 2"))
                                      .arg(count("Importancy = 3"))
                                      .arg(count("Importancy = 4"));
        EXPECT_EQ(page->StatisticPanel()->text(), statistic);

        // "Update" shows what was written since.
        const int before = model->rowCount();
        audit.AuditTrail(taDB, iInfo, QStringLiteral("later"), inWeek + 0.02);
        QTest::mouseClick(page->UpdateButton(), Qt::LeftButton);
        // One new entry gives one more row after the click.
        EXPECT_EQ(model->rowCount(), before + 1);
    }

    TEST(FormMainColours, CheckColBrightFindsDarkColours)
    {
        struct Case {
            std::int64_t Colour;
            bool Dark;
        };
        // 0x7F7F7F and 0x808080 sit on either side of the expected boundary; pure blue counts as
        // dark, while cyan and white do not.
        const Case cases[] = { { 0x000000, true }, { 0xFFFFFF, false }, { 0x7F7F7F, true }, { 0x808080, false },
            { 0x0000FF, true }, { 0x00FFFF, false }, { 0x7FFF00, true } };
        // std::hex prints a failing colour in hex.
        for (const Case& c : cases)
            EXPECT_EQ(CheckColBright(c.Colour), c.Dark) << std::hex << c.Colour;
    }

} // namespace
} // namespace hl::test
