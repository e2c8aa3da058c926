/*
 * Tests of the importer, each feeding a CSV or tab-separated byte array either to the fixture's
 * Import or to a TImporter built over a TImportStore. Each scripts the prompt's answers, then
 * checks the Journal and Expense rows, the log lines, the messages and questions shown, and the
 * sync commands sent. Most tests are tables run in a loop under SCOPED_TRACE, and they clear the
 * tables and the prompt and log lists before each case so that nothing carries over.
 * ImportSyncTest swaps in TCommitOrderOutbox, which records each command only once its transaction
 * has committed, so the tests can compare commands with commits and questions.
 */
#include "core/importer.h"
#include "core/importstore.h"
#include "core/journal.h"
#include "import_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <random>

namespace hl::test {
namespace {

    // Each broken or odd file is read from the fixture's File and imported into an empty journal
    // and expense table; the case states the outcome, what was last said to the user, the last log
    // line and how many rows stay.
    TEST_F(ImportTest, BrokenFiles)
    {
        struct Case {
            const char* file;
            // Consumed in order by the prompt's questions; an empty list means no question is
            // expected to need an answer.
            QList<TPromptAnswer> answers;
            TImportResult result;
            // Matched as a substring, so a case may give only the start of a long question, as the
            // Cancel case of unknown_person.csv does.
            const char* message; // the last message or question, empty: none
            const char* lastLog; // contained in the last log line
            // Counted by Rows(), which covers both journal and expense rows.
            int rows;
        };
        const Case cases[] = {
            { "empty.csv", {}, TImportResult::Done, "", "0 entries imported", 0 },
            { "comments.csv", {}, TImportResult::Done, "", "0 entries imported", 0 },
            { "missing_end.csv", {}, TImportResult::Stopped, "'' is not a valid time Line: 1",
                "The lines from line 1 on were not imported", 0 },
            { "bad_date.csv", {}, TImportResult::Stopped, "'31/02/25' is not a valid date Line: 1",
                "The lines from line 1 on were not imported", 0 },
            { "open_quote.csv", { TPromptAnswer::Ok }, TImportResult::Done, "Empty name of the collaborator in line 1",
                "0 entries imported", 0 },
            { "long_line.csv", { TPromptAnswer::Ok }, TImportResult::Done, "Empty name of the collaborator in line 1",
                "0 entries imported", 0 },
            { "latin1.csv", {}, TImportResult::Done, "", "1 entry imported", 1 },
            { "nul.csv", {}, TImportResult::Stopped, "'1/ 5/25' is not a valid date Line: 2",
                "The lines from line 2 on were not imported", 1 },
            { "end_before_start.csv", { TPromptAnswer::Ok }, TImportResult::Done,
                "Start time, end time and duration do not match! Line: 1", "0 entries imported", 0 },
            { "overlap.csv", { TPromptAnswer::Ok }, TImportResult::Done,
                "The journal already holds another entry at this time \r1/5/25 8:00 for this person\rAnna Berg in line "
                "1\rDo you want to ignore this line and continue the import?",
                "0 entries imported", 2 },
            { "unknown_person.csv", { TPromptAnswer::No }, TImportResult::Done,
                "Unknown personnel entry in line 1\nWould you like to create the collaborator \"Nobody Here\" now?",
                "1 entry imported", 1 },
            { "unknown_person.csv", { TPromptAnswer::Cancel }, TImportResult::Cancelled, "Unknown personnel entry",
                "The lines from line 1 on were not imported", 0 },
            { "exp9.csv", {}, TImportResult::Stopped, "'EXP9' is not a valid expense type Line: 1",
                "The lines from line 1 on were not imported", 0 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.file);
            // Both tables are emptied so Rows() counts only what this case wrote.
            db.execScript(QStringLiteral("DELETE FROM Journal; DELETE FROM Expense;"));
            // The overlap case needs two stored entries for person 1 on 5 Jan 2025, 8:00–10:00 and
            // 10:00–12:00 (times as hours times 10000, so 80000 is the 8:00 in the question); the
            // skipped line leaves exactly these 2 rows.
            if (QByteArray(c.file) == "overlap.csv") {
                Put(1, D(2025, 1, 5), 80000, 100000);
                Put(1, D(2025, 1, 5), 100000, 120000);
            }
            prompt.Messages.clear();
            prompt.Questions.clear();
            // Rebuilt from the case's list for every file, so answers left over from one case are
            // never taken by the next.
            prompt.Answers = { c.answers.begin(), c.answers.end() };
            log.clear();
            EXPECT_EQ(Import(QString::fromLatin1(c.file), File(c.file)), c.result);
            // Messages come first, so last() is the last question whenever one was asked and the
            // last message only otherwise.
            const QStringList said = prompt.Messages + prompt.Questions;
            if (*c.message == 0)
                EXPECT_TRUE(said.isEmpty()) << said.join(QLatin1Char('|')).toStdString();
            else
                EXPECT_TRUE(!said.isEmpty() && said.last().contains(QString::fromUtf8(c.message)))
                    << said.join(QLatin1Char('|')).toStdString();
            // Asserted rather than expected, because log.last() on an empty list must not be
            // reached.
            ASSERT_FALSE(log.isEmpty());
            EXPECT_TRUE(log.last().contains(QString::fromUtf8(c.lastLog))) << log.last().toStdString();
            EXPECT_EQ(Rows(), c.rows);
            // The file's second line is refused at its date, yet its first line keeps the text "a
            // b".
            if (QByteArray(c.file) == "nul.csv") {
                EXPECT_EQ(Text(QStringLiteral("SELECT Text FROM Journal")), QStringLiteral("a b"));
            }
            // The Latin-1 bytes of the file must arrive as the umlauts of "Grüße", not as broken
            // UTF-8.
            if (QByteArray(c.file) == "latin1.csv") {
                EXPECT_EQ(Text(QStringLiteral("SELECT Text FROM Journal WHERE PersId = 2")), QStringLiteral(u"Grüße"));
            }
        }
    }

