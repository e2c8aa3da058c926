/*
 * Drives the main window through test::TMainFixture and checks that New, Modify and double-click
 * reach the hooks a page registers (SetPageNewHandler, SetOpenHandler, SetModifyHandler,
 * SetOpenCostHandler) rather than the generic command handler, whose runs the fixture records in
 * f.Ran. Each test builds the form with Create, where Create(false) is the build the second test
 * labels as having no command handlers. It then calls SetUser with a rights key before activating
 * a page, selects a row or tree node, and triggers actions. Clearing one bit from kAllRights with
 * a second SetUser must turn the cost-centre double-click and the Budget button off.
 */
#include "core/costtree.h"
#include "core/datastores.h"
#include "core/rights.h"
#include "desktop/editors/formeditcostgroup.h"
#include "desktop/mainwindow/formmain.h"
#include "desktop/mainwindow/formmain_rights.h"
#include "desktop/pages/costpage.h"
#include "desktop/pages/journalpage.h"
#include "desktop/pages/listpages.h"
#include "desktop/views/costtreeview.h"
#include "desktop/views/figurespanel.h"
#include "formmain_fixture.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace hl {
namespace {

    // New and Modify on the list pages reach their own editors, not the
    // journal editor or the generic command handler.
    TEST(EditorHooks, NewAndModifyOnListPagesOpenTheirEditors)
    {
        test::TMainFixture f;
        TFormMain& m = f.Create();
        m.SetUser(QStringLiteral("SERVICE"), kAllRights, 1, true);
        QList<int> opened;
        int newPers = 0;
        m.SetPageNewHandler(pgPersonnel, [&] { ++newPers; });
        m.PersonnelList()->SetOpenHandler([&](int row) { opened << row; });
        m.ActivatePage(pgPersonnel);
        // Row 1 is made current so that Modify hands row 1 to the open hook, which gives opened ==
        // {1} below.
        m.PersonnelList()->Grid()->setCurrentIndex(m.PersonnelList()->Grid()->model()->index(1, 0));

        m.Action(TMainCommand::NewEntry)->trigger();
        m.Action(TMainCommand::ModifyEntry)->trigger();
        EXPECT_EQ(newPers, 1);
        EXPECT_EQ(opened, QList<int> { 1 });
        // f.Ran lists the commands that reached the generic handler; a hook that took the command
        // leaves it out.
        EXPECT_FALSE(f.Ran.contains(TMainCommand::NewEntry));
        EXPECT_FALSE(f.Ran.contains(TMainCommand::ModifyEntry));
        // NewEnabled() and the action's enabled state must agree; they are read separately from
        // the form.
        EXPECT_EQ(m.NewEnabled(), m.Action(TMainCommand::NewEntry)->isEnabled());
    }

    // Modify on the expense and user pages opens the page's own editor on its
    // current row, and is offered by the page's hook alone (no generic handler).
    TEST(EditorHooks, ModifyOnExpenseAndUserPagesOpensTheirEditors)
    {
        // The same expectations hold with and without generic handlers, so Modify cannot depend on
        // the generic handler being there.
        for (const bool withHandlers : { false, true }) {
            SCOPED_TRACE(withHandlers ? "with command handlers" : "without command handlers");
            test::TMainFixture f;
            TFormMain& m = f.Create(withHandlers);
            m.SetUser(QStringLiteral("SERVICE"), kAllRights, 1, true);
            QList<int> expenses;
            QList<int> users;
            m.ExpensePage()->SetModifyHandler([&](const TExpenseRow& row) { expenses << row.BelegNo; });
            m.UserPage()->SetOpenHandler([&](int row) { users << row; });

            m.ActivatePage(pgExpenses);
            QTableView* grid = m.ExpensePage()->Grid();
            ASSERT_GE(grid->model()->rowCount(), 2);
            // The expected BelegNo is taken from ExpenseRows at SpesenPos, not from
            // ExpenseRows[1], so the test does not assume that grid order matches ExpenseRows
            // order.
            grid->setCurrentIndex(grid->model()->index(1, 0));
            const auto& rows = f.Demo.Stores().Journal().ExpenseRows();
            const int pos = f.Demo.Stores().Journal().SpesenPos();
            ASSERT_TRUE(pos >= 0 && pos < static_cast<int>(rows.size()));
            EXPECT_TRUE(m.Action(TMainCommand::ModifyEntry)->isEnabled());
            m.Action(TMainCommand::ModifyEntry)->trigger();
            EXPECT_EQ(expenses, QList<int> { rows[static_cast<size_t>(pos)].BelegNo });

            m.ActivatePage(pgUser);
            QTableView* userGrid = m.UserPage()->Grid();
            ASSERT_GE(userGrid->model()->rowCount(), 1);
            userGrid->setCurrentIndex(userGrid->model()->index(0, 0));
            EXPECT_TRUE(m.Action(TMainCommand::ModifyEntry)->isEnabled());
            m.Action(TMainCommand::ModifyEntry)->trigger();
            // The user hook receives the grid row index, here 0.
            EXPECT_EQ(users, QList<int> { 0 });
            EXPECT_FALSE(f.Ran.contains(TMainCommand::ModifyEntry));
        }
    }

