// The combined and expenses reports on in-memory tables: row filter, filter
// lines, titles, column layout, category totals, counts and totals.

#include "repfixtures.h"

#include "reports/repcomb.h"
#include "reports/repexpens.h"
#include "support/fakes.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    // One hour in the journal's time unit: 8 * H prints as 8:00, and the four rows inside the
    // period add up to 2 + 1 + 3 + 0.5 hours, which is 65000 and prints as 6:30.
    constexpr int H = 10000;

    // Day number of the given day in March 2026. The tests' period runs from Day(2) to Day(13),
    // both ends included, so the row on Day(20) falls outside it.
    int Day(int d) { return DateToDayNo(QDate(2026, 3, d)); }

    // Each test starts from SetUp's tables. Prepare builds a new report on every call, so settings
    // changed before a call take effect in that report.
    class CombinedReport : public ::testing::Test {
    protected:
        void SetUp() override
        {
            src.PersonRows = { { 1, QStringLiteral("Anna"), QStringLiteral("Adler") },
                { 2, QStringLiteral("Bert"), QStringLiteral("Brandt") } };
            // Each cost centre carries its group and each group its parent: Alpha sits in Web,
            // which sits in Projects, so Alpha's full path is Projects/Web/Alpha. Beta sits
            // directly in Projects and Office in Admin.
            src.CostRows = { { 1, QStringLiteral("Alpha"), 2, 0 }, { 2, QStringLiteral("Beta"), 1, 0 },
                { 3, QStringLiteral("Office"), 3, 0 } };
            src.Groups = { { 1, { QStringLiteral("Projects"), 0 } }, { 2, { QStringLiteral("Web"), 1 } },
                { 3, { QStringLiteral("Admin"), 0 } } };
            src.CatRows = { { 1, QStringLiteral("Development"), QStringLiteral("DEV") },
                { 2, QStringLiteral("Meeting"), QStringLiteral("MTG") } };
            // One row for each case the filters tell apart: Anna with DEV, Bert with MTG, Anna
            // without category (-1), Bert with category 7, which no category row has, and one row
            // after the period.
            src.Journal = {
                { Day(2), 8 * H, 10 * H, 1, 1, 2 * H, QStringLiteral("abc design"), 1 },
                { Day(2), 13 * H, 14 * H, 2, 2, 1 * H, QStringLiteral("review xAbCx"), 2 },
                { Day(3), 9 * H, 12 * H, 1, 3, 3 * H, QStringLiteral("post"), -1 },
                { Day(4), 8 * H, 8 * H + 5000, 2, 1, 5000, QStringLiteral("call"), 7 }, // category gone
                { Day(20), 8 * H, 9 * H, 1, 1, 1 * H, QStringLiteral("after the period"), 1 },
            };
            settings.ApplyLayout();
        }

        // The frame's list: DEV, MTG, "without Category".
        void Filter(int pers, int cost, int group, const QString& text = QString(), std::vector<bool> ticks = {},
            bool useCat = false)
        {
            // An empty tick list ticks every entry. When useCat is false the ticks make no
            // difference, as the case "categories unused ignore ticks" shows.
            if (ticks.empty())
                ticks = { true, true, true };
            // SetFilter reads the journal itself, so SetDates must come before it. A test that
            // changes the dates calls Filter again to reload the rows.
            rep->SetFilter(pers, cost, group, text, TCatList { -1, 0, 1 }, ticks, useCat, false, false);
        }

        TReportDocumentPtr Prepare(int pers = -1, int cost = -1, int group = -1, const QString& text = QString(),
            std::vector<bool> ticks = {}, bool useCat = false)
        {
            // Replaces the report held in rep, so members such as Summe and Columns() always
            // belong to the latest Prepare.
            rep = std::make_unique<TFormRepComb>(TReportContext { src, prompt, settings, clock });
            rep->SetLogo(settings.TextLines, settings.DTPrint, settings.TimePrint);
            rep->SetDates(true, Day(2), Day(13));
            Filter(pers, cost, group, text, std::move(ticks), useCat);
            return rep->Prepare();
        }

        TMemReportSource src;
        TReportSettings settings;
        TFixedClock clock;
        TScriptedPrompt prompt;
        std::unique_ptr<TFormRepComb> rep;
    };

    TEST_F(CombinedReport, AllWithoutFiltersListsThePeriodInDateAndStartOrder)
    {
        const auto doc = Prepare();
        ASSERT_TRUE(doc);
        const QStringList texts = AllTexts(*doc);
        EXPECT_TRUE(texts.contains(QStringLiteral("Report from 3/2/26 to 3/13/26")));
        EXPECT_TRUE(texts.contains(QStringLiteral("Combined Report")));
        // Keeps only the texts that equal one of the five remarks, in drawing order. The
        // comparison therefore checks both which rows are listed and their order: by date, then by
        // start time.
        const QStringList remarks
            = texts.filter(QRegularExpression(QStringLiteral("^(abc design|review xAbCx|post|call|"
                                                             "after the period)$")));
        EXPECT_EQ(remarks,
            QStringList({ QStringLiteral("abc design"), QStringLiteral("review xAbCx"), QStringLiteral("post"),
                QStringLiteral("call") }));
        // Summe in time units: 20000 + 10000 + 30000 + 5000 = 65000. The row on Day(20) adds
        // nothing.
        EXPECT_EQ(rep->Summe, 65000);
        EXPECT_TRUE(texts.contains(QStringLiteral("6:30")));
        // With no filter set there are no filter lines. Without useCat the "Cat." column header is
        // not drawn.
        EXPECT_TRUE(rep->FilterLines().isEmpty());
        EXPECT_FALSE(texts.contains(QStringLiteral("Cat.")));

        // Undated: once Filter reloads the rows, the row after the period is listed and the title
        // loses its "from ... to" part.
        rep->SetDates(false, 0, 0);
        Filter(-1, -1, -1);
        EXPECT_TRUE(AllTexts(*rep->Prepare()).contains(QStringLiteral("after the period")));
        EXPECT_EQ(rep->TitleStr, QStringLiteral("Report"));
    }

    TEST_F(CombinedReport, RowFilterAndFilterLines)
    {
        // Remarks lists the rows expected in journal order. Lines lists FilterLines in the
        // expected order.
        struct TCase {
            const char* Name;
            int Pers, Cost, Group;
            QString Text;
            std::vector<bool> Ticks;
            bool UseCat;
            QStringList Remarks;
            QStringList Lines;
        } cases[] = {
            { "text ignores case", -1, -1, -1, QStringLiteral("abc"), {}, false,
                { QStringLiteral("abc design"), QStringLiteral("review xAbCx") },
                { QStringLiteral("Text filter: \"ABC\"") } },
            { "one person", 2, -1, -1, QString(), {}, false, { QStringLiteral("review xAbCx"), QStringLiteral("call") },
                { QStringLiteral("Personnel: Bert Brandt") } },
            { "one cost centre", -1, 1, -1, QString(), {}, false,
                { QStringLiteral("abc design"), QStringLiteral("call") },
                { QStringLiteral("Cost center: Projects/Web/Alpha") } },
            { "folder at any depth", -1, 1, 1, QString(), {}, false,
                { QStringLiteral("abc design"), QStringLiteral("review xAbCx"), QStringLiteral("call") },
                { QStringLiteral("Cost center group: Projects") } },
            { "only without category", -1, -1, -1, QString(), { false, false, true }, true,
                { QStringLiteral("post"), QStringLiteral("call") }, {} },
            { "without category unticked", -1, -1, -1, QString(), { true, true, false }, true,
                { QStringLiteral("abc design"), QStringLiteral("review xAbCx") }, {} },
            { "categories unused ignore ticks", -1, -1, -1, QString(), { false, false, false }, false,
                { QStringLiteral("abc design"), QStringLiteral("review xAbCx"), QStringLiteral("post"),
                    QStringLiteral("call") },
                {} },
            { "all filters", 1, 1, 1, QStringLiteral("DESIGN"), { true, false, false }, true,
                { QStringLiteral("abc design") },
                { QStringLiteral("Cost center group: Projects"), QStringLiteral("Personnel: Anna Adler"),
                    QStringLiteral("Text filter: \"DESIGN\"") } },
        };
        // Traced on SetUp's rows: "abc" matches "abc design" and, ignoring case, "review xAbCx",
        // and its filter line shows the text upper-cased. Cost centre 1 keeps both Alpha rows.
        // Group 1 keeps Projects at any depth (Alpha through Web, Beta directly) and prints only
        // the group line. The rows without category are the one with -1 and the one whose category
        // 7 does not exist.
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            const auto doc = Prepare(c.Pers, c.Cost, c.Group, c.Text, c.Ticks, c.UseCat);
            ASSERT_TRUE(doc);
            const QStringList texts = AllTexts(*doc);
            QStringList remarks;
            // Walks src.Journal rather than the document, so a remark drawn twice still counts
            // once. The list follows the journal's order, which is already date and start order.
            for (const TRepJournalRow& r : src.Journal)
                if (texts.contains(r.Text))
                    remarks << r.Text;
            EXPECT_EQ(remarks, c.Remarks);
            EXPECT_EQ(rep->FilterLines(), c.Lines);
            // Each expected filter line must also be drawn in the document, not only returned by
            // FilterLines.
            for (const QString& line : c.Lines)
                EXPECT_TRUE(texts.contains(line)) << line.toStdString();
        }
    }

    TEST_F(CombinedReport, ColumnsHideForOnePersonOrOneCostCentre)
    {
        struct TCase {
            int Pers, Cost, Group;
            bool Personnel, CostCenter;
        } cases[] = { { -1, -1, -1, true, true }, { 1, -1, -1, false, true }, { -1, 2, -1, true, false },
            { -1, 2, 1, true, true }, { 1, 2, -1, false, false } };
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.Pers << "/" << c.Cost << "/" << c.Group);
            const QStringList texts = PageTexts(*Prepare(c.Pers, c.Cost, c.Group), 0);
            EXPECT_EQ(texts.contains(QStringLiteral("Personnel")), c.Personnel);
            EXPECT_EQ(texts.contains(QStringLiteral("Cost Center")), c.CostCenter);
            const auto& cols = rep->Columns();
            // A hidden column has zero width.
            EXPECT_EQ(cols.PersW > 0, c.Personnel);
            EXPECT_EQ(cols.CostW > 0, c.CostCenter);
            // The remark takes what the hidden columns leave.
            EXPECT_DOUBLE_EQ(cols.TextL, cols.PersL + cols.PersW + 1);
            EXPECT_GT(cols.TextW, 100);
        }
    }

    TEST_F(CombinedReport, WithoutTimesTheCostCentreFollowsTheDate)
    {
        settings.TimePrint = false;
        const QStringList texts = PageTexts(*Prepare(), 0);
        EXPECT_FALSE(texts.contains(QStringLiteral("From")));
        EXPECT_FALSE(texts.contains(QStringLiteral("8:00 AM")));
        // Without times the cost centre starts at DateW + 2 and no "From" header or start time is
        // drawn.
        EXPECT_DOUBLE_EQ(rep->Columns().CostL, rep->Columns().DateW + 2);
        settings.TimePrint = true;
        EXPECT_TRUE(PageTexts(*Prepare(), 0).contains(QStringLiteral("From")));
        // With times the start column follows the date at DateW + 1 and the end column begins 46
        // units later, at DateW + 47.
        EXPECT_DOUBLE_EQ(rep->Columns().StartL, rep->Columns().DateW + 1);
        EXPECT_DOUBLE_EQ(rep->Columns().EndL, rep->Columns().DateW + 47);
    }

    TEST_F(CombinedReport, CategoryColumnAndTotalsBySumCat)
    {
        struct TCase {
            int SumCat;
            QStringList Expected;
        } cases[] = {
            { 0, {} },
            { 1, { QStringLiteral("DEV : 2:00   MTG : 1:00") } },
            { 2, { QStringLiteral("Development : 2:00   Meeting : 1:00") } },
            { 3, { QStringLiteral("DEV ( Development ) : 2:00"), QStringLiteral("MTG ( Meeting ) : 1:00") } },
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.SumCat);
            settings.SumCat = c.SumCat;
            const auto doc = Prepare(-1, -1, -1, QString(), {}, true);
            const QStringList texts = AllTexts(*doc);
            for (const QString& e : c.Expected)
                EXPECT_TRUE(texts.contains(e)) << texts.join(QLatin1Char('|')).toStdString();
            // Only total lines contain " : ", so their count must equal the number of expected
            // lines.
            EXPECT_EQ(texts.filter(QStringLiteral(" : ")).size(), c.Expected.size());
            // DEV holds 2 hours and MTG 1 hour. The first entry stays 0 even though post (3:00)
            // and call (0:30) have no category.
            EXPECT_EQ(rep->CatSum, (std::vector<std::int64_t> { 0, 2 * H, 1 * H }));
            // The entry without category leaves its cell empty: its remark is
            // followed by its duration. The one whose category is gone shows "-".
            const qsizetype post = texts.indexOf(QStringLiteral("post"));
            ASSERT_GE(post, 0);
            EXPECT_EQ(texts.value(post + 1), QStringLiteral("3:00"));
            EXPECT_FALSE(texts.contains(QStringLiteral(" -")));
            // Exactly one cell shows "-", the call row, whose category 7 is missing from CatRows.
            EXPECT_EQ(texts.count(QStringLiteral("-")), 1);
            // The "Cat." header appears because useCat is true.
            EXPECT_TRUE(texts.contains(QStringLiteral("Cat.")));
        }
    }

    TEST_F(CombinedReport, AFailedReadShowsTheStatementAndKeepsTheRows)
    {
        // A successful read of Anna's rows comes first, so the report holds rows before the
        // failure.
        Prepare(1);
        src.FailJournal = true;
        // This SetFilter call does the read that throws. Empty category and tick lists are enough
        // here.
        rep->SetFilter(2, -1, -1, QString(), {}, {}, false, false, false);
        // One message: "Error in:", then the exception's text, then " :" and the statement that
        // was run.
        ASSERT_EQ(prompt.Messages.size(), 1);
        EXPECT_TRUE(
            prompt.Messages[0].startsWith(QStringLiteral("Error in:no such table: Journal :SELECT * FROM Journal")))
            << prompt.Messages[0].toStdString();
        // The statement carries the new person filter, not the earlier one.
        EXPECT_TRUE(prompt.Messages[0].contains(QStringLiteral("(Pers.PersID = 2)")));
        // The rows from the earlier read are kept and still printed.
        EXPECT_TRUE(AllTexts(*rep->Prepare()).contains(QStringLiteral("abc design")));
    }

    TEST_F(CombinedReport, CancelStopsThePreparation)
    {
        // Five hundred extra rows on the 5th make the preparation report progress many times
        // before it ends.
        for (int i = 0; i < 500; ++i)
            src.Journal.push_back({ Day(5), i * 100, i * 100 + 50, 1, 1, 50, QStringLiteral("r"), -1 });
        rep = std::make_unique<TFormRepComb>(TReportContext { src, prompt, settings, clock });
        rep->SetLogo(1, true, true);
        rep->SetDates(true, Day(2), Day(13));
        Filter(-1, -1, -1);
        // The report is the connection's context object, so the slot is removed together with the
        // report. Cancel is called once progress reaches 50.
        QObject::connect(rep.get(), &TFormRepBasis::Progress, rep.get(), [this](int p) {
            if (p >= 50)
                rep->Cancel();
        });
        // A cancelled preparation returns no document.
        EXPECT_EQ(rep->Prepare(), nullptr);
    }

    TEST_F(CombinedReport, ListedRowsAlternateColoursAndDroppedRowsDoNotCount)
    {
        // The list background is stored as a BGR value and is converted to compare it with fill
        // colours.
        const QColor grey = BgrToColor(settings.ListBgndCol);
        struct TCase {
            QString Text;
            int GreyRows;
        } cases[] = { { QString(), 2 }, { QStringLiteral("a"), 1 }, { QStringLiteral("post"), 0 } };
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Text.toStdString());
            const auto doc = Prepare(-1, -1, -1, c.Text);
            int fills = 0;
            for (const TDrawCmd& cmd : doc->Pages[0])
                if (cmd.Kind == TDrawKind::Fill && cmd.Color == grey)
                    ++fills;
            EXPECT_EQ(fills, c.GreyRows);
        }
    }

    // Decimal hours are for durations: a start at 8:30 printed "8.50" would
    // read as ten to nine.
    TEST_F(CombinedReport, DecimalHoursLeaveTheTimesOfDayInHoursAndMinutes)
    {
        // Decimal hours both for printing and as the window's setting.
        settings.UseIndustrie4Prt = true;
        // Built by hand because the last SetFilter argument must be true here, and Filter always
        // passes false.
        rep = std::make_unique<TFormRepComb>(TReportContext { src, prompt, settings, clock });
        rep->SetLogo(settings.TextLines, settings.DTPrint, settings.TimePrint);
        rep->SetDates(true, Day(2), Day(13));
        rep->SetFilter(-1, -1, -1, QString(), TCatList { -1, 0, 1 }, { true, true, true }, false, false, true);
        const QStringList texts = AllTexts(*rep->Prepare());
        // 6.50 is the total of 6 hours 30 minutes; 0.50 is call's half hour.
        EXPECT_TRUE(texts.contains(QStringLiteral("6.50"))) << texts.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(texts.contains(QStringLiteral("0.50")));
        // 8:30 is the end of call (8 * H + 5000). Start and end times keep hours and minutes.
        for (const char* time : { "8:00", "8:30", "10:00", "13:00", "14:00" })
            EXPECT_TRUE(texts.contains(QString::fromLatin1(time))) << time;
        for (const char* decimal : { "8.00", "8.50", "10.00", "13.00", "14.00" })
            EXPECT_FALSE(texts.contains(QString::fromLatin1(decimal))) << decimal;
    }

    // ---------------------------------------------------------------------------

    class ExpensesReport : public CombinedReport {
    protected:
        void SetUp() override
        {
            // Keeps the journal tables and adds expenses. The totals below come from 23.50 + 12.00
            // + 99.00 = 134.50. The row on Day(25) is outside the period.
            CombinedReport::SetUp();
            src.Expenses = {
                { Day(2), 1, 1, 17, QStringLiteral("taxi"), 0, 2350, 0, 0, 0, QString() },
                { Day(3), 2, 2, -1, QStringLiteral("paper"), 1, 1200, 3, 400, 0, QString() },
                { Day(4), 1, 3, 18, QStringLiteral("hotel"), 3, 9900, 0, 12000, 0, QStringLiteral("CHF") },
                { Day(25), 1, 1, 19, QStringLiteral("later"), 0, 100, 0, 0, 0, QString() },
            };
        }

        TReportDocumentPtr PrepareExp(int pers = -1, int cost = -1, int group = -1)
        {
            exp = std::make_unique<TFormRepExpens>(TReportContext { src, prompt, settings, clock });
            exp->SetLogo(settings.TextLines, settings.DTPrint, settings.TimePrint);
            // SetDates again comes before SetFilter, which reads the expense rows.
            exp->SetDates(true, Day(2), Day(13));
            exp->SetFilter(pers, cost, group, false);
            return exp->Prepare();
        }

        // Amounts are padded on the left.
        static QStringList Trimmed(QStringList texts)
        {
            for (QString& t : texts)
                t = t.trimmed();
            // Returns a trimmed copy; the caller's list is unchanged.
            return texts;
        }

        std::unique_ptr<TFormRepExpens> exp;
    };

    TEST_F(ExpensesReport, CountTotalAndTitle)
    {
        struct TCase {
            bool Default;
            int Pers, Cost, Group;
            QString Title, Count, Total;
        } cases[] = {
            { true, -1, -1, -1, QStringLiteral("Expenses Report from 3/2/26 to 3/13/26"),
                QStringLiteral("Total    3 Expense Entries"), QStringLiteral("134.50 $") },
            { true, 1, -1, -1, QStringLiteral("Expenses Report from 3/2/26 to 3/13/26"),
                QStringLiteral("Total    2 Expense Entries"), QStringLiteral("122.50 $") },
            { true, -1, -1, 1, QStringLiteral("Expenses Report from 3/2/26 to 3/13/26"),
                QStringLiteral("Total    2 Expense Entries"), QStringLiteral("35.50 $") },
            { false, -1, 3, -1, QStringLiteral("Spesen from 3/2/26 to 3/13/26"), QStringLiteral("Belege: 1"),
                QStringLiteral("99.00 $") },
        };
        // Person 1 gives taxi + hotel = 122.50. Group 1 gives taxi (Alpha, through Web) + paper
        // (Beta) = 35.50. Cost centre 3 gives only hotel = 99.00. The custom title "Spesen" and
        // the count "Belege: 1" appear only when UseDefaultExpText is false.
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Count.toStdString());
            settings.UseDefaultExpText = c.Default;
            settings.ExpRepTitle = QStringLiteral("Spesen");
            settings.ExpRepSummation = QStringLiteral("Belege");
            const QStringList texts = Trimmed(AllTexts(*PrepareExp(c.Pers, c.Cost, c.Group)));
            EXPECT_EQ(exp->TitleStr, c.Title);
            EXPECT_TRUE(texts.contains(c.Count)) << texts.join(QLatin1Char('|')).toStdString();
            EXPECT_TRUE(texts.contains(c.Total));
            EXPECT_TRUE(texts.contains(QStringLiteral("Expenses Report"))); // the footer keeps the report's name
            EXPECT_FALSE(texts.contains(QStringLiteral("later")));
        }
    }

    TEST_F(ExpensesReport, AFailedReadShowsTheStatementAndKeepsTheRows)
    {
        // The first read succeeds with person 1's two expenses.
        PrepareExp(1);
        src.FailJournal = true;
        exp->SetFilter(-1, -1, -1, false);
        ASSERT_EQ(prompt.Messages.size(), 1);
        // With person -1 the statement has no person clause. The period bounds are filled in as
        // day numbers.
        EXPECT_EQ(prompt.Messages[0],
            QStringLiteral("Error in:no such table: Expense :SELECT * FROM Expense JOIN Pers ON (Pers.PersId = "
                           "Expense.PersId) JOIN Cost ON (Cost.CostId = Expense.CostId) WHERE (ActDate>=%1) AND "
                           "(ActDate<=%2) ORDER BY ActDate, PersId, CostId, BelegNo")
                .arg(Day(2))
                .arg(Day(13)));
        // The two rows from the earlier read remain.
        EXPECT_EQ(Trimmed(AllTexts(*exp->Prepare())).filter(QStringLiteral("Expense Entries")),
            QStringList({ QStringLiteral("Total    2 Expense Entries") }));
    }

    TEST_F(ExpensesReport, TheTotalEndsWithTheLocalesCurrency)
    {
        struct TCase {
            QLocale Locale;
            QString Total;
        } cases[] = { { QLocale(QLocale::English, QLocale::UnitedStates), QStringLiteral("134.50 $") },
            { QLocale(QLocale::German, QLocale::Germany), QStringLiteral("134,50 \u20AC") } };
        // Holds the default locale from before the loop. It is restored right after each
        // preparation, before any expectation runs, so later cases and tests see it again.
        const QLocale saved;
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Locale.name().toStdString());
            QLocale::setDefault(c.Locale);
            const QStringList texts = Trimmed(AllTexts(*PrepareExp()));
            QLocale::setDefault(saved);
            EXPECT_TRUE(texts.contains(c.Total)) << texts.join(QLatin1Char('|')).toStdString();
        }
    }

    TEST_F(ExpensesReport, ReferenceColumnAndCalculation)
    {
        struct TCase {
            bool RefNo, Calc;
            int Lines;
            bool Ref;
            QString Header;
            bool CalcShown;
        } cases[] = {
            { false, true, 1, false, QStringLiteral("Remark"), false },
            { true, false, 1, true, QStringLiteral("Remark"), false },
            { true, true, 2, true, QStringLiteral("Remark / Calculation"), true },
            { false, false, 2, false, QStringLiteral("Remark"), false },
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.RefNo << c.Calc << c.Lines);
            settings.UseExpRefNo = c.RefNo;
            settings.UseExpCalc = c.Calc;
            settings.TextLines = c.Lines;
            const QStringList texts = Trimmed(AllTexts(*PrepareExp()));
            EXPECT_EQ(texts.contains(QStringLiteral("Ref.")), c.Ref);
            EXPECT_EQ(texts.contains(QStringLiteral("17")), c.Ref);
            EXPECT_EQ(exp->Columns().RefW > 0, c.Ref);
            EXPECT_TRUE(texts.contains(c.Header));
            EXPECT_EQ(texts.contains(QStringLiteral("All including")), c.CalcShown);
            EXPECT_EQ(texts.contains(QStringLiteral("3 piece(s) at   4.00")), c.CalcShown)
                << texts.join(QLatin1Char('|')).toStdString();
            // Every printed expense counts, with or without reference numbers.
            EXPECT_EQ(exp->NumBeleg, 3);
        }
    }

} // namespace
} // namespace hl::test
