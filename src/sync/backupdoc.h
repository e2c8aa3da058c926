#pragma once
// Database backups in the cloud: the describing document in the account's
// collection "dbBackups" and the storage object with the archive, and the
// engine's four operations on them (list, store a document, upload the
// archive, find the archive for a download).

#include "cloud/firestoredatabase.h"
#include "cloud/firestoredocument.h"
#include "cloud/firestoremapper.h"
#include "cloud/storageapi.h"
#include "core/clock.h"
#include "core/dbcloudbackup.h"

#include <QDateTime>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

namespace hl {

class TDBBackupDoc : public TFirestoreDocument {
public:
    QString UID;
    QString UserEMail;
    QString DBID;
    QString InstanceID;
    QString SystemName;
    QString SystemInfo;
    TDateTime LastSynchTime = 0; // local
    TDateTime Created = 0; // local
    int NoJournal = 0;
    int NoExpenses = 0;
    int NoCost = 0;
    int NoCostGroup = 0;
    int NoPersonal = 0;
    int NoCat = 0;
    qint64 StorageSize = 0; // the field "storageSize", written by the upload

    // A new backup of the account LicID with a new id, created now.
    TDBBackupDoc(const QString& LicID, const IFirestoreDatabase& Firestore);
    // An object of the given path (none: to load a received document into).
    explicit TDBBackupDoc(const QStringList& DocumentPath = {}, const QString& ProjectID = {});

    static QStringList DBPath(const QString& LicID, const QString& BackupDocID);
    // "dbBackups/<path element>/<id>.hldb"
    static QString StorageObjectName(const QString& LicID, const QString& BackupDocID);

    QString DocId() const { return DocumentName(false); }
    // Who made the backup: the e-mail address, else (a document of an older
    // program, or one planted past the rules) the user id, else that nobody
    // is named.
    QString MakerText() const;
    // "<computer> at <created> by <maker>"
    // today: the clock that says which day it is (a backup of today shows its time).
    QString DisplayInfo(const IClock& today = TSystemClock::Instance()) const;
    // In the user's short formats; without Detail only the time of a backup
    // of today, else only its date.
    QString CreatedStr(bool Detail, const IClock& today = TSystemClock::Instance()) const;
    QString StorageSizeStr() const;

    const TOTDClassInfo* MapperClassInfo() const override { return &ClassInfo(); }
    static const TOTDClassInfo& ClassInfo();
};

using TDBBackupList = std::vector<std::shared_ptr<TDBBackupDoc>>;
// The list (null with an error text) belongs to the receiver.
using TOnDBBackupRequest = std::function<void(std::unique_ptr<TDBBackupList> List, const QString& ErrMsg)>;

namespace DBBackupTexts {
    inline const QString NoBackups = QStringLiteral("No database backups in the cloud");
    inline const QString ListError = QStringLiteral("Error during request of database backup list: %1");
    inline const QString ContentType = QStringLiteral("application/zip");
} // namespace DBBackupTexts

// What the synchronisation engine knows of the account and this installation.
struct TDBBackupContext {
    IFirestoreDatabasePtr Firestore;
    IFirebaseStoragePtr Storage;
    QString LicPathElement; // "-" + account id
    std::function<QString()> UID;
    std::function<QString()> EMail;
    QString SystemID;
    QString DBID;
    QString SystemName; // empty: this computer's name
    QString SystemInfo; // empty: DefaultSystemInfo()
    std::function<QDateTime()> LastUTCSynch;
};

class ISyncAccount;
class ISyncProject;
class ISyncWatermark;

// The context of the program's engine: its configuration's document database
// and storage, its account and database (Project), its signed-in user
// (Account) and how far it has received (Watermark). The engine must outlive
// the transfers made with it; SystemID is the data module's.
TDBBackupContext DBBackupContextOf(
    const ISyncProject& Project, const ISyncAccount& Account, const ISyncWatermark& Watermark, const QString& SystemID);

// The engine's backup operations; every callback runs on the GUI thread.
class TDBBackupTransfer : public IDBBackupTransfer {
public:
    explicit TDBBackupTransfer(TDBBackupContext Context);
    ~TDBBackupTransfer() override;

    // Every backup document of the account, all pages, in the order received.
    void RequestListOfDBBackups(TOnDBBackupRequest OnDBBackupRequest);
    void StoreNewDBBackupDoc(const TCounts& Counts, TOnDocStored OnStored, TOnFailed OnFailed) override;
    void UploadDBBackupFile(
        const QString& DocID, QIODevice* ZipStream, TOnUploaded OnUploaded, TOnFailed OnFailed) override;
    void DownloadDBBackupFile(const QString& DocID, TOnObjectFound OnFound, TOnFailed OnFailed) override;
    void DeleteDBBackupDoc(const QString& DocID) override;
    // The backup under way is given up (its dialog closed): the upload is
    // aborted and its document removed, also one stored after this call.
    void CancelBackup();

    // "SystemInfo" of this installation: program version and operating system.
    static QString DefaultSystemInfo();

private:
    struct TListRequest;
    void RequestPage(std::shared_ptr<TListRequest> Request);

    std::function<void(const QString& DocID)> DocDeleter() const;

    TDBBackupContext fContext;
    // Answers that arrive after the engine is gone are dropped.
    std::shared_ptr<bool> fAlive;
    // The backup whose archive is being uploaded, and whether the backup
    // under way was given up (shared with its answers still to come).
    QString fUploadDocID;
    std::shared_ptr<bool> fCancelled = std::make_shared<bool>(false);
};

} // namespace hl
