/*
 * Tests the database copy used by reorganisation. The fixture builds a source database with the
 * service's own creation code and fills it with rows that each exercise one copy rule. It then
 * installs an emptied destination beside the source. Each test runs CopyDatabase through Copy,
 * which collects its log lines and progress calls, and reads the destination back as pipe-joined
 * text rows through Rows. The checks cover an unchanged source file, row deletion by choice and
 * check box, journal duration repair, table order, control-row rules, audit pruning, colour
 * conversion on migration, and an empty destination after a failed copy.
 */
#include "service/reorgcopy.h"

#include "core/db.h"
#include "core/encodings.h"
#include "service/dbcreate.h"
#include "support/fakes.h"

#include <QCryptographicHash>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace hl {
namespace {

    using test::TFixedClock;

    // Hashes the whole file content with SHA-256, so a test can show that the copy left the source
    // unchanged byte for byte; a file that cannot be opened yields an empty array.
    QByteArray FileHash(const QString& file)
    {
        QFile f(file);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha256);
    }

    // The one instant used both by the fixture's clock and by CopyDatabase, so audit-trail ages
    // are measured against a known time.
    const QDateTime kNow(QDate(2026, 3, 18), QTime(14, 5));
    // The day number every dated row is placed around: kNewYear - 1 is 31 December 2025, which the
    // date deletion removes, and kNewYear + n is n days into January.
    const int kNewYear = DateToDayNo(QDate(2026, 1, 1));

    // A database made by the service program's own creation code, with rows for
    // every rule of the copy, and the fresh destination beside it.
    class ReorgCopy : public ::testing::Test {
    protected:
        // The order matters: the source is created, filled in one transaction and closed before
        // the destination is made and the hash is taken, so the hash covers the committed file.
        void SetUp() override
        {
            ASSERT_TRUE(fDir.isValid());
            source = fDir.filePath(QStringLiteral("Horalog.sdb"));
            dest = fDir.filePath(QStringLiteral("TempHL.sdb"));
            // The source comes from the same creation code as the destination, so both have the
            // same tables and column counts.
            InstallDatabaseFile(source, false, clock);
            TDatabase db;
            db.open(source);
            TTransaction transaction(db);
            // Two persons, one cost group, two cost centres (10 with a negative colour), three
            // planned-hours rows (one for PersID -1), a user bob tied to person 2, control rows
            // with a stale BeforeReorg.Version and the counters Expenses, Budget and RefNo, and
            // two sync rows.
            db.execScript(QStringLiteral(
                "INSERT INTO Pers(PersID, FirstName, LastName, Style) VALUES (1,'Anna','A',0),(2,'Bob','B',0);"
                "INSERT INTO Cat(CatId, CatText, ShortText) VALUES (0,'Work','W');"
                "INSERT INTO CostGrp(GroupID, GroupName, Parent) VALUES (1,'Top',0);"
                "INSERT INTO Cost(CostId, CostName, Color, GroupID, Attrib) VALUES "
                "(10,'Ten',-255,1,0),(20,'Twenty',77,1,0);"
                "INSERT INTO PTime VALUES (-1,1,1,1,1,1,0,0),(1,2,2,2,2,2,0,0),(2,3,3,3,3,3,0,0);"
                "INSERT INTO Users(UserName, PassHash, PassSalt, KeyBit, PersID) VALUES ('bob','h','s',1,2);"
                "INSERT INTO Control(CtrlName, UserName, CtrlVal) VALUES ('Calendar.Morning','','70000'),"
                "('BeforeReorg.Version','','1.9'),('Expenses','','41'),('Budget','','1=100'),('RefNo','','12');"
                "INSERT INTO Sync(SyncID, SyncOp, PS1) VALUES (1,3,'unsent'),(2,4,'also unsent');"));
            // The VALUES order is day, start, person, cost, end, duration, so the parameter list
            // reorders the lambda's arguments into the table's column order.
            const auto jour = [&](int day, int start, int end, int pers, int cost, int duration) {
                db.exec(QStringLiteral("INSERT INTO Journal VALUES (?,?,?,?,?,?,'t',0)"),
                    { day, start, pers, cost, end, duration });
            };
            jour(kNewYear - 1, 80000, 90000, 1, 10, 10000); // 31 December
            jour(kNewYear, 80000, 90000, 1, 10, 10000); // 1 January
            // An end of 0 is midnight; this duration matches what the copy computes and is kept
            // without a log line.
            jour(kNewYear + 1, 220000, 0, 1, 10, 20000); // to midnight, right
            // One less than the computed 20000, so the copy stores 20000 and logs an error for
            // this entry.
            jour(kNewYear + 2, 220000, 0, 1, 10, 19999); // to midnight, wrong
            // End before start; the test expects the stored -10000 to stay but still be logged.
            jour(kNewYear + 3, 100000, 90000, 1, 20, -10000); // backwards
            jour(kNewYear + 4, 80000, 90000, 2, 10, 10000); // Bob
            jour(kNewYear + 5, 80000, 90000, 1, 20, 10000);
            // 120 more ordinary entries bring the journal to 7 + 120 = 127 rows.
            for (int i = 0; i < 120; ++i)
                jour(kNewYear + 10 + i, 80000, 90000, 1, 10, 10000);
            // One seasonal row on 31 December and two on 1 January (persons 2 and -1); the date
            // deletion keeps only the latter two.
            db.execScript(QStringLiteral("INSERT INTO STime VALUES (%1,1,5),(%2,2,6),(%2,-1,7);")
                              .arg(kNewYear - 1)
                              .arg(kNewYear));
            // One expense before New Year and three on it: BelegNo 2 carries Param3 1.5, 3 belongs
            // to person 2 and 4 to cost 20, so the deletion test leaves only BelegNo 2.
            db.execScript(QStringLiteral("INSERT INTO Expense VALUES (%1,1,10,1,'old',0,100,0,0,0,''),"
                                         "(%2,1,10,2,'new',0,200,0,0,1.5,''),(%2,2,10,3,'bob',0,300,0,0,0,''),"
                                         "(%2,1,20,4,'twenty',0,400,0,0,0,'');")
                              .arg(kNewYear - 1)
                              .arg(kNewYear));
            const TDateTime now = DateTimeToTDateTime(kNow);
            // Audit rows 31, 181 and 400 back from now, each message naming its offset; the third
            // values differ per row and decide with the age which rows the copy wipes.
            db.exec(QStringLiteral("INSERT INTO AuditTrail VALUES (?,1,2,'warning 31'),(?,1,1,'error 31'),"
                                   "(?,1,1,'error 181'),(?,1,0,'fatal 400'),(?,1,4,'hint now')"),
                { now - 31, now - 31, now - 181, now - 400, now });
            transaction.commit();
            db.close();
            // Installed by the same code as the source and then emptied of users and control rows.
            InstallDatabaseFile(dest, false, clock);
            // The fresh file holds only the tables: the copy fills them.
            TDatabase d;
            d.open(dest);
            d.execScript(QStringLiteral("DELETE FROM Users; DELETE FROM Control;"));
            // Taken last, after every write to the source has been committed and the file closed.
            sourceHash = FileHash(source);
        }

        // Log lines go to log and each Progress call bumps progress; empty choices mean nothing is
        // deleted and no check box is set.
        void Copy(const TReorgChoices& choices = {})
        {
            TReorgFeedback feedback;
            feedback.Log = [this](const QString& line) { log << line; };
            feedback.Progress = [this] { ++progress; };
            CopyDatabase(source, dest, choices, feedback, kNow);
        }
        // Opens the destination read-only on every call, so it sees what the copy committed; each
        // row becomes its columns joined by '|', with NULL spelled out so it differs from an empty
        // string.
        QStringList Rows(const QString& sql)
        {
            TDatabase d;
            d.open(dest, TDatabase::OpenMode::ReadOnly);
            QStringList out;
            TStatement st(d, sql);
            while (st.step()) {
                QStringList cols;
                for (int i = 0; i < st.columnCount(); ++i)
                    cols << (st.isNull(i) ? QStringLiteral("NULL") : st.text(i));
                out << cols.join(QLatin1Char('|'));
            }
            return out;
        }

        // The temporary folder holds the source, the destinations and nothing else, and is removed
        // with the fixture.
        QTemporaryDir fDir;
        TFixedClock clock { kNow };
        QString source, dest;
        QByteArray sourceHash;
        QStringList log;
        int progress = 0;
    };

    // With default choices every row reaches the destination, including both sync rows, and the
    // source is left untouched.
    TEST_F(ReorgCopy, CopiesEveryTableAndRepairsDurations)
    {
        Copy();
        EXPECT_EQ(FileHash(source), sourceHash);
        EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM Journal")), QStringList({ "127" }));
        EXPECT_EQ(Rows(QStringLiteral("SELECT Time100Min FROM Journal WHERE ActDate BETWEEN %1 AND %2 ORDER BY ActDate")
                           .arg(kNewYear + 1)
                           .arg(kNewYear + 3)),
            QStringList({ "20000", "20000", "-10000" }));
        // Exactly two duration errors are expected: the wrong midnight entry and the backwards
        // one, whose message ends in V2.
        EXPECT_TRUE(
            log.contains(QStringLiteral("Error in time calculation for journal entry %1 220000-0: 19999 <> 20000")
                             .arg(kNewYear + 2)));
        EXPECT_TRUE(
            log.contains(QStringLiteral("Error in time calculation for journal entry %1 100000-90000: -10000 <> "
                                        "-10000V2")
                             .arg(kNewYear + 3)));
        EXPECT_EQ(log.filter(QStringLiteral("Error in time calculation")).size(), 2);
        EXPECT_TRUE(log.contains(QStringLiteral("  127 journal entry copied (0 entries deleted)")));
        // A full copy is expected to report progress twice.
        EXPECT_EQ(progress, 2);
        EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM PTime")), QStringList({ "3" }));
        EXPECT_TRUE(log.contains(QStringLiteral("  3 Seasoanlly planned working hours copied (0 entries deleted)")));
        EXPECT_TRUE(log.contains(QStringLiteral("  4 Expense entries copied (0 entries deleted)")));
        // Fractional values survive the copy as they are.
        EXPECT_EQ(Rows(QStringLiteral("SELECT Param3 FROM Expense WHERE BelegNo=2")), QStringList({ "1.5" }));
        EXPECT_EQ(Rows(QStringLiteral("SELECT SyncID, PS1 FROM Sync ORDER BY SyncID")),
            QStringList({ "1|unsent", "2|also unsent" }));
        EXPECT_EQ(
            Rows(QStringLiteral("SELECT Color, Attrib FROM Cost ORDER BY CostId")), QStringList({ "-255|0", "77|0" }));
        EXPECT_TRUE(log.contains(QStringLiteral("  User copied: bob")));
        EXPECT_TRUE(log.contains(QStringLiteral("  1 Records copied")));
        // Pins the sequence of tables: users and control first, sync last.
        const QStringList order = log.filter(QRegularExpression(QStringLiteral("^Copy Table ")));
        EXPECT_EQ(order,
            QStringList({ "Copy Table User", "Copy Table Control", "Copy Table Work", "Copy Table Pers",
                "Copy Table Cost", "Copy Table Groups", "Copy Table Jour", "Copy Table PTime", "Copy Table STime",
                "Copy Table Exp", "Copy Table Audit-Trail", "Copy Table Sync" }));
    }

    // The stale BeforeReorg.Version is dropped and a fresh one holding 2.0 is written; no Version
    // row remains; DBID and SystemID appear once each; the counters are copied and also kept under
    // BeforeReorg names.
    TEST_F(ReorgCopy, ControlRowsKeepOneGenerationAndTheLiveCounters)
    {
        Copy();
        const QStringList rows = Rows(QStringLiteral("SELECT CtrlName, CtrlVal FROM Control ORDER BY CtrlName"));
        EXPECT_TRUE(rows.contains(QStringLiteral("Calendar.Morning|70000")));
        EXPECT_TRUE(rows.contains(QStringLiteral("BeforeReorg.Version|2.0")));
        EXPECT_FALSE(rows.contains(QStringLiteral("BeforeReorg.Version|1.9")));
        EXPECT_FALSE(rows.filter(QRegularExpression(QStringLiteral("^Version\\|"))).size());
        EXPECT_EQ(rows.filter(QRegularExpression(QStringLiteral("^DBID\\|"))).size(), 1);
        EXPECT_EQ(rows.filter(QRegularExpression(QStringLiteral("^SystemID\\|"))).size(), 1);
        EXPECT_TRUE(rows.contains(QStringLiteral("Expenses|41")));
        EXPECT_TRUE(rows.contains(QStringLiteral("BeforeReorg.Expenses|41")));
        EXPECT_TRUE(rows.contains(QStringLiteral("Budget|1=100")));
        EXPECT_TRUE(rows.contains(QStringLiteral("BeforeReorg.Budget|1=100")));
        EXPECT_TRUE(rows.contains(QStringLiteral("BeforeReorg.RefNo|12")));
        EXPECT_TRUE(log.contains(QStringLiteral("  Supress copy control BeforeReorg.Version")));
        EXPECT_TRUE(log.contains(QStringLiteral("  Supress copy control Version")));
        EXPECT_TRUE(log.contains(QStringLiteral("  Copy control DBID")));
        EXPECT_TRUE(log.contains(QStringLiteral("  Copy control Calendar.Morning")));

        // An older database has only RefNo: it becomes the counter.
        TDatabase db;
        db.open(source);
        // Without an Expenses row, RefNo's 12 becomes the Expenses counter.
        db.execScript(QStringLiteral("DELETE FROM Control WHERE CtrlName='Expenses'"));
        db.close();
        // A second destination, prepared like SetUp's; dest is reassigned so Copy and Rows both
        // target it.
        InstallDatabaseFile(fDir.filePath(QStringLiteral("Second.sdb")), false, clock);
        dest = fDir.filePath(QStringLiteral("Second.sdb"));
        TDatabase d;
        d.open(dest);
        d.execScript(QStringLiteral("DELETE FROM Users; DELETE FROM Control;"));
        d.close();
        Copy();
        EXPECT_TRUE(
            Rows(QStringLiteral("SELECT CtrlName, CtrlVal FROM Control")).contains(QStringLiteral("Expenses|12")));
        // Global rows have no owner, also those an older writer gave ''.
        EXPECT_EQ(
            Rows(QStringLiteral("SELECT COUNT(*) FROM Control WHERE UserName IS NOT NULL")), QStringList({ "0" }));
    }

    // Journal: the 31 December entry, Bob's entry and the two cost-20 entries go, so 127 - 4 = 123
    // rows remain and the earliest is kNewYear. Planned hours lose person 2; expenses lose the
    // old, Bob's and the cost-20 rows.
    TEST_F(ReorgCopy, DeletionsByDatePersonAndCostCentre)
    {
        TReorgChoices c;
        c.DelDate = true;
        c.DelDateDay = kNewYear;
        c.DelPers = { 2 };
        c.DelCost = { 20 };
        Copy(c);
        EXPECT_EQ(Rows(QStringLiteral("SELECT MIN(ActDate), COUNT(*) FROM Journal")),
            QStringList({ QStringLiteral("%1|123").arg(kNewYear) }));
        EXPECT_TRUE(log.contains(QStringLiteral("  123 journal entry copied (4 entries deleted)")));
        EXPECT_EQ(Rows(QStringLiteral("SELECT PersID FROM Pers")), QStringList({ "1" }));
        EXPECT_EQ(Rows(QStringLiteral("SELECT CostId FROM Cost")), QStringList({ "10" }));
        EXPECT_EQ(Rows(QStringLiteral("SELECT PersID FROM PTime ORDER BY PersID")), QStringList({ "-1", "1" }));
        // Seasonal plans go by date only; Bob's user row stays.
        EXPECT_EQ(Rows(QStringLiteral("SELECT PersID FROM STime ORDER BY PersID")), QStringList({ "-1", "2" }));
        EXPECT_EQ(Rows(QStringLiteral("SELECT UserName FROM Users WHERE UserName='bob'")), QStringList({ "bob" }));
        EXPECT_EQ(Rows(QStringLiteral("SELECT BelegNo FROM Expense")), QStringList({ "2" }));
        EXPECT_TRUE(log.contains(QStringLiteral("  1 Expense entries copied (3 entries deleted)")));
    }

    // SPlanerChecked skips seasonal plans but not planned hours, and ExpensesChecked skips
    // expenses; skipped tables get no Copy Table line.
    TEST_F(ReorgCopy, PlansAndExpensesAsTheCheckBoxesSay)
    {
        TReorgChoices c;
        c.SPlanerChecked = true;
        c.ExpensesChecked = true;
        Copy(c);
        EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM PTime")), QStringList({ "3" }));
        EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM STime")), QStringList({ "0" }));
        EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM Expense")), QStringList({ "0" }));
        EXPECT_FALSE(log.contains(QStringLiteral("Copy Table STime")));
        EXPECT_FALSE(log.contains(QStringLiteral("Copy Table Exp")));
    }

    // Of five audit rows, warning 31 and error 181 are wiped; fatal 400 stays despite its age.
    TEST_F(ReorgCopy, OldAuditEntriesAreWipedByImportance)
    {
        Copy();
        EXPECT_EQ(Rows(QStringLiteral("SELECT Message FROM AuditTrail ORDER BY TimeStamp")),
            QStringList({ "fatal 400", "error 31", "hint now" }));
        EXPECT_TRUE(log.contains(QStringLiteral("Audit-Trail copied (2 entry wiped)")));
    }

    // With this migration number the negative colour -255 of cost 10 becomes 255 with Attrib 1;
    // the default copy keeps -255|0, and 77 is untouched either way.
    TEST_F(ReorgCopy, ColoursOfAMigrationFromTheOldVersion)
    {
        TReorgChoices c;
        c.MigrationNo = 12011;
        Copy(c);
        EXPECT_EQ(
            Rows(QStringLiteral("SELECT Color, Attrib FROM Cost ORDER BY CostId")), QStringList({ "255|1", "77|0" }));
    }

    // An extra source column makes the copy throw with both column counts; afterwards even tables
    // copied before AuditTrail, such as Journal and Control, are empty in the destination.
    TEST_F(ReorgCopy, AFailedCopyLeavesTheDestinationEmpty)
    {
        TDatabase db;
        db.open(source);
        db.execScript(QStringLiteral("ALTER TABLE AuditTrail ADD COLUMN Extra TEXT"));
        db.close();
        try {
            Copy();
            // Reached only if Copy returned without throwing.
            FAIL() << "copied more columns than the new table has";
        } catch (const EDatabaseError& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Table AuditTrail has more columns (5) than the new table (4)"));
        }
        EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM Journal")), QStringList({ "0" }));
        EXPECT_EQ(Rows(QStringLiteral("SELECT COUNT(*) FROM Control")), QStringList({ "0" }));

        // The same emptied destination is reused; a source without PTime must also make the copy
        // throw.
        db.open(source);
        db.execScript(QStringLiteral("DROP TABLE PTime"));
        db.close();
        EXPECT_THROW(Copy(), EDatabaseError);
    }

} // namespace
} // namespace hl
