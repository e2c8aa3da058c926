/*
 * Runs TDatMigration end to end against a version-1 folder that each test writes fresh: Paradox
 * tables, a Vers.DB text file and a registry INI file, all built from the row lists and texts that
 * SetUp fills. Migrate writes the folder, runs MigrateFrom into a test database and collects every
 * log line. The tests then read the target tables through Rows and Control, and the log through
 * Lines. Tests change the row lists or texts before calling Migrate, because only WriteFolder
 * turns them into files. The checks cover id renumbering, unit scaling, orphan handling, settings
 * defaults and the all-or-nothing rollback.
 */
#include "service/datmigration.h"

#include "core/db.h"
#include "core/encodings.h"
#include "core/users.h"
#include "platform/registry.h"
#include "service/paradox.h"
#include "support/tempdb.h"
#include "v1tables.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace hl {
namespace {

    using namespace test;

    // Milliseconds per hour. The version-1 journal stores times of day in milliseconds, and the
    // expected Journal values show them as hours times 10000, so 8:15 (29700000 ms) becomes 82500.
    constexpr int kHour = 3600000;
    // Day number of a fixed date, used as the base for every dated row; adding 1 gives the next
    // day, as the STime and Journal expectations show.
    const int kDay = DateToDayNo(QDate(2004, 5, 3));

    // A version-1 folder written by pxlib, file names in mixed case, with the
    // registry stand-in beside it.
    class V1Migration : public ::testing::Test {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE(fDir.isValid());
            // The German default locale holds for the whole test and is undone in TearDown, so
            // other tests keep the locale they started with.
            fOldLocale = QLocale();
            QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
            v1 = fDir.filePath(QStringLiteral("v1")) + QLatin1Char('/');
            QDir().mkpath(v1);
            registry = fDir.filePath(QStringLiteral("Registry.ini"));
            // The target database exists before any v1 data does; controlBefore records its own
            // Control rows so the settings test can count only what the migration adds.
            dbFile = CreateTestDatabase(fDir.path());
            db.open(dbFile);
            controlBefore = db.scalar(QStringLiteral("SELECT COUNT(*) FROM Control"))->toInt();

