#pragma once
// Whether a newer release of the desktop program exists: from the installer
// record of the cloud project when signed in, else from the manifest of the
// download web site. One checker exists at a time.

#include "cloud/interfaces.h"

#include <QString>

#include <functional>
#include <memory>

namespace hl {

namespace UpdateInstallerTexts {
    inline const QString InvalidFormat = QStringLiteral("Invalid version format in ");
    inline const QString DownloadStarted = QStringLiteral("Download of the new installer started in background");
    inline const QString FileNotFound = QStringLiteral("File not found: %1");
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

    struct TVersionResult {
        bool Newer = false;
        QString Version; // "?" after a format error
        QString Error;
    };
    // Four parts "a.b.c.d"; a part that is not a number counts as 0.
    static TVersionResult CompareVersion(const QString& Text);

    // Null database: the web manifest at Site is read instead.
    TUpdateInstaller(IFirestoreDatabasePtr Database, TOnVersionCheck OnVersionCheck,
                     QString Site = kDefaultDownloadSite);
    ~TUpdateInstaller();
    TUpdateInstaller(const TUpdateInstaller&) = delete;
    TUpdateInstaller& operator=(const TUpdateInstaller&) = delete;

    // Replaces the running checker and starts its check at once.
    static TUpdateInstaller* Create(IFirestoreDatabasePtr Database, TOnVersionCheck OnVersionCheck,
                                    QString Site = kDefaultDownloadSite);
    static TUpdateInstaller* Instance();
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

    // After every answer, handled or not.
    std::function<void()> OnCheckDone;
    // A newer release was found while the download was asked for.
    std::function<void()> OnDownloadWanted;

private:
    void Compare();
    void Done();

    IFirestoreDatabasePtr fDatabase;
    TOnVersionCheck fOnVersionCheck;
    QString fSite;
    QString fError;
    QString fActiveVersion;
    QString fStorePath;
    bool fAutoDownload = false;
    // Answers that arrive after this checker is gone are dropped.
    std::shared_ptr<bool> fAlive;
};

} // namespace hl
