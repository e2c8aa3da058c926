// Every job of the built hlservice program against the files it must not
// touch: a database it does not know (a newer version, a missing table, a
// version that is no number) is refused as the program's start refuses it,
// with the cause, a failed exit and every file as it was; and a backup that
// exists already, as a run repeated within the same second finds it, is never
// replaced or deleted.

#include "core/db.h"
#include "hlserviceprocess.h"
#include "platform/backupname.h"
#include "servicefiles.h"
#include "v1tables.h"

#include <QDir>
#include <QTest>

#include <functional>

#include <sys/stat.h>

namespace hl {
namespace {

    using namespace test;

    class JobFiles : public HLServiceProcess {
    protected:
        static QString Mark(const QString& file)
        {
            try {
                TDatabase db;
                db.open(file, TDatabase::OpenMode::ReadOnly);
                const auto v = db.scalar(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName='Mark'"));
                return v ? v->toString() : QStringLiteral("<none>");
            } catch (const std::exception& e) {
                return QStringLiteral("<%1>").arg(QString::fromUtf8(e.what()));
            }
        }

        // Every file of the folder with its bytes, but the jobs' logs.
        static QMap<QString, QByteArray> Files(const QString& dir)
        {
            QMap<QString, QByteArray> files;
            for (const QString& name : QDir(dir).entryList(QDir::Files))
                if (!name.endsWith(QLatin1String(".Log")))
                    files.insert(name, ReadFile(dir + name));
            return files;
        }

        // Standard error to a file: a "Reorg" starts the swap as a process of
        // its own that writes there too.
        TRun RunToFile(const QStringList& args)
        {
            return Run(args, {}, root + QStringLiteral("stderr%1.txt").arg(++fRuns));
        }

        int fRuns = 0;
    };