            // Rows follow the column order of kV1WorkTab: old id, name, short name. The old ids 7,
            // 3 and 9 come out as new ids 0, 1 and 2 in row order, and the journal category
            // mapping depends on that.
            work = { { 7, QByteArray("Development"), QByteArray("DEV") }, { 3, QByteArray("Sales"), QByteArray("SAL") },
                { 9, QByteArray("Travel"), QByteArray("TRV") } };
            // The surname is Latin-1 bytes and must arrive as Müller. Bob's null address and saldo
            // date come out as empty text and 0, and both saldos are scaled by ten (1500 to 15000,
            // -250 to -2500).
            pers = { { 11, QByteArray("Anna"), QByteArray("M\xFCller"), QByteArray("AM"), 2, QByteArray("Street 1"),
                         QByteArray("Town"), 1500, kDay - 10 },
                { 12, QByteArray("Bob"), QByteArray("O'Neil"), QByteArray("BO"), 0, QVariant(), QVariant(), -250,
                    QVariant() } };
            // ANNA's password is mixed case while bob's is lower case, which checks that hashing
            // folds case. ghost points at person 77, which does not exist, so it ends up with
            // PersID 0.
            users = { { QByteArray("ANNA"), QByteArray("GeHeim"), 63, 11 },
                { QByteArray("bob"), QByteArray("geheim"), 1, 12 }, { QByteArray("ghost"), QByteArray("x"), 1, 77 } };
            // Person -5 lands as the default plan -1 and person 12 as new PersID 2, with each hour
            // value scaled by ten. Person 99 has no match and yields no row, yet the log still
            // counts three employees.
            ptime = { { -5, 8000, 8000, 8000, 8000, 8000, 0, 0 }, { 12, 4000, 4000, 4000, 4000, 0, 0, 0 },
                { 99, 1, 1, 1, 1, 1, 1, 1 } };
            // Person 11 becomes 1. The unknown person 55 leaves a NULL PersID instead of dropping
            // the day.
            stime = { { kDay, 11, 6000 }, { kDay + 1, 55, 2000 } };
            // Child comes before its parent Top, so the first pass has to skip it and a later loop
            // places it.
            groups = { { 2, QByteArray("Child"), 1 }, { 1, QByteArray("Top"), 0 } };
            // Cost 103 names group 42, which does not exist, so its GroupID falls back to 0.
            // Project A's group 2 (Child) maps to new group 2, and Project B's group 1 to new
            // group 1.
            costs = { { 101, 2, QByteArray("Project A"), 255, 0, QByteArray("Here") },
                { 102, 1, QByteArray("Project B"), 65280, 1, QVariant() },
                { 103, 42, QByteArray("Lost group"), 0, 0, QVariant() } };
            // Five entries cover the edge cases. An end of 0 after a 22:00 start is read as 24:00
            // (duration 20000). An end before the start keeps EndTime 90000 with duration 0, and
            // its unknown category 4 becomes NULL. 12:30:01 rounds to 125003. The unknown person
            // 66 and the unknown cost 666 are rejected with errors.
            jour = { { kDay, 22 * kHour, 0, 11, 101, QByteArray("late"), 9 },
                { kDay, 10 * kHour, 9 * kHour, 11, 102, QByteArray("backwards"), 4 },
                { kDay + 1, 8 * kHour + 15 * 60000, 12 * kHour + 30 * 60000 + 1000, 12, 101, QByteArray("morning"), 7 },
                { kDay + 1, 13 * kHour, 14 * kHour, 66, 101, QByteArray("nobody"), 7 },
                { kDay + 1, 14 * kHour, 15 * kHour, 12, 666, QByteArray("nowhere"), 7 } };
            // Amounts are scaled by 100 (12.35 to 1235, 0.7 to 70) while 1.5 stays as it is. The
            // second expense names the unknown person 13 and is rejected.
            exps = { { kDay, 11, 101, 5, QByteArray("Hotel"), 1, 12.35, 2, 0.7, 1.5, QByteArray("EUR") },
                { kDay, 13, 101, 6, QByteArray("orphan"), 1, 10.0, 0, 0.0, 0.0, QVariant() } };
            // Vers.DB is INI text whose [Calendar] section supplies the free days.
            vers = QStringLiteral("[DB Param]\nVersion=12\n[Calendar]\nFreedays=01.01.;25.12.\n");
            // The registry file is an INI file whose sections are the registry key paths.
            // Interval=text is not a number and must fall back to the default.
            reg = QStringLiteral("[Software\\Vollmark Business Solution\\Hora Log]\nUser=ANNA\nUseWorkCat=1\nTipNo=4\n"
                                 "[Software\\Vollmark Business Solution\\Hora Log\\Calendar]\nMorning=7\nSaturday=1\n"
                                 "Interval=text\n"
                                 "[Software\\Vollmark Business Solution\\Hora Log\\Printer]\nListBgnd=3\nDateTime=0\n");
        }
        void TearDown() override { QLocale::setDefault(fOldLocale); }

        // The mixed-case file names require the reader to find files whatever their case. Each
        // call overwrites the previous files with the current row lists and texts.
        void WriteFolder()
        {
            WritePxTable(v1 + QStringLiteral("WorkTab.db"), kV1WorkTab, work);
            WritePxTable(v1 + QStringLiteral("PERSTAB.DB"), kV1PersTab, pers);
            WritePxTable(v1 + QStringLiteral("UserTab.DB"), kV1UserTab, users);
            WritePxTable(v1 + QStringLiteral("ptimetab.db"), kV1PTimeTab, ptime);
            WritePxTable(v1 + QStringLiteral("STimeTab.DB"), kV1STimeTab, stime);
            WritePxTable(v1 + QStringLiteral("Groups.DB"), kV1Groups, groups);
            WritePxTable(v1 + QStringLiteral("CostTab.DB"), kV1CostTab, costs);
            WritePxTable(v1 + QStringLiteral("JourTab.DB"), kV1JourTab, jour);
            WritePxTable(v1 + QStringLiteral("ExpTab.DB"), kV1ExpTab, exps);
            WriteText(v1 + QStringLiteral("Vers.DB"), vers);
            WriteText(registry, reg);
        }
        // A failed open ends only this helper through ASSERT_TRUE, so the caller carries on with a
        // missing or stale file.
        static void WriteText(const QString& file, const QString& text)
        {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(text.toUtf8());
        }
        // Each call builds a new TDatMigration from the registry file and appends to log without
        // clearing it, so tests that migrate twice clear log themselves.
        void Migrate()
        {
            WriteFolder();
            TDatMigration m(registry);
            m.MigrateFrom(v1, db, [this](const QString& line) { log << line; });
        }
        // Renders each result row as its columns joined by '|', with SQL NULL spelled NULL, so an
        // empty string and NULL stay distinguishable in the expectations.
        QStringList Rows(const QString& sql)
        {
            QStringList out;
            TStatement st(db, sql);
            while (st.step()) {
                QStringList cols;
                for (int i = 0; i < st.columnCount(); ++i)
                    cols << (st.isNull(i) ? QStringLiteral("NULL") : st.text(i));
                out << cols.join(QLatin1Char('|'));
            }
            return out;
        }
        QString Control(const char* name)
        {
            const auto v = db.scalar(
                QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName=?"), { QString::fromLatin1(name) });
            return v ? v->toString() : QStringLiteral("<none>");
        }
        // Returns the log lines that start with prefix; the prefix is escaped so its spaces,
        // colons and parentheses match literally.
        QStringList Lines(const QString& prefix) const
        {
            return log.filter(QRegularExpression(QLatin1Char('^') + QRegularExpression::escape(prefix)));
        }

        QTemporaryDir fDir;
        QLocale fOldLocale;
        QString v1, registry, dbFile, vers, reg;
        TDatabase db;
        int controlBefore = 0;
        QStringList log;
        // Row lists in the column order of the matching kV1 table definitions, edited by tests
        // before Migrate.
        QList<QVariantList> work, pers, users, ptime, stime, groups, costs, jour, exps;
    };

