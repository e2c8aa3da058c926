#pragma once
// The import against a small database of the data module's stores: two
// persons, three cost centres (one in a folder, one with "/" in its name)
// and one category; amounts with two decimals.

#include "core/importer.h"
#include "core/importstore.h"
#include "support/smallbook.h"

#include <QFile>

#include <gtest/gtest.h>

namespace hl::test {

class ImportTest : public SmallBookTest {
protected:
    // A third cost centre, with "/" in its name.
    void AddOwnMasterData() override { AddCost(3, QStringLiteral("A/B"), 0, 0, QStringLiteral("SC3")); }

    TImportResult Import(
        const QString& name, const QByteArray& bytes, const QLocale& locale = QLocale(QStringLiteral("en_US")))
    {
        TImportStore store(ctx, *journal, md, tree, QStringLiteral("importer"), &mainWindow, &views);
        TImporter importer(store, prompt, locale, 2026);
        importer.OnLog = [this](const QString& line) { log << line; };
        return importer.Run(name, bytes);
    }
    QByteArray File(const char* name)
    {
        QFile f(QStringLiteral(HL_TEST_DATA_DIR "/import/") + QString::fromLatin1(name));
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << name;
        return f.readAll();
    }
    int Rows() { return Int(QStringLiteral("SELECT (SELECT COUNT(*) FROM Journal) + (SELECT COUNT(*) FROM Expense)")); }
    double Real(const QString& sql)
    {
        const auto v = db.scalar(sql);
        return v ? v->toDouble() : -999.0;
    }
    int D(int y, int m, int d) { return DateToDayNo(QDate(y, m, d)); }
    void Put(int pers, int day, int start, int end)
    {
        ASSERT_TRUE(journal->InsertInJournal(pers, 1, day, start, end, QString(), QStringLiteral("seed"), -1, uaNone));
    }

    TScriptedPrompt prompt;
    QStringList log;
};

} // namespace hl::test