    // New, Modify and double-click on a cost centre reach the cost-centre
    // editor's hooks; a folder's Modify stays the budget editor.
    TEST(EditorHooks, CostTreeOpensTheCostCentreEditor)
    {
        test::TMainFixture f;
        TFormMain& m = f.Create(false);
        m.SetUser(QStringLiteral("SERVICE"), kAllRights, 1, true);
        int news = 0;
        QList<int> opened;
        m.SetPageNewHandler(pgCostCenter, [&] { ++news; });
        m.CostPage()->SetOpenCostHandler([&](int id) { opened << id; });
        m.ActivatePage(pgCostCenter);
        TCostTreeView* tree = m.CostPage()->Tree();
        // The smallest positive CostId is the cost centre under test; scalar's result is
        // dereferenced without a check, so the demo database must have one.
        const int costId
            = f.Demo.DM().Db().scalar(QStringLiteral("SELECT MIN(CostId) FROM Cost WHERE CostId > 0"))->toInt();
        // The second argument false looks up a cost centre; the budget test passes true to find a
        // folder.
        QTreeWidgetItem* node = tree->FindNode(costId, false);
        ASSERT_NE(node, nullptr);
        tree->setCurrentItem(node);
        EXPECT_TRUE(m.Action(TMainCommand::NewEntry)->isEnabled());
        EXPECT_TRUE(m.Action(TMainCommand::ModifyEntry)->isEnabled());
        m.Action(TMainCommand::NewEntry)->trigger();
        m.Action(TMainCommand::ModifyEntry)->trigger();
        // The signal is emitted directly, so the double-click needs no visible tree; together with
        // Modify it gives opened == {costId, costId}.
        Q_EMIT tree->itemDoubleClicked(node, 0);
        EXPECT_EQ(news, 1);
        EXPECT_EQ(opened, (QList<int> { costId, costId }));
        // Without the right to change cost centres a double-click opens nothing.
        m.SetUser(QStringLiteral("SERVICE"), kAllRights & ~(1u << rtChangeCost), 1, false);
        // The page is activated again after the rights change and before the double-click is
        // emitted.
        m.ActivatePage(pgCostCenter);
        Q_EMIT tree->itemDoubleClicked(node, 0);
        // The size stays at 2 from the two calls above.
        EXPECT_EQ(opened.size(), 2);
    }

    // "Budget" under the cost-centre chart opens the selected folder's budget
    // editor; it is live only on a folder and with the right to change cost centres.
    TEST(EditorHooks, BudgetButtonOpensTheFoldersBudget)
    {
        test::TMainFixture f;
        TFormMain& m = f.Create(false);
        m.SetUser(QStringLiteral("SERVICE"), kAllRights, 1, true);
        m.ActivatePage(pgCostCenter);
        TCostTreeView* tree = m.CostPage()->Tree();
        QPushButton* budget = m.CostPage()->Panel()->BudgetButton();
        const int costId
            = f.Demo.DM().Db().scalar(QStringLiteral("SELECT MIN(CostId) FROM Cost WHERE CostId > 0"))->toInt();
        const int groupId
            = f.Demo.DM().Db().scalar(QStringLiteral("SELECT MIN(GroupID) FROM CostGrp WHERE GroupID > 0"))->toInt();
        // A cost centre, not a folder, is current, so Budget must be disabled.
        tree->setCurrentItem(tree->FindNode(costId, false));
        EXPECT_FALSE(budget->isEnabled());
        QTreeWidgetItem* folder = tree->FindNode(groupId, true);
        ASSERT_NE(folder, nullptr);
        tree->setCurrentItem(folder);
        ASSERT_TRUE(budget->isEnabled());

        QString shownFolder;
        // The click below runs the dialog modally and returns only when the dialog closes. This
        // zero-delay timer therefore fires inside the dialog's event loop. It reads the folder
        // label and rejects the dialog so that mouseClick returns.
        QTimer::singleShot(0, [&shownFolder] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dlg = qobject_cast<TFormEditCostGroup*>(w); dlg && dlg->isVisible()) {
                    shownFolder = dlg->findChild<QLabel*>(QStringLiteral("StaticTextDir"))->text();
                    dlg->reject();
                }
        });
        QTest::mouseClick(budget, Qt::LeftButton);
        // The label must match the folder's path from the cost tree, computed with the same false
        // flag.
        EXPECT_EQ(shownFolder, f.Demo.Stores().CostTree().GetGroupPath(groupId, false));

        m.SetUser(QStringLiteral("SERVICE"), kAllRights & ~(1u << rtChangeCost), 1, false);
        m.ActivatePage(pgCostCenter);
        // Clearing the selection and then selecting the folder again makes it a new current item,
        // so Budget is evaluated again under the reduced rights.
        tree->setCurrentItem(nullptr);
        tree->setCurrentItem(folder);
        EXPECT_FALSE(budget->isEnabled());
    }

    // Without an editor behind them the two pages do not offer Modify.
    TEST(EditorHooks, ModifyWithoutPageEditorStaysDisabled)
    {
        test::TMainFixture f;
        TFormMain& m = f.Create(false);
        m.SetUser(QStringLiteral("SERVICE"), kAllRights, 1, true);
        // With Create(false) and no page hooks set, neither page has an editor behind Modify.
        for (const TMainPage page : { pgExpenses, pgUser }) {
            SCOPED_TRACE(page);
            m.ActivatePage(page);
            EXPECT_FALSE(m.Action(TMainCommand::ModifyEntry)->isEnabled());
        }
    }

} // namespace
} // namespace hl
