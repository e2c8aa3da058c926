// The export read back by the import: every journal entry and expense comes
// back unchanged, and a second import adds nothing.

#include "exportfixture.h"

#include "core/importer.h"
#include "core/importstore.h"

namespace hl::test {
namespace {

    // Adds to ExportTest a text dump of the tables through the sqlite3 command line and an import
    // through TImporter. The tables can then be compared as text before and after an export and
    // re-import.
    class ExportRoundTrip : public ExportTest {
    protected:
        QString Dump(const char* table)
        {
            QProcess p;
            // sqlite3 opens the test database file and prints the SQL that rebuilds the named
            // table, rows included.
            p.start(QStringLiteral("sqlite3"), { dbFile(), QStringLiteral(".dump ") + QString::fromLatin1(table) });
            EXPECT_TRUE(p.waitForFinished(30000)) << "sqlite3 command line missing or hanging";
            return QString::fromUtf8(p.readAllStandardOutput());
        }
        // The Journal and Expense dumps joined; equal text means equal rows in both tables.
        QString Tables() { return Dump("Journal") + Dump("Expense"); }

        TImportResult Import(const QString& name, const QByteArray& bytes, const QLocale& locale)
        {
            // Each call builds a fresh store and importer. The prompt is a member, so its
            // Questions and Messages collect across calls.
            TImportStore store(db, *journal, md, tree, QStringLiteral("importer"), &mainWindow, &views);
            TImporter importer(store, prompt, locale, 2026);
            // Log lines are kept for the failure output; the list is never cleared, so it holds
            // the lines of every run so far.
            importer.OnLog = [this](const QString& line) { log << line; };
            return importer.Run(name, bytes);
        }

        TScriptedPrompt prompt;
        QStringList log;
    };

    TEST_F(ExportRoundTrip, ExportedFilesImportToTheSameTables)
    {
        FillBook();
        // "C" is the locale of a machine without one: its dates name the month.
        for (const char* loc : { "en_US", "de_DE", "C" }) {
            const QLocale locale { QString::fromLatin1(loc) };
            QLocale::setDefault(locale);
            for (const TExportFormat format : { TExportFormat::Comma, TExportFormat::Tab }) {
                // The 3 locales, 2 formats and both industrial settings give 12 runs, each
                // starting from the tables as filled.
                for (const bool industrial : { false, true }) {
                    SCOPED_TRACE(QStringLiteral("%1 %2 industrial %3")
                                     .arg(QString::fromLatin1(loc))
                                     .arg(static_cast<int>(format))
                                     .arg(industrial)
                                     .toStdString());
                    const QString before = Tables();
                    // An empty table would make the equality checks below pass without anything
                    // coming back.
                    ASSERT_TRUE(before.contains(QStringLiteral("INSERT INTO Journal")));
                    ASSERT_TRUE(before.contains(QStringLiteral("INSERT INTO Expense")));
                    TExportRequest r = Request(format, false);
                    // Undated, so the day-5 rows are exported too and the whole tables can be
                    // restored.
                    r.Dated = false;
                    r.UseIndustrieMinutes = industrial;
                    const QByteArray journalFile = Export(r);
                    r.Expenses = true;
                    const QByteArray expenseFile = Export(r);
                    const QString name = dir()
                        + (format == TExportFormat::Comma ? QStringLiteral("/rt.csv") : QStringLiteral("/rt.txt"));

                    // Both tables are emptied so that only the import can bring the rows back.
                    db.execScript(QStringLiteral("DELETE FROM Journal; DELETE FROM Expense;"));
                    EXPECT_EQ(Import(name, journalFile, locale), TImportResult::Done)
                        << log.join(QLatin1Char('\n')).toStdString();
                    EXPECT_EQ(Import(name, expenseFile, locale), TImportResult::Done)
                        << log.join(QLatin1Char('\n')).toStdString();
                    EXPECT_TRUE(prompt.Questions.isEmpty()) << prompt.Questions.join(QLatin1Char('\n')).toStdString();
                    EXPECT_TRUE(prompt.Messages.isEmpty()) << prompt.Messages.join(QLatin1Char('\n')).toStdString();
                    // Equal dumps mean every row came back with the same values.
                    EXPECT_EQ(Tables(), before);

                    // Importing the same files again must find every row already present and add
                    // none.
                    EXPECT_EQ(Import(name, journalFile, locale), TImportResult::Done);
                    EXPECT_EQ(Import(name, expenseFile, locale), TImportResult::Done);
                    EXPECT_EQ(Tables(), before) << "a second import changed the tables";
                    // The prompt's records are cleared after the checks so the next run starts
                    // empty.
                    prompt.Questions.clear();
                    prompt.Messages.clear();
                }
            }
        }
    }

} // namespace
} // namespace hl::test
