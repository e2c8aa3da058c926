#include "core/dbcloudbackup.h"

#include "core/datamain.h"
#include "core/db.h"
#include "core/dbcandidate.h"
#include "crypto/cipherdevice.h"
#include "crypto/errors.h"
#include "crypto/symcrypto.h"
#include "crypto/ziparchive.h"
#include "crypto/zipcrypt.h"
#include "platform/backupname.h"
#include "platform/errortext.h"
#include "platform/filemove.h"
#include "platform/process.h"

#include <QFile>
#include <QFileInfo>
#include <QStorageInfo>
#include <QTemporaryFile>

#include <algorithm>

#include <type_traits>

namespace hl {

namespace T = DBCloudBackupTexts;

namespace {

    const QByteArray kSqliteHeader("SQLite format 3\0", 16);
    constexpr int kMinVersionTimes1000 = 2000;

    int Count(TDatabase& db, const char* table)
    {
        const auto n = db.scalar(QStringLiteral("SELECT Count(*) FROM %1").arg(QLatin1String(table)));
        return n ? n->toInt() : 0;
    }

    // A file of ours with whatever SQLite kept beside it: a journal left
    // behind would be rolled back into the next file of that name.
    void RemoveWithCompanions(const QString& file)
    {
        for (const char* suffix : { "", "-journal", "-wal", "-shm" })
            QFile::remove(file + QLatin1String(suffix));
    }

    QString WithLine(const QString& text, const QString& line) { return line.isEmpty() ? text : text + u'\n' + line; }

} // namespace

TDBCloudBackup::TDBCloudBackup(TDataMain& DataMain, IDBBackupTransfer& Transfer, TSwap Swap, TCryptoSource Crypto)
    : fDataMain(DataMain)
    , fTransfer(Transfer)
    , fSwap(std::move(Swap))
    , fCrypto(std::move(Crypto))
    , fAlive(std::make_shared<TDBCloudBackup*>(this))
{
    if (!fSwap)
        fSwap = [](const QString& n, const QString& d, const QString& b, QString* e) {
            return SwapInDatabaseFile(n, d, b, e);
        };
    if (!fCrypto)
        fCrypto = &TSymmetricCrypto::GetSingletonIfUsed;
}

TDBCloudBackup::~TDBCloudBackup() = default;

namespace {

