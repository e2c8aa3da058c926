// What an import counts, and the numbers it stores: only entries added count
// as imported, and no line stores a number that another installation would
// refuse to take.
#include "core/syncpayload.h"
#include "import_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace hl::test {
namespace {

    // A file imported again adds only what is new: an expense it holds
    // alike is left as it is (nothing audited or sent), one it holds changed
    // replaces the stored one, and the summary counts the entries added.
    TEST_F(ImportTest, AReimportCountsOnlyTheEntriesAdded)
    {
        ASSERT_EQ(Import(QStringLiteral("d.csv"),
                      "1/5/25,8:00,9:00,,a,Anna Berg,Alpha\n"
                      "1/5/25,9:00,10:00,,b,Anna Berg,Alpha\n"
                      "EXP,1/6/25,Taxi,Anna Berg,Alpha,1,12.50,0,,0,\n"
                      "EXP3,1/6/25,Hotel,Anna Berg,Alpha,2,95.00,0,100.00,0.95,EUR\n"),
            TImportResult::Done);
        ASSERT_EQ(Rows(), 4);
        EXPECT_EQ(log.last(), QStringLiteral("4 entries imported"));
        log.clear();
        outbox.Sent.clear();
        const int audited = static_cast<int>(audit.Records.size());

        ASSERT_EQ(Import(QStringLiteral("d.csv"),
                      "1/5/25,8:00,9:00,,a,Anna Berg,Alpha\n"
                      "1/5/25,9:00,10:30,,b,Anna Berg,Alpha\n"
                      "EXP,1/6/25,Taxi,Anna Berg,Alpha,1,12.50,0,,0,\n"
                      "EXP3,1/6/25,Hotel,Anna Berg,Alpha,2,96.00,0,100.00,0.96,EUR\n"
                      "EXP,1/6/25,Bus,Anna Berg,Alpha,3,2.40,0,,0,\n"),
            TImportResult::Done);
        EXPECT_EQ(Rows(), 5);
        EXPECT_EQ(Int(QStringLiteral("SELECT Amount FROM Expense WHERE BelegNo = 2")), 9600);
        EXPECT_EQ(Int(QStringLiteral("SELECT EndTime FROM Journal WHERE StartTime = 90000")), 105000);
        EXPECT_EQ(log.mid(log.size() - 3),
            (QStringList { QStringLiteral("2 entries replaced"), QStringLiteral("2 entries were there already"),
                QStringLiteral("1 entry imported") }));
        // Of the expenses, the one replaced and the one added.
        int expenses = 0;
        for (const TSyncPayload& p : outbox.Sent)
            expenses += p.SyncOp == soInsertOrUpdateExpense;
        EXPECT_EQ(expenses, 2);
        EXPECT_EQ(std::count_if(audit.Records.begin() + audited, audit.Records.end(),
                      [](const auto& a) { return a.Msg.startsWith(QLatin1String("Expense entry for Anna Berg")); }),
            2);
    }

    // Every number of a line is stored as it is sent and as every
    // installation takes it, or the run stops at the line and says why.
    TEST_F(ImportTest, ANumberNoInstallationTakesStopsTheRunAtItsLine)
    {
        struct Case {
            const char* Locale;
            const char* Fields; // of an expense line after its date, text, person and cost centre
            const char* Refusal; // the start of the message; empty: the expense is stored
            double Param3 = 0; // as stored
        };
        const Case cases[] = {
            { "en_US", "1,10.00,0,10.00,1e15,EUR", "", 1e15 },
            { "en_US", "1,10.00,0,10.00,-1000000000000000,EUR", "", -1e15 },
            { "en_US", "1,10.00,0,10.00,1000000000000001,EUR",
                "The number 1000000000000001 is out of range. The numbers run from -1,000,000,000,000,000 to "
                "1,000,000,000,000,000. Line: 1" },
            { "en_US", "1,10.00,0,10.00,1e16,km", "The number 1e16 is out of range." },
            { "en_US", "1,10.00,0,10.00,-1e300,km", "The number -1e300 is out of range." },
            { "en_US", "1,10.00,0,10.00,1e999,km", "'1e999' is not a valid floating point value Line: 1" },
            { "en_US", "1,21474836.48,0,,0,", "The amount 21474836.48 is too large." },
            { "en_US", "1,10.00,0,-21474836.49,0,", "The amount -21474836.49 is too large." },
            { "en_US", "1,10.00,2147483648,,0,", "'2147483648' is not a valid integer value Line: 1" },
            { "en_US", "-2147483649,10.00,0,,0,", "'-2147483649' is not a valid integer value Line: 1" },
            { "de_DE", "1\t10,00\t0\t10,00\t1,5\tEUR", "", 1.5 },
            { "de_DE", "1\t10,00\t0\t10,00\t1000000000000000,5\tEUR",
                "The number 1000000000000000,5 is out of range. The numbers run from -1.000.000.000.000.000 to "
                "1.000.000.000.000.000. Line: 1" },
            { "de_DE", "1\t21.474.836,48\t0\t\t0\t", "The amount 21.474.836,48 is too large." },
        };
        const QLocale saved;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Fields);
            const QLocale locale(QString::fromLatin1(c.Locale));
            // Amounts and the messages follow the program's locale, as in the editors.
            QLocale::setDefault(locale);
            const bool german = locale.language() == QLocale::German;
            db.execScript(QStringLiteral("DELETE FROM Expense;"));
            outbox.Sent.clear();
            prompt.Messages.clear();
            const QByteArray line = german ? QByteArray("EXP3\t06.01.25\tT\tAnna Berg\tAlpha\t") + c.Fields
                                           : QByteArray("EXP3,1/6/25,T,Anna Berg,Alpha,") + c.Fields;
            const TImportResult result
                = Import(german ? QStringLiteral("d.txt") : QStringLiteral("d.csv"), line + "\n", locale);
            if (*c.Refusal != 0) {
                EXPECT_EQ(result, TImportResult::Stopped);
                EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM Expense")), 0);
                ASSERT_EQ(prompt.Messages.size(), 1);
                EXPECT_TRUE(prompt.Messages.first().startsWith(QString::fromUtf8(c.Refusal)))
                    << prompt.Messages.first().toStdString();
                continue;
            }
            EXPECT_EQ(result, TImportResult::Done);
            EXPECT_TRUE(prompt.Messages.isEmpty()) << prompt.Messages.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM Expense")), 1);
            EXPECT_EQ(Real(QStringLiteral("SELECT Param3 FROM Expense")), c.Param3);
            ASSERT_EQ(outbox.Sent.size(), 1);
            EXPECT_EQ(PayloadRangeError(outbox.Sent.first()), QString());
        }
        QLocale::setDefault(saved);
    }

} // namespace
} // namespace hl::test
