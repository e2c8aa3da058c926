#include "apprun_fixture.h"
#include "core/datamain.h"
#include "core/datastores.h"
#include "core/settings.h"
#include "desktop/app/formlogin.h"
#include "desktop/app/horalogapp.h"
#include "desktop/dialogs/formsettings.h"
#include "desktop/mainwindow/formmain.h"
#include "platform/inifile.h"
#include "service/dbcreate.h"
#include "support/fakes.h"

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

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
        for (const bool use : {true, false, true}) {
            SCOPED_TRACE(use);
            settings->PrepareGeneral();
            settings->CheckCategories->setChecked(use);
            QTest::mouseClick(settings->ButtonOk, Qt::LeftButton);
            EXPECT_EQ(app.Stores()->Settings().UseWorkCat, use);
            EXPECT_EQ(main->Pages()->isTabVisible(pgCategory), use);
        }
    }

} // namespace
} // namespace hl
