// Real unattended rebuilds ("Reorg" and "MigrateHoralogV1") killed, or
// refused with an input/output error, at each system call that changes a
// file: whatever happens, Horalog.sdb is a sound database with the old or the
// complete new content, and the old content still exists.

#include "core/db.h"
#include "hlserviceprocess.h"
#include "servicefiles.h"
#include "v1tables.h"

#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QThread>

#include <memory>

namespace hl {
namespace {

    using namespace test;

    const QStringList kNameCalls = { QStringLiteral("rename"), QStringLiteral("renameat"), QStringLiteral("renameat2"),
        QStringLiteral("link"), QStringLiteral("linkat"), QStringLiteral("unlink"), QStringLiteral("unlinkat"),
        QStringLiteral("fsync"), QStringLiteral("fdatasync") };
    const QStringList kWriteCalls = { QStringLiteral("write"), QStringLiteral("pwrite64") };
    // Every renaming, linking, removing and syncing call is hit. Writes and
    // SQLite's data syncs (one per commit, dozens a run, each ending a moment
    // like its neighbours) are sampled: the test suite hits every 200th write and
    // every eighth data sync, scripts/sweep (HL_CRASH_SWEEP=full) every 50th
    // write and each data sync.
    bool FullSweep() { return qEnvironmentVariable("HL_CRASH_SWEEP") == QLatin1String("full"); }
    int WriteStride() { return FullSweep() ? 50 : 200; }
    int DataSyncStride() { return FullSweep() ? 1 : 8; }
    // As many runs at once as the machine has cores: more only make each slower.
    int Parallel() { return qBound(1, QThread::idealThreadCount(), 8); }
    // A killed or refused run ends in seconds; the ceiling only catches a hang.
    constexpr int kRunCeilingMs = 300000;

    class RebuildCrash : public HLServiceProcess {
    protected:
        // strace when installed and allowed to trace here (containers may forbid
        // ptrace); empty otherwise.
        static QString Strace()
        {
            static const QString strace = [] {
                const QString exe = QStandardPaths::findExecutable(QStringLiteral("strace"));
                QProcess probe;
                if (!exe.isEmpty())
                    probe.start(exe,
                        { QStringLiteral("-qq"), QStringLiteral("-o"), QProcess::nullDevice(),
                            QStringLiteral("true") });
                const bool works = !exe.isEmpty() && probe.waitForFinished(10000)
                    && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0;
                return works ? exe : QString();
            }();
            return strace;
        }
        static QString Sqlite3() { return QStandardPaths::findExecutable(QStringLiteral("sqlite3")); }

        // Runs the program under strace in several folders at once; each run
        // gets its own injection. Returns false when one did not end.
        bool RunAll(const QList<QStringList>& argsPerRun, const QStringList& injections)
        {
            bool allEnded = true;
            for (int first = 0; first < injections.size(); first += Parallel()) {
                std::vector<std::unique_ptr<QProcess>> running;
                for (int i = first; i < qMin(first + Parallel(), int(injections.size())); ++i) {
                    auto p = std::make_unique<QProcess>();
                    p->setProcessEnvironment(Environment());
                    p->setWorkingDirectory(root + QStringLiteral("work"));
                    p->setProcessChannelMode(QProcess::ForwardedOutputChannel);
                    p->setStandardErrorFile(QProcess::nullDevice());
                    QStringList args
                        = { QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), QProcess::nullDevice() };
                    for (const QString& inj : injections[i].split(u' ', Qt::SkipEmptyParts))
                        args << QStringLiteral("-e") << inj;
                    p->start(Strace(), args + QStringList { Program() } + argsPerRun[i]);
                    running.push_back(std::move(p));
                }
                for (auto& p : running)
                    if (!p->waitForFinished(kRunCeilingMs)) {
                        p->kill();
                        allEnded = false;
                    }
            }
            return allEnded;
        }

        // The undisturbed run's system calls: "name when" for each call to hit.
        QStringList CallsToHit(const QStringList& args)
        {
            const QString traceFile = root + QStringLiteral("trace.txt");
            QProcess p;
            p.setProcessEnvironment(Environment());
            p.setWorkingDirectory(root + QStringLiteral("work"));
            p.start(Strace(),
                QStringList { QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), traceFile,
                    QStringLiteral("-e"),
                    QStringLiteral("trace=") + (kNameCalls + kWriteCalls).join(u',') + QStringLiteral(",openat") }
                    + QStringList { Program() } + args);
            EXPECT_TRUE(p.waitForFinished(kRunCeilingMs));
            const QStringList lines = QString::fromUtf8(ReadFile(traceFile)).split(u'\n');
            QMap<QString, int> counts;
            QStringList hits;
            const QRegularExpression call(QStringLiteral("^\\d+ +(\\w+)\\("));
            for (const QString& line : lines) {
                const auto m = call.match(line);
                if (!m.hasMatch())
                    continue;
                const QString name = m.captured(1);
                const int n = ++counts[name];
                if (name == QLatin1String("fdatasync")) {
                    if (n % DataSyncStride() == 0 || n == 1)
                        hits << QStringLiteral("%1:when=%2").arg(name).arg(n);
                    continue;
                }
                if (kNameCalls.contains(name)
                    || (name == QLatin1String("openat") && line.contains(QLatin1String("O_CREAT")))
                    || (kWriteCalls.contains(name) && n % WriteStride() == 0))
                    hits << QStringLiteral("%1:when=%2").arg(name).arg(n);
            }
            return hits;
        }

