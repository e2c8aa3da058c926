/*
 * Tests that MoveFileNoReplace moves files and folders only onto free names, within one file
 * system and across two, and reports the system's error text on failure. It also tests that
 * SwapInDatabaseFile puts a new database file under the live name and keeps the old one under the
 * backup name, or refuses and changes nothing. Last, it tests that MakeFolderPath and
 * CreatePrivateFile make entries only their owner may use. Each test works in the fixture's own
 * temporary folder, and looped cases make a fresh folder per case through NamesIn.
 * Cross-file-system tests use /dev/shm and are skipped when it lies on the same device.
 */
#include "platform/filemove.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include <sys/stat.h>

namespace hl {
namespace {

    // An ASSERT failure here only returns from this helper, not from the calling test. Opening
    // write-only replaces any earlier content of the file.
    void WriteFile(const QString& name, const QByteArray& bytes)
    {
        QFile f(name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }

    // An unreadable or absent file gives "<missing>" rather than an empty array, so an expected
    // empty file never matches a missing one, and two reads of an absent file compare equal.
    QByteArray ReadFile(const QString& name)
    {
        QFile f(name);
        if (!f.open(QIODevice::ReadOnly))
            return "<missing>";
        return f.readAll();
    }

    // True only when both folders exist, both stat calls succeed and their device numbers differ;
    // any failure gives false, so the caller skips instead of testing one file system twice.
    bool OnAnotherFileSystem(const QTemporaryDir& a, const QTemporaryDir& b)
    {
        struct stat sa {
        }, sb {};
        return a.isValid() && b.isValid() && ::stat(QFile::encodeName(a.path()).constData(), &sa) == 0
            && ::stat(QFile::encodeName(b.path()).constData(), &sb) == 0 && sa.st_dev != sb.st_dev;
    }

    class FileMove : public ::testing::Test {
    protected:
        // Names may hold slashes, as in "d1/x", and resolve inside the fixture's folder.
        QString path(const char* name) const { return fDir.filePath(QString::fromUtf8(name)); }
        QTemporaryDir fDir;
    };

    TEST_F(FileMove, MovesAFileToAFreeName)
    {
        WriteFile(path("a.sdb"), "AAA");
        // Seeding the error text shows that a successful move leaves it unwritten.
        QString err = QStringLiteral("untouched");
        ASSERT_TRUE(MoveFileNoReplace(path("a.sdb"), path("b.sdb"), &err));
        EXPECT_FALSE(QFile::exists(path("a.sdb")));
        EXPECT_EQ(ReadFile(path("b.sdb")), "AAA");
        EXPECT_EQ(err, QStringLiteral("untouched"));
    }

    TEST_F(FileMove, RefusesToReplaceAnExistingTarget)
    {
        WriteFile(path("a.sdb"), "AAA");
        WriteFile(path("b.sdb"), "BBB");
        QString err;
        EXPECT_FALSE(MoveFileNoReplace(path("a.sdb"), path("b.sdb"), &err));
        EXPECT_EQ(ReadFile(path("a.sdb")), "AAA");
        EXPECT_EQ(ReadFile(path("b.sdb")), "BBB");
        // The existing target makes the move fail with the EEXIST text, and neither file's content
        // changes.
        EXPECT_EQ(err, SystemErrorText(EEXIST));
    }

    TEST_F(FileMove, FailsWithTheSystemTextWhenTheSourceIsMissing)
    {
        QString err;
        EXPECT_FALSE(MoveFileNoReplace(path("none.sdb"), path("b.sdb"), &err));
        EXPECT_FALSE(QFile::exists(path("b.sdb")));
        EXPECT_EQ(err, SystemErrorText(ENOENT));
        EXPECT_FALSE(err.isEmpty());
    }

    // Only a non-empty error is required here, not a particular errno.
    TEST_F(FileMove, FailsWhenTheTargetFolderIsMissing)
    {
        WriteFile(path("a.sdb"), "AAA");
        QString err;
        EXPECT_FALSE(MoveFileNoReplace(path("a.sdb"), path("no/such/b.sdb"), &err));
        EXPECT_EQ(ReadFile(path("a.sdb")), "AAA");
        EXPECT_FALSE(err.isEmpty());
    }

    TEST_F(FileMove, MovesAFolderButNotOntoAnExistingOne)
    {
        ASSERT_TRUE(QDir(fDir.path()).mkpath(QStringLiteral("d1")));
        ASSERT_TRUE(QDir(fDir.path()).mkpath(QStringLiteral("d2")));
        WriteFile(path("d1/x"), "X");
        // The target folder d2 is empty; a plain POSIX rename would replace an empty folder, so
        // this refusal is the point of the check.
        EXPECT_FALSE(MoveFileNoReplace(path("d1"), path("d2")));
        EXPECT_EQ(ReadFile(path("d1/x")), "X");
        ASSERT_TRUE(MoveFileNoReplace(path("d1"), path("d3")));
        EXPECT_EQ(ReadFile(path("d3/x")), "X");
    }

    TEST_F(FileMove, MovesAcrossFileSystemsAndStillRefusesToReplace)
    {
        QTemporaryDir other(QStringLiteral("/dev/shm/hlmove-XXXXXX"));
        if (!OnAnotherFileSystem(other, fDir))
            GTEST_SKIP() << "no second file system at hand";
        // 300 KiB of 'z' shows that the whole content survives the move across devices, both when
        // the move is refused and when it succeeds.
        const QByteArray big(300 * 1024, 'z');
        WriteFile(path("a.sdb"), big);
        const QString taken = other.filePath(QStringLiteral("taken.sdb"));
        WriteFile(taken, "T");
        EXPECT_FALSE(MoveFileNoReplace(path("a.sdb"), taken));
        EXPECT_EQ(ReadFile(taken), "T");
        EXPECT_EQ(ReadFile(path("a.sdb")), big);

        const QString target = other.filePath(QStringLiteral("b.sdb"));
        ASSERT_TRUE(MoveFileNoReplace(path("a.sdb"), target));
        EXPECT_FALSE(QFile::exists(path("a.sdb")));
        EXPECT_EQ(ReadFile(target), big);
    }

    // An empty source name fails and still yields a non-empty message.
    TEST_F(FileMove, EmptyNamesFail)
    {
        QString err;
        EXPECT_FALSE(MoveFileNoReplace(QString(), path("b"), &err));
        EXPECT_FALSE(err.isEmpty());
    }

    // New is the file to swap in, Db the live name and Backup the name the old file keeps.
    struct TNames {
        QString New, Db, Backup;
    };

    // Gives the same three file names as SwapIn::names, but inside a folder the looped cases make
    // for themselves.
    TNames NamesIn(const QTemporaryDir& dir)
    {
        return { dir.filePath(QStringLiteral("TempHL.sdb")), dir.filePath(QStringLiteral("Horalog.sdb")),
            dir.filePath(QStringLiteral("Back_HL.sdb")) };
    }

    class SwapIn : public FileMove {
    protected:
        TNames names() const { return { path("TempHL.sdb"), path("Horalog.sdb"), path("Back_HL.sdb") }; }
        // QDir sorts by name by default, so the expected lists are written in name order.
        QStringList files() const { return QDir(fDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }
    };

    // Returns 0 when stat fails.
    ino_t Inode(const QString& name)
    {
        struct stat st { };
        return ::stat(QFile::encodeName(name).constData(), &st) == 0 ? st.st_ino : 0;
    }

    TEST_F(SwapIn, TheNewFileReplacesTheLiveOneAndTheOldOneKeepsItsBackupName)
    {
        const TNames n = names();
        WriteFile(n.Db, "old");
        WriteFile(n.New, "new");
        const ino_t oldInode = Inode(n.Db);
        QString err = QStringLiteral("untouched");
        ASSERT_TRUE(SwapInDatabaseFile(n.New, n.Db, n.Backup, &err));
        EXPECT_EQ(err, QStringLiteral("untouched"));
        EXPECT_EQ(ReadFile(n.Db), "new");
        EXPECT_EQ(ReadFile(n.Backup), "old");
        // The very file, not a copy: the backup name is a second link.
        EXPECT_EQ(Inode(n.Backup), oldInode);
        // TempHL.sdb is gone: its file now sits under the live name.
        EXPECT_EQ(files(), (QStringList { QStringLiteral("Back_HL.sdb"), QStringLiteral("Horalog.sdb") }));
    }

    TEST_F(SwapIn, WithoutAnOldFileTheNewOneIsRenamed)
    {
        const TNames n = names();
        WriteFile(n.New, "new");
        ASSERT_TRUE(SwapInDatabaseFile(n.New, n.Db, n.Backup));
        // With no old file there is nothing to back up, so no backup name appears.
        EXPECT_EQ(files(), QStringList { QStringLiteral("Horalog.sdb") });
        EXPECT_EQ(ReadFile(n.Db), "new");
    }

    // Every refusal leaves the names as they were: the old file live, the new
    // one waiting, no stray backup.
    TEST_F(SwapIn, RefusalsLeaveEveryFileAsItWas)
    {
        struct TCase {
            const char* Name;
            std::function<void(const TNames&)> Arrange;
            int Errno;
        };
        // Each case sets up the files in the way that makes the swap fail, with the errno whose
        // text the error must carry.
        const std::vector<TCase> cases = {
            { "backup name taken",
                [](const TNames& n) {
                    WriteFile(n.New, "new");
                    WriteFile(n.Backup, "bak");
                },
                EEXIST },
            { "no new file", [](const TNames&) {}, ENOENT },
            // A folder cannot replace a file: the second step fails after the
            // backup name was made, which is taken back.
            { "rename refused", [](const TNames& n) { ASSERT_TRUE(QDir().mkpath(n.New)); }, ENOTDIR },
        };
        // Every case uses a fresh folder so that leftovers from one case cannot affect the next.
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            QTemporaryDir dir;
            const TNames n = NamesIn(dir);
            WriteFile(n.Db, "old");
            c.Arrange(n);
            const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
            // Stays "<missing>" unless the case made a backup file, so the check below also proves
            // that no backup was created.
            const QByteArray backupBefore = ReadFile(n.Backup);
            QString err;
            EXPECT_FALSE(SwapInDatabaseFile(n.New, n.Db, n.Backup, &err));
            EXPECT_EQ(err, SystemErrorText(c.Errno));
            EXPECT_EQ(ReadFile(n.Db), "old");
            EXPECT_EQ(ReadFile(n.Backup), backupBefore);
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
        }
        // An empty new name fails without any file being set up.
        EXPECT_FALSE(SwapInDatabaseFile(QString(), path("a"), path("b")));
    }

    // What stands under the live name must be a file to be kept as the
    // backup: anything else is told in words, not as a failed copy.
    TEST_F(SwapIn, AFolderOrPipeUnderTheLiveNameIsRefusedAndNamed)
    {
        // Error holds %1, which is replaced by the live name before it is compared.
        struct TCase {
            const char* Name;
            std::function<void(const QString&)> Make;
            QString Error; // %1: the live name
        };
        const std::vector<TCase> cases = {
            { "folder", [](const QString& db) { ASSERT_TRUE(QDir().mkpath(db)); },
                QStringLiteral("%1 is a folder, not a database file") },
            { "pipe", [](const QString& db) { ASSERT_EQ(::mkfifo(QFile::encodeName(db).constData(), 0600), 0); },
                QStringLiteral("%1 is no ordinary file") },
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            QTemporaryDir dir;
            const TNames n = NamesIn(dir);
            WriteFile(n.New, "new");
            c.Make(n.Db);
            const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
            QString err;
            EXPECT_FALSE(SwapInDatabaseFile(n.New, n.Db, n.Backup, &err));
            // The message names the live file in words; it does not report a failed copy.
            EXPECT_EQ(err, c.Error.arg(n.Db));
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
            EXPECT_EQ(ReadFile(n.New), "new");
        }
    }

    // A journal with content beside either file would be replayed by SQLite
    // into whatever file bears the name next: the swap refuses and moves nothing.
    TEST_F(SwapIn, AJournalBesideEitherFileRefusesTheSwap)
    {
        // Refused tells whether the journal belongs to one of the two swapped files.
        struct TCase {
            const char* Name;
            QString Journal; // %1: the folder
            bool Refused;
        };
        const std::vector<TCase> cases = {
            { "rollback journal of the live file", QStringLiteral("%1/Horalog.sdb-journal"), true },
            { "log of the live file", QStringLiteral("%1/Horalog.sdb-wal"), true },
            { "rollback journal of the new file", QStringLiteral("%1/TempHL.sdb-journal"), true },
            { "log of the new file", QStringLiteral("%1/TempHL.sdb-wal"), true },
            { "another file's journal", QStringLiteral("%1/Other.sdb-journal"), false },
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.Name);
            QTemporaryDir dir;
            const TNames n = NamesIn(dir);
            WriteFile(n.Db, "old");
            WriteFile(n.New, "new");
            const QString journal = c.Journal.arg(dir.path());
            WriteFile(journal, "pages");
            QString err;
            // The swap succeeds exactly when the journal belongs to neither file.
            EXPECT_EQ(SwapInDatabaseFile(n.New, n.Db, n.Backup, &err), !c.Refused);
            if (c.Refused) {
                // A journal whose name starts with TempHL belongs to the new file, so the message
                // names New; any other refused journal belongs to the live file.
                EXPECT_EQ(err,
                    journal + QStringLiteral(" has not been resolved into ")
                        + (journal.contains(QStringLiteral("TempHL")) ? n.New : n.Db));
                EXPECT_EQ(ReadFile(n.Db), "old");
                EXPECT_EQ(ReadFile(n.New), "new");
                EXPECT_FALSE(QFile::exists(n.Backup));
            }
        }
        // An empty journal holds nothing to replay.
        const TNames n = names();
        WriteFile(n.Db, "old");
        WriteFile(n.New, "new");
        WriteFile(n.Db + QStringLiteral("-journal"), {});
        EXPECT_TRUE(SwapInDatabaseFile(n.New, n.Db, n.Backup));
    }

