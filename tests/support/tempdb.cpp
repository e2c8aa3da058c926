#include "support/tempdb.h"

#include "core/schema.h"

namespace hl::test {

QString CreateTestDatabase(const QString& folder)
{
    const QString file = folder + QStringLiteral("/Horalog.sdb");
    TDatabase db;
    db.open(file, TDatabase::OpenMode::ReadWriteCreate);
    CreateSchema(db);
    db.exec(QStringLiteral("INSERT INTO Control(CtrlName, CtrlVal) VALUES('Version', '2.0')"));
    db.exec(QStringLiteral("INSERT INTO Control(CtrlName, CtrlVal) VALUES('SystemID', '')"));
    db.close();
    return file;
}

void TempDbTest::SetUp()
{
    ASSERT_TRUE(fDir.isValid());
    CreateTestDatabase(fDir.path());
    db.open(dbFile());
}

void TempDbTest::TearDown()
{
    db.close();
}

} // namespace hl::test
