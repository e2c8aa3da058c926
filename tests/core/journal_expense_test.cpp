/*
 * Tests the expense side of TJournalStore on the fixture's fresh database: the static text
 * helpers, insert-or-update under one key, deletes that remove one row each, changes received by
 * SID, the period list with its display fields, and the automatic reference number kept in the
 * Control table. Each test checks the stored rows by direct SQL and the side effects through the
 * recording audit, outbox, main window and delayed-update fakes. Local writes with uaCloudSynch
 * put one payload per successful call into the outbox, while writes with uaNone and received
 * changes put none there.
 */
#include "core/db.h"
#include "core/journal.h"
#include "journal_fixture.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace hl {
namespace {

    using test::JournalStoreFixture;

    class ExpenseStoreTest : public JournalStoreFixture {
    protected:
        // Takes person, cost and day first and reorders them into the store's argument order (day,
        // type, person, cost, number). Params 1 to 3 are zero, Param4 is empty and the user is
        // "seed". With the default uaNone the seeded row sends no payload.
        bool Add(int pers, int cost, int day, int typ, int no, const char* text, int amount = 1000,
            TDBUpdateAction action = uaNone)
        {
            return store->InsertOrUpdateExpense(day, typ, pers, cost, no, QString::fromLatin1(text), amount, 0, 0, 0.0,
                QString(), QStringLiteral("seed"), action);
        }
        // Returns the texts in rowid order, which is insertion order, so a test can see which of
        // several rows an update or delete hit and whether an updated row kept its place.
        QStringList StoredTexts()
        {
            QStringList l;
            TStatement st(db, QStringLiteral("SELECT Text FROM Expense ORDER BY rowid"));
            while (st.step())
                l << st.text(0);
            return l;
        }
    };

