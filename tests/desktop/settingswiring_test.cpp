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
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("data"));
        QDir().mkpath(folder);
        test::TFixedClock clock {QDateTime(QDate(2026, 3, 18), QTime(9, 0))};
        InstallDatabaseFile(folder + QStringLiteral("/Horalog.sdb"), true, clock);
        TIniFile ini(dir.filePath(QStringLiteral("config/Horalog.ini")));
        ini.WriteString(QStringLiteral("DBSLPath"), folder);
        test::TScriptedPrompt prompt;
        TServiceRunner service;
        THoralogAppDeps d;
        d.Prompt = &prompt;
        d.Ini = &ini;
        d.Clock = &clock;
        d.Service = &service;
        d.WindowsUser = QStringLiteral("tester");
        d.Terminate = [] {};
        d.LogoMs = 0;
        THoralogApp app(std::move(d));
        ASSERT_TRUE(app.Startup());
        TFormLogin* login = app.FormLogin();
        ASSERT_TRUE(QTest::qWaitFor([login] { return login->InputShown(); }));
        login->EditUser->setText(QStringLiteral("USER"));
        login->EditPassWord->setText(QStringLiteral("rabo"));
        QTest::mouseClick(login->ButtonOk, Qt::LeftButton);
        ASSERT_TRUE(login->LoginDone());

        auto* main = dynamic_cast<TFormMain*>(app.FormMain()->Widget());
        ASSERT_NE(main, nullptr);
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
