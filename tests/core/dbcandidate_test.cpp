#include "core/dbcandidate.h"

#include "core/db.h"
#include "platform/filemove.h"
#include "readonlydisk.h"
#include "support/tempdb.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace hl {
namespace {

    // The stored version is read the same way at start, at restore and by
    // the service jobs; a number no database carries must never come out as
    // an older version (that starts a migration that rewrites the file).
    TEST(DatabaseVersion, StoredTextsAndTheirThousandths)
    {
        struct TCase {
            const char* Text;
            std::optional<int> Times1000;
        };
        const TCase cases[] = {
            { "2.0", 2000 },
            { "2", 2000 },
            { " 2.0 ", 2000 },
            { "1.9", 1900 },
            { "9.0", 9000 },
            { "12011", 12011000 },
            // Text that is no number: an old database, as it always was.
            { "abc", 0 },
            { "", 0 },
            { "2,0", 0 },
            // Numbers that are no version.
            { "inf", std::nullopt },
            { "-inf", std::nullopt },
            { "Infinity", std::nullopt },
            { "nan", std::nullopt },
            { "1e308", std::nullopt },
            { "1e999", std::nullopt },
            { "-1e999", std::nullopt },
            { "+INF", std::nullopt },
            { "1e7", std::nullopt },
            { "-1", std::nullopt },
            { "-0.5", std::nullopt },
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Text);
            EXPECT_EQ(DatabaseVersionTimes1000(QString::fromLatin1(c.Text)), c.Times1000);
        }
    }

    class DatabaseCheck : public ::testing::Test {
    protected:
        void SetUp() override { ASSERT_TRUE(fDir.isValid()); }
        QString Database(const char* version, const char* change = nullptr)
        {
            const QString file = test::CreateTestDatabase(fDir.path());
            TDatabase db;
            db.open(file);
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
            { "inf", nullptr, false, noVersion },
            { "1e308", nullptr, false, noVersion },
            { "nan", nullptr, false, noVersion },
            { "-2", nullptr, false, noVersion },
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.Version) + (c.Change ? " " : "") + (c.Change ? c.Change : ""));
            QFile::remove(fDir.filePath(QStringLiteral("Horalog.sdb")));
            const QString file = Database(c.Version, c.Change);
            const TDatabaseVersion v = CheckDatabaseFileVersion(file);
            EXPECT_TRUE(v.Present);
            EXPECT_EQ(v.Text, QString::fromLatin1(c.Version));
            EXPECT_EQ(v.Problem, c.Problem.arg(file, QString::fromLatin1(c.Version)));
            EXPECT_EQ(IsValidDatabaseFile(file), c.Valid);
        }
    }

    TEST_F(DatabaseCheck, AFileThatCannotBeWrittenIsToldWithTheSystemsReason)
    {
        const QString folder = fDir.filePath(QStringLiteral("disk"));
        test::TReadOnlyDisk disk(folder);
        if (!disk.Usable())
            GTEST_SKIP() << "no way to take writes away here";
        const QString file = test::CreateTestDatabase(folder);
        EXPECT_EQ(DatabaseWriteProblem(file), QString());
        ASSERT_TRUE(disk.Seal());
        // SQLite opens such a file "for writing" without a word.
        TDatabase db;
        db.open(file, TDatabase::OpenMode::ReadWrite);
        EXPECT_TRUE(db.isReadOnly());
        EXPECT_EQ(DatabaseWriteProblem(file, &db),
            QStringLiteral("The database %1 cannot be written: %2").arg(file, SystemErrorText(disk.Errno())));
    }

    TEST_F(DatabaseCheck, AConnectionOpenedForReadingIsReadOnly)
    {
        const QString file = test::CreateTestDatabase(fDir.path());
        TDatabase db;
        db.open(file, TDatabase::OpenMode::ReadWrite);
        EXPECT_FALSE(db.isReadOnly());
        db.open(file, TDatabase::OpenMode::ReadOnly);
        EXPECT_TRUE(db.isReadOnly());
        EXPECT_EQ(DatabaseWriteProblem(file, &db),
            QStringLiteral("The database %1 cannot be written: the system opened it for reading only").arg(file));
        db.close();
        EXPECT_FALSE(db.isReadOnly());
    }

} // namespace
} // namespace hl
