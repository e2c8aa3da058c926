#include "core/datamain.h"

#include "core/appident.h"
#include "core/db.h"
#include "core/dbcandidate.h"
#include "core/mainwindowif.h"
#include "core/prompt.h"
#include "core/settings.h"
#include "crypto/wincrypto.h"
#include "platform/errortext.h"
#include "platform/inifile.h"
#include "platform/process.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>

#include <exception>

namespace hl {

QString HoralogLongVersion() { return QStringLiteral("V %1.%2.%3.%4").arg(2).arg(0).arg(2).arg(2511); }

QString HoralogShortVersion() { return QStringLiteral("V %1.%2.%3").arg(2).arg(0).arg(2); }

// ---------------------------------------------------------------------------
// TServiceRunner

QString TServiceRunner::ServiceExeFileName() const
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/hlservice");
}

bool TServiceRunner::FileExists(const QString& fileName) const { return QFileInfo(fileName).isFile(); }

int TServiceRunner::ExecAndWait(const QString& program, const QStringList& arguments)
{
    return hl::ExecAndWait(program, arguments);
}

namespace {
    // Some file systems keep coarse times: a file written by a run may carry
    // a time a little before its start.
    constexpr int kFileTimeSlackMs = 2000;
    constexpr int kLogTailLines = 10;
    constexpr qint64 kLogTailBytes = 16 * 1024;

    QString FolderOf(const QString& dbFileName)
    {
        const QString folder = TProgramSettings::FolderOfFile(dbFileName);
        return folder.isEmpty() ? QStringLiteral(".") : folder;
    }
} // namespace

