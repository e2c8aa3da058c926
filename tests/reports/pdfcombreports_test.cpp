// The combined and expenses reports of a fixture database, written to PDF
// and read back with poppler; the report source's expense and person reads.

#include "pdffixture.h"

#include "repfixtures.h"

#include "core/costtree.h"
#include "core/db.h"
#include "core/settings.h"
#include "platform/inifile.h"
#include "reports/dbreportsource.h"
#include "reports/repcomb.h"
#include "reports/repexpens.h"
#include "reports/reportsettingssection.h"
#include "support/fakes.h"
#include "support/tempdb.h"

#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    // Day number of the given day of March 2026.
    int Day(int d) { return DateToDayNo(QDate(2026, 3, d)); }

    class PdfCombReports : public TPdfReportTest {
    protected:
        void SetUp() override
        {
            // The function passed to SetUpWith returns 8*H for every day.
            SetUpWith([](TDateTime) { return 8 * H; });
            Add(Day(2), 8 * H, 10 * H, 1, 1, QStringLiteral("abc design"), 1);
            Add(Day(2), 13 * H, 14 * H, 2, 2, QStringLiteral("review"), 2);
            // This row's category is NULL and the next row's is -1. The reports must treat both as
            // having no category.
            Add(Day(3), 9 * H, 12 * H, 1, 3, QStringLiteral("post office"), QVariant());
            Add(Day(4), 9 * H, 11 * H, 2, 1, QStringLiteral("phone call"), -1);
            // Person 3's entry stays out of every report and out of the all-persons journal read.
            Add(Day(5), 9 * H, 10 * H, 3, 1, QStringLiteral("person gone"), 1);
        }

        // Amount is in hundredths, so 2350 prints as 23.50. A null belegNo stores NULL as the
        // reference.
        void AddExpense(int day, int pers, int cost, const QVariant& belegNo, const QString& text, int amount)
        {
            db.exec(QStringLiteral("INSERT INTO Expense(ActDate, PersId, CostId, BelegNo, Text, Typ, Amount, Param1, "
                                   "Param2, Param3, Param4) VALUES (?, ?, ?, ?, ?, 0, ?, 0, 0, 0, '')"),
                { day, pers, cost, belegNo, text, amount });
        }

        // Prepares the report, writes it into the fixture's directory and checks both steps. The
        // path is returned even when writing fails.
        QString Write(TFormRepBasis& rep, const QString& name)
        {
            const auto doc = rep.Prepare();
            const QString file = dir() + QLatin1Char('/') + name;
            EXPECT_TRUE(doc && doc->WritePdf(file));
            return file;
        }
    };

    // Each case sets one filter, prints the report to PDF, and checks which texts poppler reads
    // back.
    TEST_F(PdfCombReports, CombinedReportFilters)
    {
        // The frame's category list: Development, Meeting, "without Category".
        const TCatList catList { -1, 0, 1 };
        struct TCase {
            const char* Name;
            int Pers, Cost, Group;
            QString Text;
            std::vector<bool> Ticks;
            QStringList Shown, Hidden;
        } cases[] = {
            { "all", -1, -1, -1, QString(), { true, true, true },
                { QStringLiteral("Personnel"), QStringLiteral("Cost Center"), QStringLiteral("abc design"),
                    QStringLiteral("post office"), QStringLiteral("phone call"), QStringLiteral("MTG : 1:00") },
                { QStringLiteral("person gone"), QStringLiteral("filter") } },
            { "one person", 1, -1, -1, QString(), { true, true, true },
                { QStringLiteral("Personnel: Anna Adler"), QStringLiteral("Cost Center"),
                    QStringLiteral("post office") },
                { QStringLiteral("Personnel "), QStringLiteral("Bert"), QStringLiteral("phone call") } },
            { "one cost centre", -1, 1, -1, QString(), { true, true, true },
                { QStringLiteral("Cost center: Projects/Web/Alpha"), QStringLiteral("Personnel"),
                    QStringLiteral("phone call") },
                { QStringLiteral("Cost Center "), QStringLiteral("review"), QStringLiteral("post office") } },
            { "only without category", -1, -1, -1, QString(), { false, false, true },
                { QStringLiteral("post office"), QStringLiteral("phone call") },
                { QStringLiteral("abc design"), QStringLiteral("review"), QStringLiteral("DEV :") } },
            { "text", -1, -1, -1, QStringLiteral("abc"), { true, true, true },
                { QStringLiteral("Text filter: \"ABC\""), QStringLiteral("abc design") },
                { QStringLiteral("review"), QStringLiteral("post office") } },
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            TFormRepComb rep({ *source, prompt, settings, clock });
            rep.SetLogo(settings.TextLines, settings.DTPrint, settings.TimePrint);
            rep.SetDates(true, Day(2), Day(13));
            rep.SetFilter(c.Pers, c.Cost, c.Group, c.Text, catList, c.Ticks, true, true, false);
            // Every case writes to the same file name, so each case overwrites the previous one.
            const QString file = Write(rep, QStringLiteral("comb.pdf"));
            const QString info = RunPoppler(QStringLiteral("pdfinfo"), { file });
            EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral(R"(Title:\s+Combined Report)"))));
            // Every case must fit on one page.
            EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral(R"(Pages:\s+1\b)"))));
            const QString text = PdfLayout(file);
            EXPECT_TRUE(text.contains(QStringLiteral("Report from 3/2/26 to 3/13/26"))) << text.toStdString();
            for (const QString& s : c.Shown)
                EXPECT_TRUE(text.contains(s)) << s.toStdString() << "\n" << text.toStdString();
            for (const QString& s : c.Hidden)
                EXPECT_FALSE(text.contains(s)) << s.toStdString() << "\n" << text.toStdString();
        }
        EXPECT_TRUE(prompt.Messages.isEmpty());
    }

    TEST_F(PdfCombReports, EntriesWithoutCategoryLeaveTheCellEmpty)
    {
        TFormRepComb rep({ *source, prompt, settings, clock });
        rep.SetLogo(1, true, true);
        // The period 3 to 4 March selects only the two uncategorised rows, 3:00 + 2:00 = 5:00.
        rep.SetDates(true, Day(3), Day(4));
        rep.SetFilter(-1, -1, -1, QString(), { -1, 0, 1 }, { true, true, true }, true, false, false);
        const QString text = PdfLayout(Write(rep, QStringLiteral("dash.pdf")));
        // NULL and the store's -1 alike: no "-" between the remark and the time.
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral(R"(post office\s+3:00)")))) << text.toStdString();
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral(R"(phone call\s+2:00)"))));
        // No lone dash may stand before a time anywhere in the text.
        EXPECT_FALSE(text.contains(QRegularExpression(QStringLiteral(R"(\s-\s+[0-9]+:[0-9]{2})"))));
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral(R"(Total\s+5:00)"))));
    }

    TEST_F(PdfCombReports, ExpensesReportReferenceColumnAndCurrencyTotal)
    {
        AddExpense(Day(2), 1, 1, 41, QStringLiteral("taxi"), 2350);
        AddExpense(Day(3), 2, 2, QVariant(), QStringLiteral("paper"), 1200);
        AddExpense(Day(3), 1, 3, 42, QStringLiteral("hotel"), 9900);
        // The reference column is printed only when UseExpRefNo is on.
        for (const bool refNo : { false, true }) {
            SCOPED_TRACE(refNo);
            settings.UseExpRefNo = refNo;
            TFormRepExpens rep({ *source, prompt, settings, clock });
            rep.SetLogo(settings.TextLines, settings.DTPrint, settings.TimePrint);
            rep.SetDates(true, Day(2), Day(13));
            rep.SetFilter(-1, -1, -1, false);
            const QString file = Write(rep, QStringLiteral("exp.pdf"));
            const QString info = RunPoppler(QStringLiteral("pdfinfo"), { file });
            EXPECT_TRUE(info.contains(QRegularExpression(QStringLiteral(R"(Title:\s+Expenses Report)"))));
            const QString text = PdfLayout(file);
            EXPECT_TRUE(text.contains(QStringLiteral("Expenses Report from 3/2/26 to 3/13/26"))) << text.toStdString();
            EXPECT_EQ(text.contains(QStringLiteral("Ref.")), refNo) << text.toStdString();
            // With the column on, the taxi row shows its reference 41 between the date and the
            // cost centre.
            EXPECT_EQ(text.contains(QRegularExpression(QStringLiteral(R"(3/2/26\s+41\s+Alpha)"))), refNo);
            EXPECT_TRUE(text.contains(QStringLiteral("Total    3 Expense Entries")));
            // 2350 + 1200 + 9900 = 13450 hundredths, which prints as 134.50 with the US locale's
            // dollar sign at the end of the line.
            EXPECT_TRUE(text.contains(
                QRegularExpression(QStringLiteral(R"(134\.50 \$\s*$)"), QRegularExpression::MultilineOption)))
                << text.toStdString();
        }
    }

    // The total carries the locale's currency when it has one, and otherwise the stored
    // MainCurrency. The two expenses give 2350 + 9900 = 122.50.
    TEST_F(PdfCombReports, ExpensesTotalShowsTheLocalesOrTheStoredCurrency)
    {
        AddExpense(Day(2), 1, 1, 41, QStringLiteral("taxi"), 2350);
        AddExpense(Day(3), 1, 3, 42, QStringLiteral("hotel"), 9900);
        struct TCase {
            const char* Name;
            QLocale Locale;
            const char* Stored;
            const char* Total; // the end of the total line
        };
        const TCase cases[] = {
            { "C locale, stored currency", QLocale::c(), "SEK", R"(122\.50 SEK)" },
            // Without a currency the amount stands alone, no blank after it.
            { "C locale, none stored", QLocale::c(), "", R"(122\.50)" },
            { "locale with a currency", QLocale(QStringLiteral("de_CH")), "SEK", R"(122\.50 CHF)" },
        };
        // Holds the default locale so it can be restored after the loop.
        const QLocale saved;
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            QLocale::setDefault(c.Locale);
            QTemporaryDir iniDir;
            TIniFile ini(iniDir.filePath(QStringLiteral("Horalog.ini")));
            TMemControlStore store;
            // The currency is written to the store before the program settings load from it.
            store.WriteControlString(
                QStringLiteral("Expenses"), QStringLiteral("MainCurrency"), QString::fromLatin1(c.Stored), csAll);
            TProgramSettings program(store, ini);
            TReportSettingsSection section({ settings, program, store, audit });
            program.LoadIni();
            TFormRepExpens rep({ *source, prompt, settings, clock });
            rep.SetLogo(settings.TextLines, settings.DTPrint, settings.TimePrint);
            // Undated, so the period comes from the expense entries themselves.
            rep.SetDates(false, Day(2), Day(13));
            rep.SetFilter(-1, -1, -1, false);
            const QString text = PdfLayout(Write(rep, QStringLiteral("currency.pdf")));
            EXPECT_TRUE(text.contains(QRegularExpression(
                QStringLiteral(R"(Expense Entries\s+)") + QString::fromLatin1(c.Total) + QStringLiteral(R"(\s*$)"),
                QRegularExpression::MultilineOption)))
                << text.toStdString();
        }
        QLocale::setDefault(saved);
    }

    TEST_F(PdfCombReports, SourceReadsExpensesAndMasterTexts)
    {
        AddExpense(Day(3), 2, 2, 7, QStringLiteral("b"), 100);
        AddExpense(Day(3), 1, 2, QVariant(), QStringLiteral("a"), 200);
        AddExpense(Day(2), 1, 1, 9, QStringLiteral("first"), 300);
        AddExpense(Day(20), 1, 1, 10, QStringLiteral("later"), 400);
        AddExpense(Day(3), 9, 1, 11, QStringLiteral("person gone"), 500);
        // Rows are read for all persons in the period. Day 20 and person 9 stay out, and the rows
        // come sorted by date, with "a" ahead of "b" on 3 March even though "b" was inserted
        // first.
        const auto all = source->ExpenseRows(-1, true, Day(2), Day(13));
        QStringList texts;
        for (const auto& r : all)
            texts << r.Text;
        EXPECT_EQ(texts, QStringList({ QStringLiteral("first"), QStringLiteral("a"), QStringLiteral("b") }));
        EXPECT_EQ(all[1].BelegNo, -1); // NULL reads as none
        EXPECT_EQ(all[2].Amount, 100);
        // Person 1 without a period: "first", "a" and "later".
        EXPECT_EQ(source->ExpenseRows(1, false, 0, 0).size(), 3u);
        // Person 2 has no expense on 2 March.
        EXPECT_EQ(source->ExpenseRows(2, true, Day(2), Day(2)).size(), 0u);

        // Bert's two rows come back, and the second one, "phone call", keeps the stored -1 as its
        // category.
        const auto journal = source->JournalRowsOf(2, true, Day(2), Day(13));
        ASSERT_EQ(journal.size(), 2u);
        EXPECT_EQ(journal[1].CatId, -1);
        // Five rows are stored, but person 3's row is not read.
        EXPECT_EQ(source->JournalRowsOf(-1, false, 0, 0).size(), 4u); // not the entry of a person gone

        EXPECT_EQ(source->GetWorkName(2, true), QStringLiteral("MTG"));
        EXPECT_EQ(source->GetWorkName(2, false), QStringLiteral("Meeting"));
        // An unknown category id reads as "-".
        EXPECT_EQ(source->GetWorkName(5, true), QStringLiteral("-"));
        EXPECT_EQ(source->GetGroupPath(2), QStringLiteral("Projects/Web"));
    }

    // With nothing stored, reference numbers are off and calculation is on. Global entries for
    // both switches take effect on the next Load.
    TEST(ReportSettingsExpenses, ReferenceNumbersAndCalculationFollowTheExpenseOptions)
    {
        TMemControlStore store;
        TRecordingAudit audit;
        TReportSettings l;
        l.Load(store, audit);
        EXPECT_FALSE(l.UseExpRefNo);
        EXPECT_TRUE(l.UseExpCalc);
        store.WriteControlBool(QStringLiteral("Expenses"), QStringLiteral("UseExpRefNo"), true, csGlobal);
        store.WriteControlBool(QStringLiteral("Expenses"), QStringLiteral("UseExpCalc"), false, csGlobal);
        l.Load(store, audit);
        EXPECT_TRUE(l.UseExpRefNo);
        EXPECT_FALSE(l.UseExpCalc);
    }

} // namespace
} // namespace hl::test
