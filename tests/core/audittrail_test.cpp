/*
 * Checks TAuditTrail against a temporary SQLite database: single and batched writes,
 * per-importance counters, replacement of a refused entry by a fatal one, period queries and
 * purging. Rows are read straight from the AuditTrail table's TimeStamp, Trigger, Importancy and
 * Message columns. A fixed clock supplies the time stamps used for now. SQLite triggers that RAISE
 * make chosen inserts fail, and the connection's prepared statements are inspected to show that
 * the insert is prepared once and reused.
 */
#include "core/audittrail.h"

#include "core/db.h"
#include "support/fakes.h"
#include "support/tempdb.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace hl {
namespace {

    class AuditTrailTest : public test::TempDbTest {
    protected:
        // 17 March 2026 10:30 local time.
        test::TFixedClock clock;
        // clock is declared before audit, and db lives in the base, so both exist before audit is
        // constructed from them.
        TAuditTrail audit { db, clock };

        int Count(const QString& where = QStringLiteral("1=1"))
        {
            // The condition is a fixed text of this test, never user input.
            return db.scalar(QStringLiteral("SELECT Count(*) FROM AuditTrail WHERE ") + where)->toInt();
        }
        QStringList Messages()
        {
            QStringList l;
            TStatement st(db, QStringLiteral("SELECT Message FROM AuditTrail ORDER BY rowid"));
            while (st.step())
                l << st.text(0);
            return l;
        }
        // Time stamps count whole days per unit, so subtracting daysAgo moves the entry back by
        // that many days.
        void Put(int daysAgo, TAuditImportancy imp, const QString& msg)
        {
            audit.AuditTrail(taUser, imp, msg, clock.NowDateTime() - daysAgo);
        }
    };

    TEST_F(AuditTrailTest, WritesEntryWithNowAndKeepsQuotes)
    {
        // Without a time stamp the entry gets the clock's now.
        audit.AuditTrail(taCloud, iWarning, QStringLiteral("it's 'quoted'"));
        TStatement st(db, QStringLiteral("SELECT TimeStamp, Trigger, Importancy, Message FROM AuditTrail"));
        ASSERT_TRUE(st.step());
        EXPECT_DOUBLE_EQ(st.real(0), clock.NowDateTime());
        // taCloud is stored as 2, and iWarning as 2 too: importance runs Fatal 0, Error 1, Warning
        // 2, Info 3, Hint 4.
        EXPECT_EQ(st.integer(1), 2);
        EXPECT_EQ(st.integer(2), 2);
        // Quotes arrive verbatim, so the message is bound as a value and not spliced into the SQL.
        EXPECT_EQ(st.text(3), "it's 'quoted'");
        EXPECT_EQ(audit.LastAuditTrailMsg(), "it's 'quoted'");
    }

    TEST_F(AuditTrailTest, ClosedConnectionWritesNothingButRemembersTheText)
    {
        db.close();
        // Writing on a closed connection raises nothing. The text is still remembered, but no
        // counter grows and no row appears after reopening.
        EXPECT_NO_THROW(audit.AuditTrail(taDB, iError, QStringLiteral("lost")));
        EXPECT_EQ(audit.LastAuditTrailMsg(), "lost");
        EXPECT_EQ(audit.AuditTrailStatistic()[iError], 0);
        db.open(dbFile());
        EXPECT_EQ(Count(), 0);
    }

    // How often the connection's kept audit insert has run; -1 when it holds none.
    int AuditInsertRuns(TDatabase& db)
    {
        int runs = -1;
        // Walks every prepared statement on the connection and takes the run count of the one
        // whose SQL starts with the AuditTrail insert. A second such statement fails the check.
        for (sqlite3_stmt* st = sqlite3_next_stmt(db.handle(), nullptr); st; st = sqlite3_next_stmt(db.handle(), st)) {
            if (QString::fromUtf8(sqlite3_sql(st)).startsWith(QStringLiteral("INSERT INTO AuditTrail"))) {
                EXPECT_EQ(runs, -1) << "prepared twice";
                runs = sqlite3_stmt_status(st, SQLITE_STMTSTATUS_RUN, 0);
            }
        }
        return runs;
    }