        static QString Scalar(const QString& file, const QString& sql)
        {
            try {
                TDatabase db;
                db.open(file, TDatabase::OpenMode::ReadOnly);
                const auto v = db.scalar(sql);
                return v ? v->toString() : QString();
            } catch (const std::exception& e) {
                return QStringLiteral("<%1>").arg(QString::fromStdString(e.what()));
            }
        }

        static QString IntegrityCheck(const QString& file)
        {
            QProcess p;
            p.start(Sqlite3(), { QStringLiteral("-readonly"), file, QStringLiteral("PRAGMA integrity_check;") });
            p.waitForFinished(kRunCeilingMs);
            return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
        }

        // Every run: a sound live database, old or completely new, and the old
        // content kept under the live or a backup name.
        void CheckRuns(const QStringList& dirs, const QStringList& names, const QByteArray& oldBytes,
            const std::function<bool(const QString&)>& completeNew)
        {
            int newOnes = 0;
            for (int i = 0; i < dirs.size(); ++i) {
                SCOPED_TRACE(names[i].toStdString());
                const QString live = dirs[i] + QStringLiteral("Horalog.sdb");
                const QByteArray liveBytes = ReadFile(live);
                ASSERT_NE(liveBytes, QByteArray("<missing>"));
                EXPECT_EQ(IntegrityCheck(live), QStringLiteral("ok"));
                const bool isOld = liveBytes == oldBytes;
                const bool isNew = !isOld && completeNew(live);
                EXPECT_TRUE(isOld || isNew);
                newOnes += isNew ? 1 : 0;
                bool oldKept = isOld;
                for (const QString& b : QDir(dirs[i]).entryList({ QStringLiteral("Back_*_HL.sdb") }, QDir::Files))
                    oldKept = oldKept || ReadFile(dirs[i] + b) == oldBytes;
                EXPECT_TRUE(oldKept);
            }
            // Injections late in the run leave the job done.
            EXPECT_GT(newOnes, 0);
        }

        // The demo database made by the program itself; its bytes.
        QByteArray DemoDatabase(const QString& folder)
        {
            EXPECT_TRUE(Run({ QStringLiteral("InstallDemoHoralog"), folder }).Finished);
            QFile::remove(folder + QStringLiteral("Install.Log"));
            return ReadFile(folder + QStringLiteral("Horalog.sdb"));
        }

        // Copies of the demo database, one folder per run.
        QStringList Folders(const QString& prefix, int n, const QByteArray& demo)
        {
            QStringList dirs;
            for (int i = 0; i < n; ++i) {
                const QString dir = root + QStringLiteral("%1%2/").arg(prefix).arg(i);
                EXPECT_TRUE(QDir().mkpath(dir));
                WriteFile(dir + QStringLiteral("Horalog.sdb"), demo);
                dirs << dir;
            }
            return dirs;
        }

        void SweepInjections(const std::function<QStringList(const QString& dir)>& argsOf,
            const std::function<bool(const QString&)>& completeNew)
        {
            if (Strace().isEmpty() || Sqlite3().isEmpty())
                GTEST_SKIP() << "a working strace and sqlite3 are needed (scripts/setup installs them)";
            const QByteArray demo = DemoDatabase(root + QStringLiteral("demo/"));
            ASSERT_FALSE(demo.isEmpty());
            const QString dry = Folders(QStringLiteral("dry"), 1, demo).first();
            const QStringList hits = CallsToHit(argsOf(dry));
            ASSERT_TRUE(completeNew(dry + QStringLiteral("Horalog.sdb")));
            ASSERT_GE(hits.size(), 5);

            QStringList injections, names;
            for (const QString& hit : hits) {
                injections << QStringLiteral("inject=%1")
                                  .arg(hit)
                                  .replace(QStringLiteral(":when"), QStringLiteral(":signal=KILL:when"));
                names << QStringLiteral("kill at ") + hit;
                injections << QStringLiteral("inject=%1")
                                  .arg(hit)
                                  .replace(QStringLiteral(":when"), QStringLiteral(":error=EIO:when"));
                names << QStringLiteral("EIO at ") + hit;
            }
            const QStringList dirs = Folders(QStringLiteral("run"), injections.size(), demo);
            QList<QStringList> args;
            for (const QString& dir : dirs)
                args << argsOf(dir);
            ASSERT_TRUE(RunAll(args, injections));
            CheckRuns(dirs, names, demo, completeNew);
        }
    };

    TEST_F(RebuildCrash, ReorgKilledOrRefusedAtAnyFileChange)
    {
        SweepInjections(
            [](const QString& dir) {
                return QStringList { QStringLiteral("Reorg"), dir + QStringLiteral("Horalog.sdb") };
            },
            [](const QString& file) {
                return !Scalar(file, QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName='BeforeReorg.Version'"))
                            .isEmpty()
                    && Scalar(file, QStringLiteral("SELECT COUNT(*) FROM Journal")).toInt() > 0;
            });
    }

    TEST_F(RebuildCrash, MigrateV1KilledOrRefusedAtAnyFileChange)
    {
        const QString v1 = root + QStringLiteral("v1/");
        ASSERT_TRUE(QDir().mkpath(v1));
        WriteSmallV1Tables(v1);
        WriteFile(v1 + QStringLiteral("VERS.DB"), "[DB Param]\nVersion=12\n");
        SweepInjections(
            [&](const QString& dir) {
                return QStringList { QStringLiteral("MigrateHoralogV1"), dir, v1 };
            },
            [](const QString& file) {
                return Scalar(file, QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName='Tip.TipAuto'"))
                    == QLatin1String("-1")
                    && Scalar(file, QStringLiteral("SELECT COUNT(*) FROM Journal")) == QLatin1String("1");
            });
    }

} // namespace
} // namespace hl
