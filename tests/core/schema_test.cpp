/*
 * Checks the tables the program creates against what SQLite itself reports and against a few key
 * rules. CreateTableStatements is compared with the sqlite3 command line's ".schema" dump of a
 * freshly made test database, once in text and once in table order. The TempDbTest cases then
 * write rows through INSERT OR REPLACE to show which columns make two Journal or Control rows the
 * same row. The last case shows that a row with an empty SyncID is accepted.
 */
#include "core/db.h"
#include "core/schema.h"
#include "support/tempdb.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace hl {
namespace {

    using test::TempDbTest;

    // Collapses runs of whitespace and drops the space just inside parentheses, so only the
    // wording of a statement counts and not its layout; "CREATE TABLE Cat ( CatId INT )" becomes
    // "CREATE TABLE Cat (CatId INT)".
    QString Normalise(QString s)
    {
        return s.simplified()
            .replace(QStringLiteral("( "), QStringLiteral("("))
            .replace(QStringLiteral(" )"), QStringLiteral(")"));
    }

    // The sqlite3 program must be on the path; without it the test fails and is not skipped.
    TEST(Schema, MatchesTheSqliteCommandLineDump)
    {
        const QString cli = QStandardPaths::findExecutable(QStringLiteral("sqlite3"));
        ASSERT_FALSE(cli.isEmpty()) << "the sqlite3 command line is needed for this test (scripts/setup installs it)";
        QTemporaryDir dir;
        const QString file = test::CreateTestDatabase(dir.path());

        QProcess p;
        p.start(cli, { file, QStringLiteral(".schema") });
        ASSERT_TRUE(p.waitForFinished(30000));
        const QString dump = QString::fromUtf8(p.readAllStandardOutput());

        QStringList expected;
        // Each statement gets a ';' appended, because the dump ends every CREATE TABLE line with
        // one.
        for (const QString& s : CreateTableStatements())
            expected << Normalise(s) + QLatin1Char(';');
        QStringList actual;
        // Only CREATE TABLE lines of the dump are compared, so indexes or other objects in it are
        // ignored.
        for (const QString& line : dump.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            if (line.startsWith(QStringLiteral("CREATE TABLE")))
                actual << Normalise(line);
        EXPECT_EQ(actual, expected);
    }

    TEST(Schema, TablesInCreationOrder)
    {
        QStringList names;
        // In "CREATE TABLE Name (...)" the third space-separated word is the table name.
        for (const QString& s : CreateTableStatements())
            names << s.section(QLatin1Char(' '), 2, 2);
        EXPECT_EQ(names,
            (QStringList { "Cat", "CostGrp", "Journal", "Pers", "PTime", "STime", "Users", "Cost", "Expense", "Control",
                "Sync", "AuditTrail" }));
    }

    class SchemaDb : public TempDbTest { };

    // The first two rows agree in ActDate, StartTime and PersId but differ in CostId, so the
    // second replaces the first. The third differs in PersId and is added, which leaves two rows,
    // and person 1's text reads "second".
    TEST_F(SchemaDb, InsertOrReplaceOnTheJournalKeyReplacesTheRow)
    {
        const QString sql = QStringLiteral(
            "INSERT OR REPLACE INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min, Text, CatId) "
            "VALUES (?, ?, ?, ?, ?, ?, ?, ?)");
        db.exec(sql, { 46000, 80000, 1, 5, 120000, 40000, QStringLiteral("first"), -1 });
        db.exec(sql, { 46000, 80000, 1, 7, 0, 160000, QStringLiteral("second"), -1 });
        db.exec(sql, { 46000, 80000, 2, 7, 0, 160000, QStringLiteral("other person"), -1 });
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Journal"))->toInt(), 2);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT Text FROM Journal WHERE PersId = 1"))->toString(),
            QStringLiteral("second"));
    }

    // Both writes have the same CtrlName and different UserName values, yet only one row is left.
    // The user name is therefore not part of what makes a Control row unique, and the later writer
    // owns the row.
    TEST_F(SchemaDb, TwoControlWritesOfOneNameLeaveOneRowOwnedByTheSecondWriter)
    {
        const QString sql
            = QStringLiteral("INSERT OR REPLACE INTO Control(CtrlName, CtrlVal, UserName) VALUES(?, ?, ?)");
        db.exec(sql, { QStringLiteral("Calendar.Morning"), QStringLiteral("7"), QStringLiteral("anna") });
        db.exec(sql, { QStringLiteral("Calendar.Morning"), QStringLiteral("8"), QStringLiteral("ben") });
        EXPECT_EQ(
            db.scalar(QStringLiteral("SELECT COUNT(*) FROM Control WHERE CtrlName = 'Calendar.Morning'"))->toInt(), 1);
        EXPECT_EQ(
            db.scalar(QStringLiteral("SELECT UserName FROM Control WHERE CtrlName = 'Calendar.Morning'"))->toString(),
            QStringLiteral("ben"));
    }

    // A Pers row with an empty SyncID and a Cat row given only an id and a short text are both
    // accepted.
    TEST_F(SchemaDb, RowsWithoutSyncIdAreValid)
    {
        db.exec(QStringLiteral("INSERT INTO Pers (PersID, FirstName, Style, SyncID) VALUES (1, 'Eva', 0, '')"));
        db.exec(QStringLiteral("INSERT INTO Cat (CatId, ShortText) VALUES (1, 'Dev')"));
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Pers WHERE SyncID = ''"))->toInt(), 1);
    }

} // namespace
} // namespace hl
