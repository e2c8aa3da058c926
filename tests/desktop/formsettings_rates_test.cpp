// Foreign-currency rates typed in the settings dialog under de_DE.UTF-8 and
// C.UTF-8: a rate means what the locale reads in it, the stored list keeps it
// in one form that no comma splits, and the dialog shows it back as typed.
#include "core/datamain.h"
#include "core/datastores.h"
#include "core/settings.h"
#include "desktop/dialogs/formsettings.h"
#include "formsettings_fixture.h"
#include "locale_fixture.h"
#include "reports/reportsettingssection.h"
#include "support/demodb.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace hl::test {
namespace {

    // Runs once per entry of kUserLocales. fPinned is declared first, so it is built from the
    // parameter's locale before the demo database and settings, and it is destroyed after them.
    class FormSettingsRatesTest : public ::testing::TestWithParam<TUserLocale> {
    protected:
        FormSettingsRatesTest()
            : fPinned(GetParam().Locale)
            , section(layout, demo.Stores().Settings(), demo.DM().Control(), demo.DM().Audit())
        {
            // Loading the ini here gives the first Open a loaded currency list; the test reloads
            // it before every case as well.
            demo.Stores().Settings().LoadIni();
        }

        // The form is shown because the grid's editor and focus need a visible widget. The
        // expenses page is selected because a refused rate must leave the dialog on that same
        // page.
        std::unique_ptr<TFormSettings> Open()
        {
            auto form = std::make_unique<TFormSettings>(DemoContext(demo), DemoSettingsDeps(layout));
            form->PrepareGeneral();
            form->show();
            form->Tabs->setCurrentIndex(TFormSettings::tbExpenses);
            return form;
        }
        // Types over the rate of a row in the grid's own editor.
        static void TypeRate(TFormSettings& form, int row, const QString& text)
        {
            // Column 1 holds the rate; column 0 holds the currency code. The editor is the
            // QLineEdit the delegate opens inside the viewport. selectAll plus Backspace clears
            // the old rate so that only the typed text remains. With empty text nothing is typed,
            // leaving an empty cell. Return commits the edit.
            QTableWidget* grid = form.GridCurrency;
            grid->setFocus();
            grid->setCurrentCell(row, 1);
            grid->editItem(grid->item(row, 1));
            auto* editor = grid->viewport()->findChild<QLineEdit*>();
            ASSERT_NE(editor, nullptr);
            editor->setFocus();
            editor->selectAll();
            QTest::keyClick(editor, Qt::Key_Backspace);
            QTest::keyClicks(editor, text);
            QTest::keyClick(editor, Qt::Key_Return);
            // The delegate commits the text with a queued call.
            ASSERT_TRUE(QTest::qWaitFor([&] { return grid->item(row, 1)->text() == text; }, 60000));
        }
        // value() gives an empty string for a row the list does not have, so a short list fails
        // the comparison instead of crashing.
        QString Row(int row) { return demo.Stores().Settings().ExpDefFCurr.value(row); }
        // The raw comma text as it sits in the Control table at global scope, read directly so the
        // test sees the stored form.
        QString Stored()
        {
            return demo.DM().Control().ReadControlString(
                QStringLiteral("Expenses"), QStringLiteral("ForeignCurrency"), QString(), csGlobal);
        }
        // Any locale that is not German uses the C column of the cases.
        bool German() const { return GetParam().Locale.language() == QLocale::German; }

        TPinnedLocale fPinned;
        TDemoData demo;
        TReportSettings layout;
        TReportSettingsSection section;
    };

    TEST_P(FormSettingsRatesTest, ARateIsStoredAsMeantAndShownBackAsTyped)
    {
        // A column starting with "USD=" means the rate is accepted and must be stored as that
        // item; any other text is the start of the single refusal message. For example, "1,000"
        // reads as 1 in German, where the comma is the decimal point, but as 1000 in C, where it
        // groups thousands.
        struct Case {
            const char* Typed;
            const char* German; // the item stored, or the start of the refusal
            const char* C;
        };
        const Case cases[] = {
            { "1,5", "USD=1.5", "'1,5' is not a valid number" },
            { "1.5", "USD=1.5", "USD=1.5" },
            { "1,000", "USD=1", "USD=1000" },
            { "1.000,5", "USD=1000.5", "'1.000,5' is not a valid number" },
            { "1e15", "USD=1000000000000000", "USD=1000000000000000" },
            { "1e16", "The number 1e16 is out of range.", "The number 1e16 is out of range." },
            { "abc", "'abc' is not a valid number", "'abc' is not a valid number" },
            { "", "Please enter a number!", "Please enter a number!" },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Typed);
            // Each case starts from the stored settings and an empty message list, so one case's
            // rate or refusal cannot leak into the next.
            demo.Stores().Settings().LoadIni();
            demo.Prompt.Messages.clear();
            const QString before = Stored();
            auto form = Open();
            // Row 1 of the demo list is USD; this check guards the row that TypeRate overwrites.
            ASSERT_EQ(form->GridCurrency->item(1, 0)->text(), QStringLiteral("USD"));
            const QString typed = QString::fromUtf8(c.Typed);
            TypeRate(*form, 1, typed);
            QTest::mouseClick(form->ButtonOk, Qt::LeftButton);
            const QString expected = QString::fromUtf8(German() ? c.German : c.C);
            // A refusal must show exactly one message and keep the dialog open on the expenses
            // page with the USD row current. The stored text must stay byte for byte as it was
            // before.
            if (!expected.startsWith(QLatin1String("USD="))) {
                ASSERT_EQ(demo.Prompt.Messages.size(), 1);
                EXPECT_TRUE(demo.Prompt.Messages.first().startsWith(expected))
                    << demo.Prompt.Messages.first().toStdString();
                EXPECT_TRUE(form->isVisible());
                EXPECT_EQ(form->Tabs->currentIndex(), TFormSettings::tbExpenses);
                EXPECT_EQ(form->GridCurrency->currentRow(), 1);
                EXPECT_EQ(Stored(), before);
                continue;
            }
            EXPECT_TRUE(demo.Prompt.Messages.isEmpty()) << demo.Prompt.Messages.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(Row(1), expected);
            // The stored comma text holds the three currencies, each whole.
            const QStringList items = TProgramSettings::CommaTextToList(Stored());
            // Three items show that no comma inside a rate split an entry apart.
            ASSERT_EQ(items.size(), 3) << Stored().toStdString();
            EXPECT_EQ(items.at(1), expected);
            // Read back, the list is the same, and the dialog shows the rate
            // as the locale writes it.
            demo.Stores().Settings().LoadIni();
            EXPECT_EQ(Row(1), expected);
            // The shown text is compared with FactorToStr of the parsed rate rather than with the
            // typed text. A typed "1,000" in German comes back from the rate 1, not as "1,000".
            const double rate = TProgramSettings::CurrencyRate(expected);
            auto again = Open();
            EXPECT_EQ(again->GridCurrency->item(1, 1)->text(), FactorToStr(rate));
            // Clicking "&Ok" on the unchanged dialog must write the same item again, so a
            // display-and-store round trip never alters a rate.
            QTest::mouseClick(again->ButtonOk, Qt::LeftButton);
            EXPECT_EQ(Row(1), expected);
        }
    }

    INSTANTIATE_TEST_SUITE_P(Locales, FormSettingsRatesTest, ::testing::ValuesIn(kUserLocales), UserLocaleName);

} // namespace
} // namespace hl::test