    // Checks every target table against its exact contents, then checks the log for the three
    // rejected rows and the per-table counts.
    TEST_F(V1Migration, CopiesEveryTableWithNewIds)
    {
        Migrate();
        EXPECT_EQ(Rows(QStringLiteral("SELECT CatId, CatText, ShortText, length(SyncID) FROM Cat ORDER BY CatId")),
            QStringList({ "0|Development|DEV|22", "1|Sales|SAL|22", "2|Travel|TRV|22" }));
        EXPECT_EQ(Rows(QStringLiteral("SELECT PersID, FirstName, LastName, ID, Style, Address1, Address2, SaldoTime, "
                                      "SaldoDate, length(SyncID) FROM Pers ORDER BY PersID")),
            QStringList({ QStringLiteral("1|Anna|Müller|AM|2|Street 1|Town|15000|%1|22").arg(kDay - 10),
                "2|Bob|O'Neil|BO|0|||-2500|0|22" }));
        EXPECT_EQ(Rows(QStringLiteral("SELECT UserName, KeyBit, PersID FROM Users ORDER BY UserName")),
            QStringList({ "ANNA|63|1", "bob|1|2", "ghost|1|0" }));
        EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM PTime ORDER BY PersID")),
            QStringList({ "-1|80000|80000|80000|80000|80000|0|0", "2|40000|40000|40000|40000|0|0|0" }));
        EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM STime ORDER BY ActDate")),
            QStringList({ QStringLiteral("%1|1|60000").arg(kDay), QStringLiteral("%1|NULL|20000").arg(kDay + 1) }));
        EXPECT_EQ(Rows(QStringLiteral("SELECT GroupID, GroupName, Parent FROM CostGrp ORDER BY GroupID")),
            QStringList({ "1|Top|0", "2|Child|1" }));
        EXPECT_EQ(
            Rows(QStringLiteral("SELECT CostId, GroupID, CostName, Color, Attrib, Address FROM Cost ORDER BY CostId")),
            QStringList({ "1|2|Project A|255|0|Here", "2|1|Project B|65280|1|", "3|0|Lost group|0|0|" }));
        EXPECT_EQ(Rows(QStringLiteral("SELECT ActDate, StartTime, PersId, CostId, EndTime, Time100Min, Text, CatId "
                                      "FROM Journal ORDER BY ActDate, StartTime")),
            QStringList({ QStringLiteral("%1|100000|1|2|90000|0|backwards|NULL").arg(kDay),
                QStringLiteral("%1|220000|1|1|240000|20000|late|2").arg(kDay),
                QStringLiteral("%1|82500|2|1|125003|42503|morning|0").arg(kDay + 1) }));
        EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM Expense")),
            QStringList({ QStringLiteral("%1|1|1|5|Hotel|1|1235|2|70|1.5|EUR").arg(kDay) }));

        // Only these three unresolvable references are errors. Other unknown references, such as
        // ghost's person or cost 103's group, are mapped to 0 or NULL instead.
        EXPECT_EQ(Lines(QStringLiteral("Error:")),
            QStringList({ "Error:Table JourTab: Unknown PersonId 66", "Error:Table JourTab: Unknown CostPos 666",
                "Error:Table ExpTab: Unknown PersonId 13" }));
        EXPECT_EQ(Lines(QStringLiteral("Warn:")).size(), 2);
        EXPECT_TRUE(log.contains(QStringLiteral("Info:Table WorkTab: 3 Categories migrated")));
        EXPECT_TRUE(log.contains(QStringLiteral("Info:Table PersTab: 2 employees migrated")));
        EXPECT_TRUE(log.contains(QStringLiteral("Info:Table UserTab: 3 Users migrated")));
        EXPECT_TRUE(
            log.contains(QStringLiteral("Info:Table PTimeTab: planned working hours for 3 employees migrated")));
        EXPECT_TRUE(
            log.contains(QStringLiteral("Info:Table STimeTab: planned working hours for 2 seasonal days migrated")));
        EXPECT_TRUE(log.contains(QStringLiteral("Info:Table Groups: 2 folders for cost untis migrated")));
        EXPECT_TRUE(log.contains(QStringLiteral("Info:Table CostTab: 3 cost centers migrated")));
        EXPECT_TRUE(log.contains(QStringLiteral("Info:Table JourTab: 3 journal entries migrated")));
        EXPECT_TRUE(log.contains(QStringLiteral("Info:Table ExpTab: 2 expenses entries migrated")));
        EXPECT_TRUE(log.contains(QStringLiteral("Hint:  ANNA migrated")));
        // Category lines carry the old id in parentheses and end with a generated SyncID, so only
        // the prefix is matched.
        const QStringList catLines = Lines(QStringLiteral("Hint:  2 (9) 'Travel' 'TRV' migrated (SID: "));
        EXPECT_EQ(catLines.size(), 1);
        // The apostrophe in O'Neil is doubled in the hint text.
        EXPECT_EQ(Lines(QStringLiteral("Hint:  2 (12) 'Bob' 'O''Neil' migrated (SID: ")).size(), 1);
        // One line per Paradox table read, nine in all.
        EXPECT_EQ(Lines(QStringLiteral("Info:Paradox Table: ")).size(), 9);
    }

    // Checks the retry loops over groups whose parent has not been placed yet.
    TEST_F(V1Migration, GroupsWaitForTheirParents)
    {
        Migrate();
        EXPECT_TRUE(log.contains(QStringLiteral("Hint:  Skip 'Child'(NULL)")));
        EXPECT_TRUE(log.contains(QStringLiteral("Info:  1. loop because of skipped elements")));
        EXPECT_FALSE(log.contains(QStringLiteral("Info:  2. loop because of skipped elements")));
        // The number after '>' is the new parent id of each placed group.
        EXPECT_EQ(Lines(QStringLiteral("Hint:  1 (1) 'Top' > 0 migrated")).size(), 1);
        EXPECT_EQ(Lines(QStringLiteral("Hint:  2 (2) 'Child' > 1 migrated")).size(), 1);
        EXPECT_FALSE(log.contains(QStringLiteral("Error:Table Groups: Attention Skipped Groups")));

        // A parent that never comes: skipped by every pass, then the error.
        log.clear();
        // Empties every table the first run filled, along with the Control rows whose names
        // contain a dot, which covers migrated setting names such as Calendar.Morning.
        db.execScript(QStringLiteral("DELETE FROM Cat; DELETE FROM Pers; DELETE FROM Users; DELETE FROM PTime; "
                                     "DELETE FROM STime; DELETE FROM CostGrp; DELETE FROM Cost; DELETE FROM Journal; "
                                     "DELETE FROM Expense; DELETE FROM Control WHERE CtrlName LIKE '%.%'"));
        // Group 5 names parent 99, which no row supplies.
        groups << QVariantList { 5, QByteArray("Orphan"), 99 };
        Migrate();
        // The orphan is skipped four times and the loop counter reaches 4, then an error follows;
        // the two good groups still count as migrated.
        EXPECT_EQ(Lines(QStringLiteral("Hint:  Skip 'Orphan'(NULL)")).size(), 4);
        EXPECT_TRUE(log.contains(QStringLiteral("Info:  4. loop because of skipped elements")));
        EXPECT_TRUE(log.contains(QStringLiteral("Error:Table Groups: Attention Skipped Groups")));
        EXPECT_TRUE(log.contains(QStringLiteral("Info:Table Groups: 2 folders for cost untis migrated")));
    }

    // With no groups at all, every cost's GroupID is 0 and the migration goes on.
    TEST_F(V1Migration, EmptyGroupsAndOrphansDoNotStopTheMigration)
    {
        groups.clear();
        Migrate();
        EXPECT_EQ(Rows(QStringLiteral("SELECT CostId, GroupID FROM Cost ORDER BY CostId")),
            QStringList({ "1|0", "2|0", "3|0" }));
        EXPECT_TRUE(log.contains(QStringLiteral("Info:Table Groups: 0 folders for cost untis migrated")));
    }

    // A second negative-id row, appended after -5, replaces the first default plan; the log counts
    // all four source rows.
    TEST_F(V1Migration, TheLastOfTwoDefaultPlansWins)
    {
        ptime << QVariantList { -1, 7000, 7000, 7000, 7000, 7000, 0, 0 };
        Migrate();
        EXPECT_EQ(Rows(QStringLiteral("SELECT * FROM PTime ORDER BY PersID")),
            QStringList({ "-1|70000|70000|70000|70000|70000|0|0", "2|40000|40000|40000|40000|0|0|0" }));
        EXPECT_TRUE(
            log.contains(QStringLiteral("Info:Table PTimeTab: planned working hours for 4 employees migrated")));
    }

    // Each password gets its own salt, and the hash is taken from the lower-cased password. ANNA
    // therefore logs in with the lower-cased password but no longer with the password as written.
    TEST_F(V1Migration, PasswordsAreHashedInLowerCaseWithOwnSalts)
    {
        Migrate();
        const QStringList rows
            = Rows(QStringLiteral("SELECT PassHash, PassSalt FROM Users WHERE UserName IN ('ANNA','bob')"));
        ASSERT_EQ(rows.size(), 2);
        // Salts and hashes differ even though both passwords are the same after lower-casing.
        EXPECT_NE(rows[0].section(QLatin1Char('|'), 0, 0), rows[1].section(QLatin1Char('|'), 0, 0));
        EXPECT_NE(rows[0].section(QLatin1Char('|'), 1, 1), rows[1].section(QLatin1Char('|'), 1, 1));
        // Login goes through TUserStore, so the stored hash and salt have to suit its check.
        TUserStore store(db);
        int keyBit = 0, persId = 0;
        EXPECT_EQ(
            store.CheckUserAuthorization(QStringLiteral("ANNA"), QStringLiteral("geheim"), keyBit, persId), cuarPassed);
        // KeyBit passes through unchanged, and PersID is the new id 1 of person 11.
        EXPECT_EQ(keyBit, 63);
        EXPECT_EQ(persId, 1);
        EXPECT_EQ(store.CheckUserAuthorization(QStringLiteral("ANNA"), QStringLiteral("GeHeim"), keyBit, persId),
            cuarCredentialNotFit);
        EXPECT_EQ(
            store.CheckUserAuthorization(QStringLiteral("bob"), QStringLiteral("geheim"), keyBit, persId), cuarPassed);
    }

    // The migration adds exactly kSettingRows Control rows, 38 by the log. Values come from the
    // registry file and Vers.DB, and defaults fill the rest.
    TEST_F(V1Migration, SettingsBecomeTheControlRows)
    {
        Migrate();
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Control"))->toInt() - controlBefore,
            TDatMigration::kSettingRows);
        EXPECT_TRUE(log.contains(QStringLiteral("Info:Table Control: 38 setting entries migrated")));
        EXPECT_EQ(Control("LastLogin.User"), QStringLiteral("ANNA"));
        // Registry Morning=7 is an hour and is stored as 70000; Evening is absent and takes its
        // default of 180000.
        EXPECT_EQ(Control("Calendar.Morning"), QStringLiteral("70000"));
        EXPECT_EQ(Control("Calendar.Evening"), QStringLiteral("180000"));
        // A true flag such as Saturday=1 or UseWorkCat=1 is stored as -1. Absent settings keep
        // their own defaults: 0 for UseLongCName, and -1 for RepType and TipAuto.
        EXPECT_EQ(Control("Calendar.Saturday"), QStringLiteral("-1"));
        EXPECT_EQ(Control("Calendar.Interval"), QStringLiteral("2")); // not a number: the default
        EXPECT_EQ(Control("Calendar.Freedays"), QStringLiteral("01.01.;25.12."));
        EXPECT_EQ(Control("Options.UseWorkCat"), QStringLiteral("-1"));
        EXPECT_EQ(Control("Options.UseLongCName"), QStringLiteral("0"));
        // Printer.Layout takes the registry's ListBgnd value.
        EXPECT_EQ(Control("Printer.Layout"), QStringLiteral("3"));
        EXPECT_EQ(Control("Printer.DateTime"), QStringLiteral("0"));
        EXPECT_EQ(Control("Printer.RepType"), QStringLiteral("-1"));
        EXPECT_EQ(Control("Expenses.TravelCost"), QStringLiteral("100"));
        EXPECT_EQ(Control("Expenses.ExpTravelUnit"), QStringLiteral("km"));
        // The default currency list keeps commas as the decimal separator.
        EXPECT_EQ(Control("Expenses.ForeignCurrency"), QStringLiteral("\"CHF=1\",\"USD=0,9\",\"EUR=0,95\""));
        EXPECT_EQ(Control("Tip.TipNo"), QStringLiteral("4"));
        EXPECT_EQ(Control("Tip.TipAuto"), QStringLiteral("-1"));
        // Every migrated setting is global: no owner, as the lookups of global rows expect.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Control WHERE UserName IS NOT NULL"))->toInt(), 0);
    }

    // With an empty registry file, every registry-based setting takes its default, and the free
    // days come from the [Calender] section when [Calendar] is absent.
    TEST_F(V1Migration, WithoutRegistryAllDefaultsAndFreedaysFromTheOldSection)
    {
        reg.clear();
        vers = QStringLiteral("[Calender]\nFreedays=24.12.\n");
        Migrate();
        EXPECT_EQ(Control("LastLogin.User"), QString());
        EXPECT_EQ(Control("Calendar.Morning"), QStringLiteral("80000"));
        EXPECT_EQ(Control("Calendar.Freedays"), QStringLiteral("24.12."));
        EXPECT_EQ(Control("Printer.Layout"), QStringLiteral("1"));
        EXPECT_EQ(Control("Tip.TipNo"), QStringLiteral("1"));
    }

    // A duplicate user name makes an insert fail partway through; the whole migration must then
    // leave no row and no open transaction.
    TEST_F(V1Migration, AFailureLeavesNoMigratedRow)
    {
        users << QVariantList { QByteArray("bob"), QByteArray("again"), 1, 12 }; // the same name twice
        EXPECT_THROW(Migrate(), EDatabaseError);
        // Control is back to its count from before the migration, so the settings rows are rolled
        // back too.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Control"))->toInt(), controlBefore);
        for (const char* table : { "Cat", "Pers", "Users", "PTime", "STime", "CostGrp", "Cost", "Journal", "Expense" })
            EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)))->toInt(), 0)
                << table;
        EXPECT_FALSE(db.inTransaction());

        // A missing table is the reader's error.
        users.removeLast();
        WriteFolder();
        QFile::remove(v1 + QStringLiteral("ExpTab.DB"));
        TDatMigration m(registry);
        try {
            m.MigrateFrom(v1, db, {});
            FAIL() << "migrated without ExpTab";
        } catch (const EParadoxError& e) {
            // The message names the file as the reader asked for it, ExpTab.db, under the folder
            // path.
            EXPECT_EQ(e.message(), QStringLiteral("TParadox: Database file missing \"%1ExpTab.db\"").arg(v1));
        }
        // No journal row survives the failure.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Journal"))->toInt(), 0);
    }

    // FindFileIgnoringCase returns the path with the file's real case, or an empty string when no
    // file matches.
    TEST(V1Files, FoundWhateverTheCase)
    {
        QTemporaryDir dir;
        QFile(dir.filePath(QStringLiteral("VERS.DB"))).open(QIODevice::WriteOnly);
        QFile(dir.filePath(QStringLiteral("jourtab.db"))).open(QIODevice::WriteOnly);
        EXPECT_EQ(FindFileIgnoringCase(dir.path(), QStringLiteral("Vers.DB")), dir.filePath(QStringLiteral("VERS.DB")));
        EXPECT_EQ(
            FindFileIgnoringCase(dir.path(), QStringLiteral("JourTab.DB")), dir.filePath(QStringLiteral("jourtab.db")));
        EXPECT_EQ(FindFileIgnoringCase(dir.path(), QStringLiteral("ExpTab.DB")), QString());
    }

} // namespace
} // namespace hl
