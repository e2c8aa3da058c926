// Speed of the database rebuilds of the service program:
// - the reorganisation copy of a large database (518,592 journal entries,
//   48,374 expenses) beside a raw prepared-statement copy of the same rows,
//   which is the floor any copy has to stand on;
// - the version-1 migration of 100,000 journal records.

#include "core/db.h"
#include "core/schema.h"
#include "service/datmigration.h"
#include "service/reorgcopy.h"
#include "support/paradoxwriter.h"

#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <sqlite3.h>

#include <stdexcept>

namespace hl {
namespace {

    // The journal rows give each of the 24 persons nine entries a day, 216 rows a day, so 518,592
    // rows fill days 40000 to 42400, the last one partly.
    constexpr int kJournalRows = 518592;
    constexpr int kExpenseRows = 48374;
    constexpr int kPersons = 24;
    constexpr int kCosts = 60;
    constexpr int kV1Records = 100000;

    // Any file left under this name is removed first, so every call hands back an empty database
    // with the full schema. The handle stays local, so callers open the file again by its path.
    QString NewDatabase(const QTemporaryDir& dir, const QString& name)
    {
        const QString file = dir.filePath(name);
        QFile::remove(file);
        TDatabase db;
        db.open(file, TDatabase::OpenMode::ReadWriteCreate);
        CreateSchema(db);
        return file;
    }

    // The large database, built once per run.
    struct TLargeDatabase {
        QTemporaryDir Dir;
        QString File;

        TLargeDatabase()
        {
            if (!Dir.isValid())
                throw std::runtime_error("no temporary folder");
            File = NewDatabase(Dir, QStringLiteral("Horalog.sdb"));
            TDatabase db;
            db.open(File);
            // All the setup inserts share one transaction and one commit at the end; without it
            // SQLite would commit each row on its own.
            TTransaction tr(db);
            for (int p = 1; p <= kPersons; ++p)
                db.exec(QStringLiteral("INSERT INTO Pers(PersID, FirstName, LastName, Style) VALUES (?,?,?,0)"),
                    { p, QStringLiteral("First%1").arg(p), QStringLiteral("Last%1").arg(p) });
            for (int c = 1; c <= kCosts; ++c)
                db.exec(QStringLiteral("INSERT INTO Cost(CostId, CostName, Color, GroupID) VALUES (?,?,0,0)"),
                    { c, QStringLiteral("Cost%1").arg(c) });
            // The values are positional, with no column list, so their order must match the
            // Journal table's column order as CreateSchema lays it out.
            TStatement jour(db, QStringLiteral("INSERT INTO Journal VALUES (?,?,?,?,?,10000,?,0)"));
            for (int i = 0; i < kJournalRows; ++i) {
                const int perDay = kPersons * 9;
                // Nine one-slot entries of 10000 each, starting from 70000 up to 150000. For
                // example, i = 10 starts at 80000 and ends at 90000.
                const int start = 70000 + (i % 9) * 10000;
                // Each run of nine consecutive rows goes to one person on one day, so no
                // person-day repeats a start time. For example, i = 216 lands on day 40001, person
                // 1, start 70000.
                jour.bind(1, 40000 + i / perDay).bind(2, start).bind(3, 1 + (i / 9) % kPersons).bind(4, 1 + i % kCosts);
                jour.bind(5, start + 10000).bind(6, QStringLiteral("Work on item %1").arg(i % 977));
                jour.exec();
                jour.reset();
            }
            TStatement exp(db, QStringLiteral("INSERT INTO Expense VALUES (?,?,?,?,?,0,?,0,0,0,'')"));
            // Twenty expenses a day, with persons and cost centres cycling. The fourth value is i
            // itself, so it never repeats across the rows.
            for (int i = 0; i < kExpenseRows; ++i) {
                exp.bind(1, 40000 + i / 20).bind(2, 1 + i % kPersons).bind(3, 1 + i % kCosts).bind(4, i);
                exp.bind(5, QStringLiteral("Receipt %1").arg(i)).bind(6, 100 + i % 5000);
                exp.exec();
                exp.reset();
            }
            tr.commit();
        }
    };

    TLargeDatabase& Large()
    {
        // The database is built on first use, before the timed loop of the first benchmark that
        // asks for it, and both arguments of BM_ReorgCopy read the same file.
        static TLargeDatabase db;
        return db;
    }

