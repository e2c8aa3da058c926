#include "core/datamain.h"
#include "core/datastores.h"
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
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace hl {
namespace {

    // The program logged in as USER on a demo database; its own main window.
    class TLoggedInApp {
    public:
        TLoggedInApp()
        {
            const QString folder = dir.filePath(QStringLiteral("data"));
            QDir().mkpath(folder);
            InstallDatabaseFile(folder + QStringLiteral("/Horalog.sdb"), true, clock);
            ini = std::make_unique<TIniFile>(dir.filePath(QStringLiteral("config/Horalog.ini")));
            ini->WriteString(QStringLiteral("DBSLPath"), folder);
            THoralogAppDeps d;
            d.Prompt = &prompt;
            d.Ini = ini.get();
            d.Clock = &clock;
            d.Service = &service;
            d.WindowsUser = QStringLiteral("tester");
            d.Terminate = [] {};
            d.LogoMs = 0;
            app = std::make_unique<THoralogApp>(std::move(d));
        }
        // False (with a failure) when the login did not get through.
        TFormMain* Login()
        {
            EXPECT_TRUE(app->Startup());
            TFormLogin* login = app->FormLogin();
            EXPECT_TRUE(QTest::qWaitFor([login] { return login->InputShown(); }));
            login->EditUser->setText(QStringLiteral("USER"));
            login->EditPassWord->setText(QStringLiteral("rabo"));
            QTest::mouseClick(login->ButtonOk, Qt::LeftButton);
            EXPECT_TRUE(login->LoginDone());
            return dynamic_cast<TFormMain*>(app->FormMain()->Widget());
        }

        QTemporaryDir dir;
        test::TFixedClock clock { QDateTime(QDate(2026, 3, 18), QTime(9, 0)) };
        std::unique_ptr<TIniFile> ini;
        test::TScriptedPrompt prompt;
        TServiceRunner service;
        std::unique_ptr<THoralogApp> app;
    };

    // The program's own main window and settings dialog over a demo database.
    TEST(SettingsWiring, TheCategoriesSwitchShowsAndHidesTheMainWindowsPage)
    {
        TLoggedInApp program;
        auto* main = program.Login();
        ASSERT_NE(main, nullptr);
        THoralogApp& app = *program.app;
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

    // The program's cost tree opens its one cost-centre editor; the copy
    // items of the cost and personnel pages reach the clipboard wizard.
    TEST(EditorWiring, CostTreeModifyOpensTheCostCentreEditor)
    {
        TLoggedInApp program;
        auto* main = program.Login();
        ASSERT_NE(main, nullptr);
        main->ActivatePage(pgCostCenter);
        TCostTreeView* tree = main->CostPage()->Tree();
        const int costId = program.app->Stores()
                               ->DataMain()
                               .Db()
                               .scalar(QStringLiteral("SELECT MIN(CostId) FROM Cost WHERE CostId > 0"))
                               ->toInt();
        QTreeWidgetItem* node = tree->FindNode(costId, false);
        ASSERT_NE(node, nullptr);
        tree->setCurrentItem(node);
        QAction* modify = main->Action(TMainCommand::ModifyEntry);
        ASSERT_TRUE(modify->isEnabled());

        QString shownName;
        QTimer::singleShot(0, [&shownName] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* dlg = qobject_cast<TFormEditCost*>(w); dlg && dlg->isVisible()) {
                    shownName = dlg->findChild<QLineEdit*>(QStringLiteral("EditName"))->text();
                    QTest::mouseClick(dlg->findChild<QPushButton*>(QStringLiteral("ButtonCancel")), Qt::LeftButton);
                }
        });
        modify->trigger();
        EXPECT_EQ(shownName, node->text(0));
        EXPECT_FALSE(shownName.isEmpty());

        for (QAction* copy : { main->CostPage()->TreeCopyAction(), main->CostPage()->FiguresCopyAction(),
                 main->PersonnelPage()->FiguresCopyAction() })
            EXPECT_TRUE(copy->isEnabled());
        EXPECT_TRUE(main->UserPage()->CanOpen());
        EXPECT_TRUE(main->ExpensePage()->CanModify());
    }

} // namespace
} // namespace hl
