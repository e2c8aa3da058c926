/*
 * Checks the functions that decide whether a file is a database this program can use. They cover
 * how a stored version text becomes thousandths or a comparable version, and the problem text for
 * a wrong version, a missing table, a disk that cannot be written or a file of another kind. Other
 * tests show that looking at a file leaves all its bytes and neighbouring files as they were. The
 * DatabaseCheck fixture creates a test database in a temporary folder with a chosen version and an
 * optional SQL change. Problem texts are compared exactly, with %1 filled by the file's path.
 */
#include "core/dbcandidate.h"

#include "core/db.h"
#include "platform/filemove.h"
#include "readonlydisk.h"
#include "support/tempdb.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <functional>

#include <gtest/gtest.h>

#include <limits>
#include <optional>

#include <sys/stat.h>

namespace hl {
namespace {

    // The stored version is read the same way at start, at restore and by
    // the service jobs. Only a text this program writes is a version; any
    // other must never come out as an older version (that starts a
    // migration that rewrites the file).
    TEST(DatabaseVersion, StoredTextsAndTheirThousandths)
    {
        struct TCase {
            const char* Text;
            std::optional<int> Times1000;
        };
        // Digits after the point count as decimals cut to thousandths: "1.12" gives 1120, "0.5"
        // 500 and "8.99999" 8999. "999999999.999999999" caps at INT_MAX, while a ten-digit whole
        // part such as "1234567890.0" is refused.
        const TCase cases[] = {
            { "2.0", 2000 }, { "1.9", 1900 }, { "1.12", 1120 }, { "0.5", 500 }, { "9.0", 9000 }, { "8.99999", 8999 },
            { "12011.0", 12011000 }, { "999999999.999999999", std::numeric_limits<int>::max() },
            // Texts this program never writes.
            { "2", std::nullopt }, { "12011", std::nullopt }, { " 2.0 ", std::nullopt }, { "2.0\n", std::nullopt },
            { "2.00", std::nullopt }, { "02.0", std::nullopt }, { "2.0009", std::nullopt }, { "2.001", std::nullopt },
            { "2.", std::nullopt }, { ".5", std::nullopt }, { "+2.0", std::nullopt }, { "3.0-beta", std::nullopt },
            { "9.0.1", std::nullopt }, { "9,0", std::nullopt }, { "0x9", std::nullopt }, { "abc", std::nullopt },
            { "", std::nullopt }, { "2,0", std::nullopt }, { "inf", std::nullopt }, { "-inf", std::nullopt },
            { "Infinity", std::nullopt }, { "nan", std::nullopt }, { "1e308", std::nullopt }, { "1e999", std::nullopt },
            { "-1", std::nullopt }, { "-0.5", std::nullopt }, { "1234567890.0", std::nullopt },
            { "\xd9\xa2.\xd9\xa0", std::nullopt }, // Arabic-Indic digits
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Text);
            EXPECT_EQ(DatabaseVersionTimes1000(QString::fromUtf8(c.Text)), c.Times1000);
        }
    }

    TEST(DatabaseVersion, VersionsCompareByTheirWholeNumbers)
    {
        // The optional is dereferenced, so only valid texts may be passed here.
        const auto v = [](const char* text) { return *ParseDBVersionText(QString::fromLatin1(text)); };
        EXPECT_LT(v("1.9").Compare(KnownDBVersion()), 0);
        // Even 1.99999 is older than 2.0.
        EXPECT_LT(v("1.99999").Compare(KnownDBVersion()), 0);
        EXPECT_EQ(v("2.0").Compare(KnownDBVersion()), 0);
        EXPECT_GT(v("2.1").Compare(KnownDBVersion()), 0);
        // The part after the point compares as a whole number, 10 against 9, so 2.10 is newer than
        // 2.9.
        EXPECT_GT(v("2.10").Compare(v("2.9")), 0);
        // Text gives the digits as they were written, not a rounded form.
        EXPECT_EQ(v("8.99999").Text(), QStringLiteral("8.99999"));
        EXPECT_EQ(KnownDBVersion().Text(), QStringLiteral("2.0"));
    }

