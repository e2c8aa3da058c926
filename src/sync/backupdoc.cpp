/*
 * Describes one database backup as a Firestore document under licenses/licence/dbBackups/id, with
 * its archive stored as dbBackups/licence/id.hldb, and drives the transfers around it.
 * TDBBackupTransfer first stores a new document that the server dates, then uploads the archive
 * under the same id and patches the archive's size into the document. A cancel during these steps
 * deletes the document again. Listing follows page tokens until the last page. Downloading first
 * finds the storage object and then gives the caller a function that streams it. Callbacks check a
 * weak pointer to fAlive, so answers that arrive after the transfer object is destroyed are
 * dropped.
 */
#include "sync/backupdoc.h"

#include "cloud/firestoretransaction.h"
#include "cloud/helpers.h"
#include "cloud/helpers_json.h"
#include "cloud/pagetokens.h"
#include "cloud/storage.h"
#include "core/datamain.h"
#include "core/encodings.h"
#include "core/syncengine.h"
#include "platform/process.h"

#include <QIODevice>
#include <QLocale>
#include <QSysInfo>

namespace hl {

// ------------------------------------------------------------------ document

TDBBackupDoc::TDBBackupDoc(const QString& LicID, const IFirestoreDatabase& Firestore)
    : TFirestoreDocument(DBPath(LicID, TFirebaseHelpers::CreateAutoID(TFirebaseHelpers::FSPUSHID)), Firestore)
    , Created(TFirebaseHelpers::NowLocal())
{
}

// Takes an existing path as it stands: no id is generated here, and Created is not set to the
// current time.
TDBBackupDoc::TDBBackupDoc(const QStringList& DocumentPath, const QString& ProjectID)
    : TFirestoreDocument(DocumentPath, ProjectID)
{
}

// The segments alternate between collection and document: licenses, the licence, dbBackups and the
// backup id.
QStringList TDBBackupDoc::DBPath(const QString& LicID, const QString& BackupDocID)
{
    return { QStringLiteral("licenses"), LicID, QStringLiteral("dbBackups"), BackupDocID };
}

// The object name reuses the document id, so the document and its archive are found from one id;
// licence L1 and id abc give dbBackups/L1/abc.hldb.
QString TDBBackupDoc::StorageObjectName(const QString& LicID, const QString& BackupDocID)
{
    return QStringLiteral("dbBackups/%1/%2.hldb").arg(LicID, BackupDocID);
}

// Falls back from the e-mail to the uid and then to a fixed text; a value made only of whitespace
// counts as empty.
QString TDBBackupDoc::MakerText() const
{
    if (!UserEMail.trimmed().isEmpty())
        return UserEMail;
    if (!UID.trimmed().isEmpty())
        return QStringLiteral("user %1").arg(UID);
    return QStringLiteral("an unknown user");
}

QString TDBBackupDoc::DisplayInfo(const IClock& today) const
{
    return QStringLiteral("%1 at %2 by %3").arg(SystemName, CreatedStr(false, today), MakerText());
}

// Detail gives both date and time. Otherwise a backup from today shows only its time and an older
// one only its date, both in the locale's short format.
QString TDBBackupDoc::CreatedStr(bool Detail, const IClock& today) const
{
    const QDateTime created = TDateTimeToDateTime(Created);
    const QLocale locale;
    if (Detail)
        return locale.toString(created, QLocale::ShortFormat);
    if (created.date() == today.Now().date())
        return locale.toString(created.time(), QLocale::ShortFormat);
    return locale.toString(created.date(), QLocale::ShortFormat);
}

// Uses binary units with one decimal: 1536 bytes gives "1.5 KB" with the locale's decimal
// separator, and 1023 stays "1023 bytes".
QString TDBBackupDoc::StorageSizeStr() const
{
    constexpr qint64 kKB = 1024;
    constexpr qint64 kMB = kKB * 1024;
    constexpr qint64 kGB = kMB * 1024;
    const QLocale locale;
    if (StorageSize < kKB)
        return QStringLiteral("%1 bytes").arg(StorageSize);
    if (StorageSize < kMB)
        return locale.toString(static_cast<double>(StorageSize) / kKB, 'f', 1) + QStringLiteral(" KB");
    if (StorageSize < kGB)
        return locale.toString(static_cast<double>(StorageSize) / kMB, 'f', 1) + QStringLiteral(" MB");
    return locale.toString(static_cast<double>(StorageSize) / kGB, 'f', 1) + QStringLiteral(" GB");
}

// The field table used for loading and saving. The quoted strings are the stored field names, and
// the two date-time fields go through their own converter. The table is built once, on the first
// call.
const TOTDClassInfo& TDBBackupDoc::ClassInfo()
{
    static const TOTDClassInfo info { QStringLiteral("TDBBackupDoc"), nullptr,
        {
            OTDField<&TDBBackupDoc::UID>("UID"),
            OTDField<&TDBBackupDoc::UserEMail>("UserEMail"),
            OTDField<&TDBBackupDoc::DBID>("DBID"),
            OTDField<&TDBBackupDoc::InstanceID>("InstanceID"),
            OTDField<&TDBBackupDoc::SystemName>("SystemName"),
            OTDField<&TDBBackupDoc::SystemInfo>("SystemInfo"),
            OTDDateTimeField<&TDBBackupDoc::LastSynchTime>("LastSynchTime"),
            OTDDateTimeField<&TDBBackupDoc::Created>("Created"),
            OTDField<&TDBBackupDoc::NoJournal>("NoJournal"),
            OTDField<&TDBBackupDoc::NoExpenses>("NoExpenses"),
            OTDField<&TDBBackupDoc::NoCost>("NoCost"),
            OTDField<&TDBBackupDoc::NoCostGroup>("NoCostGroup"),
            OTDField<&TDBBackupDoc::NoPersonal>("NoPersonal"),
            OTDField<&TDBBackupDoc::NoCat>("NoCat"),
            OTDField<&TDBBackupDoc::StorageSize>("StorageSize"),
        } };
    return info;
}

// ------------------------------------------------------------------ transfers

struct TDBBackupTransfer::TListRequest {
    // Shared by every page callback of one listing: the caller's callback, the list being filled,
    // the token of the next page, and the guard whose Next reports a token sequence that does not
    // end.
    TOnDBBackupRequest OnDone;
    std::unique_ptr<TDBBackupList> List = std::make_unique<TDBBackupList>();
    QString PageToken;
    TPageTokens Pages { QStringLiteral("Backup list") };
};

// An empty system name or system info is filled from this computer. fAlive lives exactly as long
// as this object, and callbacks hold only weak references to it.
TDBBackupTransfer::TDBBackupTransfer(TDBBackupContext Context)
    : fContext(std::move(Context))
    , fAlive(std::make_shared<bool>(true))
{
    if (fContext.SystemName.isEmpty())
        fContext.SystemName = GetComputerName();
    if (fContext.SystemInfo.isEmpty())
        fContext.SystemInfo = DefaultSystemInfo();
}

// Destroying fAlive here makes the weak pointer of every pending callback expire.
TDBBackupTransfer::~TDBBackupTransfer() = default;

QString TDBBackupTransfer::DefaultSystemInfo()
{
    return HoralogLongVersion() + QStringLiteral(" on ") + QSysInfo::prettyProductName();
}

// UID, e-mail and last synch time are read later, through lambdas that capture the account and the
// watermark by reference. Those objects must therefore outlive the returned context, and the
// values are taken when a backup is stored, not now.
TDBBackupContext DBBackupContextOf(
    const ISyncProject& Project, const ISyncAccount& Account, const ISyncWatermark& Watermark, const QString& SystemID)
{
    TDBBackupContext c;
    const IFirebaseConfigurationPtr config = Project.Config();
    c.Firestore = config->Database();
    c.Storage = config->Storage();
    c.LicPathElement = Project.LicId();
    c.UID = [&Account] { return Account.AuthUID(); };
    c.EMail = [&Account] { return Account.AuthEMail(); };
    c.SystemID = SystemID;
    c.DBID = Project.DatabaseID();
    c.LastUTCSynch = [&Watermark] { return Watermark.LastUTCSynch(); };
    return c;
}

// Without a callback nothing could receive the list, so no request is sent.
void TDBBackupTransfer::RequestListOfDBBackups(TOnDBBackupRequest OnDBBackupRequest)
{
    if (!OnDBBackupRequest)
        return;
    auto request = std::make_shared<TListRequest>();
    request->OnDone = std::move(OnDBBackupRequest);
    RequestPage(request);
}

void TDBBackupTransfer::RequestPage(std::shared_ptr<TListRequest> Request)
{
    TQueryParams query;
    TFirebaseHelpers::AddPageToken(query, Request->PageToken);
    std::weak_ptr<bool> alive = fAlive;
    fContext.Firestore->Get(
        { QStringLiteral("licenses"), fContext.LicPathElement, QStringLiteral("dbBackups") }, &query,
        [this, alive, Request](const QString&, IFirestoreDocumentsPtr docs) {
            // this is used only after this check, so a destroyed transfer is never touched.
            if (alive.expired())
                return;
            if (docs)
                for (const IFirestoreDocumentPtr& doc : *docs)
                    Request->List->push_back(
                        TFirestoreDocument::CreateLoaded<TDBBackupDoc>(*doc, { omSupressSaveDefVal }));
            // Without a page size the service answers in pages; the newest
            // backups may well be on the last one.
            if (docs && docs->MorePagesToLoad()) {
                Request->PageToken = docs->PageToken();
                // Each new token is handed to the guard; a non-empty answer names the problem and
                // ends the listing with an error instead of requesting pages forever.
                const QString endless = Request->Pages.Next(Request->PageToken);
                if (!endless.isEmpty()) {
                    // a list cut short would pass for the whole one
                    Request->OnDone(nullptr, DBBackupTexts::ListError.arg(endless));
                    return;
                }
                RequestPage(Request);
                return;
            }
            // An empty result is reported as a message with a null list, never as an empty list.
            if (Request->List->empty())
                Request->OnDone(nullptr, DBBackupTexts::NoBackups);
            else
                Request->OnDone(std::move(Request->List), QString());
        },
        [alive, Request](const QString&, const QString& msg) {
            if (!alive.expired())
                Request->OnDone(nullptr, DBBackupTexts::ListError.arg(msg));
        });
}

void TDBBackupTransfer::StoreNewDBBackupDoc(const TCounts& Counts, TOnDocStored OnStored, TOnFailed OnFailed)
{
    // The constructor draws a fresh push id, so the document id is known before anything is
    // written.
    auto doc = std::make_shared<TDBBackupDoc>(fContext.LicPathElement, *fContext.Firestore);
    doc->UID = fContext.UID ? fContext.UID() : QString();
    doc->UserEMail = fContext.EMail ? fContext.EMail() : QString();
    doc->InstanceID = fContext.SystemID;
    doc->DBID = fContext.DBID;
    doc->SystemName = fContext.SystemName;
    doc->SystemInfo = fContext.SystemInfo;
    const QDateTime lastSynch = fContext.LastUTCSynch ? fContext.LastUTCSynch() : QDateTime();
    // Stored as a local TDateTime, or 0 when there is no valid synch time.
    doc->LastSynchTime = lastSynch.isValid() ? DateTimeToTDateTime(lastSynch.toLocalTime()) : 0;
    doc->NoJournal = Counts.NoJournal;
    doc->NoExpenses = Counts.NoExpenses;
    doc->NoCost = Counts.NoCost;
    doc->NoCostGroup = Counts.NoCostGroup;
    doc->NoPersonal = Counts.NoPersonal;
    doc->NoCat = Counts.NoCat;
    // The service dates the backup: a date of the maker's choosing would put
    // a backup on top of every restore list (the rules hold members to it).
    doc->Created = 0;
    // Created is set by a server-time transform inside the same create, so the stored date is the
    // server's and not this computer's.
    const QString docId = doc->DocId();
    IFirestoreWriteTransactionPtr write = fContext.Firestore->BeginWriteTransaction();
    auto dated = TFirestoreDocTransform::Create();
    dated->SetServerTime(QStringLiteral("Created"));
    write->CreateDoc(doc->SaveObjectToDocument({ omSupressSaveDefVal }), dated);
    std::weak_ptr<bool> alive = fAlive;
    // Each backup gets a fresh cancel flag; callbacks of an earlier backup keep their own flag, so
    // a later cancel does not reach them.
    fCancelled = std::make_shared<bool>(false);
    fUploadDocID.clear();
    // The deleter holds the Firestore handle and the licence by value, so it still works in a
    // callback that runs after this object is gone.
    auto deleteDoc = DocDeleter();
    fContext.Firestore->CommitWriteTransaction(
        write,
        [alive, cancelled = fCancelled, deleteDoc, OnStored, docId](IFirestoreCommitTransactionPtr) {
            // Cancelled before its document was stored: no archive follows,
            // so the document must not stay to be offered for a restore.
            if (*cancelled) {
                deleteDoc(docId);
                return;
            }
            // The new id is passed as both arguments of OnStored.
            if (!alive.expired() && OnStored)
                OnStored(docId, docId);
        },
        [alive, OnFailed](const QString& id, const QString& msg) {
            if (!alive.expired() && OnFailed)
                OnFailed(id, msg);
        });
}

void TDBBackupTransfer::UploadDBBackupFile(
    const QString& DocID, QIODevice* ZipStream, TOnUploaded OnUploaded, TOnFailed OnFailed)
{
    // Rewinds the stream, so a stream that was just written is uploaded from its start.
    ZipStream->seek(0);
    std::weak_ptr<bool> alive = fAlive;
    // Remembered so that CancelBackup knows which upload to stop; it is cleared when the upload
    // ends, whether it succeeded or failed.
    fUploadDocID = DocID;
    fContext.Storage->UploadFromStream(
        ZipStream, TDBBackupDoc::StorageObjectName(fContext.LicPathElement, DocID), DBBackupTexts::ContentType,
        [this, alive, OnUploaded](IStorageObjectPtr obj) {
            if (alive.expired())
                return;
            fUploadDocID.clear();
            if (OnUploaded)
                OnUploaded(obj->Size());
        },
        [this, alive, OnFailed](const QString& name, const QString& msg) {
            if (alive.expired())
                return;
            fUploadDocID.clear();
            if (OnFailed)
                OnFailed(name, msg);
        });
    // The size goes into the document at once; it does not wait for the
    // upload. A patch answered after a cancel would bring the document back:
    // it is removed again then.
    auto part = std::make_shared<TFirestoreDocument>(
        TDBBackupDoc::DBPath(fContext.LicPathElement, DocID), *fContext.Firestore);
    // The size is taken from the whole stream, before the upload has finished.
    part->AddOrUpdateField(QStringLiteral("storageSize"), TJSONHelpers::SetInt64Value(ZipStream->size()));
    // Runs on both success and failure of the patch, deleting the document if a cancel came in the
    // meantime.
    const auto afterPatch = [cancelled = fCancelled, deleteDoc = DocDeleter(), DocID] {
        if (*cancelled)
            deleteDoc(DocID);
    };
    fContext.Firestore->PatchDocument(
        part, { QStringLiteral("storageSize") }, [afterPatch](const QString&, IFirestoreDocumentPtr) { afterPatch(); },
        [afterPatch](const QString&, const QString&) { afterPatch(); });
}

// The flag is set first, so a store or a patch still in flight deletes its document when it is
// answered. A running upload is stopped only when the storage is a TFirebaseStorage; its document
// is deleted in either case.
void TDBBackupTransfer::CancelBackup()
{
    *fCancelled = true;
    if (fUploadDocID.isEmpty())
        return;
    if (auto storage = std::dynamic_pointer_cast<TFirebaseStorage>(fContext.Storage))
        storage->CancelUpload(TDBBackupDoc::StorageObjectName(fContext.LicPathElement, fUploadDocID));
    DeleteDBBackupDoc(fUploadDocID);
    fUploadDocID.clear();
}

std::function<void(const QString& DocID)> TDBBackupTransfer::DocDeleter() const
{
    return [firestore = fContext.Firestore, lic = fContext.LicPathElement](const QString& DocID) {
        // No callbacks are given, so the result of the delete, including a failure, is not
        // reported.
        firestore->Delete(TDBBackupDoc::DBPath(lic, DocID), nullptr, TOnFirebaseResp(), TOnRequestError());
    };
}

// Works in two stages: Get looks up the object, then OnFound receives a function that the caller
// invokes with its own stream to start the download itself.
void TDBBackupTransfer::DownloadDBBackupFile(const QString& DocID, TOnObjectFound OnFound, TOnFailed OnFailed)
{
    std::weak_ptr<bool> alive = fAlive;
    fContext.Storage->Get(
        TDBBackupDoc::StorageObjectName(fContext.LicPathElement, DocID),
        [alive, OnFound](IStorageObjectPtr obj) {
            if (alive.expired() || !OnFound)
                return;
            // The function holds the storage object, so the object stays valid after this callback
            // returns.
            OnFound([obj](QIODevice* stream, TOnDownloaded done, TOnFailed failed) {
                obj->DownloadToStream(
                    stream, [done](IStorageObjectPtr) { done(); },
                    TOnStorageError([failed](const QString& name, const QString& msg) { failed(name, msg); }));
            });
        },
        [alive, OnFailed](const QString& name, const QString& msg) {
            if (!alive.expired() && OnFailed)
                OnFailed(name, msg);
        });
}

// Deletes only the document; the stored archive is not touched here.
void TDBBackupTransfer::DeleteDBBackupDoc(const QString& DocID) { DocDeleter()(DocID); }

} // namespace hl
