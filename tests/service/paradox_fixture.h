#pragma once
// The Paradox reader's tests: temporary tables under a pinned locale.

#include "pxtable.h"
#include "service/paradox.h"
#include "support/paradoxwriter.h"

#include <QLocale>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// The library's header declares C functions without saying so.
extern "C" {
#include <paradox.h>
}

namespace hl::test {

// Every test reads under a German locale, as the version-1 tables were kept.
class ParadoxReader : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(fDir.isValid());
        fOldLocale = QLocale();
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    void TearDown() override { QLocale::setDefault(fOldLocale); }

    QString Path(const QString& name) const { return fDir.filePath(name); }

    // Opens a hand-made table from a file named by its stored name.
    void OpenBuilt(TParadox& px, const TPdxTable& t, const QString& fileName = {})
    {
        const QString file = Path(fileName.isEmpty() ? QString::fromLatin1(t.TableName) : fileName);
        WriteParadoxFile(file, t);
        px.SetTableName(file);
        px.Open();
    }

    static QStringList ReadAll(TParadox& px, int fldNo)
    {
        QStringList values;
        for (px.First(); !px.Eof(); px.Next())
            values << px.Field(fldNo);
        return values;
    }

    QTemporaryDir fDir;
    QLocale fOldLocale;
};

inline const QList<TPxColumn> kMixedColumns = { { "Name", pxfAlpha, 20 }, { "Number", pxfLong, 4 },
    { "Small", pxfShort, 2 }, { "ActDate", pxfDate, 4 }, { "Amount", pxfNumber, 8 }, { "Price", pxfCurrency, 8 },
    { "Done", pxfLogical, 1 }, { "StartTime", pxfTime, 4 } };

} // namespace hl::test