    TEST_F(JobFiles, ADatabaseThisProgramDoesNotKnowIsRefusedByEveryJobAndLeftAsItWas)
    {
        const QString noVersion
            = QStringLiteral("The database %1 has the version \"%2\", which is no version of a Horalog database");
        struct TRefusal {
            const char* Name;
            QString Version;
            const char* Change; // applied to the database after it is written
            QString Error; // %1: the refused file, %2: its version
        };
        const QList<TRefusal> refusals = {
            { "a newer version with a table unknown here", QStringLiteral("9.0"),
                "CREATE TABLE Future(Id INTEGER, Plan TEXT); INSERT INTO Future VALUES(1, 'kept')",
                QStringLiteral("The database %1 has version 9.0, newer than version 2.0 that this program knows. "
                               "Please install the newer Horalog") },
            { "a missing table", QStringLiteral("2.0"), "DROP TABLE Expense",
                QStringLiteral("The database %1 is incomplete: the table Expense is missing") },
            { "an infinite version", QStringLiteral("inf"), nullptr, noVersion },
            { "a version past any number", QStringLiteral("1e308"), nullptr, noVersion },
            // Texts this program never writes: never taken for an older
            // version, which the job would write down to 2.0, losing a
            // table it does not know.
            { "a pre-release", QStringLiteral("3.0-beta"), "CREATE TABLE Future(Id INTEGER)", noVersion },
            { "three parts", QStringLiteral("9.0.1"), nullptr, noVersion },
            { "a comma", QStringLiteral("9,0"), nullptr, noVersion },
            { "hexadecimal", QStringLiteral("0x9"), nullptr, noVersion },
            { "an empty text", QString(), nullptr, noVersion },
            { "more digits than written", QStringLiteral("2.0009"), nullptr, noVersion },
            { "no text", QStringLiteral("x"), "UPDATE Control SET CtrlVal=NULL WHERE CtrlName='Version'",
                QStringLiteral(
                    "The database %1 has an empty version entry (NULL), which is no version of a Horalog database") },
            { "no version row", QStringLiteral("x"), "DELETE FROM Control WHERE CtrlName='Version'",
                QStringLiteral("%1 is not a Horalog database: it has no version entry") },
            // The version as it is, not cut to one decimal.
            { "a version just below nine", QStringLiteral("8.99999"), nullptr,
                QStringLiteral("The database %1 has version 8.99999, newer than version 2.0 that this program knows. "
                               "Please install the newer Horalog") },
            // A newer database in write-ahead mode keeps its mode and its log.
            { "a newer version in write-ahead mode", QStringLiteral("9.0"),
                "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; INSERT INTO Control(CtrlName, CtrlVal) "
                "VALUES('Logged', 'only in the log')",
                QStringLiteral("The database %1 has version 9.0, newer than version 2.0 that this program knows. "
                               "Please install the newer Horalog") },
        };
        struct TJob {
            const char* Name;
            // The refused file is the live database, or the new one of a swap.
            bool RefusesTheNewFile;
        };
        const QList<TJob> jobs = { { "Reorg", false }, { "Migrate", false }, { "Rename", true } };
        for (const TJob& job : jobs) {
            for (const TRefusal& refusal : refusals) {
                const std::string name = std::string(job.Name) + " of " + refusal.Name;
                SCOPED_TRACE(name);
                const QString dir
                    = root + QString::fromStdString(name).simplified().replace(u' ', u'_') + QStringLiteral("/");
                ASSERT_TRUE(QDir().mkpath(dir));
                const QString live = dir + QStringLiteral("Horalog.sdb");
                const QString refused = job.RefusesTheNewFile ? dir + QStringLiteral("TempHL.sdb") : live;
                if (job.RefusesTheNewFile)
                    WriteDatabase(live, QStringLiteral("live"));
                WriteDatabase(refused, QStringLiteral("refused"), true, refusal.Version);
                TDatabase changed;
                if (refusal.Change) {
                    changed.open(refused);
                    changed.execScript(QString::fromLatin1(refusal.Change));
                }
                // A write-ahead log stays as a crash leaves it: the copy is
                // what the job finds.
                if (QFile::exists(refused + QStringLiteral("-wal"))) {
                    const QString crashed = dir + QStringLiteral("crashed/");
                    ASSERT_TRUE(QDir().mkpath(crashed));
                    for (const char* suffix : { "", "-wal" })
                        ASSERT_TRUE(QFile::copy(
                            refused + QLatin1String(suffix), crashed + QStringLiteral("copy") + QLatin1String(suffix)));
                    changed.close();
                    for (const char* suffix : { "", "-wal" }) {
                        QFile::remove(refused + QLatin1String(suffix));
                        ASSERT_TRUE(QFile::rename(
                            crashed + QStringLiteral("copy") + QLatin1String(suffix), refused + QLatin1String(suffix)));
                    }
                    ASSERT_TRUE(QDir(crashed).removeRecursively());
                    ASSERT_GT(QFileInfo(refused + QStringLiteral("-wal")).size(), 0);
                }
                changed.close();
                const auto before = Files(dir);

                const QStringList args = job.RefusesTheNewFile ? QStringList { QStringLiteral("Rename"), dir }
                                                               : QStringList { QString::fromLatin1(job.Name), live };
                const TRun r = RunToFile(args);
                ASSERT_TRUE(r.Finished);
                EXPECT_EQ(r.ExitCode, 1) << r.StdErr.toStdString();
                EXPECT_TRUE(r.StdErr.contains(QStringLiteral("[Error] ") + refusal.Error.arg(refused, refusal.Version)))
                    << r.StdErr.toStdString();
                // No swap was started: nothing moved, nothing new beside the files.
                EXPECT_FALSE(QFile::exists(dir + QStringLiteral("Rename.Log")) && !job.RefusesTheNewFile);
                EXPECT_EQ(Files(dir), before);
            }
        }
    }

