#pragma once
// What the data module needs from the windows and programs around it during
// start-up and shut-down. The desktop program implements these; tests use fakes.

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <memory>

namespace hl {

enum class TWizardResult { Ok, Cancel, Other };

// A command line of the service program: the program file and its arguments.
struct TServiceCommand {
    QString Program;
    QStringList Arguments;
    bool IsEmpty() const { return Program.isEmpty(); }
};

// The database wizard: chooses, creates or migrates a database.
class IDatabaseWizard {
public:
    virtual ~IDatabaseWizard() = default;
    virtual TWizardResult ShowForm(const QString& dbFileName, bool installFlag) = 0;
    // The database file chosen.
    virtual QString DBFileName() const = 0;
    // The service-program command that creates or migrates the chosen
    // database; empty when an existing database was chosen.
    virtual TServiceCommand GetInstallCmd() const = 0;
    virtual QString GetInstallExeFileName() const = 0;
};

// The start-up windows: the login window stays hidden while the wizard shows.
class IDataMainUI {
public:
    virtual ~IDataMainUI() = default;
    virtual std::unique_ptr<IDatabaseWizard> CreateDatabaseWizard() = 0;
    virtual void HideLoginWindow() = 0;
    virtual void ShowLoginWindow() = 0;
};

// Running the service program.
class IServiceRunner {
public:
    virtual ~IServiceRunner() = default;
    // The service program beside this program.
    virtual QString ServiceExeFileName() const = 0;
    virtual bool FileExists(const QString& fileName) const = 0;
    // Starts the program and waits for it to end; returns its exit code (not
    // 0: the job failed, and its log says why). Throws EOSError when it
    // cannot be started.
    virtual int ExecAndWait(const QString& program, const QStringList& arguments) = 0;
    // After a migration run: waits, with an upper bound, until the swap of
    // the rebuilt database that the service program hands on is done.
    virtual void WaitForServiceWork(const QString& dbFileName, const QDateTime& startedAt) = 0;
    // Lets pending window messages run once.
    virtual void ProcessMessages() = 0;
};

// The synchronisation engine as the data module's shut-down sees it.
class ISyncEngineLink {
public:
    virtual ~ISyncEngineLink() = default;
    // Time of the last change received from the cloud as text; empty when none.
    virtual QString LastJournalIdText() const = 0;
    // Called before the engine stops. It empties nothing: the Sync table keeps
    // every row not seen committed, for the next run.
    virtual void ClearSyncs() = 0;
    // Stops the engine, which hands every unsent command back to be stored;
    // returns the number stored.
    virtual int StopAndStoreUnsent() = 0;
};

// The settings dialog's reload of its controls after a (re)connection.
class ISettingsDialogLink {
public:
    virtual ~ISettingsDialogLink() = default;
    virtual void LoadSettings() = 0;
};

// The stores and maps that live on the data module's connection and follow
// its life cycle.
class IDataModulePart {
public:
    virtual ~IDataModulePart() = default;
    // Start-up, after the check and before the connection opens: maps and the period filter.
    virtual void DatabaseStarting(int rangeStartDate, int rangeEndDate)
    {
        (void)rangeStartDate;
        (void)rangeEndDate;
    }
    // The connection is open again (start-up, backup, restore, database switch).
    virtual void DatabaseConnected() { }
    // Shut-down: free maps and lists.
    virtual void DataModuleClosing() { }
};

} // namespace hl
