// Every write of one journal entry or expense is one transaction with its
// audit entry: one commit (the disk syncs of a commit are most of a save's
// time), and an audit entry that cannot be written takes the change back.

#include "core/audittrail.h"
#include "core/db.h"
#include "core/journal.h"
#include "journal_fixture.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <functional>

namespace hl {
namespace {

    // This replaces the fixture's audit with a real TAuditTrail, so audit entries go to the
    // AuditTrail table and fail when that table is gone. Commits are counted through an SQLite
    // commit hook.
    class JournalCommitTest : public test::JournalStoreFixture {
    protected:
        void SetUp() override
        {
            JournalStoreFixture::SetUp();
            realAudit = std::make_unique<TAuditTrail>(db, clock);
            store = std::make_unique<TJournalStore>(db, *realAudit, sids, &outbox, &win, &delayed, clock);
            // SQLite calls CountCommit on each commit with &commits. Returning 0 lets the commit
            // go ahead, because a non-zero return turns it into a rollback.
            sqlite3_commit_hook(db.handle(), &JournalCommitTest::CountCommit, &commits);
        }
        void TearDown() override
        {
            // The hook is removed before the base teardown, so it no longer points at this
            // fixture's counter.
            sqlite3_commit_hook(db.handle(), nullptr, nullptr);
            JournalStoreFixture::TearDown();
        }
        static int CountCommit(void* counter)
        {
            ++*static_cast<int*>(counter);
            return 0;
        }
        // The table name is pasted into the SQL text; it is only called with fixed names here.
        int Count(const char* table)
        {
            return db.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(table))->toInt();
        }

        std::unique_ptr<TAuditTrail> realAudit;
        int commits = 0;
    };

    // A named write, with the row counts expected after it runs on a store seeded by Seed.
    struct TWrite {
        const char* name;
        std::function<bool(TJournalStore&, int day)> run;
        int journalRows; // after the write, from one seeded entry and one seeded expense
        int expenseRows;
    };

    // The order matters: WritesJoinACallersTransaction picks writes 0, 3, 4 and 5 by index.
    const TWrite kWrites[] = {
        { "insert entry",
            [](TJournalStore& s, int day) {
                return s.InsertInJournal(
                    1, 1, day, 120000, 130000, QStringLiteral("x"), QStringLiteral("t"), -1, uaCloudSynch);
            },
            2, 1 },
        { "replace entry",
            [](TJournalStore& s, int day) {
                // The first three arguments match the seeded entry's PersId, day and StartTime
                // 80000, so the entry is replaced and the rows stay at one.
                return s.ReplaceInJournal(1, day, 80000, 2, 2, day, 90000, 100000, QStringLiteral("y"),
                    QStringLiteral("t"), -1, uaCloudSynch);
            },
            1, 1 },
        { "delete entry",
            [](TJournalStore& s, int day) {
                return s.DeleteFromJournal(1, day, 80000, QStringLiteral("t"), uaCloudSynch);
            },
            0, 1 },
        { "insert expense",
            [](TJournalStore& s, int day) {
                // The insert and update calls differ only in the fifth argument, 8 against 7. The
                // seeded expense has BelegNo 7, so 7 updates it and the count stays 1, while 8
                // adds a row and gives 2.
                return s.InsertOrUpdateExpense(day, 0, 1, 1, 8, QStringLiteral("Hotel"), 9000, 0, 0, 0.0, QString(),
                    QStringLiteral("t"), uaCloudSynch);
            },
            1, 2 },
        { "update expense",
            [](TJournalStore& s, int day) {
                return s.InsertOrUpdateExpense(day, 0, 1, 1, 7, QStringLiteral("Taxi"), 9000, 0, 0, 0.0, QString(),
                    QStringLiteral("t"), uaCloudSynch);
            },
            1, 1 },
        { "delete expense",
            [](TJournalStore& s, int day) {
                // The arguments match the seeded expense (PersId 1, CostId 1, Typ 0, BelegNo 7),
                // so it is removed.
                return s.DeleteExpense(1, 1, 0, 7, day, QStringLiteral("t"), uaCloudSynch);
            },
            1, 0 },
    };

