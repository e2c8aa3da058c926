#pragma once
// What a benchmark against Google's emulators reads about the emulator
// itself: the CPU time of the process that listens on its port (the Java
// process behind the starter's script), from /proc.

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <unistd.h>

namespace hl::bench {

// The socket inode listening on 127.0.0.1:port (or any address), 0 if none.
inline QByteArray ListeningInode(quint16 port)
{
    const QByteArray local = QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const char* table : { "/proc/net/tcp", "/proc/net/tcp6" }) {
        QFile f(QString::fromLatin1(table));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        f.readLine(); // header
        while (!f.atEnd()) {
            const QList<QByteArray> cols = f.readLine().simplified().split(' ');
            // sl local_address rem_address st ... inode (column 10)
            if (cols.size() > 9 && cols.at(1).endsWith(':' + local) && cols.at(3) == "0A")
                return cols.at(9);
        }
    }
    return {};
}

// The process that holds the listening socket of the port; 0 if none is found.
inline qint64 ListeningProcess(quint16 port)
{
    const QByteArray inode = ListeningInode(port);
    if (inode.isEmpty())
        return 0;
    const QByteArray socket = "socket:[" + inode + ']';
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& pid : pids) {
        bool number = false;
        const qint64 id = pid.toLongLong(&number);
        if (!number)
            continue;
        QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
        for (const QString& fd : fds.entryList(QDir::System | QDir::NoDotAndDotDot))
            if (QFile::symLinkTarget(fds.filePath(fd)).endsWith(QString::fromLatin1(socket)))
                return id;
    }
    return 0;
}

// User plus system CPU time of the process in seconds; -1 when unreadable.
inline double ProcessCpuSeconds(qint64 pid)
{
    QFile f(QStringLiteral("/proc/%1/stat").arg(pid));
    if (pid <= 0 || !f.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray stat = f.readAll();
    // The command name may hold blanks: fields are counted after its ")".
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    // After the name: state is field 3, utime field 14, stime field 15.
    if (fields.size() < 13)
        return -1;
    const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
    return (fields.at(11).toDouble() + fields.at(12).toDouble()) / ticks;
}

} // namespace hl::bench
