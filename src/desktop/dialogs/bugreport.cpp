/*
 * A problem-report dialog: a questionnaire whose completeness enables the send button, then a send
 * that writes an encrypted zip into a temporary file and either uploads it or asks where to save
 * it. Control runs from btnSendClick through WriteArchive to Upload or SaveAsFile; the upload
 * callbacks and the save dialog's answer end in Finish or Abandon, and both of these delete the
 * archive. fMaking keeps a second send from starting, fUploading and fUploadObject let a close
 * cancel a running upload, and fClosed, once set by done or the destructor, makes every late
 * callback and save answer do nothing.
 */
#include "desktop/dialogs/bugreport.h"

#include "cloud/helpers.h"
#include "cloud/storage.h"
#include "core/appident.h"
#include "core/clock.h"
#include "core/datamain.h"
#include "core/datastores.h"
#include "core/dbcloudbackup.h"
#include "core/syncengine.h"
#include "core/syncglue.h"
#include "crypto/symcrypto.h"
#include "crypto/ziparchive.h"
#include "crypto/zipcrypt.h"
#include "desktop/widgets/dateinput.h"
#include "platform/errortext.h"

#include <QBuffer>
#include <QButtonGroup>
#include <QCheckBox>
#include <QDateTimeEdit>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryFile>
#include <QTextDocument>
#include <QVBoxLayout>

namespace hl {

namespace T = BugReportTexts;

namespace {

    // 1048576 bytes is 1 MiB, so copying an archive that may hold the whole database never keeps
    // more than one block in memory.
    constexpr qint64 kCopyBlock = 1048576;
    // Answers, system information, database, upload.
    constexpr int kSteps = 4;

    // A memo as high as the given number of lines; it may grow to twice that.
    QPlainTextEdit* Memo(QWidget* parent, const char* name, int lines)
    {
        auto* memo = new QPlainTextEdit(parent);
        memo->setObjectName(QString::fromLatin1(name));
        // Tab moves to the next field instead of inserting a tab character, so the questionnaire
        // can be filled in by keyboard alone.
        memo->setTabChangesFocus(true);
        // The height is the lines times the line spacing plus the frame and document margin on top
        // and bottom; with 16-pixel spacing, a 1-pixel frame and a 4-pixel margin, two lines give
        // 32 + 2 × 5 = 42 pixels, and at most 84.
        const int height = memo->fontMetrics().lineSpacing() * lines
            + 2 * (memo->frameWidth() + static_cast<int>(memo->document()->documentMargin()));
        memo->setMinimumHeight(height);
        memo->setMaximumHeight(2 * height);
        return memo;
    }

