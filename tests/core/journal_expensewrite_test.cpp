/*
 * Tests TExpenseWriter and TUserRowWrites on the demo database. Each test gets a recording outbox
 * that is attached to the shared stores for its lifetime. Expense rows of person 2, cost 4 on kDay
 * are written by direct SQL and read back in rowid order, so a test sees exactly which row a
 * writer call hit. Cases cover picking a free reference number, replacing and deleting a row named
 * by its full key, a refused insert that must leave the old row and send nothing, and user updates
 * that apply all their columns or none.
 */
#include "core/journal_expensewrite.h"

#include "core/datastores.h"
#include "core/users.h"
#include "core/userwrite.h"
#include "support/demodb.h"

#include <gtest/gtest.h>

namespace hl {
namespace {

    class ExpenseWriterTest : public ::testing::Test {
    protected:
        void SetUp() override { demo.Stores().SetSyncOutbox(&outbox); }
        // Cleared so the stores keep no address of outbox, which as a later member is destroyed
        // before demo.
        void TearDown() override { demo.Stores().SetSyncOutbox(nullptr); }
        // The number goes in as a QVariant so a test can also store NULL. Cost 4, type 0 and empty
        // params are fixed.
        void Put(const QVariant& belegNo, const QString& text, int amount, int pers = 2)
        {
            demo.DM().Db().exec(
                QStringLiteral("INSERT INTO Expense (ActDate, PersId, CostId, BelegNo, Text, Typ, Amount, "
                               "Param1, Param2, Param3, Param4) VALUES (?, ?, 4, ?, ?, 0, ?, 0, 0, 0, '')"),
                { kDay, pers, belegNo, text, amount });
        }
        // Each row reads as "number text", with NULL shown as "null".
        QStringList Rows()
        {
            QStringList rows;
            TStatement st(demo.DM().Db(),
                QStringLiteral("SELECT BelegNo, Text FROM Expense WHERE ActDate = ? AND PersId = 2 ORDER BY rowid"));
            st.bind(1, kDay);
            while (st.step())
                rows << (st.isNull(0) ? QStringLiteral("null") : QString::number(st.integer(0))) + QLatin1Char(' ')
                        + st.text(1);
            return rows;
        }
        // Key values line up with what Put writes, so a key names an existing row by day, person,
        // cost, type, number, text and amount.
        TExpenseKey Key(int belegNo, const char* text, int amount)
        {
            return TExpenseKey { kDay, 2, 4, 0, belegNo, QString::fromLatin1(text), amount };
        }

        const int kDay = DateToDayNo(QDate(2026, 3, 23));
        test::TDemoData demo;
        test::TRecordingOutbox outbox;
        // Declared after demo, so the stores exist when the writer is built from them.
        TExpenseWriter writer { demo.Stores() };
    };

    TEST_F(ExpenseWriterTest, NumbersOfADay)
    {
        Put(-1, QStringLiteral("a"), 1);
        Put(-2, QStringLiteral("b"), 1);
        Put(5, QStringLiteral("c"), 1);
        Put(-1, QStringLiteral("other person"), 1, 1);
        const TExpenseKey own = Key(-2, "b", 1);
        const struct {
            int Wanted;
            const TExpenseKey* Ignore;
            std::optional<int> Expected;
        } cases[] = {
            { -1, nullptr, -3 }, // after -1 and -2
            { 5, nullptr, std::nullopt },
            { 6, nullptr, 6 },
            { 0, nullptr, 0 },
            { -1, &own, -2 }, // its own number stays free for it
            { 5, &own, std::nullopt },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Wanted);
            EXPECT_EQ(writer.NumberFor(kDay, 2, c.Wanted, c.Ignore), c.Expected);
        }
    }

    TEST_F(ExpenseWriterTest, ReplaceAndDeleteHitTheOpenedRowAndSendAfterTheCommit)
    {
        Put(QVariant(), QStringLiteral("Coffee"), 300);
        Put(0, QStringLiteral("Tea"), 250);
        TExpenseValues now { kDay, 0, 2, 4, -1, QStringLiteral("Green tea"), 260, 0, 0, 0.0, QString() };
        // Number 0 alone would also match the NULL-numbered Coffee row that comes first. Text and
        // amount in the key pick Tea. With no negative number in use, -1 is free and returned.
        EXPECT_EQ(writer.Replace(Key(0, "Tea", 250), now, QStringLiteral("T")), -1);
        EXPECT_EQ(Rows(), (QStringList { QStringLiteral("null Coffee"), QStringLiteral("-1 Green tea") }));
        // A replace sends a delete of the old values followed by an insert of the new ones.
        ASSERT_EQ(outbox.Sent.size(), 2);
        EXPECT_EQ(outbox.Sent[0].SyncOp, soDeleteExpense);
        EXPECT_EQ(outbox.Sent[1].SyncOp, soInsertOrUpdateExpense);

        // A key with number 0 reaches the NULL-numbered row. Once it is gone, the same key returns
        // false.
        EXPECT_TRUE(writer.Delete(Key(0, "Coffee", 300), QStringLiteral("T")));
        EXPECT_EQ(Rows(), QStringList { QStringLiteral("-1 Green tea") });
        EXPECT_FALSE(writer.Delete(Key(0, "Coffee", 300), QStringLiteral("T")));
    }

