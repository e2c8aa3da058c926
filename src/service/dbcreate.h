#pragma once
// Creating a database: the tables, the first Control rows, the ini entries
// written after a creation or migration, the built-in service user and the
// demo data. The creation job of the service window runs these in the order
// CreateTables, IsDatabaseEmpty, CreateServiceUser, CreateDemoData,
// InitControlTable, SaveDBPathToIni; InstallDatabase bundles all but the ini
// entries for everyone else who needs a new database file.

#include "core/serviceuser.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>

namespace hl {

class IClock;
class TDatabase;

enum TTableName {
    tnCat,
    tnCostGrp,
    tnJournal,
    tnPers,
    tnPTime,
    tnSTime,
    tnUsers,
    tnCost,
    tnExpense,
    tnControl,
    tnSync,
    tnAuditTrail
};
constexpr int kTableCount = tnAuditTrail + 1;
// "Cat", "CostGrp", ... in TTableName order.
QString TableNames(TTableName table);

// What the creation reports while it works; every member may stay empty.
struct TCreationFeedback {
    std::function<void(const QString&)> Log;
    // Lets the window repaint during long steps.
    std::function<void()> ProcessMessages;
    std::function<void(int)> RaiseProgressMax;
    std::function<void(int)> SetProgress;
};

// Creates the tables (and the indexes beside them) one by one; a table that
// cannot be created is logged and the rest are still created. True when every
// table was created; firstError (when given) then gets the first error text.
bool CreateTables(TDatabase& db, const TCreationFeedback& feedback, QString* firstError = nullptr);

// Why a finished database file must not take the live name: it does not
// open, fails SQLite's quick check or has no Control "Version" row. Empty
// when it is sound. Opens the file read-only.
QString DatabaseFileFault(const QString& fileName);

// Version (replaced), SystemID and DBID (when missing), DBCreated or, on a
// database that has one, DBUpdated (when missing). createdInfo: the creation
// information to record; empty: CreatedInfo(clock.Now()).
void InitControlTable(
    TDatabase& db, const TCreationFeedback& feedback, const IClock& clock, const QString& createdInfo = {});

// True when none of the twelve tables holds a row.
bool IsDatabaseEmpty(TDatabase& db);
// Adds (or resets) the user SERVICE unless some user already has full access.
void CreateServiceUser(TDatabase& db, const TCreationFeedback& feedback);
// The demo users, master data and one week of entries from this week's Monday.
void CreateDemoData(TDatabase& db, const TCreationFeedback& feedback, const IClock& clock);

// Records the folder of the database in Horalog.ini with its history and
// clears InstallFlag. iniFileName empty: the user's Horalog.ini.
void SaveDBPathToIni(const QString& databaseFileName, const QString& iniFileName = {});
// DBSLPath of Horalog.ini; the default database folder when it is missing.
QString ReadDBPathFromIni(const QString& iniFileName = {});

// The parts of the creation information.
QString GetComputerNameStr();
QString GetPlatformName();
QString ServiceWindowsUserName();
// The account's name, else $USER, else the numeric user id: the creation
// information always names someone.
QString UserNameWithFallback(const QString& accountName, const QString& environmentUser, unsigned userId);
// "DD-MMM-YYYY HH:MM on <computer> (<platform>) by <user>".
QString CreatedInfo(const QDateTime& now);

// Creates a complete new database in an open, empty file as the creation job
// does (tables, service user, demo data when asked, Control rows), without
// touching the ini file. Throws EDatabaseError on database errors.
void InstallDatabase(TDatabase& db, bool withDemo, const IClock& clock, const TCreationFeedback& feedback = {});
// The same on a new file (created, opened and closed here).
void InstallDatabaseFile(
    const QString& fileName, bool withDemo, const IClock& clock, const TCreationFeedback& feedback = {});

} // namespace hl
