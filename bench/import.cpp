// The import of 100,000 journal lines (a year, 20 known persons, no
// questions) into a fresh database, side by side with the least such a load
// costs: the same rows through one prepared INSERT in one transaction. The
// import also writes an audit entry per line, as every journal write does;
// it writes entries and rows many to a statement, and BM_RawInsertWithAudit
// shows what the audit rows would cost one statement each.

#include "core/audittrail.h"
#include "core/clock.h"
#include "core/costtree.h"
#include "core/db.h"
#include "core/encodings.h"
#include "core/importer.h"
#include "core/importstore.h"
#include "core/journal.h"
#include "core/masterdata.h"
#include "core/md_common.h"
#include "core/schema.h"

#include <QLocale>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <optional>

namespace hl {
namespace {

    constexpr int kPersons = 20;
    constexpr int kLines = 100000;
    constexpr int kSlots = 14; // half-hour entries from 07:00 per person and day

    // Shows no message, answers every question with Cancel and every input request with false, so
    // no run waits on a user.
    class TNoPrompt : public IPrompt {
    public:
        void ShowMessage(const QString&, TPromptKind) override { }
        TPromptAnswer Question(const QString&, const QList<TPromptAnswer>&, TPromptKind) override
        {
            return TPromptAnswer::Cancel;
        }
        bool InputQuery(const QString&, const QString&, QString&) override { return false; }
    };

    // Day is a day number from DateToDayNo, Start a time in ten-thousandths of an hour as File
    // formats it (70000 is 7:00, 75000 is 7:30), Pers a person id from 1 to kPersons.
    struct TLine {
        int Day;
        int Start;
        int Pers;
    };

    // Lines run slot first, then person, then day: each day holds 14 × 20 = 280 lines, so 100,000
    // lines fill 357 whole days plus 40 lines of the next, slots 0 to 13 of persons 1 and 2 and 0
    // to 11 of person 3. No two lines share day, person and start.
    std::vector<TLine> Lines()
    {
        std::vector<TLine> lines;
        const int first = DateToDayNo(QDate(2025, 1, 1));
        for (int i = 0; lines.size() < kLines; ++i) {
            const int slot = i % kSlots;
            const int pers = (i / kSlots) % kPersons + 1;
            const int day = first + i / (kSlots * kPersons);
            // Start is 70000 + slot × 5000, so slot 13 starts at 13:30 and, with the 5000 added in
            // File, ends at 14:00.
            lines.push_back({ day, 70000 + slot * 5000, pers });
        }
        return lines;
    }

    // One comma line per TLine: US month/day/year date, start and end as H:MM, an empty fourth
    // field, the text work, the person as P<n> Person and the cost Alpha; the first line is
    // 1/1/2025,7:00,7:30,,work,P1 Person,Alpha.
    QByteArray File(const std::vector<TLine>& lines)
    {
        const QLocale us(QStringLiteral("en_US"));
        QByteArray out;
        for (const TLine& l : lines) {
            const auto t = [](int v) {
                // Hours are v / 10000 and minutes the rest times 60 over 10000, padded to two
                // digits: 75000 gives 7 and 5000 × 60 / 10000 = 30, hence 7:30.
                return QStringLiteral("%1:%2").arg(v / 10000).arg(v % 10000 * 60 / 10000, 2, 10, QLatin1Char('0'));
            };
            out += QStringLiteral("%1,%2,%3,,work,P%4 Person,Alpha\n")
                       .arg(us.toString(DayNoToQDate(l.Day), QStringLiteral("M/d/yyyy")), t(l.Start), t(l.Start + 5000))
                       .arg(l.Pers)
                       .toUtf8();
        }
        return out;
    }

    // Persons P1 to P20 with last name Person and cost 1 named Alpha match the names File writes,
    // so every line of the file names a person and cost already in the database.
    void Prepare(TDatabase& db, QTemporaryDir& dir)
    {
        db.open(dir.filePath(QStringLiteral("bench.sdb")), TDatabase::OpenMode::ReadWriteCreate);
        CreateSchema(db);
        for (int p = 1; p <= kPersons; ++p)
            db.exec(QStringLiteral("INSERT INTO Pers (PersID, FirstName, LastName, Style) VALUES (?, ?, 'Person', 0)"),
                { p, QStringLiteral("P%1").arg(p) });
        db.execScript(QStringLiteral("INSERT INTO Cost (CostId, CostName, Color, GroupID) VALUES (1, 'Alpha', 0, 0)"));
    }

