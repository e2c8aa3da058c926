#pragma once
// The one window of the service program. It parses the command line into a
// job and runs the job in steps, one step per tick of Timer1; the timer is
// off while a step works, so steps never overlap. When the job is done the
// next tick ends the program.

#include "core/db.h"
#include "platform/folderlock.h"
#include "service/servicemode.h"

#include <QDateTime>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QProgressBar;
class QStackedWidget;
class QTimer;

namespace hl {

class IClock;
class IPrompt;
class TFormService;
struct TCreationFeedback;

// The reorganisation wizard and its copy into the temporary database. The
// window shows Widget() on its second page, calls Init when the job starts
// and StartReorg (the copy) once the wizard has called the window's
// StartReorg.
class IReorgWizard {
public:
    virtual ~IReorgWizard() = default;
    virtual QWidget* Widget() = 0;
    virtual void Init(const QString& databaseFileName, bool migration) = 0;
    // Copies the database into the temporary one; false when it failed
    // (after logging why), with the cause in error.
    virtual bool StartReorg(QString* error) = 0;
};

// The exit codes of the program, which a script may rely on.
enum TServiceExitCode {
    secDone = 0,
    // The job stopped without doing its work (failed, refused or cancelled).
    secFailed = 1,
    // The command line is not one of the program's.
    secStartError = 2,
    // Another job, or Horalog, has the database: this job did not start.
    secBusy = 3,
};

struct TServiceOptions {
    // Intervals of Timer1: the normal tick and the one after a rebuild or
    // version-1 migration.
    int TickInterval = 2000;
    int SlowTickInterval = 4000;
    // How long a job waits for Horalog to close the database (Horalog ends
    // itself after starting a reorganisation) before it gives up.
    int HoralogWaitMs = 60000;
    // Log lines also go to standard error, and where the window would stay
    // open after a failed job the program ends instead.
    bool Unattended = false;
    // Message boxes; null: Qt message boxes.
    IPrompt* Prompt = nullptr;
    // Null: the system clock.
    const IClock* Clock = nullptr;
    // The program started for the swap after a rebuild; empty: this program.
    QString ExecutablePath;
    // Horalog.ini; empty: the user's.
    QString IniFileName;
    // Moves a file without replacing one (errorText gets the system's text);
    // empty: MoveFileNoReplace. Tests inject failures here.
    std::function<bool(const QString& from, const QString& to, QString* errorText)> MoveFile;
    // Puts the new database in place of the live one; empty:
    // SwapInDatabaseFile. Tests inject failures here.
    std::function<bool(const QString& newFile, const QString& dbFile, const QString& backupFile, QString* errorText)>
        SwapFile;
    // The reorganisation wizard; empty: TFrameReorgDB.
    std::function<std::unique_ptr<IReorgWizard>(TFormService&)> ReorgWizardFactory;
    // Reads the version-1 tables into the new database (inside its
    // transaction); empty: TDatMigration.
    std::function<void(const QString& v1Path, TDatabase& db, const std::function<void(const QString&)>& log)> MigrateV1;
};

class TFormService : public QWidget {
    Q_OBJECT
public:
    // arguments: the command line after the program name.
    explicit TFormService(const QStringList& arguments, TServiceOptions options = {}, QWidget* parent = nullptr);
    ~TFormService() override;

    // Starts the rebuild after the wizard's last page.
    void StartReorg();
    // Adds a line to the log (an empty message only advances the progress bar).
    void WriteLog(const QString& msg);
    void SaveLog();
    bool DeleteDBFile(const QString& fileName);
    bool RenameDBFile(const QString& fromFN, const QString& toFN);
    QString GetLogFilename() const;

    TServiceMode Mode = _InitReorgMigrate;
    bool MigrateFlag = false;
    bool InstallDemo = false;
    bool Fini = false;
    QString DBPath;
    QString DBV1Path;
    QString DatabaseFileName;
    QString TempDBFileName;
    QString BackupDBFileName;

