// The main window's Print, Print Setup and Export commands open the one
// print dialog of the run.

#include "core/rights.h"
#include "desktop/app/printwiring.h"
#include "desktop/dialogs/formprint.h"
#include "desktop/widgets/formpopupcost.h"
#include "formmain_fixture.h"

#include <QAction>
#include <QApplication>
#include <QTabWidget>
#include <QTimer>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    // SERVICE with kAllRights is the logged-in user, and the three commands must then be enabled.
    // WirePrint returns the single print dialog, and the test owns it.
    TEST(PrintWiring, CommandsOpenTheDialogOnThePagesTab)
    {
        TMainFixture f;
        TFormMain& m = f.Create(false);
        m.SetUser(QStringLiteral("SERVICE"), kAllRights, 1, true);
        TReportSettings layout;
        TFormPopupCost popup(f.Demo.Stores().CostTree(), f.Demo.Prompt);
        std::unique_ptr<TFormPrint> print
            = WirePrint(m, TDesktopContext { f.Demo.Stores(), f.Demo.Prompt, f.Demo.Clock }, layout, popup, nullptr);
        for (const TMainCommand c : { TMainCommand::Print, TMainCommand::PrintSetup, TMainCommand::Export })
            EXPECT_TRUE(m.Action(c)->isEnabled()) << static_cast<int>(c);

        struct TCase {
            TMainCommand Command;
            TMainPage Page;
            QString Title;
            int Tab;
        };
        const TCase cases[] = {
            { TMainCommand::Print, pgWorkingHours, QStringLiteral("Print"), ptHour },
            { TMainCommand::Export, pgExpenses, QStringLiteral("Export"), ptSpesen },
        };
        for (const TCase& c : cases) {
            m.ActivatePage(c.Page);
            QString title;
            int tab = -1;
            // The zero-delay timer fires from the event loop that runs while the dialog is open.
            // It records the title and the tab, then rejects, so trigger() returns and the dialog
            // is hidden afterwards.
            QTimer::singleShot(0, print.get(), [&] {
                title = print->windowTitle();
                tab = print->PageControl->currentIndex();
                print->reject();
            });
            // The active page decides the tab: Print on working hours opens ptHour, and Export on
            // expenses opens ptSpesen.
            m.Action(c.Command)->trigger();
            EXPECT_EQ(title, c.Title);
            EXPECT_EQ(tab, c.Tab);
            EXPECT_FALSE(print->isVisible());
        }
    }

} // namespace
} // namespace hl::test
