// The import against the data module's own database when the database
// refuses to write, and lines that name nobody.
#include "core/costtree.h"
#include "core/datamain.h"
#include "core/datastores.h"
#include "core/db.h"
#include "core/importer.h"
#include "core/importstore.h"
#include "core/masterdata.h"
#include "support/demodb.h"

#include <gtest/gtest.h>

#include <functional>

namespace hl::test {
namespace {

    class ImportFaultTest : public ::testing::Test {
    protected:
        TDatabase& Db() { return demo.DM().Db(); }
        int Int(const QString& sql) { return Db().scalar(sql)->toInt(); }
        // Journal, expense and audit rows, and persons, cost centres and categories.
        QList<int> Counts()
        {
            QList<int> counts;
            for (const char* table : { "Journal", "Expense", "AuditTrail", "Pers", "Cost", "CostGrp", "Cat" })
                counts << Int(QStringLiteral("SELECT COUNT(*) FROM %1").arg(QLatin1String(table)));
            return counts;
        }
        TImportResult Import(const QByteArray& file, std::function<void()> beforeCommit = {})
        {
            TImportStore store(demo.Stores().Context(), demo.Stores().Journal(), demo.Stores().Master(),
                demo.Stores().CostTree(), QStringLiteral("importer"));
            store.BeforeCommit = std::move(beforeCommit);
            TImporter importer(store, demo.Prompt, QLocale(QStringLiteral("en_US")), 2026);
            importer.OnLog = [this](const QString& line) { log << line; };
            return importer.Run(QStringLiteral("lines.csv"), file);
        }
        // Lines on days of 2030 for a person and a cost centre of the demo data.
        QByteArray Lines(int count, int firstDay = 0)
        {
            const QString pers = demo.Stores().Master().GetPersName(1);
            const QString cost
                = demo.Stores().CostTree().GetCostPosFullPath(Int(QStringLiteral("SELECT MIN(CostId) FROM Cost")));
            QByteArray file;
            for (int n = 0; n < count; ++n)
                file += QStringLiteral("%1,%2:00,%2:30,,line %3 %4,%5,%6\n")
                            .arg(QLocale(QStringLiteral("en_US"))
                                     .toString(QDate(2030, 1, 1).addDays(firstDay + n / 10), QStringLiteral("M/d/yy")))
                            .arg(n % 10 + 8)
                            .arg(n)
                            .arg(QString(200, QLatin1Char('x')))
                            .arg(pers, cost)
                            .toUtf8();
            return file;
        }

        TDemoData demo;
        QStringList log;
    };

    // A full disk (the database may not grow) and a read-only database: the open
    // transaction is rolled back, nothing of it stays (the audit trail's
    // fallback entries included), and the user reads the line and the reason.
    TEST_F(ImportFaultTest, DatabaseRefusingWritesRollsTheImportBack)
    {
        struct Case {
            const char* name;
            const char* pragma;
            const char* reason;
        };
        const Case cases[] = {
            { "full", "PRAGMA max_page_count = %1", "database or disk is full" },
            { "read-only", "PRAGMA query_only = 1", "attempt to write a readonly database" },
        };
        const QByteArray file = Lines(20000);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            log.clear();
            demo.Prompt.Messages.clear();
            const QList<int> before = Counts();
            Db().execScript(QString::fromLatin1(c.pragma).arg(Int(QStringLiteral("PRAGMA page_count")) + 40));
            TImportResult result = TImportResult::Done;
            EXPECT_NO_THROW(result = Import(file));
            Db().execScript(QStringLiteral("PRAGMA query_only = 0; PRAGMA max_page_count = 2147483647"));
            EXPECT_EQ(result, TImportResult::Stopped);
            EXPECT_FALSE(Db().inTransaction());
            EXPECT_EQ(Counts(), before);
            ASSERT_EQ(demo.Prompt.Messages.size(), 1);
            const QString shown = demo.Prompt.Messages.first();
            EXPECT_TRUE(shown.startsWith(QString::fromLatin1(c.reason) + QStringLiteral(" Line: ")))
                << shown.toStdString();
            EXPECT_TRUE(shown.contains(QLatin1String("The lines from line 1 on were not imported")))
                << shown.toStdString();
            EXPECT_FALSE(shown.contains(QLatin1String("INSERT"))) << shown.toStdString();
            EXPECT_TRUE(log.contains(shown.section(QLatin1Char('\n'), 0, 0)));
        }
        // The connection writes again, in its own transactions.
        ASSERT_EQ(Import(Lines(30)), TImportResult::Done);
        EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM Journal WHERE ActDate >= 47484")), 30);
    }

