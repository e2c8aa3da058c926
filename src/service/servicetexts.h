/*
 * Holds the fixed texts as inline QString constants in hl::svctext, read by the command-line
 * parser, the jobs and the prompts. Many of them are QString::arg templates whose %1, %2 and %3
 * markers the caller fills in that order. The command keywords are compared exactly with the first
 * argument. The file names are appended to a database folder that already ends with "/".
 */
#pragma once
// Every text that the service program shows, logs or writes, in one place.
// Stored names and texts that users know (file names, captions, log lines)
// are kept exactly as they stand, spelling included.

#include <QString>

namespace hl::svctext {

// Window and captions.
inline const QString sAppTitle = QStringLiteral("Horalog Service");
// The names of the two pages are kept as they stand; the spelling of ReorgWizzard is part of the
// name.
inline const QString sPageProgress = QStringLiteral("Progress");
inline const QString sPageReorgWizzard = QStringLiteral("ReorgWizzard");
inline const QString sCaptionReorg = QStringLiteral("  Reorganize Database");
inline const QString sCaptionRename = QStringLiteral("  Rename Database Directory");
inline const QString sCaptionCreate = QStringLiteral("  Create Database");
// Filled by three arg calls: the stored version formatted by the locale with two decimals, then 2
// and 0 for the target. A 1.5 database therefore reads "from version 1.50 to version 2.0" in an
// English locale.
inline const QString sCaptionMigrate = QStringLiteral("  Database migration from version %1 to version %2.%3");
// Only the target version is filled in, with arg(2).arg(0), giving "to version 2.0"; the source
// version is fixed in the text.
inline const QString sCaptionMigrateV1 = QStringLiteral("  Database migration from version 1.12 to version %1.%2");

// Command line.
inline const QString sCmdReorg = QStringLiteral("Reorg");
// Rename takes up to two extra arguments, a backup file name and a temporary database name, and
// each must match a fixed pattern before it is used.
inline const QString sCmdRename = QStringLiteral("Rename");
inline const QString sCmdInstall = QStringLiteral("InstallHoralog");
inline const QString sCmdInstallDemo = QStringLiteral("InstallDemoHoralog");
inline const QString sCmdMigrate = QStringLiteral("Migrate");
// This keyword is taken only with exactly three arguments; the third one is the folder of the old
// database.
inline const QString sCmdMigrateV1 = QStringLiteral("MigrateHoralogV1");
// When this token is given as the database argument, the folder is read from the ini file instead
// of being taken from a path.
inline const QString sDatabaseDirToken = QStringLiteral("[DATABASEDIR]");
inline const QString sStartError
    = QStringLiteral("This Application is a service application and must be started directly by Horalog");

// File names.
inline const QString sDatabaseFile = QStringLiteral("Horalog.sdb");
// The default temporary database; a Rename without a fourth argument swaps in this file.
inline const QString sTempDatabaseFile = QStringLiteral("TempHL.sdb");
// The temporary database of one job: a name of its own beside the others.
inline const QString sOwnTempDatabaseFile = QStringLiteral("TempHL_XXXXXX.sdb");
// The capital L is part of the stored file name, so this must not be changed to lower case.
inline const QString sLogExtension = QStringLiteral(".Log");

// Log lines of the jobs.
inline const QString sInitialize = QStringLiteral("Initialize...");
// Reorg and both migrations begin their log with sInitialize; Rename and Install begin with
// sStart.
inline const QString sStart = QStringLiteral("Start...");
inline const QString sLogSaved = QStringLiteral("Log file saved in %1 at %2");
inline const QString sFileDeleted = QStringLiteral("File %1 deleted");
inline const QString sDeleteError = QStringLiteral("ERROR when deleting the file %1");
// Three markers, in order: the old name, the new name and the reason given for the failure.
inline const QString sRenameError = QStringLiteral("Error during rename of %1 to %2: %3");
inline const QString sRenameStep = QStringLiteral("Rename: %1 -> %2");
inline const QString sCreateDirectory = QStringLiteral("Create Database Directory: ");
inline const QString sCreateDatabaseFile = QStringLiteral("Create Database File: ");
inline const QString sDatabaseHasData
    = QStringLiteral("Database already exists with data. That's why no demo data will be installed");
inline const QString sCheckV1 = QStringLiteral("Check Horalog V1.12 Database");
inline const QString sMissing = QStringLiteral("failed: missing %1");
inline const QString sCheckedV1 = QStringLiteral("successful checked");
inline const QString sV1Migrated = QStringLiteral("Horalog V1.12 database to V2.0 successful migrated");
// Failures that keep the window open; the live database stays as it was.
inline const QString sCreateFolderError = QStringLiteral("Cannot create the folder %1: %2");
inline const QString sFolderNotWritable = QStringLiteral("Cannot write into the folder %1: %2");
inline const QString sCreationFailed = QStringLiteral("The database could not be created: %1");
// %1 is the live database file; the sentence follows a failure message to say that the file was
// left untouched.
inline const QString sLiveDatabaseKept = QStringLiteral("%1 has not been changed.");
// These reason fragments begin in lower case so that they read well after the colon of a failure
// message.
inline const QString sQuickCheckFailed = QStringLiteral("the quick check reports \"%1\"");
inline const QString sNoVersionRow = QStringLiteral("it has no version entry");
inline const QString sReorgFailed = QStringLiteral("The database could not be reorganized: %1");
// Two names: %1 is the name that is already taken, and %2 is the name that the backup gets
// instead.
inline const QString sBackupNameTaken = QStringLiteral("%1 exists already: the backup is named %2");
inline const QString sNoFreeBackupName = QStringLiteral("The folder %1 has no free backup name for the next day");
inline const QString sSwapFailed
    = QStringLiteral("The new database was not put in place: the swap ended with an error (see %1)");
inline const QString sCannotStartSwap = QStringLiteral("Cannot start %1: %2");
// One job per database at a time.
inline const QString sJobRunning
    = QStringLiteral("Another job is working on the database in %1 (%2). This job has not been started.");
inline const QString sAnotherJob = QStringLiteral("HLService");
// Two ways of meeting an open Horalog: waiting for it, which later logs sHoralogClosed, or
// refusing to start, as in sHoralogHasDatabase.
inline const QString sWaitingForHoralog = QStringLiteral("Horalog has the database in %1 open: waiting until it ends");
inline const QString sHoralogClosed = QStringLiteral("Horalog has closed the database");
inline const QString sHoralogHasDatabase
    = QStringLiteral("Horalog has the database in %1 open. Please end Horalog first; this job has not been started.");
inline const QString sCannotLockFolder = QStringLiteral("The database folder %1 cannot be taken for this job: %2");

// Database creation.
inline const QString sCreateTable = QStringLiteral("Create table: ");
// %1 is the table and %2 the error; the index message has one marker more, with the index name
// first.
inline const QString sCreateTableError = QStringLiteral("ERROR by CreateTable for %1: %2");
inline const QString sCreateIndexError = QStringLiteral("ERROR by CreateIndex %1 for %2: %3");
inline const QString sVersionInstalled = QStringLiteral("Database versioning for version %1 installed");
inline const QString sSystemIdReset = QStringLiteral("System ID reset");
inline const QString sDatabaseIdSet = QStringLiteral("Database ID to %1 set");
inline const QString sFullAccessExists = QStringLiteral("A user with full access rights exists");
inline const QString sUserCreated = QStringLiteral("The user %1 (Password:%2) was created");
inline const QString sDemoBuilt = QStringLiteral("Demo-Database will be built");
inline const QString sCreatedInfo = QStringLiteral("%1 on %2 (%3) by %4");
// A QDateTime pattern: MMM writes the month as its short name, and HH uses a 24-hour clock.
inline const QString sCreatedTimeFormat = QStringLiteral("dd-MMM-yyyy HH:mm");

} // namespace hl::svctext