    void BM_ImportLines(benchmark::State& state)
    {
        const QByteArray file = File(Lines());
        for (auto _ : state) {
            // Database, schema, master data and journal store are built with the clock paused;
            // only the import store, the importer and its run are timed.
            state.PauseTiming();
            QTemporaryDir dir;
            TDatabase db;
            Prepare(db, dir);
            TAuditTrail audit(db, TSystemClock::Instance());
            TMasterDataContext ctx(db, audit, TSystemClock::Instance());
            TCostTree tree(ctx);
            TMasterData md(ctx, tree);
            md.SetPersOrder();
            TJournalStore journal(db, audit, md, nullptr, nullptr, nullptr, TSystemClock::Instance());
            TNoPrompt prompt;
            state.ResumeTiming();
            TImportStore store(ctx, journal, md, tree, QStringLiteral("bench"));
            TImporter importer(store, prompt, QLocale(QStringLiteral("en_US")), 2026);
            // Done alone does not pass: the run also counts as failed unless it added all 100,000
            // lines.
            if (importer.Run(QStringLiteral("lines.csv"), file) != TImportResult::Done || importer.Added() != kLines)
                state.SkipWithError("import incomplete");
        }
        state.SetItemsProcessed(state.iterations() * kLines);
    }
    BENCHMARK(BM_ImportLines)->Unit(benchmark::kMillisecond)->Iterations(2);

    // The raw rows; withAudit: each with an audit row of the import's length,
    // one statement per row.
    void RawInsert(benchmark::State& state, bool withAudit)
    {
        const std::vector<TLine> lines = Lines();
        const QString message = QStringLiteral(
            "Journal entry for P10 Person in Alpha on 12/31/2025 from 10:30:00 AM to 11:00:00 AM inserted by bench");
        for (auto _ : state) {
            state.PauseTiming();
            QTemporaryDir dir;
            TDatabase db;
            Prepare(db, dir);
            state.ResumeTiming();
            // All rows go in one transaction committed after the loop; each statement is prepared
            // once and only reset and rebound for every row.
            TTransaction tx(db);
            TStatement st(db,
                QStringLiteral(
                    "INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min, Text, CatId) "
                    "VALUES (?, ?, ?, 1, ?, 5000, 'work', -1)"));
            // Engaged only with withAudit, so the plain variant never prepares the audit
            // statement.
            std::optional<TStatement> audit;
            if (withAudit)
                audit.emplace(db,
                    QStringLiteral(
                        "INSERT INTO AuditTrail(TimeStamp, Trigger, Importancy, Message) VALUES(?, 1, 0, ?)"));
            for (const TLine& l : lines) {
                st.reset();
                // Cost 1, Time100Min 5000, the text work and CatId -1 are fixed in the SQL; only
                // day, start, person and end vary per row.
                st.bind(1, l.Day).bind(2, l.Start).bind(3, l.Pers).bind(4, l.Start + 5000);
                st.exec();
                if (audit) {
                    audit->reset();
                    // Every audit row receives the same timestamp and the same message.
                    audit->bind(1, 46000.5).bind(2, message);
                    audit->exec();
                }
            }
            tx.commit();
        }
        state.SetItemsProcessed(state.iterations() * kLines);
    }

    void BM_RawInsert(benchmark::State& state) { RawInsert(state, false); }
    // Three iterations, each on a freshly created database.
    BENCHMARK(BM_RawInsert)->Unit(benchmark::kMillisecond)->Iterations(3);

    void BM_RawInsertWithAudit(benchmark::State& state) { RawInsert(state, true); }
    BENCHMARK(BM_RawInsertWithAudit)->Unit(benchmark::kMillisecond)->Iterations(3);

    // The line rules alone, against a store that writes nothing: what reading
    // and checking the lines costs of the whole.
    class TNullStore : public IImportStore {
    public:
        // Each lookup and creation answers id 1, SearchJournal2 answers 0 and OverlapsOther false
        // for every line, every write reports success, and commit, rollback and finish do nothing,
        // so no database is touched.
        int FindPers(const QString&) override { return 1; }
        int FindCost(const QString&) override { return 1; }
        int FindCat(const QString&) override { return 1; }
        int CreatePers(const QString&) override { return 1; }
        int CreateCost(const QString&) override { return 1; }
        int CreateCat(const QString&, const QString&) override { return 1; }
        int SearchJournal2(int, int, int, int, int, const QString&, int) override { return 0; }
        bool OverlapsOther(int, int, int, int, int) override { return false; }
        TImportWrite InsertJournal(int, int, int, int, int, const QString&, int) override
        {
            return TImportWrite::Inserted;
        }
        TImportWrite ReplaceJournal(int, int, int, int, int, const QString&, int) override
        {
            return TImportWrite::Replaced;
        }
        TImportWrite InsertExpense(
            int, int, int, int, int, const QString&, int, int, int, double, const QString&) override
        {
            return TImportWrite::Inserted;
        }
        void Commit() override { }
        void Rollback() override { }
        void Finish() override { }
    };

    void BM_ParseOnly(benchmark::State& state)
    {
        const QByteArray file = File(Lines());
        for (auto _ : state) {
            TNullStore store;
            TNoPrompt prompt;
            TImporter importer(store, prompt, QLocale(QStringLiteral("en_US")), 2026);
            // The result is not checked: the figure is the time of the run whatever it returns.
            importer.Run(QStringLiteral("lines.csv"), file);
        }
        state.SetItemsProcessed(state.iterations() * kLines);
    }
    BENCHMARK(BM_ParseOnly)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
} // namespace hl

// The library's standard main sets no default locale; the importers above receive en_US explicitly
// instead.
BENCHMARK_MAIN();