    // The archive from its start into a new file; a failure leaves no file.
    bool CopyInBlocks(QIODevice& in, const QString& fileName, QString* error)
    {
        // The seek to the start is needed because a failed upload may already have read part of
        // the same stream before the save was offered.
        QFile out(fileName);
        // The archive holds the whole database: a new file is the owner's only.
        bool ok = in.seek(0)
            && out.open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // The loop ends on an empty read, which is either the end or a read error, or on a short
        // write.
        while (ok) {
            const QByteArray block = in.read(kCopyBlock);
            if (block.isEmpty())
                break;
            ok = out.write(block) == block.size();
        }
        // atEnd tells a true end from a read error, since both give an empty block.
        ok = ok && in.atEnd() && out.flush();
        if (!ok) {
            *error = out.error() != QFileDevice::NoError ? out.errorString() : in.errorString();
            out.close();
            // The partial file is removed so that a failed copy leaves nothing behind at the
            // chosen name.
            out.remove();
        }
        return ok;
    }

} // namespace

TfrmBugReport::TfrmBugReport(TBugReportDeps deps, QWidget* parent)
    : QDialog(parent)
    , fDeps(std::move(deps))
{
    setObjectName(QStringLiteral("frmBugReport"));
    setWindowTitle(T::Caption);
    setWindowFlag(Qt::WindowContextHelpButtonHint, false);

    setMinimumWidth(520);
    memSummary = Memo(this, "memSummary", 2);
    memErrorDesc = Memo(this, "memErrorDesc", 5);
    memExpectedBehavior = Memo(this, "memExpectedBehavior", 3);
    memStepsToReproduce = Memo(this, "memStepsToReproduce", 4);
    lblStepsToReproduce = new QLabel(T::Steps, this);

    RadioGroupErrorKind = new QGroupBox(T::KindOfError, this);
    RadioGroupErrorKind->setObjectName(QStringLiteral("RadioGroupErrorKind"));
    ErrorKinds = new QButtonGroup(this);
    auto* kindLayout = new QHBoxLayout(RadioGroupErrorKind);
    int id = 0;
    // Buttons get the ids 0, 1 and 2 in this order; the kind handler below treats id 0, the
    // reproducible error, as the only kind that asks for steps.
    for (const QString& kind : { T::Reproducible, T::Sporadic, T::OccurredOnce }) {
        auto* b = new QRadioButton(kind, RadioGroupErrorKind);
        ErrorKinds->addButton(b, id++);
        kindLayout->addWidget(b);
    }

    DateTimePicker = new QDateTimeEdit(this);
    DateTimePicker->setObjectName(QStringLiteral("DateTimePicker"));
    SetUpDateEdit(DateTimePicker, false, true);
    edtAuthor = new QLineEdit(this);
    edtAuthor->setObjectName(QStringLiteral("edtAuthor"));
    edtAuthor->setPlaceholderText(T::AuthorHint);
    edtAuthor->setToolTip(T::AuthorHint);
    chbAddDatabase = new QCheckBox(T::AddDatabase, this);
    chbAddDatabase->setObjectName(QStringLiteral("chbAddDatabase"));

    lblProgress = new QLabel(this);
    lblProgress->setObjectName(QStringLiteral("lblProgress"));
    lblProgress->setWordWrap(true);
    ProgressBar = new QProgressBar(this);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    ProgressBar->setRange(0, kSteps);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    btnSend = new QPushButton(T::Send, this);
    btnSend->setObjectName(QStringLiteral("btnSend"));
    btnCancel = new QPushButton(T::Cancel, this);
    btnCancel->setObjectName(QStringLiteral("btnCancel"));

    SaveDialog = new QFileDialog(this);
    SaveDialog->setObjectName(QStringLiteral("SaveDialog"));
    SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
    SaveDialog->setFileMode(QFileDialog::AnyFile);
    SaveDialog->setNameFilter(T::SaveFilter);
    SaveDialog->setDefaultSuffix(T::SaveSuffix);

    auto* layout = new QVBoxLayout(this);
    const auto labelled = [this, layout](const QString& text, QWidget* w) {
        auto* label = new QLabel(text, this);
        label->setBuddy(w);
        layout->addWidget(label);
        layout->addWidget(w);
    };
    labelled(T::Summary, memSummary);
    labelled(T::Description, memErrorDesc);
    labelled(T::Expected, memExpectedBehavior);
    layout->addWidget(RadioGroupErrorKind);
    layout->addWidget(lblStepsToReproduce);
    layout->addWidget(memStepsToReproduce);
    labelled(T::When, DateTimePicker);
    labelled(T::Author, edtAuthor);
    layout->addWidget(chbAddDatabase);
    // The bar and the text take the room of the hidden send button at the end.
    auto* bottom = new QHBoxLayout;
    bottom->addWidget(lblProgress, 2);
    bottom->addWidget(ProgressBar, 1);
    bottom->addSpacing(25);
    bottom->addWidget(btnSend);
    bottom->addWidget(btnCancel);
    layout->addLayout(bottom);

    for (QPlainTextEdit* memo : { memSummary, memErrorDesc, memExpectedBehavior, memStepsToReproduce })
        connect(memo, &QPlainTextEdit::textChanged, this, &TfrmBugReport::UpdateSendEnabled);
    connect(edtAuthor, &QLineEdit::textChanged, this, &TfrmBugReport::UpdateSendEnabled);
    // idToggled fires for the button that loses the check as well as for the one that gains it, so
    // only the checked one acts, once per change.
    connect(ErrorKinds, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (!checked)
            return;
        // Only the first kind shows the steps memo; a hidden memo is skipped by
        // IsQuestionnaireComplete and marked as not shown in Answers.
        const bool steps = ErrorKinds->checkedId() == 0;
        lblStepsToReproduce->setVisible(steps);
        memStepsToReproduce->setVisible(steps);
        UpdateSendEnabled();
    });
    connect(btnSend, &QPushButton::clicked, this, &TfrmBugReport::btnSendClick);
    connect(btnCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(SaveDialog, &QFileDialog::fileSelected, this, &TfrmBugReport::OnSaveFileSelected);
    // done rejects a visible save dialog after setting fClosed, so this guard keeps a close from
    // also running Abandon.
    connect(SaveDialog, &QDialog::rejected, this, [this] {
        if (!fClosed)
            Abandon(QString());
    });

    // The steps stay hidden until the first kind is chosen, since no kind is checked at the start.
    lblStepsToReproduce->setVisible(false);
    memStepsToReproduce->setVisible(false);
    DateTimePicker->setDateTime(Now());
    chbAddDatabase->setChecked(true);
    // The login name is proposed as reporter only when it already passes the same e-mail check the
    // questionnaire uses.
    if (TFirebaseHelpers::IsEMailAdress(fDeps.LoginUser))
        edtAuthor->setText(fDeps.LoginUser);
    // All memos are empty here, so the send button starts disabled.
    UpdateSendEnabled();
}

TfrmBugReport::~TfrmBugReport()
{
    // fClosed is set first so that any callback arriving during teardown is ignored; the archive
    // is then deleted without an audit entry.
    fClosed = true;
    DropArchive(false);
}

TBugReportDeps TfrmBugReport::DepsOf(
    TDataStores& stores, TSyncGlue* sync, const QString& loginUser, const IClock* clock)
{
    TBugReportDeps d;
    d.Stores = &stores;
    d.Sync = sync;
    d.LoginUser = loginUser;
    d.Clock = clock;
    // Storage comes from the engine's configuration; if that throws, Storage stays null, CanUpload
    // is false and the report is saved as a file.
    if (const ISyncProject* project = sync ? sync->Engine() : nullptr) {
        try {
            if (const auto config = project->Config())
                d.Storage = config->Storage();
        } catch (const std::exception&) {
            // A configuration without a bucket: the report is saved instead.
        }
        d.AccountId = project->LicId();
        // One leading minus is dropped from the id used in the upload path, so "-1234" becomes
        // "1234" in "reports/1234/PR…".
        if (d.AccountId.startsWith(QLatin1Char('-')))
            d.AccountId.remove(0, 1);
    }
    return d;
}

// Every time in the report reads the injected clock, which must not be null.
QDateTime TfrmBugReport::Now() const { return fDeps.Clock->Now(); }

bool TfrmBugReport::IsQuestionnaireComplete() const
{
    // A memo of only spaces or line breaks counts as empty, because the text is trimmed first.
    const auto filled = [](const QPlainTextEdit* m) { return !m->toPlainText().trimmed().isEmpty(); };
    // Summary, description, a chosen kind (checkedId is -1 without one) and an e-mail reporter are
    // required, and the steps only while shown; the expected behaviour is optional.
    return filled(memSummary) && filled(memErrorDesc)
        && (memStepsToReproduce->isHidden() || filled(memStepsToReproduce)) && ErrorKinds->checkedId() >= 0
        && TFirebaseHelpers::IsEMailAdress(edtAuthor->text().trimmed());
}

void TfrmBugReport::UpdateSendEnabled()
{
    // A second click while a report is being made would start a second one.
    btnSend->setEnabled(!fMaking && IsQuestionnaireComplete());
}

TBugReportAnswers TfrmBugReport::Answers() const
{
    TBugReportAnswers a;
    a.Summary = memSummary->toPlainText();
    a.Description = memErrorDesc->toPlainText();
    a.Expected = memExpectedBehavior->toPlainText();
    // Kind is the chosen button's own text and stays empty when no kind is checked.
    if (QAbstractButton* kind = ErrorKinds->checkedButton())
        a.Kind = kind->text();
    a.StepsShown = !memStepsToReproduce->isHidden();
    a.Steps = memStepsToReproduce->toPlainText();
    a.When = DateTimePicker->dateTime();
    // Only the reporter is trimmed; memo texts go into the report as typed.
    a.Reporter = edtAuthor->text().trimmed();
    return a;
}

QString TfrmBugReport::ArchiveFileName() const { return fTempFile ? fTempFile->fileName() : QString(); }

void TfrmBugReport::Progress(const QString& msg)
{
    lblProgress->setText(msg);
    // No event may run while the database is closed; the text is painted alone.
    lblProgress->repaint();
}

// Step is clamped at the maximum of 4, so an extra call cannot overrun the bar; without the
// database the steps run 1, 2 and then 3 for a finished upload.
void TfrmBugReport::Step() { ProgressBar->setValue(std::min(ProgressBar->value() + 1, ProgressBar->maximum())); }

void TfrmBugReport::Audit(int importancy, const QString& msg)
{
    // Audits are skipped without stores or while the database is disconnected, for instance after
    // a failed reconnect in AddDatabase.
    if (fDeps.Stores && fDeps.Stores->DataMain().Connected())
        fDeps.Stores->DataMain().Audit().AuditTrail(taUser, static_cast<TAuditImportancy>(importancy), msg);
}

void TfrmBugReport::btnSendClick()
{
    // The same guards as the enabled state are checked again, since the slot can run without the
    // button being enabled.
    if (fMaking || !IsQuestionnaireComplete() || !fDeps.Stores)
        return;
    // fMaking is set before any work so UpdateSendEnabled disables the button for the whole
    // report.
    fMaking = true;
    UpdateSendEnabled();
    ProgressBar->setValue(0);
    try {
        WriteArchive();
    } catch (const std::exception& e) {
        // Any exception while writing ends in Abandon, which deletes the partial archive and makes
        // a new send possible.
        const QString text = T::Failed.arg(ErrorText(e));
        Audit(iError, text);
        Abandon(text);
        return;
    }
    // Without an authorised cloud connection and a storage client the archive goes straight to the
    // save dialog.
    if (CanUpload())
        Upload();
    else
        SaveAsFile();
}

void TfrmBugReport::WriteArchive()
{
    // QTemporaryFile replaces the six X with a unique name, so reports running together never
    // share a file.
    fTempFile = std::make_unique<QTemporaryFile>(QDir::tempPath() + QStringLiteral("/HoralogReport-XXXXXX.zip"));
    // Created readable by this user alone: the archive's password is no secret.
    if (!fTempFile->open())
        throw EZipError(fTempFile->errorString());
    {
        // The zip writer lives in this block so it is closed and destroyed before the temporary
        // file is flushed and closed.
        TPKWAREZipCryptor cryptor;
        // The archive is encrypted with the same password constant as the database cloud backups.
        TZipWriter zip(*fTempFile, &cryptor, QString::fromLatin1(TDBCloudBackup::kArchivePassword));
        const QDateTime now = Now();
        // Each text entry is wrapped in a read-only buffer and stamped with the report's own time,
        // so both entries carry the same date.
        const auto addText = [&zip, &now](const QString& entry, const QByteArray& text) {
            QBuffer buffer;
            buffer.setData(text);
            buffer.open(QIODevice::ReadOnly);
            zip.AddStream(buffer, entry, now);
        };
        Progress(T::WriteReport);
        addText(T::ProblemEntry, CrLfText(ProblemReportLines(Answers())));
        Step();
        Progress(T::AddSystemInfo);
        addText(T::SystemEntry, CrLfText(SystemInfoLines(*fDeps.Stores, fDeps.Sync, now)));
        Step();
        // The audit line is written here, before AddDatabase disconnects the database, because
        // Audit does nothing while it is closed.
        Audit(iWarning, T::AuditReport + QStringLiteral(": ") + fTempFile->fileName());
        if (chbAddDatabase->isChecked()) {
            Progress(T::CompressDB);
            // The database step is optional; without it the bar stops at 2 here.
            AddDatabase(zip);
            Step();
        }
        zip.Close();
    }
    if (!fTempFile->flush())
        throw EZipError(fTempFile->errorString());
    fTempFile->close();
    // The archive is reopened read-only as a separate file object; closing a QTemporaryFile does
    // not delete it, and this stream is what both the upload and the save copy read.
    fUploadStream = std::make_shared<QFile>(fTempFile->fileName());
    if (!fUploadStream->open(QIODevice::ReadOnly))
        throw EZipError(fUploadStream->errorString());
}

void TfrmBugReport::AddDatabase(TZipWriter& zip)
{
    TProfiler prof;
    prof.Start(QStringLiteral("frmBugReport.btnSendClick"));
    TDataMain& dm = fDeps.Stores->DataMain();
    // An injected key source wins; otherwise the program-wide key is used if one is in use.
    const TSymmetricCrypto* crypto = fDeps.Crypto ? fDeps.Crypto() : TSymmetricCrypto::GetSingletonIfUsed();
    prof.Lap(QStringLiteral(": Disconnect DB"));
    // The database is disconnected so its file can be read whole, and it is reconnected below
    // whether or not adding it succeeded.
    dm.DisconnectDB();
    QString failed;
    try {
        prof.Lap(QStringLiteral(": Add"));
        TDBCloudBackup::AddDatabaseEntry(zip, dm.DBFileName, crypto);
    } catch (const std::exception& e) {
        failed = ErrorText(e);
    }
    prof.Lap(QStringLiteral(": Reconnect DB"));
    // A report must not leave the database closed without a word.
    const QString problem = dm.ReconnectProblem(false);
    const QString closed = problem.isEmpty() ? QString() : DBCloudBackupTexts::ReconnectFailed.arg(problem);
    prof.Ende();
    if (!closed.isEmpty())
        failed = failed.isEmpty() ? closed : failed + u'\n' + closed;
    if (!failed.isEmpty())
        throw EZipError(failed);
}

bool TfrmBugReport::CanUpload() const
{
    // Only a glue with an engine reports authorised.
    return fDeps.Storage && fDeps.Sync && fDeps.Sync->GetCloudState() == csAuthorized;
}

void TfrmBugReport::Upload()
{
    // The object name is the account id and the clock time as yyMMddHHmm, ten digits, so two
    // reports in the same minute get the same name.
    const QString object = T::ObjectName.arg(fDeps.AccountId, Now().toString(QStringLiteral("yyMMddHHmm")));
    // The callbacks may come after the dialog is closed or gone; the stream
    // stays with them until then.
    QPointer<TfrmBugReport> self(this);
    // Both callbacks hold a copy of the shared stream, so the file stays open while the upload may
    // still read it, even after the dialog is gone.
    std::shared_ptr<QFile> stream = fUploadStream;
    // The flag and the object name are set before the call so that a close during the upload can
    // cancel it.
    fUploading = true;
    fUploadObject = object;
    try {
        fDeps.Storage->UploadFromStream(
            stream.get(), object, T::ContentType,
            [self, stream](IStorageObjectPtr) {
                if (self && !self->fClosed)
                    self->OnUploaded();
            },
            [self, stream](const QString&, const QString& msg) {
                if (self && !self->fClosed)
                    self->OnUploadError(msg);
            });
    } catch (const std::exception& e) {
        // An exception raised while starting the upload takes the same path as a reported failure
        // and falls back to saving.
        OnUploadError(ErrorText(e));
    }
}

void TfrmBugReport::OnUploaded()
{
    // The upload counts as the last step; Finish then fills the bar anyway.
    fUploading = false;
    Step();
    Finish(T::Uploaded);
}

void TfrmBugReport::OnUploadError(const QString& msg)
{
    fUploading = false;
    // The failure is shown and audited, then the same archive is offered for saving, so the report
    // is not lost.
    const QString text = T::UploadFailed.arg(msg);
    Progress(text);
    Audit(iError, text);
    SaveAsFile();
}

void TfrmBugReport::SaveAsFile()
{
    Progress(T::SaveAsFile);
    // Window-modal: the answer comes through fileSelected or rejected.
    SaveDialog->open();
}

void TfrmBugReport::OnSaveFileSelected(const QString& fileName)
{
    // A save answer after a close or after the archive was dropped has nothing to copy and is
    // ignored.
    if (fClosed || !fUploadStream)
        return;
    QString error;
    if (!CopyInBlocks(*fUploadStream, fileName, &error)) {
        const QString text = T::NotSaved.arg(QDir::toNativeSeparators(fileName), error);
        Audit(iError, text);
        Abandon(text);
        return;
    }
    Finish(T::Saved.arg(QDir::toNativeSeparators(fileName)));
}

void TfrmBugReport::Abandon(const QString& msg)
{
    // The archive holds the whole database under a published password: it
    // never outlives the report it was made for.
    DropArchive(true);
    // The flags are cleared so UpdateSendEnabled enables the button again when the questionnaire
    // is still complete.
    fUploading = false;
    fMaking = false;
    ProgressBar->setValue(0);
    Progress(msg);
    UpdateSendEnabled();
}

void TfrmBugReport::Finish(const QString& msg)
{
    // Finish leaves fMaking set and hides the send button, so a finished dialog cannot make a
    // second report; Cancel becomes Close.
    DropArchive(true);
    Progress(msg);
    ProgressBar->setValue(ProgressBar->maximum());
    btnSend->hide();
    btnCancel->setText(T::Close);
}

void TfrmBugReport::DropArchive(bool withAudit)
{
    // The upload stream is released first; a running upload still holds its own copy through its
    // callbacks.
    fUploadStream.reset();
    if (!fTempFile)
        return;
    const QString name = fTempFile->fileName();
    fTempFile->close();
    // A file that is already gone counts as removed, so only a file that really remains is
    // audited.
    const bool removed = fTempFile->remove() || !QFile::exists(name);
    fTempFile.reset();
    if (!removed && withAudit)
        Audit(iError, T::TempNotDeletable.arg(name));
}

void TfrmBugReport::done(int r)
{
    // A running upload is aborted: the service keeps no report of it, and its
    // stream is freed with its callbacks.
    fClosed = true;
    if (fUploading)
        if (auto storage = std::dynamic_pointer_cast<TFirebaseStorage>(fDeps.Storage))
            storage->CancelUpload(fUploadObject);
    fUploading = false;
    if (SaveDialog->isVisible())
        SaveDialog->reject();
    DropArchive(true);
    QDialog::done(r);
}

} // namespace hl
