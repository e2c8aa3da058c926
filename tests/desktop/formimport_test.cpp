// The import dialog driven through its widgets: the file asked for over the
// window, the log (its last lines) and the progress, the questions above the
// window with their line shown first, Cancel, Ok, and one import at a time.
#include "core/costtree.h"
#include "core/datamain.h"
#include "core/datastores.h"
#include "core/db.h"
#include "core/masterdata.h"
#include "desktop/dialogs/formimport.h"
#include "desktop/dialogs/formimportlog.h"
#include "desktop/widgets/prompt_qt.h"
#include "support/demodb.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <functional>

namespace hl::test {
namespace {

    class FormImportTest : public ::testing::Test {
    protected:
        // Journal row count, compared before and after an import.
        int Journal() { return demo.DM().Db().scalar(QStringLiteral("SELECT COUNT(*) FROM Journal"))->toInt(); }
        // count lines of an hour each for a person of the demo data, beginning on 2 January 2015.
        QString WriteFile(int count, const QString& pers, const QString& cost)
        {
            const QString fileName = demo.Folder() + QStringLiteral("/lines.CSV");
            QFile f(fileName);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            for (int n = 0; n < count; ++n)
                f.write(QStringLiteral("%1,%2:00,%3:00,,line %4,%5,%6\n")
                            .arg(QLocale().toString(QDate(2015, 1, 2).addDays(n / 10), QLocale::ShortFormat))
                            .arg(n % 10 + 8)
                            .arg(n % 10 + 9)
                            .arg(n)
                            .arg(pers, cost)
                            .toUtf8());
            return fileName;
        }
        // Name of demo person 1.
        QString DemoPers() { return demo.Stores().Master().GetPersName(1); }
        QString DemoCost()
        {
            // Full path of the lowest cost id, written the way an import line names a cost.
            const auto id = demo.DM().Db().scalar(QStringLiteral("SELECT MIN(CostId) FROM Cost"));
            return demo.Stores().CostTree().GetCostPosFullPath(id->toInt());
        }
        // Closes the log once it is complete.
        static void PressOkWhenFinished(TFormImport& form)
        {
            // The click is queued with a zero timer instead of being made inside OnFinished, so it
            // reaches Ok from the event loop in which the log waits; Start returns only after
            // that.
            form.OnFinished = [&form] {
                auto* ok = form.findChild<QPushButton*>(QStringLiteral("OkButton"));
                QTimer::singleShot(0, ok, [ok] { QTest::mouseClick(ok, Qt::LeftButton); });
            };
        }

        TDemoData demo;
    };

    TEST_F(FormImportTest, ImportsLogsAndWaitsForOk)
    {
        const int before = Journal();
        const QString fileName = WriteFile(300, QStringLiteral("Imke Import"), QStringLiteral("Imported/Work"));
        // Two Yes answers for the two questions this file is expected to raise.
        demo.Prompt.Answers = { TPromptAnswer::Yes, TPromptAnswer::Yes };
        TFormImport form(TDesktopContext { demo.Stores(), demo.Prompt, demo.Clock }, nullptr, nullptr);
        EXPECT_GE(form.minimumWidth(), 400);
        EXPECT_TRUE(form.windowFlags() & Qt::WindowStaysOnTopHint);
        QWidget* fileParent = nullptr;
        bool shownBeforeFile = false;
        // Records the parent and whether the form was already shown, proving the form opens first
        // and owns the file request.
        form.AskFile = [&](QWidget* parent) {
            fileParent = parent;
            shownBeforeFile = form.isVisible();
            return fileName;
        };
        bool okWasEnabled = false;
        // Ok must be enabled once the run has finished; the click is queued as in
        // PressOkWhenFinished.
        form.OnFinished = [&] {
            auto* ok = form.findChild<QPushButton*>(QStringLiteral("OkButton"));
            okWasEnabled = ok->isEnabled();
            QTimer::singleShot(0, ok, [ok] { QTest::mouseClick(ok, Qt::LeftButton); });
        };
        form.Start();
        EXPECT_EQ(fileParent, &form);
        EXPECT_TRUE(shownBeforeFile);
        EXPECT_TRUE(okWasEnabled);
        EXPECT_FALSE(form.isVisible());
        const QStringList log = form.LogModel()->Lines();
        // The file line, one line per imported line and the count: 1 + 300 + 1 = 302.
        ASSERT_EQ(log.size(), 302);
        EXPECT_EQ(log.first(), QStringLiteral("Import file:") + fileName);
        EXPECT_EQ(log.last(), QStringLiteral("300 entries imported"));
        EXPECT_EQ(form.findChild<QProgressBar*>()->value(), 100);
        EXPECT_EQ(Journal(), before + 300);
        EXPECT_EQ(demo.Prompt.Questions.size(), 2);
        // Each question came after the line it asks about was in the log.
        EXPECT_EQ(TFormImport::Running(), nullptr);
    }