    // The plain copy of the journal and expense rows: prepare, step, bind each
    // value, insert, in one transaction.
    void RawCopy(const QString& source, const QString& dest)
    {
        TDatabase src;
        src.open(source, TDatabase::OpenMode::ReadOnly);
        TDatabase dst;
        dst.open(dest);
        TTransaction tr(dst);
        // Both files come from CreateSchema, so the column count of the source SELECT also fits
        // the destination INSERT, built as one placeholder per column.
        for (const char* table : { "Journal", "Expense" }) {
            sqlite3_stmt* sel = nullptr;
            sqlite3_stmt* ins = nullptr;
            const QByteArray select = QByteArray("SELECT * FROM ") + table;
            sqlite3_prepare_v2(src.handle(), select.constData(), -1, &sel, nullptr);
            const int n = sqlite3_column_count(sel);
            QByteArray insert = QByteArray("INSERT INTO ") + table + " VALUES (?";
            for (int i = 1; i < n; ++i)
                insert += ",?";
            insert += ")";
            sqlite3_prepare_v2(dst.handle(), insert.constData(), -1, &ins, nullptr);
            while (sqlite3_step(sel) == SQLITE_ROW) {
                for (int i = 0; i < n; ++i)
                    sqlite3_bind_value(ins, i + 1, sqlite3_column_value(sel, i));
                if (sqlite3_step(ins) != SQLITE_DONE)
                    throw std::runtime_error("raw copy failed");
                // Resetting ins makes it ready to run again. Its bindings stay in place but are
                // overwritten in full on the next row.
                sqlite3_reset(ins);
            }
            sqlite3_finalize(sel);
            sqlite3_finalize(ins);
        }
        tr.commit();
    }

    void BM_ReorgCopy(benchmark::State& state)
    {
        TLargeDatabase& large = Large();
        // Argument 0 times the raw copy, and argument 1 the reorganisation copy.
        const bool raw = state.range(0) == 0;
        for (auto _ : state) {
            state.PauseTiming();
            // Each iteration gets a new empty destination with the same name, made outside the
            // timing, so schema creation never counts towards either copy.
            const QString dest = NewDatabase(large.Dir, QStringLiteral("TempHL.sdb"));
            state.ResumeTiming();
            if (raw)
                RawCopy(large.File, dest);
            else
                CopyDatabase(large.File, dest, {}, {}, QDateTime::currentDateTime());
        }
        state.SetLabel(raw ? "raw prepared-statement copy" : "reorganisation copy");
        // Each iteration copies both tables, 566,966 rows.
        state.SetItemsProcessed(state.iterations() * (kJournalRows + kExpenseRows));
    }
    BENCHMARK(BM_ReorgCopy)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(3);

    // A version-1 folder with 100,000 journal records and the tables around them.
    struct TV1Folder {
        QTemporaryDir Dir;
        QString Path;

        // The table name, field list and records go into one structure, which is written as a
        // single file.
        static void Write(const QString& file, const QByteArray& name, const QList<test::TPdxField>& fields,
            const QList<QByteArray>& records)
        {
            test::TPdxTable t;
            t.TableName = name;
            t.Fields = fields;
            t.Records = records;
            test::WriteParadoxFile(file, t);
        }

