#pragma once
// Files for the service program's tests: plain bytes and small databases.

#include "core/db.h"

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

// A small sound database with a Control "Version" row (unless left out) and
// a mark that tells it apart; some pages of filler. Returns its bytes.
inline QByteArray WriteDatabase(const QString& name, const QString& mark, bool withVersion = true)
{
    {
        TDatabase db;
        db.open(name, TDatabase::OpenMode::ReadWriteCreate);
        db.execScript(QStringLiteral("CREATE TABLE Control(CtrlName TEXT PRIMARY KEY, CtrlVal TEXT);"
                                     "CREATE TABLE Filler(N INTEGER, T TEXT);"));
        db.exec(QStringLiteral("INSERT INTO Control VALUES('Mark', ?)"), { mark });
        if (withVersion)
            db.exec(QStringLiteral("INSERT INTO Control VALUES('Version', '2.0')"));
        TTransaction tr(db);
        for (int i = 0; i < 300; ++i)
            db.exec(QStringLiteral("INSERT INTO Filler VALUES(?, ?)"), { i, QString(100, u'f') });
        tr.commit();
    }
    return ReadFile(name);
}

} // namespace hl::test