    // Keeps the permission and setuid, setgid and sticky bits, and returns 0 when stat fails.
    mode_t ModeOf(const QString& name)
    {
        struct stat st { };
        return ::stat(QFile::encodeName(name).constData(), &st) == 0 ? (st.st_mode & 07777) : 0;
    }

    // Sets the process's umask for a test and restores it.
    class TUmask {
    public:
        // umask returns the previous mask, which the destructor puts back.
        explicit TUmask(mode_t mask)
            : fOld(::umask(mask))
        {
        }
        ~TUmask() { ::umask(fOld); }
        // Copying is deleted so that the old mask is restored exactly once.
        TUmask(const TUmask&) = delete;
        TUmask& operator=(const TUmask&) = delete;

    private:
        mode_t fOld;
    };

    // The file that takes the live name takes the mode of the one it replaces:
    // a database shared by its administrator stays shared, a private one private.
    TEST_F(SwapIn, TheNewFileTakesTheModeOfTheFileItReplaces)
    {
        // CreatePrivateFile makes the new file 0600, so 0640 and 0664 show that the mode is copied
        // from the old file. The backup keeps the mode because it is the old file itself.
        for (mode_t mode : { mode_t(0640), mode_t(0600), mode_t(0664) }) {
            SCOPED_TRACE(mode);
            QTemporaryDir dir;
            const TNames n = NamesIn(dir);
            WriteFile(n.Db, "old");
            ASSERT_EQ(::chmod(QFile::encodeName(n.Db).constData(), mode), 0);
            ASSERT_TRUE(CreatePrivateFile(n.New));
            ASSERT_TRUE(SwapInDatabaseFile(n.New, n.Db, n.Backup));
            EXPECT_EQ(ModeOf(n.Db), mode);
            EXPECT_EQ(ModeOf(n.Backup), mode);
        }
        // Without an old file the new one keeps its own.
        const TNames n = names();
        ASSERT_TRUE(CreatePrivateFile(n.New));
        ASSERT_TRUE(SwapInDatabaseFile(n.New, n.Db, n.Backup));
        // 0600 here is CreatePrivateFile's own mode, which is kept when there is no old file.
        EXPECT_EQ(ModeOf(n.Db), mode_t(0600));
    }

