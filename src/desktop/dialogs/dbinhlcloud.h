#pragma once
// The dialog of the database backups in the account's cloud: the list of
// stored backups with the details of one, a new backup of the current
// database, and the restore of a chosen backup.

#include "core/dbcloudbackup.h"
#include "sync/backupdoc.h"

#include <QDialog>

#include <functional>
#include <memory>

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace hl {

class IPrompt;

// What the dialog needs of the engine, the data module and the program.
struct TDBInHLCloudDeps {
    // The engine's list of backups.
    std::function<void(TOnDBBackupRequest)> RequestListOfDBBackups;
    // The data module's backup and restore.
    std::function<void(TOnDBCloudBackup)> CreateAndUploadDBBackup;
    std::function<void(const QString& DocId, TOnDBCloudBackup)> RestoreDBFromCloudBackup;
    // Gives up a backup under way: its upload aborted, its document removed.
    std::function<void()> CancelBackup;
    // The cloud state: authorised, and its text otherwise.
    std::function<bool()> CloudAuthorised;
    std::function<QString()> CloudStateText;
    bool DebugMode = false;
    QString DBID;
    IPrompt* Prompt = nullptr;
    // Today for the list's dates; none: the system's clock.
    const IClock* Clock = nullptr;
    std::function<void(const QString& Topic)> ShowHelp;
};

namespace DBInHLCloudTexts {
    inline const QString Caption = QStringLiteral("Database Backup in Horalog Cloud");
    inline const QString CreateBackup = QStringLiteral("Create and upload current database as backup");
    inline const QString Restore = QStringLiteral("Restore Database from Cloud");
    inline const QString Help = QStringLiteral("&Help");
    inline const QString Ok = QStringLiteral("&Ok");
    inline const QString ListHeading = QStringLiteral("List of stored database backups");
    inline const QString NoConnection = QStringLiteral("No active connection to Horalog cloud: %1");
    inline const QString RestoreQuestion = QStringLiteral(
        "Do you really want to restore your database from the cloud backup \"%1\" and replace your current database?");
    inline const QString HelpTopic = QStringLiteral("CloudBackup.htm");
} // namespace DBInHLCloudTexts

class TfrmDBInHLCloud : public QDialog {
    Q_OBJECT
public:
    explicit TfrmDBInHLCloud(TDBInHLCloudDeps Deps, QWidget* parent = nullptr);
    ~TfrmDBInHLCloud() override;

    // Both actions offered; shown modally.
    int ShowBackupAndRestore();
    // The main window's cloud-backup command: a dialog for this one use,
    // shown modally and released afterwards.
    static int Execute(QWidget* parent, TDBInHLCloudDeps Deps);

    // The callbacks given to the engine and the data module.
    void OnDBBackupList(std::unique_ptr<TDBBackupList> List, const QString& ErrMsg);
    void OnBackupProgress(int Percent, const QString& Msg, bool IsError);
    void OnRestoreProgress(int Percent, const QString& Msg, bool IsError);

    QString CloudDBBackupId() const { return fCloudDBBackupId; }

    // Closing during a backup gives it up; during a restore, which replaces
    // the database file, the dialog stays until the restore has ended.
    void done(int r) override;

protected:
    void showEvent(QShowEvent* event) override;

private:
    const IClock& Clock() const { return fDeps.Clock ? *fDeps.Clock : TSystemClock::Instance(); }
    void RequestList();
    void lstDBBackupsClick();
    void btnCreateDBBackupClick();
    void btnRestoreDBClick();
    void StartProgress();
    // Shared part of both progress callbacks; true when the work has ended well.
    bool ShowProgress(int Percent, const QString& Msg, bool IsError);

    TDBInHLCloudDeps fDeps;
    std::unique_ptr<TDBBackupList> fDBList;
    QString fCloudDBBackupId;
    bool fShown = false;
    bool fRunning = false;
    bool fRestoring = false;

    QLabel* lblListOfBackups;
    QListWidget* lstDBBackups;
    QPlainTextEdit* memDBInfo;
    QLabel* lblStatus;
    QProgressBar* ProgressBar;
    QPushButton* btnCreateDBBackup;
    QPushButton* btnRestoreDB;
    QPushButton* ButtonHelp;
    QPushButton* ButtonOk;
};

} // namespace hl
