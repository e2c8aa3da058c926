/*
 * SetUp builds a TJournalStore over the temp database, wired to the fakes held as members. The SID
 * maps repeat the SyncID columns of the inserted rows, so look-ups by id and by SID agree with the
 * data. TearDown destroys the store first, then resets the currency-decimals override and the
 * database. D and T give the day numbers and time values the store works with, and Put seeds a
 * journal entry without sync or audit expectations.
 */
#pragma once
// A journal store over a fresh database with three persons, two cost centres
// and one category, the period March 2026, and recording fakes around it.

#include "core/encodings.h"
#include "core/journal.h"
#include "journal_fakes.h"
#include "support/fakes.h"
#include "support/tempdb.h"

#include <QDate>

#include <memory>

namespace hl::test {

class JournalStoreFixture : public TempDbTest {
protected:
    void SetUp() override
    {
        TempDbTest::SetUp();
        // Amounts then format with two decimals, e.g. 12345 as 123.45. TearDown sets -1 again.
        SetCurrencyDecimalsOverride(2);
        // The three persons' last names are set, empty and NULL.
        db.execScript(
            QStringLiteral("INSERT INTO Pers (PersID, FirstName, LastName, Style, SyncID) VALUES "
                           "(1, 'Anna', 'Berg', 0, 'SP1'), (2, 'Carl', '', 0, 'SP2'), (3, 'Dora', NULL, 0, 'SP3');"
                           "INSERT INTO Cost (CostId, CostName, Color, GroupID, SyncID) VALUES "
                           "(1, 'Alpha', 0, 0, 'SC1'), (2, 'Beta', 0, 0, 'SC2');"
                           "INSERT INTO Cat (CatId, CatText, ShortText, SyncID) VALUES (1, 'Meeting', 'MT', 'SK1');"));
        sids.Pers = { { 1, QStringLiteral("SP1") }, { 2, QStringLiteral("SP2") }, { 3, QStringLiteral("SP3") } };
        sids.Cost = { { 1, QStringLiteral("SC1") }, { 2, QStringLiteral("SC2") } };
        sids.Cat = { { 1, QStringLiteral("SK1") } };
        sids.Names
            = { { 1, QStringLiteral("Anna Berg") }, { 2, QStringLiteral("Carl") }, { 3, QStringLiteral("Dora") } };
        win.First = D(2026, 3, 1);
        win.Start = D(2026, 2, 23);
        win.Last = D(2026, 4, 1);
        // The store holds the fakes declared above it, and it is reset first in TearDown, so they
        // outlive it.
        store = std::make_unique<TJournalStore>(db, audit, sids, &outbox, &win, &delayed, clock);
    }
    void TearDown() override
    {
        store.reset();
        SetCurrencyDecimalsOverride(-1);
        TempDbTest::TearDown();
    }

    static int D(int y, int m, int d) { return DateToDayNo(QDate(y, m, d)); }
    // A time of day as the editors produce it from its text ("24:00" gives 0).
    static int T(const char* text) { return TimeToTime100Min(StrToTimeOfDay(QString::fromLatin1(text))); }

    // Local entry without audit expectations.
    void Put(int pers, int cost, int day, const char* start, const char* end, const QString& text = {}, int cat = -1)
    {
        // A failing ASSERT here only leaves Put, so the calling test goes on unless it checks
        // HasFatalFailure.
        ASSERT_TRUE(
            store->InsertInJournal(pers, cost, day, T(start), T(end), text, QStringLiteral("seed"), cat, uaNone));
    }
    int JournalCount() { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM Journal"))->toInt(); }
    // scalar returns a pointer-like result that is dereferenced without a check, so the query must
    // return a row.
    int ExpenseCount() { return db.scalar(QStringLiteral("SELECT COUNT(*) FROM Expense"))->toInt(); }

    TFixedClock clock;
    TRecordingAudit audit;
    TRecordingOutbox outbox;
    TJrFakeSids sids;
    TFakeMainWindow win;
    TRecordingDelayed delayed;
    std::unique_ptr<TJournalStore> store;
};

} // namespace hl::test
