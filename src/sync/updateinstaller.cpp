/*
 * Checks whether a newer release exists, and can fetch and start its installer. One process-wide
 * instance sits in a function-local holder: Create and DownloadNewVersion replace or reuse it, and
 * ReleaseInstance drops it. CheckVersion asks either the cloud database for the installer record
 * or the download site for a JSON manifest. Both answers flow into Compare, which either reports
 * through the version handler or, with auto-download on, starts the download. The download comes
 * from cloud storage, or from the site as a one-entry zip, into a private cache folder, and is
 * handed to the Launch hook; every path ends in Done, and answers that arrive after the instance
 * is gone are dropped through the weak alive flag.
 */
#include "sync/updateinstaller.h"

#include "cloud/firestoredatabase.h"
#include "cloud/firestoredocument.h"
#include "cloud/helpers.h"
#include "crypto/ziparchive.h"

#include <QBuffer>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>
#include <QStorageInfo>

#include <algorithm>

namespace hl {

namespace {

    // Holds the single instance. Resetting it destroys the checker together with its alive flag,
    // which silences every pending callback.
    std::unique_ptr<TUpdateInstaller>& Singleton()
    {
        static std::unique_ptr<TUpdateInstaller> instance;
        return instance;
    }

    // Keeps at most a given number of bytes and swallows the rest, so that a
    // huge answer neither fills the memory nor breaks off the download.
    class TCappedBuffer : public QBuffer {
    public:
        // Opens itself at once so the downloader can write without opening it; data() later
        // returns what was kept.
        explicit TCappedBuffer(qint64 cap)
            : fCap(cap)
        {
            open(QIODevice::ReadWrite);
        }

    protected:
        // Returns the full length even when bytes are dropped, so the writer sees success. With a
        // cap of 65536, a size of 65000 and a chunk of 1000, room is 536: 536 bytes are kept and
        // 1000 is returned, and past the cap every chunk is dropped whole.
        qint64 writeData(const char* data, qint64 len) override
        {
            const qint64 room = std::max<qint64>(0, fCap - size());
            if (room > 0)
                QBuffer::writeData(data, std::min(room, len));
            return len;
        }

    private:
        qint64 fCap;
    };

    // Both paths are appended to fSite, so a test site on loopback serves the manifest and the
    // archive under the same names.
    const QString kManifestPath = QStringLiteral("/Download/HoralogE.json");
    const QString kRecordCollection = QStringLiteral("installer");
    const QString kRecordID = QStringLiteral("activeEn");

