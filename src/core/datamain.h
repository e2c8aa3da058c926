#pragma once
// The data module of the desktop program: owns the one database connection,
// the audit trail and the Control store, checks and opens the database at
// start-up (with migration and the database wizard), and closes it at the end.

#include "core/audittrail.h"
#include "core/clock.h"
#include "core/control.h"
#include "core/datamain_if.h"
#include "platform/folderlock.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace hl {

class IMainWindow;
class IPrompt;
class TDatabase;
class TIniFile;

// "V" and the four version numbers of this program.
QString HoralogLongVersion();
// "V" and the first three of them.
QString HoralogShortVersion();

namespace DataMainTexts {
    inline const QString DatabaseCheckFailed
        = QStringLiteral("Database check failed. Please reinstall or contact Vollmark Datavell customer service if you "
                         "have any questions");
    inline const QString DatabaseVersionCheckFailed = QStringLiteral(
        "Database version check failed. Please reinstall or contact Vollmark Datavell customer service if you have any "
        "questions");
    inline const QString ServiceNotFound = QStringLiteral("Horalog Service Application not found. Reinstall Horalog.");
    inline const QString ServiceFailed = QStringLiteral("The service program ended with exit code %1.");
    inline const QString ServiceLogTail = QStringLiteral("The last lines of %1:");
    inline const QString DatabaseBusy = QStringLiteral(
        "A job of the service program is working on the database %1 (%2). Please start Horalog again when it has "
        "finished.");
    inline const QString UnknownJob = QStringLiteral("HLService");
} // namespace DataMainTexts

// What the user is told of a service program run that ended with exitCode:
// the code and the last lines of the log it wrote beside dbFileName since
// startedAt (the newest such log; none when it wrote none).
QString ServiceFailureText(int exitCode, const QString& dbFileName, const QDateTime& startedAt);

// The service runner of the running program: hlservice beside this program,
// and a bounded wait for the database swap after a migration.
class TServiceRunner : public IServiceRunner {
public:
    // pollMs: interval of the checks; maxWaitMs: upper bound of the wait,
    // measured on clock (null: the system clock).
    explicit TServiceRunner(int pollMs = 200, int maxWaitMs = 120000, const IClock* clock = nullptr)
        : fPollMs(pollMs)
        , fMaxWaitMs(maxWaitMs)
        , fClock(clock)
    {
    }
    QString ServiceExeFileName() const override;
    bool FileExists(const QString& fileName) const override;
    int ExecAndWait(const QString& program, const QStringList& arguments) override;
    void WaitForServiceWork(const QString& dbFileName, const QDateTime& startedAt) override;
    void ProcessMessages() override;

private:
    int fPollMs;
    int fMaxWaitMs;
    const IClock* fClock;
};

struct TDataMainDeps {
    const IClock* Clock = nullptr; // null: the system clock
    IPrompt* Prompt = nullptr;
    IDataMainUI* UI = nullptr;
    IServiceRunner* Service = nullptr;
    IMainWindow* MainWindow = nullptr;
    TIniFile* Ini = nullptr; // null: Horalog.ini
    QString WindowsUser; // empty: the user of this process
    std::function<QByteArray(int)> RandomBytes; // null: the system's random source
};

class TDataMain {
public:
    explicit TDataMain(TDataMainDeps deps);
    ~TDataMain();
    TDataMain(const TDataMain&) = delete;
    TDataMain& operator=(const TDataMain&) = delete;

    // The connection, for core's stores and readers and for the code that may
    // run SQL; elsewhere it is an opaque handle passed on to core.
    TDatabase& Db() { return *fDb; }
    // A database is open on the connection.
    bool Connected() const;
    // The file of the open database; empty when none is open.
    QString OpenFileName() const;
    TAuditTrail& Audit() { return fAudit; }
    TControlStore& Control() { return fControl; }
    TIniFile& Ini() { return *fIni; }
    const IClock& Clock() const { return fClock; }

    // Start-up: ini file, database check, migration, wizard loop, connection.
    // ApplicationTerminated tells whether the program may go on.
    void DataMainCreate();
    // Shut-down: synchronisation hand-back, end entry, audit purge. Runs once.
    void DataModuleDestroy();

    QString GetIniFileName() const;
    // Opens the named file and reads its identity; false when it is not a
    // usable database (the connection is then closed). A database of a newer
    // version or without a table of the schema is refused before anything is
    // written to it; CheckProblem then tells the user why.
    bool CheckDatabase(const QString& fileName);
    const QString& CheckProblem() const { return fCheckProblem; }
    // The last check found a job of the service program at work on the
    // database (CheckProblem names it).
    bool DatabaseBusy() const { return fDatabaseBusy; }
    // (Re)opens the connection on DBFileName, with or without a check first.
    bool ConnectDB(bool withCheckDB);
    // ConnectDB for callers that must tell the user when it fails: empty when
    // the database is open again, otherwise why it is not (never throws).
    QString ReconnectProblem(bool withCheckDB);
    // Closes the connection and lets go of the database's folder, so that a
    // job of the service program may work on it.
    void DisconnectDB();
    // A change in the persons' data: the main window recomputes its personnel
    // page, except during start-up and while a person is being edited.
    void DataSourcePersonalDataChange(bool personBeingEdited);

    void SetCurrentUserName(const QString& name);
    const QString& CurrentUserName() const { return fControl.CurrentUserName(); }
    const QString& CurrentWindowsUser() const { return fControl.CurrentWindowsUser(); }

    void SetMainWindow(IMainWindow* mainWindow);
    void SetSettingsDialog(ISettingsDialogLink* dialog) { fSettingsDialog = dialog; }
    ISettingsDialogLink* SettingsDialog() const { return fSettingsDialog; }
    void SetSyncEngine(ISyncEngineLink* engine) { fSyncEngine = engine; }
    void AddPart(IDataModulePart* part) { fParts.append(part); }
    void RemovePart(IDataModulePart* part) { fParts.removeAll(part); }

    bool InStartup = false;
    QString DBFileName;
    int DBVers = 0;
    QString SystemID;
    QString DBID;
    QString fNewHLVersion;
    bool fPendingVersionCheck = false;
    bool ApplicationTerminated = false;
    bool DebugMode = false;
    bool UseIndustrieMinutes = false;
    int RangeStartDate = 0;
    int RangeEndDate = 0;

    static constexpr const char* kDatabaseFileName = "Horalog.sdb";

private:
    void FailStartup(const QString& text);
    bool RunWizardRound(bool installFlag, const QString& previousFileName);
    void OpenConnection();
    // Shares the folder of the database with other Horalog runs while the
    // connection is open: no job of the service program starts on it
    // meanwhile, and none runs when it is opened. Empty when held (or when
    // the folder cannot be locked at all); else who holds it.
    QString HoldFolderOf(const QString& fileName);

    const IClock& fClock;
    IPrompt* fPrompt;
    IDataMainUI* fUI;
    IServiceRunner* fService;
    IMainWindow* fMainWindow;
    std::unique_ptr<TIniFile> fOwnIni;
    TIniFile* fIni;
    std::function<QByteArray(int)> fRandomBytes;

    // Held by pointer, so this header does not show the connection.
    std::unique_ptr<TDatabase> fDb;
    TAuditTrail fAudit;
    TControlStore fControl;
    ISettingsDialogLink* fSettingsDialog = nullptr;
    ISyncEngineLink* fSyncEngine = nullptr;
    QList<IDataModulePart*> fParts;
    bool fDestroyed = false;
    QString fCheckProblem;
    bool fDatabaseBusy = false;
    TFolderLock fFolderLock;
};

} // namespace hl
