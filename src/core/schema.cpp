/*
 * Holds the database schema as fixed SQL text and applies it. The table and index statements are
 * each built once in a function-local static and returned by reference. The table names are
 * derived from the table statements instead of being kept as a second list, so the two cannot
 * drift apart. CreateSchema runs all the tables first and then all the indexes, inside one
 * transaction.
 */
#include "core/schema.h"

#include "core/db.h"

namespace hl {

const QStringList& CreateTableStatements()
{
    // Built on the first call and kept for the program's life. Journal allows one entry per day,
    // start time and person through its UNIQUE key; Pers, Cat, Cost and CostGrp each have an
    // integer primary key and a SyncID text.
    static const QStringList statements = {
        QStringLiteral(
            "CREATE TABLE Cat (CatId INTEGER PRIMARY KEY, CatText TEXT, ShortText TEXT NOT NULL, SyncID TEXT)"),
        QStringLiteral(
            "CREATE TABLE CostGrp (GroupID INTEGER PRIMARY KEY, GroupName TEXT NOT NULL, Parent INTEGER, SyncID TEXT)"),
        QStringLiteral(
            "CREATE TABLE Journal (ActDate INTEGER NOT NULL, StartTime INTEGER NOT NULL, PersId INTEGER NOT NULL, "
            "CostId INTEGER NOT NULL, EndTime INTEGER NOT NULL, Time100Min INTEGER NOT NULL, Text TEXT, CatId INTEGER, "
            "UNIQUE(ActDate, StartTime, PersId))"),
        QStringLiteral(
            "CREATE TABLE Pers (PersID INTEGER PRIMARY KEY, FirstName TEXT NOT NULL, LastName TEXT, ID TEXT, "
            "Style INTEGER NOT NULL, Address1 TEXT, Address2 TEXT, SaldoTime INTEGER, SaldoDate INTEGER, SyncID TEXT)"),
        QStringLiteral("CREATE TABLE PTime (PersID INTEGER PRIMARY KEY, Day0 INTEGER NOT NULL, Day1 INTEGER NOT NULL, "
                       "Day2 INTEGER NOT NULL, Day3 INTEGER NOT NULL, Day4 INTEGER NOT NULL, Day5 INTEGER NOT NULL, "
                       "Day6 INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE STime (ActDate INTEGER NOT NULL, PersID INTEGER, Day INTEGER NOT NULL)"),
        QStringLiteral(
            "CREATE TABLE Users (UserName TEXT PRIMARY KEY, PassHash TEXT, PassSalt TEXT, KeyBit INTEGER NOT NULL, "
            "PersID INTEGER NOT NULL)"),
        QStringLiteral("CREATE TABLE Cost (CostId INTEGER PRIMARY KEY, CostName TEXT NOT NULL, Color INTEGER NOT NULL, "
                       "GroupID INTEGER NOT NULL, Attrib INTEGER, Address TEXT, SyncID TEXT)"),
        QStringLiteral(
            "CREATE TABLE Expense (ActDate INTEGER NOT NULL, PersId INTEGER NOT NULL, CostId INTEGER NOT NULL, "
            "BelegNo INTEGER, Text TEXT, Typ INTEGER NOT NULL, Amount INTEGER NOT NULL, Param1 INTEGER, "
            "Param2 INTEGER, Param3 FLOAT, Param4 TEXT)"),
        QStringLiteral("CREATE TABLE Control (CtrlName TEXT PRIMARY KEY, UserName TEXT, CtrlVal TEXT)"),
        QStringLiteral(
            "CREATE TABLE Sync (SyncID INTEGER NOT NULL, SyncOp INTEGER NOT NULL, PersSID TEXT, CostSID TEXT, "
            "CatSID TEXT, PI1 INTEGER, PI2 INTEGER, PI3 INTEGER, PI4 INTEGER, PI5 INTEGER, PI6 INTEGER, "
            "PS1 TEXT, PS2 TEXT, PS3 TEXT, PS4 TEXT, PS5 TEXT, PF1 FLOAT)"),
        QStringLiteral(
            "CREATE TABLE AuditTrail (TimeStamp FLOAT NOT NULL, Trigger INTEGER NOT NULL, Importancy INTEGER NOT NULL, "
            "Message TEXT)"),
    };
    return statements;
}

const QStringList& SchemaTableNames()
{
    // Takes the third blank-separated word of each statement, so "CREATE TABLE Cat (CatId ..."
    // yields "Cat". Every statement must keep the form "CREATE TABLE <name> " for the names to
    // come out right.
    static const QStringList names = [] {
        QStringList list;
        for (const QString& sql : CreateTableStatements())
            list << sql.section(u' ', 2, 2);
        return list;
    }();
    return names;
}

// Unlike the tables, the indexes use IF NOT EXISTS, so running this list over a database that
// already has them does not fail.
const QStringList& CreateIndexStatements()
{
    // The journal's UNIQUE key already serves date-range scans on ActDate.
    static const QStringList statements = {
        QStringLiteral("CREATE INDEX IF NOT EXISTS STimePersDate ON STime (PersID, ActDate)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS ExpenseDate ON Expense (ActDate)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS AuditTrailTime ON AuditTrail (TimeStamp)"),
        QStringLiteral("CREATE INDEX IF NOT EXISTS JournalPersDate ON Journal (PersId, ActDate)"),
        // The highest category id entries name (the free id, read at start)
        // and the entries of a deleted category, without reading the journal.
        QStringLiteral("CREATE INDEX IF NOT EXISTS JournalCat ON Journal (CatId)"),
        // Committed commands leave the outbox by their id: without a key each
        // removal reads the whole table.
        QStringLiteral("CREATE INDEX IF NOT EXISTS SyncKey ON Sync (SyncID)"),
    };
    return statements;
}

void CreateSchema(TDatabase& db)
{
    // The commit is reached only after every table and index statement has run.
    TTransaction tr(db);
    // Tables come first because each index names a table created here. The tables have no IF NOT
    // EXISTS, which is why the database must start empty.
    for (const QString& sql : CreateTableStatements())
        db.execScript(sql);
    for (const QString& sql : CreateIndexStatements())
        db.execScript(sql);
    tr.commit();
}

} // namespace hl
