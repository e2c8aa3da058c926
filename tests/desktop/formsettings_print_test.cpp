// The settings dialog's print page: the layout choices and the column widths
// are offered by name and stored as their index.

#include "core/datamain.h"
#include "core/datastores.h"
#include "core/db.h"
#include "core/settings.h"
#include "desktop/dialogs/formsettings.h"
#include "formsettings_fixture.h"
#include "reports/reportsettingssection.h"
#include "reports/reporttexts.h"
#include "support/demodb.h"

#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace hl {
namespace {

    // The fields are declared in build order: demo and layout come before section, so both exist
    // when the initializer list hands them to section's constructor, and form is made last in the
    // body. Reordering the fields would pass section unbuilt objects.
    class FormSettingsPrintTest : public ::testing::Test {
    protected:
        FormSettingsPrintTest()
            : section(layout, demo.Stores().Settings(), demo.DM().Control(), demo.DM().Audit())
        {
            // The ini is loaded before the dialog is constructed, so the dialog is built on loaded
            // settings and not on defaults.
            demo.Stores().Settings().LoadIni();
            form = std::make_unique<TFormSettings>(test::DemoContext(demo), test::DemoSettingsDeps(layout));
        }

        // EXPECT_NE is used rather than ASSERT_NE because gtest's ASSERT_* only works in functions
        // returning void. A missing combo is reported by its name, but the null pointer is still
        // returned to the caller.
        QComboBox* Combo(const char* name) const
        {
            auto* c = form->findChild<QComboBox*>(QLatin1String(name));
            EXPECT_NE(c, nullptr) << name;
            return c;
        }

        // Reads the raw Control row "Printer.<name>", so the check sees what "&Ok" wrote and not
        // what the layout object holds. For example, Stored("ColWidPers") looks up
        // "Printer.ColWidPers". A missing row yields -100, which matches no expected index.
        int Stored(const QString& name)
        {
            const auto v = demo.DM().Db().scalar(
                QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName=?"), { QStringLiteral("Printer.") + name });
            return v ? v->toInt() : -100;
        }

        test::TDemoData demo;
        TReportSettings layout;
        TReportSettingsSection section;
        std::unique_ptr<TFormSettings> form;
    };

    TEST_F(FormSettingsPrintTest, TheChoicesAreOfferedByName)
    {
        form->PreparePrint();
        // A null combo gives an empty list instead of a crash. Combo has then already reported the
        // failure.
        const auto items = [](QComboBox* c) {
            QStringList out;
            for (int i = 0; c && i < c->count(); ++i)
                out << c->itemText(i);
            return out;
        };
        EXPECT_EQ(items(Combo("ComboLayoutStyle")), RepTexts::LayoutStyleNames());
        EXPECT_EQ(items(Combo("ComboHeaderLayout")), RepTexts::HeaderLayoutNames());
        EXPECT_EQ(items(Combo("ComboColWidPers")), RepTexts::ColumnWidthNames());
        EXPECT_EQ(items(Combo("ComboColWidCost")), RepTexts::ColumnWidthNames());
        // Pins the order of the width names, so index 0 stays the smallest width, as the second
        // test relies on.
        EXPECT_EQ(RepTexts::ColumnWidthNames().first(), QStringLiteral("extra small"));
    }

    // A stored value shows as its name, one out of range as the nearest valid
    // one; "&Ok" stores what is shown.
    TEST_F(FormSettingsPrintTest, StoredValuesShowAsTheirNameOrTheNearestOne)
    {
        // Stored is written into all four layout fields. Width and Style are the texts the combos
        // must then show. Kept and StyleKept are what "&Ok" must write back. The width list ends
        // at index 4 and the style list at index 5: for a stored 9, widths clamp to 4 ("extra
        // large") and styles to 5 ("Blue"), while -3 clamps both to 0.
        struct TCase {
            int Stored;
            const char* Width;
            const char* Style;
            int Kept;
            int StyleKept;
        } cases[] = {
            { 0, "extra small", "Horalog Light", 0, 0 },
            { 1, "small", "Horalog Classic", 1, 1 },
            { 4, "extra large", "Modern", 4, 4 },
            { 5, "extra large", "Blue", 4, 5 },
            { 9, "extra large", "Blue", 4, 5 },
            { -3, "extra small", "Horalog Light", 0, 0 },
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Stored);
            layout.ColWidPers = layout.ColWidCost = c.Stored;
            layout.LayoutType = layout.HeaderLayout = c.Stored;
            // PreparePrint is called again on each pass so the dialog rereads the layout fields
            // just set.
            form->PreparePrint();
            EXPECT_EQ(Combo("ComboColWidPers")->currentText(), QLatin1String(c.Width));
            EXPECT_EQ(Combo("ComboColWidCost")->currentText(), QLatin1String(c.Width));
            EXPECT_EQ(Combo("ComboLayoutStyle")->currentText(), QLatin1String(c.Style)) << c.Stored;
            // Clicking "&Ok" stores the shown index, so an out-of-range value such as 9 is
            // replaced in the database by the clamped 4 and 5.
            QTest::mouseClick(form->ButtonOk, Qt::LeftButton);
            EXPECT_EQ(Stored(QStringLiteral("ColWidPers")), c.Kept);
            EXPECT_EQ(Stored(QStringLiteral("ColWidCost")), c.Kept);
            EXPECT_EQ(Stored(QStringLiteral("Layout")), c.StyleKept);
            EXPECT_EQ(Stored(QStringLiteral("HeaderLayout")), c.StyleKept);
        }

        // Chosen by name: "extra small" is index 0 and prints at 120 pixels.
        form->PreparePrint();
        // setCurrentText picks the entry by its name. The expected indices follow the lists'
        // order: "large" is 3, "Standard" and "Logo right, Text left" are both 2.
        Combo("ComboColWidPers")->setCurrentText(QStringLiteral("extra small"));
        Combo("ComboColWidCost")->setCurrentText(QStringLiteral("large"));
        Combo("ComboLayoutStyle")->setCurrentText(QStringLiteral("Standard"));
        Combo("ComboHeaderLayout")->setCurrentText(QStringLiteral("Logo right, Text left"));
        QTest::mouseClick(form->ButtonOk, Qt::LeftButton);
        EXPECT_EQ(Stored(QStringLiteral("ColWidPers")), 0);
        EXPECT_EQ(Stored(QStringLiteral("ColWidCost")), 3);
        EXPECT_EQ(Stored(QStringLiteral("Layout")), 2);
        EXPECT_EQ(Stored(QStringLiteral("HeaderLayout")), 2);
        // "&Ok" also writes back into the shared layout object, not only into the Control table.
        EXPECT_EQ(layout.ColWidPers, 0);
        EXPECT_EQ(layout.ColWidCost, 3);
    }

} // namespace
} // namespace hl
