/*
 * Tests backup file names. BackupFileNameAt turns 2026-03-17 09:05:07 into
 * "Back_260317090507_HL.sdb". FreeBackupFileName returns the full path of the first such name,
 * from the given second onward, that no entry in the folder already takes.
 */
#include "platform/backupname.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace hl {
namespace {

    const QDateTime kNow(QDate(2026, 3, 17), QTime(9, 5, 7));

    TEST(BackupName, CarriesTheTimeToTheSecond)
    {
        EXPECT_EQ(BackupFileNameAt(kNow), QStringLiteral("Back_260317090507_HL.sdb"));
    }

    // A job repeated within one second must not meet the backup of the run
    // before it: the stamp moves on to the next second no file has.
    TEST(BackupName, TheFirstFreeSecondFromNowOn)
    {
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        // The folder with its trailing slash is the expected prefix for both call forms below.
        const QString folder = dir.path() + u'/';
        struct TCase {
            const char* Name;
            QStringList Taken; // names that exist before the choice
            QString Expected;
        };
        // Names ending in "/" become folders and names ending in "@" become links to a missing
        // target. Both must block a name just as a file does.
        const QList<TCase> cases = {
            { "nothing taken", {}, QStringLiteral("Back_260317090507_HL.sdb") },
            { "this second taken", { QStringLiteral("Back_260317090507_HL.sdb") },
                QStringLiteral("Back_260317090508_HL.sdb") },
            { "a run of seconds taken",
                { QStringLiteral("Back_260317090507_HL.sdb"), QStringLiteral("Back_260317090508_HL.sdb"),
                    QStringLiteral("Back_260317090509_HL.sdb") },
                QStringLiteral("Back_260317090510_HL.sdb") },
            { "a folder of that name", { QStringLiteral("Back_260317090507_HL.sdb/") },
                QStringLiteral("Back_260317090508_HL.sdb") },
            { "a link to nowhere", { QStringLiteral("Back_260317090507_HL.sdb@") },
                QStringLiteral("Back_260317090508_HL.sdb") },
            { "an earlier second is no concern", { QStringLiteral("Back_260317090506_HL.sdb") },
                QStringLiteral("Back_260317090507_HL.sdb") },
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            // Each case starts from an empty folder, so entries from the case before cannot take a
            // name.
            QDir(folder).removeRecursively();
            ASSERT_TRUE(QDir().mkpath(folder));
            for (QString name : c.Taken) {
                if (name.endsWith(u'/')) {
                    ASSERT_TRUE(QDir(folder).mkdir(name.chopped(1)));
                } else if (name.endsWith(u'@')) {
                    // The link's target "missing" is never created, so only the link itself
                    // exists.
                    ASSERT_TRUE(QFile::link(folder + QStringLiteral("missing"), folder + name.chopped(1)));
                } else {
                    QFile f(folder + name);
                    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
                }
            }
            // Example: with 090507 to 090509 taken the result is 090510, while a file at 090506
            // lies before now and does not count.
            EXPECT_EQ(FreeBackupFileName(folder, kNow), folder + c.Expected);
            // The folder may be given without its delimiter.
            EXPECT_EQ(FreeBackupFileName(dir.path(), kNow), folder + c.Expected);
        }
    }

} // namespace
} // namespace hl
