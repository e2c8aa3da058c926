#pragma once
// The built hlservice program, run as Horalog runs it: real processes on
// temporary folders, unattended, on Qt's offscreen platform, with its own
// configuration and data folders so the user's Horalog.ini is never touched.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

namespace hl::test {

struct TRun {
    bool Finished = false;
    int ExitCode = -1;
    QString StdErr;
};

class HLServiceProcess : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        root = fDir.path() + u'/';
        ASSERT_TRUE(QFileInfo(Program()).isExecutable()) << "hlservice is not built: " << Program().toStdString();
        for (const char* d : { "config", "data", "runtime", "work" })
            ASSERT_TRUE(QDir(root).mkpath(QString::fromUtf8(d)));
        QFile::setPermissions(
            root + QStringLiteral("runtime"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    static QString Program() { return QStringLiteral(HL_BIN_DIR "/hlservice"); }
    QString IniFile() const { return root + QStringLiteral("config/Horalog/Horalog.ini"); }

    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("HLSERVICE_UNATTENDED"), QStringLiteral("1"));
        env.insert(QStringLiteral("HLSERVICE_TICK_MS"), QStringLiteral("20"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("config"));
        env.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("data"));
        env.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("runtime"));
        return env;
    }

    // wrapper: a command that runs the program (its arguments first), e.g.
    // strace; empty: the program itself. errFile: standard error goes there
    // (a "Reorg" starts the swap as a process of its own that outlives the
    // run and still writes to it); empty: a pipe read at the end.
    TRun Run(const QStringList& args, const QStringList& wrapper = {}, const QString& errFile = {})
    {
        QProcess p;
        p.setProcessEnvironment(Environment());
        p.setWorkingDirectory(root + QStringLiteral("work"));
        if (!errFile.isEmpty()) {
            p.setStandardOutputFile(QProcess::nullDevice());
            p.setStandardErrorFile(errFile);
        }
        if (wrapper.isEmpty())
            p.start(Program(), args);
        else
            p.start(wrapper.first(), wrapper.mid(1) + QStringList { Program() } + args);
        TRun r;
        r.Finished = p.waitForFinished(180000);
        if (!r.Finished)
            p.kill();
        r.ExitCode = p.exitCode();
        if (errFile.isEmpty()) {
            r.StdErr = QString::fromLocal8Bit(p.readAllStandardError());
        } else {
            QFile err(errFile);
            if (err.open(QIODevice::ReadOnly))
                r.StdErr = QString::fromLocal8Bit(err.readAll());
        }
        return r;
    }

    // Every file below the temporary root with its bytes.
    QMap<QString, QByteArray> Snapshot() const
    {
        QMap<QString, QByteArray> files;
        QDir dir(root);
        const QStringList names = dir.entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
        std::function<void(const QString&)> walk = [&](const QString& path) {
            const QFileInfo info(path);
            if (info.isDir()) {
                files.insert(path + u'/', {});
                for (const QString& n : QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
                    walk(path + u'/' + n);
            } else {
                QFile f(path);
                f.open(QIODevice::ReadOnly);
                files.insert(path, f.readAll());
            }
        };
        for (const QString& n : names)
            if (n != QLatin1String("runtime"))
                walk(root + n);
        return files;
    }

    QTemporaryDir fDir;
    QString root;
};

} // namespace hl::test