    // A job repeated within the same second finds the backup of the run before
    // under the name it would give its own: it takes the next free second and
    // leaves every existing file alone. The taken names here cover the next
    // two minutes, so the job meets them whatever second it starts in.
    TEST_F(JobFiles, ARerunInTheSameSecondKeepsEveryExistingBackup)
    {
        const QString v1 = root + QStringLiteral("v1/");
        ASSERT_TRUE(QDir().mkpath(v1));
        WriteSmallV1Tables(v1);
        WriteFile(v1 + QStringLiteral("VERS.DB"), "[DB Param]\nVersion=12\n");

        struct TJob {
            const char* Name;
            std::function<QStringList(const QString& dir)> Arrange; // the arguments
            bool SwapInOwnProcess;
        };
        const QList<TJob> jobs = {
            { "InstallHoralog",
                [](const QString& dir) {
                    return QStringList { QStringLiteral("InstallHoralog"), dir };
                },
                false },
            { "InstallDemoHoralog",
                [](const QString& dir) {
                    return QStringList { QStringLiteral("InstallDemoHoralog"), dir };
                },
                false },
            { "MigrateHoralogV1",
                [&](const QString& dir) {
                    return QStringList { QStringLiteral("MigrateHoralogV1"), dir, v1 };
                },
                false },
            { "Rename",
                [](const QString& dir) {
                    WriteDatabase(dir + QStringLiteral("TempHL.sdb"), QStringLiteral("new"));
                    return QStringList { QStringLiteral("Rename"), dir };
                },
                false },
            // The reorganisation hands its backup name to the swap: a taken one
            // moves on there too.
            { "Rename with a taken name",
                [](const QString& dir) {
                    WriteDatabase(dir + QStringLiteral("TempHL.sdb"), QStringLiteral("new"));
                    return QStringList { QStringLiteral("Rename"), dir,
                        BackupFileNameAt(QDateTime::currentDateTime().addSecs(5)) };
                },
                false },
            { "Reorg",
                [](const QString& dir) {
                    return QStringList { QStringLiteral("Reorg"), dir + QStringLiteral("Horalog.sdb") };
                },
                true },
            { "Migrate",
                [](const QString& dir) {
                    TDatabase db;
                    db.open(dir + QStringLiteral("Horalog.sdb"));
                    db.exec(QStringLiteral("UPDATE Control SET CtrlVal='1.9' WHERE CtrlName='Version'"));
                    return QStringList { QStringLiteral("Migrate"), dir + QStringLiteral("Horalog.sdb") };
                },
                true },
        };
        for (const TJob& job : jobs) {
            SCOPED_TRACE(job.Name);
            const QString dir = root + QString::fromLatin1(job.Name).replace(u' ', u'_') + u'/';
            ASSERT_TRUE(QDir().mkpath(dir));
            WriteDatabase(dir + QStringLiteral("Horalog.sdb"), QStringLiteral("old"));
            const QStringList args = job.Arrange(dir);
            const QByteArray old = ReadFile(dir + QStringLiteral("Horalog.sdb"));
            QMap<QString, QByteArray> taken;
            const QDateTime now = QDateTime::currentDateTime();
            for (int s = -1; s <= 120; ++s) {
                const QString name = BackupFileNameAt(now.addSecs(s));
                taken.insert(name, "backup of an earlier run " + name.toUtf8());
                WriteFile(dir + name, taken.value(name));
            }

            const TRun r = RunToFile(args);
            ASSERT_TRUE(r.Finished);
            EXPECT_EQ(r.ExitCode, 0) << r.StdErr.toStdString();
            if (job.SwapInOwnProcess) {
                EXPECT_EQ(QDir(dir).entryList({ QStringLiteral("TempHL*") }), QStringList()) << "the swap has not run";
            }
            QStringList made;
            for (const QString& name : QDir(dir).entryList({ QStringLiteral("Back_*_HL.sdb") }, QDir::Files)) {
                if (taken.contains(name))
                    EXPECT_EQ(ReadFile(dir + name), taken.value(name)) << name.toStdString();
                else
                    made << name;
            }
            for (auto it = taken.cbegin(); it != taken.cend(); ++it)
                EXPECT_TRUE(QFile::exists(dir + it.key())) << it.key().toStdString() << " is gone";
            ASSERT_EQ(made.size(), 1) << made.join(u' ').toStdString() << "\n" << r.StdErr.toStdString();
            EXPECT_EQ(ReadFile(dir + made.first()), old);
            EXPECT_NE(Mark(dir + QStringLiteral("Horalog.sdb")), QStringLiteral("old"));
            // The log names the backup that exists.
            const QString logs = QString::fromUtf8(ReadFile(dir + QStringLiteral("Reorg.Log"))
                + ReadFile(dir + QStringLiteral("Migrate.Log")) + ReadFile(dir + QStringLiteral("Rename.Log"))
                + ReadFile(dir + QStringLiteral("Install.Log")) + ReadFile(dir + QStringLiteral("MigrateV1_12.Log")));
            EXPECT_TRUE(logs.contains(QStringLiteral(" -> %1%2").arg(dir, made.first()))) << logs.toStdString();
            if (job.SwapInOwnProcess) {
                // The announcement of the rebuild and the swap name the same file.
                const QString rebuildLog = QString::fromUtf8(
                    ReadFile(dir + QStringLiteral("Reorg.Log")) + ReadFile(dir + QStringLiteral("Migrate.Log")));
                EXPECT_TRUE(rebuildLog.contains(QStringLiteral("  %1Horalog.sdb -> %1%2").arg(dir, made.first())))
                    << rebuildLog.toStdString();
            }
        }
    }

