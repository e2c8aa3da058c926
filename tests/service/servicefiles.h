#pragma once
// Files for the service program's tests: plain bytes and small databases.

#include "core/db.h"
#include "service/dbcreate.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <gtest/gtest.h>

namespace hl::test {

inline void WriteFile(const QString& name, const QByteArray& bytes)
{
    QFile f(name);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

inline QByteArray ReadFile(const QString& name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return "<missing>";
    return f.readAll();
}

// A small sound database with every table of the schema, a Control
// "Version" row (unless left out; version: its text) and a mark that tells
// it apart; some pages of filler. Returns its bytes.
inline QByteArray WriteDatabase(
    const QString& name, const QString& mark, bool withVersion = true, const QString& version = QStringLiteral("2.0"))
{
    {
        TDatabase db;
        db.open(name, TDatabase::OpenMode::ReadWriteCreate);
        EXPECT_TRUE(CreateTables(db, {}));
        db.execScript(QStringLiteral("CREATE TABLE Filler(N INTEGER, T TEXT);"));
        db.exec(QStringLiteral("INSERT INTO Control(CtrlName, CtrlVal) VALUES('Mark', ?)"), { mark });
        if (withVersion)
            db.exec(QStringLiteral("INSERT INTO Control(CtrlName, CtrlVal) VALUES('Version', ?)"), { version });
        TTransaction tr(db);
        for (int i = 0; i < 300; ++i)
            db.exec(QStringLiteral("INSERT INTO Filler VALUES(?, ?)"), { i, QString(100, u'f') });
        tr.commit();
    }
    return ReadFile(name);
}

} // namespace hl::test
