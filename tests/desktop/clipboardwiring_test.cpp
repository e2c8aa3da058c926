// The "Copy to clipboard" items of the cost tree, the two figure grids and the
// working-hours view reach the wizard's entry points with their own view.

#include "core/rights.h"
#include "desktop/app/clipboardwiring.h"
#include "desktop/pages/costpage.h"
#include "desktop/pages/listpages.h"
#include "desktop/views/costtreeview.h"
#include "desktop/views/frameanalyse.h"
#include "desktop/wizards/formclipboard.h"
#include "formmain_fixture.h"

#include <QAction>
#include <QTableView>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    TEST(ClipboardWiring, TreeAndFigureGridsReachTheirEntryPoints)
    {
        TMainFixture f;
        TFormMain& m = f.Create();
        m.SetUser(QStringLiteral("SERVICE"), kAllRights, 1, true);
        TCostPage* costs = m.CostPage();
        TPersonnelPage* persons = m.PersonnelPage();
        ASSERT_TRUE(costs && persons && m.FrameAnalyse());
        // Inert until wired.
        for (QAction* a : { costs->TreeCopyAction(), costs->FiguresCopyAction(), persons->FiguresCopyAction(),
                 m.FrameAnalyse()->CopyGridAction(), m.FrameAnalyse()->CopyViewAction() })
            EXPECT_FALSE(a->isEnabled());

        QList<QAbstractItemModel*> grids;
        QList<QTreeWidget*> trees;
        TClipboardOptions options;
        TClipboardEntries entries;
        entries.StringGrid = [&](QAbstractItemModel* model, QWidget*) { grids << model; };
        entries.TreeView = [&](QTreeWidget* tree) { trees << tree; };
        WireClipboard(m, f.Demo.Stores(), options, entries);

        struct TCase {
            const char* Name;
            QAction* Item;
            QAbstractItemModel* Grid;
            QTreeWidget* Tree;
        };
        const TCase cases[] = {
            { "cost tree", costs->TreeCopyAction(), nullptr, costs->Tree() },
            { "cost-centre figures", costs->FiguresCopyAction(), costs->Panel()->Grid()->model(), nullptr },
            { "personnel figures", persons->FiguresCopyAction(), persons->Panel()->Grid()->model(), nullptr },
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            grids.clear();
            trees.clear();
            ASSERT_TRUE(c.Item->isEnabled());
            // The item is in the view's context menu.
            auto* view = qobject_cast<QWidget*>(c.Item->parent());
            ASSERT_NE(view, nullptr);
            EXPECT_TRUE(view->actions().contains(c.Item));
            EXPECT_EQ(view->contextMenuPolicy(), Qt::ActionsContextMenu);
            c.Item->trigger();
            EXPECT_EQ(grids, c.Grid ? QList<QAbstractItemModel*> { c.Grid } : QList<QAbstractItemModel*> {});
            EXPECT_EQ(trees, c.Tree ? QList<QTreeWidget*> { c.Tree } : QList<QTreeWidget*> {});
        }
        // The working-hours grid hands over its model; its picture item is live.
        TFrameAnalyse* analyse = m.FrameAnalyse();
        ASSERT_NE(analyse, nullptr);
        grids.clear();
        ASSERT_TRUE(analyse->CopyGridAction()->isEnabled());
        EXPECT_TRUE(analyse->CopyViewAction()->isEnabled());
        analyse->CopyGridAction()->trigger();
        EXPECT_EQ(grids, QList<QAbstractItemModel*> { analyse->GridModel() });
        // The user and category grids offer the item too.
        EXPECT_TRUE(m.UserPage()->CopyAction()->isEnabled());
        EXPECT_TRUE(m.CategoryPage()->CopyAction()->isEnabled());
    }

} // namespace
} // namespace hl::test