    // The one installer record, by its full name.
    IStructuredQueryPtr RecordQuery(const IFirestoreDatabase& Database)
    {
        // For project P and database D this yields
        // projects/P/databases/D/documents/installer/activeEn; the filter compares each document's
        // __name__ with this reference, so at most one document can match.
        const QString name = QStringLiteral("projects/%1/databases/%2/documents/%3/%4")
                                 .arg(Database.GetProjectID(), Database.GetDatabaseID(), kRecordCollection, kRecordID);
        auto filter = std::make_shared<TQueryFilter>(QStringLiteral("__name__=") + name);
        TJsonNode field = TJsonNode::MakeObject();
        field.Add(QStringLiteral("fieldPath"), TJsonNode::MakeString(QStringLiteral("__name__")));
        TJsonNode value = TJsonNode::MakeObject();
        value.Add(QStringLiteral("referenceValue"), TJsonNode::MakeString(name));
        filter->AddPair(QStringLiteral("field"), field);
        filter->AddPair(QStringLiteral("op"), WhereOperatorText(woEqual));
        filter->AddPair(QStringLiteral("value"), value);
        auto query = TStructuredQuery::CreateForCollection(kRecordCollection, false);
        query->QueryForFieldFilter(filter);
        return query;
    }
    const QString kArchivePath = QStringLiteral("/Download/HoralogE.zip");

} // namespace

TUpdateInstaller::TVersionResult TUpdateInstaller::CompareVersion(const QString& Text)
{
    TVersionResult r;
    const QStringList parts = Text.split(QLatin1Char('.'));
    if (parts.size() != 4) {
        r.Version = QStringLiteral("?");
        r.Error = UpdateInstallerTexts::InvalidFormat + Text;
        return r;
    }
    // Surrounding spaces are trimmed away, and a part such as "x" or an empty one yields 0 rather
    // than an error.
    const auto part = [&parts](int i) {
        bool ok = false;
        const qint64 v = parts[i].trimmed().toLongLong(&ok);
        return ok ? v : 0;
    };
    const qint64 n = part(0) * 1000000 + part(1) * 1000 + part(2);
    r.Version = Text;
    r.Newer = n > kOwnVersion || part(3) > kOwnBuild;
    return r;
}

// fAlive is created here as the only strong owner of the flag; callbacks keep weak copies, so
// destroying this object is what makes pending answers drop.
TUpdateInstaller::TUpdateInstaller(IFirestoreDatabasePtr Database, TOnVersionCheck OnVersionCheck, QString Site)
    : fDatabase(std::move(Database))
    , fOnVersionCheck(std::move(OnVersionCheck))
    , fSite(std::move(Site))
    , fAlive(std::make_shared<bool>(true))
{
}

TUpdateInstaller::~TUpdateInstaller() = default;

// Builds a reporting-only checker with auto-download off and starts its query before returning, so
// the handler may fire as soon as the event loop runs.
TUpdateInstaller* TUpdateInstaller::Create(IFirestoreDatabasePtr Database, TOnVersionCheck OnVersionCheck, QString Site)
{
    auto& s = Singleton();
    s = std::make_unique<TUpdateInstaller>(std::move(Database), std::move(OnVersionCheck), std::move(Site));
    s->fAutoDownload = false;
    s->CheckVersion();
    return s.get();
}

TUpdateInstaller* TUpdateInstaller::Instance() { return Singleton().get(); }

TUpdateInstaller* TUpdateInstaller::DownloadNewVersion(const QString& Site,
    const std::function<void(TUpdateInstaller&)>& SetHooks, IFirestoreDatabasePtr Database, IFirebaseStoragePtr Storage)
{
    auto& s = Singleton();
    // A checker of the cloud record without a storage client cannot fetch
    // the installer object: a new one takes its place.
    if (!s || (s->fDatabase && !s->fStorage)) {
        // The cloud path needs both clients; with either missing, the new checker reads the web
        // manifest at Site and any given Database is dropped. A replacement gets a null version
        // handler, so only OnCheckDone reports its end.
        const bool cloud = Database && Storage;
        s = std::make_unique<TUpdateInstaller>(cloud ? std::move(Database) : nullptr, nullptr, Site);
        if (cloud)
            s->fStorage = std::move(Storage);
    }
    // Hooks go on before CheckVersion, because the answer may reach Launch, Terminate, AuditError
    // and OnCheckDone as soon as the event loop runs.
    if (SetHooks)
        SetHooks(*s);
    // Set on a kept checker as well as on a new one, so this check's newer answer starts the
    // download.
    s->fAutoDownload = true;
    s->CheckVersion();
    return s.get();
}

void TUpdateInstaller::ReleaseInstance() { Singleton().reset(); }

void TUpdateInstaller::CheckVersion()
{
    // Each callback below locks this weak flag before touching this; after ReleaseInstance or a
    // replacement the lock fails and the answer is ignored.
    std::weak_ptr<bool> alive = fAlive;
    if (fDatabase) {
        // Asked for as a query: a project without the record (every new one)
        // answers with no document, where a read of the document would fail
        // with "not found" and leave its trace in the log at every sign-in.
        fDatabase->RunQuery(
            RecordQuery(*fDatabase),
            [this, alive](const QString&, IFirestoreDocumentsPtr docs) {
                if (alive.lock())
                    OnVersionDocument(docs);
            },
            [this, alive](const QString& id, const QString& msg) {
                if (alive.lock())
                    OnRequestError(id, msg);
            });
        return;
    }
    // The buffer is captured by both callbacks, which keeps it alive until the downloader reports;
    // nothing else holds it once this method returns.
    auto buffer = std::make_shared<TCappedBuffer>(kMaxManifestSize);
    TFirebaseHelpers::SimpleDownload(
        fSite + kManifestPath, buffer.get(),
        [this, alive, buffer](const QString&) {
            if (alive.lock())
                OnVersionManifest(buffer->data());
        },
        [this, alive, buffer](const QString& url, const QString& msg) {
            if (alive.lock())
                OnRequestError(url, msg);
        });
}

void TUpdateInstaller::OnVersionDocument(const IFirestoreDocumentsPtr& Documents)
{
    // No record, or more than one, ends the check quietly: the version handler is not called and
    // fError is left as it was.
    if (!Documents || Documents->Count() != 1) {
        Done();
        return;
    }
    const IFirestoreDocumentPtr doc = Documents->Document(0);
    // Missing fields read as empty; an empty version then fails the four-part test and becomes
    // "?".
    fActiveVersion = doc->GetStringValueDef(QStringLiteral("version"), {});
    fStorePath = doc->GetStringValueDef(QStringLiteral("objName"), {});
    Compare();
}

void TUpdateInstaller::OnVersionManifest(const QByteArray& Body)
{
    // A proxy's page or a cut body is no manifest: a format error, not a crash.
    const QJsonDocument json = QJsonDocument::fromJson(Body);
    const QJsonValue version = json.isObject() ? json.object().value(QStringLiteral("version")) : QJsonValue();
    if (!version.isString()) {
        fError = UpdateInstallerTexts::InvalidFormat + QString::fromUtf8(Body);
        fActiveVersion = QStringLiteral("?");
        // A bad manifest is reported to the handler as not newer, with version "?", while an empty
        // cloud answer is not reported at all.
        if (fOnVersionCheck)
            fOnVersionCheck(false, fActiveVersion);
        Done();
        return;
    }
    fActiveVersion = version.toString();
    Compare();
}

void TUpdateInstaller::Compare()
{
    const TVersionResult r = CompareVersion(fActiveVersion);
    // After a format error the shown version becomes "?", while the raw text is kept in fError.
    fActiveVersion = r.Version;
    if (!r.Error.isEmpty())
        fError = r.Error;
    // Only a newer version with auto-download on skips the handler here; any other result is
    // reported and ends with Done.
    if (r.Newer && fAutoDownload) {
        // The download's end reports the check as done.
        StartDownload();
        return;
    }
    if (fOnVersionCheck)
        fOnVersionCheck(r.Newer, fActiveVersion);
    Done();
}

QString TUpdateInstaller::DownloadFolder()
{
    // The program ends as the installer is handed over, and the user may run
    // it later: the file lives in the user's own cache folder, never in one
    // that goes with the program or in the shared temporary folder.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    // Without a writable cache location there is no download, and callers treat the empty result
    // as failure.
    if (cache.isEmpty())
        return {};
    const QString folder = cache + QStringLiteral("/Horalog/Updates");
    // The folder is narrowed to its owner; failing to set that counts like failing to create it.
    if (!QDir().mkpath(folder)
        || !QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return {};
    return folder;
}

QString TUpdateInstaller::SafeEntryPath(const QString& Folder, const QString& EntryName)
{
    // A folder entry is no installer.
    if (EntryName.isEmpty() || EntryName.endsWith(QLatin1Char('/')) || QDir::isAbsolutePath(EntryName)
        || EntryName.startsWith(QLatin1Char('\\')))
        return {};
    // Backslashes are read as separators, so "a\..\b" is caught by the ".." test too, and
    // "bin\setup.exe" lands at bin/setup.exe under the folder.
    const QStringList parts = QString(EntryName).replace(QLatin1Char('\\'), QLatin1Char('/')).split(QLatin1Char('/'));
    if (parts.contains(QStringLiteral("..")))
        return {};
    const QString root = QDir::cleanPath(Folder);
    const QString path = QDir::cleanPath(root + QLatin1Char('/') + parts.join(QLatin1Char('/')));
    // The result must lie strictly below the folder. For the entry ".", cleanPath yields the
    // folder itself, which lacks the trailing separator and is refused.
    if (!path.startsWith(root + QLatin1Char('/')) || path.endsWith(QLatin1Char('/')))
        return {};
    return path;
}

bool TUpdateInstaller::CreateDownloadFile(const QString& Name)
{
    const QString folder = DownloadFolder();
    if (folder.isEmpty()) {
        fError = QStringLiteral("No folder for the download");
        return false;
    }
    // fInstallerFN is set before the open can fail, so it names the intended file even after an
    // error.
    fInstallerFN = folder + QLatin1Char('/') + Name;
    // Removing first lets the open below create a fresh file, which takes the owner-only mode from
    // its creation.
    QFile::remove(fInstallerFN);
    fFS = std::make_shared<QFile>(fInstallerFN);
    // Readable by this user alone from its first byte; a file that could not
    // be removed keeps its mode on opening and is narrowed as well.
    const QFile::Permissions ownerOnly = QFile::ReadOwner | QFile::WriteOwner;
    if (!fFS->open(QIODevice::WriteOnly, ownerOnly) || !fFS->setPermissions(ownerOnly)) {
        fError = fFS->errorString();
        fFS.reset();
        return false;
    }
    return true;
}

void TUpdateInstaller::StartDownload()
{
    // Cleared first, so a later CheckVersion on this object only reports unless auto-download is
    // turned on again.
    fAutoDownload = false;
    // Storage is used only together with the database; a web checker fetches the archive even when
    // a storage client was set.
    if (fDatabase && fStorage) {
        StartCloudDownload();
        return;
    }
    if (!CreateDownloadFile(QStringLiteral("HoralogE.zip"))) {
        Done();
        return;
    }
    std::weak_ptr<bool> alive = fAlive;
    // The handle is captured by both callbacks, so it stays open for the writer even if this
    // checker goes away; either way it is closed before the alive test.
    auto file = fFS;
    TFirebaseHelpers::SimpleDownload(
        fSite + kArchivePath, file.get(),
        [this, alive, file](const QString&) {
            file->close();
            if (alive.lock())
                OnInstallerZipDownloaded();
        },
        [this, alive, file](const QString& url, const QString& msg) {
            file->close();
            if (alive.lock())
                OnRequestError(url, msg);
        });
}

void TUpdateInstaller::StartCloudDownload()
{
    std::weak_ptr<bool> alive = fAlive;
    // fStorePath is the record's objName, which is empty when the record lacks it.
    fStorage->Get(
        fStorePath,
        [this, alive](IStorageObjectPtr obj) {
            if (alive.lock())
                OnInstallerObject(obj);
        },
        [this, alive](const QString& name, const QString& msg) {
            if (alive.lock())
                OnRequestError(name, msg);
        });
}

void TUpdateInstaller::OnInstallerObject(const IStorageObjectPtr& Obj)
{
    // Only the last element names the local file: the object's folders stay
    // in the cloud, and no name can reach out of the private folder.
    const QString name = fStorePath.section(QLatin1Char('/'), -1);
    if (!Obj || name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")
        || name.contains(QLatin1Char('\\'))) {
        Audit(UpdateInstallerTexts::FileNotFound.arg(fStorePath));
        Done();
        return;
    }
    if (!CreateDownloadFile(name)) {
        Done();
        return;
    }
    // The object's reported size is taken before the transfer and later compared with the bytes on
    // disk.
    const qint64 expected = Obj->Size();
    std::weak_ptr<bool> alive = fAlive;
    auto file = fFS;
    Obj->DownloadToStream(file.get(), TOnDownload([this, alive, file, expected](IStorageObjectPtr) {
        file->close();
        if (alive.lock())
            OnInstallerDownloaded(expected);
    }),
        TOnDownloadError([this, alive, file](IStorageObjectPtr, const QString& msg) {
            file->close();
            if (!alive.lock())
                return;
            // On failure the partial file is removed before the error is recorded, so no truncated
            // installer remains.
            fFS.reset();
            QFile::remove(fInstallerFN);
            OnRequestError(fStorePath, msg);
        }));
}

void TUpdateInstaller::OnInstallerDownloaded(qint64 ExpectedSize)
{
    fFS.reset();
    // A cut transfer is no installer: it counts only when it is complete.
    const QFileInfo info(fInstallerFN);
    // A size mismatch removes the file, and LaunchInstaller then audits FileNotFound. A missing
    // file skips the comparison and ends the same way.
    if (info.isFile() && info.size() != ExpectedSize) {
        QFile::remove(fInstallerFN);
        fError = QStringLiteral("Incomplete download of %1: %2 of %3 bytes")
                     .arg(info.fileName())
                     .arg(info.size())
                     .arg(ExpectedSize);
    }
    LaunchInstaller(fInstallerFN);
    Done();
}

void TUpdateInstaller::OnInstallerZipDownloaded()
{
    // Releases the writer's handle before the archive is opened for reading.
    fFS.reset();
    const QString archiveName = QFileInfo(fInstallerFN).fileName();
    QString target;
    try {
        QFile zip(fInstallerFN);
        if (!zip.open(QIODevice::ReadOnly))
            throw EZipError(zip.errorString());
        TZipReader reader(zip);
        // Only an archive with exactly one entry is unpacked. Zero or several entries leave target
        // empty and end as FileNotFound for the archive name.
        if (reader.Entries().size() == 1) {
            const QString entry = reader.Entries().first().Name;
            target = SafeEntryPath(QFileInfo(fInstallerFN).absolutePath(), entry);
            if (!target.isEmpty()) {
                QDir().mkpath(QFileInfo(target).absolutePath());
                QFile::remove(target);
                // Checks the entry's checksum and size while extracting, and
                // stops at what an installer may be: a small archive can
                // unpack to more than the disk holds.
                qint64 limit = fMaxInstallerSize;
                const QStorageInfo storage(QFileInfo(target).absolutePath());
                // The limit is the smaller of the configured maximum and the free space: with 1
                // GiB allowed and 300 MB free, extraction stops at 300 MB.
                if (storage.isValid() && storage.bytesAvailable() >= 0)
                    limit = std::min(limit, storage.bytesAvailable());
                reader.ExtractToFile(entry, target, limit);
            }
        }
    } catch (const EZipError& e) {
        // Any EZipError, including the one thrown when the archive cannot be opened, clears target
        // so nothing is launched.
        fError = e.message();
        target.clear();
    }
    if (target.isEmpty()) {
        Audit(UpdateInstallerTexts::FileNotFound.arg(archiveName));
        Done();
        return;
    }
    LaunchInstaller(target);
    Done();
}

void TUpdateInstaller::LaunchInstaller(const QString& FileName)
{
    if (!QFileInfo(FileName).isFile()) {
        Audit(UpdateInstallerTexts::FileNotFound.arg(FileName));
        return;
    }
    // An unset Launch hook counts as a failed start, and Terminate runs only after Launch returned
    // true.
    if (!Launch || !Launch(FileName)) {
        Audit(UpdateInstallerTexts::LaunchFailed.arg(FileName));
        return;
    }
    if (Terminate)
        Terminate();
}

void TUpdateInstaller::Audit(const QString& Msg)
{
    if (AuditError)
        AuditError(Msg);
}

void TUpdateInstaller::Done()
{
    // Each path of the check above ends here, so OnCheckDone marks its end whether it succeeded,
    // failed or found nothing.
    if (OnCheckDone)
        OnCheckDone();
}

void TUpdateInstaller::OnRequestError(const QString&, const QString& ErrMsg)
{
    // The request id is ignored; only the message is kept.
    fError = ErrMsg;
    Done();
}

} // namespace hl
