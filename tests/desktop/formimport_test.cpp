// The import dialog driven through its widgets: the file asked for, the log
// filled in batches, Ok enabled at the end and the dialog waiting for it.
#include "core/db.h"
#include "core/datamain.h"
#include "desktop/dialogs/formimport.h"
#include "support/demodb.h"

#include <QFile>
#include <QListView>
#include <QProgressBar>
#include <QPushButton>
#include <QStringListModel>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace hl::test {
namespace {

TEST(FormImport, ImportsLogsAndWaitsForOk)
{
    TDemoData demo;
    const int before = demo.DM().Db().scalar(QStringLiteral("SELECT COUNT(*) FROM Journal"))->toInt();
    const QString fileName = demo.Folder() + QStringLiteral("/lines.CSV");
    {
        QFile f(fileName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int d = 1; d <= 300; ++d)
            f.write(QStringLiteral("%1,8:00,9:00,,line %2,Imke Import,Imported/Work\n")
                        .arg(QLocale().toString(QDate(2025, 1, 1).addDays(d), QLocale::ShortFormat))
                        .arg(d)
                        .toUtf8());
    }
    demo.Prompt.Answers = { TPromptAnswer::Yes, TPromptAnswer::Yes };
    TFormImport form(demo.Stores(), demo.Prompt, demo.Clock, nullptr, nullptr);
    EXPECT_GE(form.minimumWidth(), 400);
    EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
    form.AskFile = [&](QWidget*) { return fileName; };
    bool okWasEnabled = false;
    form.OnFinished = [&] {
        auto* ok = form.findChild<QPushButton*>(QStringLiteral("OkButton"));
        okWasEnabled = ok->isEnabled();
        QTimer::singleShot(0, ok, [ok] { QTest::mouseClick(ok, Qt::LeftButton); });
    };
    form.Start();
    EXPECT_TRUE(okWasEnabled);
    EXPECT_FALSE(form.isVisible());
    const QStringList log = form.LogModel()->stringList();
    ASSERT_EQ(log.size(), 302);
    EXPECT_EQ(log.first(), QStringLiteral("Import file:") + fileName);
    EXPECT_EQ(log.last(), QStringLiteral("300 entries imported"));
    EXPECT_EQ(form.findChild<QProgressBar*>()->value(), 100);
    EXPECT_EQ(demo.DM().Db().scalar(QStringLiteral("SELECT COUNT(*) FROM Journal"))->toInt(), before + 300);
    EXPECT_EQ(demo.Prompt.Questions.size(), 2);
}

TEST(FormImport, NoFileNoDialog)
{
    TDemoData demo;
    TFormImport form(demo.Stores(), demo.Prompt, demo.Clock, nullptr, nullptr);
    form.AskFile = [](QWidget*) { return QString(); };
    form.Start();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(form.LogModel()->rowCount(), 0);
}

} // namespace
} // namespace hl::test