    // Wraps a member callback so that it does nothing once the object is gone.
    template <class... Args>
    std::function<void(Args...)> Guarded(const std::shared_ptr<TDBCloudBackup*>& alive,
        std::type_identity_t<std::function<void(TDBCloudBackup&, Args...)>> fn)
    {
        std::weak_ptr<TDBCloudBackup*> weak = alive;
        return [weak, fn](Args... args) {
            if (auto self = weak.lock())
                fn(**self, args...);
        };
    }

} // namespace

bool TDBCloudBackup::Start(TOnDBCloudBackup Callback, const QString& failureFormat)
{
    if (fBusy) {
        if (Callback)
            Callback(100, failureFormat.arg(T::Busy), true);
        return false;
    }
    fBusy = true;
    fOnDBCloudBackup = std::move(Callback);
    return true;
}

void TDBCloudBackup::Report(int Percent, const QString& Msg, bool IsError)
{
    if (Percent >= 100)
        fBusy = false;
    if (fOnDBCloudBackup)
        fOnDBCloudBackup(Percent, Msg, IsError);
}

void TDBCloudBackup::Audit(int Importancy, const QString& Msg)
{
    // Entries written while the connection is closed are dropped.
    if (fDataMain.Db().isOpen())
        fDataMain.Audit().AuditTrail(taUser, static_cast<TAuditImportancy>(Importancy), Msg);
}

QString TDBCloudBackup::TryAudit(int Importancy, const QString& Msg)
{
    try {
        Audit(Importancy, Msg);
        return {};
    } catch (const std::exception& e) {
        return ErrorText(e);
    }
}

void TDBCloudBackup::Finish(int Percent, const QString& Msg, bool IsError)
{
    fZipFileStream.reset();
    fBusy = false;
    Report(Percent, Msg, IsError);
}

void TDBCloudBackup::FailBackup(const QString& BackupId, const QString& Text, int Importancy, int Percent)
{
    // The error in hand is the one to report; an audit trail that cannot be
    // written either must not hide it or keep the job running.
    TryAudit(Importancy, Text);
    // A document without its archive would be offered for restore.
    if (!BackupId.isEmpty())
        fTransfer.DeleteDBBackupDoc(BackupId);
    Finish(Percent, Text, true);
}

QString TDBCloudBackup::Reconnect(bool WithCheck)
{
    if (fDataMain.Db().isOpen())
        return {};
    const QString problem = fDataMain.ReconnectProblem(WithCheck);
    return problem.isEmpty() ? QString() : T::ReconnectFailed.arg(problem);
}

// ------------------------------------------------------------------ backup

void TDBCloudBackup::CreateAndUploadDBBackup(TOnDBCloudBackup OnDBCloudBackup)
{
    if (!Start(std::move(OnDBCloudBackup), T::BackupFailed))
        return;
    // An earlier job that could not open the database again said so; this
    // one tries again before it counts anything.
    const QString closed = Reconnect(false);
    if (!closed.isEmpty()) {
        Finish(100, T::BackupFailed.arg(closed), true);
        return;
    }
    try {
        TDatabase& db = fDataMain.Db();
        IDBBackupTransfer::TCounts counts;
        counts.NoJournal = Count(db, "Journal");
        counts.NoExpenses = Count(db, "Expense");
        counts.NoCost = Count(db, "Cost");
        counts.NoCostGroup = Count(db, "CostGrp");
        counts.NoPersonal = Count(db, "Pers");
        counts.NoCat = Count(db, "Cat");
        fTransfer.StoreNewDBBackupDoc(counts,
            Guarded<const QString&, const QString&>(fAlive,
                [](TDBCloudBackup& s, const QString& info, const QString& id) { s.OnDBBackupDocStored(info, id); }),
            Guarded<const QString&, const QString&>(fAlive,
                [](TDBCloudBackup& s, const QString& id, const QString& msg) { s.OnDBBackupDocFailed(id, msg); }));
    } catch (const std::exception& e) {
        FailBackup({}, T::BackupFailed.arg(ErrorText(e)), iFatal);
    }
}

void TDBCloudBackup::AddDatabaseEntry(
    TZipWriter& Zip, const QString& DBFileName, const TSymmetricCrypto* Crypto, const std::function<void()>& Encrypted)
{
    if (!Crypto) {
        Zip.AddFile(DBFileName, QString::fromLatin1(kClearEntry));
        return;
    }
    QFile file(DBFileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EZipError(QStringLiteral("File %1 cannot be read: %2").arg(DBFileName, file.errorString()));
    // Read, encrypted and written block by block: a database of any size
    // costs the same few megabytes. Ciphertext does not compress: deflating
    // it would cost time for nothing.
    const std::unique_ptr<TCipherReader> encrypted = Crypto->EncryptingReader(file);
    Zip.AddStream(
        *encrypted, QString::fromLatin1(kEncryptedEntry), QFileInfo(file).lastModified(), TZipCompression::Store);
    if (Encrypted)
        Encrypted();
}

std::unique_ptr<QIODevice> TDBCloudBackup::CreateArchiveFile(const QString& DBFileName)
{
    // Beside the database, which is as private as the archive must be, and
    // not in memory: the archive is as large as the database. Its name goes
    // at once where the system allows it, so that no copy outlives a killed
    // program.
    auto file = std::make_unique<QTemporaryFile>(DBFileName + QStringLiteral(".HLBackup.XXXXXX"));
    if (!file->open())
        throw EOSError(
            QStringLiteral("The archive file %1 cannot be created: %2").arg(file->fileTemplate(), file->errorString()));
    QFile::remove(file->fileName());
    return file;
}

void TDBCloudBackup::OnDBBackupDocStored(const QString& /*Info*/, const QString& BackupId)
{
    std::unique_ptr<QIODevice> archive;
    try {
        Audit(iInfo, T::BackupCreated + QStringLiteral(" (ID: ") + BackupId + u')');
        Report(10, T::BackupCreated);
        archive = CreateArchiveFile(fDataMain.DBFileName);
        // No event is processed while the connection is closed, so no
        // received change can find it closed.
        fDataMain.DisconnectDB();
        // The file is copied as it is: what a crash left beside it belongs
        // in it first.
        const QString journal = ResolveDatabaseJournal(fDataMain.DBFileName);
        if (!journal.isEmpty())
            throw EOSError(journal);
        TPKWAREZipCryptor cryptor;
        TZipWriter zip(*archive, &cryptor, QString::fromLatin1(kArchivePassword));
        AddDatabaseEntry(zip, fDataMain.DBFileName, fCrypto(), [this] { Report(30, T::Encrypted); });
        zip.Close();
        Report(40, T::Compressed);
    } catch (const std::exception& e) {
        // The backup's own error comes first; a database that stays closed
        // is said too, or the next job would only find it "not connected".
        const QString closed = Reconnect(false);
        FailBackup(BackupId, WithLine(T::BackupFailed.arg(ErrorText(e)), closed), iFatal, 40);
        return;
    }
    const QString closed = Reconnect(false);
    if (!closed.isEmpty()) {
        FailBackup(BackupId, T::BackupFailed.arg(closed), iFatal);
        return;
    }
    Report(50, T::FileCreated);
    fZipFileStream = std::move(archive);
    fTransfer.UploadDBBackupFile(BackupId, fZipFileStream.get(),
        Guarded<qint64>(fAlive, [BackupId](TDBCloudBackup& s, qint64 size) { s.OnDBBackupUploaded(BackupId, size); }),
        Guarded<const QString&, const QString&>(
            fAlive, [BackupId](TDBCloudBackup& s, const QString&, const QString& msg) {
                s.OnDBBackupUploadFailed(BackupId, msg);
            }));
}

void TDBCloudBackup::OnDBBackupDocFailed(const QString& /*RequestID*/, const QString& ErrMsg)
{
    TryAudit(iError, T::BackupFailed.arg(QStringLiteral("Firestore ") + ErrMsg));
    Finish(100, T::BackupFailed.arg(T::DocNotStored), true);
}

void TDBCloudBackup::OnDBBackupUploaded(const QString& /*BackupId*/, qint64 Size)
{
    // The backup is complete in the cloud; an unwritable audit trail is
    // reported beside it, not as a failed backup.
    const QString auditError = TryAudit(iInfo, T::FileCreated + QStringLiteral(": ") + QString::number(Size));
    if (auditError.isEmpty())
        Finish(100, T::Uploaded);
    else
        Finish(100, T::Uploaded + u'\n' + T::AuditFailed.arg(auditError), true);
}

void TDBCloudBackup::OnDBBackupUploadFailed(const QString& BackupId, const QString& ErrMsg)
{
    TryAudit(iError, T::BackupFailed.arg(QStringLiteral("Storage: ") + ErrMsg));
    fTransfer.DeleteDBBackupDoc(BackupId);
    Finish(100, T::BackupFailed.arg(T::FileNotUploaded), true);
}

// ------------------------------------------------------------------ restore

void TDBCloudBackup::RestoreDBFromCloudBackup(const QString& DBBackupDocId, TOnDBCloudBackup OnDBCloudRestore)
{
    if (!Start(std::move(OnDBCloudRestore), T::RestoreFailed))
        return;
    try {
        Audit(iInfo, T::StartRestore.arg(DBBackupDocId));
    } catch (const std::exception& e) {
        RestoreError(ErrorText(e));
        return;
    }
    fTransfer.DownloadDBBackupFile(DBBackupDocId,
        Guarded<IDBBackupTransfer::TDownload>(
            fAlive, [](TDBCloudBackup& s, IDBBackupTransfer::TDownload d) { s.OnDBBackupObjectFound(d); }),
        Guarded<const QString&, const QString&>(fAlive,
            [](TDBCloudBackup& s, const QString& name, const QString& msg) { s.OnDBRestoreFailed(name, msg); }));
}

void TDBCloudBackup::OnDBBackupObjectFound(const IDBBackupTransfer::TDownload& Download)
{
    auto file = std::make_unique<QFile>(fDataMain.DBFileName + QStringLiteral(".HLCloud"));
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        RestoreError(file->fileName() + QStringLiteral(": ") + file->errorString());
        return;
    }
    fZipFileStream = std::move(file);
    Download(fZipFileStream.get(), Guarded<>(fAlive, [](TDBCloudBackup& s) { s.OnDBFileRestoreDownload(); }),
        Guarded<const QString&, const QString&>(fAlive,
            [](TDBCloudBackup& s, const QString& name, const QString& msg) { s.OnDBRestoreFailed(name, msg); }));
    Report(10, T::LoadFromCloud);
}

void TDBCloudBackup::OnDBRestoreFailed(const QString& /*ObjectName*/, const QString& ErrMsg)
{
    // A partial download is of no use to anyone.
    if (auto* file = qobject_cast<QFile*>(fZipFileStream.get())) {
        file->close();
        file->remove();
    }
    fZipFileStream.reset();
    RestoreError(ErrMsg);
}

void TDBCloudBackup::RestoreError(const QString& Msg, int Percent)
{
    const QString text = T::RestoreFailed.arg(Msg);
    TryAudit(iError, text);
    Report(Percent, text, true);
}

void TDBCloudBackup::RestoreError(const QString& Msg, const QString& Closed)
{
    const QString text = T::RestoreFailed.arg(Msg);
    TryAudit(iError, text);
    Report(100, WithLine(text, Closed), true);
}

void TDBCloudBackup::OnDBFileRestoreDownload()
{
    const QString downloadFile = fDataMain.DBFileName + QStringLiteral(".HLCloud");
    const QString restoredFile = fDataMain.DBFileName + QStringLiteral(".Restored");
    fZipFileStream.reset(); // closes the file
    if (!QFileInfo::exists(downloadFile)) {
        RestoreError(T::FileNotFound.arg(downloadFile));
        return;
    }
    try {
        Report(50, T::Loaded);
        // A leftover of an earlier, broken restore is ours to replace.
        RemoveWithCompanions(restoredFile);
        const bool encrypted = ExtractRestoredFile(downloadFile, restoredFile);
        if (!QFile::remove(downloadFile))
            RestoreError(T::FileNotDeletable.arg(downloadFile), 80);
        else
            Report(80, T::Decompressed);
        if (encrypted)
            Report(90, T::Decrypted);
        SwapInRestoredFile(restoredFile);
    } catch (const std::exception& e) {
        QFile::remove(downloadFile);
        RemoveWithCompanions(restoredFile);
        const QString text = T::RestoreFailed.arg(ErrorText(e));
        // The restore's own error comes first.
        const QString closed = Reconnect(true);
        TryAudit(iFatal, text);
        Finish(100, WithLine(text, closed), true);
    }
}

bool TDBCloudBackup::ExtractRestoredFile(const QString& ArchiveFile, const QString& RestoredFile)
{
    QFile archiveFile(ArchiveFile);
    if (!archiveFile.open(QIODevice::ReadOnly))
        throw EZipError(QStringLiteral("File %1 cannot be read: %2").arg(ArchiveFile, archiveFile.errorString()));
    TPKWAREZipCryptor cryptor;
    TZipReader zip(archiveFile, &cryptor, QString::fromLatin1(kArchivePassword));
    // Which form is restored follows from this installation, never from the
    // archive: a clear archive put in the storage by anybody who can write
    // there would otherwise become the database of a keyed installation.
    const TSymmetricCrypto* crypto = fCrypto();
    const QString clearEntry = QString::fromLatin1(kClearEntry);
    const int keyed = zip.IndexOf(QString::fromLatin1(kEncryptedEntry));
    const bool clear = zip.IndexOf(clearEntry) >= 0;
    if (crypto && keyed < 0 && clear)
        throw ECryptoError(T::ClearBackupRefused);
    if (!crypto && keyed >= 0 && !clear)
        throw ECryptoError(T::KeyedBackupRefused);
    // Straight to the restored file beside the database, decrypted on the
    // way: no copy goes to a temporary folder, where a killed program would
    // leave it.
    const qint64 limit = RestoreSizeLimit();
    if (!crypto) {
        zip.ExtractToFile(clearEntry, RestoredFile, limit);
        return false;
    }
    if (keyed < 0)
        throw EZipError(QStringLiteral("%1 is not in the archive").arg(QLatin1String(kEncryptedEntry)));
    crypto->DecryptToFile(RestoredFile, [&](QIODevice& encrypted) { zip.Extract(keyed, encrypted, limit); });
    return true;
}

qint64 TDBCloudBackup::RestoreSizeLimit() const
{
    // The restored file must fit beside the database and be of a size a
    // database of this program can have.
    qint64 limit = fMaxDatabaseBytes;
    const QStorageInfo storage(QFileInfo(fDataMain.DBFileName).absolutePath());
    if (storage.isValid() && storage.bytesAvailable() >= 0)
        limit = std::min(limit, storage.bytesAvailable());
    return limit;
}

QString TDBCloudBackup::CheckRestoredFile(const QString& FileName)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly) || file.read(kSqliteHeader.size()) != kSqliteHeader)
        return T::NoDatabase.arg(QFileInfo(FileName).fileName());
    file.close();
    try {
        TDatabase db;
        db.open(FileName, TDatabase::OpenMode::ReadOnly);
        // The start-up's own judgement: a version that is no number, a newer
        // one or a missing table is refused with the same words.
        const TDatabaseVersion version = ReadDatabaseVersion(db, QFileInfo(FileName).fileName());
        if (!version.Problem.isEmpty())
            return version.Problem;
        if (!version.Present || version.Times1000 < kMinVersionTimes1000)
            return T::NoDatabase.arg(QFileInfo(FileName).fileName());
    } catch (const EDatabaseError& e) {
        return T::NoDatabase.arg(QFileInfo(FileName).fileName()) + QStringLiteral(": ") + e.message();
    }
    return {};
}

