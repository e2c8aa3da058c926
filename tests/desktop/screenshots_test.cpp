// Every page of the main window on the demo database, saved as a picture in
// the build's screenshots folder, each checked to hold more than one colour.

#include "core/rights.h"
#include "desktop/pages/costpage.h"
#include "desktop/pages/listpages.h"
#include "desktop/views/costtreeview.h"
#include "formmain_fixture.h"

#include <QDir>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace hl::test {
namespace {

    constexpr const char* kPageNames[kMainPageCount] = { "journal", "costcenter", "personnel", "category", "calendar",
        "workinghours", "user", "expenses", "audittrail" };

    TEST(Screenshots, EveryPageOnTheDemoDatabase)
    {
        TMainFixture f;
        f.Demo.Stores().Settings().UseWorkCat = true;
        TFormMain& m = f.Create(false);
        m.SetUser(QStringLiteral("SERVICE"), kAllRights, 1, true);
        m.ApplyDebugMode(true);
        m.resize(1024, 700);
        m.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m));
        const QString folder = QStringLiteral(HL_BIN_DIR "/../screenshots");
        ASSERT_TRUE(QDir().mkpath(folder));
        for (int p = 0; p < kMainPageCount; ++p) {
            const auto page = static_cast<TMainPage>(p);
            SCOPED_TRACE(m.Pages()->tabText(p).toStdString());
            m.ActivatePage(page);
            ASSERT_EQ(m.ActivePage(), page);
            // The figures of the whole book and of the first person.
            if (page == pgCostCenter)
                m.CostPage()->Tree()->setCurrentItem(m.CostPage()->Tree()->topLevelItem(0));
            if (page == pgPersonnel) {
                QTableView* list = m.PersonnelList()->Grid();
                list->setCurrentIndex(list->model()->index(0, 0));
            }
            QCoreApplication::processEvents();
            const QImage shot = m.grab().toImage();
            // The page's own area shows something besides its background.
            const QWidget* area = m.Pages()->currentWidget();
            const QRect r(area->mapTo(&m, QPoint(0, 0)), area->size());
            std::set<QRgb> colours;
            for (int y = r.top(); y < r.bottom() && colours.size() < 3; y += 3)
                for (int x = r.left(); x < r.right() && colours.size() < 3; x += 3)
                    colours.insert(shot.pixel(x, y));
            EXPECT_GE(colours.size(), 3u);
            const QString name = QString::fromLatin1(kPageNames[p]);
            EXPECT_TRUE(shot.save(folder + QStringLiteral("/page_") + name + QStringLiteral(".png")));
        }
    }

} // namespace
} // namespace hl::test
