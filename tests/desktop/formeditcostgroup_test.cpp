/*
 * Tests the cost centre folder's budget editor, in which a yearly, monthly and weekly figure and a
 * workload percentage are all derived from one budget and the normal working time passed to the
 * constructor. With 42 weekly and 2000 yearly hours, 21 weekly hours give 1000 yearly hours, 83.3
 * a month and 50 %. The dialog is shown without a nested event loop and counts how often it was
 * opened; the stored value is read back through the cost tree as the year figure divided by the
 * yearly hours. The default locale is set to C for the tests and put back afterwards.
 */
#include "desktop/editors/formeditcostgroup.h"

#include "mdeditor_fixture.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>

#include <memory>

namespace hl {
namespace {

    using test::Child;
    using test::Click;

    // 42 and 2000 scaled by 10000, in the form the editor's constructor takes the week and year.
    constexpr int kWeek42 = 42 * 10000;
    constexpr int kYear2000 = 2000 * 10000;

    class TOpenBudget : public TFormEditCostGroup {
    public:
        using TFormEditCostGroup::TFormEditCostGroup;
        int Opened = 0;

    protected:
        // Shows the dialog and returns at once, so the test can type into it; Opened lets
        // DefaultPlanWithoutHoursOpensNoDialog see that no dialog came up.
        int ShowModal() override
        {
            ++Opened;
            show();
            return QDialog::Rejected;
        }
    };

    class FormEditCostGroupTest : public test::EditorTest {
    protected:
        void SetUp() override
        {
            EditorTest::SetUp();
            QLocale::setDefault(QLocale::c());
            // The smallest folder id of the demo database; the test needs at least one folder.
            groupId = Count(QStringLiteral("SELECT MIN(GroupID) FROM CostGrp"));
            ASSERT_GT(groupId, 0);
            Create(kWeek42, kYear2000);
        }
        void TearDown() override
        {
            // savedLocale was built with the fixture, before SetUp changed the default, so it
            // holds the locale from before the test.
            QLocale::setDefault(savedLocale);
            EditorTest::TearDown();
        }
        void Create(int week, int year)
        {
            const TDesktopContext context { demo.Stores(), demo.Prompt, demo.Clock };
            // A new editor picks up the current default locale and the given working times, which
            // is why tests that change either call Create again.
            edit = std::make_unique<TOpenBudget>(main, context, week, year);
        }
        QLineEdit* F(const char* name) { return Child<QLineEdit>(edit.get(), name); }
        QString Pensum() { return Child<QLabel>(edit.get(), "stcPensum")->text(); }
        void Type(const char* field, const char* text)
        {
            QLineEdit* e = F(field);
            e->setFocus();
            // Selecting first makes the typed text replace the field's content, so each typed
            // value below stands alone.
            e->selectAll();
            QTest::keyClicks(e, QString::fromLatin1(text));
        }
        // The stored figure is a fraction of the year: 125 hours of 2000 come back as 0.0625.
        double Stored() { return demo.Stores().CostTree().GetCostGroupBudgetPensum(groupId); }

        std::unique_ptr<TOpenBudget> edit;
        int groupId = 0;
        QLocale savedLocale;
    };

    TEST_P(FormEditCostGroupTest, TheThreeFieldsKeepInStep)
    {
        edit->Mutate(groupId, QStringLiteral("\\Folder"));
        Click(edit.get(), "CheckBoxUseBudget");
        EXPECT_EQ(F("EditYear")->text(), QStringLiteral("0"));
        EXPECT_EQ(Pensum(), QStringLiteral("0 %"));
        Type("EditWeek", "21");
        // The other fields follow each keystroke: 21 of 42 weekly hours is half, so 1000 yearly
        // hours and 1000 / 12 = 83.3 a month.
        EXPECT_EQ(F("EditYear")->text(), QStringLiteral("1000"));
        EXPECT_EQ(F("EditMonth")->text(), QStringLiteral("83.3"));
        EXPECT_EQ(Pensum(), QStringLiteral("50 %"));
        Type("EditMonth", "166.5");
        // 166.5 a month times 12 is 1998 a year.
        EXPECT_EQ(F("EditYear")->text(), QStringLiteral("1998"));
        Type("EditYear", "500");
        // 500 of 2000 yearly hours is a quarter, so 42 / 4 = 10.5 weekly hours and 25 %.
        EXPECT_EQ(F("EditWeek")->text(), QStringLiteral("10.5"));
        EXPECT_EQ(Pensum(), QStringLiteral("25 %"));
        // Letters are discarded; the year takes no decimal point.
        Type("EditYear", "1x2.5");
        EXPECT_EQ(F("EditYear")->text(), QStringLiteral("125"));
        Click(edit.get(), "ButtonOk");
        EXPECT_DOUBLE_EQ(Stored(), 125.0 / 2000.0);
        EXPECT_EQ(edit->result(), QDialog::Accepted);
    }