void TDBCloudBackup::SwapInRestoredFile(const QString& RestoredFile)
{
    const QString problem = CheckRestoredFile(RestoredFile);
    if (!problem.isEmpty()) {
        QFile::remove(RestoredFile);
        RestoreError(problem);
        return;
    }
    {
        // The restored database stays this installation's: with another
        // installation's id, both would drop each other's changes as echoes.
        TDatabase restored;
        restored.open(RestoredFile, TDatabase::OpenMode::ReadWrite);
        if (restored.exec(
                QStringLiteral("UPDATE Control SET CtrlVal=? WHERE CtrlName='SystemID'"), { fDataMain.SystemID })
            == 0)
            restored.exec(
                QStringLiteral("INSERT INTO Control(CtrlName, CtrlVal) VALUES('SystemID', ?)"), { fDataMain.SystemID });
    }
    const QString dbFile = fDataMain.DBFileName;
    // A restore repeated within one second keeps the earlier backup.
    const QString backupFile = FreeBackupFileName(QFileInfo(dbFile).absolutePath(), fDataMain.Clock().Now());
    const QString backupName = QFileInfo(backupFile).fileName();
    fDataMain.DisconnectDB();
    QString err;
    if (!fSwap(RestoredFile, dbFile, backupFile, &err)) {
        RemoveWithCompanions(RestoredFile);
        const QString closed = Reconnect(true);
        TryAudit(iError, T::RestoreFailed.arg(err));
        RestoreError(T::FileNotRenameable.arg(dbFile, backupName), closed);
        return;
    }
    const QString closed = Reconnect(true);
    if (!closed.isEmpty()) {
        RestoreError(closed);
        return;
    }
    const QString text = T::Restored.arg(backupName);
    const QString auditError = TryAudit(iInfo, T::RestoredAudit.arg(text));
    if (auditError.isEmpty())
        Finish(100, text);
    else
        Finish(100, text + u'\n' + T::AuditFailed.arg(auditError), true);
}

} // namespace hl