    // Each line is logged in right-aligned columns, as the log has always
    // shown them: a field with umlauts takes its characters' room, and a
    // field longer than its column is not cut.
    TEST_F(ImportTest, TheLogShowsEachLineInItsColumns)
    {
        // Mirrors the log's layout: four right-aligned columns 8, 8, 10 and 20 characters wide.
        // "Jürgen Müller" has 13 characters, more than its column of 10, so it appears whole with
        // no padding, while "8:00" is padded to "    8:00".
        const auto printed = [](const char* a, const char* b, const char* c, const char* d) {
            return QString::asprintf("%8s %8s %10s %20s", a, b, c, d);
        };
        // Built from a UTF-16 literal and sent as UTF-8, so the umlauts reach the importer as
        // multi-byte sequences.
        const QByteArray file = QStringLiteral(u"1/5/25,8:00,9:00,,a,Jürgen Müller,Alpha\n"
                                               u"1/5/25,9:00,10:00,,b,Anna Berg,Group/Beta\n"
                                               u"EXP,1/6/25,Grüße,Jürgen Müller,Alpha,0,12.50,0,0,0,\n")
                                    .toUtf8();
        ASSERT_EQ(Import(QStringLiteral("d.csv"), file), TImportResult::Done);
        EXPECT_TRUE(log.contains(printed("1/5/25", "8:00", "Jürgen Müller", "Alpha"))) << log.join(u'|').toStdString();
        EXPECT_TRUE(log.contains(printed("1/5/25", "9:00", "Anna Berg", "Group/Beta")));
        // Expense lines fill the columns in their own order: date, person, cost centre, then the
        // text.
        EXPECT_TRUE(log.contains(printed("1/6/25", "Jürgen Müller", "Alpha", "Grüße"))) << log.join(u'|').toStdString();
    }

    // The file name's upper-case extension is accepted. A second import of the same lines adds no
    // row.
    TEST_F(ImportTest, GoodFileTwiceWritesOnce)
    {
        ASSERT_EQ(Import(QStringLiteral("good.CSV"), File("good.csv")), TImportResult::Done);
        EXPECT_TRUE(prompt.Questions.isEmpty()) << prompt.Questions.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM Journal")), 2);
        // A quoted field keeps its comma and its line break as one text.
        EXPECT_EQ(Text(QStringLiteral("SELECT Text FROM Journal WHERE StartTime = 80000")),
            QStringLiteral("Call, then\nmail"));
        EXPECT_EQ(Int(QStringLiteral("SELECT CatId FROM Journal WHERE StartTime = 80000")), 1);
        EXPECT_EQ(Int(QStringLiteral("SELECT CostId FROM Journal WHERE StartTime > 80000")), 2);
        // The expected duration is written as the literal difference given, for the later of the
        // two journal lines.
        EXPECT_EQ(Int(QStringLiteral("SELECT Time100Min FROM Journal WHERE StartTime > 80000")), 240000 - 193333);
        EXPECT_EQ(Int(QStringLiteral("SELECT Typ FROM Expense WHERE BelegNo = 5")), 3);
        EXPECT_EQ(Int(QStringLiteral("SELECT Amount FROM Expense WHERE BelegNo = 0")), 1250);
        EXPECT_EQ(log.last(), QStringLiteral("4 entries imported"));
        const int rows = Rows();
        ASSERT_EQ(Import(QStringLiteral("good.csv"), File("good.csv")), TImportResult::Done);
        EXPECT_EQ(Rows(), rows);
        // The import is expected to have asked the main window to reload its cost tree.
        EXPECT_TRUE(mainWindow.Calls.contains(QStringLiteral("ReloadCostTree")));
    }

    // An amount that cannot be read stops the import at its line, names the
    // line and the text, and nothing is stored as 0; what stays is counted.
    TEST_F(ImportTest, AnUnreadableAmountStopsAtItsLine)
    {
        // Amounts are stored in hundredths: 12.5 becomes 1250 and 1,234.56 becomes 123456 under
        // en_US. In the German case "12.5" is expected to be stored as 1250, the same as "12,5".
        const struct {
            QLocale Locale;
            const char* File;
            int Amounts[2];
        } cases[] = {
            { QLocale(QStringLiteral("en_US")),
                "EXP\t1/6/25\tTaxi\tAnna Berg\tAlpha\t1\t12.5\t0\t\t0\t\n"
                "; a comment is no line\n"
                "EXP\t1/6/25\tBus\tAnna Berg\tAlpha\t2\t1,234.56\t0\t\t0\t\n"
                "EXP\t1/6/25\tLunch\tAnna Berg\tAlpha\t3\tabc\t0\t\t0\t\n"
                "EXP\t1/6/25\tHotel\tAnna Berg\tAlpha\t4\t80\t0\t\t0\t\n",
                { 1250, 123456 } },
            { QLocale(QLocale::German, QLocale::Germany),
                "EXP\t06.01.25\tTaxi\tAnna Berg\tAlpha\t1\t12,5\t0\t\t0\t\n"
                "EXP\t06.01.25\tBus\tAnna Berg\tAlpha\t2\t12.5\t0\t\t0\t\n"
                "EXP\t06.01.25\tLunch\tAnna Berg\tAlpha\t3\tabc\t0\t\t0\t\n",
                { 1250, 1250 } },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.Locale.name().toStdString());
            db.execScript(QStringLiteral("DELETE FROM Expense;"));
            prompt.Messages.clear();
            log.clear();
            EXPECT_EQ(Import(QStringLiteral("expenses.txt"), QByteArray(c.File), c.Locale), TImportResult::Stopped);
            ASSERT_EQ(prompt.Messages.size(), 1);
            EXPECT_TRUE(prompt.Messages.first().startsWith(QStringLiteral("'abc' is not a valid amount Line: 3")))
                << prompt.Messages.first().toStdString();
            // The two lines before the stop are kept, and the unreadable amount leaves no row with
            // amount 0.
            EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM Expense")), 2);
            EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM Expense WHERE Amount = 0")), 0);
            EXPECT_EQ(Int(QStringLiteral("SELECT Amount FROM Expense WHERE BelegNo = 1")), c.Amounts[0]);
            EXPECT_EQ(Int(QStringLiteral("SELECT Amount FROM Expense WHERE BelegNo = 2")), c.Amounts[1]);
            EXPECT_TRUE(log.contains(QStringLiteral("2 entries were imported before the stop")))
                << log.join(QLatin1Char('|')).toStdString();
            EXPECT_EQ(log.last(), QStringLiteral("The lines from line 3 on were not imported"));
        }
    }