    TEST_P(FormEditCostGroupTest, StoredWorkloadOpensAsHours)
    {
        // A stored workload of 0.5 opens as half the 2000 yearly hours with the check box already
        // set.
        demo.Stores().CostTree().SetCostGroupBudgetPensum(groupId, 0.5);
        edit->Mutate(groupId, QStringLiteral("\\Folder"));
        EXPECT_TRUE(Child<QCheckBox>(edit.get(), "CheckBoxUseBudget")->isChecked());
        EXPECT_EQ(F("EditYear")->text(), QStringLiteral("1000"));
        EXPECT_EQ(Pensum(), QStringLiteral("50 %"));
        EXPECT_TRUE(F("EditWeek")->isEnabled());

        // Clearing the check box and Ok removes the budget.
        Click(edit.get(), "CheckBoxUseBudget");
        EXPECT_TRUE(F("EditYear")->text().isEmpty());
        EXPECT_FALSE(F("EditWeek")->isEnabled());
        Click(edit.get(), "ButtonOk");
        EXPECT_EQ(Stored(), 0.0);
    }

    TEST_P(FormEditCostGroupTest, TooBigBudgetIsRefused)
    {
        edit->Mutate(groupId, QStringLiteral("\\Folder"));
        Click(edit.get(), "CheckBoxUseBudget");
        // 200001 is one more than the 200000 the refusal sets the field back to.
        Type("EditYear", "200001");
        Click(edit.get(), "ButtonOk");
        EXPECT_EQ(demo.Prompt.Messages, QStringList { QStringLiteral("Too big budget can not be stored") });
        EXPECT_EQ(F("EditYear")->text(), QStringLiteral("200000"));
        EXPECT_TRUE(edit->isVisible());
        EXPECT_EQ(Stored(), 0.0);
    }

    // A refused budget takes all four fields back to the largest one, and
    // every field shows what its own input filter lets a person type again
    // (no thousands separators, under a locale that has them).
    TEST_P(FormEditCostGroupTest, RefusedBudgetResetsAllFieldsTypeably)
    {
        for (const QLocale& loc : { QLocale::c(), QLocale(QLocale::English, QLocale::UnitedStates),
                 QLocale(QLocale::German, QLocale::Switzerland) }) {
            SCOPED_TRACE(loc.name().toStdString());
            QLocale::setDefault(loc);
            demo.Prompt.Messages.clear();
            Create(kWeek42, kYear2000);
            edit->Mutate(groupId, QStringLiteral("\\Folder"));
            Click(edit.get(), "CheckBoxUseBudget");
            // 99999 weekly hours is above the largest budget; the refusal sets all fields to it:
            // 200000 a year, 42 * 100 = 4200 a week, 200000 / 12 = 16666.7 a month with the
            // locale's decimal point, and 10000 %.
            Type("EditWeek", "99999");
            Click(edit.get(), "ButtonOk");
            ASSERT_EQ(demo.Prompt.Messages, QStringList { QStringLiteral("Too big budget can not be stored") });
            EXPECT_EQ(F("EditYear")->text(), QStringLiteral("200000"));
            EXPECT_EQ(F("EditWeek")->text(), QStringLiteral("4200"));
            EXPECT_EQ(F("EditMonth")->text(), QStringLiteral("16666") + loc.decimalPoint() + QLatin1Char('7'));
            EXPECT_EQ(Pensum(), QStringLiteral("10000 %"));
            for (const char* name : { "EditYear", "EditMonth", "EditWeek" }) {
                SCOPED_TRACE(name);
                const QString shown = F(name)->text();
                // Each field's own text is typed in again; if the field's input filter dropped any
                // character, such as a thousands separator, the text would differ.
                Type(name, shown.toLatin1().constData());
                EXPECT_EQ(F(name)->text(), shown);
            }
            EXPECT_EQ(Stored(), 0.0);
        }
    }

    TEST_P(FormEditCostGroupTest, DefaultPlanWithoutHoursOpensNoDialog)
    {
        // A week or a year of 0 counts as no working time set; then Mutate returns false without
        // opening the dialog.
        for (const auto& [week, year] : { std::pair { 0, kYear2000 }, std::pair { kWeek42, 0 } }) {
            demo.Prompt.Messages.clear();
            Create(week, year);
            EXPECT_FALSE(edit->Mutate(groupId, QStringLiteral("\\Folder")));
            EXPECT_EQ(edit->Opened, 0);
            EXPECT_EQ(demo.Prompt.Messages, QStringList { QStringLiteral("Setup first your normal working times!") });
        }
    }

    INSTANTIATE_TEST_SUITE_P(Outbox, FormEditCostGroupTest, ::testing::Bool());

} // namespace
} // namespace hl
