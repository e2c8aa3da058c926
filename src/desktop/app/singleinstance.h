#pragma once
// One running instance per user: the first start holds a lock file and listens
// on a local socket beside it; a later start finds the lock held, asks the
// running instance to come to the front and ends.

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

namespace hl {

class TSingleInstance : public QObject {
    Q_OBJECT
public:
    // key names the lock and the socket; folder is where both live (empty: the
    // user's runtime folder, which makes the instance one per user).
    explicit TSingleInstance(
        QString key = QStringLiteral("Horalog2EXE"), QString folder = {}, QObject* parent = nullptr);
    ~TSingleInstance() override;

    // True: this is the first instance; it now listens for later starts.
    // False: another instance holds the lock; it has been asked to come to
    // the front, waiting at most waitMs for its answer (a running instance
    // that is still busy starting up may answer late or not at all).
    bool Claim(int waitMs = 5000);

    QString LockFileName() const;
    QString ServerName() const;

    // The folder used when none is given: the user's runtime folder, else
    // FallbackFolder in the temporary folder; empty when neither is safe,
    // and then a Claim lets every start run.
    static QString DefaultFolder();
    // "horalog-<uid>" in tempFolder, created private to the user. Everyone
    // may create names in the shared temporary folder, so the folder is
    // taken only when it is a real folder (no symlink) of this user with
    // mode 0700; else empty.
    static QString FallbackFolder(const QString& tempFolder);

Q_SIGNALS:
    // A later start asked this instance to come to the front.
    void ActivationRequested();

private:
    void Listen();
    void OnNewConnection();
    static bool AskRunningInstance(const QString& serverName, int waitMs);

    QString fKey;
    QString fFolder;
    std::unique_ptr<QLockFile> fLock;
    QLocalServer* fServer = nullptr;
};

} // namespace hl