    void Seed(TDatabase& db, int day)
    {
        // The row has StartTime 80000 and EndTime 90000, with Time100Min 10000 for the one hour
        // between them.
        db.exec(QStringLiteral("INSERT INTO Journal (PersId, ActDate, StartTime, EndTime, Time100Min, Text, CostId) "
                               "VALUES (1, ?, 80000, 90000, 10000, 'seed', 1)"),
            { day });
        db.exec(QStringLiteral("INSERT INTO Expense (ActDate, PersId, CostId, BelegNo, Text, Typ, Amount) "
                               "VALUES (?, 1, 1, 7, 'seed', 0, 100)"),
            { day });
    }

    TEST_F(JournalCommitTest, EachWriteIsOneCommitWithItsAuditEntry)
    {
        const int day = D(2026, 3, 10);
        for (const TWrite& w : kWrites) {
            SCOPED_TRACE(w.name);
            // The tables are cleared on each round, so every write starts from the single seeded
            // entry and expense.
            db.execScript(QStringLiteral("DELETE FROM Journal; DELETE FROM Expense; DELETE FROM AuditTrail;"));
            Seed(db, day);
            outbox.Sent.clear();
            commits = 0;
            ASSERT_TRUE(w.run(*store, day));
            // Exactly one commit covers both the change and its audit entry.
            EXPECT_EQ(commits, 1);
            EXPECT_EQ(Count("Journal"), w.journalRows);
            EXPECT_EQ(Count("Expense"), w.expenseRows);
            EXPECT_GE(Count("AuditTrail"), 1);
            EXPECT_FALSE(outbox.Sent.isEmpty());
        }
    }

    // A failing audit entry (its table gone) undoes the change itself, and
    // nothing is sent for a change that was not kept.
    TEST_F(JournalCommitTest, WriteWhoseAuditEntryFailsLeavesNoTrace)
    {
        const int day = D(2026, 3, 10);
        for (const TWrite& w : kWrites) {
            SCOPED_TRACE(w.name);
            // IF EXISTS keeps later rounds from failing once the table is already gone. Without
            // the table, each write's audit entry throws.
            db.execScript(QStringLiteral("DROP TABLE IF EXISTS AuditTrail; DELETE FROM Journal; DELETE FROM Expense;"));
            Seed(db, day);
            outbox.Sent.clear();
            EXPECT_THROW(w.run(*store, day), EDatabaseError);
            EXPECT_FALSE(db.inTransaction());
            EXPECT_EQ(Count("Journal"), 1);
            EXPECT_EQ(Count("Expense"), 1);
            // Comparing text and amount shows that a replace or update was undone, which row
            // counts alone would not.
            EXPECT_EQ(db.scalar(QStringLiteral("SELECT Text FROM Journal"))->toString(), QStringLiteral("seed"));
            EXPECT_EQ(
                db.scalar(QStringLiteral("SELECT Text || Amount FROM Expense"))->toString(), QStringLiteral("seed100"));
            EXPECT_TRUE(outbox.Sent.isEmpty());
        }
    }

    // Inside a caller's transaction (an import), the writes are kept or
    // dropped with it.
    TEST_F(JournalCommitTest, WritesJoinACallersTransaction)
    {
        const int day = D(2026, 3, 10);
        Seed(db, day);
        // The first round drops the outer transaction without committing, which leaves the seed as
        // it was for the second round.
        for (const bool keep : { false, true }) {
            SCOPED_TRACE(keep);
            commits = 0;
            {
                TTransaction outer(db);
                for (const int i : { 0, 3, 4, 5 }) // insert entry, insert, update and delete expense
                    ASSERT_TRUE(kWrites[i].run(*store, day)) << kWrites[i].name;
                // No commit inside the outer transaction shows that the writes joined it instead
                // of committing on their own.
                EXPECT_EQ(commits, 0);
                if (keep)
                    outer.commit();
            }
            EXPECT_EQ(commits, keep ? 1 : 0);
            EXPECT_EQ(Count("Journal"), keep ? 2 : 1);
            // When kept: the insert adds one expense, the update keeps the count and the delete
            // removes one, so 1 + 1 - 1 = 1. Four writes give four audit entries.
            EXPECT_EQ(Count("Expense"), 1);
            EXPECT_EQ(Count("AuditTrail"), keep ? 4 : 0);
        }
    }

} // namespace
} // namespace hl
