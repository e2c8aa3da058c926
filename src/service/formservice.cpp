/*
 * Runs one service job in a window: the command line picks the mode and file names, then each
 * Timer1 tick first takes the exclusive lock on the database folder and then calls RunStep until
 * Fini is set. All progress goes through WriteLog, which also advances the bar and, when
 * unattended, copies the line to stderr. Failures go through Refuse (before the job starts) or
 * FailStep (during it); both set fExitCode and stop the timer. The window ends only through
 * Terminate, which emits ApplicationTerminate once via the event queue.
 */
#include "service/formservice.h"

#include "core/clock.h"
#include "platform/filemove.h"
#include "service/datmigration.h"
#include "service/dbcreate.h"
#include "service/framereorgdb.h"
#include "service/serviceprompt.h"
#include "service/servicetexts.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QProgressBar>
#include <QSaveFile>
#include <QScreen>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include <cerrno>
#include <stdexcept>

namespace hl {

using namespace svctext;

// The flags give a stay-on-top window with only a title, system menu and close button.
TFormService::TFormService(const QStringList& arguments, TServiceOptions options, QWidget* parent)
    : QWidget(parent,
        Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
            | Qt::WindowCloseButtonHint | Qt::WindowStaysOnTopHint)
    , fOptions(std::move(options))
{
    // A prompt from the options is used but not owned; otherwise one is made and kept alive by
    // fOwnPrompt.
    if (fOptions.Prompt) {
        fPrompt = fOptions.Prompt;
    } else {
        if (fOptions.Unattended)
            fOwnPrompt = std::make_unique<TUnattendedPrompt>();
        else
            fOwnPrompt = std::make_unique<TServiceMessageBoxes>(this);
        fPrompt = fOwnPrompt.get();
    }
    fClock = fOptions.Clock ? fOptions.Clock : &TSystemClock::Instance();
    // The default factory reads fClock, so fClock must already be set above.
    if (!fOptions.ReorgWizardFactory)
        fOptions.ReorgWizardFactory = [this](TFormService& form) {
            return std::make_unique<TFrameReorgDB>(form, *fClock, fOptions.Unattended);
        };
    if (!fOptions.MigrateV1)
        fOptions.MigrateV1 = [](const QString& v1Path, TDatabase& db, const std::function<void(const QString&)>& log) {
            TDatMigration().MigrateFrom(v1Path, db, log);
        };
    // BuildWindow must come first: FormCreate uses Timer1, Notebook, ProgressBar and the log list
    // it creates.
    BuildWindow();
    FormCreate(arguments);
}

TFormService::~TFormService() = default;

// Page 0 holds the caption, log, progress bar and logo; page 1 is an empty page whose layout later
// receives the reorganisation wizard.
void TFormService::BuildWindow()
{
    setObjectName(QStringLiteral("FormService"));
    setWindowTitle(sAppTitle);
    resize(609, 400);
    setMinimumSize(399, 307);

    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(fOptions.TickInterval);
    connect(Timer1, &QTimer::timeout, this, &TFormService::Timer1Timer);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    Notebook = new QStackedWidget(this);
    Notebook->setObjectName(QStringLiteral("Notebook"));
    layout->addWidget(Notebook);

    auto* progress = new QWidget(Notebook);
    progress->setObjectName(sPageProgress);
    auto* pl = new QVBoxLayout(progress);
    PanelCaption = new QLabel(progress);
    PanelCaption->setObjectName(QStringLiteral("PanelCaption"));
    QFont captionFont = PanelCaption->font();
    captionFont.setItalic(true);
    captionFont.setPointSizeF(captionFont.pointSizeF() * 1.3);
    PanelCaption->setFont(captionFont);
    PanelCaption->setStyleSheet(QStringLiteral("color: grey;"));
    pl->addWidget(PanelCaption);
    ListBoxLog = new QListWidget(progress);
    ListBoxLog->setObjectName(QStringLiteral("ListBoxLog"));
    pl->addWidget(ListBoxLog, 1);
    ProgressBar = new QProgressBar(progress);
    ProgressBar->setObjectName(QStringLiteral("ProgressBar"));
    // FormCreate replaces this maximum with the one from the command line when the start succeeds.
    ProgressBar->setRange(0, 2);
    ProgressBar->setValue(0);
    ProgressBar->setTextVisible(false);
    pl->addWidget(ProgressBar);
    PanelLogo = new QLabel(QStringLiteral("Horalog"), progress);
    PanelLogo->setObjectName(QStringLiteral("PanelLogo"));
    PanelLogo->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont logoFont = PanelLogo->font();
    logoFont.setBold(true);
    logoFont.setPointSizeF(logoFont.pointSizeF() * 2.0);
    PanelLogo->setFont(logoFont);
    PanelLogo->setStyleSheet(QStringLiteral("color: #1f4e79;"));
    pl->addWidget(PanelLogo);
    Notebook->addWidget(progress);

    auto* wizardPage = new QWidget(Notebook);
    wizardPage->setObjectName(sPageReorgWizzard);
    // The layout is owned by wizardPage and fetched again through layout() when the wizard widget
    // is added.
    new QVBoxLayout(wizardPage);
    Notebook->addWidget(wizardPage);
    Notebook->setCurrentIndex(1);

    // Centres the window on the primary screen; without one it stays where Qt placed it.
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

void TFormService::FormCreate(const QStringList& arguments)
{
    Timer1->start(); // enabled when the window is created
    const TServiceStart s = ParseServiceCommandLine(arguments, fClock->Now(), fOptions.IniFileName);
    DBPath = s.DBPath;
    DatabaseFileName = s.DatabaseFileName;
    TempDBFileName = s.TempDBFileName;
    BackupDBFileName = s.BackupDBFileName;
    Notebook->setCurrentIndex(0);

    // On a start error Mode, MigrateFlag and the other job fields keep their defaults.
    if (s.StartError) {
        ShowStartError();
    } else {
        Mode = s.Mode;
        MigrateFlag = s.MigrateFlag;
        InstallDemo = s.InstallDemo;
        DBV1Path = s.DBV1Path;
        ProgressBar->setMaximum(s.ProgressMax);
        PanelCaption->setText(s.Caption);
        WriteLog(s.FirstLogLine);
        // A second job is turned away before it shows anything more. A new
        // folder is taken once the job has made it.
        if (QFileInfo(DBPath).isDir() && HoldDatabaseFolder() == TFolderHold::Refused)
            return;
        // Only this mode shows the wizard; its widget is added only when the factory returns one
        // with a widget.
        if (Mode == _InitReorgMigrate && fOptions.ReorgWizardFactory) {
            fWizard = fOptions.ReorgWizardFactory(*this);
            if (fWizard && fWizard->Widget())
                Notebook->widget(1)->layout()->addWidget(fWizard->Widget());
        }
    }
    // Not reached when the folder was refused; Refuse already cleared Fini.
    Fini = false;
}

void TFormService::ShowStartError()
{
    // The timer stops before the message appears, so no tick runs while the prompt is open.
    fStartError = true;
    fExitCode = secStartError;
    Timer1->stop();
    fPrompt->ShowMessage(sStartError, TPromptKind::Error);
    Terminate();
}

// Can be called any number of times: every call stops the timer, but only the first queues the
// signal.
void TFormService::Terminate()
{
    Timer1->stop();
    if (fTerminating)
        return;
    fTerminating = true;
    // Queued: the request may come from the constructor, before anyone listens.
    QMetaObject::invokeMethod(
        this, [this] { Q_EMIT ApplicationTerminate(); }, Qt::QueuedConnection);
}

void TFormService::StopWithWindowOpen()
{
    Timer1->stop();
    Fini = false;
    // A job that ends here never reports secDone; other codes, such as secBusy, are kept.
    if (fExitCode == secDone)
        fExitCode = secFailed;
    if (fOptions.Unattended)
        Terminate();
}

void TFormService::CancelJob()
{
    fExitCode = secFailed;
    Terminate();
}

void TFormService::Refuse(const QString& text, TServiceExitCode code)
{
    Timer1->stop();
    Fini = false;
    fExitCode = code;
    WriteLog(text);
    SetProgressError();
    fPrompt->ShowMessage(text, TPromptKind::Error);
    Terminate();
}

// Held returns at once when the lock is already ours, so repeated ticks are cheap. Wait is
// returned only while readers hold the folder and HoralogWaitMs has not passed; for example, with
// HoralogWaitMs 5000, a tick 6000 ms after the first wait refuses with secBusy.
TFormService::TFolderHold TFormService::HoldDatabaseFolder()
{
    if (fFolderLock.IsHeld())
        return TFolderHold::Held;
    const QString folder = QFileInfo(DBPath).absoluteFilePath();
    QString error;
    // The swap after a rebuild goes on under the lock its rebuild holds.
    const TFolderLockResult result = Mode == _ReName ? fFolderLock.TakeOverOrLockExclusive(folder, &error)
                                                     : fFolderLock.LockExclusive(folder, &error);
    switch (result) {
    case TFolderLockResult::Taken:
        // fWaitSince is valid only after a wait, so the closed line is written only when Horalog
        // had to be waited for.
        if (fWaitSince.isValid())
            WriteLog(sHoralogClosed);
        return TFolderHold::Held;
    case TFolderLockResult::HeldByJob: {
        const QString holder = FolderLockHolder(folder);
        Refuse(sJobRunning.arg(DBPath, holder.isEmpty() ? sAnotherJob : holder), secBusy);
        return TFolderHold::Refused;
    }
    case TFolderLockResult::HeldByReaders:
        // The wait starts, and is logged, only at the first readers result.
        if (!fWaitSince.isValid()) {
            fWaitSince = fClock->Now();
            WriteLog(sWaitingForHoralog.arg(DBPath));
        }
        if (fWaitSince.msecsTo(fClock->Now()) < fOptions.HoralogWaitMs)
            return TFolderHold::Wait;
        Refuse(sHoralogHasDatabase.arg(DBPath), secBusy);
        return TFolderHold::Refused;
    // A failed lock falls through to the refusal below, which carries the error text.
    case TFolderLockResult::Failed:
        break;
    }
    Refuse(sCannotLockFolder.arg(DBPath, error), secFailed);
    return TFolderHold::Refused;
}

QStringList TFormService::LogLines() const
{
    QStringList lines;
    for (int i = 0; i < ListBoxLog->count(); ++i)
        lines << ListBoxLog->item(i)->text();
    return lines;
}

void TFormService::SetProgress(int value)
{
    // Values outside the range are clamped: with a maximum of 10, SetProgress(12) shows 10.
    ProgressBar->setValue(qBound(ProgressBar->minimum(), value, ProgressBar->maximum()));
}

void TFormService::StepProgress() { SetProgress(ProgressBar->value() + 1); }

void TFormService::SetProgressError()
{
    fProgressError = true;
    ProgressBar->setProperty("error", true);
    ProgressBar->setStyleSheet(QStringLiteral("QProgressBar::chunk { background-color: red; }"));
}

void TFormService::WriteLog(const QString& msg)
{
    if (!msg.isEmpty()) {
        ListBoxLog->addItem(msg);
        ListBoxLog->setCurrentRow(ListBoxLog->count() - 1);
        ListBoxLog->scrollToBottom();
        if (fOptions.Unattended)
            WriteStdErrLine(msg);
    }
    // The bar advances on every call, even for an empty message, which writes nothing.
    StepProgress();
}

// DBPath is joined directly with the name, so the log lands inside the folder only when DBPath
// ends with a separator.
QString TFormService::GetLogFilename() const { return DBPath + ServiceModeLogName(Mode) + sLogExtension; }

void TFormService::SaveLog()
{
    const QString fileName = GetLogFilename();
    // The log tells where it was saved only once it has been.
    const QString savedLine = sLogSaved.arg(fileName, QLocale().toString(fClock->Now(), QLocale::ShortFormat));
    QSaveFile file(fileName);
    // The log names users and the service password: private, unless an
    // existing log was made readable to others on purpose.
    const QFileInfo existing(fileName);
    // QSaveFile writes to a temporary file; the real log is replaced only when commit succeeds.
    bool ok = file.open(QIODevice::WriteOnly | QIODevice::Text);
    if (ok)
        file.setPermissions(
            existing.exists() ? existing.permissions() : QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (ok) {
        const QStringList lines = LogLines() << savedLine;
        for (const QString& line : lines)
            file.write(line.toUtf8() + '\n');
        ok = file.commit();
    }
    if (ok)
        WriteLog(savedLine);
    // The bar is filled whether or not the save worked.
    SetProgress(ProgressBar->maximum());
    // Set before the throw so SaveLogAfterError will not try again after a failure.
    fLogSaveFailed = !ok;
    if (!ok)
        throw std::runtime_error(
            QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, file.errorString()).toStdString());
}

bool TFormService::DeleteDBFile(const QString& fileName)
{
    // Both outcomes are logged; only a failure marks the bar red.
    if (QFile::remove(fileName)) {
        WriteLog(sFileDeleted.arg(fileName));
        return true;
    }
    WriteLog(sDeleteError.arg(fileName));
    SetProgressError();
    return false;
}

bool TFormService::RenameDBFile(const QString& fromFN, const QString& toFN)
{
    QString error;
    // An injected MoveFile from the options replaces the platform move; either way a failure is
    // logged with its error text.
    const bool moved
        = fOptions.MoveFile ? fOptions.MoveFile(fromFN, toFN, &error) : MoveFileNoReplace(fromFN, toFN, &error);
    if (moved)
        return true;
    WriteLog(sRenameError.arg(fromFN, toFN, error));
    SetProgressError();
    return false;
}

void TFormService::StartReorg()
{
    // Restarts the ticks and brings the progress page back in front of the wizard.
    Timer1->start();
    Notebook->setCurrentIndex(0);
}

void TFormService::Timer1Timer()
{
    // The lock is taken before any step and only while the job is unfinished and the folder
    // exists; a folder the job is going to create is locked on the first tick after it appears.
    if (!Fini && !fFolderLock.IsHeld() && QFileInfo(DBPath).isDir()) {
        const TFolderHold hold = HoldDatabaseFolder();
        // Refused has already stopped the timer through Refuse; Wait leaves it running.
        if (hold != TFolderHold::Held)
            return; // Wait: the next tick tries again
    }
    if (Fini) {
        Timer1->stop();
        // The swap's own run ends this one when it has ended.
        if ((Mode == _Reorg || Mode == _Migrate) && fRebuildOk)
            StartRenameProcess();
        else
            Terminate();
        return;
    }
    try {
        RunStep();
    } catch (const std::exception& e) {
        // The job is broken off: the window stays with the log and the error.
        FailStep(QString::fromStdString(e.what()));
    }
}

// Pass logged as true when the text is already in the log, so it is not written twice.
void TFormService::FailStep(const QString& text, bool logged)
{
    Timer1->stop();
    Fini = false;
    if (!logged)
        WriteLog(text);
    SetProgressError();
    SaveLogAfterError();
    fPrompt->ShowMessage(text, TPromptKind::Error);
    StopWithWindowOpen();
}

void TFormService::SaveLogAfterError()
{
    // Retrying after a failed save would fail the same way and add a second error line.
    if (fLogSaveFailed)
        return; // the reason is in the log already
    try {
        SaveLog();
    } catch (const std::exception& e) {
        WriteLog(QString::fromStdString(e.what()));
    }
}

} // namespace hl