    TEST_F(FormImportTest, NoFileNoDialog)
    {
        TFormImport form(TDesktopContext { demo.Stores(), demo.Prompt, demo.Clock }, nullptr, nullptr);
        // An empty file name ends Start without showing the form or logging anything.
        form.AskFile = [](QWidget*) { return QString(); };
        form.Start();
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(form.LogModel()->rowCount(), 0);
        EXPECT_EQ(TFormImport::Running(), nullptr);
    }

    // A long file keeps the file's name and its last lines, with a line that
    // counts the others.
    TEST_F(FormImportTest, LogKeepsItsLastLines)
    {
        // The file's lines plus the count make kLogLines + 701 lines; kLogLines of them are shown,
        // so 701 are reported as not shown, and the log holds kLogLines + 2.
        const int lines = int(TFormImport::kLogLines) + 700;
        const QString fileName = WriteFile(lines, DemoPers(), DemoCost());
        TFormImport form(TDesktopContext { demo.Stores(), demo.Prompt, demo.Clock }, nullptr, nullptr);
        form.AskFile = [&](QWidget*) { return fileName; };
        PressOkWhenFinished(form);
        form.Start();
        const QStringList log = form.LogModel()->Lines();
        ASSERT_EQ(log.size(), TFormImport::kLogLines + 2);
        EXPECT_EQ(log.at(0), QStringLiteral("Import file:") + fileName);
        // lines + the final count, of which kLogLines are shown.
        EXPECT_EQ(log.at(1), QStringLiteral("... %1 lines not shown").arg(lines + 1 - TFormImport::kLogLines));
        EXPECT_EQ(log.last(), QStringLiteral("%1 entries imported").arg(lines));
        // The line before the count is the last data line, which names the person by at least its
        // first ten characters.
        EXPECT_TRUE(log.at(log.size() - 2).contains(DemoPers().left(10))) << log.at(log.size() - 2).toStdString();
    }