    // The summary counts the entries written: lines skipped as identical or
    // at a question add nothing.
    TEST_F(ImportTest, TheSummaryCountsTheEntriesWritten)
    {
        // The single No declines creating "Nobody Here", so that line is skipped. The repeated
        // first line is skipped as identical, which leaves one journal and one expense row.
        prompt.Answers = { TPromptAnswer::No };
        const QByteArray file = "1/5/25,8:00,9:00,,a,Anna Berg,Alpha\n"
                                "1/5/25,8:00,9:00,,a,Anna Berg,Alpha\n"
                                "1/5/25,9:00,10:00,,b,Nobody Here,Alpha\n"
                                "EXP,1/6/25,Taxi,Anna Berg,Alpha,1,12.50,0,,0,\n";
        ASSERT_EQ(Import(QStringLiteral("d.csv"), file), TImportResult::Done);
        EXPECT_EQ(Rows(), 2);
        EXPECT_EQ(log.last(), QStringLiteral("2 entries imported"));
        log.clear();
        // No trailing newline: the last line is still read, and as it is already stored it counts
        // as 0.
        ASSERT_EQ(Import(QStringLiteral("d.csv"), "1/5/25,8:00,9:00,,a,Anna Berg,Alpha"), TImportResult::Done);
        EXPECT_EQ(log.last(), QStringLiteral("0 entries imported"));
    }

    TEST_F(ImportTest, DurationsAndTabs)
    {
        // Tab-separated lines with a duration field: 4.0 and 4:00 agree with 8:00–12:00, while 3.5
        // does not and raises a question that Ok answers by skipping the line.
        struct Case {
            const char* line;
            bool accepted;
        };
        const Case cases[] = {
            { "1/5/25\t8:00\t12:00\t4.0\tx\tAnna Berg\tAlpha", true },
            { "1/6/25\t8:00\t12:00\t4:00\tx\tAnna Berg\tAlpha", true },
            { "1/7/25\t8:00\t12:00\t3.5\tx\tAnna Berg\tAlpha", false },
            { "1/8/25\t8:00\t0:00\t\tx\tAnna Berg\tA/B", true },
            { "1/9/25\t0:00\t0:00\t\tx\tAnna Berg\tAlpha", true },
        };
        // Rows are not cleared between cases, so each case is measured against the count before
        // it.
        for (const Case& c : cases) {
            SCOPED_TRACE(c.line);
            prompt.Questions.clear();
            const int before = Rows();
            prompt.Answers = { TPromptAnswer::Ok };
            EXPECT_EQ(Import(QStringLiteral("d.txt"), QByteArray(c.line)), TImportResult::Done);
            EXPECT_EQ(Rows() - before, c.accepted ? 1 : 0);
            EXPECT_EQ(prompt.Questions.isEmpty(), c.accepted);
        }
        // No accepted line is stored shorter than the 40000 of the four-hour lines, the midnight
        // cases included.
        EXPECT_EQ(Int(QStringLiteral("SELECT MIN(Time100Min) FROM Journal")), 40000);
        // The path "A/B" resolves to cost id 3; the date is bound as a parameter.
        EXPECT_EQ(Int(QStringLiteral("SELECT CostId FROM Journal WHERE ActDate = ?"), { D(2025, 1, 8) }), 3);
    }

    // A line starting where a stored entry starts replaces it without a question when it overlaps
    // nothing else: 8:00–10:00 becomes 8:00–11:00.
    TEST_F(ImportTest, SameStartReplacesWhenNothingElseCollides)
    {
        Put(1, D(2025, 1, 5), 80000, 100000);
        ASSERT_EQ(Import(QStringLiteral("d.csv"), "1/5/25,8:00,11:00,,new,Anna Berg,Alpha"), TImportResult::Done);
        EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM Journal")), 1);
        EXPECT_EQ(Int(QStringLiteral("SELECT EndTime FROM Journal")), 110000);
        EXPECT_EQ(Text(QStringLiteral("SELECT Text FROM Journal")), QStringLiteral("new"));
    }

