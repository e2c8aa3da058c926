#include "platform/writeahead.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace hl {
namespace {

    // The writes only start early: what a writer wrote, and still writes
    // after, is the file's, and a file that is not there costs nothing.
    TEST(WriteAheadTest, StartsWritesWithoutTouchingTheFile)
    {
        QTemporaryDir dir;
        const QString name = dir.filePath(QStringLiteral("data.sdb"));
        QFile writer(name);
        ASSERT_TRUE(writer.open(QIODevice::WriteOnly));
        writer.write(QByteArray(1 << 20, 'a'));
        writer.flush();
        TWriteAhead ahead(name);
        ahead.Start();
        writer.write("tail");
        writer.close();
        ahead.Start();
        ahead.Finish();
        QFile reader(name);
        ASSERT_TRUE(reader.open(QIODevice::ReadOnly));
        EXPECT_EQ(reader.readAll(), QByteArray(1 << 20, 'a') + "tail");

        TWriteAhead missing(dir.filePath(QStringLiteral("missing.sdb")));
        missing.Start();
        missing.Finish();
        TWriteAhead unnamed { QString() };
        unnamed.Start();
        unnamed.Finish();
    }

} // namespace
} // namespace hl
