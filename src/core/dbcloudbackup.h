#pragma once
// Cloud backups of the database, the data module's side: the row counts for
// the describing document, the encrypted zip archive of the database file
// (built while the connection is closed), its upload; and for a restore the
// download, extraction, decryption, a check of the restored file and the
// crash-safe swap in place of the open database, keeping the old file.
//
// The cloud side (documents, storage objects) is the synchronisation
// engine's, reached through IDBBackupTransfer. Every callback runs on the GUI
// thread; while the connection is closed no event is processed, so no
// received change can arrive meanwhile.

#include <QString>

#include <functional>
#include <memory>

class QFile;
class QIODevice;

namespace hl {

class TDataMain;
class TSymmetricCrypto;
class TZipWriter;

// Progress of a backup or restore for the dialog: percent, text, error flag.
using TOnDBCloudBackup = std::function<void(int Percent, const QString& Msg, bool IsError)>;

// The cloud operations of backups, implemented by the synchronisation engine.
class IDBBackupTransfer {
public:
    struct TCounts {
        int NoJournal = 0;
        int NoExpenses = 0;
        int NoCost = 0;
        int NoCostGroup = 0;
        int NoPersonal = 0;
        int NoCat = 0;
    };
    using TOnDocStored = std::function<void(const QString& Info, const QString& BackupId)>;
    using TOnFailed = std::function<void(const QString& RequestIdOrName, const QString& ErrMsg)>;
    using TOnUploaded = std::function<void(qint64 StoredSize)>;
    using TOnDownloaded = std::function<void()>;
    // Fetches the found archive into Stream (kept alive by the caller until
    // a callback has run).
    using TDownload = std::function<void(QIODevice* Stream, TOnDownloaded OnDone, TOnFailed OnFailed)>;
    using TOnObjectFound = std::function<void(TDownload Download)>;

    virtual ~IDBBackupTransfer() = default;
    virtual void StoreNewDBBackupDoc(const TCounts& Counts, TOnDocStored OnStored, TOnFailed OnFailed) = 0;
    // Uploads the whole stream (rewound first) as the archive of the backup.
    virtual void UploadDBBackupFile(
        const QString& DocID, QIODevice* ZipStream, TOnUploaded OnUploaded, TOnFailed OnFailed)
        = 0;
    virtual void DownloadDBBackupFile(const QString& DocID, TOnObjectFound OnFound, TOnFailed OnFailed) = 0;
    // Best effort, no answer: the document of a backup whose archive never
    // reached the cloud.
    virtual void DeleteDBBackupDoc(const QString& DocID) = 0;
};

namespace DBCloudBackupTexts {
    inline const QString AuditFailed = QStringLiteral("The audit trail could not be written: %1");
    inline const QString BackupCreated = QStringLiteral("Database backup created");
    inline const QString FileCreated = QStringLiteral("Database backup file created");
    inline const QString Encrypted = QStringLiteral("Database encrypted");
    inline const QString Compressed = QStringLiteral("Database compressed");
    inline const QString Uploaded = QStringLiteral("Database backup uploaded");
    inline const QString BackupFailed = QStringLiteral("Database backup failed: %1");
    inline const QString DocNotStored = QStringLiteral("Document could not be stored");
    inline const QString FileNotUploaded = QStringLiteral("File could not be uploaded");
    inline const QString StartRestore = QStringLiteral("Database start restore %1");
    inline const QString LoadFromCloud = QStringLiteral("Load database backup from cloud");
    inline const QString Loaded = QStringLiteral("Database backup from cloud loaded");
    inline const QString Decompressed = QStringLiteral("Database backup from the cloud decompressed");
    inline const QString Decrypted = QStringLiteral("Database backup from the cloud decrypted");
    inline const QString RestoreFailed = QStringLiteral("Database restore failed: %1");
    inline const QString FileNotFound = QStringLiteral("File %1 not found");
    inline const QString FileNotDeletable = QStringLiteral("File %1 not deletable");
    inline const QString FileNotRenameable = QStringLiteral("File %1 not renameable to %2");
    inline const QString Restored = QStringLiteral("Database backup restored and previous renamed as %1");
    inline const QString RestoredAudit = QStringLiteral("Database restored: %1");
    inline const QString NoDatabase = QStringLiteral("The restored file %1 is no Horalog database");
    inline const QString Busy = QStringLiteral("Another database backup or restore is running");
    inline const QString ReconnectFailed = QStringLiteral("The database could not be opened again: %1");
    inline const QString ClearBackupRefused
        = QStringLiteral("The backup is not encrypted, but this installation has an account key: it restores only "
                         "backups encrypted with its key");
    inline const QString KeyedBackupRefused
        = QStringLiteral("The backup is encrypted, but this installation has no account key: it restores only "
                         "backups without encryption");
} // namespace DBCloudBackupTexts

class TDBCloudBackup {
public:
    // Puts newFile in place of dbFile, the old one keeping backupFile.
    using TSwap = std::function<bool(
        const QString& NewFile, const QString& DbFile, const QString& BackupFile, QString* ErrorText)>;
    // The symmetric key of the account, or null when none is in use.
    using TCryptoSource = std::function<const TSymmetricCrypto*()>;

