// The main currency: the locale's, and where the locale names none (the C
// locale) the one stored in the settings; with neither, the settings dialog
// says so instead of amounts silently showing without one.

#include "core/datastores.h"
#include "core/settings.h"
#include "desktop/dialogs/formsettings.h"
#include "desktop/editors/formeditexp.h"
#include "desktop/widgets/formpopupcost.h"
#include "formsettings_fixture.h"
#include "reports/reportsettings.h"
#include "support/demodb.h"
#include "support/fakeformmain.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include <memory>

namespace hl {
namespace {

    class TShownEditExp : public TFormEditExp {
    public:
        using TFormEditExp::TFormEditExp;

    protected:
        void ShowModal() override { show(); }
    };

    struct TCurrencyCase {
        const char* Name;
        QLocale Locale;
        const char* Stored;
        const char* Shown; // amounts show with this
        bool EditOffered; // the settings dialog offers to enter one
        const char* DialogSays; // nullptr: the locale's ISO code
    };

    class MainCurrency : public ::testing::TestWithParam<TCurrencyCase> {
    protected:
        void SetUp() override { QLocale::setDefault(GetParam().Locale); }
        void TearDown() override { QLocale::setDefault(fSaved); }

        std::unique_ptr<TFormSettings> SettingsForm()
        {
            return std::make_unique<TFormSettings>(test::DemoContext(demo), test::DemoSettingsDeps(layout));
        }

        QLocale fSaved;
        test::TDemoData demo;
        TReportSettings layout;
    };

    const TCurrencyCase kCases[] = {
        { "CLocaleNoneStored", QLocale::c(), "", "", true, "None in the regional settings and none entered" },
        { "CLocaleStored", QLocale::c(), "CHF", "CHF", true, "None in the regional settings; amounts show with:" },
        { "LocaleWins", QLocale(QLocale::German, QLocale::Switzerland), "EUR", "CHF", false, nullptr },
    };

    TEST_P(MainCurrency, AmountsShowTheLocalesOrTheStoredCurrency)
    {
        const TCurrencyCase& c = GetParam();
        TProgramSettings& s = demo.Stores().Settings();
        demo.DM().Control().WriteControlString(
            QStringLiteral("Expenses"), QStringLiteral("MainCurrency"), QString::fromLatin1(c.Stored), csGlobal);
        s.LoadIni();
        EXPECT_EQ(s.CurrencyString(), QString::fromLatin1(c.Shown));

        // The expense editor's amount label.
        test::TFakeFormMain main;
        TFormPopupCost picker(demo.Stores().CostTree(), demo.Prompt);
        TShownEditExp edit(main, TDesktopContext { demo.Stores(), demo.Prompt, demo.Clock }, picker);
        edit.New();
        auto* label = edit.findChild<QLabel*>(QStringLiteral("LabelAmountCurr"));
        ASSERT_NE(label, nullptr);
        EXPECT_EQ(label->text(), QString::fromLatin1(c.Shown));

        // The settings dialog shows where the currency comes from.
        auto form = SettingsForm();
        form->PrepareGeneral();
        auto* shown = form->findChild<QLabel*>(QStringLiteral("LabelMainCurrency"));
        auto* entry = form->findChild<QLineEdit*>(QStringLiteral("EditMainCurrency"));
        ASSERT_NE(shown, nullptr);
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(!entry->isHidden(), c.EditOffered);
        if (c.DialogSays) {
            EXPECT_TRUE(shown->text().startsWith(QString::fromLatin1(c.DialogSays))) << shown->text().toStdString();
        } else {
            EXPECT_EQ(shown->text(), QLocale().currencySymbol(QLocale::CurrencyIsoCode));
        }
        if (!c.EditOffered)
            return;
        // A currency entered there is stored and used from then on.
        entry->setFocus();
        entry->selectAll();
        QTest::keyClicks(entry, QStringLiteral("SEK"));
        EXPECT_EQ(shown->text(), SettingsTexts::NoLocaleCurrency);
        QTest::mouseClick(form->ButtonOk, Qt::LeftButton);
        EXPECT_EQ(s.CurrencyString(), QStringLiteral("SEK"));
        s.LoadIni();
        EXPECT_EQ(s.MainCurrency, QStringLiteral("SEK"));
    }

    INSTANTIATE_TEST_SUITE_P(Locales, MainCurrency, ::testing::ValuesIn(kCases),
        [](const ::testing::TestParamInfo<TCurrencyCase>& info) { return std::string(info.param.Name); });

} // namespace
} // namespace hl
