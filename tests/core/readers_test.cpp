// The typed reads the desktop's views and editors take their rows from.
#include "core/editorqueries.h"
#include "core/pagequeries.h"
#include "core/searchqueries.h"
#include "support/tempdb.h"

#include <gtest/gtest.h>

namespace hl {
namespace {

    // Each test gets a new database holding two persons, two cost centres, four journal rows, two
    // expenses and two users. One journal row belongs to a person 9 who has no Pers row.
    class ReadersTest : public test::TempDbTest {
    protected:
        void SetUp() override
        {
            TempDbTest::SetUp();
            // Bob's SaldoTime is NULL, which the person read turns into 0; his Style 3 is what the
            // calendar test looks for.
            Exec("INSERT INTO Pers (PersID, FirstName, LastName, Style, SaldoTime) VALUES (1, 'Ann', 'Alt', 0, 5), "
                 "(2, 'Bob', 'Berg', 3, NULL)");
            // Attrib 1 marks a cost centre whose hours are no work.
            Exec("INSERT INTO Cost (CostId, CostName, Color, GroupID, Attrib, Address) VALUES (10, 'Dev', 7, 0, 0, "
                 "'Street 1'), (11, 'Leave', 8, 0, 1, NULL)");
            // Person 9 no longer exists: its rows are left out where names are read.
            Exec("INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min, Text, CatId) VALUES "
                 "(100, 2000, 1, 10, 3000, 1000, 'b', 4), (100, 1000, 1, 11, 2000, 1000, 'a', NULL), "
                 "(101, 1000, 2, 10, 1500, 500, 'c', 4), (100, 1000, 9, 10, 2000, 1000, 'x', NULL)");
            // BelegNo 2 is inserted before BelegNo 1, so when the reads return BelegNo 1 first,
            // they have ordered the rows themselves.
            Exec("INSERT INTO Expense (ActDate, PersId, CostId, BelegNo, Text, Typ, Amount, Param3, Param4) VALUES "
                 "(100, 2, 10, 2, 'taxi', 1, 1250, 1.5, 'EUR'), (100, 2, 10, 1, 'train', 0, 990, 0, '')");
            // 'zed' is inserted before 'amy', so the user list returning 'zed' first shows it
            // follows stored order.
            Exec("INSERT INTO Users (UserName, KeyBit, PersID) VALUES ('zed', 8, 2), ('amy', 1, 1)");
        }
        void Exec(const char* sql) { db.exec(QString::fromLatin1(sql)); }
    };

    TEST_F(ReadersTest, BookingsComeInDateOrderWithTheNamesTheQuestionsShow)
    {
        // Both of Ann's rows are on day 100 and the one starting at 1000 was inserted second, yet
        // it comes first: rows are ordered by start time within a date.
        const std::vector<TBooking> ofAnn = JournalOfPerson(db, 1);
        ASSERT_EQ(ofAnn.size(), 2u);
        EXPECT_EQ(ofAnn[0].StartTime, 1000);
        EXPECT_EQ(ofAnn[0].CostName, QStringLiteral("Leave"));
        EXPECT_EQ(ofAnn[1].CostId, 10);
        const std::vector<TBooking> expenses = ExpensesOfCost(db, 10);
        ASSERT_EQ(expenses.size(), 2u);
        EXPECT_EQ(expenses[0].BelegNo, 1);
        EXPECT_EQ(expenses[1].Typ, 1);
        EXPECT_EQ(expenses[1].FirstName + expenses[1].LastName, QStringLiteral("BobBerg"));
        // Category 4 holds Ann's row on day 100 and Bob's on day 101.
        EXPECT_EQ(JournalOfCategory(db, 4).size(), 2u);
        EXPECT_EQ(JournalOfCost(db, 10).size(), 2u); // not the one of the missing person
        // Bob's only journal row is on day 101; person 3 has none and gets nullopt.
        EXPECT_EQ(FirstJournalDay(db, 2), std::optional<int>(101));
        EXPECT_EQ(FirstJournalDay(db, 3), std::nullopt);
        EXPECT_EQ(UserOfPerson(db, 2), std::optional<QString>(QStringLiteral("zed")));
        EXPECT_EQ(UserOfPerson(db, 3), std::nullopt);
        const std::vector<TUserRights> users = LoadUserRights(db);
        ASSERT_EQ(users.size(), 2u);
        EXPECT_EQ(users[0].UserName, QStringLiteral("zed")); // as stored, not by name
        // Cost 11 has a NULL Address, read as an empty string; cost 12 does not exist and gives an
        // empty optional.
        const std::optional<TCostRecord> leave = LoadCostRecord(db, 11);
        ASSERT_TRUE(leave);
        EXPECT_EQ(leave->Attrib, 1);
        EXPECT_TRUE(leave->Address.isEmpty());
        EXPECT_FALSE(LoadCostRecord(db, 12));
    }

