// The cost-centre and personnel reports on small fixtures.

#include "repfixtures.h"

#include "reports/repcostunit.h"
#include "reports/repperson.h"
#include "support/fakes.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    // Turns a calendar date into the day number that the journal rows, the period bounds and the
    // reports' StartDate and EndDate all use.
    int Day(int y, int m, int d) { return DateToDayNo(QDate(y, m, d)); }

    // Times of day and durations count H units per hour, so a fraction of H is a decimal fraction
    // of an hour: 3000 is 0.3 h, which prints as 18 minutes, and 5000 is half an hour.
    constexpr int H = 10000; // one hour

    // Each test gets a fresh in-memory source with a small cost tree, three persons and two
    // categories, and builds reports through Cost or Pers. The fields are the test's knobs and are
    // read when a report is built.
    class JournalReports : public ::testing::Test {
    protected:
        // Runs before every test, so each test starts from the same master data and may change
        // settings or useCat before its first Cost or Pers call.
        void SetUp() override
        {
            // Each group maps an id to a name and a parent id, where 0 is the top. Web sits under
            // Projects, which is why Alpha prints with the long path Projects/Web/Alpha.
            src.Groups = { { 1, { QStringLiteral("Projects"), 0 } }, { 2, { QStringLiteral("Web"), 1 } },
                { 3, { QStringLiteral("Admin"), 0 } } };
            // The third field is the cost centre's group. Beta hangs directly under Projects,
            // Office under Admin, and Loose under group 0, so Loose is in no folder.
            src.CostRows = { { 1, QStringLiteral("Alpha"), 2, 0 }, { 2, QStringLiteral("Beta"), 1, 0 },
                { 3, QStringLiteral("Office"), 3, 0 }, { 4, QStringLiteral("Loose"), 0, 0 } };
            // Names print as first name, a blank and the surname, for example "Bert Brandt".
            src.PersonRows = { { 1, QStringLiteral("Anna"), QStringLiteral("Adler") },
                { 2, QStringLiteral("Bert"), QStringLiteral("Brandt") },
                { 3, QStringLiteral("Carl"), QStringLiteral("Cramer") } };
            // Each category has a long name and a short code. Which one a row or a summary shows
            // depends on the report switches and the SumCat style.
            src.CatRows = { { 1, QStringLiteral("Development"), QStringLiteral("DEV") },
                { 2, QStringLiteral("Meeting"), QStringLiteral("MTG") } };
            settings.ApplyLayout();
        }

        // A cat of -1 means no category. An end of 0 stands for midnight at the end of the day, so
        // the duration is measured to 24*H: for example, Add(d, 22*H, 0, ...) stores 24*H - 22*H =
        // 2*H, which is two hours.
        void Add(int day, int start, int end, int pers, int cost, const QString& text = QString(), int cat = -1)
        {
            src.Journal.push_back({ day, start, end, pers, cost, (end == 0 ? 24 * H : end) - start, text, cat });
        }

        // Anna on Alpha 08:00-18:00 on the ten work days from 2 to 13 March.
        void TenDaysOnAlpha()
        {
            // Only Monday to Friday get an entry. The ten weekdays from 2 to 13 March at ten hours
            // each give the 100 h that the budget test relies on.
            for (int d = Day(2026, 3, 2); d <= Day(2026, 3, 13); ++d)
                if (DayNoToQDate(d).dayOfWeek() <= 5)
                    Add(d, 8 * H, 18 * H, 1, 1, QStringLiteral("build"), 1);
        }

        // Replaces rep with a new cost-centre report on each call, so later reads of
        // rep->Columns(), StartDate or signals refer to the latest one. A value of -1 for cost or
        // group means all of them. suppressed is a comma-separated list of person ids to leave
        // out. own together with person limits the report to that person's entries. The last
        // argument of SetCost stays false here; the decimal-hours test sets it to true.
        TReportDocumentPtr Cost(int cost, int group, bool budget = false, bool dated = true,
            const QString& suppressed = QString(), bool own = false, int person = -1)
        {
            rep = std::make_unique<TFormRepCostUnit>(TReportContext { src, prompt, settings, clock });
            rep->SetLogo(settings.TextLines, settings.DTPrint, settings.TimePrint);
            rep->SetPageSetup(setup);
            rep->SetCost(cost, group, useCat, budget, false);
            rep->SetDates(dated, first, last, own, person, suppressed);
            return rep->Prepare();
        }

        // Builds the personnel report in the same order of calls as Cost: logo, page setup,
        // selection, dates, then Prepare. A pers of -1 lists every person who has entries in the
        // period.
        TReportDocumentPtr Pers(int pers, bool dated = true)
        {
            prep = std::make_unique<TFormRepPerson>(TReportContext { src, prompt, settings, clock });
            prep->SetLogo(settings.TextLines, settings.DTPrint, settings.TimePrint);
            prep->SetPageSetup(setup);
            prep->SetPers(pers, useCat, settings.UseLongCName, false);
            prep->SetDates(dated, first, last);
            return prep->Prepare();
        }

        // Counts exact matches only. A group's name that appears in both its header and its footer
        // therefore counts 2.
        static int Count(const QStringList& texts, const QString& t) { return static_cast<int>(texts.count(t)); }
        // True if any single drawn text matches the pattern, so ^ and $ anchor to one text item,
        // not to the whole page.
        static bool Matches(const QStringList& texts, const QString& pattern)
        {
            const QRegularExpression re(pattern);
            return std::any_of(texts.begin(), texts.end(), [&re](const QString& t) { return re.match(t).hasMatch(); });
        }

        TMemReportSource src;
        TReportSettings settings;
        TFixedClock clock;
        TScriptedPrompt prompt;
        TPageSetup setup;
        // Read when a report is built, so flipping it before Cost or Pers changes whether the
        // category column appears.
        bool useCat = true;
        // The default period runs from Monday 2 to Friday 13 March, and both end days are
        // included.
        TDateTime first = Day(2026, 3, 2);
        TDateTime last = Day(2026, 3, 13);
        // Keeps the last report alive so tests can call Prepare again, read its columns and dates,
        // or connect to its signals.
        std::unique_ptr<TFormRepCostUnit> rep;
        std::unique_ptr<TFormRepPerson> prep;
    };

    // Entries on three cost centres are checked, one of them only outside the period.
    TEST_F(JournalReports, AllCostCentresListTheirEntriesTotalsAndASummary)
    {
        Add(Day(2026, 3, 2), 8 * H, 12 * H, 1, 1, QStringLiteral("design"), 1);
        // Runs from 13:00 to 14:00 plus 3000 units, which is 0.3 h, so the row prints 14:18 and a
        // duration of 1:18.
        Add(Day(2026, 3, 3), 13 * H, 14 * H + 3000, 2, 1, QStringLiteral("review"), 2);
        Add(Day(2026, 3, 4), 9 * H, 11 * H, 3, 3, QStringLiteral("mail"));
        // Beta's only entry lies outside the period, so Beta gets no group at all.
        Add(Day(2026, 3, 20), 9 * H, 11 * H, 3, 2, QStringLiteral("after the period"));
        const auto doc = Cost(-1, -1);
        ASSERT_TRUE(doc);
        const QStringList t = AllTexts(*doc);
        // The title prints the period in the default locale's short date format.
        EXPECT_TRUE(t.contains(QStringLiteral("Journal from 3/2/26 to 3/13/26")));
        // Group header and footer name the cost centre.
        EXPECT_EQ(Count(t, QStringLiteral("Projects/Web/Alpha")), 2);
        // Office has only Carl's row without a category, so its header and footer are the only
        // places its path appears.
        EXPECT_EQ(Count(t, QStringLiteral("Admin/Office")), 2);
        EXPECT_FALSE(t.contains(QStringLiteral("Projects/Beta"))); // entries only after the period
        EXPECT_FALSE(t.contains(QStringLiteral("Loose")));
        // Alpha's group is printed before Office's group.
        EXPECT_LT(t.indexOf(QStringLiteral("Projects/Web/Alpha")), t.indexOf(QStringLiteral("Admin/Office")));
        // Rows: date, from, to, person, remark, category, duration.
        EXPECT_TRUE(t.contains(QStringLiteral("3/3/26")));
        EXPECT_TRUE(t.contains(QStringLiteral("13:00")));
        EXPECT_TRUE(t.contains(QStringLiteral("14:18")));
        EXPECT_TRUE(t.contains(QStringLiteral("Bert Brandt")));
        EXPECT_TRUE(t.contains(QStringLiteral("review")));
        EXPECT_TRUE(t.contains(QStringLiteral("MTG")));
        EXPECT_TRUE(t.contains(QStringLiteral("1:18")));
        EXPECT_FALSE(t.contains(QStringLiteral("after the period")));
        // Group totals, then the grand total.
        EXPECT_TRUE(t.contains(QStringLiteral("5:18")));
        EXPECT_TRUE(t.contains(QStringLiteral("2:00")));
        EXPECT_TRUE(t.contains(QStringLiteral("7:18")));
        EXPECT_EQ(Count(t, QStringLiteral("Total")), 3);
        // Column headers and footer.
        for (const char* h : { "Date", "From", " To", "Personnel", "Remark", "Time", "Cat." })
            EXPECT_TRUE(t.contains(QString::fromLatin1(h))) << h;
        EXPECT_TRUE(t.contains(QStringLiteral("Cost Center Print")));
        // The footer prints the page number, 1 here, since the report has a single page.
        EXPECT_TRUE(t.contains(QStringLiteral("1")));
    }

    TEST_F(JournalReports, ASingleCostCentreHasNoSummary)
    {
        Add(Day(2026, 3, 2), 8 * H, 12 * H, 1, 1);
        Add(Day(2026, 3, 2), 13 * H, 14 * H, 1, 3);
        // Cost centre 1 with no folder selects Alpha alone, so the 1:00 on Office is left out and
        // only the group footer's 4:00 remains.
        const auto doc = Cost(1, -1);
        const QStringList t = AllTexts(*doc);
        EXPECT_TRUE(t.contains(QStringLiteral("Projects/Web/Alpha")));
        EXPECT_FALSE(t.contains(QStringLiteral("Admin/Office")));
        EXPECT_EQ(Count(t, QStringLiteral("Total")), 1); // the group footer only
        EXPECT_TRUE(t.contains(QStringLiteral("4:00")));
    }

    TEST_F(JournalReports, AFolderSelectsItsCostCentresAtAnyDepth)
    {
        Add(Day(2026, 3, 2), 8 * H, 10 * H, 1, 1);
        Add(Day(2026, 3, 3), 8 * H, 11 * H, 1, 2);
        Add(Day(2026, 3, 4), 8 * H, 12 * H, 1, 3);
        {
            // Folder 1 includes Beta directly and Alpha through Web, so 2 h + 3 h = 5:00 over two
            // group footers plus the summary.
            const QStringList t = AllTexts(*Cost(-1, 1));
            EXPECT_TRUE(t.contains(QStringLiteral("Projects/Web/Alpha")));
            EXPECT_TRUE(t.contains(QStringLiteral("Projects/Beta")));
            EXPECT_FALSE(t.contains(QStringLiteral("Admin/Office")));
            EXPECT_EQ(Count(t, QStringLiteral("Total")), 3);
            EXPECT_TRUE(t.contains(QStringLiteral("5:00")));
        }
        {
            // Folder 0 is the whole book; a cost centre id is ignored with a folder.
            const QStringList t = AllTexts(*Cost(3, 0));
            // With folder 0 all three entries count: 2 + 3 + 4 = 9:00.
            EXPECT_TRUE(t.contains(QStringLiteral("Admin/Office")));
            EXPECT_TRUE(t.contains(QStringLiteral("Projects/Beta")));
            EXPECT_TRUE(t.contains(QStringLiteral("9:00")));
        }
    }

    // The budget line compares the folder's total with the budget for its work days in the period.
    TEST_F(JournalReports, BudgetBlockComparesTheTotalWithTheFolderBudget)
    {
        src.Budgets.insert(1, 1.25); // 10 work days x 8 h x 1.25 = 100 h
        TenDaysOnAlpha(); // 100 h
        {
            const QStringList t = AllTexts(*Cost(-1, 1, true));
            // When the total equals the budget exactly, the line reads compliant and shows no
            // usage percentage.
            EXPECT_TRUE(Matches(t, QStringLiteral(R"(^Budget:\s+100:00\s+budget compliant$)")))
                << t.join('|').toStdString();
            EXPECT_FALSE(Matches(t, QStringLiteral("budget usage")));
        }
        // Bert's five 5-hour days on Beta, which is also in folder 1, raise the total to 125 h
        // against 100 h. That gives an overrun of 25:00 and a usage of 125 %.
        for (int d = Day(2026, 3, 2); d <= Day(2026, 3, 6); ++d)
            Add(d, 8 * H, 13 * H, 2, 2); // 25 h more
        {
            const QStringList t = AllTexts(*Cost(-1, 1, true));
            EXPECT_TRUE(Matches(t, QStringLiteral(R"(budget overrun:\s+25:00\s+budget usage: 125 %)")))
                << t.join('|').toStdString();
            EXPECT_TRUE(t.contains(QStringLiteral("125:00")));
        }
        // Raising the factor to 2.5 doubles the budget to 200 h. The same 125 h is then 75:00
        // under budget, a usage of 125 / 200 = 62.5 %.
        src.Budgets.insert(1, 2.5); // 200 h
        {
            const QStringList t = AllTexts(*Cost(-1, 1, true));
            EXPECT_TRUE(
                Matches(t, QStringLiteral(R"(^Budget:\s+200:00\s+under budget:\s+75:00\s+budget usage: 62.5 %$)")))
                << t.join('|').toStdString();
        }
        // Without budget box, or for a folder without budget: no budget lines.
        EXPECT_FALSE(Matches(AllTexts(*Cost(-1, 1, false)), QStringLiteral("Budget:")));
        // Folder 3 has no entry in Budgets, so no budget line is printed even with the box ticked.
        EXPECT_FALSE(Matches(AllTexts(*Cost(-1, 3, true)), QStringLiteral("Budget:")));
        // A single cost centre never has a budget.
        EXPECT_FALSE(Matches(AllTexts(*Cost(1, -1, true)), QStringLiteral("Budget:")));
    }

    TEST_F(JournalReports, WithoutPeriodTheBudgetEndsOnTheLastEntrysDay)
    {
        src.Budgets.insert(1, 1.0);
        // Monday 2 to Thursday 5 March: 4 work days, the Friday after is not counted.
        for (int d = Day(2026, 3, 2); d <= Day(2026, 3, 5); ++d)
            Add(d, 8 * H, 16 * H, 1, 1);
        // Undated, the period is taken from the entries. Four work days at 8 h with factor 1.0
        // give 32:00, which equals the four 8-hour entries.
        const QStringList t = AllTexts(*Cost(-1, 1, true, false));
        EXPECT_TRUE(t.contains(QStringLiteral("Journal")));
        EXPECT_TRUE(Matches(t, QStringLiteral(R"(^Budget:\s+32:00\s+budget compliant$)"))) << t.join('|').toStdString();
        // StartDate and EndDate hold the period that was derived during Prepare. They end on the
        // last entry's day, not on the end of that week.
        EXPECT_DOUBLE_EQ(rep->StartDate, Day(2026, 3, 2));
        EXPECT_DOUBLE_EQ(rep->EndDate, Day(2026, 3, 5));
    }

    TEST_F(JournalReports, UntickedPersonsAndOwnEntriesFilterTheCostCentreReport)
    {
        Add(Day(2026, 3, 2), 8 * H, 9 * H, 1, 1, QStringLiteral("anna's"));
        Add(Day(2026, 3, 2), 8 * H, 9 * H, 2, 1, QStringLiteral("bert's"));
        Add(Day(2026, 3, 2), 8 * H, 9 * H, 3, 1, QStringLiteral("carl's"));
        // Both the dated and the undated form of the report must apply the person filters.
        for (bool dated : { true, false }) {
            SCOPED_TRACE(dated);
            // The list "2,3" leaves out Bert and Carl, so only Anna's remark remains.
            const QStringList t = AllTexts(*Cost(-1, -1, false, dated, QStringLiteral("2,3")));
            EXPECT_TRUE(t.contains(QStringLiteral("anna's")));
            EXPECT_FALSE(t.contains(QStringLiteral("bert's")));
            EXPECT_FALSE(t.contains(QStringLiteral("carl's")));
            // Setting own with person 3 keeps only Carl's row. Filtering on "'s" picks out the
            // remark texts, since each of them ends that way.
            const QStringList own = AllTexts(*Cost(-1, -1, false, dated, QString(), true, 3));
            EXPECT_EQ(own.filter(QStringLiteral("'s")), QStringList({ QStringLiteral("carl's") }));
        }
        // Neither filter in either form raised a message.
        EXPECT_TRUE(prompt.Messages.isEmpty());
    }

    // Both period bounds are inclusive. The days just before and just after the period stay out,
    // in both reports.
    TEST_F(JournalReports, AnEntryOnTheEndDateIsIncluded)
    {
        Add(Day(2026, 3, 13), 8 * H, 9 * H, 1, 1, QStringLiteral("last day"));
        Add(Day(2026, 3, 14), 8 * H, 9 * H, 1, 1, QStringLiteral("day after"));
        Add(Day(2026, 3, 1), 8 * H, 9 * H, 1, 1, QStringLiteral("day before"));
        const QStringList t = AllTexts(*Cost(-1, -1));
        EXPECT_TRUE(t.contains(QStringLiteral("last day")));
        EXPECT_FALSE(t.contains(QStringLiteral("day after")));
        EXPECT_FALSE(t.contains(QStringLiteral("day before")));
        const QStringList p = AllTexts(*Pers(-1));
        EXPECT_TRUE(p.contains(QStringLiteral("last day")));
        EXPECT_FALSE(p.contains(QStringLiteral("day after")));
    }

    // A non-numeric id in the person list makes the filter fail. The prompt then gets one message
    // that ends with the filter expression, including the NOT(PersId IN ...) clause built from the
    // raw list.
    TEST_F(JournalReports, ABadPersonListIsShownAsFilterError)
    {
        Add(Day(2026, 3, 2), 8 * H, 9 * H, 1, 1);
        Cost(-1, -1, false, true, QStringLiteral("2,x"));
        ASSERT_EQ(prompt.Messages.size(), 1);
        EXPECT_TRUE(prompt.Messages[0].startsWith(QLatin1String("Error in:")));
        EXPECT_TRUE(
            prompt.Messages[0].endsWith(QStringLiteral(" :(ActDate>= %1) AND (ActDate<=%2) AND NOT(PersId IN (2,x))")
                                            .arg(Day(2026, 3, 2))
                                            .arg(Day(2026, 3, 13))))
            << prompt.Messages[0].toStdString();

        // A failing journal read reports the filter the same way. The personnel report's filter
        // has only the two date clauses, and the message is exactly "Error in:" followed by that
        // filter.
        src.FailJournal = true;
        Pers(-1);
        ASSERT_EQ(prompt.Messages.size(), 2);
        EXPECT_EQ(prompt.Messages[1],
            QStringLiteral("Error in:(ActDate>= %1) AND (ActDate<=%2)").arg(Day(2026, 3, 2)).arg(Day(2026, 3, 13)));
    }

    TEST_F(JournalReports, PersonnelReportGroupsByPerson)
    {
        Add(Day(2026, 3, 2), 8 * H, 12 * H, 1, 1, QStringLiteral("a1"), 1);
        Add(Day(2026, 3, 3), 8 * H, 10 * H, 1, 3, QStringLiteral("a2"), 2);
        Add(Day(2026, 3, 3), 9 * H, 10 * H, 2, 2, QStringLiteral("b1"));
        {
            // Anna has 4 h + 2 h = 6:00 and Bert has 1:00, so the grand total is 7:00. Carl has no
            // entries, so he gets no group.
            const QStringList t = AllTexts(*Pers(-1));
            EXPECT_TRUE(t.contains(QStringLiteral("Personnel Print")));
            EXPECT_EQ(Count(t, QStringLiteral("Anna Adler")), 2); // header and footer
            EXPECT_EQ(Count(t, QStringLiteral("Bert Brandt")), 2);
            EXPECT_FALSE(t.contains(QStringLiteral("Carl Cramer")));
            EXPECT_TRUE(t.contains(QStringLiteral("Cost Center")));
            // Without the long-name switch, the rows show the bare cost-centre names rather than
            // their group paths.
            EXPECT_TRUE(t.contains(QStringLiteral("Alpha")));
            EXPECT_TRUE(t.contains(QStringLiteral("Office")));
            EXPECT_EQ(Count(t, QStringLiteral("Total")), 3);
            EXPECT_TRUE(t.contains(QStringLiteral("6:00")));
            EXPECT_TRUE(t.contains(QStringLiteral("7:00")));
        }
        {
            // One person: no group footer; the summary shows the person's total.
            const QStringList t = AllTexts(*Pers(1));
            EXPECT_EQ(Count(t, QStringLiteral("Anna Adler")), 1);
            EXPECT_FALSE(t.contains(QStringLiteral("b1")));
            EXPECT_EQ(Count(t, QStringLiteral("Total")), 1);
            EXPECT_TRUE(t.contains(QStringLiteral("6:00")));
            EXPECT_FALSE(t.contains(QStringLiteral("7:00")));
        }
        {
            // Pers reads UseLongCName when it builds the report, so the next report shows full
            // paths.
            settings.UseLongCName = true;
            const QStringList t = AllTexts(*Pers(1));
            EXPECT_TRUE(t.contains(QStringLiteral("Projects/Web/Alpha")));
            EXPECT_TRUE(t.contains(QStringLiteral("Admin/Office")));
        }
    }

    // Alpha has DEV 4:00 from Anna, MTG 1:30 from Bert (8:00 to 9:00 plus 5000 units), and an
    // uncategorised 1:00 that appears in no summary. Office's unknown category 7 adds nothing to
    // any category sum.
    TEST_F(JournalReports, CategorySummariesInTheirFourStyles)
    {
        Add(Day(2026, 3, 2), 8 * H, 12 * H, 1, 1, QString(), 1);
        Add(Day(2026, 3, 3), 8 * H, 9 * H + 5000, 2, 1, QString(), 2);
        Add(Day(2026, 3, 4), 8 * H, 9 * H, 2, 1, QString(), -1);
        Add(Day(2026, 3, 5), 8 * H, 10 * H, 2, 3, QString(), 7); // unknown category
        struct TCase {
            int Style;
            // Style 3 gives each category its own line. The other styles put everything on one
            // line.
            QStringList Footer; // the Alpha footer's lines
        } cases[] = {
            { 0, { QStringLiteral("Projects/Web/Alpha") } },
            { 1, { QStringLiteral("DEV :      4:00   MTG :      1:30") } },
            { 2, { QStringLiteral("Development :      4:00   Meeting :      1:30") } },
            { 3, { QStringLiteral("Development ( DEV ) :      4:00"), QStringLiteral("Meeting ( MTG ) :      1:30") } },
        };
        // Each expected line is counted twice. Since Office adds no known category, the grand
        // summary shows the same category sums as Alpha's footer.
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Style);
            settings.SumCat = c.Style;
            const QStringList t = AllTexts(*Cost(-1, -1));
            for (const QString& line : c.Footer)
                EXPECT_EQ(Count(t, line), 2) << line.toStdString() << " in " << t.join('|').toStdString();
            // Office has only an unknown category: in no summary, but in the totals.
            EXPECT_TRUE(t.contains(QStringLiteral("8:30")));
        }
    }

    TEST_F(JournalReports, PreparingAgainGivesTheSamePages)
    {
        // The 200 rows are spread over ten days, three persons, four cost centres and three
        // category values, in steps of 0.1 h. That is enough rows to need several pages.
        for (int i = 0; i < 200; ++i)
            Add(Day(2026, 3, 2) + i % 10, (i / 10) * 1000, (i / 10) * 1000 + 800, 1 + i % 3, 1 + i % 4,
                QStringLiteral("entry %1").arg(i), i % 3);
        // Cost prepares once. The two further Prepare calls on the same report must give identical
        // pages, and the journal is still read only once over all three calls.
        Cost(-1, -1);
        const auto a = rep->Prepare();
        const auto b = rep->Prepare();
        ASSERT_TRUE(a && b);
        ASSERT_GT(a->PageCount(), 1);
        EXPECT_EQ(a->PageCount(), b->PageCount());
        EXPECT_EQ(AllTexts(*a), AllTexts(*b));
        EXPECT_EQ(src.JournalLoads, 1);
        // Column headers on every page, title on the first only.
        for (int p = 0; p < a->PageCount(); ++p) {
            SCOPED_TRACE(p);
            EXPECT_TRUE(PageTexts(*a, p).contains(QStringLiteral("Remark")));
            EXPECT_TRUE(PageTexts(*a, p).contains(QString::number(p + 1)));
            EXPECT_EQ(PageTexts(*a, p).contains(QStringLiteral("Journal from 3/2/26 to 3/13/26")), p == 0);
        }
    }

    TEST_F(JournalReports, ProgressIsReportedAndPreparationCanBeCancelled)
    {
        // Forty rows make enough progress steps for a cancel at 50 % to take effect before the
        // end.
        for (int i = 0; i < 40; ++i)
            Add(Day(2026, 3, 2) + i % 10, (i / 10) * 1000, (i / 10) * 1000 + 800, 1, 1 + i % 4);
        Cost(-1, -1);
        QSignalSpy progress(rep.get(), &TFormRepBasis::Progress);
        QSignalSpy ready(rep.get(), &TFormRepBasis::PagesReady);
        // An uncancelled run reports progress at least twice, ends at 100, and emits PagesReady
        // once.
        ASSERT_TRUE(rep->Prepare());
        ASSERT_GE(progress.size(), 2);
        EXPECT_EQ(progress.last().at(0).toInt(), 100);
        EXPECT_EQ(ready.size(), 1);

        // Connected only after the first run, so only the second Prepare is cancelled, from inside
        // its own progress signal.
        QObject::connect(rep.get(), &TFormRepBasis::Progress, rep.get(), [this](int percent) {
            if (percent >= 50)
                rep->Cancel();
        });
        // A cancelled Prepare returns no document, emits no further PagesReady, and leaves the
        // report no longer preparing.
        EXPECT_FALSE(rep->Prepare());
        EXPECT_EQ(ready.size(), 1);
        EXPECT_FALSE(rep->Preparing());
    }

    TEST_F(JournalReports, ColumnsFollowTheSwitches)
    {
        Add(Day(2026, 3, 2), 8 * H, 12 * H, 1, 1, QStringLiteral("x"), 1);
        // Switching off times removes the From and To columns and their values. Switching off
        // categories removes the Cat. column and the codes.
        settings.TimePrint = false;
        useCat = false;
        const QStringList t = AllTexts(*Cost(-1, -1));
        EXPECT_FALSE(t.contains(QStringLiteral("From")));
        EXPECT_FALSE(t.contains(QStringLiteral("8:00")));
        EXPECT_FALSE(t.contains(QStringLiteral("Cat.")));
        EXPECT_FALSE(t.contains(QStringLiteral("DEV")));
        const auto cols = rep->Columns();
        EXPECT_EQ(cols.StartW, 0);
        EXPECT_EQ(cols.CatW, 0);
        // 140 is the width that class 1 gives in ColumnWidthClasses.
        EXPECT_EQ(cols.NameW, 140);
        // Without a category column, the remark column ends 4 units before the duration column.
        EXPECT_DOUBLE_EQ(cols.TextL + cols.TextW + 4, cols.DurL);

        settings.TimePrint = true;
        useCat = true;
        // Class 4 widens the person column to 200. The start, end and name columns then follow the
        // date column at offsets of 2, 49 and 96.
        settings.ColWidPers = 4;
        Cost(-1, -1);
        const auto wide = rep->Columns();
        EXPECT_EQ(wide.StartL, wide.DateW + 2);
        EXPECT_EQ(wide.EndL, wide.DateW + 49);
        EXPECT_EQ(wide.NameL, wide.DateW + 96);
        EXPECT_EQ(wide.NameW, 200);
        EXPECT_DOUBLE_EQ(wide.TextL + wide.TextW + 4, wide.CatL);
        EXPECT_DOUBLE_EQ(wide.CatL + wide.CatW + 2, wide.DurL);
    }

    TEST_F(JournalReports, AnEndAtMidnightPrintsAs24)
    {
        // An end of 0 is midnight: 22:00 to 24:00 is two hours.
        Add(Day(2026, 3, 2), 22 * H, 0, 1, 1, QStringLiteral("night shift"));
        const QStringList t = AllTexts(*Cost(-1, -1));
        EXPECT_TRUE(t.contains(QStringLiteral("24:00")));
        EXPECT_FALSE(t.contains(QStringLiteral("0:00")));
        // The row's duration, Alpha's group total and the grand total all show 2:00.
        EXPECT_EQ(Count(t, QStringLiteral("2:00")), 3); // row, group and grand total
    }

    // Decimal hours are for durations: a start at 8:30 printed "8.50" would
    // read as ten to nine.
    TEST_F(JournalReports, DecimalHoursLeaveTheTimesOfDayInHoursAndMinutes)
    {
        // The morning entry runs from 8:00 plus 5000 units to 12:00 plus 7500 units, which is 8:30
        // to 12:45, a span of 4.25 h. The night entry gives 2.00 h, for a total of 6.25.
        Add(Day(2026, 3, 2), 8 * H + 5000, 12 * H + 7500, 1, 1, QStringLiteral("morning"));
        Add(Day(2026, 3, 3), 22 * H, 0, 1, 1, QStringLiteral("night"));
        // The reports are built by hand because Cost and Pers always pass false for the decimal
        // switch. Here both reports get true.
        rep = std::make_unique<TFormRepCostUnit>(TReportContext { src, prompt, settings, clock });
        rep->SetLogo(settings.TextLines, settings.DTPrint, settings.TimePrint);
        rep->SetPageSetup(setup);
        rep->SetCost(-1, -1, useCat, false, true);
        rep->SetDates(true, first, last, false, -1, QString());
        const QStringList costTexts = AllTexts(*rep->Prepare());
        prep = std::make_unique<TFormRepPerson>(TReportContext { src, prompt, settings, clock });
        prep->SetLogo(settings.TextLines, settings.DTPrint, settings.TimePrint);
        prep->SetPageSetup(setup);
        prep->SetPers(-1, useCat, settings.UseLongCName, true);
        prep->SetDates(true, first, last);
        const QStringList persTexts = AllTexts(*prep->Prepare());
        for (const QStringList& t : { costTexts, persTexts }) {
            for (const char* time : { "8:30", "12:45", "22:00", "24:00" })
                EXPECT_TRUE(t.contains(QString::fromLatin1(time))) << time << " in " << t.join('|').toStdString();
            for (const char* decimal : { "8.50", "12.75", "22.00", "24.00" })
                EXPECT_FALSE(t.contains(QString::fromLatin1(decimal))) << decimal;
            // The durations and their totals in decimal hours.
            EXPECT_TRUE(t.contains(QStringLiteral("4.25")));
            EXPECT_TRUE(t.contains(QStringLiteral("2.00")));
            EXPECT_TRUE(t.contains(QStringLiteral("6.25")));
        }
    }

    TEST_F(JournalReports, LongLocaleFormatsWidenTheDateAndShrinkTheTimes)
    {
        Add(Day(2026, 3, 2), 8 * H, 9 * H, 1, 1);
        Cost(-1, -1);
        // The default locale during the tests is US English, which gives the narrower date column.
        const auto us = rep->Columns(); // M/d/yy and h:mm AP
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedKingdom)); // dd/MM/yyyy and HH:mm
        const auto doc = Cost(-1, -1);
        const auto gb = rep->Columns();
        // The US locale is restored before the checks, so the later Cost call and any following
        // test use it again.
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // The four-digit UK year widens the date column from 62 to 82.
        EXPECT_EQ(us.DateW, 62);
        EXPECT_EQ(gb.DateW, 82);
        // Finds the font of the drawn "8:00" on the UK report's first page.
        int timeFont = 0;
        for (const TDrawCmd& c : doc->Pages[0])
            if (c.Text == QLatin1String("8:00"))
                timeFont = c.Font.pixelSize();
        EXPECT_EQ(timeFont, 12);
        // Built again under the US locale, the same time prints at PtToPx(6) instead of 12 px.
        const auto usDoc = Cost(-1, -1);
        for (const TDrawCmd& c : usDoc->Pages[0])
            if (c.Text == QLatin1String("8:00"))
                timeFont = c.Font.pixelSize();
        EXPECT_EQ(timeFont, PtToPx(6));
        // The UK date format prints day first with a four-digit year.
        EXPECT_TRUE(PageTexts(*doc, 0).contains(QStringLiteral("02/03/2026")));
    }

    TEST_F(JournalReports, EveryReportGetsThePageSetup)
    {
        TFormRepCostUnit a({ src, prompt, settings, clock });
        TFormRepPerson b({ src, prompt, settings, clock });
        TPageSetup s;
        s.PaperSize = psLetter;
        s.Portrait = false;
        s.RightMargin = 11;
        // Passes the same setup to every report in the list. The list may end with a null entry.
        DistributePageSet(s, { &a, &b, nullptr });
        EXPECT_EQ(a.PageSetup(), s);
        EXPECT_EQ(b.PageSetup(), s);
    }

    TEST_F(JournalReports, ColumnWidthClasses)
    {
        // Classes 0 to 4 give 120 to 200 in steps of 20. The out-of-range classes 5 and -1 both
        // give 120.
        const int widths[] = { 120, 140, 160, 180, 200, 120, 120 };
        const int classes[] = { 0, 1, 2, 3, 4, 5, -1 };
        for (int i = 0; i < 7; ++i) {
            SCOPED_TRACE(classes[i]);
            settings.ColWidPers = classes[i];
            settings.ColWidCost = classes[i];
            settings.UseLongCName = false;
            TFormRepCostUnit r({ src, prompt, settings, clock });
            r.SetLogo(1, true, true);
            EXPECT_EQ(r.GetPersColWidth(), widths[i]);
            EXPECT_EQ(r.GetCostColWidth(), widths[i]);
            settings.UseLongCName = true;
            // SetLogo is called again after the switch changes, and the cost column is then 100
            // wider.
            r.SetLogo(1, true, true);
            EXPECT_EQ(r.GetCostColWidth(), widths[i] + 100);
        }
    }

} // namespace
} // namespace hl::test