    class DatabaseCheck : public ::testing::Test {
    protected:
        void SetUp() override { ASSERT_TRUE(fDir.isValid()); }
        QString Database(const char* version, const char* change = nullptr)
        {
            const QString file = test::CreateTestDatabase(fDir.path());
            TDatabase db;
            db.open(file);
            // The version is bound as a parameter, so even the empty text is stored as text.
            db.exec(QStringLiteral("UPDATE Control SET CtrlVal=? WHERE CtrlName='Version'"),
                { QString::fromLatin1(version) });
            if (change)
                db.execScript(QString::fromLatin1(change));
            return file;
        }
        QTemporaryDir fDir;
    };

    TEST_F(DatabaseCheck, AVersionThatIsNoVersionIsRefusedWithItsText)
    {
        struct TCase {
            const char* Version;
            const char* Change;
            // An older version such as 1.9 has no problem yet is not valid.
            bool Valid; // may be restored
            QString Problem;
        };
        const QString noVersion
            = QStringLiteral("The database %1 has the version \"%2\", which is no version of a Horalog database");
        const TCase cases[] = {
            { "2.0", nullptr, true, {} },
            { "1.9", nullptr, false, {} },
            { "9.0", nullptr, false,
                QStringLiteral("The database %1 has version 9.0, newer than version 2.0 that this program knows. "
                               "Please install the newer Horalog") },
            { "2.0", "DROP TABLE Expense", false,
                QStringLiteral("The database %1 is incomplete: the table Expense is missing") },
            { "8.99999", nullptr, false,
                QStringLiteral("The database %1 has version 8.99999, newer than version 2.0 that this program "
                               "knows. Please install the newer Horalog") },
            { "inf", nullptr, false, noVersion },
            { "1e308", nullptr, false, noVersion },
            { "nan", nullptr, false, noVersion },
            { "-2", nullptr, false, noVersion },
            { "2.0009", nullptr, false, noVersion },
            { "3.0-beta", nullptr, false, noVersion },
            { "", nullptr, false, noVersion },
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.Version) + (c.Change ? " " : "") + (c.Change ? c.Change : ""));
            // Database always creates the same file name in the fixture folder, so the previous
            // case's file is removed first.
            QFile::remove(fDir.filePath(QStringLiteral("Horalog.sdb")));
            const QString file = Database(c.Version, c.Change);
            const TDatabaseVersion v = CheckDatabaseFileVersion(file);
            // Present holds even for refused versions; Text is the raw stored text.
            EXPECT_TRUE(v.Present);
            EXPECT_EQ(v.Text, QString::fromLatin1(c.Version));
            // %1 takes the file and %2 the version text; the texts without %2 only use the file.
            EXPECT_EQ(v.Problem, c.Problem.arg(file, QString::fromLatin1(c.Version)));
            EXPECT_EQ(IsValidDatabaseFile(file), c.Valid);
        }
    }

    TEST_F(DatabaseCheck, AFileThatCannotBeWrittenIsToldWithTheSystemsReason)
    {
        const QString folder = fDir.filePath(QStringLiteral("disk"));
        test::TReadOnlyDisk disk(folder);
        // The test is skipped where the platform offers no way to take writes away from the
        // folder.
        if (!disk.Usable())
            GTEST_SKIP() << "no way to take writes away here";
        const QString file = test::CreateTestDatabase(folder);
        // Before sealing, the file can be written, so there is no problem.
        EXPECT_EQ(DatabaseWriteProblem(file), QString());
        ASSERT_TRUE(disk.Seal());
        // SQLite opens such a file "for writing" without a word.
        TDatabase db;
        db.open(file, TDatabase::OpenMode::ReadWrite);
        EXPECT_TRUE(db.isReadOnly());
        // The problem names the file and the system's reason, taken from the errno the sealed disk
        // gives.
        EXPECT_EQ(DatabaseWriteProblem(file, &db),
            QStringLiteral("The database %1 cannot be written: %2").arg(file, SystemErrorText(disk.Errno())));
    }

    TEST_F(DatabaseCheck, AConnectionOpenedForReadingIsReadOnly)
    {
        const QString file = test::CreateTestDatabase(fDir.path());
        TDatabase db;
        db.open(file, TDatabase::OpenMode::ReadWrite);
        EXPECT_FALSE(db.isReadOnly());
        // The same object is reopened in read-only mode.
        db.open(file, TDatabase::OpenMode::ReadOnly);
        EXPECT_TRUE(db.isReadOnly());
        EXPECT_EQ(DatabaseWriteProblem(file, &db),
            QStringLiteral("The database %1 cannot be written: the system opened it for reading only").arg(file));
        db.close();
        // With no file open, isReadOnly is false again.
        EXPECT_FALSE(db.isReadOnly());
    }

    // What a job is told of a file that is no database of this program: in
    // words, naming the file, never with SQL; special files are told before
    // anything opens them (a pipe would block the job for good).
    TEST_F(DatabaseCheck, AFileThatIsNoDatabaseIsToldSoInWords)
    {
        struct TCase {
            const char* Name;
            // Make creates whatever the case needs at the given path; the missing case creates
            // nothing.
            std::function<void(const QString& file)> Make;
            QString Problem; // %1: the file
        };
        // Each problem except a missing file starts with this prefix naming the file.
        const QString notOurs = QStringLiteral("%1 is not a Horalog database: ");
        const auto write = [](const QString& file, const QByteArray& bytes) {
            QFile f(file);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(bytes);
        };
        const QList<TCase> cases = {
            { "missing", [](const QString&) {}, QStringLiteral("The database %1 does not exist") },
            { "empty", [&](const QString& f) { write(f, {}); }, notOurs + QStringLiteral("the file is empty") },
            { "text", [&](const QString& f) { write(f, "Journal;Person\n1;2\n"); },
                notOurs + QStringLiteral("it is no database file at all") },
            { "random bytes", [&](const QString& f) { write(f, QByteArray(8192, '\x9c')); },
                notOurs + QStringLiteral("it is no database file at all") },
            { "a header and nothing sound",
                [&](const QString& f) { write(f, QByteArray("SQLite format 3", 16) + QByteArray(4000, '\xff')); },
                notOurs + QStringLiteral("it is no database file at all") },
            { "truncated",
                [&](const QString& f) {
                    test::CreateTestDatabase(QFileInfo(f).absolutePath());
                    QFile file(f);
                    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
                    // Keeps only the first three 4096-byte blocks of a real database, so the
                    // header is sound but the rest is cut off, which SQLite reports as malformed.
                    const QByteArray head = file.read(4096 * 3);
                    file.resize(0);
                    file.seek(0);
                    file.write(head);
                },
                notOurs + QStringLiteral("it is damaged (database disk image is malformed)") },
            { "other database",
                [](const QString& f) {
                    TDatabase db;
                    // ReadWriteCreate makes a real database that holds only a table of its own.
                    db.open(f, TDatabase::OpenMode::ReadWriteCreate);
                    db.execScript(QStringLiteral("CREATE TABLE Other(A)"));
                },
                notOurs + QStringLiteral("it has no Control table") },
            { "no version",
                [](const QString& f) {
                    test::CreateTestDatabase(QFileInfo(f).absolutePath());
                    TDatabase db;
                    db.open(f);
                    db.exec(QStringLiteral("DELETE FROM Control WHERE CtrlName='Version'"));
                },
                notOurs + QStringLiteral("it has no version entry") },
            { "folder", [](const QString& f) { ASSERT_TRUE(QDir().mkpath(f)); },
                notOurs + QStringLiteral("it is a folder") },
            { "pipe", [](const QString& f) { ASSERT_EQ(::mkfifo(QFile::encodeName(f).constData(), 0600), 0); },
                notOurs + QStringLiteral("it is a named pipe") },
            { "device", [](const QString& f) { ASSERT_TRUE(QFile::link(QStringLiteral("/dev/zero"), f)); },
                notOurs + QStringLiteral("it is a device") },
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            // Each case gets its own folder, so no case's file stands in another's way.
            QTemporaryDir dir;
            const QString file = dir.filePath(QStringLiteral("Horalog.sdb"));
            c.Make(file);
            const TDatabaseFileCheck check = InspectDatabaseFile(file);
            EXPECT_EQ(check.Problem, c.Problem.arg(file));
            // No problem text contains SQL, in any letter case.
            EXPECT_FALSE(check.Problem.contains(QStringLiteral("SELECT"), Qt::CaseInsensitive));
        }
    }

    TEST_F(DatabaseCheck, ADatabaseAJobMayWorkOnHasNoProblem)
    {
        const QString file = Database("2.0");
        // A current database has no problem.
        EXPECT_EQ(InspectDatabaseFile(file, true).Problem, QString());
        QFile::remove(file);
        const QString old = Database("1.9");
        const TDatabaseFileCheck check = InspectDatabaseFile(old);
        // An older one has no problem for a job either, and its version reads as 1900.
        EXPECT_EQ(check.Problem, QString());
        EXPECT_EQ(check.Version.Times1000, 1900);
    }

    // A database in write-ahead mode, or one with a crash journal, is read
    // through a copy: the refusal leaves the database, its log and its
    // journal exactly as they were, with no index file beside them.
    TEST_F(DatabaseCheck, TheLookAtADatabaseLeavesItsFilesAsTheyWere)
    {
        const auto bytes = [](const QString& name) {
            QFile f(name);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
        };
        for (const bool withLog : { false, true }) {
            SCOPED_TRACE(withLog ? "with a log" : "without a log");
            QTemporaryDir dir;
            const QString file = test::CreateTestDatabase(dir.path());
            QTemporaryDir keep;
            const QString kept = keep.filePath(QStringLiteral("Horalog.sdb"));
            {
                TDatabase db;
                db.open(file);
                db.scalar(QStringLiteral("PRAGMA journal_mode=WAL"));
                db.scalar(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
                // Automatic checkpoints are off, so the update to 9.0 lives only in the log until
                // it is replayed.
                db.exec(QStringLiteral("UPDATE Control SET CtrlVal='9.0' WHERE CtrlName='Version'"));
                // What a crash leaves: the file and its log as they stand.
                ASSERT_TRUE(QFile::copy(file, kept));
                if (withLog) {
                    ASSERT_TRUE(QFile::copy(file + QStringLiteral("-wal"), kept + QStringLiteral("-wal")));
                }
            }
            // The file list before the look is compared afterwards, so no -wal or -shm may appear
            // where there was none.
            const QStringList before = QDir(keep.path()).entryList(QDir::Files);
            const QByteArray db = bytes(kept);
            // Without a log, this reads "<missing>" both before and after.
            const QByteArray wal = bytes(kept + QStringLiteral("-wal"));
            const TDatabaseFileCheck check = InspectDatabaseFile(kept, true);
            // Without its log the file still says 2.0.
            EXPECT_EQ(check.Version.Text, QString::fromLatin1(withLog ? "9.0" : "2.0"));
            EXPECT_EQ(bytes(kept), db);
            EXPECT_EQ(bytes(kept + QStringLiteral("-wal")), wal);
            EXPECT_EQ(QDir(keep.path()).entryList(QDir::Files), before);
        }
    }

} // namespace
} // namespace hl
