/*
 * Checks how the fixture's target works out a person's planned time per day and over ranges, and
 * how its writes of week plans and seasonal days reach the database, audit log, outbox and delayed
 * updates. A day takes the person's own week plan, or else the default plan stored under id -1.
 * With seasons on, a seasonal row may replace it, and with inhibiting on, a holiday drops it to
 * zero. Most tests flip settings.Inhibit and settings.Seasonal on one target and check sums and
 * ranges against GetSoll day by day. Times count 10000 per hour, as the audit texts show: 5000
 * prints as 0:30.
 */
#include "md_fixture.h"

#include "core/control.h"
#include "core/settings.h"
#include "core/targetsettings.h"
#include "platform/inifile.h"

#include <QLocale>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    int D(int y, int m, int d) { return DateToDayNo(QDate(y, m, d)); }

    // Monday comes first, as the plan audit text lists Mo to Su. The default week sums to 380000
    // and kHalf to exactly half, 190000, which GetFullPens and GetPersPens return.
    const TWeekPlan kDefault = { 80000, 80000, 80000, 80000, 60000, 0, 0 };
    const TWeekPlan kHalf = { 40000, 40000, 40000, 40000, 30000, 0, 0 };

    // Person 1 works half time by an own plan; person 2 has no plan of their own.
    class TargetTimeTest : public MdTest {
    protected:
        void SetUp() override
        {
            MdTest::SetUp();
            AddPers(1, QStringLiteral("Half"), QStringLiteral("Time"), QStringLiteral("P1"));
            AddPers(2, QStringLiteral("Full"), QStringLiteral("Time"), QStringLiteral("P2"));
            AddPlan(-1, kDefault);
            AddPlan(1, kHalf);
            // Week of Monday 28 July 2025; Friday 1 August is a fixed holiday.
            AddSeason(D(2025, 7, 29), -1, 5000);
            AddSeason(D(2025, 7, 29), 2, 7000); // person 2 has no own plan: not used
            AddSeason(D(2025, 7, 30), 1, 12345);
            AddSeason(D(2025, 8, 2), -1, 5000);
            AddSeason(D(2025, 8, 1), -1, 9000);
        }
    };

    // Holidays win only with Inhibit on, and then they win over seasons too. Seasons replace the
    // plan even on Saturdays and holidays. A person with an own plan reads only their own seasons,
    // while a person without one, or an unknown id such as 77, takes the default plan and default
    // seasons.
    TEST_F(TargetTimeTest, GetSollByPlanSeasonAndHoliday)
    {
        const struct {
            const char* name;
            bool inhibit;
            bool seasonal;
            int day;
            int pers;
            int expected;
        } cases[] = {
            { "own plan Monday", false, false, D(2025, 7, 28), 1, 40000 },
            { "default plan Monday", false, false, D(2025, 7, 28), 2, 80000 },
            { "own plan Friday", false, false, D(2025, 8, 1), 1, 30000 },
            { "Saturday", false, false, D(2025, 8, 2), 2, 0 },
            { "holiday inhibited, own plan", true, false, D(2025, 8, 1), 1, 0 },
            { "holiday inhibited, default plan", true, false, D(2025, 8, 1), 2, 0 },
            { "holiday inhibited, even with a season", true, true, D(2025, 8, 1), 2, 0 },
            { "not a holiday, inhibited", true, false, D(2025, 7, 31), 2, 80000 },
            { "seasons off", false, false, D(2025, 7, 29), 2, 80000 },
            { "default season for a person without plan", false, true, D(2025, 7, 29), 2, 5000 },
            { "own plan ignores default seasons", false, true, D(2025, 7, 29), 1, 40000 },
            { "own season", false, true, D(2025, 7, 30), 1, 12345 },
            { "no season that day", false, true, D(2025, 7, 30), 2, 80000 },
            { "season on a Saturday", false, true, D(2025, 8, 2), 2, 5000 },
            { "season on a holiday, not inhibited", false, true, D(2025, 8, 1), 2, 9000 },
            { "unknown person uses the default", false, false, D(2025, 7, 28), 77, 80000 },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            settings.Inhibit = c.inhibit;
            settings.Seasonal = c.seasonal;
            EXPECT_EQ(target.GetSoll(c.day, c.pers), c.expected);
        }
    }

    // This test builds a TTargetTime over the ini-backed program settings through
    // TProgramTargetSettings, so the holidays come from Feiertag.SetDefault. That list holds 1
    // August and Whit Monday 2025 but not Whit Monday 2026. Before InhibtFDPlan is set, 1 August
    // still gives person 2 the default Friday value of 60000.
    TEST_F(TargetTimeTest, ProgramSettingsAndTheirHolidayCalendar)
    {
        TControlStore store(db, audit);
        TIniFile ini(dir() + QStringLiteral("/cfg/Horalog.ini"));
        TProgramSettings program(store, ini);
        program.Feiertag.SetDefault();
        TProgramTargetSettings adapter(program);
        TTargetTime real(ctx, md, adapter);

        const int august1 = D(2025, 8, 1);
        const int whitMonday = D(2025, 6, 9);
        EXPECT_EQ(real.GetSoll(august1, 2), 60000);
        program.InhibtFDPlan = true;
        EXPECT_EQ(real.GetSoll(august1, 2), 0);
        EXPECT_EQ(real.GetSoll(august1, 1), 0);
        EXPECT_EQ(real.GetSoll(whitMonday, 2), 0);
        EXPECT_EQ(real.GetSoll(D(2026, 5, 25), 2), 80000); // Whit Monday 2026 is not in the default list
        // Saturdays are no holidays for the target: the plan decides.
        program.SatFlag = true;
        AddPlan(3, { 0, 0, 0, 0, 0, 10000, 0 });
        EXPECT_EQ(real.GetSoll(D(2025, 8, 2), 3), 10000);
        // SollSPlaner turns seasons on here, so person 2, who has no own plan, gets the default
        // season of 5000 on 29 July.
        program.SollSPlaner = true;
        EXPECT_EQ(real.GetSoll(D(2025, 7, 29), 2), 5000);
        // With industrial minutes on, 7500 is logged as the decimal 0.75 hours rather than in
        // hours and minutes.
        program.SetUseIndustrieMinutes(true);
        ASSERT_TRUE(
            real.InsertUpdateDeleteSTime(QStringLiteral("P2"), D(2025, 7, 29), 7500, QStringLiteral("me"), uaNone));
        EXPECT_TRUE(audit.Records.last().Msg.contains(QStringLiteral("set to      0.75 by me")))
            << audit.Records.last().Msg.toStdString();
    }

    // Without any PTime row, neither an own plan nor a default plan exists, so the day is 0.
    // Person 1 then counts as having no plan and reads the default seasons that the case table
    // showed them ignoring.
    TEST_F(TargetTimeTest, WithoutAnyPlanTheTargetIsZero)
    {
        db.exec(QStringLiteral("DELETE FROM PTime"));
        EXPECT_EQ(target.GetSoll(D(2025, 7, 28), 2), 0);
        settings.Seasonal = true;
        EXPECT_EQ(target.GetSoll(D(2025, 7, 29), 1), 5000); // falls back to the default seasons
    }

    // GetSollSum covers start up to but not including ende, for every mix of flags and for persons
    // 1, 2 and the default id -1. A reversed range sums to 0.
    TEST_F(TargetTimeTest, SollSumIsTheSumOfTheDays)
    {
        settings.Dated.insert(D(2025, 7, 31));
        const int start = D(2025, 7, 21);
        const int ende = D(2025, 8, 11);
        for (const bool inhibit : { false, true }) {
            for (const bool seasonal : { false, true }) {
                for (const int pers : { 1, 2, -1 }) {
                    SCOPED_TRACE(QStringLiteral("inhibit %1 seasonal %2 person %3")
                                     .arg(inhibit)
                                     .arg(seasonal)
                                     .arg(pers)
                                     .toStdString());
                    settings.Inhibit = inhibit;
                    settings.Seasonal = seasonal;
                    std::int64_t expected = 0;
                    for (int d = start; d < ende; ++d)
                        expected += target.GetSoll(d, pers);
                    EXPECT_EQ(target.GetSollSum(pers, start, ende), expected);
                }
            }
        }
        EXPECT_EQ(target.GetSollSum(2, ende, start), 0);
    }

    // Every day of the range must match GetSoll, from Saturday 19 July to Tuesday 12 August. This
    // includes the duplicate season row and a default season on 31 July, a date that is also in
    // settings.Dated.
    TEST_F(TargetTimeTest, SollRangeAgreesWithGetSollDayByDay)
    {
        settings.Dated.insert(D(2025, 7, 31));
        AddSeason(D(2025, 7, 30), 1, 22222); // a younger duplicate: the older row counts
        AddSeason(D(2025, 7, 31), -1, 3000); // a season on a holiday
        const int start = D(2025, 7, 19);
        const int ende = D(2025, 8, 13);
        // The size is asserted first so that indexing range by d - start cannot run past its end.
        const auto compare = [&](const char* stage) {
            for (const bool inhibit : { false, true }) {
                for (const bool seasonal : { false, true }) {
                    for (const int pers : { 1, 2, -1 }) {
                        SCOPED_TRACE(QStringLiteral("%1 inhibit %2 seasonal %3 person %4")
                                         .arg(QLatin1String(stage))
                                         .arg(inhibit)
                                         .arg(seasonal)
                                         .arg(pers)
                                         .toStdString());
                        settings.Inhibit = inhibit;
                        settings.Seasonal = seasonal;
                        const std::vector<int> range = target.GetSollRange(pers, start, ende);
                        ASSERT_EQ(range.size(), static_cast<std::size_t>(ende - start));
                        for (int d = start; d < ende; ++d)
                            EXPECT_EQ(range[static_cast<std::size_t>(d - start)], target.GetSoll(d, pers))
                                << DayNoToQDate(d).toString(Qt::ISODate).toStdString();
                    }
                }
            }
        };
        compare("part-time plan");
        // Person 2 gets a plan of their own, person 1 loses theirs: the next
        // range reads the plans again, and the seasons follow the plan in use.
        AddPlan(2, { 10000, 20000, 30000, 40000, 50000, 60000, 70000 });
        db.exec(QStringLiteral("DELETE FROM PTime WHERE PersId = 1"));
        compare("plans changed");
        // A reversed range gives an empty vector, and a one-day range holds exactly that day's
        // GetSoll.
        EXPECT_TRUE(target.GetSollRange(2, ende, start).empty());
        EXPECT_EQ(target.GetSollRange(2, start, start + 1), std::vector<int> { target.GetSoll(start, 2) });
    }

    TEST_F(TargetTimeTest, SollSumFromTheStartOfTheJournal)
    {
        // The window starts on Monday 28 July, so the sum to 4 August covers Monday to Thursday at
        // 80000 each. Friday 1 August counts as a plain 60000, the holiday not being inhibited.
        mainWindow.Show(D(2025, 7, 28), 7);
        // Empty journal: from the main window's first day.
        EXPECT_EQ(target.GetSollSum(2, 0, D(2025, 8, 4)), 4 * 80000 + 60000);
        AddCost(1, QStringLiteral("c"), 0);
        // One entry of person 1 on 31 July moves the start of person 2's sum to that day too. That
        // leaves Thursday at 80000 and Friday at 60000.
        AddJournal(D(2025, 7, 31), 0, 1, 1, 100);
        EXPECT_EQ(target.GetSollSum(2, 0, D(2025, 8, 4)), 80000 + 60000);
    }

    // Each centre gets its own power-of-two duration, so a total names the centres it counted. 700
    // is 100 + 200 + 400, so centres with attribute 0, null and 2 count, and attributes 1 and 3 do
    // not. Widening the range adds the 10000 and 20000 entries, giving 10700 and 30700. Person 2's
    // 5000 never counts.
    TEST_F(TargetTimeTest, IstSumCountsOnlyWorkingTimeCostCentres)
    {
        AddCost(1, QStringLiteral("attrib 0"), 0, 0);
        AddCost(2, QStringLiteral("attrib null"), 0, std::nullopt);
        AddCost(3, QStringLiteral("inactive"), 0, 2);
        AddCost(4, QStringLiteral("no work"), 0, 1);
        AddCost(5, QStringLiteral("inactive no work"), 0, 3);
        const int day = D(2025, 7, 28);
        for (int c = 1; c <= 5; ++c)
            AddJournal(day, c * 10000, 1, c, 100 << (c - 1)); // 100, 200, 400, 800, 1600
        AddJournal(day, 0, 2, 1, 5000); // another person
        AddJournal(day - 1, 0, 1, 1, 10000); // before the start
        AddJournal(day + 1, 0, 1, 1, 20000); // the end day is not included

        EXPECT_EQ(target.GetIstSum(1, day, day + 1), 700);
        EXPECT_EQ(target.GetIstSum(1, 0, day + 1), 10700);
        EXPECT_EQ(target.GetIstSum(1, 0, day + 2), 30700);
        EXPECT_EQ(target.GetIstSum(3, 0, day + 2), 0);
    }

    TEST_F(TargetTimeTest, WorkloadTexts)
    {
        // GetPersPens gives -1 for a person without an own plan, and CalcPartPens then shows 100
        // %. Plan 3 sums to 3 × 80000 + 13334 = 253334, which is 66.67 % of 380000 and prints as
        // 67 %.
        EXPECT_EQ(target.GetFullPens(), 380000);
        EXPECT_EQ(target.GetPersPens(1), 190000);
        EXPECT_EQ(target.GetPersPens(2), -1);
        EXPECT_EQ(target.CalcPartPens(1), QStringLiteral("50 %"));
        EXPECT_EQ(target.CalcPartPens(2), QStringLiteral("100 %"));
        AddPlan(3, { 80000, 80000, 80000, 13334, 0, 0, 0 });
        EXPECT_EQ(target.CalcPartPens(3), QStringLiteral("67 %"));

        // An empty default plan gives no workload rather than a division by zero.
        db.exec(QStringLiteral("UPDATE PTime SET Day0 = 0, Day1 = 0, Day2 = 0, Day3 = 0, Day4 = 0 WHERE PersId = -1"));
        // Person 1 keeps an own plan of 190000, but the default now sums to 0, so the ratio prints
        // as ? %. Person 2 stays at 100 %.
        EXPECT_EQ(target.CalcPartPens(1), QStringLiteral("? %"));
        EXPECT_EQ(target.CalcPartPens(2), QStringLiteral("100 %"));
        db.exec(QStringLiteral("DELETE FROM PTime WHERE PersId = -1"));
        EXPECT_EQ(target.GetFullPens(), 0);
        EXPECT_EQ(target.CalcPartPens(1), QStringLiteral("? %"));
    }

    TEST_F(TargetTimeTest, BudgetHours)
    {
        const int monday = D(2025, 7, 28);
        // CalcBudgetHours applies the factor to the default week: half of 380000 is 190000. When
        // the end equals or precedes the start, the start day alone still counts, giving Monday's
        // 80000.
        EXPECT_EQ(target.CalcBudgetHours(0.5, monday, monday + 7), 190000);
        EXPECT_EQ(target.CalcBudgetHours(1.0, monday, monday), 80000);
        EXPECT_EQ(target.CalcBudgetHours(1.0, monday, monday - 3), 80000);
        settings.Seasonal = true;
        // Default seasons of 3 and 5 replace the plan on Monday 11 and Tuesday 12 August, so the
        // factor works on these small values.
        AddSeason(monday + 14, -1, 3);
        AddSeason(monday + 15, -1, 5);
        EXPECT_EQ(target.CalcBudgetHours(0.5, monday + 14, monday + 15), 2); // 1.5 rounds to even
        EXPECT_EQ(target.CalcBudgetHours(0.5, monday + 15, monday + 16), 2); // 2.5 rounds to even
        settings.Seasonal = false;

        std::int64_t year = 0;
        // QDate counts Monday as 1, hence dayOfWeek() - 1. The expected yearly sum leaves out
        // seasons and holidays.
        for (QDate d(2026, 1, 1); d.year() == 2026; d = d.addDays(1))
            year += kDefault[static_cast<std::size_t>(d.dayOfWeek() - 1)];
        EXPECT_EQ(target.CalcHoursThisYear(), year);
    }

    TEST_F(TargetTimeTest, PlanWritesAuditAndSend)
    {
        // The plan sums to 4 × 70000 + 5000 + 12500 = 297500. Saved with uaCloudSynch, it is
        // audited with trigger taUser and sent once, with Friday in PI[4] and Sunday in PF. It
        // also refreshes the PTimeTable view and the main window's date at once.
        const TWeekPlan plan = { 70000, 70000, 70000, 70000, 5000, 0, 12500 };
        ASSERT_TRUE(target.InsertOrUpdatePTime(QStringLiteral("P2"), plan, QStringLiteral("me"), uaCloudSynch));
        EXPECT_EQ(target.GetPersPens(2), 297500);
        ASSERT_EQ(audit.Records.size(), 1);
        EXPECT_EQ(audit.Records[0].Trigger, taUser);
        EXPECT_EQ(audit.Records[0].Importancy, iInfo);
        EXPECT_EQ(audit.Records[0].Msg,
            QStringLiteral("Plan time for P2 (Mo:     7:00, Tu:     7:00, We:     7:00, Th:     7:00, Fr:     0:30, "
                           "Sa:     0:00, Su:     1:15) setup by me"));
        ASSERT_EQ(outbox.Sent.size(), 1);
        EXPECT_EQ(outbox.Sent[0].SyncOp, soInsertOrUpdatePTime);
        EXPECT_EQ(outbox.Sent[0].PersSID, QStringLiteral("P2"));
        EXPECT_EQ(outbox.Sent[0].PI[4], 5000);
        EXPECT_EQ(outbox.Sent[0].PF, 12500.0);
        EXPECT_EQ(views.Calls, QStringList { QStringLiteral("PTimeTable") });
        EXPECT_EQ(mainWindow.Calls, QStringList { QStringLiteral("ActualiseDate") });

        // An empty SID with uaGUIDelayed replaces the default plan. The audit trigger is taCloud,
        // nothing is sent, and the refreshes wait as pending delayed flags. The industrial setting
        // changes the time texts, so the expected message is built with Time100MinToStr(true,
        // ...).
        settings.Industrial = true;
        ASSERT_TRUE(target.InsertOrUpdatePTime(QString(), plan, QStringLiteral("doc"), uaGUIDelayed));
        EXPECT_EQ(target.GetFullPens(), 297500);
        EXPECT_EQ(audit.Records[1].Trigger, taCloud);
        QStringList t;
        for (const int v : plan)
            t << Time100MinToStr(true, v);
        EXPECT_EQ(audit.Records[1].Msg,
            QStringLiteral("Default plan time (Mo:%1, Tu:%2, We:%3, Th:%4, Fr:%5, Sa:%6, Su:%7) "
                           "setup by doc")
                .arg(t[0], t[1], t[2], t[3], t[4], t[5], t[6]));
        EXPECT_EQ(delayed.Pending, DelayedSet(duPTime) | DelayedSet(duDate));
        EXPECT_EQ(outbox.Sent.size(), 1);

        // Deleting person 1's plan leaves GetPersPens at -1 and sends soDeletePTime. Deleting the
        // default with uaGUI sends nothing, as the final count of two shows.
        ASSERT_TRUE(target.DeletePTime(QStringLiteral("P1"), QStringLiteral("me"), uaCloudSynch));
        EXPECT_EQ(target.GetPersPens(1), -1);
        EXPECT_EQ(audit.Records.last().Msg, QStringLiteral("Plan time deleted for P1 by me"));
        ASSERT_EQ(outbox.Sent.size(), 2);
        EXPECT_EQ(outbox.Sent[1].SyncOp, soDeletePTime);
        ASSERT_TRUE(target.DeletePTime(QString(), QStringLiteral("doc"), uaGUI));
        EXPECT_EQ(audit.Records.last().Msg, QStringLiteral("Default plan time deleted by doc"));
        EXPECT_EQ(target.GetFullPens(), 0);

        // An unknown SID makes both calls return false and log a fatal taDB record. Deletion
        // reuses the setup message, and nothing is sent.
        EXPECT_FALSE(target.InsertOrUpdatePTime(QStringLiteral("PX"), plan, QStringLiteral("doc"), uaGUI));
        EXPECT_EQ(audit.Records.last().Trigger, taDB);
        EXPECT_EQ(audit.Records.last().Importancy, iFatal);
        EXPECT_EQ(audit.Records.last().Msg, QStringLiteral("Exception when setup time plan: Unknown PersonSID PX"));
        EXPECT_FALSE(target.DeletePTime(QStringLiteral("PX"), QStringLiteral("doc"), uaGUI));
        EXPECT_EQ(audit.Records.last().Msg, QStringLiteral("Exception when setup time plan: Unknown PersonSID PX"));
        EXPECT_EQ(outbox.Sent.size(), 2);
    }

    TEST_F(TargetTimeTest, SeasonalDayReplacesOlderRowsAndNamesTheDay)
    {
        settings.Seasonal = true;
        const int day = D(2025, 7, 30);
        AddSeason(day, 1, 2000); // an older duplicate
        // Saving 5000 replaces both the fixture's 12345 and the extra 2000 row, leaving one row.
        // The outbox carries the day in PI[0] and the value in PI[1].
        ASSERT_TRUE(
            target.InsertUpdateDeleteSTime(QStringLiteral("P1"), day, 5000, QStringLiteral("me"), uaCloudSynch));
        EXPECT_EQ(Int(QStringLiteral("SELECT count(*) FROM STime WHERE ActDate = ? AND PersId = 1"), { day }), 1);
        EXPECT_EQ(target.GetSoll(day, 1), 5000);
        const QString dayText = QLocale().toString(QDate(2025, 7, 30), QLocale::ShortFormat);
        EXPECT_EQ(audit.Records.last().Msg,
            QStringLiteral("Seasonal planned time on %1 for P1 set to      0:30 by me").arg(dayText));
        EXPECT_EQ(audit.Records.last().Trigger, taUser);
        ASSERT_EQ(outbox.Sent.size(), 1);
        EXPECT_EQ(outbox.Sent[0].SyncOp, soInsertUpdateDeleteSTime);
        EXPECT_EQ(outbox.Sent[0].PersSID, QStringLiteral("P1"));
        EXPECT_EQ(outbox.Sent[0].PI[0], day);
        EXPECT_EQ(outbox.Sent[0].PI[1], 5000);

        // A value of 0 deletes the default season of 29 July, and the empty SID leaves a blank
        // where the name goes. Person 2 then falls back to the plan's 80000 although seasons are
        // on.
        ASSERT_TRUE(target.InsertUpdateDeleteSTime(QString(), D(2025, 7, 29), 0, QStringLiteral("doc"), uaGUIDelayed));
        EXPECT_EQ(
            Int(QStringLiteral("SELECT count(*) FROM STime WHERE PersId = -1 AND ActDate = ?"), { D(2025, 7, 29) }), 0);
        EXPECT_EQ(audit.Records.last().Msg,
            QStringLiteral("Seasonal planned time on %1 for  deleted by doc")
                .arg(QLocale().toString(QDate(2025, 7, 29), QLocale::ShortFormat)));
        EXPECT_EQ(audit.Records.last().Trigger, taCloud);
        EXPECT_EQ(delayed.Pending, DelayedSet(duPTime) | DelayedSet(duDate));
        EXPECT_EQ(outbox.Sent.size(), 1);
        EXPECT_EQ(target.GetSoll(D(2025, 7, 29), 2), 80000);

        // A failing call logs the delete message even for a non-zero value, and it must leave no
        // database transaction open.
        EXPECT_FALSE(target.InsertUpdateDeleteSTime(QStringLiteral("PX"), day, 1, QStringLiteral("doc"), uaGUI));
        EXPECT_EQ(audit.Records.last().Msg,
            QStringLiteral("Exception when delete seasonal planned time: Unknown PersonSID PX"));
        EXPECT_FALSE(db.inTransaction());
    }

} // namespace
} // namespace hl::test
