// The built hlservice program against a full disk, a read-only disk, a
// refused rename and a kill at every file-changing system call: the live
// name always holds the old database or the new one, never a half-built one,
// and the old content survives byte for byte.
#include "hlserviceprocess.h"
#include "servicefiles.h"

#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <sys/mount.h>

namespace hl {
namespace {

    using namespace test;

    class HLServiceFaults : public HLServiceProcess {
    protected:
        void TearDown() override
        {
            for (const QString& dir : fMounts)
                ::umount2(QFile::encodeName(dir).constData(), MNT_DETACH);
        }

        // A tmpfs of the given size on a new folder below the root; empty when
        // this machine does not allow mounting (not root, no tmpfs).
        QString SmallDisk(const char* name, qint64 bytes)
        {
            const QString dir = root + QString::fromUtf8(name);
            if (!QDir().mkpath(dir))
                return {};
            const QByteArray options = "size=" + QByteArray::number(bytes) + ",mode=0755";
            if (::mount("tmpfs", QFile::encodeName(dir).constData(), "tmpfs", MS_NOSUID | MS_NODEV, options.constData())
                != 0)
                return {};
            fMounts << dir;
            return dir + u'/';
        }

        static bool MakeReadOnly(const QString& dir)
        {
            return ::mount(nullptr, QFile::encodeName(dir).constData(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
        }

        // strace, when it is installed and may trace here (containers may
        // forbid ptrace); empty otherwise.
        static QString Strace()
        {
            static const QString strace = [] {
                const QString exe = QStandardPaths::findExecutable(QStringLiteral("strace"));
                if (exe.isEmpty())
                    return QString();
                QProcess probe;
                probe.start(exe,
                    { QStringLiteral("-qq"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                        QStringLiteral("true") });
                const bool works = probe.waitForFinished(10000) && probe.exitStatus() == QProcess::NormalExit
                    && probe.exitCode() == 0;
                return works ? exe : QString();
            }();
            return strace;
        }

        static QStringList Backups(const QString& dir)
        {
            return QDir(dir).entryList({ QStringLiteral("Back_*_HL.sdb") }, QDir::Files);
        }

        QStringList fMounts;
    };

#define HL_NEEDS_SMALL_DISK(dir)                                                                                       \
    if ((dir).isEmpty())                                                                                               \
    GTEST_SKIP() << "mounting a small tmpfs needs root; these fault tests do not run here"

    // Each case: where the database goes, what is wrong there, and the error the
    // user must see.
    TEST_F(HLServiceFaults, FailedCreationsLeaveTheOldDatabaseOrNoneAndShowTheCause)
    {
        struct TCase {
            const char* Name;
            qint64 DiskBytes; // a tmpfs of this size; 0: the ordinary disk
            qint64 FillerBytes; // a file beside the folder that fills the disk
            bool OldDatabase;
            const char* Folder; // below the disk
            bool ReadOnly; // the disk is made read-only after the old database
            bool RefuseRename; // the swap's rename fails (strace)
            QString Error; // %1: the database folder
        };
        const TCase cases[] = {
            { "full disk, old database", 176 * 1024, 0, true, "", false, false,
                QStringLiteral("The database could not be created: database or disk is full") },
            { "full disk, empty folder", 64 * 1024, 60 * 1024, false, "db/", false, false,
                QStringLiteral("The database could not be created: database or disk is full") },
            { "read-only folder", 256 * 1024, 0, true, "", true, false,
                QStringLiteral("Cannot write into the folder %1: Read-only file system") },
            { "missing folder on a read-only disk", 256 * 1024, 0, false, "new/", true, false,
                QStringLiteral("Cannot create the folder %1: Read-only file system") },
            // %T: the job's own temporary database.
            { "swap refused", 0, 0, true, "", false, true,
                QStringLiteral("Error during rename of %1%T to %1Horalog.sdb: Input/output error") },
        };
        int n = 0;
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            const QByteArray diskName = "disk" + QByteArray::number(++n);
            QString disk;
            if (c.DiskBytes > 0) {
                disk = SmallDisk(diskName.constData(), c.DiskBytes);
                HL_NEEDS_SMALL_DISK(disk);
            } else {
                disk = root + QString::fromLatin1(diskName) + u'/';
                ASSERT_TRUE(QDir().mkpath(disk));
            }
            QStringList wrapper;
            if (c.RefuseRename) {
                if (Strace().isEmpty())
                    GTEST_SKIP() << "a working strace is needed to refuse a rename (scripts/setup installs it)";
                wrapper = { Strace(), QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                    QStringLiteral("/dev/null"), QStringLiteral("-e"),
                    QStringLiteral("inject=rename:error=EIO:when=1") };
            }
            const QString folder = disk + QString::fromUtf8(c.Folder);
            const QString live = folder + QStringLiteral("Horalog.sdb");
            if (!c.ReadOnly) {
                ASSERT_TRUE(QDir().mkpath(folder));
            }
            if (c.FillerBytes > 0)
                WriteFile(disk + QStringLiteral("filler"), QByteArray(c.FillerBytes, 'x'));
            QByteArray old = "<missing>";
            if (c.OldDatabase)
                old = WriteDatabase(live, QStringLiteral("old"));
            if (c.ReadOnly) {
                ASSERT_TRUE(MakeReadOnly(disk));
            }

            const TRun r = Run({ QStringLiteral("InstallHoralog"), folder }, wrapper);
            ASSERT_TRUE(r.Finished);
            // A half-built database is removed; a complete one that could not
            // take the live name stays for the user.
            const QStringList temps = QDir(folder).entryList({ QStringLiteral("TempHL*") }, QDir::Files);
            EXPECT_EQ(temps.size(), c.RefuseRename ? 1 : 0) << temps.join(u' ').toStdString();
            QString error = c.Error.contains(u'%') ? c.Error.arg(folder) : c.Error;
            error.replace(QStringLiteral("%T"), temps.value(0));
            EXPECT_TRUE(r.StdErr.contains(QStringLiteral("[Error] ") + error)) << r.StdErr.toStdString();
            EXPECT_EQ(ReadFile(live), old);
            EXPECT_TRUE(Backups(folder).isEmpty()) << Backups(folder).join(u' ').toStdString();
            EXPECT_FALSE(QFile::exists(IniFile()));
            if (!c.ReadOnly && c.DiskBytes == 0) {
                EXPECT_TRUE(ReadFile(folder + QStringLiteral("Install.Log")).contains(error.toUtf8()));
            }
        }
    }

    // A real Rename killed at each system call that changes a name or makes one
    // durable: whatever moment the kill hits, Horalog.sdb holds the old or the
    // new database and the old one still exists under one of the two names.
    TEST_F(HLServiceFaults, RenameKilledAtAnyFileChangeKeepsBothContents)
    {
        const QString strace = Strace();
        if (strace.isEmpty())
            GTEST_SKIP()
                << "a working strace is needed to kill the program at a system call (scripts/setup installs it)";
        const QStringList calls
            = { QStringLiteral("rename"), QStringLiteral("link"), QStringLiteral("unlink"), QStringLiteral("fsync") };

        int run = 0;
        auto prepare = [&](QByteArray& oldBytes, QByteArray& newBytes) {
            const QString dir = root + QStringLiteral("run%1/").arg(++run);
            EXPECT_TRUE(QDir().mkpath(dir));
            oldBytes = WriteDatabase(dir + QStringLiteral("Horalog.sdb"), QStringLiteral("old"));
            newBytes = WriteDatabase(dir + QStringLiteral("TempHL.sdb"), QStringLiteral("new"));
            return dir;
        };
        QByteArray oldBytes, newBytes;

        // How often each call happens in an undisturbed run.
        const QString dir0 = prepare(oldBytes, newBytes);
        const QString traceFile = root + QStringLiteral("trace.txt");
        ASSERT_TRUE(Run({ QStringLiteral("Rename"), dir0 },
            { strace, QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"), traceFile,
                QStringLiteral("-e"), QStringLiteral("trace=") + calls.join(u',') })
                        .Finished);
        ASSERT_EQ(ReadFile(dir0 + QStringLiteral("Horalog.sdb")), newBytes);
        const QString trace = QString::fromUtf8(ReadFile(traceFile));

        struct TKill {
            QString Inject;
            QString Name;
        };
        QList<TKill> kills;
        for (const QString& call : calls) {
            const qsizetype count = trace.count(
                QRegularExpression(QStringLiteral("^\\d+ +%1\\(").arg(call), QRegularExpression::MultilineOption));
            for (qsizetype when = 1; when <= count; ++when)
                kills.append({ QStringLiteral("inject=%1:signal=KILL:when=%2").arg(call).arg(when),
                    QStringLiteral("%1 #%2").arg(call).arg(when) });
        }
        ASSERT_GE(kills.size(), 4) << trace.toStdString(); // at least link, rename and the folder syncs
        // The undo after a failed rename: killed while the backup name is removed.
        kills.append({ QStringLiteral("inject=rename:error=EIO:when=1"), QStringLiteral("undo") });

        for (const TKill& k : kills) {
            SCOPED_TRACE(k.Name.toStdString());
            const QString dir = prepare(oldBytes, newBytes);
            QStringList wrapper = { strace, QStringLiteral("-f"), QStringLiteral("-qq"), QStringLiteral("-o"),
                QStringLiteral("/dev/null"), QStringLiteral("-e"), k.Inject };
            if (k.Name == QLatin1String("undo"))
                wrapper << QStringLiteral("-e") << QStringLiteral("inject=unlink:signal=KILL:when=1");
            ASSERT_TRUE(Run({ QStringLiteral("Rename"), dir }, wrapper).Finished);
            const QByteArray live = ReadFile(dir + QStringLiteral("Horalog.sdb"));
            EXPECT_TRUE(live == oldBytes || live == newBytes) << "Horalog.sdb: " << live.left(16).toHex().toStdString();
            bool oldKept = live == oldBytes;
            for (const QString& b : Backups(dir))
                oldKept = oldKept || ReadFile(dir + b) == oldBytes;
            EXPECT_TRUE(oldKept);
            // The new content is not lost either: live or still waiting.
            EXPECT_TRUE(live == newBytes || ReadFile(dir + QStringLiteral("TempHL.sdb")) == newBytes);
        }
    }

    // A reorganisation on a full disk fails as a creation does: the first real
    // error shown and logged, no swap started, the exit code a failure, the live
    // database unchanged.
    TEST_F(HLServiceFaults, AReorganisationOnAFullDiskFailsWithTheCause)
    {
        const QString demoDir = root + QStringLiteral("demo/");
        ASSERT_TRUE(QDir().mkpath(demoDir));
        ASSERT_TRUE(Run({ QStringLiteral("InstallDemoHoralog"), demoDir }).Finished);
        const QByteArray demo = ReadFile(demoDir + QStringLiteral("Horalog.sdb"));
        ASSERT_GT(demo.size(), 16);
        const QString disk = SmallDisk("full", 200 * 1024);
        HL_NEEDS_SMALL_DISK(disk);
        const QString live = disk + QStringLiteral("Horalog.sdb");
        WriteFile(live, demo);
        WriteFile(disk + QStringLiteral("filler"), QByteArray(80 * 1024, 'x'));

        const TRun r = Run({ QStringLiteral("Reorg"), live });
        ASSERT_TRUE(r.Finished);
        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_TRUE(r.StdErr.contains(
            QStringLiteral("[Error] The database could not be reorganized: database or disk is full")))
            << r.StdErr.toStdString();
        EXPECT_FALSE(r.StdErr.contains(QStringLiteral("no such table"))) << r.StdErr.toStdString();
        EXPECT_EQ(ReadFile(live), demo);
        EXPECT_TRUE(Backups(disk).isEmpty());
        EXPECT_FALSE(QFile::exists(disk + QStringLiteral("Rename.Log")));
    }

} // namespace
} // namespace hl
