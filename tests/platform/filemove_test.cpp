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

void WriteFile(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

QByteArray ReadFile(const QString& name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll();
}

bool OnAnotherFileSystem(const QTemporaryDir& a, const QTemporaryDir& b)
{
    struct stat sa {}, sb {};
    return a.isValid() && b.isValid() && ::stat(QFile::encodeName(a.path()).constData(), &sa) == 0
        && ::stat(QFile::encodeName(b.path()).constData(), &sb) == 0 && sa.st_dev != sb.st_dev;
}

class FileMove : public ::testing::Test {
protected:
    QString path(const char* name) const { return fDir.filePath(QString::fromUtf8(name)); }
    QTemporaryDir fDir;
};

TEST_F(FileMove, MovesAFileToAFreeName)
{
    WriteFile(path("a.sdb"), "AAA");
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

TEST_F(FileMove, EmptyNamesFail)
{
    QString err;
    EXPECT_FALSE(MoveFileNoReplace(QString(), path("b"), &err));
    EXPECT_FALSE(err.isEmpty());
}

struct TNames {
    QString New, Db, Backup;
};

class SwapIn : public FileMove {
protected:
    TNames names() const { return {path("TempHL.sdb"), path("Horalog.sdb"), path("Back_HL.sdb")}; }
    QStringList files() const { return QDir(fDir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot); }
};

ino_t Inode(const QString& name)
{
    struct stat st {};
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
    EXPECT_EQ(files(), (QStringList {QStringLiteral("Back_HL.sdb"), QStringLiteral("Horalog.sdb")}));
}

TEST_F(SwapIn, WithoutAnOldFileTheNewOneIsRenamed)
{
    const TNames n = names();
    WriteFile(n.New, "new");
    ASSERT_TRUE(SwapInDatabaseFile(n.New, n.Db, n.Backup));
    EXPECT_EQ(files(), QStringList {QStringLiteral("Horalog.sdb")});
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
    const std::vector<TCase> cases = {
        {"backup name taken", [](const TNames& n) { WriteFile(n.New, "new"); WriteFile(n.Backup, "bak"); }, EEXIST},
        {"no new file", [](const TNames&) {}, ENOENT},
        // A folder cannot replace a file: the second step fails after the
        // backup name was made, which is taken back.
        {"rename refused", [](const TNames& n) { ASSERT_TRUE(QDir().mkpath(n.New)); }, ENOTDIR},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        QTemporaryDir dir;
        const TNames n {dir.filePath(QStringLiteral("TempHL.sdb")), dir.filePath(QStringLiteral("Horalog.sdb")),
            dir.filePath(QStringLiteral("Back_HL.sdb"))};
        WriteFile(n.Db, "old");
        c.Arrange(n);
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const QByteArray backupBefore = ReadFile(n.Backup);
        QString err;
        EXPECT_FALSE(SwapInDatabaseFile(n.New, n.Db, n.Backup, &err));
        EXPECT_EQ(err, SystemErrorText(c.Errno));
        EXPECT_EQ(ReadFile(n.Db), "old");
        EXPECT_EQ(ReadFile(n.Backup), backupBefore);
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }
    EXPECT_FALSE(SwapInDatabaseFile(QString(), path("a"), path("b")));
}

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
