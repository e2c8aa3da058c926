// The working-time report of a fixture database, written to PDF and read
// back with poppler; and the target times the report source reads.

#include "repfixtures.h"

#include "core/costtree.h"
#include "core/db.h"
#include "core/masterdata.h"
#include "core/targettime.h"
#include "reports/dbreportsource.h"
#include "reports/repworkhour.h"
#include "support/fakes.h"
#include "support/tempdb.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    // One hour in journal and target units; the PTime value 80000 is eight hours.
    constexpr int H = 10000;

    int Day(int y, int m, int d) { return DateToDayNo(QDate(y, m, d)); }

    // Target settings stub: two fields switch the flags, and IsWorkDay rejects Sundays when
    // weekends are checked, as well as any day listed in Holidays.
    class TWhSettings : public ITargetTimeSettings {
    public:
        bool InhibtFDPlan() const override { return Inhibit; }
        bool SollSPlaner() const override { return Seasonal; }
        bool UseIndustrieMinutes() const override { return false; }
        bool IsWorkDay(int dayNo, bool withWeekend) const override
        {
            // QDate::dayOfWeek returns 7 for Sunday.
            return !(withWeekend && DayNoToQDate(dayNo).dayOfWeek() == 7) && !Holidays.contains(dayNo);
        }
        bool Inhibit = false;
        bool Seasonal = false;
        QSet<int> Holidays;
    };

    class PdfWorkHour : public TempDbTest {
    protected:
        void SetUp() override
        {
            TempDbTest::SetUp();
            // The PTime row for person -1 sets 8 h on Day0 to Day4 and none on Day5 and Day6. Cost
            // 2 has attribute 1 and cost 3 a NULL attribute, which the tests read as leave and as
            // working time. Person 1's Address1 holds two quoted, comma-separated lines, and
            // Address2 holds a part before a semicolon and a part after it.
            db.execScript(QStringLiteral(
                "INSERT INTO CostGrp(GroupID, GroupName, Parent, SyncID) VALUES (1, 'Projects', 0, 'g1');"
                "INSERT INTO Cost(CostId, CostName, Color, GroupID, Attrib) VALUES (1, 'Alpha', 0, 1, 0), "
                "(2, 'Leave', 0, 1, 1), (3, 'Office', 0, 1, NULL);"
                "INSERT INTO Pers(PersID, FirstName, LastName, Style, Address1, Address2) VALUES "
                "(1, 'Anna', 'Adler', 0, '\"Main Street 5\",\"Springfield 12345\"', 'Phone 555;private'), "
                "(2, 'Bert', 'Brandt', 1, NULL, NULL);"
                "INSERT INTO PTime(PersID, Day0, Day1, Day2, Day3, Day4, Day5, Day6) VALUES "
                "(-1, 80000, 80000, 80000, 80000, 80000, 0, 0);"));
            ctx = std::make_unique<TMasterDataContext>(db, audit, clock);
            tree = std::make_unique<TCostTree>(*ctx);
            master = std::make_unique<TMasterData>(*ctx, *tree);
            target = std::make_unique<TTargetTime>(*ctx, *master, targetSettings);
            // Unlike the journal-report constructor, this one takes master data, target time and
            // target settings, which GetSollDays and the working-time report need.
            source = std::make_unique<TDbReportSource>(
                db, *tree, *master, *target, targetSettings, [this] { return clock.NowDateTime(); });
            settings.ApplyLayout();
        }

        void Add(int day, int start, int end, int pers, int cost)
        {
            db.exec(QStringLiteral("INSERT INTO Journal(ActDate, StartTime, PersId, CostId, EndTime, Time100Min) "
                                   "VALUES (?, ?, ?, ?, ?, ?)"),
                { day, start, pers, cost, end, end - start });
        }

        // The tests treat the stored time as the balance before that day's target. A date of
        // Friday 27 February with 2 h gives -6 h on 2 March, after that Friday's 8 h.
        void Balance(int pers, int day, int time)
        {
            db.exec(
                QStringLiteral("UPDATE Pers SET SaldoDate = ?, SaldoTime = ? WHERE PersID = ?"), { day, time, pers });
        }

        // The report as pdftotext -layout reads it.
        QString Pdf(int pers, bool letter, bool dated = true, int first = Day(2026, 3, 2), int last = Day(2026, 3, 6))
        {
            // Person -1 prints all persons; the letter flag adds an address block only when one
            // person is printed. The default period is Monday 2 to Friday 6 March.
            TFormRepWorkHour rep({ *source, prompt, settings, clock });
            rep.SetLogo(1, true, true);
            rep.SetPers(pers, true, letter);
            rep.SetDates(dated, first, last);
            const auto doc = rep.Prepare();
            const QString file = dir() + QStringLiteral("/worktime.pdf");
            EXPECT_TRUE(doc && doc->WritePdf(file));
            const QString info = RunPoppler(QStringLiteral("pdfinfo"), { file });
            // A Pages: line shows that pdfinfo could read the file.
            EXPECT_TRUE(info.contains(QStringLiteral("Pages:"))) << info.toStdString();
            return PdfLayout(file);
        }

        static bool Has(const QString& text, const QString& pattern)
        {
            return text.contains(QRegularExpression(pattern));
        }

        TRecordingAudit audit;
        TFixedClock clock;
        TScriptedPrompt prompt;
        TReportSettings settings;
        TWhSettings targetSettings;
        std::unique_ptr<TMasterDataContext> ctx;
        std::unique_ptr<TCostTree> tree;
        std::unique_ptr<TMasterData> master;
        std::unique_ptr<TTargetTime> target;
        std::unique_ptr<TDbReportSource> source;
    };

    TEST_F(PdfWorkHour, DaysOfOnePersonWithBalances)
    {
        // Person 1 works 8 h on 2 March, takes 8 h of leave on 3 March, has nothing on 4 March and
        // works 1 h on 5 March. That is 9 h worked against a 40 h target, -31 h.
        Add(Day(2026, 3, 2), 8 * H, 12 * H, 1, 1);
        Add(Day(2026, 3, 2), 13 * H, 17 * H, 1, 1);
        Add(Day(2026, 3, 3), 9 * H, 17 * H, 1, 2); // leave: not working time
        Add(Day(2026, 3, 5), 9 * H, 10 * H, 1, 3); // NULL attribute: working time
        Balance(1, Day(2026, 2, 27), 2 * H); // a Friday
        const QString text = Pdf(1, false);
        const std::string dump = text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("Worktime from 3/2/26 to 3/6/26"))) << dump;
        // The day columns are start, end, worked, target and difference; 3 March adds a sixth
        // column holding its 8 h of leave.
        EXPECT_TRUE(Has(text, QStringLiteral(R"(3/2/26\s+08:00 +17:00 +8:00 +8:00 +0:00)"))) << dump;
        // Leave neither counts as work nor lowers the target, so the day still shows -8:00.
        EXPECT_TRUE(Has(text, QStringLiteral(R"(3/3/26\s+--:-- +--:-- +0:00 +8:00 +-8:00 +8:00)"))) << dump;
        // The line break right after -8:00 shows that 4 March has no leave column.
        EXPECT_TRUE(Has(text, QStringLiteral(R"(3/4/26\s+--:-- +--:-- +0:00 +8:00 +-8:00\n)"))) << dump;
        EXPECT_TRUE(Has(text, QStringLiteral(R"(Total\s+9:00 +40:00 +-31:00 +8:00)"))) << dump;
        // Before: 2 h - the Friday's 8 h; after: 2 + 9 - 48 h.
        EXPECT_TRUE(Has(text, QStringLiteral(R"(Balance at 3/2/26 : -\s*6:00)"))) << dump;
        EXPECT_TRUE(Has(text, QStringLiteral(R"(Balance at 3/6/26 : -\s*37:00)"))) << dump;
        EXPECT_TRUE(text.contains(QStringLiteral("Last balance at 2/27/26 (Balance: 2:00)"))) << dump;
        EXPECT_TRUE(text.contains(QStringLiteral("Workingtime Print")));
        EXPECT_FALSE(text.contains(QStringLiteral("Anna Adler"))); // no group bands, no letter
    }

    TEST_F(PdfWorkHour, BalancesWithoutStoredBalanceOrAfterThePeriod)
    {
        Add(Day(2026, 3, 2), 8 * H, 12 * H, 1, 1);
        Add(Day(2026, 3, 3), 8 * H, 12 * H, 2, 1);
        Balance(2, Day(2026, 3, 3), 5 * H);
        // Person 1 has no stored balance, so both of its balance lines print ####.
        const QString text = Pdf(-1, false);
        const std::string dump = text.toStdString();
        EXPECT_TRUE(Has(
            text, QStringLiteral(R"(Anna Adler[^\n]*\n\s*Balance at 3/2/26 :\s+####\s+Balance at 3/6/26 :\s+####)")))
            << dump;
        // A balance date within the period lies on or after its first day only.
        EXPECT_TRUE(Has(text, QStringLiteral(R"(Balance at 3/2/26 :\s+<<<<)"))) << dump;
        // Person 2 starts with 5 h before 3 March, works 4 h and has 32 h of target from 3 to 6
        // March: 5 + 4 - 32 = -23.
        EXPECT_TRUE(Has(text, QStringLiteral(R"(Balance at 3/6/26 :\s+-\s*23:00)"))) << dump;
        Balance(2, Day(2026, 3, 10), 5 * H); // after the period
        // Now both dates come before the balance date, so both print <<<<.
        const QString later = Pdf(-1, false);
        EXPECT_TRUE(Has(
            later, QStringLiteral(R"(Bert Brandt[^\n]*\n\s*Balance at 3/2/26 :\s+<<<<\s+Balance at 3/6/26 :\s+<<<<)")))
            << later.toStdString();
    }

    TEST_F(PdfWorkHour, LetterFormPutsAddressAndDateAboveTheTitle)
    {
        Add(Day(2026, 3, 2), 8 * H, 12 * H, 1, 1);
        // The letter form for one person prints the address, then the fixed clock's date in long
        // form, and then the title.
        const QString text = Pdf(1, true);
        const std::string dump = text.toStdString();
        const qsizetype name = text.indexOf(QStringLiteral("Anna Adler"));
        const qsizetype street = text.indexOf(QStringLiteral("Main Street 5"));
        const qsizetype town = text.indexOf(QStringLiteral("Springfield 12345"));
        const qsizetype date = text.indexOf(QStringLiteral("Tuesday, 17. March 2026"));
        const qsizetype title = text.indexOf(QStringLiteral("Worktime from"));
        EXPECT_TRUE(name >= 0 && name < street && street < town && town < date && date < title) << dump;
        EXPECT_TRUE(text.contains(QStringLiteral("Phone 555")));
        // Only the part of Address2 before the semicolon is printed.
        EXPECT_FALSE(text.contains(QStringLiteral("private")));
        // Empty lines between the address and the date.
        EXPECT_GE(text.mid(town, date - town).count(QLatin1Char('\n')), 4) << dump;
        // All persons: no letter.
        EXPECT_FALSE(Pdf(-1, true).contains(QStringLiteral("Main Street")));
    }

    TEST_F(PdfWorkHour, WithoutPeriodTheSecondPersonsLastEntryIsReached)
    {
        Add(Day(2026, 3, 2), 8 * H, 12 * H, 1, 1);
        Add(Day(2026, 3, 3), 8 * H, 12 * H, 1, 1);
        Add(Day(2026, 3, 4), 9 * H, 10 * H, 2, 1);
        Add(Day(2026, 4, 20), 9 * H, 11 * H, 2, 1);
        // Without a period the title has no range, and the report runs to person 2's entry on 20
        // April, where 2 h against 8 h gives -6:00.
        const QString text = Pdf(-1, false, false, 0, 0);
        const std::string dump = text.toStdString();
        EXPECT_TRUE(Has(text, QStringLiteral(R"((^|\n)\s*Worktime\s*\n)"))) << dump;
        EXPECT_TRUE(Has(text, QStringLiteral(R"(4/20/26\s+09:00 +11:00 +2:00 +8:00 +-6:00)"))) << dump;
    }

    TEST_F(PdfWorkHour, DayTargetsOfTheRangeReadMatchTheDayByDayRead)
    {
        // The range is half-open, so GetSollDays returns end - first values, one per day from
        // first up to but not including end.
        const int first = Day(2026, 3, 1);
        const int end = Day(2026, 4, 15);
        // Person 2 gets its own week: 4 h on Day0 to Day3 and none on Day4 to Day6.
        db.exec(QStringLiteral("INSERT INTO PTime(PersID, Day0, Day1, Day2, Day3, Day4, Day5, Day6) VALUES "
                               "(2, 40000, 40000, 40000, 40000, 0, 0, 0)"));
        // Day overrides: two rows for all persons on 10 March, one for person 2 on 11 March and
        // one for person 1 on 12 March. The test asks only that both reads agree on them.
        db.execScript(QStringLiteral("INSERT INTO STime(ActDate, PersID, Day) VALUES (%1, -1, 30000), (%1, -1, 99999), "
                                     "(%2, 2, 70000), (%3, 1, 10000);")
                          .arg(Day(2026, 3, 10))
                          .arg(Day(2026, 3, 11))
                          .arg(Day(2026, 3, 12)));
        targetSettings.Holidays = { Day(2026, 4, 3), Day(2026, 4, 6) };
        struct TCase {
            bool Seasonal;
            bool Inhibit;
        } cases[] = { { false, false }, { true, false }, { false, true }, { true, true } };
        for (const TCase& c : cases) {
            targetSettings.Seasonal = c.Seasonal;
            targetSettings.Inhibit = c.Inhibit;
            for (int pers : { 1, 2 }) {
                SCOPED_TRACE(testing::Message() << c.Seasonal << c.Inhibit << pers);
                const std::vector<int> days = source->GetSollDays(pers, first, end);
                ASSERT_EQ(days.size(), static_cast<size_t>(end - first));
                std::int64_t sum = 0;
                for (int d = first; d < end; ++d) {
                    // Each day of the range read must equal TTargetTime::GetSoll for that day, and
                    // the sum of the days must equal GetSollSum.
                    EXPECT_EQ(days[static_cast<size_t>(d - first)], target->GetSoll(d, pers))
                        << DayNoToQDate(d).toString().toStdString();
                    sum += days[static_cast<size_t>(d - first)];
                }
                EXPECT_EQ(sum, source->GetSollSum(pers, first, end));
            }
        }
        // A reversed range gives an empty vector.
        EXPECT_TRUE(source->GetSollDays(1, end, first).empty());
    }

    TEST_F(PdfWorkHour, PersonsCarryTheirStoredBalance)
    {
        Balance(2, Day(2026, 3, 3), -15 * H);
        const auto persons = source->Persons();
        ASSERT_EQ(persons.size(), 2u);
        // The first person has no stored balance, so both of its fields read 0.
        EXPECT_EQ(persons[0].SaldoDate, 0);
        EXPECT_EQ(persons[0].SaldoTime, 0);
        EXPECT_EQ(persons[1].SaldoDate, Day(2026, 3, 3));
        EXPECT_EQ(persons[1].SaldoTime, -15 * H);
        // The address lines are joined with CRLF: the name, the two quoted parts of Address1, and
        // Address2 up to the semicolon.
        EXPECT_EQ(
            source->GetPersAddr(1), QStringLiteral("Anna Adler\r\nMain Street 5\r\nSpringfield 12345\r\nPhone 555"));
        // The journal-report constructor has no target time to ask.
        TDbReportSource plain(db, *tree, TDefaultSoll(), [] { return 0.0; });
        EXPECT_THROW(plain.GetSollDays(1, 0, 5), std::logic_error);
    }

} // namespace
} // namespace hl::test