QString ServiceFailureText(int exitCode, const QString& dbFileName, const QDateTime& startedAt)
{
    QString text = DataMainTexts::ServiceFailed.arg(exitCode);
    const QDateTime since = startedAt.addMSecs(-kFileTimeSlackMs);
    const QFileInfoList logs
        = QDir(FolderOf(dbFileName))
              .entryInfoList({ QStringLiteral("*.Log") }, QDir::Files | QDir::Readable, QDir::Time);
    for (const QFileInfo& log : logs) {
        if (log.lastModified() < since)
            break; // newest first: the rest are older still
        QFile file(log.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // Only the end is shown; a long log is not read whole.
        if (file.size() > kLogTailBytes)
            file.seek(file.size() - kLogTailBytes);
        QStringList lines = QString::fromUtf8(file.readAll()).split(QRegularExpression(QStringLiteral("\\r?\\n")));
        while (!lines.isEmpty() && lines.last().trimmed().isEmpty())
            lines.removeLast();
        if (lines.isEmpty())
            continue;
        if (lines.size() > kLogTailLines)
            lines = lines.mid(lines.size() - kLogTailLines);
        text += u'\n' + DataMainTexts::ServiceLogTail.arg(QDir::toNativeSeparators(log.absoluteFilePath())) + u'\n'
            + lines.join(u'\n');
        break;
    }
    return text;
}

void TServiceRunner::WaitForServiceWork(const QString& dbFileName, const QDateTime& startedAt)
{
    // A successful rebuild leaves TempHL.sdb behind and starts the "Rename"
    // run, which moves it over the database and writes Rename.Log. Only a
    // temporary database written by this run is worth waiting for: one left
    // by an earlier failed rebuild is never swapped. Some file systems keep
    // coarse times, hence a little slack.
    const QString folder = FolderOf(dbFileName);
    const QString temp = folder + QStringLiteral("/TempHL.sdb");
    const QString renameLog = folder + QStringLiteral("/Rename.Log");
    const QDateTime since = startedAt.addMSecs(-kFileTimeSlackMs);
    const auto changedSinceStart = [&since](const QString& file) {
        const QFileInfo info(file);
        return info.exists() && info.lastModified() >= since;
    };
    const IClock& clock = fClock ? *fClock : TSystemClock::Instance();
    const QDateTime deadline = clock.Now().addMSecs(fMaxWaitMs);
    for (;;) {
        if (!changedSinceStart(temp) || changedSinceStart(renameLog))
            return;
        if (clock.Now() >= deadline)
            return;
        // The window keeps painting and answering while the swap runs.
        if (QCoreApplication::instance()) {
            QEventLoop loop;
            QTimer::singleShot(fPollMs, &loop, &QEventLoop::quit);
            loop.exec();
        } else {
            QThread::msleep(static_cast<unsigned long>(fPollMs));
        }
    }
}

void TServiceRunner::ProcessMessages() { QCoreApplication::processEvents(); }

// ---------------------------------------------------------------------------
// TDataMain

TDataMain::TDataMain(TDataMainDeps deps)
    : fClock(deps.Clock ? *deps.Clock : TSystemClock::Instance())
    , fPrompt(deps.Prompt)
    , fUI(deps.UI)
    , fService(deps.Service)
    , fMainWindow(deps.MainWindow)
    , fOwnIni(deps.Ini ? nullptr : std::make_unique<TIniFile>())
    , fIni(deps.Ini ? deps.Ini : fOwnIni.get())
    , fRandomBytes(
          deps.RandomBytes ? std::move(deps.RandomBytes) : std::function<QByteArray(int)>(&TWinCrypto::RandomBinary))
    , fDb(std::make_unique<TDatabase>())
    , fAudit(*fDb, fClock)
    , fControl(*fDb, fAudit)
{
    fControl.SetCurrentWindowsUser(deps.WindowsUser.isEmpty() ? GetWindowsUserName() : deps.WindowsUser);
    fControl.SetMainWindow(fMainWindow);
}

bool TDataMain::Connected() const { return fDb->isOpen(); }

QString TDataMain::OpenFileName() const { return fDb->isOpen() ? fDb->fileName() : QString(); }

TDataMain::~TDataMain()
{
    try {
        DataModuleDestroy();
    } catch (const std::exception& e) {
        GlobalDebugError(QStringLiteral("TDataMain"), QString::fromUtf8(e.what()));
    }
    fDb->close();
}

QString TDataMain::GetIniFileName() const { return fIni->FileName(); }

void TDataMain::SetCurrentUserName(const QString& name) { fControl.SetCurrentUserName(name); }

void TDataMain::SetMainWindow(IMainWindow* mainWindow)
{
    fMainWindow = mainWindow;
    fControl.SetMainWindow(mainWindow);
}

QString TDataMain::HoldFolderOf(const QString& fileName)
{
    const QString folder = QFileInfo(fileName).absolutePath();
    if (fFolderLock.IsHeld() && fFolderLock.Folder() == folder)
        return {};
    fFolderLock.Release();
    // A folder that cannot be locked at all (a file system without locks)
    // is opened as before; the checks that follow report what is wrong.
    if (fFolderLock.LockShared(folder) != TFolderLockResult::HeldByJob)
        return {};
    const QString holder = FolderLockHolder(folder);
    return DataMainTexts::DatabaseBusy.arg(fileName, holder.isEmpty() ? DataMainTexts::UnknownJob : holder);
}

void TDataMain::OpenConnection()
{
    fDb->close();
    const QString busy = HoldFolderOf(DBFileName);
    if (!busy.isEmpty())
        throw EDatabaseError(busy);
    fDb->open(DBFileName, TDatabase::OpenMode::ReadWrite);
}

bool TDataMain::CheckDatabase(const QString& fileName)
{
    TProfiler profiler;
    profiler.Start(QStringLiteral("CheckDatabase"), fileName);
    fCheckProblem.clear();
    fDatabaseBusy = false;
    // Never create a file here: a missing database is reported as missing.
    if (!QFileInfo(fileName).isFile()) {
        profiler.Ende();
        return false;
    }
    try {
        fDb->close();
        fCheckProblem = HoldFolderOf(fileName);
        if (!fCheckProblem.isEmpty()) {
            fDatabaseBusy = true;
            profiler.Ende(fCheckProblem);
            return false;
        }
        // The version is judged before the file is opened for writing: a
        // database this program must refuse keeps every byte, its journal
        // and write-ahead log included.
        const TDatabaseFileCheck look = InspectDatabaseFile(fileName);
        const TDatabaseVersion& version = look.Version;
        if (!look.Readable || !version.Present) {
            profiler.Ende(QStringLiteral("no version"));
            return false;
        }
        DBVers = version.Times1000;
        // Older versions are the migration's to complete; anything else must
        // be a database this program can work on, and one it can write to,
        // before it writes to it: a write that fails later leaves the user
        // with SQLite's bare text in the middle of their work.
        fCheckProblem = version.Problem;
        if (!fCheckProblem.isEmpty()) {
            profiler.Ende(fCheckProblem);
            return false;
        }
        fDb->open(fileName, TDatabase::OpenMode::ReadWrite);
        fCheckProblem = DatabaseWriteProblem(fileName, fDb.get());
        if (!fCheckProblem.isEmpty()) {
            fDb->close();
            profiler.Ende(fCheckProblem);
            return false;
        }

        const auto systemId = fDb->scalar(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName='SystemID'"));
        SystemID = systemId ? systemId->toString() : QString();
        if (SystemID.isEmpty()) {
            // Each installation needs its own id: received changes whose
            // sender is this id are dropped as our own echo.
            SystemID = QString::fromLatin1(fRandomBytes(16).toBase64());
            fDb->exec(QStringLiteral("INSERT OR REPLACE INTO Control(CtrlName, CtrlVal) VALUES('SystemID', ?)"),
                { SystemID });
        }
        const auto dbId = fDb->scalar(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName='DBID'"));
        DBID = dbId ? dbId->toString() : QString();

        fNewHLVersion = fControl.ReadControlString(
            QStringLiteral("VersionCheck"), QStringLiteral("NewVersion"), QString(), csAll);
        fPendingVersionCheck
            = fControl.ReadControlInteger(QStringLiteral("VersionCheck"), QStringLiteral("NextCheck"), 0, csAll)
            < fClock.Today();
        if (fMainWindow)
            fMainWindow->SetCaption(QStringLiteral("Horalog"));
        profiler.Ende();
        return true;
    } catch (const std::exception& e) {
        fDb->close();
        profiler.Ende(QString::fromUtf8(e.what()));
        return false;
    }
}

bool TDataMain::ConnectDB(bool withCheckDB)
{
    TProfiler profiler;
    profiler.Start(QStringLiteral("ConnectDB"));
    fDb->close();
    if (withCheckDB && !CheckDatabase(DBFileName)) {
        profiler.Ende(QStringLiteral("check failed"));
        return false;
    }
    OpenConnection();
    try {
        fDb->scalar(QStringLiteral("SELECT Count(*) FROM CostGrp"));
    } catch (const EDatabaseError& e) {
        fAudit.AuditTrail(
            taDB, iFatal, QStringLiteral("Table %1 access failed: %2").arg(QStringLiteral("CostGrp"), e.message()));
    }
    for (IDataModulePart* part : std::as_const(fParts))
        part->DatabaseConnected();
    if (fSettingsDialog) {
        fSettingsDialog->LoadSettings();
        if (fMainWindow) {
            fMainWindow->ActualiseCostPos();
            fMainWindow->ActualisePersPos();
            fMainWindow->ActualiseDate();
            fMainWindow->ReloadCostTree();
        }
    }
    profiler.Ende();
    return true;
}

QString TDataMain::ReconnectProblem(bool withCheckDB)
{
    try {
        if (ConnectDB(withCheckDB) && fDb->isOpen())
            return {};
        return DataMainTexts::DatabaseCheckFailed;
    } catch (const std::exception& e) {
        return ErrorText(e);
    }
}

void TDataMain::DisconnectDB()
{
    fDb->close();
    fFolderLock.Release();
}

void TDataMain::DataSourcePersonalDataChange(bool personBeingEdited)
{
    if (InStartup || personBeingEdited || !fMainWindow)
        return;
    fMainWindow->ActualisePersPos();
}

void TDataMain::FailStartup(const QString& text)
{
    fAudit.AuditTrail(taDB, iError,
        text + QStringLiteral(" (") + HoralogLongVersion() + QStringLiteral(" / ") + CurrentWindowsUser()
            + QStringLiteral(")"));
    if (fPrompt)
        fPrompt->ShowMessage(text, TPromptKind::Error);
    ApplicationTerminated = true;
}

// One round of the database wizard; false ends the start-up loop.
bool TDataMain::RunWizardRound(bool installFlag, const QString& previousFileName)
{
    if (!fUI)
        return false;
    fUI->HideLoginWindow();
    std::unique_ptr<IDatabaseWizard> wizard = fUI->CreateDatabaseWizard();
    // A program without a wizard can only end the start-up, as a cancel would.
    if (!wizard)
        return false;
    const TWizardResult result = wizard->ShowForm(DBFileName, installFlag);
    if (result == TWizardResult::Cancel)
        return false;
    if (result == TWizardResult::Ok) {
        DBFileName = wizard->DBFileName();
        const TServiceCommand cmd = wizard->GetInstallCmd();
        if (!cmd.IsEmpty()) {
            DisconnectDB();
            if (!fService || !fService->FileExists(wizard->GetInstallExeFileName())) {
                if (fPrompt)
                    fPrompt->ShowMessage(DataMainTexts::ServiceNotFound, TPromptKind::Error);
                return false;
            }
            const QDateTime started = FileTimeNow();
            const int code = fService->ExecAndWait(cmd.Program, cmd.Arguments);
            // The wizard comes back after a failed job: the user learns why
            // first, not from a wizard that simply starts over.
            if (code != 0 && fPrompt)
                fPrompt->ShowMessage(ServiceFailureText(code, DBFileName, started), TPromptKind::Error);
        } else {
            TProgramSettings::SaveDBChange(*fIni, DBFileName, TProgramSettings::FolderOfFile(previousFileName));
        }
    }
    wizard.reset();
    fUI->ShowLoginWindow();
    return true;
}

void TDataMain::DataMainCreate()
{
    TProfiler profiler;
    profiler.Start(QStringLiteral("DataMainCreate"));
    InStartup = true;

    const QString folder = fIni->ValueExists(QStringLiteral("DBSLPath")) ? fIni->ReadString(QStringLiteral("DBSLPath"))
                                                                         : DefaultDatabaseFolder();
    DBFileName = folder.isEmpty() ? QString::fromLatin1(kDatabaseFileName)
                                  : QDir(folder).filePath(QString::fromLatin1(kDatabaseFileName));
    bool installFlag = fIni->ReadBool(QStringLiteral("InstallFlag"), false);
    const QString previousFileName = DBFileName;

    DebugMode = false;
    fControl.SetCurrentUserName(QString());
    ApplicationTerminated = true;

    for (;;) {
        if (CheckDatabase(DBFileName)) {
            if (DBVers < 2000) {
                if (!fService)
                    throw EOSError(QStringLiteral("No service program runner"));
                const QDateTime started = FileTimeNow();
                DisconnectDB(); // the service program works on the file alone
                const int code
                    = fService->ExecAndWait(fService->ServiceExeFileName(), { QStringLiteral("Migrate"), DBFileName });
                fService->ProcessMessages();
                fService->WaitForServiceWork(DBFileName, started);
                const auto withService = [&](const QString& text) {
                    return code == 0 ? text : text + u'\n' + ServiceFailureText(code, DBFileName, started);
                };
                if (!CheckDatabase(DBFileName)) {
                    FailStartup(withService(DataMainTexts::DatabaseCheckFailed));
                    break;
                }
                if (DBVers < 2000) {
                    FailStartup(withService(DataMainTexts::DatabaseVersionCheckFailed));
                    break;
                }
            }
            ApplicationTerminated = false;
            fDb->close();
            if (fMainWindow) {
                RangeStartDate = fMainWindow->FirstDay();
                RangeEndDate = fMainWindow->LastDay();
            }
            for (IDataModulePart* part : std::as_const(fParts))
                part->DatabaseStarting(RangeStartDate, RangeEndDate);
            ConnectDB(false);
            if (fMainWindow)
                fMainWindow->ReloadCostTree();
            InStartup = false;
            fAudit.AuditTrail(taDB, iHint,
                QStringLiteral("Horalog %1 started by WinUser %2").arg(HoralogLongVersion(), CurrentWindowsUser()));
            break;
        }
        // A job at work on the database will replace or remove it: the
        // program starts again when it is done.
        if (fDatabaseBusy) {
            FailStartup(fCheckProblem);
            break;
        }
        // A database this program cannot use is offered to the wizard as a
        // missing one is, once the user knows why.
        if (!fCheckProblem.isEmpty() && fPrompt)
            fPrompt->ShowMessage(fCheckProblem, TPromptKind::Error);
        if (!RunWizardRound(installFlag, previousFileName))
            break;
        installFlag = false;
    }
    InStartup = false;
    profiler.Ende();
}

void TDataMain::DataModuleDestroy()
{
    if (fDestroyed)
        return;
    fDestroyed = true;
    // The engine first: its received changes must stop before the stores close.
    if (fSyncEngine) {
        const QString last = fSyncEngine->LastJournalIdText();
        if (!last.isEmpty() && fDb->isOpen())
            fControl.WriteControlString(QStringLiteral("Synch"), QStringLiteral("LastJournalId"), last, csAll);
        fSyncEngine->ClearSyncs();
        const int stored = fSyncEngine->StopAndStoreUnsent();
        if (stored > 0)
            fAudit.AuditTrail(taDB, iHint, QStringLiteral("%1 stored synchronizations").arg(stored));
        fSyncEngine = nullptr;
    }
    for (IDataModulePart* part : std::as_const(fParts))
        part->DataModuleClosing();
    fAudit.AuditTrail(taDB, iHint, QStringLiteral("Horalog terminated by WinUser %1").arg(CurrentWindowsUser()));
    fAudit.PurgeAuditTrail(30, 366);
}

} // namespace hl
