#pragma once
// What the tests of the annotation and generative AI clients share: their
// answers kept as files, and the lines the client writes to the log.

#include <QFile>
#include <QMutex>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

namespace hl::test {

inline QByteArray CloudData(const QString& name)
{
    QFile f(QStringLiteral(HL_TEST_DATA_DIR "/cloud/") + name);
    if (!f.open(QIODevice::ReadOnly))
        ADD_FAILURE() << "missing test data " << name.toStdString();
    return f.readAll();
}

// Captures what the client writes to the log while it lives.
class TLogLines {
public:
    TLogLines()
    {
        Lock().lock();
        Lines().clear();
        Lock().unlock();
        fOld = qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& msg) {
            QMutexLocker l(&Lock());
            Lines() << msg;
        });
    }
    ~TLogLines() { qInstallMessageHandler(fOld); }
    QStringList Get() const
    {
        QMutexLocker l(&Lock());
        return Lines();
    }

private:
    static QMutex& Lock()
    {
        static QMutex m;
        return m;
    }
    static QStringList& Lines()
    {
        static QStringList l;
        return l;
    }
    QtMessageHandler fOld;
};

} // namespace hl::test
