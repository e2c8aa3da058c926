#include "support/tempdb.h"

#include "core/clock.h"
#include "service/dbcreate.h"

namespace hl::test {

QString CreateTestDatabase(const QString& folder)
{
    const QString file = folder + QStringLiteral("/Horalog.sdb");
    TDatabase db;
    db.open(file, TDatabase::OpenMode::ReadWriteCreate);
    // The service program's own creation: tables, indexes and the first Control rows.
    if (!CreateTables(db, {}))
        throw EDatabaseError(QStringLiteral("test database: tables not created"));
    InitControlTable(db, {}, TSystemClock::Instance());
    db.close();
    return file;
}

void TempDbTest::SetUp()
{
    ASSERT_TRUE(fDir.isValid());
    CreateTestDatabase(fDir.path());
    db.open(dbFile());
}

void TempDbTest::TearDown() { db.close(); }

} // namespace hl::test