    TEST_F(ImportTest, CreatesAskedForRecordsOnce)
    {
        // Three Yes answers create the category, the cost centre and the person; the one input
        // answer is the new category's text.
        prompt.Answers = { TPromptAnswer::Yes, TPromptAnswer::Yes, TPromptAnswer::Yes };
        prompt.InputAnswers = { QStringLiteral("Travel time") };
        // The second line names the person in lower case. It must find the person created for the
        // first line, so only three questions are asked and one PersId is used.
        const QByteArray file = "1/5/25,8:00,9:00,,a,Nina Neu,Top/Sub/New,TR\n"
                                "1/5/25,9:00,10:00,,b,nina neu,Top/Sub/New,TR\n";
        ASSERT_EQ(Import(QStringLiteral("d.csv"), file), TImportResult::Done);
        EXPECT_EQ(prompt.Questions.size(), 3) << prompt.Questions.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM Journal")), 2);
        EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(DISTINCT PersId) FROM Journal")), 1);
        EXPECT_EQ(
            Text(QStringLiteral("SELECT CatText FROM Cat WHERE ShortText = 'TR'")), QStringLiteral("Travel time"));
        EXPECT_EQ(tree.SearchCostWithPath(QStringLiteral("Top/Sub/New")),
            Int(QStringLiteral("SELECT DISTINCT CostId FROM Journal")));
        EXPECT_EQ(md.PersName().value(Int(QStringLiteral("SELECT DISTINCT PersId FROM Journal"))),
            QStringLiteral("Nina Neu"));
    }

    // A category is never made without a name: a text left empty takes the
    // short text, and Cancel in the text box takes the Yes back (the line is
    // left out).
    TEST_F(ImportTest, ACreatedCategoryAlwaysHasAName)
    {
        struct Case {
            const char* Short;
            // Each entry answers one text box; an empty deque makes the box report Cancel.
            std::deque<QString> Inputs; // none: the text box is cancelled
            int Categories;
            const char* Text;
            int Rows;
        };
        // " Travel time " is stored trimmed; an empty or blank text falls back to the short text;
        // a cancelled box creates nothing and leaves the line out.
        const Case cases[] = {
            { "TA", { QStringLiteral(" Travel time ") }, 1, "Travel time", 1 },
            { "TB", { QString() }, 1, "TB", 1 },
            { "TC", { QStringLiteral("   ") }, 1, "TC", 1 },
            { "TD", {}, 0, "", 0 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Short);
            // Only journal rows are cleared, so categories made by earlier cases stay. Each case
            // uses its own short text so the counts stay apart.
            db.execScript(QStringLiteral("DELETE FROM Journal;"));
            prompt.Answers = { TPromptAnswer::Yes };
            prompt.InputAnswers = c.Inputs;
            const QByteArray line = QByteArray("1/5/25,8:00,9:00,,a,Anna Berg,Alpha,") + c.Short + "\n";
            ASSERT_EQ(Import(QStringLiteral("c.csv"), line), TImportResult::Done);
            const QString shortText = QString::fromLatin1(c.Short);
            EXPECT_EQ(
                Int(QStringLiteral("SELECT COUNT(*) FROM Cat WHERE ShortText = '%1'").arg(shortText)), c.Categories);
            if (c.Categories > 0) {
                EXPECT_EQ(Text(QStringLiteral("SELECT CatText FROM Cat WHERE ShortText = '%1'").arg(shortText)),
                    QString::fromLatin1(c.Text));
            }
            EXPECT_EQ(Rows(), c.Rows);
        }
        // A short text of blanks names no category at all.
        db.execScript(QStringLiteral("DELETE FROM Journal;"));
        prompt.Questions.clear();
        // A short text of blanks raises no question and is stored as CatId -1.
        ASSERT_EQ(Import(QStringLiteral("c.csv"), "1/5/25,8:00,9:00,,a,Anna Berg,Alpha,   \n"), TImportResult::Done);
        EXPECT_TRUE(prompt.Questions.isEmpty());
        EXPECT_EQ(Int(QStringLiteral("SELECT CatId FROM Journal")), -1);
    }

