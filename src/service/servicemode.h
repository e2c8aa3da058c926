#pragma once
// The job that one run of the service program does, as its command line
// names it, and the file names that the job works on.

#include <QDateTime>
#include <QString>
#include <QStringList>

namespace hl {

// The job and its progress, in this order.
enum TServiceMode { _InitReorgMigrate, _Reorg, _ReName, _Install, _Migrate, _MigrateV1_12 };

// The log name of a mode ("Reorg", "Rename", ...); empty for _InitReorgMigrate.
QString ServiceModeLogName(TServiceMode mode);

struct TServiceStart {
    TServiceMode Mode = _InitReorgMigrate;
    // The command line is not one of ours: show the start error and end.
    bool StartError = false;
    bool MigrateFlag = false;
    bool InstallDemo = false;
    QString DBPath; // always ends with "/" (unless the argument is missing)
    QString DBV1Path; // ends with "/"
    QString DatabaseFileName;
    QString TempDBFileName;
    QString BackupDBFileName;
    QString Caption; // title line above the log
    QString FirstLogLine;
    int ProgressMax = 2;
};

// Reads the version stored in a database file (Control Version); 0 when the
// file or the row cannot be read. Never creates or changes the file.
double ReadStoredDBVersion(const QString& databaseFileName);

// Parses the arguments after the program name. The keyword is compared
// case-sensitively; 2 arguments, or 3 for "MigrateHoralogV1". A relative
// path is taken relative to the current folder. `now` stamps the backup name;
// iniFileName (empty: the user's Horalog.ini) serves "[DATABASEDIR]".
TServiceStart ParseServiceCommandLine(
    const QStringList& arguments, const QDateTime& now, const QString& iniFileName = {});

// The folder of a path given by the user, absolute and with a trailing "/".
QString AbsoluteFolder(const QString& path);

} // namespace hl