    TEST_F(AuditTrailTest, InsertIsPreparedOncePerConnection)
    {
        for (int i = 0; i < 3; ++i)
            audit.AuditTrail(taDB, iInfo, QStringLiteral("entry %1").arg(i));
        // Three entries mean three runs of one statement, so the insert is prepared once and
        // reused.
        EXPECT_EQ(AuditInsertRuns(db), 3);
        db.close();
        db.open(dbFile());
        // After reopening, the new connection holds no such statement, and the next write prepares
        // one there.
        EXPECT_EQ(AuditInsertRuns(db), -1);
        audit.AuditTrail(taDB, iInfo, QStringLiteral("after reopening"));
        EXPECT_EQ(AuditInsertRuns(db), 1);
        EXPECT_EQ(Messages(), (QStringList { "entry 0", "entry 1", "entry 2", "after reopening" }));
        TDatabase other; // the kept statement holds no lock on the file
        other.open(dbFile());
        EXPECT_EQ(other.exec(QStringLiteral("DELETE FROM AuditTrail")), 4);
    }

    TEST_F(AuditTrailTest, CountersGrowWithEveryEntryAndReloadFromTable)
    {
        // Importancy 1 is Error, so after loading only counter index 1 is 1.
        db.exec(QStringLiteral("INSERT INTO AuditTrail VALUES(1, 1, 1, 'old error')"));
        audit.LoadAuditTrailStatistic();
        EXPECT_EQ(audit.AuditTrailStatistic(), (std::array<int, 5> { 0, 1, 0, 0, 0 }));
        audit.AuditTrail(taDB, iHint, QStringLiteral("a"));
        audit.AuditTrail(taDB, iHint, QStringLiteral("b"));
        audit.AuditTrail(taDB, iFatal, QStringLiteral("c"));
        // New entries add to the loaded counts, one per entry.
        EXPECT_EQ(audit.AuditTrailStatistic(), (std::array<int, 5> { 1, 1, 0, 0, 2 }));
        audit.LoadAuditTrailStatistic();
        // Reloading from the table gives the same counts, so the counters track the rows.
        EXPECT_EQ(audit.AuditTrailStatistic(), (std::array<int, 5> { 1, 1, 0, 0, 2 }));
    }

