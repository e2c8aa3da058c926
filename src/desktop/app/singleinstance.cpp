#include "desktop/app/singleinstance.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QThread>

#include <sys/stat.h>
#include <unistd.h>

namespace hl {

namespace {
    const QByteArray kActivate = QByteArrayLiteral("activate");
    const QByteArray kAnswer = QByteArrayLiteral("ok");

    int Remaining(const QElapsedTimer& timer, int waitMs)
    {
        return static_cast<int>(qMax<qint64>(0, waitMs - timer.elapsed()));
    }
} // namespace

TSingleInstance::TSingleInstance(QString key, QString folder, QObject* parent)
    : QObject(parent)
    , fKey(std::move(key))
    , fFolder(folder.isEmpty() ? DefaultFolder() : std::move(folder))
{
}

TSingleInstance::~TSingleInstance()
{
    if (fServer)
        fServer->close();
}

QString TSingleInstance::DefaultFolder()
{
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    return folder.isEmpty() ? FallbackFolder(QDir::tempPath()) : folder;
}

QString TSingleInstance::FallbackFolder(const QString& tempFolder)
{
    const QString folder = tempFolder + QStringLiteral("/horalog-%1").arg(::getuid());
    const QByteArray path = QFile::encodeName(folder);
    ::mkdir(path.constData(), 0700); // an existing one is judged below like a new one
    struct stat st { };
    if (::lstat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid()
        || (st.st_mode & 07777) != 0700) {
        qWarning(
            "Single instance: %s is not a private folder of this user; starts are not kept to one", qPrintable(folder));
        return {};
    }
    return folder;
}

QString TSingleInstance::LockFileName() const { return QDir(fFolder).filePath(fKey + QStringLiteral(".lock")); }

QString TSingleInstance::ServerName() const
{
    // A name with a path makes the socket live in that folder, which keeps it
    // per user instead of in the shared temporary folder.
    return QDir(fFolder).filePath(fKey + QStringLiteral(".socket"));
}

bool TSingleInstance::Claim(int waitMs)
{
    if (fFolder.isEmpty())
        return true; // no safe place for the lock; warned about already
    QDir().mkpath(fFolder);
    fLock = std::make_unique<QLockFile>(LockFileName());
    // The lock counts as held as long as its process lives, however long that is;
    // the lock of a process that died is taken over.
    fLock->setStaleLockTime(0);
    if (fLock->tryLock(0)) {
        Listen();
        return true;
    }
    if (fLock->error() != QLockFile::LockFailedError) {
        // A folder that cannot hold the lock must not keep the program from starting.
        qWarning("Single instance: cannot create the lock file %s", qPrintable(LockFileName()));
        fLock.reset();
        return true;
    }
    fLock.reset();
    if (!AskRunningInstance(ServerName(), waitMs))
        qWarning("Single instance: the running instance did not answer");
    return false;
}

void TSingleInstance::Listen()
{
    fServer = new QLocalServer(this);
    fServer->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file still there was left by a run that died.
    QLocalServer::removeServer(ServerName());
    if (!fServer->listen(ServerName())) {
        qWarning(
            "Single instance: cannot listen on %s: %s", qPrintable(ServerName()), qPrintable(fServer->errorString()));
        return;
    }
    connect(fServer, &QLocalServer::newConnection, this, &TSingleInstance::OnNewConnection);
}

void TSingleInstance::OnNewConnection()
{
    while (QLocalSocket* socket = fServer->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        auto readRequest = [this, socket] {
            if (!socket->canReadLine())
                return;
            const QByteArray request = socket->readLine().trimmed();
            if (request == kActivate) {
                socket->write(kAnswer + '\n');
                socket->flush();
                Q_EMIT ActivationRequested();
            }
            socket->disconnectFromServer();
        };
        connect(socket, &QLocalSocket::readyRead, this, readRequest);
        readRequest();
    }
}

bool TSingleInstance::AskRunningInstance(const QString& serverName, int waitMs)
{
    QElapsedTimer timer;
    timer.start();
    QLocalSocket socket;
    // The running instance may hold the lock but not listen yet (it is just
    // starting), so the connection is tried again until the time is up.
    for (;;) {
        socket.connectToServer(serverName);
        if (socket.waitForConnected(Remaining(timer, waitMs)))
            break;
        socket.abort();
        if (Remaining(timer, waitMs) == 0)
            return false;
        QThread::msleep(50);
    }
    socket.write(kActivate + '\n');
    socket.waitForBytesWritten(Remaining(timer, waitMs));
    while (!socket.canReadLine() && Remaining(timer, waitMs) > 0 && socket.waitForReadyRead(Remaining(timer, waitMs))) {
    }
    return socket.canReadLine() && socket.readLine().trimmed() == kAnswer;
}

} // namespace hl
