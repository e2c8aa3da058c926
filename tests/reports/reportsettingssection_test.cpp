// The report layout loads and saves with the program settings.

#include "repfixtures.h"

#include "platform/inifile.h"
#include "reports/reportsettingssection.h"
#include "support/fakes.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    // Only the program settings are loaded and saved here; the section is built first, with the
    // layout, the program settings and the store, and the layout is expected to follow both calls.
    TEST(ReportSettingsSection, LoadsAndSavesWithTheProgramSettings)
    {
        QTemporaryDir dir;
        TIniFile ini(dir.filePath(QStringLiteral("Horalog.ini")));
        TMemControlStore store;
        TRecordingAudit audit;
        // The stored values sit in the in-memory control store before any load, under the Printer
        // and Options sections with scope csAll.
        store.WriteControlInteger(QStringLiteral("Printer"), QStringLiteral("Layout"), 3, csAll);
        store.WriteControlBool(QStringLiteral("Options"), QStringLiteral("UseLongCName"), true, csAll);
        store.WriteControlBool(QStringLiteral("Options"), QStringLiteral("UseWorkCat"), true, csAll);
        TReportSettings layout;
        {
            TProgramSettings program(store, ini);
            TReportSettingsSection section(layout, program, store, audit);
            program.LoadIni();
            EXPECT_EQ(layout.LayoutType, 3);
            // ColumFontCol was never written to the store, so this checks the value the load gives
            // when there is no stored entry.
            EXPECT_EQ(layout.ColumFontCol, 0x808080);
            // Compared with the program's own value rather than the seeded true, so the layout
            // takes what the program settings loaded.
            EXPECT_EQ(layout.UseLongCName, program.UseLongCName);
            EXPECT_TRUE(layout.UseWorkCat);

            // Only the layout field changes, yet saving the program settings writes it to the
            // store under Printer.
            layout.SumCat = 2;
            program.SaveIni();
            EXPECT_EQ(store.ReadControlInteger(QStringLiteral("Printer"), QStringLiteral("SumCat"), 0, csAll), 2);
        }
    }

    // The layout mirrors the expense flags and the main currency on the load and again after a
    // save, with no second load.
    TEST(ReportSettingsSection, FollowsTheExpenseOptionsAndTheCurrencyOfTheProgramSettings)
    {
        QTemporaryDir dir;
        TIniFile ini(dir.filePath(QStringLiteral("Horalog.ini")));
        TMemControlStore store;
        TRecordingAudit audit;
        store.WriteControlBool(QStringLiteral("Expenses"), QStringLiteral("UseExpRefNo"), true, csAll);
        store.WriteControlBool(QStringLiteral("Expenses"), QStringLiteral("UseExpCalc"), false, csAll);
        store.WriteControlString(
            QStringLiteral("Expenses"), QStringLiteral("MainCurrency"), QStringLiteral("SEK"), csAll);
        TReportSettings layout;
        {
            TProgramSettings program(store, ini);
            TReportSettingsSection section(layout, program, store, audit);
            program.LoadIni();
            // Read on the first load already, not only on the next one.
            EXPECT_TRUE(layout.UseExpRefNo);
            EXPECT_FALSE(layout.UseExpCalc);
            EXPECT_EQ(layout.MainCurrency, QStringLiteral("SEK"));

            // The settings dialog changes the program settings, then saves them.
            program.MainCurrency = QStringLiteral("NOK");
            // Neither change touches the layout directly; the checks below rely on SaveIni passing
            // them on.
            program.UseExpRefNo = false;
            program.SaveIni();
            EXPECT_EQ(layout.MainCurrency, QStringLiteral("NOK"));
            EXPECT_FALSE(layout.UseExpRefNo);
        }
    }

} // namespace
} // namespace hl::test