    TEST_F(ExpenseStoreTest, CalculationTexts)
    {
        // Type 0 ignores all parameters. Type 1 shows p1 pieces at p2/100. Type 2 shows p3 with
        // two decimals, the unit p4, and p2/100. Type 3 shows p2/100 and the currency p4. Numbers
        // are right-aligned to six characters, so 500 gives "  5.00" and 142.857 rounds to
        // "142.86". Types outside 0..3, such as 4 or -1, give an empty text.
        const struct {
            int typ, p1, p2;
            double p3;
            const char* p4;
            const char* expected;
        } cases[] = {
            { 0, 3, 500, 2.5, "km", "All including" },
            { 1, 3, 500, 0, "", "3 piece(s) at   5.00" },
            { 2, 0, 70, 142.857, "km", "142.86 km at   0.70" },
            { 2, 0, 1250, 1.5, "h", "  1.50 h at  12.50" },
            { 3, 0, 12345, 0, "CHF", "Foreign currency: 123.45 CHF" },
            { 4, 1, 2, 3, "x", "" },
            { -1, 1, 2, 3, "x", "" },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.typ);
            EXPECT_EQ(TJournalStore::GetSpesenCalc(c.typ, c.p1, c.p2, c.p3, QString::fromLatin1(c.p4)),
                QString::fromLatin1(c.expected));
        }
        // Negative reference numbers stand for expenses without a number and show as empty, while
        // 0 and positive numbers show as their digits.
        EXPECT_EQ(TJournalStore::GetBelegNoPlus(-1), QString());
        EXPECT_EQ(TJournalStore::GetBelegNoPlus(0), QStringLiteral("0"));
        EXPECT_EQ(TJournalStore::GetBelegNoPlus(42), QStringLiteral("42"));
    }

    TEST_F(ExpenseStoreTest, InsertThenUpdateUnderTheSameKey)
    {
        const int day = D(2026, 3, 10);
        ASSERT_TRUE(store->InsertOrUpdateExpense(day, 1, 1, 2, 7, QStringLiteral("Taxi"), 1500, 3, 500, 0.0, QString(),
            QStringLiteral("tester"), uaCloudSynch));
        // Same day, person 1, cost 2 and number 7 as the first call, so this call overwrites type,
        // amount and all four parameters of the Taxi row instead of adding a row.
        ASSERT_TRUE(store->InsertOrUpdateExpense(day, 2, 1, 2, 7, QStringLiteral("Train"), 2000, 0, 40, 50.0,
            QStringLiteral("km"), QStringLiteral("tester"), uaCloudSynch));
        // Another reference number is another expense.
        ASSERT_TRUE(Add(1, 2, day, 0, 8, "Hotel"));
        // Train stands first because the update kept the row of the first insert.
        EXPECT_EQ(StoredTexts(), (QStringList { QStringLiteral("Train"), QStringLiteral("Hotel") }));
        TStatement st(
            db, QStringLiteral("SELECT Typ, Amount, Param1, Param2, Param3, Param4 FROM Expense WHERE BelegNo = 7"));
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.integer(0), 2);
        EXPECT_EQ(st.integer(1), 2000);
        EXPECT_EQ(st.integer(2), 0);
        EXPECT_EQ(st.integer(3), 40);
        EXPECT_DOUBLE_EQ(st.real(4), 50.0);
        EXPECT_EQ(st.text(5), QStringLiteral("km"));

        // Record 0 comes from the first insert. A local write is logged as taUser, with the
        // display name from the SID fake, the cost centre name (cost 2 is Beta), the short date
        // and the given user.
        ASSERT_GE(audit.Records.size(), 2);
        EXPECT_EQ(audit.Records[0].Trigger, taUser);
        EXPECT_EQ(audit.Records[0].Importancy, iInfo);
        EXPECT_EQ(audit.Records[0].Msg, QStringLiteral("Expense entry for Anna Berg in Beta on 3/10/26 by tester"));
        // Only the two uaCloudSynch calls send. The Add with uaNone adds no payload.
        ASSERT_EQ(outbox.Sent.size(), 2);
        const TSyncPayload& p = outbox.Sent[1];
        EXPECT_EQ(p.SyncOp, soInsertOrUpdateExpense);
        EXPECT_EQ(p.PersSID, QStringLiteral("SP1"));
        EXPECT_EQ(p.CostSID, QStringLiteral("SC2"));
        // PI carries day, number, type, amount, Param1 and Param2 in that order. PF carries
        // Param3, PS[0] the text and PS[1] Param4. Person and cost travel as SIDs from the fake
        // map.
        EXPECT_EQ(p.PI, (TPI { day, 7, 2, 2000, 0, 40 }));
        EXPECT_DOUBLE_EQ(p.PF, 50.0);
        EXPECT_EQ(p.PS[0], QStringLiteral("Train"));
        EXPECT_EQ(p.PS[1], QStringLiteral("km"));
    }

    TEST_F(ExpenseStoreTest, DeleteRemovesExactlyOneExpense)
    {
        const int day = D(2026, 3, 10);
        // Expenses without a reference number of one person and day are told
        // apart by negative numbers; 0 may appear in older data, even twice.
        ASSERT_TRUE(Add(1, 1, day, 0, -1, "minus one"));
        ASSERT_TRUE(Add(1, 1, day, 0, -2, "minus two"));
        ASSERT_TRUE(Add(1, 1, day, 0, 5, "five"));
        // Raw SQL bypasses the store so that two rows numbered 0 and one with a NULL number can
        // exist for the same key.
        db.exec(QStringLiteral("INSERT INTO Expense (ActDate, PersId, CostId, BelegNo, Text, Typ, Amount) "
                               "VALUES (?, 1, 1, 0, 'zero a', 0, 1), (?, 1, 1, NULL, 'null', 0, 1), "
                               "(?, 1, 1, 0, 'zero b', 0, 1)"),
            { day, day, day });
        // Cleared so the checks below see only what the deletes log.
        audit.Records.clear();

        // Arguments are person, cost, type, number and day, and all must match. A failed delete
        // logs nothing and sends nothing.
        EXPECT_FALSE(store->DeleteExpense(1, 1, 1, -1, day, QStringLiteral("tester"), uaCloudSynch)); // other type
        EXPECT_FALSE(store->DeleteExpense(1, 2, 0, -1, day, QStringLiteral("tester"), uaCloudSynch)); // other cost
        EXPECT_FALSE(store->DeleteExpense(1, 1, 0, -3, day, QStringLiteral("tester"), uaCloudSynch)); // no such number
        EXPECT_TRUE(audit.Records.isEmpty());
        EXPECT_TRUE(outbox.Sent.isEmpty());

        // Removes only the row numbered -2, and the other rows keep their order.
        ASSERT_TRUE(store->DeleteExpense(1, 1, 0, -2, day, QStringLiteral("tester"), uaCloudSynch));
        EXPECT_EQ(StoredTexts(),
            (QStringList { QStringLiteral("minus one"), QStringLiteral("five"), QStringLiteral("zero a"),
                QStringLiteral("null"), QStringLiteral("zero b") }));
        // Number 0 matches rows with 0 or NULL and takes the earliest by rowid, so three calls
        // remove "zero a", "null" and "zero b" in turn, and a fourth finds nothing.
        ASSERT_TRUE(store->DeleteExpense(1, 1, 0, 0, day, QStringLiteral("tester"), uaCloudSynch));
        EXPECT_EQ(StoredTexts(),
            (QStringList { QStringLiteral("minus one"), QStringLiteral("five"), QStringLiteral("null"),
                QStringLiteral("zero b") }));
        ASSERT_TRUE(store->DeleteExpense(1, 1, 0, 0, day, QStringLiteral("tester"), uaCloudSynch));
        ASSERT_TRUE(store->DeleteExpense(1, 1, 0, 0, day, QStringLiteral("tester"), uaCloudSynch));
        EXPECT_EQ(StoredTexts(), (QStringList { QStringLiteral("minus one"), QStringLiteral("five") }));
        EXPECT_FALSE(store->DeleteExpense(1, 1, 0, 0, day, QStringLiteral("tester"), uaCloudSynch));

        // Record 0 is the first successful delete, of a cost 1 row, hence Alpha.
        EXPECT_EQ(audit.Records[0].Msg, QStringLiteral("Expense deleted for Anna Berg in Alpha on 3/10/26 by tester"));
        EXPECT_EQ(audit.Records[0].Trigger, taUser);
        ASSERT_EQ(outbox.Sent.size(), 4);
        const TSyncPayload& p = outbox.Sent[0];
        EXPECT_EQ(p.SyncOp, soDeleteExpense);
        // The payload holds the stored row's values: amount 1000 from Add's default, with zero
        // params.
        EXPECT_EQ(p.PI, (TPI { day, -2, 0, 1000, 0, 0 }));
        EXPECT_EQ(p.PS[0], QStringLiteral("minus two"));
    }

    TEST_F(ExpenseStoreTest, DeleteSendsTheValuesOfTheDeletedRow)
    {
        const int day = D(2026, 3, 10);
        ASSERT_TRUE(store->InsertOrUpdateExpense(day, 3, 2, 1, 12, QStringLiteral("Dinner"), 9000, 0, 12000, 0.75,
            QStringLiteral("USD"), QStringLiteral("seed"), uaNone));
        // The delete call gives no type-specific values, amount or text, yet the payload below
        // carries all of them, so they are read from the row before it is removed.
        ASSERT_TRUE(store->DeleteExpense(2, 1, 3, 12, day, QStringLiteral("tester"), uaCloudSynch));
        ASSERT_EQ(outbox.Sent.size(), 1);
        const TSyncPayload& p = outbox.Sent[0];
        EXPECT_EQ(p.PersSID, QStringLiteral("SP2"));
        EXPECT_EQ(p.CostSID, QStringLiteral("SC1"));
        EXPECT_EQ(p.PI, (TPI { day, 12, 3, 9000, 0, 12000 }));
        EXPECT_DOUBLE_EQ(p.PF, 0.75);
        EXPECT_EQ(p.PS[0], QStringLiteral("Dinner"));
        EXPECT_EQ(p.PS[1], QStringLiteral("USD"));
        EXPECT_EQ(ExpenseCount(), 0);
    }

    TEST_F(ExpenseStoreTest, ReceivedExpenseChanges)
    {
        // Loads the period rows first so that ExpenseRows reflects later refreshes.
        store->SetDateRange();
        const int day = D(2026, 3, 10);
        // The SID overload resolves SP1 and SC1 through the fake. uaGUI refreshes the window and
        // the row list at once. A received change is logged as taCloud with the sender as user.
        ASSERT_TRUE(store->InsertOrUpdateExpense(QStringLiteral("SP1"), QStringLiteral("SC1"), day, 0, 3,
            QStringLiteral("Lunch"), 1200, 0, 0, 0.0, QString(), QStringLiteral("doc1"), uaGUI));
        EXPECT_EQ(win.ExpenseUpdates, 1);
        ASSERT_EQ(store->ExpenseRows().size(), 1u);
        EXPECT_EQ(audit.Records.last().Trigger, taCloud);
        EXPECT_EQ(audit.Records.last().Msg, QStringLiteral("Expense entry for Anna Berg in Alpha on 3/10/26 by doc1"));

        // uaGUIDelayed only marks duExpense for a later refresh, so the list still shows one row.
        ASSERT_TRUE(store->InsertOrUpdateExpense(QStringLiteral("SP1"), QStringLiteral("SC1"), day, 0, 4,
            QStringLiteral("Coffee"), 300, 0, 0, 0.0, QString(), QStringLiteral("doc2"), uaGUIDelayed));
        EXPECT_EQ(delayed.Marks, QList<TDelayedGUIUpdateSet> { DelayedSet(duExpense) });
        EXPECT_EQ(store->ExpenseRows().size(), 1u); // left to the delayed update

        ASSERT_TRUE(store->DeleteExpense(
            QStringLiteral("SP1"), QStringLiteral("SC1"), day, 0, 3, QStringLiteral("doc3"), uaGUI));
        // The immediate refresh reloads from the database and so also picks up Coffee, removing
        // Lunch.
        EXPECT_EQ(win.ExpenseUpdates, 2);
        ASSERT_EQ(store->ExpenseRows().size(), 1u);
        EXPECT_EQ(store->ExpenseRows()[0].Text, QStringLiteral("Coffee"));
        EXPECT_TRUE(outbox.Sent.isEmpty());

        audit.Records.clear();
        // An unknown SID makes the fake throw. The store returns false and logs the exception text
        // with taDB and iError, and no row is written, so the count stays 1.
        EXPECT_FALSE(store->InsertOrUpdateExpense(QStringLiteral("SP1"), QStringLiteral("nope"), day, 0, 5, QString(),
            1, 0, 0, 0.0, QString(), QStringLiteral("doc4"), uaGUI));
        EXPECT_FALSE(store->DeleteExpense(
            QStringLiteral("nobody"), QStringLiteral("SC1"), day, 0, 4, QStringLiteral("doc5"), uaGUI));
        EXPECT_EQ(audit.Messages(),
            (QStringList { QStringLiteral("Exception when insert/update expense: Unknown CostSID nope"),
                QStringLiteral("Exception when delete expense: Unknown PersonSID nobody") }));
        for (const auto& r : audit.Records) {
            EXPECT_EQ(r.Trigger, taDB);
            EXPECT_EQ(r.Importancy, iError);
        }
        EXPECT_EQ(ExpenseCount(), 1);
    }

    TEST_F(ExpenseStoreTest, PeriodRowsWithDisplayFields)
    {
        // Person 2, cost 1, type 1, number -1, amount 1500, 3 pieces at 500.
        ASSERT_TRUE(store->InsertOrUpdateExpense(D(2026, 3, 4), 1, 2, 1, -1, QStringLiteral("Pens"), 1500, 3, 500, 0.0,
            QString(), QStringLiteral("seed"), uaNone));
        ASSERT_TRUE(Add(1, 2, D(2026, 3, 5), 0, 17, "Hotel", 12345));
        ASSERT_TRUE(Add(3, 1, D(2026, 4, 1), 0, 1, "April"));
        // Expenses of a person or cost centre that no longer exists are not shown.
        ASSERT_TRUE(Add(8, 1, D(2026, 3, 6), 0, 1, "ghost person"));
        ASSERT_TRUE(Add(1, 9, D(2026, 3, 6), 0, 1, "ghost cost"));
        // Only the two March rows of existing persons and cost centres are listed: the April row
        // falls outside the period, and the ghost rows have no person or cost centre.
        store->SetDateRange();
        const std::vector<TExpenseRow>& rows = store->ExpenseRows();
        ASSERT_EQ(rows.size(), 2u);
        EXPECT_EQ(rows[0].FullName, QStringLiteral("Carl"));
        EXPECT_EQ(rows[0].BelegNoPlus, QString());
        EXPECT_EQ(rows[0].Calculation, QStringLiteral("3 piece(s) at   5.00"));
        // Amounts are cents shown with two decimals and right-aligned to six characters: 1500
        // gives " 15.00" and 12345 gives "123.45".
        EXPECT_EQ(rows[0].AmountAsStr, QStringLiteral(" 15.00"));
        EXPECT_EQ(rows[0].ActDateAsStr, QStringLiteral("3/4/26"));
        EXPECT_EQ(rows[0].CostName, QStringLiteral("Alpha"));
        EXPECT_EQ(rows[1].FullName, QStringLiteral("Anna Berg"));
        EXPECT_EQ(rows[1].BelegNoPlus, QStringLiteral("17"));
        EXPECT_EQ(rows[1].Calculation, QStringLiteral("All including"));
        EXPECT_EQ(rows[1].AmountAsStr, QStringLiteral("123.45"));
        EXPECT_EQ(store->SpesenPos(), 0);

        // With false and 1 only person 1's rows remain, so Pens of person 2 drops out. The
        // arguments of RefreshSpesen are day, number, person and cost.
        store->SetSpesenFilter(false, 1);
        store->RefreshSpesen(D(2026, 3, 5), 17, 1, 2);
        ASSERT_EQ(store->ExpenseRows().size(), 1u);
        EXPECT_EQ(store->ExpenseRows()[0].Text, QStringLiteral("Hotel"));

        // With true both rows are back, and SpesenPos is the index of the row matching the given
        // key: Hotel at 1, Pens at 0.
        store->SetSpesenFilter(true, 1);
        store->RefreshSpesen(D(2026, 3, 5), 17, 1, 2);
        EXPECT_EQ(store->SpesenPos(), 1);
        store->RefreshSpesen(D(2026, 3, 4), -1, 2, 1);
        EXPECT_EQ(store->SpesenPos(), 0);
        // Given only a day, the position goes to that day's row, which is Hotel at index 1.
        store->RefreshSpesen(D(2026, 3, 5));
        EXPECT_EQ(store->SpesenPos(), 1);
    }

    // Older data may hold several expenses under one key: an update changes
    // only the first one, as a delete removes only the first one.
    TEST_F(ExpenseStoreTest, UpdateChangesOnlyTheFirstOfSeveralUnderOneKey)
    {
        const int day = D(2026, 3, 10);
        const struct {
            const char* name;
            // QVariant() writes NULL, which an update with number 0 matches just like 0.
            QVariant belegNo; // of the two older rows
            int updateNo;
        } cases[] = {
            { "numbered 0", 0, 0 },
            { "without number", QVariant(), 0 },
            { "numbered 5", 5, 5 },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // Each case starts from an empty table.
            db.exec(QStringLiteral("DELETE FROM Expense"));
            for (const char* text : { "first", "second" })
                db.exec(QStringLiteral("INSERT INTO Expense (ActDate, PersId, CostId, BelegNo, Text, Typ, Amount) "
                                       "VALUES (?, 1, 2, ?, ?, 0, 100)"),
                    { day, c.belegNo, QString::fromLatin1(text) });
            // Type 1 and amount 700 land in the first row only, so the second keeps 100/0.
            ASSERT_TRUE(Add(1, 2, day, 1, c.updateNo, "changed", 700));
            EXPECT_EQ(StoredTexts(), (QStringList { QStringLiteral("changed"), QStringLiteral("second") }));
            EXPECT_EQ(db.scalar(QStringLiteral("SELECT group_concat(Amount || '/' || Typ, ' ') FROM "
                                               "(SELECT Amount, Typ FROM Expense ORDER BY rowid)"))
                          ->toString(),
                QStringLiteral("700/1 100/0"));
        }
    }

    TEST_F(ExpenseStoreTest, AutomaticReferenceNumbersStopAtTheLargestNumber)
    {
        // The stored value is the last number used, and the next one is stored+1, here 2147483647,
        // the largest int.
        store->SetAutoReferenceNumber(2147483646);
        EXPECT_EQ(store->GetAutoReferenceNumber(), QStringLiteral("2147483647"));
        // A stored last number that leaves no next int, including ones too long for any integer or
        // written with a leading plus, is refused with std::overflow_error whose text names the
        // stored value.
        for (const char* stored : { "2147483647", "2147483648", "99999999999999999999999", "+99999999999999999999" }) {
            SCOPED_TRACE(stored);
            db.exec(QStringLiteral("UPDATE Control SET CtrlVal = ? WHERE CtrlName = 'Expenses'"),
                { QString::fromLatin1(stored) });
            try {
                store->GetAutoReferenceNumber();
                ADD_FAILURE() << "no refusal";
            } catch (const std::overflow_error& e) {
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QString::fromLatin1(stored))) << e.what();
            }
        }
        // A stored text that is no number counts as no number stored, so numbering starts at 1 as
        // on an empty table.
        db.exec(QStringLiteral("UPDATE Control SET CtrlVal = 'none' WHERE CtrlName = 'Expenses'"));
        EXPECT_EQ(store->GetAutoReferenceNumber(), QStringLiteral("1"));
    }

    TEST_F(ExpenseStoreTest, AutomaticReferenceNumbers)
    {
        EXPECT_EQ(store->GetAutoReferenceNumber(), QStringLiteral("1"));
        store->SetAutoReferenceNumber(41);
        EXPECT_EQ(store->GetAutoReferenceNumber(), QStringLiteral("42"));
        store->SetAutoReferenceNumber(42);
        EXPECT_EQ(store->GetAutoReferenceNumber(), QStringLiteral("43"));
        // One Control row holds the last number set, not the next one, and no user name. The
        // second Set changed that row rather than adding one.
        TStatement st(db, QStringLiteral("SELECT CtrlVal, UserName FROM Control WHERE CtrlName = 'Expenses'"));
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.text(0), QStringLiteral("42"));
        EXPECT_TRUE(st.isNull(1));
        EXPECT_FALSE(st.step());
    }

} // namespace
} // namespace hl