    TEST_F(ExpenseWriterTest, AFailedWriteLeavesTheOldRowAndSendsNothing)
    {
        Put(3, QStringLiteral("Train"), 900);
        // Aborts every insert on Expense, so the insert half of Replace fails after the old row
        // was removed.
        demo.DM().Db().execScript(
            QStringLiteral("CREATE TRIGGER Refuse BEFORE INSERT ON Expense BEGIN SELECT RAISE(ABORT, 'full'); END"));
        TExpenseValues now { kDay, 0, 2, 4, 3, QStringLiteral("Train back"), 900, 0, 0, 0.0, QString() };
        EXPECT_ANY_THROW(writer.Replace(Key(3, "Train", 900), now, QStringLiteral("T")));
        // The old row is still there and nothing was sent, so the delete was undone and payloads
        // only leave once the write has succeeded.
        EXPECT_EQ(Rows(), QStringList { QStringLiteral("3 Train") });
        EXPECT_TRUE(outbox.Sent.isEmpty());
    }

    TEST_F(ExpenseWriterTest, UserRowWrites)
    {
        TUserRowWrites users(demo.DM().Db());
        ASSERT_TRUE(demo.Stores().Users().AddNewUser(QStringLiteral("ANNA"), QStringLiteral("x"), 5, 1, false));
        EXPECT_TRUE(users.Exists(QStringLiteral("ANNA")));
        EXPECT_FALSE(users.Exists(QStringLiteral("anna")));
        // Sets KeyBit 7 and PersId 2, checked below as 7*10+2 = 72.
        EXPECT_TRUE(users.UpdateRights(QStringLiteral("ANNA"), 7, 2));
        EXPECT_EQ(demo.DM()
                      .Db()
                      .scalar(QStringLiteral("SELECT KeyBit * 10 + PersId FROM Users WHERE UserName = 'ANNA'"))
                      ->toInt(),
            72);
        EXPECT_TRUE(users.Delete(QStringLiteral("ANNA")));
        // Deleting or updating a user that is not there returns false.
        EXPECT_FALSE(users.Delete(QStringLiteral("ANNA")));
        EXPECT_FALSE(users.UpdateRights(QStringLiteral("ANNA"), 7, 2));
    }

    // The user editor's save of an existing user: rights, person and password
    // together or not at all.
    TEST_F(ExpenseWriterTest, UserUpdateWritesRightsAndPasswordTogether)
    {
        TUserRowWrites users(demo.DM().Db());
        TUserStore& store = demo.Stores().Users();
        const QString anna = QStringLiteral("ANNA");
        ASSERT_TRUE(store.AddNewUser(anna, QStringLiteral("old"), 5, 1, false));
        int key = 0;
        int pers = 0;
        const auto signIn = [&](const char* password) {
            return store.CheckUserAuthorization(anna, QString::fromUtf8(password), key, pers);
        };

        // With no password given, the old one keeps working and only the rights change.
        EXPECT_TRUE(users.UpdateUser(anna, 7, 2, std::nullopt));
        EXPECT_EQ(signIn("old"), cuarPassed);
        EXPECT_EQ(key * 10 + pers, 72);

        EXPECT_TRUE(users.UpdateUser(anna, 3, 1, QStringLiteral("new")));
        EXPECT_EQ(signIn("new"), cuarPassed);
        EXPECT_EQ(key * 10 + pers, 31);

        // Refuses any change of PassHash, so the password part of the next update fails.
        demo.DM().Db().execScript(QStringLiteral(
            "CREATE TRIGGER Refuse BEFORE UPDATE OF PassHash ON Users BEGIN SELECT RAISE(ABORT, 'full'); END"));
        // Rights stay at 3/1 after the throw, so rights and password are written together or not
        // at all.
        EXPECT_ANY_THROW(users.UpdateUser(anna, 6, 2, QStringLiteral("newer")));
        EXPECT_EQ(signIn("new"), cuarPassed);
        EXPECT_EQ(key * 10 + pers, 31);

        // An unknown user is reported with false, not an exception.
        EXPECT_FALSE(users.UpdateUser(QStringLiteral("NOBODY"), 7, 2, QStringLiteral("x")));
    }

} // namespace
} // namespace hl
