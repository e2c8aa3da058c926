// Reports of a fixture database, written to PDF and read back with poppler.

#include "pdffixture.h"

#include "core/costtree.h"
#include "core/db.h"
#include "reports/dbreportsource.h"
#include "reports/repcostunit.h"
#include "reports/repperson.h"
#include "support/fakes.h"
#include "support/tempdb.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    // Day number of a calendar date, the unit of ActDate and of every report range below.
    int Day(int y, int m, int d) { return DateToDayNo(QDate(y, m, d)); }

    class PdfReports : public TPdfReportTest {
    protected:
        void SetUp() override
        {
            // Eight hours on Monday to Friday and none at weekends; the budget figures below rest
            // on this target.
            SetUpWith([](TDateTime d) { return TDateTimeToDate(d).dayOfWeek() <= 5 ? 8 * H : 0; });
        }

        // Anna on Alpha, 10 hours on each of the ten work days of 2 to 13 March.
        void TenDaysOnAlpha()
        {
            // The range 2 to 13 March 2026 spans two weeks, and the weekday filter leaves ten days
            // of 10 hours each on cost 1 with category 1, 100 hours in all.
            for (int d = Day(2026, 3, 2); d <= Day(2026, 3, 13); ++d)
                if (DayNoToQDate(d).dayOfWeek() <= 5)
                    Add(d, 8 * H, 18 * H, 1, 1, QStringLiteral("build"), 1);
        }

        // Prints the cost-centre report for one group over 2 to 13 March, with or without the
        // budget box, and writes it to cost.pdf in the temp dir. A failed Prepare or write is
        // recorded without stopping the test, and the path is returned either way.
        QString CostPdf(int group, bool budget, const TPageSetup& setup = TPageSetup())
        {
            TFormRepCostUnit rep({ *source, prompt, settings, clock });
            rep.SetLogo(settings.TextLines, settings.DTPrint, settings.TimePrint);
            rep.SetPageSetup(setup);
            rep.SetCost(-1, group, true, budget, false);
            rep.SetDates(true, Day(2026, 3, 2), Day(2026, 3, 13), false, -1, QString());
            const auto doc = rep.Prepare();
            const QString file = dir() + QStringLiteral("/cost.pdf");
            EXPECT_TRUE(doc && doc->WritePdf(file));
            return file;
        }
    };

    // The same data is printed three times: first with only Alpha under group 1, then with Beta
    // added, then for the whole book.
    TEST_F(PdfReports, CostCentreReportShowsGroupsTotalsAndBudget)
    {
        tree->SetCostGroupBudgetPensum(1, 1.25); // 10 x 8 h x 1.25 = 100 h
        TenDaysOnAlpha();
        // One hour for person 2 on Office, which is in group 3 and has no category, so the group 1
        // report must leave it out.
        Add(Day(2026, 3, 4), 9 * H, 10 * H, 2, 3, QStringLiteral("post"), QVariant());
        {
            const QString text = PdfLayout(CostPdf(1, true));
            EXPECT_TRUE(text.contains(QStringLiteral("Journal from 3/2/26 to 3/13/26"))) << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("Projects/Web/Alpha")));
            EXPECT_FALSE(text.contains(QStringLiteral("Admin/Office")));
            EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral(R"(Total\s+100:00)"))));
            EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral(R"(DEV :\s+100:00)"))));
            EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral(R"(Budget:\s+100:00\s+budget compliant)"))));
            EXPECT_FALSE(text.contains(QStringLiteral("budget usage")));
            EXPECT_TRUE(text.contains(QStringLiteral("Cost Center Print")));
        }
        // Five weekdays of 5 hours on Beta add 25 hours to group 1. That gives 125 h against the
        // 100 h budget, so the report shows an overrun of 25:00 and a usage of 125 %.
        for (int d = Day(2026, 3, 2); d <= Day(2026, 3, 6); ++d)
            Add(d, 8 * H, 13 * H, 2, 2, QStringLiteral("beta work"), 2);
        {
            const QString text = PdfLayout(CostPdf(1, true));
            EXPECT_TRUE(text.contains(QStringLiteral("Projects/Beta")));
            EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral(R"(Total\s+125:00)"))));
            EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral(R"(budget overrun:\s+25:00)"))))
                << text.toStdString();
            EXPECT_TRUE(text.contains(QStringLiteral("budget usage: 125 %")));
        }
        {
            // The whole book without budget box: every cost centre, no budget.
            const QString text = PdfLayout(CostPdf(0, false));
            EXPECT_TRUE(text.contains(QStringLiteral("Admin/Office"))) << text.toStdString();
            // 100 h on Alpha, 25 h on Beta and 1 h on Office give 126 h.
            EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral(R"(Total\s+126:00)"))));
            EXPECT_FALSE(text.contains(QStringLiteral("Budget:")));
        }
    }

    // Letter paper in landscape must come out as 792 x 612 points in pdfinfo. The report covers
    // all persons with no date range, so Office's hour joins Alpha's 100 h for a total of 101:00.
    TEST_F(PdfReports, PersonnelReportOnLetterLandscape)
    {
        TenDaysOnAlpha();
        Add(Day(2026, 3, 4), 9 * H, 10 * H, 2, 3, QStringLiteral("post"), QVariant());
        TPageSetup setup;
        setup.PaperSize = psLetter;
        setup.Portrait = false;
        TFormRepPerson rep({ *source, prompt, settings, clock });
        rep.SetLogo(1, true, true);
        rep.SetPageSetup(setup);
        rep.SetPers(-1, true, true, false);
        rep.SetDates(false, 0, 0);
        const auto doc = rep.Prepare();
        const QString file = dir() + QStringLiteral("/pers.pdf");
        ASSERT_TRUE(doc && doc->WritePdf(file));
        const QString info = RunPoppler(QStringLiteral("pdfinfo"), { file });
        EXPECT_TRUE(info.contains(QStringLiteral("792 x 612 pts (letter)"))) << info.toStdString();
        const QString text = PdfLayout(file);
        EXPECT_TRUE(text.contains(QStringLiteral("Personnel Print")));
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral(R"(Anna Adler\s)"))));
        EXPECT_TRUE(text.contains(QStringLiteral("Admin/Office"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QRegularExpression(QStringLiteral(R"(Total\s+101:00)"))));
    }

    // Sixty rows with long texts and a long right-aligned header are printed with three paper and
    // margin setups, and every word that poppler finds must lie inside the margins.
    TEST_F(PdfReports, NothingIsPrintedIntoTheMargins)
    {
        // i % 12 picks the day and i / 12 moves the one-hour slot two hours later. For example, i
        // = 25 gives 3 March from 10 to 11 h, with person 2, cost 2 and category 2.
        for (int i = 0; i < 60; ++i)
            Add(Day(2026, 3, 2) + i % 12, 6 * H + (i / 12) * 2 * H, 7 * H + (i / 12) * 2 * H, 1 + i % 2, 1 + i % 3,
                QStringLiteral("a remark that is long enough to be cut at the right edge of its column, ")
                    + QString(40, QLatin1Char('x')),
                1 + i % 2);
        settings.HeaderTxt
            = QStringLiteral("Vollmark Datavell AG, a header line long enough to need cutting or wrapping");
        settings.HeaderLayout = 1; // text right
        settings.ColWidPers = 4;
        // The header and column settings above take effect only through this call.
        settings.ApplyLayout();
        struct TCase {
            int Paper;
            bool Portrait;
            int L, R, T, B;
        } cases[]
            = { { psA4, true, 10, 10, 10, 10 }, { psLetter, false, 15, 20, 12, 18 }, { psA4, false, 5, 30, 5, 30 } };
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << c.Paper << c.Portrait << c.L << c.R);
            TPageSetup setup;
            setup.PaperSize = c.Paper;
            setup.Portrait = c.Portrait;
            setup.LeftMargin = c.L;
            setup.RightMargin = c.R;
            setup.TopMargin = c.T;
            setup.BottomMargin = c.B;
            const QString file = CostPdf(-1, false, setup);
            const QString bbox
                = RunPoppler(QStringLiteral("pdftotext"), { QStringLiteral("-bbox"), file, QStringLiteral("-") });
            const QRegularExpression page(QStringLiteral(R"re(<page width="([\d.]+)" height="([\d.]+)">)re"));
            const auto pm = page.match(bbox);
            ASSERT_TRUE(pm.hasMatch());
            const double pw = pm.captured(1).toDouble();
            const double ph = pm.captured(2).toDouble();
            // Points per millimetre: the margins are in mm and poppler reports points, so a 10 mm
            // margin is about 28.35 pt.
            const double mm = 72.0 / 25.4;
            const QRegularExpression word(QStringLiteral(
                R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re"));
            int words = 0;
            auto it = word.globalMatch(bbox);
            while (it.hasNext()) {
                const auto m = it.next();
                ++words;
                const std::string w = m.captured(5).toStdString();
                // Half a point of slack allows for rounding. Left and top are checked against the
                // margin, and right and bottom against the page size minus the margin.
                EXPECT_GE(m.captured(1).toDouble(), c.L * mm - 0.5) << w;
                EXPECT_LE(m.captured(3).toDouble(), pw - c.R * mm + 0.5) << w;
                EXPECT_GE(m.captured(2).toDouble(), c.T * mm - 0.5) << w;
                EXPECT_LE(m.captured(4).toDouble(), ph - c.B * mm + 0.5) << w;
            }
            // Makes sure the bounds were really checked: the sixty rows must yield more than 500
            // words.
            EXPECT_GT(words, 500);
        }
    }

    TEST_F(PdfReports, JournalRangeOfTheDatabase)
    {
        TDateTime s = 0;
        TDateTime e = 0;
        EXPECT_FALSE(source->GetJournalRange(s, e));
        // An empty journal makes the call return false and sets the start to the clock's now.
        EXPECT_DOUBLE_EQ(s, clock.NowDateTime());
        Add(Day(2026, 3, 4), 9 * H, 10 * H, 2, 3, QString(), QVariant());
        // This row stores category -1, while the first one stores NULL.
        Add(Day(2026, 3, 9), 9 * H, 10 * H, 2, 3, QString(), -1);
        EXPECT_TRUE(source->GetJournalRange(s, e));
        EXPECT_DOUBLE_EQ(s, Day(2026, 3, 4));
        // The end is one day past the last entry, so the entry on 9 March gives 10 March.
        EXPECT_DOUBLE_EQ(e, Day(2026, 3, 10));
        // Only the 4 March row lies within 4 to 8 March.
        const auto rows = source->JournalRows(true, Day(2026, 3, 4), Day(2026, 3, 8));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0].CatId, -1); // NULL reads as none
        // Categories 1 and 2 exist, so the next free id is 3.
        EXPECT_EQ(source->GetFreeCatId(), 3);
        EXPECT_EQ(source->GetCostPosFullPath(1), QStringLiteral("Projects/Web/Alpha"));
        // Cost 1 lies under group 1 through group 2, while cost 3 is in group 3.
        EXPECT_TRUE(source->IfCostParent(1, 1));
        EXPECT_FALSE(source->IfCostParent(3, 1));
        // Budget hours: at least the first day, then every day before the end.
        EXPECT_EQ(source->CalcBudgetHours(1.0, Day(2026, 3, 2), Day(2026, 3, 2)), 8 * H);
        // Half of 8 h over the five weekdays from 2 to 6 March gives 20 h. The weekend adds
        // nothing, and the end day, 9 March, is not counted.
        EXPECT_EQ(source->CalcBudgetHours(0.5, Day(2026, 3, 2), Day(2026, 3, 9)), 20 * H);
    }

} // namespace
} // namespace hl::test
