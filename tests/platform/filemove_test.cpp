#include "platform/filemove.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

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
    struct stat a {}, b {};
    if (!other.isValid() || ::stat(QFile::encodeName(fDir.path()).constData(), &a) != 0
        || ::stat(QFile::encodeName(other.path()).constData(), &b) != 0 || a.st_dev == b.st_dev)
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

} // namespace
} // namespace hl
