// Every job of the built hlservice program over a database that a crash left
// with its journal: a hot rollback journal (a writer killed half-way through
// a transaction) or a write-ahead log holding committed pages. SQLite resolves
// it into the old database before the file is replaced or copied: the old
// content survives whole, the new database is sound, and no journal is left
// beside a file it does not belong to.

#include "core/clock.h"
#include "core/db.h"
#include "hlserviceprocess.h"
#include "service/dbcreate.h"
#include "servicefiles.h"
#include "v1tables.h"

#include <QDir>
#include <QTest>

#include <sys/mount.h>

namespace hl {
namespace {

    using namespace test;

    enum class TJournal { Rollback, Wal };

    class CrashJournal : public HLServiceProcess {
    protected:
        void TearDown() override
        {
            for (const QString& dir : fMounts)
                ::umount2(QFile::encodeName(dir).constData(), MNT_DETACH);
        }

        static QString Mark(const QString& file, const QString& name = QStringLiteral("Mark"))
        {
            try {
                TDatabase db;
                db.open(file, TDatabase::OpenMode::ReadOnly);
                const auto v = db.scalar(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName=?"), { name });
                return v ? v->toString() : QStringLiteral("<none>");
            } catch (const std::exception& e) {
                return QStringLiteral("<%1>").arg(QString::fromUtf8(e.what()));
            }
        }

        static QString QuickCheck(const QString& file)
        {
            try {
                TDatabase db;
                db.open(file, TDatabase::OpenMode::ReadOnly);
                return db.scalar(QStringLiteral("PRAGMA quick_check"))->toString();
            } catch (const std::exception& e) {
                return QStringLiteral("<%1>").arg(QString::fromUtf8(e.what()));
            }
        }

        static QStringList Journals(const QString& dir)
        {
            return QDir(dir).entryList({ QStringLiteral("*-journal"), QStringLiteral("*-wal") }, QDir::Files);
        }

        // A demo database at live (folder must exist) as a crash left it: its
        // committed content has Mark = the returned value; a transaction that
        // never finished set Mark to "half" and wrote pages into the file (with
        // a rollback journal), or the last commit lives only in the log (WAL).
        QString CrashedDatabase(const QString& live, TJournal journal)
        {
            const QString source = root + QStringLiteral("source%1/Horalog.sdb").arg(++fSources);
            EXPECT_TRUE(QDir().mkpath(QFileInfo(source).path()));
            InstallDatabaseFile(source, true, TSystemClock::Instance());
            TDatabase db;
            db.open(source);
            db.exec(QStringLiteral("INSERT INTO Control(CtrlName, CtrlVal) VALUES('Mark', 'old')"));
            QString committed = QStringLiteral("old");
            if (journal == TJournal::Wal) {
                db.scalar(QStringLiteral("PRAGMA journal_mode=WAL"));
                db.scalar(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
                TTransaction tr(db);
                db.exec(QStringLiteral("UPDATE Control SET CtrlVal='in the log' WHERE CtrlName='Mark'"));
                for (int i = 0; i < 200; ++i)
                    db.exec(QStringLiteral("INSERT INTO AuditTrail VALUES(1, 1, 1, ?)"), { QString(2000, u'w') });
                tr.commit();
                committed = QStringLiteral("in the log");
            } else {
                // A small cache spills the transaction's pages into the file.
                db.execScript(QStringLiteral("PRAGMA cache_size=2; BEGIN;"
                                             "UPDATE Control SET CtrlVal='half' WHERE CtrlName='Mark';"));
                for (int i = 0; i < 200; ++i)
                    db.exec(QStringLiteral("INSERT INTO AuditTrail VALUES(1, 1, 1, ?)"), { QString(2000, u'h') });
                db.exec(QStringLiteral("UPDATE Journal SET Text='half'"));
            }
            // The files as they are at this moment: what a kill would leave.
            const QString suffix = journal == TJournal::Wal ? QStringLiteral("-wal") : QStringLiteral("-journal");
            QFile::remove(live);
            EXPECT_TRUE(QFile::copy(source, live));
            EXPECT_TRUE(QFile::copy(source + suffix, live + suffix));
            EXPECT_GT(QFileInfo(live + suffix).size(), 0);
            if (journal == TJournal::Rollback)
                db.execScript(QStringLiteral("ROLLBACK"));
            db.close();
            return committed;
        }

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

        // Standard error to a file: a "Reorg" starts the swap as a process that
        // outlives the run.
        TRun RunToFile(const QStringList& args)
        {
            return Run(args, {}, root + QStringLiteral("stderr%1.txt").arg(++fRuns));
        }

        int fSources = 0;
        int fRuns = 0;
        QStringList fMounts;
    };

    TEST_F(CrashJournal, EveryJobResolvesTheJournalIntoTheOldDatabaseFirst)
    {
        const QString v1 = root + QStringLiteral("v1/");
        ASSERT_TRUE(QDir().mkpath(v1));
        WriteSmallV1Tables(v1);
        WriteFile(v1 + QStringLiteral("VERS.DB"), "[DB Param]\nVersion=12\n");

        struct TJob {
            const char* Name;
            std::function<QStringList(const QString& dir)> Args;
            // The new live database is the job's: how to tell.
            std::function<bool(const QString& live, const QString& oldMark)> IsNew;
        };
        const QList<TJob> jobs = {
            { "InstallHoralog",
                [](const QString& dir) {
                    return QStringList { QStringLiteral("InstallHoralog"), dir };
                },
                [](const QString& live, const QString&) { return Mark(live) == QLatin1String("<none>"); } },
            { "InstallDemoHoralog",
                [](const QString& dir) {
                    return QStringList { QStringLiteral("InstallDemoHoralog"), dir };
                },
                [](const QString& live, const QString&) { return Mark(live) == QLatin1String("<none>"); } },
            { "MigrateHoralogV1",
                [&](const QString& dir) {
                    return QStringList { QStringLiteral("MigrateHoralogV1"), dir, v1 };
                },
                [](const QString& live, const QString&) {
                    return Mark(live, QStringLiteral("Tip.TipAuto")) == QLatin1String("-1");
                } },
            { "Rename",
                [](const QString& dir) {
                    WriteDatabase(dir + QStringLiteral("TempHL.sdb"), QStringLiteral("new"));
                    return QStringList { QStringLiteral("Rename"), dir };
                },
                [](const QString& live, const QString&) { return Mark(live) == QLatin1String("new"); } },
            // The copy reads the resolved content: the old mark lives on as the
            // generation kept back.
            { "Reorg",
                [](const QString& dir) {
                    return QStringList { QStringLiteral("Reorg"), dir + QStringLiteral("Horalog.sdb") };
                },
                [](const QString& live, const QString& oldMark) {
                    return Mark(live, QStringLiteral("BeforeReorg.Mark")) == oldMark;
                } },
        };
        for (const TJob& job : jobs) {
            for (TJournal journal : { TJournal::Rollback, TJournal::Wal }) {
                const QString name = QString::fromLatin1(job.Name)
                    + (journal == TJournal::Wal ? QStringLiteral(" over a WAL")
                                                : QStringLiteral(" over a hot journal"));
                SCOPED_TRACE(name.toStdString());
                const QString dir = root + name.simplified().replace(u' ', u'_') + u'/';
                ASSERT_TRUE(QDir().mkpath(dir));
                const QString live = dir + QStringLiteral("Horalog.sdb");
                const QString oldMark = CrashedDatabase(live, journal);
                const TRun r = RunToFile(job.Args(dir));
                ASSERT_TRUE(r.Finished);
                EXPECT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
                if (QString::fromLatin1(job.Name) == QLatin1String("Reorg")) {
                    // The swap runs in a process of its own, started at the end.
                    EXPECT_TRUE(
                        QTest::qWaitFor([&] { return QFile::exists(dir + QStringLiteral("Rename.Log")); }, 60000));
                    EXPECT_TRUE(
                        QTest::qWaitFor([&] { return !QFile::exists(dir + QStringLiteral("TempHL.sdb")); }, 30000));
                }
                EXPECT_EQ(Journals(dir), QStringList()) << "a journal stayed beside a database";
                EXPECT_EQ(QuickCheck(live), QStringLiteral("ok"));
                EXPECT_TRUE(job.IsNew(live, oldMark)) << r.StdErr.toStdString();
                const QStringList backups = QDir(dir).entryList({ QStringLiteral("Back_*_HL.sdb") }, QDir::Files);
                ASSERT_EQ(backups.size(), 1) << r.StdErr.toStdString();
                EXPECT_EQ(QuickCheck(dir + backups.first()), QStringLiteral("ok"));
                EXPECT_EQ(Mark(dir + backups.first()), oldMark);
            }
        }
    }

    // A journal whose temporary database is gone is no file of the next
    // job's: that job builds under a name of its own, so nothing is
    // replayed into its database and the other run's journal stays as it was.
    TEST_F(CrashJournal, AJournalLeftByAnotherTemporaryDatabaseIsLeftAlone)
    {
        for (const char* job : { "InstallHoralog", "Reorg" }) {
            SCOPED_TRACE(job);
            const QString dir = root + QString::fromLatin1(job) + u'/';
            ASSERT_TRUE(QDir().mkpath(dir));
            CrashedDatabase(dir + QStringLiteral("TempHL.sdb"), TJournal::Rollback);
            ASSERT_TRUE(QFile::remove(dir + QStringLiteral("TempHL.sdb")));
            const QByteArray journal = ReadFile(dir + QStringLiteral("TempHL.sdb-journal"));
            InstallDatabaseFile(dir + QStringLiteral("Horalog.sdb"), true, TSystemClock::Instance());
            const QStringList args = QString::fromLatin1(job) == QLatin1String("Reorg")
                ? QStringList { QStringLiteral("Reorg"), dir + QStringLiteral("Horalog.sdb") }
                : QStringList { QStringLiteral("InstallHoralog"), dir };
            const TRun r = RunToFile(args);
            ASSERT_TRUE(r.Finished);
            EXPECT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
            if (QString::fromLatin1(job) == QLatin1String("Reorg")) {
                EXPECT_TRUE(QTest::qWaitFor([&] { return QFile::exists(dir + QStringLiteral("Rename.Log")); }, 60000));
            }
            EXPECT_EQ(Journals(dir), QStringList { QStringLiteral("TempHL.sdb-journal") });
            EXPECT_EQ(ReadFile(dir + QStringLiteral("TempHL.sdb-journal")), journal);
            EXPECT_EQ(QuickCheck(dir + QStringLiteral("Horalog.sdb")), QStringLiteral("ok"));
            EXPECT_EQ(Mark(dir + QStringLiteral("Horalog.sdb"), QStringLiteral("Version")), QStringLiteral("2.0"));
        }
    }

    // Where SQLite cannot roll the journal back (a read-only disk), the job
    // stops and says why, instead of a bare "attempt to write a readonly
    // database" or a swap that takes the journal along.
    TEST_F(CrashJournal, AJournalThatCannotBeResolvedStopsTheJobWithItsCause)
    {
        const QString disk = SmallDisk("ro", 4 << 20);
        if (disk.isEmpty())
            GTEST_SKIP() << "mounting a small tmpfs needs root; this fault test does not run here";
        const QString live = disk + QStringLiteral("Horalog.sdb");
        CrashedDatabase(live, TJournal::Rollback);
        ASSERT_EQ(::mount(nullptr, QFile::encodeName(root + QStringLiteral("ro")).constData(), nullptr,
                      MS_REMOUNT | MS_RDONLY, nullptr),
            0);
        const TRun r = Run({ QStringLiteral("Reorg"), live });
        ASSERT_TRUE(r.Finished);
        EXPECT_EQ(r.ExitCode, 1);
        EXPECT_TRUE(r.StdErr.contains(
            QStringLiteral("[Error] The database %1 has a crash journal (%1-journal) that could not be rolled back: ")
                .arg(live)))
            << r.StdErr.toStdString();
    }

} // namespace
} // namespace hl
