/*
 * Exercises the SQLite wrapper on the temporary database of TempDbTest. Transactions and
 * savepoints nest, actions can be queued until the outermost commit, and prepared statements are
 * kept per connection and handed to one user at a time. Further tests cover bound and named
 * parameters, text round-trips, error messages and the chunking of multi-row inserts. Most tests
 * write to the Cat table and count rows afterwards to see which writes survived. Some reach past
 * the wrapper through db.handle() and the SQLite C API to look at the prepared statements
 * themselves.
 */
#include "core/db.h"
#include "support/tempdb.h"

#include <QFile>

#include <gtest/gtest.h>

#include <sqlite3.h>

namespace hl {
namespace {

    class DbTest : public test::TempDbTest { };

    TEST_F(DbTest, TransactionRollsBackUnlessCommitted)
    {
        {
            // A TTransaction destroyed without commit rolls back, so the count is 0.
            TTransaction tr(db);
            db.exec(QStringLiteral("INSERT INTO Cat (CatId, ShortText) VALUES (1, 'a')"));
        }
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Cat"))->toInt(), 0);
        {
            TTransaction tr(db);
            db.exec(QStringLiteral("INSERT INTO Cat (CatId, ShortText) VALUES (1, 'a')"));
            tr.commit();
        }
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Cat"))->toInt(), 1);
        // After the commit no transaction is left open on the connection.
        EXPECT_FALSE(db.inTransaction());
    }

