#include "service/servicemode.h"

#include "core/dbcandidate.h"
#include "platform/backupname.h"
#include "service/dbcreate.h"
#include "service/servicetexts.h"

#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QRegularExpression>

namespace hl {

using namespace svctext;

QString ServiceModeLogName(TServiceMode mode)
{
    switch (mode) {
    case _InitReorgMigrate:
        return {};
    case _Reorg:
        return QStringLiteral("Reorg");
    case _ReName:
        return QStringLiteral("Rename");
    case _Install:
        return QStringLiteral("Install");
    case _Migrate:
        return QStringLiteral("Migrate");
    case _MigrateV1_12:
        return QStringLiteral("MigrateV1_12");
    }
    return {};
}

namespace {

    QString WithDelimiter(QString path)
    {
        if (!path.endsWith(u'/'))
            path += u'/';
        return path;
    }

    // Absolute and cleaned, keeping a trailing delimiter: it tells a folder.
    QString AbsolutePath(const QString& path)
    {
        QString abs = QDir::cleanPath(QDir::current().absoluteFilePath(path));
        if (path.endsWith(u'/') && !abs.endsWith(u'/'))
            abs += u'/';
        return abs;
    }

    // Everything up to and including the last delimiter.
    QString FolderPart(const QString& path) { return path.left(path.lastIndexOf(u'/') + 1); }

} // namespace

QString AbsoluteFolder(const QString& path) { return WithDelimiter(AbsolutePath(path)); }

double ReadStoredDBVersion(const QString& databaseFileName)
{
    // Read as a job reads it: no pipe opened, no file beside it changed.
    // Not a version at all: the job refuses such a file before it starts.
    const TDatabaseVersion version = InspectDatabaseFile(databaseFileName).Version;
    return version.Number ? version.Times1000 / 1000.0 : 0;
}

TServiceStart ParseServiceCommandLine(const QStringList& arguments, const QDateTime& now, const QString& iniFileName)
{
    TServiceStart s;
    const qsizetype count = arguments.size();
    // The swap that a rebuild starts names the files of that rebuild too.
    const qsizetype most = arguments.value(0) == sCmdRename ? 4 : 3;
    if (count < 2 || count > most)
        s.StartError = true;

    const QString dbArg = arguments.value(1);
    // An empty database argument would put the tables into SQLite's
    // temporary database and the log into the current folder.
    if (count >= 2 && dbArg.trimmed().isEmpty())
        s.StartError = true;
    if (!dbArg.isEmpty()) {
        const QString abs = AbsolutePath(dbArg);
        const QFileInfo info(abs);
        if (info.isFile()) {
            s.DatabaseFileName = abs;
            s.DBPath = FolderPart(abs);
        } else {
            if (dbArg == sDatabaseDirToken)
                s.DBPath = AbsoluteFolder(ReadDBPathFromIni(iniFileName));
            else if (info.isDir())
                s.DBPath = WithDelimiter(abs); // an existing folder is the folder, not its parent
            else
                s.DBPath = WithDelimiter(FolderPart(abs));
            s.DatabaseFileName = s.DBPath + sDatabaseFile;
        }
        s.TempDBFileName = s.DBPath + sTempDatabaseFile;
        // A free name: an earlier backup of the same second is never touched.
        s.BackupDBFileName = FreeBackupFileName(s.DBPath, now);
    }

    const QString& cmd = arguments.value(0);
    if (cmd == sCmdReorg) {
        s.Mode = _InitReorgMigrate;
        s.MigrateFlag = false;
        s.Caption = sCaptionReorg;
        s.FirstLogLine = sInitialize;
    } else if (cmd == sCmdRename) {
        s.Mode = _ReName;
        // The reorganisation names the backup it has announced to the user;
        // only a plain backup file name in the database folder is taken.
        static const QRegularExpression backupName(QStringLiteral("^Back_[0-9]{12}_HL\\.sdb$"));
        if (count >= 3 && backupName.match(arguments.value(2)).hasMatch() && !s.DBPath.isEmpty())
            s.BackupDBFileName = s.DBPath + arguments.value(2);
        // ... and the temporary database that rebuild made; without it the
        // swap takes TempHL.sdb.
        static const QRegularExpression tempName(QStringLiteral("^TempHL_[A-Za-z0-9]{6}\\.sdb$"));
        if (count == 4 && !s.DBPath.isEmpty()) {
            if (tempName.match(arguments.value(3)).hasMatch())
                s.TempDBFileName = s.DBPath + arguments.value(3);
            else
                s.StartError = true;
        }
        s.ProgressMax = 3;
        s.Caption = sCaptionRename;
        s.FirstLogLine = sStart;
    } else if (cmd == sCmdInstall || cmd == sCmdInstallDemo) {
        s.Mode = _Install;
        s.InstallDemo = cmd == sCmdInstallDemo;
        if (s.InstallDemo)
            s.ProgressMax = 3;
        s.Caption = sCaptionCreate;
        s.FirstLogLine = sStart;
    } else if (cmd == sCmdMigrate) {
        s.Mode = _InitReorgMigrate;
        s.MigrateFlag = true;
        const double version = s.StartError ? 0 : ReadStoredDBVersion(s.DatabaseFileName);
        s.Caption = sCaptionMigrate.arg(QLocale().toString(version, 'f', 2)).arg(2).arg(0);
        s.FirstLogLine = sInitialize;
    } else if (cmd == sCmdMigrateV1 && count == 3) {
        s.Mode = _MigrateV1_12;
        s.MigrateFlag = true;
        s.DBV1Path = AbsoluteFolder(arguments.at(2));
        s.Caption = sCaptionMigrateV1.arg(2).arg(0);
        s.FirstLogLine = sInitialize;
    } else {
        s.StartError = true;
    }
    return s;
}

} // namespace hl