    TEST_F(AuditTrailTest, FailedInsertWritesFatalReplacement)
    {
        db.exec(QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON AuditTrail WHEN NEW.Message = 'boom' "
                               "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        // The given stamp 12.5 is not used. The replacement row takes now, taDB, iFatal and a
        // prefixed message, and only the fatal counter grows.
        audit.AuditTrail(taUser, iInfo, QStringLiteral("boom"), 12.5);
        TStatement st(db, QStringLiteral("SELECT TimeStamp, Trigger, Importancy, Message FROM AuditTrail"));
        ASSERT_TRUE(st.step());
        EXPECT_DOUBLE_EQ(st.real(0), clock.NowDateTime());
        EXPECT_EQ(st.integer(1), taDB);
        EXPECT_EQ(st.integer(2), iFatal);
        EXPECT_EQ(st.text(3), "Exception in DataMain.AuditTrail: boom");
        EXPECT_FALSE(st.step());
        EXPECT_EQ(audit.AuditTrailStatistic()[iInfo], 0);
        EXPECT_EQ(audit.AuditTrailStatistic()[iFatal], 1);
    }

    TEST_F(AuditTrailTest, ManyEntriesAreWrittenInOrderWithTheirStamps)
    {
        // More than one statement holds, and a rest of several sizes.
        std::vector<TAuditEntry> entries;
        for (int i = 0; i < 300; ++i)
            entries.push_back({ i == 7 ? 0 : 1000.0 + i, QStringLiteral("entry %1 'q'").arg(i) });
        audit.AuditTrailMany(taUser, iWarning, entries);
        TStatement st(
            db, QStringLiteral("SELECT TimeStamp, Trigger, Importancy, Message FROM AuditTrail ORDER BY rowid"));
        for (int i = 0; i < 300; ++i) {
            ASSERT_TRUE(st.step()) << i;
            EXPECT_DOUBLE_EQ(st.real(0), i == 7 ? clock.NowDateTime() : 1000.0 + i);
            EXPECT_EQ(st.integer(1), taUser);
            EXPECT_EQ(st.integer(2), iWarning);
            EXPECT_EQ(st.text(3), QStringLiteral("entry %1 'q'").arg(i));
        }
        EXPECT_FALSE(st.step());
        EXPECT_EQ(audit.AuditTrailStatistic()[iWarning], 300);
        EXPECT_EQ(audit.LastAuditTrailMsg(), "entry 299 'q'");
        // An empty batch writes no row.
        audit.AuditTrailMany(taDB, iInfo, {});
        EXPECT_EQ(Count(), 300);
    }

    TEST_F(AuditTrailTest, FailingEntryOfManyIsReplacedAndTheOthersStayOnce)
    {
        // A statement undone as a whole, and one that keeps the rows before the failure.
        for (const char* raise : { "ABORT", "FAIL" }) {
            SCOPED_TRACE(raise);
            // ABORT undoes the whole failing statement, while FAIL keeps the rows that statement
            // wrote before e5. Either way each other entry must appear exactly once, in order,
            // with e5 replaced in its place.
            db.execScript(QStringLiteral("DELETE FROM AuditTrail; DROP TRIGGER IF EXISTS refuse; "
                                         "CREATE TRIGGER refuse BEFORE INSERT ON AuditTrail WHEN NEW.Message = 'e5' "
                                         "BEGIN SELECT RAISE(%1, 'refused'); END")
                              .arg(QLatin1String(raise)));
            // Reloading after the DELETE starts the counters from zero for each pass.
            audit.LoadAuditTrailStatistic();
            std::vector<TAuditEntry> entries;
            for (int i = 0; i < 10; ++i)
                entries.push_back({ 50.0, QStringLiteral("e%1").arg(i) });
            audit.AuditTrailMany(taUser, iInfo, entries);
            EXPECT_EQ(Messages(),
                (QStringList {
                    "e0", "e1", "e2", "e3", "e4", "Exception in DataMain.AuditTrail: e5", "e6", "e7", "e8", "e9" }));
            EXPECT_EQ(audit.AuditTrailStatistic()[iInfo], 9);
            EXPECT_EQ(audit.AuditTrailStatistic()[iFatal], 1);
        }
    }

    TEST_F(AuditTrailTest, FailureOfTheReplacementPropagates)
    {
        db.exec(
            QStringLiteral("CREATE TRIGGER refuse BEFORE INSERT ON AuditTrail BEGIN SELECT RAISE(ABORT, 'no'); END"));
        // With every insert refused, the replacement fails too and its EDatabaseError reaches the
        // caller.
        EXPECT_THROW(audit.AuditTrail(taUser, iInfo, QStringLiteral("x")), EDatabaseError);
    }

    TEST_F(AuditTrailTest, NamesOfImportanceAndTrigger)
    {
        const QStringList imps { "Fatal", "Error", "Warning", "Info", "Hint" };
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(TAuditTrail::GetAuditTrailImpotancyStr(i), imps[i]);
        EXPECT_EQ(TAuditTrail::GetAuditTrailTriggerStr(0), "User");
        EXPECT_EQ(TAuditTrail::GetAuditTrailTriggerStr(1), "DB");
        EXPECT_EQ(TAuditTrail::GetAuditTrailTriggerStr(2), "Cloud");
        // Indices outside the names, such as 5 or -1, give an empty string.
        EXPECT_EQ(TAuditTrail::GetAuditTrailImpotancyStr(5), "");
        EXPECT_EQ(TAuditTrail::GetAuditTrailTriggerStr(-1), "");
    }

    TEST_F(AuditTrailTest, PeriodQueryFindsTodaysEntryAndOrdersByTime)
    {
        const int today = clock.Today();
        audit.AuditTrail(taDB, iInfo, QStringLiteral("now"));
        audit.AuditTrail(taDB, iInfo, QStringLiteral("morning"), today + 0.1);
        audit.AuditTrail(taDB, iInfo, QStringLiteral("yesterday"), today - 0.5);
        audit.AuditTrail(taDB, iInfo, QStringLiteral("tomorrow"), today + 1);
        // A row with a NULL message, late in the day.
        db.exec(QStringLiteral("INSERT INTO AuditTrail VALUES(?, 0, 0, NULL)"), { today + 0.9 });
        // The range includes its start and excludes its end, so tomorrow at today + 1 and
        // yesterday are left out. Rows come ordered by time stamp, and a NULL message reads as
        // empty.
        const auto rows = audit.LoadAuditTrail(today, today + 1);
        ASSERT_EQ(rows.size(), 3);
        EXPECT_EQ(rows[0].Message, "morning");
        EXPECT_EQ(rows[1].Message, "now");
        EXPECT_EQ(rows[1].Importancy, iInfo);
        EXPECT_EQ(rows[1].Trigger, taDB);
        EXPECT_EQ(rows[2].Message, "");
        EXPECT_EQ(audit.LoadAuditTrail(today - 1, today + 2).size(), 5);
    }

    TEST_F(AuditTrailTest, PurgeCountsAndKeepsFatalEntries)
    {
        for (int i = 0; i < 3; ++i)
            Put(400, iWarning, QStringLiteral("old warning"));
        Put(400, iError, QStringLiteral("old error"));
        Put(300, iError, QStringLiteral("recent error"));
        for (int i = 0; i < 11; ++i)
            Put(31, iInfo, QStringLiteral("old info"));
        Put(40, iHint, QStringLiteral("old hint"));
        Put(29, iInfo, QStringLiteral("recent info"));
        Put(1000, iFatal, QStringLiteral("ancient fatal"));

        // 30 days applies to Info and Hint entries, and 366 days to Warning and Error. The 3
        // warnings and the error at 400 days count as 4 errors, and the 11 infos at 31 days plus
        // the hint at 40 count as 12 lines. Fatal entries stay however old they are.
        audit.PurgeAuditTrail(30, 366);
        EXPECT_EQ(Messages(),
            (QStringList {
                "recent error", "recent info", "ancient fatal", "4 errors , 12 lines purged from audit trail" }));
        TStatement st(db, QStringLiteral("SELECT Trigger, Importancy FROM AuditTrail WHERE Message LIKE '%purged%'"));
        ASSERT_TRUE(st.step());
        // The summary entry is written as a DB trigger with Hint importance.
        EXPECT_EQ(st.integer(0), taDB);
        EXPECT_EQ(st.integer(1), iHint);
    }

    TEST_F(AuditTrailTest, PurgeBoundaryIsTheWholeDay)
    {
        // Trunc(now - 30): entries of that day itself are kept.
        const int limit = static_cast<int>(Trunc(clock.NowDateTime() - 30));
        // A stamp just before the day's start is purged, while one at the start itself is kept.
        audit.AuditTrail(taDB, iInfo, QStringLiteral("just before"), limit - 0.0001);
        audit.AuditTrail(taDB, iInfo, QStringLiteral("at limit"), limit);
        audit.PurgeAuditTrail(30, 0);
        EXPECT_EQ(Messages(), (QStringList { "at limit", "1 lines purged from audit trail" }));
    }

    TEST_F(AuditTrailTest, PurgeOfNothingWritesNothing)
    {
        Put(1, iInfo, QStringLiteral("fresh"));
        Put(500, iError, QStringLiteral("old but errors kept forever"));
        audit.PurgeAuditTrail(30, 0);
        // A limit of 0 turns that kind of purge off. With nothing purged, no summary row is
        // written.
        audit.PurgeAuditTrail(0, 0);
        EXPECT_EQ(Count(), 2);
        db.close();
        // Purging on a closed connection raises nothing.
        EXPECT_NO_THROW(audit.PurgeAuditTrail(30, 366));
    }

    TEST_F(AuditTrailTest, OnlyErrorsPurgedGivesErrorsText)
    {
        Put(400, iWarning, QStringLiteral("w"));
        audit.PurgeAuditTrail(30, 366);
        // With no lines purged, the lines part is empty, which leaves two spaces before "purged".
        EXPECT_EQ(Messages(), QStringList { "1 errors  purged from audit trail" });
    }

    // A full disk makes SQLite end the caller's transaction: neither the entries
    // nor a replacement entry may then be written on their own, each committing
    // alone; the caller sees the error and nothing of its transaction stays.
    TEST_F(AuditTrailTest, WriteAfterTheDatabaseEndedTheTransactionRaises)
    {
        const QString text(2000, QLatin1Char('x'));
        for (const bool many : { true, false }) {
            SCOPED_TRACE(many);
            // Lifts any cap left by the previous pass, then limits the file to four pages beyond
            // its current size, so the writes soon hit a full disk.
            db.exec(QStringLiteral("PRAGMA max_page_count = 2147483647"));
            const int before = Count();
            const int pages = db.scalar(QStringLiteral("PRAGMA page_count"))->toInt();
            db.exec(QStringLiteral("PRAGMA max_page_count = %1").arg(pages + 4));
            {
                TTransaction tx(db);
                const auto write = [&] {
                    std::vector<TAuditEntry> entries(20, TAuditEntry { 0, text });
                    // Up to 200 writes of 2000-character texts are far more than four pages can
                    // hold.
                    for (int n = 0; n < 200; ++n) {
                        if (many)
                            audit.AuditTrailMany(taUser, iInfo, entries);
                        else
                            audit.AuditTrail(taUser, iInfo, text);
                    }
                };
                EXPECT_THROW(write(), EDatabaseError);
            }
            // SQLite has ended the caller's transaction, and the TTransaction closed at the end of
            // the scope did not leave one open.
            EXPECT_FALSE(db.inTransaction());
            db.exec(QStringLiteral("PRAGMA max_page_count = 2147483647"));
            // Not one entry, and no replacement entry, outlived the ended transaction.
            EXPECT_EQ(Count(), before);
        }
    }

} // namespace
} // namespace hl