    // The views stop at 31 December 9998: an entry after it could never be
    // seen again, so the import refuses its date like any unreadable one, and
    // says what it kept.
    TEST_F(ImportTest, DatesPastTheViewsStopTheRunWithWhatWasKept)
    {
        struct Case {
            const char* Line2;
            TImportResult Result;
            int Rows;
        };
        const Case cases[] = {
            { "12/31/9998,8:00,9:00,,b,Anna Berg,Alpha", TImportResult::Done, 3 },
            { "12/31/9999,8:00,9:00,,b,Anna Berg,Alpha", TImportResult::Stopped, 1 },
            { "EXP,12/13/9999,T,Anna Berg,Alpha,7,12.50", TImportResult::Stopped, 1 },
            { "12/31/1899,8:00,9:00,,b,Anna Berg,Alpha", TImportResult::Stopped, 1 },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.Line2);
            db.execScript(QStringLiteral("DELETE FROM Journal; DELETE FROM Expense;"));
            prompt.Messages.clear();
            log.clear();
            const QByteArray file = QByteArray("1/5/25,8:00,9:00,,a,Anna Berg,Alpha\n") + c.Line2
                + "\n1/6/25,8:00,9:00,,c,Anna Berg,Alpha\n";
            EXPECT_EQ(Import(QStringLiteral("d.csv"), file), c.Result);
            EXPECT_EQ(Rows(), c.Rows);
            if (c.Result == TImportResult::Stopped) {
                ASSERT_EQ(prompt.Messages.size(), 1);
                // Every refused date, the 1899 one included, gets a message naming the last date
                // allowed.
                EXPECT_TRUE(prompt.Messages.first().contains(QLatin1String("9998-12-31")));
                ASSERT_GE(log.size(), 2);
                EXPECT_EQ(log.at(log.size() - 2), QStringLiteral("1 entry was imported before the stop"));
                EXPECT_EQ(log.last(), QStringLiteral("The lines from line 2 on were not imported"));
            }
        }
    }

    // The change is written from OnLog, which runs before the logged line is written. The
    // 10:30–11:00 entry put then overlaps the 10:00–12:00 line, so the overlap question must come
    // up and its Ok skips the line, leaving 2 rows.
    TEST_F(ImportTest, ChangeArrivingDuringTheRunIsSeen)
    {
        // With the data module's context (batched writes) and without.
        for (const bool batched : { true, false }) {
            SCOPED_TRACE(batched);
            db.execScript(QStringLiteral("DELETE FROM Journal"));
            prompt.Questions.clear();
            // Built once with the context (ctx) and once with the plain connection (db), the two
            // paths under test.
            std::unique_ptr<TImportStore> store = batched
                ? std::make_unique<TImportStore>(ctx, *journal, md, tree, QStringLiteral("importer"))
                : std::make_unique<TImportStore>(db, *journal, md, tree, QStringLiteral("importer"));
            TImporter importer(*store, prompt, QLocale(QStringLiteral("en_US")), 2026);
            // A received change written while the dialog processes events between two lines.
            importer.OnLog = [&](const QString& line) {
                if (line.contains(QLatin1String("10:00")))
                    Put(1, D(2025, 1, 5), 103000, 110000);
            };
            prompt.Answers = { TPromptAnswer::Ok };
            ASSERT_EQ(importer.Run(QStringLiteral("d.csv"),
                          "1/5/25,8:00,9:00,,a,Anna Berg,Alpha\n1/5/25,10:00,12:00,,b,Anna Berg,Alpha\n"),
                TImportResult::Done);
            ASSERT_EQ(prompt.Questions.size(), 1);
            EXPECT_TRUE(prompt.Questions[0].startsWith(QLatin1String("The journal already holds another entry")));
            EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM Journal")), 2);
        }
    }

    TEST_F(ImportTest, WrittenLinesAreInTheFileBeforeEventsAreProcessed)
    {
        // The dialog processes events in the progress handler; a change received
        // there at the key of a line already read must not collide with it later.
        QByteArray file;
        // 400 distinct keys: month 3 + n/200, day n/10 % 20 + 1, hour n % 10 + 8. For example, n =
        // 215 gives 4/2/25 13:00–13:30.
        for (int n = 0; n < 400; ++n)
            file += QStringLiteral("%1/%2/25,%3:00,%3:30,,n%4,Anna Berg,Alpha\n")
                        .arg(3 + n / 200)
                        .arg(n / 10 % 20 + 1)
                        .arg(n % 10 + 8)
                        .arg(n)
                        .toUtf8();
        TImportStore store(ctx, *journal, md, tree, QStringLiteral("importer"));
        TImporter importer(store, prompt, QLocale(QStringLiteral("en_US")), 2026);
        int calls = 0;
        // Each progress call checks that every line counted by Added() can already be read from
        // the database. It then rewrites the newest row not yet marked, with text 'received', at
        // the same key, as a received change would.
        importer.OnProgress = [&](int) {
            ++calls;
            EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM Journal")), importer.Added());
            // The last line written, changed by another installation.
            if (importer.Added() > 0)
                db.exec(
                    QStringLiteral("INSERT OR REPLACE INTO Journal (PersId, ActDate, StartTime, EndTime, Time100Min, "
                                   "Text, CostId, CatId) SELECT PersId, ActDate, StartTime, EndTime, Time100Min, "
                                   "'received', CostId, CatId FROM Journal WHERE rowid = (SELECT MAX(rowid) FROM "
                                   "Journal WHERE Text <> 'received')"));
        };
        // Since no collision may follow from the rewritten rows, every line is written and the run
        // ends Done.
        ASSERT_EQ(importer.Run(QStringLiteral("d.csv"), file), TImportResult::Done);
        EXPECT_GT(calls, 50);
        EXPECT_EQ(importer.Added(), 400);
        EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM Journal")), 400);
        EXPECT_EQ(std::count_if(audit.Records.begin(), audit.Records.end(),
                      [](const auto& a) { return a.Msg.startsWith(QLatin1String("Journal entry for Anna Berg")); }),
            400);
        // The first call sees nothing added and marks nothing; each later call marks one row,
        // hence calls - 1.
        EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM Journal WHERE Text = 'received'")), calls - 1);
    }

    TEST_F(ImportTest, GermanLocale)
    {
        const QLocale de(QStringLiteral("de_DE"));
        // Amounts follow the program's locale, as in the editors.
        const QLocale old;
        QLocale::setDefault(de);
        // Date, duration, amount and the Param3 number are all read with German separators.
        ASSERT_EQ(Import(QStringLiteral("d.txt"),
                      "05.01.25\t8:00\t12:00\t4,0\tx\tAnna Berg\tAlpha\n"
                      "EXP1\t05.01.25\tT\tAnna Berg\tAlpha\t7\t12,50\t3\t0\t1,5\tp4\n",
                      de),
            TImportResult::Done);
        EXPECT_EQ(Rows(), 2);
        EXPECT_EQ(Int(QStringLiteral("SELECT Amount FROM Expense")), 1250);
        // "1,5" is stored as the number 1.5, so it reads back with a point.
        EXPECT_EQ(Text(QStringLiteral("SELECT Param3 FROM Expense")), QStringLiteral("1.5"));
        QLocale::setDefault(old);
    }

    // The splitter as first written, copying the rest of the line after each
    // field: the one used now must cut and unquote exactly alike.
    QStringList ReferenceSplit(const QString& line, QChar sep)
    {
        // Reference splitter: a quote toggles quoting, two quotes inside a quoted field give one
        // quote, and the separator ends a field only outside quotes. For 'a,"b""c",' it yields 'a'
        // and 'b"c'; an empty remainder ends the loop, so a trailing separator adds no empty
        // field.
        QStringList fields;
        QString rest = line;
        while (!rest.isEmpty()) {
            QString field;
            bool quoted = false;
            qsizetype i = 0;
            for (; i < rest.size(); ++i) {
                const QChar c = rest.at(i);
                if (c == QLatin1Char('"')) {
                    if (quoted && i + 1 < rest.size() && rest.at(i + 1) == QLatin1Char('"')) {
                        field.append(c);
                        ++i;
                    } else {
                        quoted = !quoted;
                    }
                } else if (c == sep && !quoted) {
                    break;
                } else {
                    field.append(c);
                }
            }
            fields.append(field);
            if (i >= rest.size())
                break;
            // Only 999 characters of the remainder are kept after each field, so the later fields
            // of a long line are cut off; the splitter under test must cut the same way.
            rest = rest.mid(i + 1, 999);
        }
        return fields;
    }

    TEST(ImportSplit, AgreesWithTheCopyingSplitter)
    {
        // A fixed seed makes the 3000 random lines the same on every run.
        std::mt19937 random(22);
        const char alphabet[] = { 'a', 'b', ',', '\t', '"', ' ' };
        // The list kept from line to line, one of whose fields is still held
        // elsewhere when the next line is split into it.
        QStringList kept;
        QString held;
        for (int n = 0; n < 3000; ++n) {
            // Every tenth line may reach 4000 characters, well past the 999-character cut.
            const int length = static_cast<int>(random() % (n % 10 == 0 ? 4000 : 40));
            QString line;
            for (int k = 0; k < length; ++k)
                line.append(QLatin1Char(alphabet[random() % sizeof(alphabet)]));
            for (QChar sep : { QLatin1Char(','), QLatin1Char('\t') }) {
                SCOPED_TRACE(line.toStdString());
                const QStringList expected = ReferenceSplit(line, sep);
                ASSERT_EQ(SplitImportLine(line, sep), expected);
                const QString before = held;
                // This overload fills an existing list. held holds a copy of one field from the
                // previous split; it must be unchanged afterwards, so the split does not write
                // into a string still held elsewhere.
                SplitImportLine(line, sep, kept);
                ASSERT_EQ(kept, expected);
                ASSERT_EQ(held, before);
                held = kept.value(n % 3);
            }
        }
    }

    // Hands every command on once its transaction has committed, as the
    // synchronisation glue hands it to the engine, and records what could be seen
    // then: an open transaction, the journal rows another connection reads, the
    // questions asked so far.
    class TCommitOrderOutbox : public ISyncOutbox {
    public:
        // InTransaction is whether the writing connection was still in a transaction;
        // CommittedJournal is the journal count a second connection read then, or -1 when that
        // read gave nothing; Questions is how many questions had been asked.
        struct TSend {
            TSyncPayload Cmd;
            bool InTransaction;
            int CommittedJournal;
            qsizetype Questions;
        };
        TCommitOrderOutbox(TDatabase& db, const QString& file, const QStringList& questions)
            : fDb(db)
            , fQuestions(questions)
        {
            // A second connection to the same file sees only committed rows, which is what
            // CommittedJournal reports.
            fReader.open(file);
        }
        void SendCommand(const TSyncPayload& cmd) override
        {
            // cmd is captured by value because the callback runs after SendCommand has returned.
            fDb.AfterCommit([this, cmd] {
                const auto n = fReader.scalar(QStringLiteral("SELECT COUNT(*) FROM Journal"));
                Sent.push_back({ cmd, fDb.inTransaction(), n ? n->toInt() : -1, fQuestions.size() });
            });
        }
        QList<TSend> Sent;

    private:
        TDatabase& fDb;
        TDatabase fReader;
        // Refers to the fixture's prompt questions, so the fixture must outlive this outbox;
        // TearDown resets it first.
        const QStringList& fQuestions;
    };

    class ImportSyncTest : public ImportTest {
    protected:
        void SetUp() override
        {
            ImportTest::SetUp();
            sends = std::make_unique<TCommitOrderOutbox>(db, dbFile(), prompt.Questions);
            Attach(sends.get());
        }
        void TearDown() override
        {
            // The context and the journal store are pointed back at the fixture's outbox before
            // this one is destroyed, so neither keeps a pointer to it.
            Attach(&outbox);
            sends.reset();
            ImportTest::TearDown();
        }
        void Attach(ISyncOutbox* o)
        {
            // Both the context used for batched writes and the journal store hold an outbox, and
            // both are set so that every write path sends to the same one.
            ctx.Outbox = o;
            journal->SetSyncOutbox(o);
        }
        QList<TSynchOp> Ops() const
        {
            QList<TSynchOp> ops;
            for (const auto& s : sends->Sent)
                ops << s.Cmd.SyncOp;
            return ops;
        }
        std::unique_ptr<TCommitOrderOutbox> sends;
    };

    // Names a person, a cost path and a category the data does not hold; the second line repeats
    // the person in lower case, and the expense line uses all three again.
    const QByteArray kNewRecords = "1/5/25,8:00,9:00,,a,Nina Neu,Top/Sub/New,TR\n"
                                   "1/5/25,9:00,10:00,,b,nina neu,Top/Sub/New,TR\n"
                                   "EXP1,1/5/25,T,Nina Neu,Top/Sub/New,7,12.50,3,0,1.5,p4\n";

    TEST_F(ImportSyncTest, CreatedRecordsCarrySidsAndAreSentBeforeTheirEntries)
    {
        prompt.Answers = { TPromptAnswer::Yes, TPromptAnswer::Yes, TPromptAnswer::Yes };
        prompt.InputAnswers = { QStringLiteral("Travel time") };
        ASSERT_EQ(Import(QStringLiteral("d.csv"), kNewRecords), TImportResult::Done);
        // Asked in the order category, cost centre, person; each record is sent
        // as soon as it is written, its folders first.
        EXPECT_EQ(Ops(),
            (QList<TSynchOp> { soInsertOrUpdateCat, soInsertOrUpdateCostGroup, soInsertOrUpdateCostGroup,
                soInsertOrUpdateCost, soInsertOrUpdatePersonel, soInsertJournal, soInsertJournal,
                soInsertOrUpdateExpense }));
        const QString catSid = Text(QStringLiteral("SELECT SyncID FROM Cat WHERE ShortText = 'TR'"));
        const QString costSid = Text(QStringLiteral("SELECT SyncID FROM Cost WHERE CostName = 'New'"));
        const QString persSid = Text(QStringLiteral("SELECT SyncID FROM Pers WHERE LastName = 'Neu'"));
        for (const QString& sid : { catSid, costSid, persSid })
            EXPECT_TRUE(sid.startsWith(QLatin1String("NEWSID"))) << sid.toStdString();
        EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM CostGrp WHERE SyncID LIKE 'NEWSID%'")), 2);
        // Every SID an entry names was sent by an earlier record command.
        QHash<QString, qsizetype> recordSent;
        for (qsizetype i = 0; i < sends->Sent.size(); ++i) {
            const TSyncPayload& c = sends->Sent[i].Cmd;
            SCOPED_TRACE(i);
            EXPECT_FALSE(sends->Sent[i].InTransaction);
            switch (c.SyncOp) {
            case soInsertOrUpdateCat:
                EXPECT_EQ(c.CatSID, catSid);
                recordSent.insert(c.CatSID, i);
                break;
            case soInsertOrUpdateCost:
                EXPECT_EQ(c.CostSID, costSid);
                recordSent.insert(c.CostSID, i);
                break;
            case soInsertOrUpdatePersonel:
                EXPECT_EQ(c.PersSID, persSid);
                recordSent.insert(c.PersSID, i);
                break;
            case soInsertJournal:
                EXPECT_EQ(c.CatSID, catSid);
                // Journal entries also name the category, which expenses do not; from here on both
                // kinds share the checks of person, cost centre and order.
                [[fallthrough]];
            case soInsertOrUpdateExpense:
                EXPECT_EQ(c.PersSID, persSid);
                EXPECT_EQ(c.CostSID, costSid);
                EXPECT_LT(recordSent.value(c.PersSID, i), i);
                EXPECT_LT(recordSent.value(c.CostSID, i), i);
                if (!c.CatSID.isEmpty()) {
                    EXPECT_LT(recordSent.value(c.CatSID, i), i);
                }
                break;
            default:
                break;
            }
        }
        // The entries of one batch are sent once it is committed.
        EXPECT_EQ(sends->Sent.last().CommittedJournal, 2);
    }

    TEST_F(ImportSyncTest, EntriesFollowTheCommitBeforeEachQuestion)
    {
        struct Case {
            const char* name;
            TPromptAnswer answer;
            QList<TSynchOp> ops;
            QList<qsizetype> questionsBefore;
            QList<int> committed;
        };
        const QByteArray file = "1/5/25,8:00,9:00,,a,Anna Berg,Alpha\n"
                                "1/5/25,9:00,10:00,,b,Anna Berg,Alpha\n"
                                "1/6/25,9:00,10:00,,c,Nobody Here,Alpha\n"
                                "1/7/25,8:00,11:00,,d,Anna Berg,Alpha\n";
        // With No, the two entries before the question are sent with 0 questions asked, and the
        // delete and insert of the replacement after it. The committed count stays 3 throughout:
        // the stored entry plus two, then one deleted and one added. With Cancel, only the first
        // two are sent.
        const Case cases[] = {
            // The replaced entry goes as a delete before the new one.
            { "No", TPromptAnswer::No, { soInsertJournal, soInsertJournal, soDeleteJournal, soInsertJournal },
                { 0, 0, 1, 1 }, { 3, 3, 3, 3 } },
            { "Cancel", TPromptAnswer::Cancel, { soInsertJournal, soInsertJournal }, { 0, 0 }, { 3, 3 } },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            db.execScript(QStringLiteral("DELETE FROM Journal"));
            Put(1, D(2025, 1, 7), 80000, 100000);
            sends->Sent.clear();
            prompt.Questions.clear();
            prompt.Answers = { c.answer };
            // The result is not checked, as it differs between the two answers.
            Import(QStringLiteral("d.csv"), file);
            EXPECT_EQ(Ops(), c.ops);
            QList<qsizetype> questions;
            QList<int> committed;
            for (const auto& s : sends->Sent) {
                EXPECT_FALSE(s.InTransaction);
                questions << s.Questions;
                committed << s.CommittedJournal;
            }
            EXPECT_EQ(questions, c.questionsBefore);
            EXPECT_EQ(committed, c.committed);
        }
    }

    // The batched write gives the rows, audit entries and commands of the
    // journal store's own write, which the store without context uses.
    TEST_F(ImportSyncTest, BatchedWritesEqualTheJournalStores)
    {
        // Covers a text holding the dump's own '|', an entry ending at 0:00, AM/PM times, an empty
        // text and a category of a blank and a dash.
        QByteArray file = "1/5/25,8:00,9:00,,a|b,Anna Berg,Alpha,MT\n"
                          "1/5/25,19:20,0:00,,late,J\xC3\xBCrgen M\xC3\xBCller,Group/Beta\n"
                          "1/6/25,7:20:00 AM,8:00 AM,,,anna berg,A/B, - \n";
        // More lines than one statement writes; the last one replaces an entry of
        // the lines just before it.
        for (int n = 0; n < 140; ++n)
            file += QStringLiteral("2/%1/25,%2:00,%2:30,,n%3,Anna Berg,Alpha\n")
                        .arg(n / 10 + 1)
                        .arg(n % 10 + 8)
                        .arg(n)
                        .toUtf8();
        // Replaces the line written for n = 139, which is 2/14/25 17:00–17:30, one of the lines
        // just before it.
        file += "2/14/25,17:00,17:45,,again,Anna Berg,Alpha\n";
        const auto run = [&](bool batched) {
            db.execScript(QStringLiteral("DELETE FROM Journal"));
            audit.Records.clear();
            sends->Sent.clear();
            std::unique_ptr<TImportStore> store = batched
                ? std::make_unique<TImportStore>(ctx, *journal, md, tree, QStringLiteral("importer"))
                : std::make_unique<TImportStore>(db, *journal, md, tree, QStringLiteral("importer"));
            TImporter importer(*store, prompt, QLocale(QStringLiteral("en_US")), 2026);
            EXPECT_EQ(importer.Run(QStringLiteral("d.csv"), file), TImportResult::Done);
            QStringList result;
            // Ordered by date and start so the comparison does not depend on rowid order.
            TStatement rows(db, QStringLiteral("SELECT * FROM Journal ORDER BY ActDate, StartTime"));
            while (rows.step()) {
                QStringList row;
                for (int c = 0; c < rows.columnCount(); ++c)
                    row << rows.value(c).toString();
                result << row.join(QLatin1Char('|'));
            }
            for (const auto& a : audit.Records)
                result << QStringLiteral("%1 %2 %3").arg(a.Trigger).arg(a.Importancy).arg(a.Msg);
            for (const auto& s : sends->Sent)
                result << QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                              .arg(s.Cmd.SyncOp)
                              .arg(s.Cmd.PersSID, s.Cmd.CostSID, s.Cmd.CatSID)
                              .arg(s.Cmd.PI[0])
                              .arg(s.Cmd.PI[1])
                              .arg(s.Cmd.PI[2])
                              .arg(s.Cmd.PS[0]);
            return result;
        };
        const QStringList batched = run(true);
        // Rows, audit entries (the replacement's delete and write) and commands.
        EXPECT_EQ(batched.size(), 143 + 145 + 145) << batched.join(QLatin1Char('\n')).toStdString();
        EXPECT_EQ(batched, run(false));
    }

    TEST_F(ImportSyncTest, RolledBackLinesSendNothing)
    {
        // The trigger aborts any insert whose text is 'bad', here the third line.
        db.execScript(QStringLiteral("CREATE TRIGGER Refuse BEFORE INSERT ON Journal WHEN NEW.Text = 'bad' "
                                     "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        EXPECT_EQ(Import(QStringLiteral("d.csv"),
                      "1/5/25,8:00,9:00,,a,Anna Berg,Alpha\n"
                      "EXP1,1/5/25,T,Anna Berg,Alpha,7,12.50,3,0,1.5,p4\n"
                      "1/5/25,9:00,10:00,,bad,Anna Berg,Alpha\n"),
            TImportResult::Stopped);
        ASSERT_FALSE(prompt.Messages.isEmpty());
        // The message starts with the database's reason and the line number, followed by a line
        // break.
        EXPECT_TRUE(prompt.Messages.last().startsWith(QLatin1String("refused Line: 3\n")))
            << prompt.Messages.last().toStdString();
        // The first two lines were rolled back with the third, so neither their rows nor their
        // commands remain.
        EXPECT_TRUE(sends->Sent.isEmpty());
        EXPECT_EQ(Rows(), 0);
        EXPECT_FALSE(db.inTransaction());
        // The journal store sends its own writes again at once.
        ASSERT_TRUE(journal->InsertInJournal(
            1, 1, D(2025, 1, 5), 80000, 90000, QString(), QStringLiteral("editor"), -1, uaCloudSynch));
        EXPECT_EQ(sends->Sent.size(), 1);
    }

    TEST_F(ImportSyncTest, WithoutOutboxTheLocalResultIsTheSame)
    {
        // Imports the new records, then keeps only the INSERT lines of the database dump to
        // compare.
        const auto run = [&] {
            prompt.Answers = { TPromptAnswer::Yes, TPromptAnswer::Yes, TPromptAnswer::Yes };
            prompt.InputAnswers = { QStringLiteral("Travel time") };
            EXPECT_EQ(Import(QStringLiteral("d.csv"), kNewRecords), TImportResult::Done);
            QStringList rows = Dump().split(QLatin1Char('\n'));
            rows.removeIf([](const QString& l) { return !l.startsWith(QLatin1String("INSERT INTO")); });
            return rows;
        };
        const QStringList synced = run();
        EXPECT_EQ(sends->Sent.size(), 8);
        // Deletes everything the first run made, keeping only rows at or below the ids the test
        // data starts with.
        db.execScript(QStringLiteral("DELETE FROM Journal; DELETE FROM Expense; DELETE FROM AuditTrail; "
                                     "DELETE FROM Pers WHERE PersId > 2; DELETE FROM Cost WHERE CostId > 3; "
                                     "DELETE FROM CostGrp WHERE GroupID > 1; DELETE FROM Cat WHERE CatId > 1;"));
        md.SetPersOrder();
        md.SetCostOrder();
        md.SetCatOrder();
        // Reset so the second run is given the same SIDs as the first.
        sidCounter = 0;
        sends->Sent.clear();
        // Both write paths now have no outbox; the rows written must still be the same as with
        // one.
        Attach(nullptr);
        const QStringList local = run();
        EXPECT_TRUE(sends->Sent.isEmpty());
        EXPECT_EQ(local, synced);
        // Guards against two equally empty dumps passing the comparison.
        EXPECT_GT(local.size(), 10);
    }

} // namespace
} // namespace hl::test
