#pragma once
// The problem report: a short questionnaire, then an encrypted zip archive
// with the answers, a description of this installation and, on request, the
// database, uploaded to the account's cloud storage or, when that is not
// possible, saved as a file for customer service.

#include "cloud/storageapi.h"
#include "core/clock.h"
#include "desktop/dialogs/bugreport_texts.h"

#include <QDialog>

#include <functional>
#include <memory>

class QButtonGroup;
class QCheckBox;
class QDateTimeEdit;
class QFile;
class QFileDialog;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTemporaryFile;

namespace hl {

class TDataStores;
class TSymmetricCrypto;
class TSyncGlue;
class TZipWriter;

struct TBugReportDeps {
    TDataStores* Stores = nullptr;
    // Null: the program does not synchronise.
    TSyncGlue* Sync = nullptr;
    // The login window's user name; an e-mail address is proposed as reporter.
    QString LoginUser;
    // The storage client of the engine's configuration and the account it
    // serves; without a client the report is saved as a file.
    IFirebaseStoragePtr Storage;
    QString AccountId;
    // The report's time and its file's name read this clock.
    const IClock* Clock = &TSystemClock::Instance();
    // The account's key when one is in use; empty: the program's key.
    std::function<const TSymmetricCrypto*()> Crypto;
};

class TfrmBugReport : public QDialog {
    Q_OBJECT
public:
    explicit TfrmBugReport(TBugReportDeps deps, QWidget* parent = nullptr);
    ~TfrmBugReport() override;

    // The program's dependencies: storage and account of the running
    // synchronisation engine, when there is one.
    static TBugReportDeps DepsOf(TDataStores& stores, TSyncGlue* sync, const QString& loginUser, const IClock* clock);

    // "Create and send report" is enabled exactly when the questionnaire is
    // complete and no report is being made.
    void UpdateSendEnabled();
    bool IsQuestionnaireComplete() const;
    TBugReportAnswers Answers() const;
    // The archive being made; empty when there is none.
    QString ArchiveFileName() const;
    bool IsUploading() const { return fUploading; }

    void done(int r) override;

    QPlainTextEdit* memSummary = nullptr;
    QPlainTextEdit* memErrorDesc = nullptr;
    QPlainTextEdit* memExpectedBehavior = nullptr;
    QGroupBox* RadioGroupErrorKind = nullptr;
    QButtonGroup* ErrorKinds = nullptr;
    QLabel* lblStepsToReproduce = nullptr;
    QPlainTextEdit* memStepsToReproduce = nullptr;
    QDateTimeEdit* DateTimePicker = nullptr;
    QLineEdit* edtAuthor = nullptr;
    QCheckBox* chbAddDatabase = nullptr;
    QLabel* lblProgress = nullptr;
    QProgressBar* ProgressBar = nullptr;
    QPushButton* btnSend = nullptr;
    QPushButton* btnCancel = nullptr;
    QFileDialog* SaveDialog = nullptr;

private:
    void btnSendClick();
    void WriteArchive();
    void AddDatabase(TZipWriter& zip);
    bool CanUpload() const;
    void Upload();
    void OnUploaded();
    void OnUploadError(const QString& msg);
    void SaveAsFile();
    void OnSaveFileSelected(const QString& fileName);
    // The report ends without a result; a new one can be made.
    void Abandon(const QString& msg);
    void Finish(const QString& msg);
    // Frees the upload stream and deletes the temporary archive.
    void DropArchive(bool withAudit);
    void Progress(const QString& msg);
    void Step();
    void Audit(int importancy, const QString& msg);
    QDateTime Now() const;

    TBugReportDeps fDeps;
    std::unique_ptr<QTemporaryFile> fTempFile;
    // Shared with a running upload, which reads it after this dialog may be gone.
    std::shared_ptr<QFile> fUploadStream;
    bool fMaking = false;
    bool fUploading = false;
    QString fUploadObject; // the object being uploaded, for a cancel
    bool fClosed = false;
};

} // namespace hl