    static constexpr const char* kArchivePassword = "qR7KmPwt48h3vBn62";
    static constexpr const char* kClearEntry = "Horalog.sdb";
    static constexpr const char* kEncryptedEntry = "Horalog.edb";

    // Swap and Crypto default to the crash-safe swap and the program's key.
    TDBCloudBackup(TDataMain& DataMain, IDBBackupTransfer& Transfer, TSwap Swap = {}, TCryptoSource Crypto = {});
    ~TDBCloudBackup();
    TDBCloudBackup(const TDBCloudBackup&) = delete;
    TDBCloudBackup& operator=(const TDBCloudBackup&) = delete;

    void CreateAndUploadDBBackup(TOnDBCloudBackup OnDBCloudBackup);
    void RestoreDBFromCloudBackup(const QString& DBBackupDocId, TOnDBCloudBackup OnDBCloudRestore);
    // A backup or restore has started and not yet reported its end.
    bool IsBusy() const { return fBusy; }

    // The largest database a restore extracts (the free space of the
    // folders it writes to may set a lower bound).
    static constexpr qint64 kMaxDatabaseBytes = qint64(2) << 30;
    void SetMaxDatabaseBytes(qint64 Bytes) { fMaxDatabaseBytes = Bytes; }

    // The checks a restored file must pass before it replaces the database:
    // the SQLite header and a Control "Version" of at least 2.0. The text of
    // the failure, or empty.
    static QString CheckRestoredFile(const QString& FileName);

    // Adds the database file to Zip: encrypted with Crypto under
    // kEncryptedEntry (stored, not deflated), or deflated under kClearEntry
    // when Crypto is null. A restore with a key reads only the first form,
    // one without a key only the second. Encrypted, if set, runs once the
    // encrypted file is in the archive. Into an archive that can be read
    // back (CreateArchiveFile) the file goes block by block.
    static void AddDatabaseEntry(TZipWriter& Zip, const QString& DBFileName, const TSymmetricCrypto* Crypto,
        const std::function<void()>& Encrypted = {});
    // The archive of a backup: a new file without a name, beside the
    // database, open for reading and writing.
    static std::unique_ptr<QIODevice> CreateArchiveFile(const QString& DBFileName);

private:
    void OnDBBackupDocStored(const QString& Info, const QString& BackupId);
    void OnDBBackupDocFailed(const QString& RequestID, const QString& ErrMsg);
    void OnDBBackupUploaded(const QString& BackupId, qint64 Size);
    void OnDBBackupUploadFailed(const QString& BackupId, const QString& ErrMsg);
    void OnDBBackupObjectFound(const IDBBackupTransfer::TDownload& Download);
    void OnDBRestoreFailed(const QString& ObjectName, const QString& ErrMsg);
    void OnDBFileRestoreDownload();

    bool Start(TOnDBCloudBackup Callback, const QString& failureFormat);
    void Report(int Percent, const QString& Msg, bool IsError = false);
    void Audit(int Importancy, const QString& Msg);
    // The audit entry, or the text of why it could not be written.
    QString TryAudit(int Importancy, const QString& Msg);
    // Ends the job: the stream goes, the busy flag is cleared, the dialog told.
    void Finish(int Percent, const QString& Msg, bool IsError = false);
    // Ends a backup with an error; the backup's document (when one was
    // stored) is removed again.
    void FailBackup(const QString& BackupId, const QString& Text, int Importancy, int Percent = 100);
    // The restore's end with an error text at a percentage.
    void RestoreError(const QString& Msg, int Percent = 100);
    // The same at 100, with the text of a database left closed (or empty).
    void RestoreError(const QString& Msg, const QString& Closed);
    // Extracts (and with a key decrypts) the archive's database into
    // RestoredFile; true when it was encrypted. Refuses the form this
    // installation does not restore.
    bool ExtractRestoredFile(const QString& ArchiveFile, const QString& RestoredFile);
    // Runs steps of the restore after the download; returns the final text.
    void SwapInRestoredFile(const QString& RestoredFile);
    // Opens the database again when it is closed: empty when it is open,
    // else the text of why it could not be opened.
    QString Reconnect(bool WithCheck);
    // What the restore may extract: the sane maximum, the free space.
    qint64 RestoreSizeLimit() const;

    TDataMain& fDataMain;
    IDBBackupTransfer& fTransfer;
    TSwap fSwap;
    TCryptoSource fCrypto;
    TOnDBCloudBackup fOnDBCloudBackup;
    std::unique_ptr<QIODevice> fZipFileStream;
    bool fBusy = false;
    qint64 fMaxDatabaseBytes = kMaxDatabaseBytes;
    // Callbacks of the engine may arrive after this object is gone.
    std::shared_ptr<TDBCloudBackup*> fAlive;
};

} // namespace hl