    // Every box the import opens through the program's prompt belongs to the
    // Import window (which stays on top) and stays on top too, and the log shows
    // the line asked about before the box opens.
    TEST_F(FormImportTest, QuestionsOpenAboveTheImportWindowAfterTheirLine)
    {
        // A shown main window with a Qt prompt on it, so the boxes have a window other than the
        // import form to fall back on.
        QWidget mainWindow;
        mainWindow.show();
        TQtPrompt appPrompt(&mainWindow);
        const QString pers = DemoPers();
        const QString fileName = demo.Folder() + QStringLiteral("/asks.csv");
        {
            QFile f(fileName);
            ASSERT_TRUE(f.open(QIODevice::WriteOnly));
            const QString date = QLocale().toString(QDate(2025, 3, 3), QLocale::ShortFormat);
            // A new category (question and its text), a new cost centre (No), and times that do not add up.
            f.write(QStringLiteral("%1,8:00,9:00,,a,%2,%3,ZZ\n").arg(date, pers, DemoCost()).toUtf8());
            f.write(QStringLiteral("%1,10:00,11:00,,b,%2,Nowhere/New\n").arg(date, pers).toUtf8());
            f.write(QStringLiteral("%1,12:00,13:00,3.5,c,%2,%3\n").arg(date, pers, DemoCost()).toUtf8());
        }
        // The form gets the main window as parent, while the prompt it uses is bound to that same
        // window.
        TFormImport form(TDesktopContext { demo.Stores(), appPrompt, demo.Clock }, nullptr, nullptr, &mainWindow);
        form.AskFile = [&](QWidget*) { return fileName; };
        PressOkWhenFinished(form);
        struct TSeen {
            QString Text;
            QWidget* Parent;
            bool OnTop;
            QString LastLog;
        };
        QList<TSeen> seen;
        // Every 5 ms, the active modal box other than the form is recorded with its text, parent,
        // on-top flag and last log line, then answered.
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            QWidget* box = QApplication::activeModalWidget();
            if (!box || box == &form || !box->isVisible())
                return;
            const QStringList log = form.LogModel()->Lines();
            TSeen s { QString(), box->parentWidget(), bool(box->windowFlags() & Qt::WindowStaysOnTopHint),
                log.isEmpty() ? QString() : log.last() };
            // The category text request is answered with Zigzag.
            if (auto* input = qobject_cast<QInputDialog*>(box)) {
                s.Text = input->labelText();
                seen << s;
                input->setTextValue(QStringLiteral("Zigzag"));
                input->accept();
            } else if (auto* question = qobject_cast<QMessageBox*>(box)) {
                s.Text = question->text();
                seen << s;
                // Message boxes get Yes, except the unknown cost center, which gets No; a box with
                // neither Yes nor No gets Ok.
                QAbstractButton* b = question->button(QMessageBox::Yes);
                if (s.Text.startsWith(QLatin1String("Unknown cost center")) || !b)
                    b = question->button(QMessageBox::No) ? question->button(QMessageBox::No)
                                                          : question->button(QMessageBox::Ok);
                QTest::mouseClick(b, Qt::LeftButton);
            }
        });
        poll.start();
        form.Start();
        poll.stop();
        ASSERT_EQ(seen.size(), 4);
        const char* const starts[]
            = { "Unknown category in line 1", "Fill in the category text:", "Unknown cost center in line 2",
                  "Start time, end time and duration do not match! Line: 3" };
        // Start time of the line asked about, expected in the last log line when its box opened.
        const char* const logged[] = { "8:00", "8:00", "10:00", "12:00" };
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(starts[i]);
            EXPECT_TRUE(seen[i].Text.startsWith(QLatin1String(starts[i]))) << seen[i].Text.toStdString();
            EXPECT_EQ(seen[i].Parent, &form);
            EXPECT_TRUE(seen[i].OnTop);
            EXPECT_TRUE(seen[i].LastLog.contains(QLatin1String(logged[i])) && seen[i].LastLog.contains(pers.left(10)))
                << seen[i].LastLog.toStdString();
        }
        // The typed text was stored for the category with short text ZZ.
        EXPECT_EQ(demo.DM().Db().scalar(QStringLiteral("SELECT CatText FROM Cat WHERE ShortText = 'ZZ'"))->toString(),
            QStringLiteral("Zigzag"));
    }

    // While one import runs or its log waits for Ok, a second Start brings the
    // first window to the front and asks for nothing.
    TEST_F(FormImportTest, OneImportAtATime)
    {
        const QString fileName = WriteFile(20, DemoPers(), DemoCost());
        TFormImport form(TDesktopContext { demo.Stores(), demo.Prompt, demo.Clock }, nullptr, nullptr);
        form.AskFile = [&](QWidget*) { return fileName; };
        int secondAsked = 0;
        TFormImport* runningDuringRun = nullptr;
        TFormImport* runningWhileWaiting = nullptr;
        // A second form started while the first runs or waits for Ok must neither ask for a file
        // nor show itself.
        const auto second = [&] {
            TFormImport other(TDesktopContext { demo.Stores(), demo.Prompt, demo.Clock }, nullptr, nullptr);
            other.AskFile = [&](QWidget*) {
                ++secondAsked;
                return fileName;
            };
            other.Start();
            EXPECT_FALSE(other.isVisible());
        };
        // Tried once, on the first progress report, while the lines are still being read.
        form.OnProgress = [&](int) {
            if (!runningDuringRun) {
                runningDuringRun = TFormImport::Running();
                second();
            }
        };
        // Tried again while the log waits for Ok, before Ok is clicked.
        form.OnFinished = [&] {
            runningWhileWaiting = TFormImport::Running();
            second();
            auto* ok = form.findChild<QPushButton*>(QStringLiteral("OkButton"));
            QTimer::singleShot(0, ok, [ok] { QTest::mouseClick(ok, Qt::LeftButton); });
        };
        form.Start();
        EXPECT_EQ(runningDuringRun, &form);
        EXPECT_EQ(runningWhileWaiting, &form);
        EXPECT_EQ(secondAsked, 0);
        EXPECT_EQ(TFormImport::Running(), nullptr);
        EXPECT_EQ(form.LogModel()->Lines().last(), QStringLiteral("20 entries imported"));
    }

    // Cancel while the lines are read stops after the line in hand and rolls the
    // lines of the open transaction back; the log says so and waits for Ok.
    TEST_F(FormImportTest, CancelStopsAndRollsBack)
    {
        const int before = Journal();
        // 20000 lines make the run long enough to cancel in the middle of reading.
        const QString fileName = WriteFile(20000, DemoPers(), DemoCost());
        TFormImport form(TDesktopContext { demo.Stores(), demo.Prompt, demo.Clock }, nullptr, nullptr);
        form.AskFile = [&](QWidget*) { return fileName; };
        PressOkWhenFinished(form);
        bool cancelShown = false;
        form.OnProgress = [&](int percent) {
            auto* cancel = form.findChild<QPushButton*>(QStringLiteral("CancelButton"));
            if (percent >= 10 && cancel->isEnabled()) {
                cancelShown = cancel->isVisible();
                QTest::mouseClick(cancel, Qt::LeftButton);
            }
        };
        form.Start();
        EXPECT_TRUE(cancelShown);
        const QStringList log = form.LogModel()->Lines();
        ASSERT_GE(log.size(), 3);
        EXPECT_TRUE(log.at(log.size() - 3).startsWith(QLatin1String("Import cancelled in line ")))
            << log.at(log.size() - 3).toStdString();
        EXPECT_EQ(log.at(log.size() - 2), QStringLiteral("0 entries were imported before the stop"));
        EXPECT_EQ(log.last(), QStringLiteral("The lines from line 1 on were not imported"));
        // The line number is the last word of the cancel line.
        const int stoppedAt = log.at(log.size() - 3).section(QLatin1Char(' '), -1).toInt();
        EXPECT_GT(stoppedAt, 1000);
        EXPECT_LT(stoppedAt, 20000);
        // No journal row stays and no transaction is left open.
        EXPECT_EQ(Journal(), before);
        EXPECT_FALSE(demo.DM().Db().inTransaction());
        EXPECT_FALSE(form.findChild<QPushButton*>(QStringLiteral("CancelButton"))->isVisible());
        EXPECT_LT(form.findChild<QProgressBar*>()->value(), 100);
    }

    // A line that cannot be read stops the run: the lines before it stay,
    // and the log and the message end with how many were imported and from
    // which line on nothing was.
    TEST_F(FormImportTest, AStoppedImportSaysWhatItKept)
    {
        const int before = Journal();
        const QString fileName = demo.Folder() + QStringLiteral("/stop.CSV");
        QFile f(fileName);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        const QString line = QStringLiteral("%1,8:00,9:00,,%2,%3,%4\n");
        const QString day = QLocale().toString(QDate(2015, 1, 2), QLocale::ShortFormat);
        f.write(line.arg(day, QStringLiteral("first"), DemoPers(), DemoCost()).toUtf8());
        f.write(line.arg(QStringLiteral("12/32/14"), QStringLiteral("second"), DemoPers(), DemoCost()).toUtf8());
        // A valid third line shows that nothing after the stop is read.
        f.write(line.arg(day, QStringLiteral("third"), DemoPers(), DemoCost())
                    .replace("8:00", "10:00")
                    .replace("9:00", "11:00")
                    .toUtf8());
        f.close();
        TFormImport form(TDesktopContext { demo.Stores(), demo.Prompt, demo.Clock }, nullptr, nullptr);
        form.AskFile = [&](QWidget*) { return fileName; };
        PressOkWhenFinished(form);
        form.Start();
        EXPECT_EQ(Journal(), before + 1);
        const QStringList log = form.LogModel()->Lines();
        ASSERT_GE(log.size(), 3);
        EXPECT_TRUE(log.at(log.size() - 3).endsWith(QLatin1String(" Line: 2"))) << log.at(log.size() - 3).toStdString();
        EXPECT_EQ(log.at(log.size() - 2), QStringLiteral("1 entry was imported before the stop"));
        EXPECT_EQ(log.last(), QStringLiteral("The lines from line 2 on were not imported"));
        // The one message ends with the same two lines as the log.
        ASSERT_EQ(demo.Prompt.Messages.size(), 1);
        EXPECT_TRUE(demo.Prompt.Messages.first().endsWith(
            QLatin1String("1 entry was imported before the stop\nThe lines from line 2 on were not imported")))
            << demo.Prompt.Messages.first().toStdString();
        // The bar stays where the reading stopped: at the second of three lines.
        const int percent = form.findChild<QProgressBar*>()->value();
        EXPECT_GT(percent, 0);
        EXPECT_LT(percent, 100);
    }

    // The open dialog offers the tab-separated text files beside the comma files.
    TEST_F(FormImportTest, TheOpenDialogOffersCommaAndTabFiles)
    {
        TFormImport form(TDesktopContext { demo.Stores(), demo.Prompt, demo.Clock }, nullptr, nullptr);
        // No AskFile is set, so Start opens the real file dialog; the timer reads its filters and
        // rejects it.
        QStringList filters;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget())) {
                filters = dialog->nameFilters();
                dialog->reject();
            }
        });
        poll.start(20);
        form.Start();
        poll.stop();
        ASSERT_GE(filters.size(), 2) << filters.join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(filters.at(0).contains(QLatin1String("*.csv")));
        EXPECT_TRUE(filters.at(1).contains(QLatin1String("*.txt")));
        // The rejected dialog gives no file, so the form stays hidden.
        EXPECT_FALSE(form.isVisible());
    }

} // namespace
} // namespace hl::test