    // A file that is no database is told so in words, without SQL, by every
    // job; a pipe or a folder under the database's name is refused before
    // anything opens it (a pipe would keep the job waiting for good), and a
    // creation leaves no temporary file behind.
    TEST_F(JobFiles, AFileThatIsNoDatabaseIsRefusedInWords)
    {
        struct TFile {
            const char* Name;
            std::function<void(const QString& file)> Make;
            QString Reason;
        };
        const QList<TFile> files = {
            { "empty", [](const QString& f) { WriteFile(f, {}); }, QStringLiteral("the file is empty") },
            { "text", [](const QString& f) { WriteFile(f, "Journal;Persons\n"); },
                QStringLiteral("it is no database file at all") },
            { "random bytes", [](const QString& f) { WriteFile(f, QByteArray(5000, '\x17')); },
                QStringLiteral("it is no database file at all") },
            { "truncated", [](const QString& f) { WriteFile(f, WriteDatabase(f, QStringLiteral("x")).left(4096 * 3)); },
                QStringLiteral("it is damaged (database disk image is malformed)") },
            { "pipe", [](const QString& f) { ASSERT_EQ(::mkfifo(QFile::encodeName(f).constData(), 0600), 0); },
                QStringLiteral("it is a named pipe") },
            { "folder", [](const QString& f) { ASSERT_TRUE(QDir().mkpath(f)); }, QStringLiteral("it is a folder") },
        };
        struct TJob {
            const char* Name;
            bool RefusesTheNewFile;
        };
        const QList<TJob> jobs
            = { { "Reorg", false }, { "Migrate", false }, { "Rename", true }, { "InstallHoralog", false } };
        for (const TJob& job : jobs) {
            for (const TFile& file : files) {
                const bool install = QLatin1String(job.Name) == QLatin1String("InstallHoralog");
                // A creation replaces whatever file it finds, but no folder or pipe.
                if (install && QLatin1String(file.Name) != QLatin1String("pipe")
                    && QLatin1String(file.Name) != QLatin1String("folder"))
                    continue;
                const std::string name = std::string(job.Name) + " of " + file.Name;
                SCOPED_TRACE(name);
                const QString dir = root + QString::fromStdString(name).replace(u' ', u'_') + QStringLiteral("/");
                ASSERT_TRUE(QDir().mkpath(dir));
                const QString live = dir + QStringLiteral("Horalog.sdb");
                const QString refused = job.RefusesTheNewFile ? dir + QStringLiteral("TempHL.sdb") : live;
                if (job.RefusesTheNewFile)
                    WriteDatabase(live, QStringLiteral("live"));
                file.Make(refused);
                const auto before = Files(dir);
                // The folder: a database argument that is a folder names the
                // database in it.
                const TRun r = RunToFile({ QString::fromLatin1(job.Name), dir });
                ASSERT_TRUE(r.Finished) << "the job hangs";
                EXPECT_EQ(r.ExitCode, 1) << r.StdErr.toStdString();
                EXPECT_TRUE(r.StdErr.contains(
                    QStringLiteral("[Error] %1 is not a Horalog database: %2").arg(refused, file.Reason)))
                    << r.StdErr.toStdString();
                EXPECT_FALSE(r.StdErr.contains(QStringLiteral("SELECT"))) << r.StdErr.toStdString();
                EXPECT_EQ(Files(dir), before);
                EXPECT_EQ(QDir(dir).entryList({ QStringLiteral("TempHL_*") }), QStringList());
            }
        }
    }

} // namespace
} // namespace hl