    // For the tests: the widgets and the log lines.
    QTimer* Timer1 = nullptr;
    QStackedWidget* Notebook = nullptr;
    QLabel* PanelCaption = nullptr;
    QListWidget* ListBoxLog = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QLabel* PanelLogo = nullptr;
    QStringList LogLines() const;
    bool ProgressBarError() const { return fProgressError; }
    bool StartErrorShown() const { return fStartError; }
    // The job did not do its work; ExitCode says why.
    bool JobFailed() const { return fExitCode != secDone; }
    TServiceExitCode ExitCode() const { return fExitCode; }
    // The user called the job off before it changed anything.
    void CancelJob();

Q_SIGNALS:
    // The program should end now (the application's terminate).
    void ApplicationTerminate();

private:
    void FormCreate(const QStringList& arguments);
    void BuildWindow();
    void Timer1Timer();
    void RunStep();
    void ShowStartError();
    void Terminate();
    // A step stopped without finishing: the window stays open for the user.
    void StopWithWindowOpen();
    void SetProgress(int value);
    void StepProgress();
    void SetProgressError();
    // The job cannot go on: the text goes to the log (unless logged already)
    // and to the user, the log is saved where possible, the window stays.
    void FailStep(const QString& text, bool logged = false);
    // Saving the log after an error must not hide that error.
    void SaveLogAfterError();
    TCreationFeedback Feedback();
    // The database folder exists (created when missing) and takes new files.
    bool MakeDatabaseFolder();
    // Swaps TempDBFileName in for DatabaseFileName, the old one keeping
    // BackupDBFileName, or the next free backup name when a file has that
    // one; false after the failure was shown.
    bool SwapInNewDatabase();
    bool BackupNameTaken() const;
    // BackupDBFileName names no file (a new one is chosen and logged when
    // it did); false after the failure was shown.
    bool TakeFreeBackupName();
    // Lets SQLite resolve a crash journal beside the file; false after the
    // failure was shown.
    bool ResolveJournal(const QString& fileName);
    // Deletes the journals of a database file that was deleted; false after
    // logging a failure.
    bool RemoveJournalsOf(const QString& fileName);
    // Builds the database in TempDBFileName (build: false with the error when
    // it could not) and swaps it in; false after a failure was shown.
    bool BuildAsideAndSwapIn(
        const std::function<bool(TDatabase& db, const TCreationFeedback& feedback, QString* error)>& build);

    void InitReorgMigrateStep();
    void RenameStep();
    void InstallStep();
    void MigrateV1Step();
    void RebuildStep();
    void StartRenameProcess();

    enum class TFolderHold { Held, Wait, Refused };
    // Takes the database folder for this job, as the only job on it and
    // with Horalog closed; waits (the ticks go on) while Horalog still has
    // it open, up to HoralogWaitMs. Refused: the user has been told why and
    // the program ends without touching a file.
    TFolderHold HoldDatabaseFolder();
    // Ends the program at once, without a log file: the log of the job at
    // work must not be replaced.
    void Refuse(const QString& text, TServiceExitCode code);
    // Creates the temporary database of this job under a name of its own;
    // false after the failure was shown.
    bool MakeOwnTempFile();
    // The database file is no ordinary file; false after this was shown.
    bool RefuseSpecialDatabaseFile();
    TServiceOptions fOptions;
    std::unique_ptr<IPrompt> fOwnPrompt;
    IPrompt* fPrompt = nullptr;
    const IClock* fClock = nullptr;
    std::unique_ptr<IReorgWizard> fWizard;
    bool fStartError = false;
    bool fProgressError = false;
    bool fRebuildOk = false;
    bool fTerminating = false;
    bool fLogSaveFailed = false;
    TServiceExitCode fExitCode = secDone;
    TFolderLock fFolderLock;
    QDateTime fWaitSince;
};

} // namespace hl