    // A write wrapped in its own transaction, called inside a caller's one: what
    // survives depends on both decisions, and the inner commit never ends the
    // caller's transaction.
    TEST_F(DbTest, NestedTransactionFollowsTheOuterOne)
    {
        struct TCase {
            bool innerCommits;
            bool outerCommits;
            // The outer transaction writes two rows (ids 1 and 3), so its surviving count is this
            // number doubled.
            int outerRows; // rows written by the outer transaction that survive
            int innerRows;
        };
        // For example, an inner commit under an outer rollback leaves 0 and 0: the inner commit
        // alone makes nothing durable.
        const TCase cases[] = {
            { true, true, 1, 1 },
            { true, false, 0, 0 },
            { false, true, 1, 0 },
            { false, false, 0, 0 },
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "inner " << c.innerCommits << " outer " << c.outerCommits);
            db.exec(QStringLiteral("DELETE FROM Cat"));
            {
                TTransaction outer(db);
                db.exec(QStringLiteral("INSERT INTO Cat (CatId, ShortText) VALUES (1, 'outer')"));
                {
                    TTransaction inner(db);
                    db.exec(QStringLiteral("INSERT INTO Cat (CatId, ShortText) VALUES (2, 'inner')"));
                    if (c.innerCommits)
                        inner.commit();
                }
                // Whether or not the inner level committed, the outer transaction is still open
                // here.
                EXPECT_TRUE(db.inTransaction());
                db.exec(QStringLiteral("INSERT INTO Cat (CatId, ShortText) VALUES (3, 'outer')"));
                if (c.outerCommits)
                    outer.commit();
            }
            EXPECT_FALSE(db.inTransaction());
            EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Cat WHERE ShortText = 'outer'"))->toInt(),
                2 * c.outerRows);
            EXPECT_EQ(
                db.scalar(QStringLiteral("SELECT COUNT(*) FROM Cat WHERE ShortText = 'inner'"))->toInt(), c.innerRows);
        }
    }

    TEST_F(DbTest, TransactionsNestSeveralLevels)
    {
        {
            TTransaction a(db);
            db.exec(QStringLiteral("INSERT INTO Cat (CatId, ShortText) VALUES (1, 'a')"));
            {
                TTransaction b(db);
                db.exec(QStringLiteral("INSERT INTO Cat (CatId, ShortText) VALUES (2, 'b')"));
                {
                    TTransaction c(db);
                    db.exec(QStringLiteral("INSERT INTO Cat (CatId, ShortText) VALUES (3, 'c')"));
                    c.commit();
                }
                // b rolls back and takes c's committed write with it
            }
            {
                // A savepoint released inside a keeps its row when a commits.
                TSavepoint d(db);
                db.exec(QStringLiteral("INSERT INTO Cat (CatId, ShortText) VALUES (4, 'd')"));
                d.Release();
            }
            a.commit();
        }
        // The surviving texts are joined in CatId order: only a and d remain, giving "ad".
        TStatement st(
            db, QStringLiteral("SELECT group_concat(ShortText, '') FROM (SELECT ShortText FROM Cat ORDER BY CatId)"));
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.text(0), QStringLiteral("ad"));
    }

    // A kept statement holds no lock between uses, and one asked for while its
    // kept twin is still stepping gets a statement of its own.
    // What a write hands on after its commit (the change for the cloud) leaves
    // only once the outermost transaction is durable, and never for a change that
    // was rolled back: with the inner savepoint, with the outer transaction, or
    // with both kept.
    TEST_F(DbTest, AfterCommitActionsRunOnlyOnTheOutermostCommit)
    {
        struct TCase {
            bool innerCommits;
            bool outerCommits;
            QStringList ran;
        };
        // Actions run in the order they were queued, outer before inner, not in nesting order.
        const TCase cases[] = {
            { true, true, { QStringLiteral("outer"), QStringLiteral("inner") } },
            { false, true, { QStringLiteral("outer") } },
            { true, false, {} },
            { false, false, {} },
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "inner " << c.innerCommits << ", outer " << c.outerCommits);
            QStringList ran;
            {
                TTransaction outer(db);
                db.AfterCommit([&] { ran << QStringLiteral("outer"); });
                {
                    TTransaction inner(db);
                    db.AfterCommit([&] { ran << QStringLiteral("inner"); });
                    if (c.innerCommits)
                        inner.commit();
                }
                // An inner commit runs nothing; the queue waits for the outermost one.
                EXPECT_TRUE(ran.isEmpty());
                if (c.outerCommits)
                    outer.commit();
            }
            EXPECT_EQ(ran, c.ran);
            // Nothing is left over for a later commit.
            ran.clear();
            // An empty transaction committed after each case shows the queue was emptied, after a
            // rollback too.
            TTransaction next(db);
            next.commit();
            EXPECT_TRUE(ran.isEmpty());
        }
        // Outside a transaction the write is already durable.
        bool now = false;
        // With no transaction open the action runs at once.
        db.AfterCommit([&] { now = true; });
        EXPECT_TRUE(now);
    }

    TEST_F(DbTest, KeptStatementsAreResetAfterEachUseAndNeverShared)
    {
        db.exec(QStringLiteral("INSERT INTO Cat (CatId, ShortText) VALUES (1, 'a'), (2, 'b')"));
        const QString sql = QStringLiteral("SELECT ShortText FROM Cat WHERE CatId >= ? ORDER BY CatId");
        {
            const auto outer = db.cached(sql);
            outer->bind(1, 1);
            ASSERT_TRUE(outer->step());
            {
                const auto inner = db.cached(sql);
                // While the first handle is still in use, asking for the same SQL yields a
                // different statement object.
                EXPECT_NE(&*inner, &*outer);
                inner->bind(1, 2);
                ASSERT_TRUE(inner->step());
                EXPECT_EQ(inner->text(0), QStringLiteral("b"));
            }
            // Using the second statement did not move the first one's cursor; it still stands on
            // row a.
            EXPECT_EQ(outer->text(0), QStringLiteral("a"));
            ASSERT_TRUE(outer->step());
            EXPECT_EQ(outer->text(0), QStringLiteral("b"));
        }
        const TStatement* kept = nullptr;
        {
            const auto use = db.cached(sql);
            kept = &*use;
            use->bind(1, 1);
            // The handle goes out of scope in the middle of its rows.
            ASSERT_TRUE(use->step()); // left in the middle of its rows
        }
        TDatabase other;
        other.open(dbFile());
        // A second connection can delete both rows, which it could not while a statement still
        // held a read lock.
        EXPECT_EQ(other.exec(QStringLiteral("DELETE FROM Cat")), 2); // no read lock left behind
        const auto again = db.cached(sql);
        // The kept statement is handed out again once free, and its earlier results are gone, so
        // the step finds no row.
        EXPECT_EQ(&*again, kept);
        again->bind(1, 1);
        EXPECT_FALSE(again->step());
    }

    TEST_F(DbTest, AScalarLookUpIsPreparedOnce)
    {
        db.exec(QStringLiteral("INSERT INTO Cat (CatId, ShortText) VALUES (1, 'a'), (2, 'b')"));
        const QString sql = QStringLiteral("SELECT ShortText FROM Cat WHERE CatId = ?");
        EXPECT_EQ(db.scalar(sql, { 1 })->toString(), QStringLiteral("a"));
        EXPECT_EQ(db.scalar(sql, { 2 })->toString(), QStringLiteral("b"));
        // A lookup with no matching row returns an empty result.
        EXPECT_FALSE(db.scalar(sql, { 3 }));
        int kept = 0;
        sqlite3_stmt* found = nullptr;
        // Walks every prepared statement of the connection and counts those with exactly this SQL.
        for (sqlite3_stmt* s = sqlite3_next_stmt(db.handle(), nullptr); s; s = sqlite3_next_stmt(db.handle(), s))
            if (QString::fromUtf8(sqlite3_sql(s)) == sql) {
                ++kept;
                found = s;
            }
        ASSERT_EQ(kept, 1);
        // One statement served all three lookups, the miss included.
        EXPECT_EQ(sqlite3_stmt_status(found, SQLITE_STMTSTATUS_RUN, 0), 3);
        EXPECT_EQ(sqlite3_stmt_busy(found), 0); // no read lock left behind
    }

    TEST_F(DbTest, ErrorsCarrySqlitesMessage)
    {
        db.exec(QStringLiteral("INSERT INTO Cat (CatId, ShortText) VALUES (1, 'a')"));
        try {
            db.exec(QStringLiteral("INSERT INTO Cat (CatId, ShortText) VALUES (1, 'b')"));
            FAIL() << "no exception";
        } catch (const EDatabaseError& e) {
            // The wrapper's exception carries SQLite's own message for the duplicate key.
            EXPECT_NE(e.message().indexOf(QStringLiteral("UNIQUE constraint failed")), -1) << e.what();
        }
        // A statement that fails to prepare throws the same exception type.
        EXPECT_THROW(db.exec(QStringLiteral("SELECT nonsense FROM nowhere")), EDatabaseError);
    }

    TEST_F(DbTest, ValuesAreBoundNotSpliced)
    {
        // The text is bound as a parameter, so it is stored as it is and runs as no SQL.
        const QString evil = QStringLiteral("x'); DROP TABLE Cat; --");
        db.exec(QStringLiteral("INSERT INTO Cat (CatId, ShortText) VALUES (?, ?)"), { 1, evil });
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT ShortText FROM Cat WHERE CatId = ?"), { 1 })->toString(), evil);
        // Exactly one row changes, so the table still exists with its single row.
        EXPECT_EQ(db.exec(QStringLiteral("UPDATE Cat SET CatText = ?"), { QStringLiteral("t") }), 1);
    }

    TEST_F(DbTest, TextsKeepEveryCharacterAndTheirLength)
    {
        const struct {
            QString Bound;
            QString Read;
            // Bytes is the UTF-8 length, measured by casting to a blob: in "Müller €" ü takes 2
            // bytes and € 3, giving 11; the emoji takes 4 plus 6 for " smile", giving 10.
            int Bytes;
        } cases[] = {
            { QString(), QString(), 0 },
            { QStringLiteral(""), QString(), 0 },
            { QStringLiteral(u"Müller €"), QStringLiteral(u"Müller €"), 11 },
            { QStringLiteral(u"a\u0000b"), QStringLiteral(u"a\u0000b"), 3 },
            { QStringLiteral(u"\U0001F600 smile"), QStringLiteral(u"\U0001F600 smile"), 10 },
            // A lone surrogate cannot be stored as UTF-8: the replacement character.
            { QString(QChar(0xD800)) + QLatin1Char('x'), QStringLiteral(u"\uFFFDx"), 4 },
            { QString(5000, QLatin1Char('y')), QString(5000, QLatin1Char('y')), 5000 },
        };
        // One statement serves every case and is reset before each.
        TStatement st(db, QStringLiteral("SELECT ?, length(CAST(? AS BLOB)), typeof(?)"));
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Read.left(20).toStdString());
            st.reset();
            // The same value is bound to all three parameters: returned as is, measured in bytes,
            // and asked for its type.
            st.bind(1, c.Bound).bind(2, c.Bound).bind(3, c.Bound);
            ASSERT_TRUE(st.step());
            EXPECT_EQ(st.text(0), c.Read);
            EXPECT_EQ(st.integer(1), c.Bytes);
            EXPECT_EQ(st.text(2), QStringLiteral("text")); // never NULL, also for a null string
        }
    }

    // The loop ends only when the chunks add up to 300, so kRowsPerInsert is 256: 256 + 32 + 8 +
    // 4, the binary digits of 300.
    TEST_F(DbTest, MultiRowInsertsComeInPowersOfTwo)
    {
        EXPECT_EQ(MultiRowInsert(u"INSERT INTO t VALUES", u"(?,?)", 3),
            QStringLiteral("INSERT INTO t VALUES(?,?),(?,?),(?,?)"));
        // 300 rows: a full statement, then 32, 8 and 4 rows.
        std::vector<size_t> chunks;
        for (size_t left = 300; left > 0; left -= chunks.back())
            chunks.push_back(NextInsertChunk(left));
        EXPECT_EQ(chunks, (std::vector<size_t> { kRowsPerInsert, 32, 8, 4 }));
        EXPECT_EQ(NextInsertChunk(1), 1u);
        // No chunk is larger than kRowsPerInsert, however many rows are left.
        EXPECT_EQ(NextInsertChunk(kRowsPerInsert * 3), kRowsPerInsert);
    }

    TEST_F(DbTest, NamedParametersAndNulls)
    {
        TStatement ins(db, QStringLiteral("INSERT INTO Control(CtrlName, UserName, CtrlVal) VALUES(:N, :U, :V)"));
        // Parameters are bound by name with their colon; an empty QVariant is bound as NULL.
        ins.bind(":N", QStringLiteral("A.B")).bind(":U", QVariant()).bind(":V", QStringLiteral("1"));
        ins.exec();
        TStatement sel(db, QStringLiteral("SELECT UserName, CtrlVal FROM Control WHERE CtrlName = 'A.B'"));
        ASSERT_TRUE(sel.step());
        EXPECT_TRUE(sel.isNull(0));
        // columnIndex finds the column regardless of case.
        EXPECT_EQ(sel.columnIndex(QStringLiteral("ctrlval")), 1);
        EXPECT_EQ(sel.text(1), QStringLiteral("1"));
    }

    TEST(Db, OpeningAMissingFileDoesNotCreateIt)
    {
        QTemporaryDir dir;
        const QString file = dir.filePath(QStringLiteral("missing.sdb"));
        TDatabase db;
        // Opening in the default mode throws for a missing file and leaves no file behind.
        EXPECT_THROW(db.open(file), EDatabaseError);
        EXPECT_FALSE(QFile::exists(file));
    }

} // namespace
} // namespace hl
