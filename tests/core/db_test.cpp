#include "core/db.h"
#include "support/tempdb.h"

#include <QFile>

#include <gtest/gtest.h>

namespace hl {
namespace {

class DbTest : public test::TempDbTest {};

TEST_F(DbTest, TransactionRollsBackUnlessCommitted)
{
    {
        TTransaction tr(db);
        db.exec(QStringLiteral("INSERT INTO Cat (CatId, ShortText) VALUES (1, 'a')"));
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Cat"))->toInt(), 0);
    {
        TTransaction tr(db);
        db.exec(QStringLiteral("INSERT INTO Cat (CatId, ShortText) VALUES (1, 'a')"));
        tr.commit();
    }
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT COUNT(*) FROM Cat"))->toInt(), 1);
    EXPECT_FALSE(db.inTransaction());
}

TEST_F(DbTest, ErrorsCarrySqlitesMessage)
{
    db.exec(QStringLiteral("INSERT INTO Cat (CatId, ShortText) VALUES (1, 'a')"));
    try {
        db.exec(QStringLiteral("INSERT INTO Cat (CatId, ShortText) VALUES (1, 'b')"));
        FAIL() << "no exception";
    } catch (const EDatabaseError& e) {
        EXPECT_NE(e.message().indexOf(QStringLiteral("UNIQUE constraint failed")), -1) << e.what();
    }
    EXPECT_THROW(db.exec(QStringLiteral("SELECT nonsense FROM nowhere")), EDatabaseError);
}

TEST_F(DbTest, ValuesAreBoundNotSpliced)
{
    const QString evil = QStringLiteral("x'); DROP TABLE Cat; --");
    db.exec(QStringLiteral("INSERT INTO Cat (CatId, ShortText) VALUES (?, ?)"), {1, evil});
    EXPECT_EQ(db.scalar(QStringLiteral("SELECT ShortText FROM Cat WHERE CatId = ?"), {1})->toString(), evil);
    EXPECT_EQ(db.exec(QStringLiteral("UPDATE Cat SET CatText = ?"), {QStringLiteral("t")}), 1);
}

TEST_F(DbTest, NamedParametersAndNulls)
{
    TStatement ins(db, QStringLiteral("INSERT INTO Control(CtrlName, UserName, CtrlVal) VALUES(:N, :U, :V)"));
    ins.bind(":N", QStringLiteral("A.B")).bind(":U", QVariant()).bind(":V", QStringLiteral("1"));
    ins.exec();
    TStatement sel(db, QStringLiteral("SELECT UserName, CtrlVal FROM Control WHERE CtrlName = 'A.B'"));
    ASSERT_TRUE(sel.step());
    EXPECT_TRUE(sel.isNull(0));
    EXPECT_EQ(sel.columnIndex(QStringLiteral("ctrlval")), 1);
    EXPECT_EQ(sel.text(1), QStringLiteral("1"));
}

TEST(Db, OpeningAMissingFileDoesNotCreateIt)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("missing.sdb"));
    TDatabase db;
    EXPECT_THROW(db.open(file), EDatabaseError);
    EXPECT_FALSE(QFile::exists(file));
}

} // namespace
} // namespace hl
