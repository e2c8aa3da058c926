#pragma once
// A fresh database in a temporary folder for every test, created with the
// program's own table definitions.

#include "core/db.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace hl::test {

class TempDbTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    QString dir() const { return fDir.path(); }
    QString dbFile() const { return fDir.filePath(QStringLiteral("Horalog.sdb")); }

    QTemporaryDir fDir;
    TDatabase db;
};

// Creates Horalog.sdb with the schema in the given folder; returns its path.
QString CreateTestDatabase(const QString& folder);

} // namespace hl::test
