// The steps of the service jobs: each builds, renames or swaps database files,
// and a failure stops the job with the window open.
#include "service/formservice.h"

#include "core/clock.h"
#include "core/dbcandidate.h"
#include "core/prompt.h"
#include "platform/backupname.h"
#include "platform/filemove.h"
#include "platform/process.h"
#include "service/datmigration.h"
#include "service/dbcreate.h"
#include "service/servicetexts.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QProgressBar>
#include <QStackedWidget>
#include <QTemporaryFile>
#include <QTimer>

#include <cerrno>
#include <exception>

namespace hl {

using namespace svctext;

namespace {

    // The hourglass while a step works, restored also when it raises.
    class TWaitCursor {
    public:
        TWaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
        ~TWaitCursor() { QGuiApplication::restoreOverrideCursor(); }
        TWaitCursor(const TWaitCursor&) = delete;
        TWaitCursor& operator=(const TWaitCursor&) = delete;
    };

} // namespace

TCreationFeedback TFormService::Feedback()
{
    TCreationFeedback feedback;
    feedback.Log = [this](const QString& msg) { WriteLog(msg); };
    feedback.ProcessMessages = [] { QCoreApplication::processEvents(); };
    feedback.RaiseProgressMax = [this](int n) { ProgressBar->setMaximum(ProgressBar->maximum() + n); };
    feedback.SetProgress = [this](int v) { SetProgress(v); };
    return feedback;
}

bool TFormService::MakeDatabaseFolder()
{
    QString error;
    if (!QFileInfo(DBPath).isDir()) {
        WriteLog(sCreateDirectory + DBPath);
        if (!MakeFolderPath(DBPath, &error)) {
            FailStep(sCreateFolderError.arg(DBPath, error));
            return false;
        }
    }
    if (!FolderIsWritable(DBPath, &error)) {
        FailStep(sFolderNotWritable.arg(DBPath, error));
        return false;
    }
    // A folder made just now is taken before anything goes into it.
    switch (HoldDatabaseFolder()) {
    case TFolderHold::Held:
        return true;
    case TFolderHold::Wait:
        Refuse(sHoralogHasDatabase.arg(DBPath), secBusy);
        return false;
    case TFolderHold::Refused:
        return false;
    }
    return false;
}

bool TFormService::MakeOwnTempFile()
{
    // Never a name another job may use: this job deletes and swaps in only
    // what it has made itself.
    QTemporaryFile file(DBPath + sOwnTempDatabaseFile);
    file.setAutoRemove(false);
    if (!file.open()) {
        FailStep(sCreationFailed.arg(file.fileTemplate() + QStringLiteral(": ") + file.errorString()));
        return false;
    }
    TempDBFileName = file.fileName();
    file.close();
    if (!RemoveJournalsOf(TempDBFileName)) {
        QFile::remove(TempDBFileName);
        FailStep(sDeleteError.arg(TempDBFileName), true);
        return false;
    }
    return true;
}

bool TFormService::RefuseSpecialDatabaseFile()
{
    const QString problem = SpecialFileProblem(DatabaseFileName);
    if (problem.isEmpty())
        return false;
    FailStep(problem);
    return true;
}

bool TFormService::ResolveJournal(const QString& fileName)
{
    const QString problem = ResolveDatabaseJournal(fileName);
    if (problem.isEmpty())
        return true;
    FailStep(problem);
    return false;
}

bool TFormService::RemoveJournalsOf(const QString& fileName)
{
    // A journal left by a crash belongs to the deleted file: beside a new
    // file of that name SQLite would replay it there.
    for (const char* suffix : { "-journal", "-wal", "-shm" }) {
        const QString journal = fileName + QLatin1String(suffix);
        if (QFileInfo(journal).isFile() && !DeleteDBFile(journal))
            return false;
    }
    return true;
}

bool TFormService::SwapInNewDatabase()
{
    if (RefuseSpecialDatabaseFile())
        return false;
    // A journal left beside either file by a crash belongs to that file: it
    // is resolved into it now, or it would be replayed into the other one.
    if (!ResolveJournal(TempDBFileName) || !ResolveJournal(DatabaseFileName))
        return false;
    // The old database keeps a name that no file has: a job never deletes
    // a file it did not make, and an earlier backup is one of those. The
    // swap itself never replaces a file either, so a name taken by another
    // program in the meantime only moves the stamp on.
    constexpr int kAttempts = 3;
    QString error;
    for (int attempt = 1;; ++attempt) {
        const bool replacing = QFileInfo::exists(DatabaseFileName);
        if (replacing && !TakeFreeBackupName())
            return false;
        if (replacing)
            WriteLog(sRenameStep.arg(DatabaseFileName, BackupDBFileName));
        WriteLog(sRenameStep.arg(TempDBFileName, DatabaseFileName));
        const bool swapped = fOptions.SwapFile
            ? fOptions.SwapFile(TempDBFileName, DatabaseFileName, BackupDBFileName, &error)
            : SwapInDatabaseFile(TempDBFileName, DatabaseFileName, BackupDBFileName, &error);
        if (swapped)
            return true;
        if (!replacing || attempt == kAttempts || !BackupNameTaken())
            break;
    }
    FailStep(sRenameError.arg(TempDBFileName, DatabaseFileName, error));
    return false;
}

bool TFormService::BackupNameTaken() const
{
    const QFileInfo backup(BackupDBFileName);
    return backup.exists() || backup.isSymLink();
}

bool TFormService::TakeFreeBackupName()
{
    if (!BackupDBFileName.isEmpty() && !BackupNameTaken())
        return true;
    const QString taken = BackupDBFileName;
    BackupDBFileName = FreeBackupFileName(DBPath, fClock->Now());
    if (BackupDBFileName.isEmpty()) {
        FailStep(sNoFreeBackupName.arg(DBPath));
        return false;
    }
    if (!taken.isEmpty())
        WriteLog(sBackupNameTaken.arg(taken, BackupDBFileName));
    return true;
}

void TFormService::RunStep()
{
    switch (Mode) {
    case _InitReorgMigrate:
        InitReorgMigrateStep();
        break;
    case _ReName:
        RenameStep();
        break;
    case _Install:
        InstallStep();
        break;
    case _MigrateV1_12:
        MigrateV1Step();
        break;
    case _Reorg:
    case _Migrate:
        RebuildStep();
        break;
    }
}

void TFormService::InitReorgMigrateStep()
{
    Timer1->stop();
    // From here on the job is the rebuild: a refusal goes to its log.
    Mode = MigrateFlag ? _Migrate : _Reorg;
    // A rebuild writes this program's version into a copy of what this
    // program knows: a newer or incomplete database, or one whose version
    // is none, would come out older, without what it does not know. It is
    // refused as it stands, before anything of it is touched.
    const QString problem = InspectDatabaseFile(DatabaseFileName).Problem;
    if (!problem.isEmpty()) {
        FailStep(problem);
        return;
    }
    // The wizard and the copy read the database read-only, which cannot roll
    // back what a crash left.
    if (!ResolveJournal(DatabaseFileName))
        return;
    // One backup name, chosen now, for the wizard, the log and the swap.
    BackupDBFileName = FreeBackupFileName(DBPath, fClock->Now());
    Notebook->setCurrentIndex(1);
    fWizard->Init(DatabaseFileName, MigrateFlag);
}

void TFormService::RenameStep()
{
    SetProgress(20);
    Timer1->stop();
    if (!QFileInfo::exists(TempDBFileName)) {
        FailStep(sRenameError.arg(TempDBFileName, DatabaseFileName, SystemErrorText(ENOENT)));
        return;
    }
    // Only a finished, sound database of a version this program can work
    // on may take the live name, as the program's own start would refuse
    // any other.
    const QString problem = InspectDatabaseFile(TempDBFileName, true).Problem;
    if (!problem.isEmpty()) {
        FailStep(problem);
        return;
    }
    if (!SwapInNewDatabase())
        return;
    SetProgress(90);
    Timer1->start();
    Fini = true;
    SaveLog();
}

bool TFormService::BuildAsideAndSwapIn(
    const std::function<bool(TDatabase& db, const TCreationFeedback& feedback, QString* error)>& build)
{
    // The new database is built aside and takes the live name only when
    // complete: a failure half-way leaves the old one (or none) in place.
    // Nothing is built for a name that no database can take.
    if (RefuseSpecialDatabaseFile() || !MakeOwnTempFile())
        return false;
    WriteLog(sCreateDatabaseFile);
    WriteLog(DatabaseFileName);
    QString error;
    try {
        if (!CreatePrivateFile(TempDBFileName, &error))
            throw EOSError(QStringLiteral("%1: %2").arg(TempDBFileName, error));
        TDatabase db;
        db.open(TempDBFileName, TDatabase::OpenMode::ReadWriteCreate);
        TWaitCursor wait;
        const bool complete = build(db, Feedback(), &error);
        db.close();
        if (!complete && error.isEmpty())
            error = QStringLiteral("incomplete");
    } catch (const std::exception& e) {
        error = QString::fromStdString(e.what());
    }
    if (!error.isEmpty()) {
        QFile::remove(TempDBFileName);
        QString text = sCreationFailed.arg(error);
        if (QFileInfo::exists(DatabaseFileName))
            text += u'\n' + sLiveDatabaseKept.arg(DatabaseFileName);
        FailStep(text);
        return false;
    }
    if (!SwapInNewDatabase())
        return false; // the complete new database stays for the user
    SaveDBPathToIni(DatabaseFileName, fOptions.IniFileName);
    return true;
}

void TFormService::InstallStep()
{
    Timer1->stop();
    if (!MakeDatabaseFolder())
        return;
    const bool built = BuildAsideAndSwapIn([this](TDatabase& db, const TCreationFeedback& feedback, QString* error) {
        if (!CreateTables(db, feedback, error))
            return false;
        if (IsDatabaseEmpty(db)) {
            CreateServiceUser(db, feedback);
            if (InstallDemo)
                CreateDemoData(db, feedback, *fClock);
        } else {
            WriteLog(sDatabaseHasData);
        }
        InitControlTable(db, feedback, *fClock);
        return true;
    });
    if (!built)
        return;
    Timer1->start();
    Fini = true;
    SaveLog();
}

void TFormService::MigrateV1Step()
{
    Timer1->stop();
    WriteLog(sCheckV1);
    WriteLog(DBV1Path);
    if (!QFileInfo(DBV1Path).isDir()) {
        WriteLog(sMissing.arg(DBV1Path));
        StopWithWindowOpen();
        return;
    }
    // A folder copied from another system may name its files in any case.
    for (const QString& name : V1TableFiles()) {
        if (FindFileIgnoringCase(DBV1Path, name).isEmpty()) {
            WriteLog(sMissing.arg(DBV1Path + name));
            StopWithWindowOpen();
            return;
        }
    }
    WriteLog(sCheckedV1);
    if (!MakeDatabaseFolder())
        return;
    const bool built = BuildAsideAndSwapIn([this](TDatabase& db, const TCreationFeedback& feedback, QString* error) {
        if (!CreateTables(db, feedback, error))
            return false;
        TTransaction transaction(db);
        fOptions.MigrateV1(DBV1Path, db, feedback.Log);
        InitControlTable(db, feedback, *fClock);
        transaction.commit();
        return true;
    });
    if (!built)
        return;
    WriteLog(sV1Migrated);
    SaveLog();
    Timer1->setInterval(fOptions.SlowTickInterval);
    Timer1->start();
    Fini = true;
}

void TFormService::RebuildStep()
{
    Timer1->stop();
    fRebuildOk = false;
    if (!MakeOwnTempFile())
        return;
    if (fWizard) {
        const TCreationFeedback feedback = Feedback();
        QString error;
        bool created = false;
        {
            if (!CreatePrivateFile(TempDBFileName, &error)) {
                FailStep(sReorgFailed.arg(TempDBFileName + QStringLiteral(": ") + error));
                return;
            }
            TDatabase temp;
            temp.open(TempDBFileName, TDatabase::OpenMode::ReadWriteCreate);
            WriteLog(sCreateDatabaseFile + TempDBFileName);
            TWaitCursor wait;
            created = CreateTables(temp, feedback, &error);
        }
        // A copy into missing tables would only hide the cause behind its
        // own "no such table".
        if (!created) {
            FailStep(sReorgFailed.arg(error));
            return;
        }
        if (!fWizard->StartReorg(&error)) {
            FailStep(sReorgFailed.arg(error));
            return;
        }
        TDatabase dest;
        dest.open(TempDBFileName, TDatabase::OpenMode::ReadWrite);
        InitControlTable(dest, feedback, *fClock);
        fRebuildOk = true;
    }
    Timer1->setInterval(fOptions.SlowTickInterval);
    Timer1->start();
    Fini = true;
    SaveLog();
}

void TFormService::StartRenameProcess()
{
    const QString exe
        = fOptions.ExecutablePath.isEmpty() ? QCoreApplication::applicationFilePath() : fOptions.ExecutablePath;
    // The rebuild is done only when its swap is: this run waits for it and
    // fails with it, so whoever started the job learns whether the database
    // was replaced. The window keeps painting meanwhile.
    auto* swap = new QProcess(this);
    swap->setProcessChannelMode(QProcess::ForwardedChannels);
    swap->setInputChannelMode(QProcess::ForwardedInputChannel);
    const QString renameLog = DBPath + ServiceModeLogName(_ReName) + sLogExtension;
    connect(swap, &QProcess::finished, this, [this, swap, renameLog](int exitCode, QProcess::ExitStatus status) {
        swap->deleteLater();
        if (status == QProcess::NormalExit && exitCode == 0)
            Terminate();
        else
            FailStep(sSwapFailed.arg(renameLog));
    });
    connect(swap, &QProcess::errorOccurred, this, [this, swap](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return; // a crash or a lost pipe ends in finished()
        swap->deleteLater();
        FailStep(sCannotStartSwap.arg(swap->program(), swap->errorString()));
    });
    // The swap goes on under this job's lock: it inherits it, so no other
    // job can take the folder between the two runs.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (fFolderLock.BeginHandOver())
        environment.insert(
            QString::fromLatin1(TFolderLock::kHandOverVariable), QString::number(fFolderLock.Descriptor()));
    swap->setProcessEnvironment(environment);
    swap->start(
        exe, { sCmdRename, DBPath, QFileInfo(BackupDBFileName).fileName(), QFileInfo(TempDBFileName).fileName() });
    fFolderLock.EndHandOver();
}

} // namespace hl
