#include "desktop/mainwindow/formmain.h"
#include "desktop/mainwindow/formmain_rights.h"
#include "desktop/pages/listpages.h"
#include "formmain_fixture.h"

#include <QAction>
#include <QTableView>

#include <gtest/gtest.h>

namespace hl {
namespace {

    constexpr std::uint32_t kAll = 63176703u;

    // New and Modify on the list pages reach their own editors, not the
    // journal editor or the generic command handler.
    TEST(EditorHooks, NewAndModifyOnListPagesOpenTheirEditors)
    {
        test::TMainFixture f;
        TFormMain& m = f.Create();
        m.SetUser(QStringLiteral("SERVICE"), kAll, 1, true);
        QList<int> opened;
        int newPers = 0;
        m.SetPageNewHandler(pgPersonnel, [&] { ++newPers; });
        m.PersonnelList()->SetOpenHandler([&](int row) { opened << row; });
        m.ActivatePage(pgPersonnel);
        m.PersonnelList()->Grid()->setCurrentIndex(m.PersonnelList()->Grid()->model()->index(1, 0));

        m.Action(TMainCommand::NewEntry)->trigger();
        m.Action(TMainCommand::ModifyEntry)->trigger();
        EXPECT_EQ(newPers, 1);
        EXPECT_EQ(opened, QList<int> {1});
        EXPECT_FALSE(f.Ran.contains(TMainCommand::NewEntry));
        EXPECT_FALSE(f.Ran.contains(TMainCommand::ModifyEntry));
        EXPECT_EQ(m.NewEnabled(), m.Action(TMainCommand::NewEntry)->isEnabled());
    }

} // namespace
} // namespace hl
