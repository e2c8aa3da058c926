// The expense editor's real numbers (a distance, a rate) as they are typed
// under de_DE.UTF-8 and C.UTF-8: stored as meant and sent as every
// installation takes them, or refused with a message that names the number.
#include "core/syncpayload.h"
#include "formeditexp_fixture.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    // Reuses the locale fixture: each case runs under one pinned user locale, and German() picks
    // the column of expected messages.
    class FormEditExpNumbersTest : public FormEditExpLocaleTest { };

    TEST_P(FormEditExpNumbersTest, ADistanceOrRateIsStoredAsMeantOrRefused)
    {
        // Formatted by the current locale, so the expected range sentence uses the same separators
        // as the dialog's message.
        const QString most = QLocale().toString(1e15, 'f', 0);
        const QString range = QStringLiteral("The numbers run from -%1 to %1.").arg(most);
        // German and C hold the start of the expected message for each locale; an empty string
        // means the value is stored, and Stored is then the expected Param3.
        struct Case {
            int Typ;
            const char* Typed;
            const char* German; // the message, or empty when stored
            const char* C;
            double Stored;
        };
        // A comma decimal is taken only under German. 1e16 and 1000000000000001 are past the 1e15
        // limit in both locales, while "1000000000000000,5" is out of range under German but no
        // number at all under C.
        const Case cases[] = {
            { TFormEditExp::etForeign, "0,95", "", "'0,95' is not a valid number", 0.95 },
            { TFormEditExp::etForeign, "0.95", "", "", 0.95 },
            { TFormEditExp::etForeign, "1e16", "The number 1e16 is out of range.", "The number 1e16 is out of range.",
                0 },
            { TFormEditExp::etForeign, "-1e16", "The number -1e16 is out of range.",
                "The number -1e16 is out of range.", 0 },
            { TFormEditExp::etForeign, "1000000000000000,5", "The number 1000000000000000,5 is out of range.",
                "'1000000000000000,5' is not a valid number", 0 },
            { TFormEditExp::etDriving, "1000000000000001", "The number 1000000000000001 is out of range.",
                "The number 1000000000000001 is out of range.", 0 },
            { TFormEditExp::etDriving, "12,5", "", "'12,5' is not a valid number", 12.5 },
            { TFormEditExp::etDriving, "abc", "'abc' is not a valid number", "'abc' is not a valid number", 0 },
        };
        // Table, outbox, messages and dialog are reset for each case, so counts from earlier cases
        // do not add up.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Typed);
            demo.DM().Db().exec(QStringLiteral("DELETE FROM Expense"));
            outbox.Sent.clear();
            demo.Prompt.Messages.clear();
            Create();
            edit->New();
            ChooseType(c.Typ);
            TypeText(QStringLiteral("Trip"));
            ChooseCost("Products/Product Alpha");
            ChoosePerson("Ivo Brandel");
            // One currency unit per distance unit or per foreign unit: the
            // amount equals the number, the smallest that shows the fault.
            Type(c.Typ == TFormEditExp::etDriving ? "EditTravelAmount" : "EditForeignAmount", QStringLiteral("1"));
            // The number goes into the distance for driving and into the exchange rate for
            // foreign, the field stored as Param3.
            Type(c.Typ == TFormEditExp::etDriving ? "EditDist" : "EditExchange", QString::fromLatin1(c.Typed));
            // Ok must be enabled, so any refusal comes from the check on the click.
            ASSERT_TRUE(Ok()->isEnabled());
            QTest::mouseClick(Ok(), Qt::LeftButton);
            const QString refusal = QString::fromUtf8(German() ? c.German : c.C);
            // Stored: no message, one row with the intended Param3, one expense command, and no
            // range error in any sent payload.
            if (refusal.isEmpty()) {
                EXPECT_TRUE(demo.Prompt.Messages.isEmpty())
                    << demo.Prompt.Messages.join(QLatin1Char('|')).toStdString();
                ASSERT_EQ(Stored().size(), 1u);
                EXPECT_EQ(Stored().front().Param3, c.Stored);
                ASSERT_EQ(ExpenseCommands(), 1);
                for (const TSyncPayload& p : outbox.Sent)
                    EXPECT_EQ(PayloadRangeError(p), QString());
                continue;
            }
            // Refused: the dialog stays open and nothing is stored or sent, with exactly one
            // message.
            EXPECT_TRUE(edit->isVisible());
            EXPECT_TRUE(Stored().empty());
            EXPECT_EQ(ExpenseCommands(), 0);
            ASSERT_EQ(demo.Prompt.Messages.size(), 1);
            const QString shown = demo.Prompt.Messages.first();
            EXPECT_TRUE(shown.startsWith(refusal)) << shown.toStdString();
            // Out-of-range messages must also end with the sentence that gives the range.
            if (shown.contains(QLatin1String("out of range"))) {
                EXPECT_TRUE(shown.endsWith(range)) << shown.toStdString();
            }
            // The field refused is the one to correct.
            EXPECT_EQ(QApplication::focusWidget(), E(c.Typ == TFormEditExp::etDriving ? "EditDist" : "EditExchange"));
            // The dialog is closed before the next case.
            edit->reject();
        }
    }

    INSTANTIATE_TEST_SUITE_P(
        Locales, FormEditExpNumbersTest, ::testing::ValuesIn(test::kUserLocales), test::UserLocaleName);

} // namespace
} // namespace hl::test