    TEST_F(ReadersTest, CalendarAndAnalysisRowsOfOneOrEveryPerson)
    {
        // Person 9's row is dropped, leaving three rows. The first is Ann's Leave row at 1000,
        // whose NULL CatId is read as -1, and the third is Bob's.
        const std::vector<TCalendarEntry> all = LoadCalendarEntries(db, 100, 102, std::nullopt);
        ASSERT_EQ(all.size(), 3u);
        EXPECT_EQ(all[0].CatId, -1);
        EXPECT_EQ(all[0].CostName, QStringLiteral("Leave"));
        EXPECT_EQ(all[2].Style, 3);
        // Person 2 has one row in the range; no person has the id -1, so that read is empty.
        EXPECT_EQ(LoadCalendarEntries(db, 100, 102, 2).size(), 1u);
        EXPECT_TRUE(LoadCalendarEntries(db, 100, 102, -1).empty());

        // Only the hours on cost centres that count as work.
        const std::vector<TDayWorkRow> work = LoadDayWork(db, 100, 102, std::nullopt);
        // Ann's Leave hours (Attrib 1) and person 9's row are left out, which leaves Ann's 1000 on
        // Dev and Bob's 500.
        ASSERT_EQ(work.size(), 2u);
        EXPECT_EQ(work[0].PersId, 1);
        EXPECT_EQ(work[0].Time100Min, 1000);
        // Bob's only row is on day 101 and is not counted when the range ends at 101.
        EXPECT_EQ(LoadDayWork(db, 100, 101, 2).size(), 0u);

        // Bob's NULL SaldoTime comes back as 0; person 9 has no Pers row and gives nullopt.
        const std::optional<TPersonRow> bob = LoadPerson(db, 2);
        ASSERT_TRUE(bob);
        EXPECT_EQ(bob->SaldoTime, 0);
        EXPECT_FALSE(LoadPerson(db, 9));
        ASSERT_EQ(LoadCostCentres(db).size(), 2u);
        // The second cost centre returned is Leave, with colour 8.
        EXPECT_EQ(LoadCostCentres(db)[1].Color, 8);
    }

    TEST_F(ReadersTest, TheSearchCountsAndHandsOutTheRowsOfTheRange)
    {
        // false selects journal rows; with no person given, the count is 3, since person 9's row
        // is not among them.
        TSearchReader journal(db, false, 100, 102, std::nullopt);
        EXPECT_EQ(journal.Count(), 3);
        TSearchRecord r;
        // The first row is Ann's Leave booking at 1000; its NULL CatId is read as -1.
        ASSERT_TRUE(journal.Next(r));
        EXPECT_EQ(r.Text, QStringLiteral("a"));
        EXPECT_EQ(r.CatId, -1);
        EXPECT_EQ(r.EndTime, 2000);
        ASSERT_TRUE(journal.Next(r));
        ASSERT_TRUE(journal.Next(r));
        // The third row is Bob's 500 on day 101, and after it Next returns false.
        EXPECT_EQ(r.Time100Min, 500);
        EXPECT_FALSE(journal.Next(r));

        // true selects expenses: person 2's two expenses on day 100, with BelegNo 1 first.
        TSearchReader expenses(db, true, 100, 101, 2);
        EXPECT_EQ(expenses.Count(), 2);
        ASSERT_TRUE(expenses.Next(r));
        EXPECT_EQ(r.BelegNo, 1);
        ASSERT_TRUE(expenses.Next(r));
        // The taxi row carries its amount, its Param3 and Param4 values; expenses have no category
        // and report CatId -1.
        EXPECT_EQ(r.Amount, 1250);
        EXPECT_EQ(r.Param3, 1.5);
        EXPECT_EQ(r.Param4, QStringLiteral("EUR"));
        EXPECT_EQ(r.CatId, -1);
        EXPECT_FALSE(expenses.Next(r));
    }

} // namespace
} // namespace hl
