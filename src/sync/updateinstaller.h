#pragma once
// Whether a newer release of the desktop program exists: from the installer
// record of the cloud project when signed in, else from the manifest of the
// download web site. One checker exists at a time.

#include "cloud/storageapi.h"

#include <QFile>
#include <QString>

#include <functional>
#include <memory>

namespace hl {

namespace UpdateInstallerTexts {
    inline const QString InvalidFormat = QStringLiteral("Invalid version format in ");
    inline const QString DownloadStarted = QStringLiteral("Download of the new installer started in background");
    inline const QString FileNotFound = QStringLiteral("File not found: %1");
    inline const QString LaunchFailed = QStringLiteral("Installer could not be started: %1");
    inline const QString SavedAs = QStringLiteral("The new installer was saved as %1");
} // namespace UpdateInstallerTexts

// The download web site; tests give a loopback address.
inline const QString kDefaultDownloadSite = QStringLiteral("https://www.horalog.de");

class TUpdateInstaller {
public:
    using TOnVersionCheck = std::function<void(bool NewVersionAvailable, const QString& NewVersionNumber)>;

    static constexpr qint64 kOwnVersion = 2000002; // 2.0.2
    static constexpr int kOwnBuild = 2511;
    // A manifest is a few bytes; anything longer is not one.
    static constexpr qint64 kMaxManifestSize = 64 * 1024;
    // The largest installer an update archive may unpack to (the free space
    // of the download folder may set a lower bound).
    static constexpr qint64 kMaxInstallerSize = qint64(1) << 30;

    struct TVersionResult {
        bool Newer = false;
        QString Version; // "?" after a format error
        QString Error;
    };
    // Four parts "a.b.c.d"; a part that is not a number counts as 0.
    static TVersionResult CompareVersion(const QString& Text);

    // Null database: the web manifest at Site is read instead.
    TUpdateInstaller(
        IFirestoreDatabasePtr Database, TOnVersionCheck OnVersionCheck, QString Site = kDefaultDownloadSite);
    ~TUpdateInstaller();
    TUpdateInstaller(const TUpdateInstaller&) = delete;
    TUpdateInstaller& operator=(const TUpdateInstaller&) = delete;

    // Replaces the running checker and starts its check at once.
    static TUpdateInstaller* Create(
        IFirestoreDatabasePtr Database, TOnVersionCheck OnVersionCheck, QString Site = kDefaultDownloadSite);
    static TUpdateInstaller* Instance();
    // The download asked for: the running checker (a checker of the cloud
    // record only with its storage client), or a new one without a handler,
    // of the cloud record when Database and Storage are given (a signed-in
    // engine's), else of the web site, checks again and downloads a newer
    // release. The hooks are set before the answer can arrive.
    static TUpdateInstaller* DownloadNewVersion(const QString& Site,
        const std::function<void(TUpdateInstaller&)>& SetHooks, IFirestoreDatabasePtr Database = nullptr,
        IFirebaseStoragePtr Storage = nullptr);
    static void ReleaseInstance();

    void CheckVersion();
    QString Error() const { return fError; }
    QString ActiveVersion() const { return fActiveVersion; }
    QString StorePath() const { return fStorePath; }
    bool AutoDownload() const { return fAutoDownload; }
    void SetAutoDownload(bool On) { fAutoDownload = On; }

    // The answers of the two sources.
    void OnVersionDocument(const IFirestoreDocumentsPtr& Documents);
    void OnVersionManifest(const QByteArray& Body);
    void OnRequestError(const QString& RequestID, const QString& ErrMsg);

    // The cloud record's installer object comes from this storage client (the
    // project's default bucket); without one the web archive is fetched.
    void SetStorage(IFirebaseStoragePtr Storage) { fStorage = std::move(Storage); }

    // The download into the private folder: the cloud object under the last
    // path element of its name, or the web archive with its one entry
    // extracted there; the file is handed to Launch (true: started, and then
    // Terminate ends the program through its normal shut-down).
    void StartDownload();
    std::function<bool(const QString& FileName)> Launch;
    std::function<void()> Terminate;
    // Audit entries of the cloud trigger at error importance.
    std::function<void(const QString& Msg)> AuditError;
    // The folder of the downloads: the user's own, outliving the program.
    static QString DownloadFolder();
    // The entry's file in folder, or empty when its name would leave it.
    static QString SafeEntryPath(const QString& Folder, const QString& EntryName);
    QString InstallerFileName() const { return fInstallerFN; }
    void SetMaxInstallerSize(qint64 Bytes) { fMaxInstallerSize = Bytes; }

    // After every answer, handled or not.
    std::function<void()> OnCheckDone;

private:
    // The file of the download in the private folder, opened for writing.
    bool CreateDownloadFile(const QString& Name);
    void StartCloudDownload();
    void OnInstallerObject(const IStorageObjectPtr& Obj);
    void OnInstallerDownloaded(qint64 ExpectedSize);
    void OnInstallerZipDownloaded();
    void LaunchInstaller(const QString& FileName);
    void Audit(const QString& Msg);
    void Compare();
    void Done();

    IFirestoreDatabasePtr fDatabase;
    TOnVersionCheck fOnVersionCheck;
    QString fSite;
    QString fError;
    QString fActiveVersion;
    QString fStorePath;
    bool fAutoDownload = false;
    qint64 fMaxInstallerSize = kMaxInstallerSize;
    IFirebaseStoragePtr fStorage;
    QString fInstallerFN;
    std::shared_ptr<QFile> fFS;
    // Answers that arrive after this checker is gone are dropped.
    std::shared_ptr<bool> fAlive;
};

} // namespace hl
