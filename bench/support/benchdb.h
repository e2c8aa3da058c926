/*
 * Shared fixtures for the benchmarks. TBenchDataMain installs a new database in a temporary
 * folder, points an ini file at it and starts the data module with the fixed clock, silent prompt
 * and wizard-less UI declared above it. FillLargeJournal then replaces that database's master data
 * and journal in one transaction. TBenchMainLink gives views a fixed period and user without a
 * real main window. BenchMain runs the registered benchmarks under an offscreen QApplication.
 */
#pragma once
// What the benchmarks share: a data module on a freshly installed database
// with a fixed clock and silent prompts, the large journal of half a million
// entries, and the main function of a benchmark that needs widgets.

#include "core/clock.h"
#include "core/datamain.h"
#include "core/datastores.h"
#include "core/db.h"
#include "core/encodings.h"
#include "core/prompt.h"
#include "desktop/shared/formmainlink.h"
#include "platform/inifile.h"
#include "service/dbcreate.h"

#include <QApplication>
#include <QDate>
#include <QDir>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>

namespace hl::bench {

// Returns the time given at construction on every call, so every run sees the same now.
class TFixedNow : public IClock {
public:
    explicit TFixedNow(const QDateTime& now = QDateTime(QDate(2026, 3, 18), QTime(9, 0)))
        : fNow(now)
    {
    }
    QDateTime Now() const override { return fNow; }

private:
    QDateTime fNow;
};

// Answers each question with the last offered answer (Cancel when none is offered), drops messages
// and declines every input query.
class TSilentPrompt : public IPrompt {
public:
    void ShowMessage(const QString&, TPromptKind) override { }
    TPromptAnswer Question(const QString&, const QList<TPromptAnswer>& buttons, TPromptKind) override
    {
        return buttons.isEmpty() ? TPromptAnswer::Cancel : buttons.last();
    }
    bool InputQuery(const QString&, const QString&, QString&) override { return false; }
};

class TNoWizardUI : public IDataMainUI {
public:
    // With no wizard the data module gets nullptr instead of one; the login window calls do
    // nothing.
    std::unique_ptr<IDatabaseWizard> CreateDatabaseWizard() override { return nullptr; }
    void HideLoginWindow() override { }
    void ShowLoginWindow() override { }
};

// The main window as the views see it: a fixed period, the user person 1.
class TBenchMainLink : public IFormMainLink {
public:
    // The three dates are turned into day numbers once; LastDay returns the day number of next.
    TBenchMainLink(
        TPeriodMode mode, const QDate& first, const QDate& start, const QDate& next, int noWeek, std::uint32_t keyLevel)
        : fMode(mode)
        , fFirst(DateToDayNo(first))
        , fStart(DateToDayNo(start))
        , fLast(DateToDayNo(next))
        , fNoWeek(noWeek)
        , fKeyLevel(keyLevel)
    {
    }
    std::uint32_t KeyLevel() const override { return fKeyLevel; }
    int PersonID() const override { return 1; }
    TPeriodMode Mode() const override { return fMode; }
    int FirstDay() const override { return fFirst; }
    int StartDay() const override { return fStart; }
    int LastDay() const override { return fLast; }
    int NoWeek() const override { return fNoWeek; }
    void GotoDay(int) override { }
    void ShowErrorStatus(const QString&) override { }
    void ShowHoverStatus(int, const QString&) override { }
    // Only the _Year mode hides the calendar; the cost and person pages are never shown and every
    // update call does nothing.
    bool CalendarShown() const override { return fMode != _Year; }
    bool CostPageShown() const override { return false; }
    bool PersPageShown() const override { return false; }
    void ActualiseCostPos() override { }
    void ActualisePersPos() override { }
    void DrawCalendar() override { }
    QWidget* Window() override { return nullptr; }

private:
    TPeriodMode fMode;
    int fFirst;
    int fStart;
    int fLast;
    int fNoWeek;
    std::uint32_t fKeyLevel;
};

// The data module and its stores on a new database in a temporary folder.
struct TBenchDataMain {
    // Declared first, so the temporary folder is removed only after the data module and stores,
    // declared later, are destroyed.
    QTemporaryDir Dir;
    TFixedNow Clock;
    TSilentPrompt Prompt;
    TNoWizardUI UI;
    TServiceRunner Service;
    std::unique_ptr<TIniFile> Ini;
    std::unique_ptr<TDataMain> DM;
    std::unique_ptr<TDataStores> Stores;