    TEST_F(FileMove, NewFoldersAndPrivateFilesAreTheOwnersOnlyUnderAnyUmask)
    {
        // Under umask 022 new folders would normally get 0755; the test expects 0700, so the code
        // must set the mode itself.
        const TUmask umask(022);
        const QString top = path("a");
        // The trailing slash is accepted, and every missing level is created.
        const QString deep = top + QStringLiteral("/b/c/");
        QString err;
        ASSERT_TRUE(MakeFolderPath(deep, &err)) << err.toStdString();
        for (const QString& folder : { top, top + QStringLiteral("/b"), top + QStringLiteral("/b/c") }) {
            SCOPED_TRACE(folder.toStdString());
            EXPECT_EQ(ModeOf(folder), mode_t(0700));
        }
        // An existing folder is left as it is.
        ASSERT_EQ(::chmod(QFile::encodeName(top).constData(), 0755), 0);
        ASSERT_TRUE(MakeFolderPath(top + QStringLiteral("/b/d")));
        EXPECT_EQ(ModeOf(top), mode_t(0755));
        EXPECT_EQ(ModeOf(top + QStringLiteral("/b/d")), mode_t(0700));
        // A file in the way is no folder.
        WriteFile(path("file"), "x");
        // A plain file standing where a folder is needed makes the call fail with a message.
        EXPECT_FALSE(MakeFolderPath(path("file/sub"), &err));
        EXPECT_FALSE(err.isEmpty());

        const QString file = path("private.sdb");
        ASSERT_TRUE(CreatePrivateFile(file));
        EXPECT_EQ(ModeOf(file), mode_t(0600));
        EXPECT_EQ(ReadFile(file), QByteArray());
        // An existing file keeps its mode and content.
        WriteFile(path("shared.sdb"), "data");
        ASSERT_EQ(::chmod(QFile::encodeName(path("shared.sdb")).constData(), 0644), 0);
        ASSERT_TRUE(CreatePrivateFile(path("shared.sdb")));
        EXPECT_EQ(ModeOf(path("shared.sdb")), mode_t(0644));
        EXPECT_EQ(ReadFile(path("shared.sdb")), "data");
        // A missing parent folder is not created, so the call fails.
        EXPECT_FALSE(CreatePrivateFile(path("missing/x.sdb"), &err));
    }

    // A backup name on another device cannot be a second link, so the old content must be copied
    // there whole, 200 KiB in this test.
    TEST_F(SwapIn, ABackupOnAnotherFileSystemIsACopy)
    {
        QTemporaryDir other(QStringLiteral("/dev/shm/hlswap-XXXXXX"));
        if (!OnAnotherFileSystem(other, fDir))
            GTEST_SKIP() << "no second file system at hand";
        const TNames n = names();
        const QByteArray old(200 * 1024, 'o');
        WriteFile(n.Db, old);
        WriteFile(n.New, "new");
        const QString backup = other.filePath(QStringLiteral("Back_HL.sdb"));
        ASSERT_TRUE(SwapInDatabaseFile(n.New, n.Db, backup));
        EXPECT_EQ(ReadFile(n.Db), "new");
        EXPECT_EQ(ReadFile(backup), old);
        EXPECT_FALSE(QFile::exists(n.New));
    }

} // namespace
} // namespace hl
