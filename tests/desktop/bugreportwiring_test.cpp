// "Report Error" of the running program opens a new problem report per use.
#include "apprun_fixture.h"
#include "desktop/dialogs/bugreport.h"

#include <QAction>
#include <QApplication>
#include <QPushButton>
#include <QTimer>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    // Each pass must open its own report dialog: the callback counts it, records its title and
    // Send button state, and rejects it so trigger() can return. The checks just after trigger()
    // assume the callback already ran inside that call, which needs the report to run modally with
    // its own event loop. sendEnabled starts true and title empty, so a report that never showed
    // fails both checks.
    TEST(BugReportWiring, ReportErrorOpensANewProblemReportPerUse)
    {
        TAppRun run;
        TFormMain* formMain = run.StartAndLogIn(QStringLiteral("SERVICE"), QStringLiteral("plomtavu"));
        ASSERT_NE(formMain, nullptr);

        int opened = 0;
        for (int use = 0; use < 2; ++use) {
            bool sendEnabled = true;
            QString title;
            QTimer::singleShot(0, [&] {
                auto* report = qobject_cast<TfrmBugReport*>(QApplication::activeModalWidget());
                if (!report)
                    return;
                ++opened;
                title = report->windowTitle();
                sendEnabled = report->btnSend->isEnabled();
                report->reject();
            });
            formMain->Action(TMainCommand::ReportError)->trigger();
            EXPECT_EQ(title, QStringLiteral("Error Report"));
            EXPECT_FALSE(sendEnabled);
        }
        EXPECT_EQ(opened, 2);
        formMain->close();
    }

} // namespace
} // namespace hl::test