    // configure: further ini values, written before the data module starts.
    explicit TBenchDataMain(const QDateTime& now = QDateTime(QDate(2026, 3, 18), QTime(9, 0)),
        const std::function<void(TIniFile&)>& configure = {})
        : Clock(now)
    {
        const QString folder = Dir.filePath(QStringLiteral("data"));
        QDir().mkpath(folder);
        // The database file is installed before the ini file names its folder.
        InstallDatabaseFile(folder + QStringLiteral("/Horalog.sdb"), true, Clock);
        Ini = std::make_unique<TIniFile>(Dir.filePath(QStringLiteral("Horalog.ini")));
        // Written before configure runs, so configure can overwrite DBSLPath or add further keys.
        Ini->WriteString(QStringLiteral("DBSLPath"), folder);
        if (configure)
            configure(*Ini);
        // The dependencies point at members declared before DM, so they outlive the data module.
        TDataMainDeps d;
        d.Clock = &Clock;
        d.Prompt = &Prompt;
        d.UI = &UI;
        d.Service = &Service;
        d.Ini = Ini.get();
        d.WindowsUser = QStringLiteral("bench");
        DM = std::make_unique<TDataMain>(d);
        // The stores are made before DataMainCreate starts the data module.
        Stores = std::make_unique<TDataStores>(*DM);
        DM->DataMainCreate();
        // A failed start throws, so no benchmark runs on a database that did not open.
        if (DM->ApplicationTerminated)
            throw std::runtime_error("the database did not open");
    }
};

// The large journal: 20 persons with ten entries on every working day from
// 1 January 2016 on (about ten years, 52,000 entries a year) on 12 cost
// centres and 3 categories. Replaces the persons, cost centres, categories
// and journal of the database.
struct TLargeJournalSpan {
    int FirstDay = 0;
    int LastDay = 0;
};

inline constexpr int kLargeJournalPersons = 20;
inline constexpr int kLargeJournalCosts = 12;
inline constexpr int kLargeJournalRows = 500000;

inline TLargeJournalSpan FillLargeJournal(TDatabase& db)
{
    constexpr int kEntriesPerDay = 10; // per person and working day
    TLargeJournalSpan span;
    // All deletes and inserts go into one transaction, committed only at the end.
    TTransaction tr(db);
    // Journal is emptied first, before the persons, cost centres and categories it refers to.
    db.execScript(QStringLiteral("DELETE FROM Journal; DELETE FROM Pers; DELETE FROM Cost; DELETE FROM Cat;"));
    {
        TStatement pers(
            db, QStringLiteral("INSERT INTO Pers (PersID, FirstName, LastName, Style) VALUES (?, ?, ?, 0)"));
        for (int p = 1; p <= kLargeJournalPersons; ++p) {
            // Each statement is prepared once and reused: bind, exec, then reset for the next row.
            pers.bind(1, p).bind(2, QStringLiteral("First%1").arg(p)).bind(3, QStringLiteral("Last%1").arg(p));
            pers.exec();
            pers.reset();
        }
        TStatement cost(db, QStringLiteral("INSERT INTO Cost (CostId, CostName, Color, GroupID) VALUES (?, ?, 0, 0)"));
        for (int c = 1; c <= kLargeJournalCosts; ++c) {
            // The names are zero-padded: Project 01 to Project 12.
            cost.bind(1, c).bind(2, QStringLiteral("Project %1").arg(c, 2, 10, QLatin1Char('0')));
            cost.exec();
            cost.reset();
        }
        db.execScript(QStringLiteral("INSERT INTO Cat (CatId, CatText, ShortText) VALUES "
                                     "(1, 'Meeting', 'MT'), (2, 'Travel', 'TR'), (3, 'Work', 'WK')"));
    }
    // A fixed seed makes the generated journal the same on every run.
    std::mt19937 rnd(4711);
    TStatement st(db,
        QStringLiteral("INSERT INTO Journal (PersId, ActDate, StartTime, EndTime, Time100Min, Text, "
                       "CostId, CatId) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    QDate date(2016, 1, 1);
    span.FirstDay = DateToDayNo(date);
    int rows = 0;
    // Walks one calendar day at a time and writes rows only on Monday to Friday.
    while (rows < kLargeJournalRows) {
        if (date.dayOfWeek() <= 5) {
            const int day = DateToDayNo(date);
            // 20 persons × 10 entries make 200 rows per working day, so the 500,000 rows fill
            // exactly 2,500 working days and the limit is reached after a full day.
            for (int p = 1; p <= kLargeJournalPersons && rows < kLargeJournalRows; ++p) {
                for (int k = 0; k < kEntriesPerDay && rows < kLargeJournalRows; ++k) {
                    // E.g. k = 0 starts at 70000 and k = 9 at 137500; rnd() % 4 makes end − start
                    // one of 5000, 5500, 6000 or 6500.
                    const int start = 70000 + k * 7500; // every 45 minutes from 07:00
                    const int end = start + 5000 + 500 * (rnd() % 4); // 30 to 48 minutes
                    st.bind(1, p)
                        .bind(2, day)
                        .bind(3, start)
                        .bind(4, end)
                        .bind(5, end - start)
                        .bind(6, QStringLiteral("Task %1 of day").arg(k))
                        .bind(7, static_cast<int>(1 + rnd() % kLargeJournalCosts))
                        .bind(8, static_cast<int>(1 + rnd() % 3));
                    st.exec();
                    st.reset();
                    ++rows;
                }
            }
            // Set after each working day, so it ends as the last day that got rows.
            span.LastDay = day;
        }
        date = date.addDays(1);
    }
    tr.commit();
    return span;
}

// A benchmark's main with an application object (widgets, offscreen).
inline int BenchMain(int argc, char** argv)
{
    ::setenv("QT_QPA_PLATFORM", "offscreen", 0);
    // A QApplication rather than a QGuiApplication, so that benchmarks can create widgets; setenv
    // with overwrite 0 keeps a platform already set.
    QApplication app(argc, argv);
    ::benchmark::Initialize(&argc, argv);
    // Unknown command-line arguments end the program with 1 before any benchmark runs.
    if (::benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    ::benchmark::RunSpecifiedBenchmarks();
    ::benchmark::Shutdown();
    return 0;
}

} // namespace hl::bench
