/*
 * Checks the creation of a new database: the table and index statements, the Control rows written
 * by InitControlTable, the service user, the demo data that InstallDatabase adds on request, and
 * the INI history of database folders. The DatabaseCreation fixture opens an empty SQLite file in
 * a temporary folder and fixes the clock. It also wires a TCreationFeedback whose callbacks
 * collect the log, the summed progress maximum and the last progress value. DemoData derives from
 * it and installs with demo data at a chosen time, while IniHistory works on an INI file in its
 * own temporary folder. Logins are checked through TUserStore, so stored hashes and salts must
 * suit that check.
 */
#include "service/dbcreate.h"

#include "core/db.h"
#include "core/encodings.h"
#include "core/schema.h"
#include "core/users.h"
#include "crypto/wincrypto.h"
#include "platform/inifile.h"
#include "support/fakes.h"

#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace hl {
namespace {

    using test::TFixedClock;

    // A new, empty database file and a feedback that records the log.
    class DatabaseCreation : public ::testing::Test {
    protected:
        void SetUp() override
        {
            ASSERT_TRUE(fDir.isValid());
            // ReadWriteCreate creates the file, so each test starts with a database that has no
            // tables.
            db.open(fDir.filePath(QStringLiteral("Horalog.sdb")), TDatabase::OpenMode::ReadWriteCreate);
            feedback.Log = [this](const QString& msg) { log << msg; };
            // RaiseProgressMax adds to the maximum instead of setting it, so progressMax is the
            // sum of all raises.
            feedback.RaiseProgressMax = [this](int n) { progressMax += n; };
            feedback.SetProgress = [this](int v) { progress = v; };
        }

        QString ControlValue(const char* name)
        {
            const auto v = db.scalar(
                QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName=?"), { QString::fromUtf8(name) });
            return v ? v->toString() : QStringLiteral("<none>");
        }
        // The query must yield a row, because the result is dereferenced.
        qint64 Count(const QString& sql) { return db.scalar(sql)->toLongLong(); }
        // The desktop program's login check.
        TCheckUserAuthRes Login(const QString& user, const QString& password)
        {
            // The check fills keyBit and persId, which are discarded here; only the result code is
            // returned.
            int keyBit = 0, persId = 0;
            return TUserStore(db).CheckUserAuthorization(user, password, keyBit, persId);
        }

        QTemporaryDir fDir;
        TDatabase db;
        TCreationFeedback feedback;
        QStringList log;
        int progressMax = 0;
        int progress = 0;
        TFixedClock clock { QDateTime(QDate(2026, 3, 18), QTime(14, 5)) }; // a Wednesday
    };

    // TableNames and CreateTableStatements share one index per TTableName, so reordering one
    // without the other breaks both the names in the log and this check.
    TEST_F(DatabaseCreation, TableNamesFollowTheTableStatements)
    {
        ASSERT_EQ(CreateTableStatements().size(), kTableCount);
        for (int t = 0; t < kTableCount; ++t) {
            const QString name = TableNames(static_cast<TTableName>(t));
            SCOPED_TRACE(name.toStdString());
            EXPECT_TRUE(CreateTableStatements().at(t).startsWith(QStringLiteral("CREATE TABLE %1 (").arg(name)));
        }
    }

    // A full run returns true, logs one line per table in enum order and leaves every table
    // without rows.
    TEST_F(DatabaseCreation, CreateTablesMakesAllTwelveInOrderAndLogsEach)
    {
        EXPECT_TRUE(CreateTables(db, feedback));
        QStringList expected;
        for (int t = 0; t < kTableCount; ++t)
            expected << QStringLiteral("Create table: ") + TableNames(static_cast<TTableName>(t));
        EXPECT_EQ(log, expected);
        // The raises total 13, while the last progress value set is 12, one per table.
        EXPECT_EQ(progressMax, 13);
        EXPECT_EQ(progress, 12);
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='table'")), kTableCount);
        // SQLite stores no SQL text for the indexes it makes itself for keys, so sql IS NOT NULL
        // counts only the created indexes.
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='index' AND sql IS NOT NULL")),
            CreateIndexStatements().size());
        EXPECT_TRUE(IsDatabaseEmpty(db));
    }