        TV1Folder()
        {
            using namespace test;
            // Path ends in a slash, so the table file names below are simply appended to it.
            Path = Dir.path() + QLatin1Char('/');
            QList<QByteArray> pers, costs, jour;
            for (int p = 1; p <= kPersons; ++p)
                pers << PdxRecord({ PdxLong(p), PdxAlpha("First", 20), PdxAlpha("Last", 20), PdxAlpha("", 10),
                    PdxShort(0), PdxAlpha("", 30), PdxAlpha("", 30), PdxLong(0), PdxZero(4) });
            for (int c = 1; c <= kCosts; ++c)
                costs << PdxRecord(
                    { PdxLong(c), PdxLong(0), PdxAlpha("Cost", 40), PdxLong(0), PdxShort(0), PdxAlpha("", 40) });
            for (int i = 0; i < kV1Records; ++i) {
                // Times are in milliseconds here: hour-long slots from 7 to 15 hours, nine per
                // person-day as in the large database, 216 records a day over 463 days.
                const int start = (7 + i % 9) * 3600000;
                // The values of each record follow the order of the JourTab field list below,
                // seven in all, and the last one refers to the single WorkTab record.
                jour << PdxRecord({ PdxDate(40000 + i / 216), PdxTime(start), PdxTime(start + 3600000),
                    PdxLong(1 + (i / 9) % kPersons), PdxLong(1 + i % kCosts),
                    PdxAlpha("Work on an item of the project", 60), PdxLong(1) });
            }
            Write(Path + "WorkTab.DB", "WorkTab.DB", { { "WorkCat", 4, 4 }, { "Text", 1, 40 }, { "ShortText", 1, 10 } },
                { PdxRecord({ PdxLong(1), PdxAlpha("Work", 40), PdxAlpha("W", 10) }) });
            Write(Path + "PersTab.DB", "PersTab.DB",
                { { "PersonID", 4, 4 }, { "FirstName", 1, 20 }, { "LastName", 1, 20 }, { "ID", 1, 10 },
                    { "Style", 3, 2 }, { "Address1", 1, 30 }, { "Address2", 1, 30 }, { "SaldoTime", 4, 4 },
                    { "SaldoDate", 2, 4 } },
                pers);
            Write(Path + "UserTab.DB", "UserTab.DB",
                { { "UserName", 1, 20 }, { "Passkey", 1, 20 }, { "KeyBit", 4, 4 }, { "PersonID", 4, 4 } },
                { PdxRecord({ PdxAlpha("ADMIN", 20), PdxAlpha("Secret", 20), PdxLong(63), PdxLong(1) }) });
            // PTimeTab, STimeTab, Groups and ExpTab are written with their fields but no records.
            Write(Path + "PTimeTab.DB", "PTimeTab.DB",
                { { "PersonID", 4, 4 }, { "Day0", 4, 4 }, { "Day1", 4, 4 }, { "Day2", 4, 4 }, { "Day3", 4, 4 },
                    { "Day4", 4, 4 }, { "Day5", 4, 4 }, { "Day6", 4, 4 } },
                {});
            Write(Path + "STimeTab.DB", "STimeTab.DB", { { "ActDate", 2, 4 }, { "PersonID", 4, 4 }, { "Day", 4, 4 } },
                {});
            Write(Path + "Groups.DB", "Groups.DB", { { "GroupID", 4, 4 }, { "Name", 1, 30 }, { "Parent", 4, 4 } }, {});
            Write(Path + "CostTab.DB", "CostTab.DB",
                { { "CostID", 4, 4 }, { "GroupID", 4, 4 }, { "CostName", 1, 40 }, { "Color", 4, 4 }, { "Attrib", 3, 2 },
                    { "Address", 1, 40 } },
                costs);
            Write(Path + "JourTab.DB", "JourTab.DB",
                { { "ActDate", 2, 4 }, { "StartTime", 20, 4 }, { "EndTime", 20, 4 }, { "PersonID", 4, 4 },
                    { "CostPos", 4, 4 }, { "Text", 1, 60 }, { "WorkCat", 4, 4 } },
                jour);
            Write(Path + "ExpTab.DB", "ExpTab.DB",
                { { "ActDate", 2, 4 }, { "PersonID", 4, 4 }, { "CostPos", 4, 4 }, { "BelegNo", 4, 4 },
                    { "Text", 1, 40 }, { "Typ", 3, 2 }, { "Amount", 6, 8 }, { "Param1", 4, 4 }, { "Param2", 6, 8 },
                    { "Param3", 6, 8 }, { "Param4", 1, 20 } },
                {});
            // VERS.DB is written as plain text, not through WriteParadoxFile like the tables.
            QFile vers(Path + "VERS.DB");
            vers.open(QIODevice::WriteOnly);
            vers.write("[DB Param]\nVersion=12\n");
        }
    };

    void BM_MigrateV1Journal(benchmark::State& state)
    {
        // The folder is built once, on the first call, before the timed loop.
        static TV1Folder folder;
        for (auto _ : state) {
            state.PauseTiming();
            // The destination lies in the same folder as the version-1 tables. NewDatabase deletes
            // the last iteration's result, so each migration starts on an empty schema.
            const QString dest = NewDatabase(folder.Dir, QStringLiteral("Horalog.sdb"));
            TDatabase db;
            // The database is opened outside the timing, so only the migration itself is measured.
            db.open(dest);
            state.ResumeTiming();
            // No file of this name is written into the folder.
            TDatMigration(folder.Path + QStringLiteral("no-registry.ini")).MigrateFrom(folder.Path, db, {});
        }
        state.SetItemsProcessed(state.iterations() * kV1Records);
    }
    BENCHMARK(BM_MigrateV1Journal)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace hl

// The generated main runs every registered benchmark, and no Qt application object is created.
BENCHMARK_MAIN();
