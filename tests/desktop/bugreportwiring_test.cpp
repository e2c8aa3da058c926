// "Report Error" of the running program opens a new problem report per use.
#include "core/datamain.h"
#include "desktop/app/formlogin.h"
#include "desktop/app/horalogapp.h"
#include "desktop/dialogs/bugreport.h"
#include "desktop/mainwindow/formmain.h"
#include "platform/inifile.h"
#include "platform/process.h"
#include "service/dbcreate.h"
#include "support/fakes.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    TEST(BugReportWiring, ReportErrorOpensANewProblemReportPerUse)
    {
        QTemporaryDir dir;
        TIniFile ini(dir.filePath(QStringLiteral("config/Horalog/Horalog.ini")));
        TFixedClock clock { QDateTime(QDate(2026, 3, 18), QTime(9, 0)) };
        const QString folder = dir.filePath(QStringLiteral("data"));
        QDir().mkpath(folder);
        InstallDatabaseFile(folder + QStringLiteral("/Horalog.sdb"), true, clock);
        ini.WriteString(QStringLiteral("DBSLPath"), folder);
        TScriptedPrompt prompt;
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
        login->EditUser->setText(QStringLiteral("SERVICE"));
        login->EditPassWord->setText(QStringLiteral("plomtavu"));
        QTest::mouseClick(login->ButtonOk, Qt::LeftButton);
        ASSERT_TRUE(login->LoginDone());
        auto* formMain = qobject_cast<TFormMain*>(app.FormMain()->Widget());
        ASSERT_NE(formMain, nullptr);

        QList<const QObject*> seen;
        for (int use = 0; use < 2; ++use) {
            bool sendEnabled = true;
            QString title;
            QTimer::singleShot(0, [&] {
                auto* report = qobject_cast<TfrmBugReport*>(QApplication::activeModalWidget());
                if (!report)
                    return;
                seen << report;
                title = report->windowTitle();
                sendEnabled = report->btnSend->isEnabled();
                report->reject();
            });
            formMain->Action(TMainCommand::ReportError)->trigger();
            EXPECT_EQ(title, QStringLiteral("Error Report"));
            EXPECT_FALSE(sendEnabled);
        }
        EXPECT_EQ(seen.size(), 2);
        formMain->close();
    }

} // namespace
} // namespace hl::test