    // A line cut short or broken names nobody: an empty name is an error of the
    // line (OK skips it, Cancel stops), never a person or a cost centre.
    // The window waits for the disk before the commit: by then every line is
    // written, and the transaction still open, so the commit has only its
    // last pages left to write; a write failing during the wait stops the
    // import as any other.
    TEST_F(ImportFaultTest, TheWaitBeforeTheCommitComesWithEveryLineWrittenAndNothingCommitted)
    {
        const int before = Int(QStringLiteral("SELECT COUNT(*) FROM Journal"));
        int seen = -1;
        bool open = false;
        EXPECT_EQ(Import(Lines(700),
                      [&] {
                          open = Db().inTransaction();
                          seen = Int(QStringLiteral("SELECT COUNT(*) FROM Journal")) - before;
                      }),
            TImportResult::Done);
        EXPECT_TRUE(open);
        EXPECT_EQ(seen, 700);
        EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM Journal")) - before, 700);

        const QList<int> kept = Counts();
        EXPECT_EQ(Import(Lines(20, 100), [&] { throw EDatabaseError(QStringLiteral("disk I/O error")); }),
            TImportResult::Stopped);
        EXPECT_EQ(Counts(), kept);
    }

    TEST_F(ImportFaultTest, EmptyNamesAreErrorsOfTheLine)
    {
        const QString pers = demo.Stores().Master().GetPersName(1);
        struct Case {
            QString line;
            const char* error;
        };
        const Case cases[] = {
            { QStringLiteral("1/5/30,8:00,9:00,,x,,Alpha"), "Empty name of the collaborator in line 1" },
            { QStringLiteral("1/5/30,8:00,9:00,,x,  ,Alpha"), "Empty name of the collaborator in line 1" },
            { QStringLiteral("1/5/30,8:00,9:00,,x,%1,").arg(pers), "Empty name of the cost center in line 1" },
            { QStringLiteral("1/5/30,8:00,9:00,,x,%1,New//Cost").arg(pers), "Empty name of the cost center in line 1" },
            { QStringLiteral("1/5/30,8:00,9:00,,x,%1,New/").arg(pers), "Empty name of the cost center in line 1" },
            { QStringLiteral("EXP1,1/5/30,T,,Alpha,7,12.50,3,0,1.5,p4"), "Empty name of the collaborator in line 1" },
            // A line of ten megabytes, its later fields cut off.
            { QStringLiteral("1/5/30,8:00,9:00,,%1,%2,Alpha").arg(QString(10'000'000, QLatin1Char('x')), pers),
                "Empty name of the collaborator in line 1" },
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.error);
            const QList<int> before = Counts();
            for (const TPromptAnswer answer : { TPromptAnswer::Ok, TPromptAnswer::Cancel }) {
                demo.Prompt.Questions.clear();
                demo.Prompt.Answers = { answer, TPromptAnswer::Yes, TPromptAnswer::Yes, TPromptAnswer::Yes };
                const TImportResult result = Import((c.line + QStringLiteral("\n")).toUtf8());
                EXPECT_EQ(result, answer == TPromptAnswer::Ok ? TImportResult::Done : TImportResult::Cancelled);
                ASSERT_EQ(demo.Prompt.Questions.size(), 1)
                    << demo.Prompt.Questions.join(QLatin1Char('|')).toStdString();
                EXPECT_EQ(demo.Prompt.Questions.first(), QString::fromLatin1(c.error));
                EXPECT_EQ(Counts().mid(3), before.mid(3));
                EXPECT_EQ(Counts().first(), before.first());
            }
        }
    }

    // Persons are found by the name the program shows: without the blank of a
    // missing first or last name, with or without the blank an export writes.
    TEST_F(ImportFaultTest, PersonWithoutLastOrFirstNameIsFound)
    {
        Db().execScript(QStringLiteral("INSERT INTO Pers (PersID, FirstName, LastName, Style) VALUES "
                                       "(901, 'Frank', '', 0), (902, '', 'Solo', 0)"));
        demo.Stores().Master().SetPersOrder();
        const QString cost
            = demo.Stores().CostTree().GetCostPosFullPath(Int(QStringLiteral("SELECT MIN(CostId) FROM Cost")));
        QByteArray file;
        int n = 0;
        for (const char* name : { "Frank", "Frank ", "frank", "Solo", " Solo", "SOLO " })
            file += QStringLiteral("1/%1/30,8:00,9:00,,x,%2,%3\n").arg(++n).arg(QLatin1String(name), cost).toUtf8();
        demo.Prompt.Questions.clear();
        ASSERT_EQ(Import(file), TImportResult::Done);
        EXPECT_TRUE(demo.Prompt.Questions.isEmpty()) << demo.Prompt.Questions.join(QLatin1Char('|')).toStdString();
        EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM Journal WHERE PersId = 901")), 3);
        EXPECT_EQ(Int(QStringLiteral("SELECT COUNT(*) FROM Journal WHERE PersId = 902")), 3);
    }

} // namespace
} // namespace hl::test
