/*
 * Drives the running program, started and logged in through TAppRun, to check that settings and
 * editors reach the main window. The categories check box in the settings dialog must show and
 * hide the Category page. Modify on a cost tree node must open the cost-centre editor with that
 * node's name. A cost centre renamed through the master data store must show its new path in the
 * journal grid without a reload.
 */
#include "apprun_fixture.h"
#include "core/costtree.h"
#include "core/datamain.h"
#include "core/datastores.h"
#include "core/db.h"
#include "core/journal.h"
#include "core/masterdata.h"
#include "core/settings.h"
#include "desktop/app/formlogin.h"
#include "desktop/app/horalogapp.h"
#include "desktop/dialogs/formsettings.h"
#include "desktop/editors/formeditcost.h"
#include "desktop/mainwindow/formmain.h"
#include "desktop/pages/costpage.h"
#include "desktop/pages/journalpage.h"
#include "desktop/pages/listpages.h"
#include "desktop/views/costtreeview.h"
#include "desktop/views/journalgrids.h"
#include "platform/inifile.h"
#include "service/dbcreate.h"
#include "support/fakes.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace hl {
namespace {

    // The program's own main window and settings dialog over a demo database.
    TEST(SettingsWiring, TheCategoriesSwitchShowsAndHidesTheMainWindowsPage)
    {
        test::TAppRun run;
        TFormMain* main = run.StartAndLogIn(QStringLiteral("USER"), QStringLiteral("rabo"));
        ASSERT_NE(main, nullptr);
        THoralogApp& app = run.App();
        TFormSettings* settings = app.FormSettings();
        ASSERT_NE(settings, nullptr);
        // The third step checks that the page comes back after being hidden, not only the first
        // switch.
        for (const bool use : { true, false, true }) {
            SCOPED_TRACE(use);
            // The dialog is prepared before each change, and OK applies it to both the stores and
            // the window.
            settings->PrepareGeneral();
            settings->CheckCategories->setChecked(use);
            QTest::mouseClick(settings->ButtonOk, Qt::LeftButton);
            EXPECT_EQ(app.Stores()->Settings().UseWorkCat, use);
            EXPECT_EQ(main->Pages()->isTabVisible(pgCategory), use);
        }
    }

    // The program's cost tree opens its one cost-centre editor; the copy
    // items of the cost and personnel pages reach the clipboard wizard.
    TEST(EditorWiring, CostTreeModifyOpensTheCostCentreEditor)
    {
        test::TAppRun run;
        TFormMain* main = run.StartAndLogIn(QStringLiteral("USER"), QStringLiteral("rabo"));
        ASSERT_NE(main, nullptr);
        main->ActivatePage(pgCostCenter);
        TCostTreeView* tree = main->CostPage()->Tree();
        // The lowest positive CostId picks an existing cost centre; ids of zero and below are left
        // out.
        const int costId = run.App()
                               .Stores()
                               ->DataMain()
                               .Db()
                               .scalar(QStringLiteral("SELECT MIN(CostId) FROM Cost WHERE CostId > 0"))
                               ->toInt();
        QTreeWidgetItem* node = tree->FindNode(costId, false);
        ASSERT_NE(node, nullptr);
        tree->setCurrentItem(node);
        QAction* modify = main->Action(TMainCommand::ModifyEntry);
        // Modify must already be enabled with a node selected, or the trigger below would do
        // nothing.
        ASSERT_TRUE(modify->isEnabled());

        QString shownName;
        // A zero-delay timer fires from inside the editor's modal loop that trigger starts. It
        // reads the name field and clicks Cancel, so trigger returns with nothing saved.
        QTimer::singleShot(0, [&shownName] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dlg = qobject_cast<TFormEditCost*>(w); dlg && dlg->isVisible()) {
                    shownName = dlg->findChild<QLineEdit*>(QStringLiteral("EditName"))->text();
                    QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("ButtonCancel")), Qt::LeftButton);
                }
        });
        modify->trigger();
        // Both checks together keep an empty field from passing by matching an empty node text.
        EXPECT_EQ(shownName, node->text(0));
        EXPECT_FALSE(shownName.isEmpty());

        // These copy actions must be enabled for this user once the program has wired them.
        for (QAction* copy : { main->CostPage()->TreeCopyAction(), main->CostPage()->FiguresCopyAction(),
                 main->PersonnelPage()->FiguresCopyAction() })
            EXPECT_TRUE(copy->isEnabled());
        EXPECT_TRUE(main->UserPage()->CanOpen());
        EXPECT_TRUE(main->ExpensePage()->CanModify());
    }

    // A cost centre renamed in its editor shows its new path in the journal
    // grid at once, not after the next reload of the tree.
    TEST(EditorWiring, ARenamedCostCentreShowsItsNewPathInTheJournal)
    {
        test::TAppRun run;
        TFormMain* main = run.StartAndLogIn(QStringLiteral("USER"), QStringLiteral("rabo"));
        ASSERT_NE(main, nullptr);
        TDataStores& stores = *run.App().Stores();
        // With UseLongCName set, the journal's cost column is expected to equal
        // GetCostPosFullPath.
        stores.Settings().UseLongCName = true;
        main->ActivatePage(pgJournal);
        stores.Journal().RefreshJournal();
        QAbstractItemModel* grid = main->JournalPage()->Grid()->model();
        ASSERT_GT(grid->rowCount(), 0);
        // Takes the cost centre of the first journal row and relies on grid row 0 showing that
        // same row.
        const int costId = stores.Journal().JournalRows().front().CostId;
        const QString before = grid->index(0, jcCost).data().toString();
        ASSERT_EQ(before, stores.CostTree().GetCostPosFullPath(costId));

        TDatabase& db = stores.DataMain().Db();
        // Reads one column of the cost row as text, so the update can pass every field back
        // unchanged except the name.
        const auto field = [&](const char* name) {
            return db
                .scalar(
                    QStringLiteral("SELECT %1 FROM Cost WHERE CostId = ?").arg(QString::fromLatin1(name)), { costId })
                ->toString();
        };
        // Renames the cost centre through the master data store, keeping its other stored values.
        ASSERT_TRUE(stores.Master().InsertOrUpdateCost(field("SyncID"), QStringLiteral("Renamed"),
            field("Color").toInt(), field("Attrib").toInt(), costId, field("GroupID").toInt(), field("Address"),
            QStringLiteral("USER"), false, true, uaCloudSynch));
        // Read straight after the update with no refresh, so the grid must follow the change by
        // itself.
        const QString after = grid->index(0, jcCost).data().toString();
        EXPECT_TRUE(after.endsWith(QStringLiteral("Renamed"))) << after.toStdString();
        EXPECT_EQ(after, stores.CostTree().GetCostPosFullPath(costId));
    }

} // namespace
} // namespace hl