    // A table that already exists fails only its own statement: the result is false, one error
    // names the table with SQLite's message appended, and the loop goes on to the rest.
    TEST_F(DatabaseCreation, AnExistingTableIsLoggedAndTheOthersAreStillCreated)
    {
        db.execScript(QStringLiteral("CREATE TABLE Pers (X INTEGER)"));
        EXPECT_FALSE(CreateTables(db, feedback));
        const QStringList errors = log.filter(QStringLiteral("ERROR by CreateTable for "));
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.first().startsWith(QStringLiteral("ERROR by CreateTable for Pers: ")));
        EXPECT_GT(errors.first().size(), QStringLiteral("ERROR by CreateTable for Pers: ").size());
        // The count still equals kTableCount because the old Pers table takes the place of the new
        // one.
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE type='table'")), kTableCount);
    }

    // Tables and indexes share one name space in SQLite, so a table named JournalPersDate blocks
    // that index; the error names both the index and its table.
    TEST_F(DatabaseCreation, AFailedIndexIsLoggedByItsName)
    {
        db.execScript(QStringLiteral("CREATE TABLE JournalPersDate (X INTEGER)"));
        EXPECT_FALSE(CreateTables(db, feedback));
        const QStringList errors = log.filter(QStringLiteral("ERROR by "));
        ASSERT_EQ(errors.size(), 1);
        EXPECT_TRUE(errors.first().startsWith(QStringLiteral("ERROR by CreateIndex JournalPersDate for Journal: ")))
            << errors.first().toStdString();
    }

    // A plain install on an empty file writes exactly five global Control rows and one service
    // user, and no demo data.
    TEST_F(DatabaseCreation, ANewDatabaseGetsExactlyItsFirstRows)
    {
        InstallDatabase(db, false, clock, feedback);
        TStatement rows(db, QStringLiteral("SELECT CtrlName, UserName FROM Control ORDER BY CtrlName"));
        QStringList names;
        while (rows.step()) {
            names << rows.text(0);
            EXPECT_TRUE(rows.isNull(1)) << rows.text(0).toStdString();
        }
        EXPECT_EQ(names,
            (QStringList { QStringLiteral("DBCreated"), QStringLiteral("DBID"), QStringLiteral("LastLogin.User"),
                QStringLiteral("SystemID"), QStringLiteral("Version") }));
        EXPECT_EQ(ControlValue("Version"), QStringLiteral("2.0"));
        // The installation's id exists from the creation on.
        const QString systemId = ControlValue("SystemID");
        // 24 base64 characters decode to 16 bytes.
        EXPECT_EQ(systemId.size(), 24);
        EXPECT_EQ(TWinCrypto::Base64ToBytes(systemId).size(), 16);
        EXPECT_EQ(ControlValue("LastLogin.User"), QStringLiteral("SERVICE"));
        const QString dbid = ControlValue("DBID");
        EXPECT_EQ(dbid.size(), 24);
        EXPECT_EQ(TWinCrypto::Base64ToBytes(dbid).size(), 16);
        // DBCreated starts with the clock's time in dd-Mon-yyyy hh:mm form, followed by ' on ' and
        // the machine.
        EXPECT_TRUE(ControlValue("DBCreated").startsWith(QStringLiteral("18-Mar-2026 14:05 on ")));

        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Users")), 1);
        TStatement user(db, QStringLiteral("SELECT UserName, PassHash, PassSalt, KeyBit, PersID FROM Users"));
        ASSERT_TRUE(user.step());
        EXPECT_EQ(user.text(0), QStringLiteral("SERVICE"));
        // This is the service user's KeyBit, which is also the value CreateServiceUser looks for
        // to decide whether a full-access user exists.
        EXPECT_EQ(user.int64(3), 63176703);
        EXPECT_EQ(user.int64(4), 0); // no person: the new database has none
        EXPECT_EQ(TWinCrypto::Base64ToBytes(user.text(2)).size(), 16);
        // The fixed service password is checked case-sensitively, so a capital first letter fails.
        EXPECT_EQ(Login(QStringLiteral("SERVICE"), QStringLiteral("plomtavu")), cuarPassed);
        EXPECT_EQ(Login(QStringLiteral("SERVICE"), QStringLiteral("Plomtavu")), cuarCredentialNotFit);

        // These log lines, and the one naming the new DBID, are part of the expected output.
        for (const char* line : { "Database versioning for version 2 installed", "System ID reset",
                 "The user SERVICE (Password:plomtavu) was created" })
            EXPECT_TRUE(log.contains(QString::fromUtf8(line))) << line;
        EXPECT_TRUE(log.contains(QStringLiteral("Database ID to %1 set").arg(dbid)));
        // No demo data without being asked.
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Journal")), 0);
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Pers")), 0);
    }

    // On a database that already has Control rows, only Version is rewritten and DBUpdated is
    // added once; SystemID, DBID and DBCreated keep their values.
    TEST_F(DatabaseCreation, ControlRowsOfAnExistingDatabaseAreKeptAndUpdatedOnce)
    {
        CreateTables(db, feedback);
        db.execScript(QStringLiteral("INSERT INTO Control(CtrlName, CtrlVal) VALUES('Version', '1.5');"
                                     "INSERT INTO Control(CtrlName, CtrlVal) VALUES('SystemID', 'sys-1');"
                                     "INSERT INTO Control(CtrlName, CtrlVal) VALUES('DBID', 'keep-me');"
                                     "INSERT INTO Control(CtrlName, CtrlVal) VALUES('DBCreated', 'long ago');"));
        log.clear();
        InitControlTable(db, feedback, clock);
        EXPECT_EQ(ControlValue("Version"), QStringLiteral("2.0"));
        EXPECT_EQ(ControlValue("SystemID"), QStringLiteral("sys-1"));
        EXPECT_EQ(ControlValue("DBID"), QStringLiteral("keep-me"));
        EXPECT_EQ(ControlValue("DBCreated"), QStringLiteral("long ago"));
        const QString updated = ControlValue("DBUpdated");
        EXPECT_TRUE(updated.startsWith(QStringLiteral("18-Mar-2026 14:05 on ")));
        // With SystemID already present, the versioning line is the only one logged.
        EXPECT_EQ(log, QStringList { QStringLiteral("Database versioning for version 2 installed") });

        // Three days later, a second call leaves DBUpdated at its first value and adds no second
        // row.
        clock.AddSecs(3 * 24 * 3600);
        InitControlTable(db, feedback, clock);
        EXPECT_EQ(ControlValue("DBUpdated"), updated);
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Control WHERE CtrlName='DBUpdated'")), 1);
    }

    // CreatedInfo has the form 'dd-Mon-yyyy hh:mm on <computer> (<platform>-<bits>) by <user>'.
    // The computer, platform and user parts come from their own functions.
    TEST_F(DatabaseCreation, CreatedInfoNamesTimeMachinePlatformAndUser)
    {
        const QString info = CreatedInfo(QDateTime(QDate(2026, 12, 10), QTime(14, 5)));
        const QRegularExpression re(
            QStringLiteral("^10-Dec-2026 14:05 on (.*) \\((Win|MAC|iOS|Android|WinRT|Linux|\\?Platform)"
                           "-(32|64|ARM32|ARM64)\\) by (.+)$"));
        const auto m = re.match(info);
        ASSERT_TRUE(m.hasMatch()) << info.toStdString();
        EXPECT_EQ(m.captured(1), GetComputerNameStr());
        EXPECT_EQ(m.captured(4), ServiceWindowsUserName());
        EXPECT_FALSE(ServiceWindowsUserName().isEmpty());
#if defined(Q_OS_LINUX) && defined(Q_PROCESSOR_X86_64)
        EXPECT_EQ(GetPlatformName(), QStringLiteral("Linux-64"));
#endif
    }

    // An info text passed in is stored exactly as given, quotes and SQL words included, and runs
    // nothing: the Users table still exists for the count.
    TEST_F(DatabaseCreation, CreationInformationIsStoredAsItStands)
    {
        CreateTables(db, feedback);
        const QString info = QStringLiteral("10-Dec-2026 14:05 on PC (Linux-64) by o'brien'); DROP TABLE Users; --");
        InitControlTable(db, feedback, clock, info);
        EXPECT_EQ(ControlValue("DBCreated"), info);
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Users")), 0);
    }

    TEST_F(DatabaseCreation, UserNameFallsBackToTheEnvironmentAndTheUid)
    {
        // The first non-empty name of the two wins; when both are empty, the numeric id is used as
        // decimal text.
        EXPECT_EQ(UserNameWithFallback(QStringLiteral("anna"), QStringLiteral("bob"), 1000), QStringLiteral("anna"));
        EXPECT_EQ(UserNameWithFallback({}, QStringLiteral("bob"), 1000), QStringLiteral("bob"));
        EXPECT_EQ(UserNameWithFallback({}, {}, 1000), QStringLiteral("1000"));
    }

    // An existing user with the service user's KeyBit stops the creation: there is only a log
    // line, with no SERVICE row and no LastLogin.User row.
    TEST_F(DatabaseCreation, ServiceUserIsNotAddedBesideAFullAccessUser)
    {
        CreateTables(db, feedback);
        // The doubled quote stores the name boss's.
        db.exec(QStringLiteral("INSERT INTO Users(UserName, KeyBit, PersID) VALUES('boss''s', 63176703, 4)"));
        log.clear();
        CreateServiceUser(db, feedback);
        EXPECT_EQ(log, QStringList { QStringLiteral("A user with full access rights exists") });
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Users")), 1);
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Control WHERE CtrlName='LastLogin.User'")), 0);
    }

    // An existing SERVICE row gets the password, KeyBit and PersID it would have if new, and
    // LastLogin.User is set to SERVICE.
    TEST_F(DatabaseCreation, AnExistingServiceUserIsReset)
    {
        CreateTables(db, feedback);
        db.exec(QStringLiteral("INSERT INTO Users(UserName, PassHash, PassSalt, KeyBit, PersID) "
                               "VALUES('SERVICE', 'x', 'y', 8, 7)"));
        db.exec(QStringLiteral(
            "INSERT INTO Control(CtrlName, UserName, CtrlVal) VALUES('LastLogin.User', 'anna', 'anna')"));
        CreateServiceUser(db, feedback);
        EXPECT_EQ(Login(QStringLiteral("SERVICE"), QStringLiteral("plomtavu")), cuarPassed);
        TStatement user(
            db, QStringLiteral("SELECT PassHash, PassSalt, KeyBit, PersID FROM Users WHERE UserName='SERVICE'"));
        ASSERT_TRUE(user.step());
        EXPECT_EQ(user.int64(2), 63176703);
        EXPECT_EQ(user.int64(3), 0); // no person 1 to name
        // There is still a single SERVICE row.
        EXPECT_FALSE(user.step());
        EXPECT_EQ(ControlValue("LastLogin.User"), QStringLiteral("SERVICE"));
        // The LastLogin.User row read first has no owner, although the row inserted above named
        // anna.
        EXPECT_TRUE(
            db.scalar(QStringLiteral("SELECT UserName FROM Control WHERE CtrlName='LastLogin.User'"))->isNull());
    }

    TEST_F(DatabaseCreation, IsDatabaseEmptySeesARowInAnyTable)
    {
        CreateTables(db, feedback);
        EXPECT_TRUE(IsDatabaseEmpty(db));
        // Each pass inserts into a different table, including AuditTrail, Sync and STime, so each
        // of them is checked on its own.
        for (const char* sql : { "INSERT INTO AuditTrail VALUES(1.5, 0, 3, 'x')",
                 "INSERT INTO Sync(SyncID, SyncOp) VALUES(1, 2)", "INSERT INTO STime VALUES(46000, -1, 80000)" }) {
            SCOPED_TRACE(sql);
            TTransaction tr(db);
            db.exec(QString::fromUtf8(sql));
            EXPECT_FALSE(IsDatabaseEmpty(db));
        } // rolled back
        EXPECT_TRUE(IsDatabaseEmpty(db));
    }

    // With a row already in Cat, a demo install logs why it stops and writes neither users nor
    // demo rows.
    TEST_F(DatabaseCreation, InstallOnADatabaseWithDataWritesNoUsersAndNoDemo)
    {
        CreateTables(db, feedback);
        db.exec(QStringLiteral("INSERT INTO Cat(CatId, CatText, ShortText) VALUES(9, 'Own', 'Own')"));
        log.clear();
        InstallDatabase(db, true, clock, feedback);
        EXPECT_TRUE(log.contains(
            QStringLiteral("Database already exists with data. That's why no demo data will be installed")));
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Users")), 0);
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Cat")), 1);
    }

    // Installs with demo data at a chosen time, through the fixture's feedback.
    class DemoData : public DatabaseCreation {
    protected:
        void Create(const QDateTime& now)
        {
            clock.Set(now);
            InstallDatabase(db, true, clock, feedback);
        }
    };

    // Demo journal dates run from the Monday of the clock's week to Monday plus 4, and expenses
    // start on that Monday.
    TEST_F(DemoData, TheWeekStartsOnThisWeeksMonday)
    {
        struct Case {
            QDate Today, Monday;
        };
        const Case cases[] = {
            { QDate(2026, 3, 16), QDate(2026, 3, 16) }, // a Monday: that day
            { QDate(2026, 3, 22), QDate(2026, 3, 16) }, // a Sunday: six days earlier
            { QDate(2026, 3, 18), QDate(2026, 3, 16) },
            { QDate(2027, 1, 1), QDate(2026, 12, 28) }, // across the turn of the year
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Today.toString(Qt::ISODate).toStdString());
            // Each case needs its own database, because an install on a database that already has
            // data writes no demo.
            QTemporaryDir dir;
            TDatabase d;
            d.open(dir.filePath(QStringLiteral("Horalog.sdb")), TDatabase::OpenMode::ReadWriteCreate);
            // At 23:59 the week is still the one containing the date.
            TFixedClock at(QDateTime(c.Today, QTime(23, 59)));
            InstallDatabase(d, true, at);
            EXPECT_EQ(d.scalar(QStringLiteral("SELECT MIN(ActDate) FROM Journal"))->toInt(), DateToDayNo(c.Monday));
            EXPECT_EQ(d.scalar(QStringLiteral("SELECT MAX(ActDate) FROM Journal"))->toInt(), DateToDayNo(c.Monday) + 4);
            EXPECT_EQ(d.scalar(QStringLiteral("SELECT MIN(ActDate) FROM Expense"))->toInt(), DateToDayNo(c.Monday));
        }
    }

    // Pins the demo row counts and checks a few rows by value.
    TEST_F(DemoData, RowsCountsAndValues)
    {
        Create(QDateTime(QDate(2026, 3, 18), QTime(8, 0)));
        const int monday = DateToDayNo(QDate(2026, 3, 16));
        EXPECT_TRUE(log.contains(QStringLiteral("Demo-Database will be built")));
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Journal")), 16);
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Expense")), 6);
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Cat")), 6);
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM CostGrp")), 4);
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Cost")), 8);
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Pers")), 2);
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM PTime")), 2);
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Users")), 3);
        // Every journal duration agrees with its times.
        EXPECT_EQ(Count(QStringLiteral("SELECT COUNT(*) FROM Journal WHERE Time100Min <> EndTime - StartTime")), 0);

        // In both expenses checked, the amount equals Param2 times Param3: 2935 × 1.46 = 4285.1,
        // stored as 4285, and 75 × 100 = 7500.
        TStatement lunch(db,
            QStringLiteral("SELECT ActDate, PersId, CostId, BelegNo, Typ, Amount, Param1, Param2, Param3, "
                           "Param4, typeof(Param3) FROM Expense WHERE Text='Lunch at Swiss Conference Center'"));
        ASSERT_TRUE(lunch.step());
        EXPECT_EQ(lunch.integer(0), monday + 4);
        EXPECT_EQ(lunch.integer(1), 1);
        EXPECT_EQ(lunch.integer(2), 8);
        EXPECT_EQ(lunch.integer(3), 548);
        EXPECT_EQ(lunch.integer(4), 3);
        EXPECT_EQ(lunch.int64(5), 4285);
        EXPECT_EQ(lunch.int64(6), 0);
        EXPECT_EQ(lunch.int64(7), 2935);
        EXPECT_DOUBLE_EQ(lunch.real(8), 1.46);
        EXPECT_EQ(lunch.text(9), QStringLiteral("EUR"));
        // Param3 must be stored with SQLite's real type, not as text or an integer.
        EXPECT_EQ(lunch.text(10), QStringLiteral("real"));

        TStatement basel(
            db, QStringLiteral("SELECT ActDate, Amount, Param2, Param3, Param4 FROM Expense WHERE BelegNo=543"));
        ASSERT_TRUE(basel.step());
        EXPECT_EQ(basel.integer(0), monday);
        EXPECT_EQ(basel.int64(1), 7500);
        EXPECT_EQ(basel.int64(2), 75);
        EXPECT_DOUBLE_EQ(basel.real(3), 100);
        EXPECT_EQ(basel.text(4), QStringLiteral("km"));

        // These are Monday's rows ordered by person and start time. The first runs from 8:00 to
        // 12:00, stored as 80000 to 120000, a duration of 40000.
        TStatement first(db,
            QStringLiteral("SELECT StartTime, PersId, CostId, EndTime, Time100Min, Text, CatId FROM Journal "
                           "WHERE ActDate=? ORDER BY PersId, StartTime"));
        first.bind(1, monday);
        ASSERT_TRUE(first.step());
        EXPECT_EQ(first.integer(0), 80000);
        EXPECT_EQ(first.integer(2), 5);
        EXPECT_EQ(first.integer(3), 120000);
        EXPECT_EQ(first.integer(4), 40000);
        EXPECT_EQ(first.text(5), QStringLiteral("Planung Project 2000"));
        EXPECT_EQ(first.integer(6), 2);

        // Person 2 plans 80000 on Day0, 40000 on Day4 and nothing on Day5, while the default plan
        // -1 has 80000 on Day4.
        TStatement plan(db, QStringLiteral("SELECT Day0, Day4, Day5 FROM PTime WHERE PersID=?"));
        plan.bind(1, 2);
        ASSERT_TRUE(plan.step());
        EXPECT_EQ(plan.integer(0), 80000);
        EXPECT_EQ(plan.integer(1), 40000);
        EXPECT_EQ(plan.integer(2), 0);
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT Day4 FROM PTime WHERE PersID=-1"))->toInt(), 80000);
        // Exhibition's parent is group 3, so the demo groups nest.
        EXPECT_EQ(db.scalar(QStringLiteral("SELECT Parent FROM CostGrp WHERE GroupName='Exhibition'"))->toInt(), 3);
        EXPECT_EQ(
            db.scalar(QStringLiteral("SELECT Color FROM Cost WHERE CostName='International Congress Basel'"))->toInt(),
            1644448);
    }

    // Each demo user logs in with its password and has its own KeyBit, person and salt.
    TEST_F(DemoData, UsersHaveTheirPasswordsAndRights)
    {
        Create(QDateTime(QDate(2026, 3, 18), QTime(8, 0)));
        struct Case {
            const char* Name;
            const char* Password;
            int KeyBit, PersId;
        };
        const Case cases[] = { { "SERVICE", "plomtavu", 63176703, 1 }, { "TEST", "kezu", 11141151, 2 },
            { "USER", "rabo", 13876919, 1 } };
        QSet<QString> salts;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Name);
            TStatement u(db, QStringLiteral("SELECT PassHash, PassSalt, KeyBit, PersID FROM Users WHERE UserName=?"));
            u.bind(1, c.Name);
            ASSERT_TRUE(u.step());
            EXPECT_EQ(Login(QString::fromUtf8(c.Name), QString::fromUtf8(c.Password)), cuarPassed);
            EXPECT_EQ(u.integer(2), c.KeyBit);
            EXPECT_EQ(u.integer(3), c.PersId);
            salts.insert(u.text(1));
        }
        // Three users give three distinct salts.
        EXPECT_EQ(salts.size(), 3);
    }

    // The 20 master rows of Cat, CostGrp, Cost and Pers each carry a 20-character SyncID, and no
    // two of them match.
    TEST_F(DemoData, MasterDataCarriesDistinctPushIds)
    {
        Create(QDateTime(QDate(2026, 3, 18), QTime(8, 0)));
        TStatement ids(db,
            QStringLiteral("SELECT SyncID FROM Cat UNION ALL SELECT SyncID FROM CostGrp UNION ALL "
                           "SELECT SyncID FROM Cost UNION ALL SELECT SyncID FROM Pers"));
        QSet<QString> seen;
        int n = 0;
        while (ids.step()) {
            ++n;
            EXPECT_EQ(ids.text(0).size(), 20) << ids.text(0).toStdString();
            seen.insert(ids.text(0));
        }
        EXPECT_EQ(n, 6 + 4 + 8 + 2);
        EXPECT_EQ(seen.size(), n);
    }

    class IniHistory : public ::testing::Test {
    protected:
        QString Read(const char* key)
        {
            return TIniFile(fIni).ReadString(QString::fromUtf8(key), QStringLiteral("<none>"));
        }
        QTemporaryDir fDir;
        // The INI file lies in a cfg folder that the test never creates.
        QString fIni = fDir.filePath(QStringLiteral("cfg/Horalog.ini"));
    };

    // Each new folder is stored without its file name but with a trailing slash, and the older
    // folders move down to DBSLPath1 and DBSLPath2; InstallFlag is set to 0.
    TEST_F(IniHistory, NewFoldersShiftTheHistory)
    {
        SaveDBPathToIni(QStringLiteral("/data/a/Horalog.sdb"), fIni);
        SaveDBPathToIni(QStringLiteral("/data/b/Horalog.sdb"), fIni);
        SaveDBPathToIni(QStringLiteral("/data/c/Horalog.sdb"), fIni);
        EXPECT_EQ(Read("DBSLPath"), QStringLiteral("/data/c/"));
        EXPECT_EQ(Read("DBSLPath1"), QStringLiteral("/data/b/"));
        EXPECT_EQ(Read("DBSLPath2"), QStringLiteral("/data/a/"));
        EXPECT_EQ(Read("InstallFlag"), QStringLiteral("0"));
        EXPECT_EQ(ReadDBPathFromIni(fIni), QStringLiteral("/data/c/"));
    }

    // Saving the folder already in DBSLPath shifts nothing and adds no DBSLPath2; it only sets
    // InstallFlag to 0.
    TEST_F(IniHistory, TheSameFolderOnlyClearsInstallFlag)
    {
        TIniFile ini(fIni);
        ini.WriteString(QStringLiteral("DBSLPath"), QStringLiteral("/data/b/"));
        ini.WriteString(QStringLiteral("DBSLPath1"), QStringLiteral("/data/a/"));
        ini.WriteString(QStringLiteral("InstallFlag"), QStringLiteral("1"));
        SaveDBPathToIni(QStringLiteral("/data/b/Horalog.sdb"), fIni);
        EXPECT_EQ(Read("DBSLPath"), QStringLiteral("/data/b/"));
        EXPECT_EQ(Read("DBSLPath1"), QStringLiteral("/data/a/"));
        EXPECT_EQ(Read("DBSLPath2"), QStringLiteral("<none>"));
        EXPECT_EQ(Read("InstallFlag"), QStringLiteral("0"));
    }

    // Without a stored path, the default folder is returned, and unlike stored paths it has no
    // trailing slash.
    TEST_F(IniHistory, AMissingPathReadsAsTheDefaultFolder)
    {
        EXPECT_EQ(ReadDBPathFromIni(fIni), DefaultDatabaseFolder());
        EXPECT_FALSE(ReadDBPathFromIni(fIni).endsWith(u'/'));
    }

} // namespace
} // namespace hl
