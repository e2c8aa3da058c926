/*
 * Checks the journal store: how it detects overlapping entries, how local and received inserts,
 * deletes and replaces are written, audited, sent to the sync outbox and shown, and how the rows
 * of the chosen period are loaded, filtered, ordered and positioned. Each test runs against the
 * fixture's database with its persons, cost centres and category. Side effects are read from the
 * fixture's audit log, outbox, window and delayed-update recorders. Times are given in units of
 * 10000 per hour, so 08:00 becomes 80000, and an end at midnight is stored as 0. A local change
 * differs from a received one in its update action and in whether person and cost centre are given
 * by id or by SID.
 */
#include "core/db.h"
#include "core/journal.h"
#include "journal_fixture.h"

#include <QSignalSpy>

#include <optional>

#include <gtest/gtest.h>

namespace hl {
namespace {

    using test::JournalStoreFixture;

    class JournalStoreTest : public JournalStoreFixture {
    protected:
        // Raw column values of one Journal row as the database holds them, so tests can check the
        // stored form, such as midnight as 0, apart from what the store's row list shows.
        struct TStored {
            int StartTime = -1;
            int EndTime = -1;
            int Time100Min = -1;
            int CostId = -1;
            QString Text;
            int CatId = -2;
        };
        // Reads the row with the given person, day and start time straight from the table. An
        // empty optional means there is no such row, which the tests use to show an entry is gone.
        // Columns are read in the SELECT's order into the struct's field order.
        std::optional<TStored> Stored(int pers, int day, int start)
        {
            TStatement st(db,
                QStringLiteral("SELECT StartTime, EndTime, Time100Min, CostId, Text, CatId FROM Journal "
                               "WHERE PersId = ? AND ActDate = ? AND StartTime = ?"));
            st.bind(1, pers).bind(2, day).bind(3, start);
            if (!st.step())
                return std::nullopt;
            return TStored { st.integer(0), st.integer(1), st.integer(2), st.integer(3), st.text(4), st.integer(5) };
        }
        // Texts of the rows the store currently holds for its period, in display order. It does
        // not refresh, so it shows what the last refresh or change left.
        QStringList Texts() const
        {
            QStringList l;
            for (const TJournalRow& r : store->JournalRows())
                l << r.Text;
            return l;
        }
    };

    // ---------------------------------------------------------------- overlap tests

    struct TCollisionCase {
        const char* name;
        const char* oldStart;
        const char* oldEnd;
        const char* newStart;
        const char* newEnd;
        // When set, an existing entry with exactly the same start and end does not count as a
        // collision, as the identical cases show.
        bool suppressIdentical;
        // Expected answer of SearchJournal for this case.
        bool collides;
    };

    // Each case stores one entry for person 1 and asks whether a new span collides with it.
    // Touching spans, such as 08:00 to 12:00 against 12:00 to 13:00, do not collide, while spans
    // sharing any time do. "24:00" stands for midnight at the end of the day.
    const TCollisionCase kCollisions[] = {
        { "ends where the other starts", "12:00", "13:00", "08:00", "12:00", false, false },
        { "starts where the other ends", "08:00", "12:00", "12:00", "13:00", false, false },
        { "overlaps the start", "12:00", "13:00", "11:00", "13:00", false, true },
        { "overlaps the end", "08:00", "12:00", "11:30", "12:30", false, true },
        { "inside the other", "08:00", "12:00", "09:00", "10:00", false, true },
        { "contains the other", "09:00", "10:00", "08:00", "12:00", false, true },
        { "inside an entry ending at midnight", "22:00", "24:00", "23:00", "23:30", false, true },
        { "after an entry ending at midnight", "22:00", "24:00", "00:00", "01:00", false, false },
        { "adjoining at 08:20", "08:20", "09:00", "08:00", "08:20", false, false },
        { "adjoining at 08:10", "07:00", "08:10", "08:10", "08:40", false, false },
        { "adjoining at 16:50", "16:50", "17:10", "15:00", "16:50", false, false },
        { "identical, not suppressed", "08:00", "12:00", "08:00", "12:00", false, true },
        { "identical, suppressed", "08:00", "12:00", "08:00", "12:00", true, false },
        { "identical to midnight, suppressed", "22:00", "24:00", "22:00", "24:00", true, false },
        { "same start, suppressed, other end", "08:00", "12:00", "08:00", "11:00", true, true },
        { "full day against anything", "00:00", "24:00", "13:00", "14:00", false, true },
    };

    TEST_F(JournalStoreTest, SearchJournalCollisionTable)
    {
        const int day = D(2026, 3, 10);
        for (const TCollisionCase& c : kCollisions) {
            SCOPED_TRACE(c.name);
            // Each case starts from an empty table, so entries from earlier cases cannot collide.
            db.execScript(QStringLiteral("DELETE FROM Journal"));
            Put(1, 1, day, c.oldStart, c.oldEnd);
            // Another person and another day never count.
            Put(2, 1, day, "00:00", "24:00");
            Put(1, 1, day + 1, "00:00", "24:00");
            // The first call passes the end as T gives it, which for "24:00" is 0, the stored form
            // of midnight.
            EXPECT_EQ(store->SearchJournal(day, T(c.newStart), T(c.newEnd), 1, c.suppressIdentical), c.collides);
            // The same with 24:00 given as a whole day of units.
            const int end = T(c.newEnd) == 0 ? kUnitsPerDay : T(c.newEnd);
            EXPECT_EQ(store->SearchJournal(day, T(c.newStart), end, 1, c.suppressIdentical), c.collides);
        }
    }

    TEST_F(JournalStoreTest, SearchJournal2ClassifiesTheFirstCollision)
    {
        const int day = D(2026, 3, 10);
        // Entry 1 runs 10:00 to 12:00 with cost centre 1, text Review and category 1. Entry 2 runs
        // 22:00 to midnight with cost centre 2 and no category.
        Put(1, 1, day, "10:00", "12:00", QStringLiteral("Review"), 1);
        Put(1, 2, day, "22:00", "24:00", QStringLiteral("Night"));
        struct TCase {
            const char* name;
            const char* start;
            const char* end;
            int cost;
            const char* text;
            int cat;
            int expected;
        };
        // The cases fix the return codes. 0 means no collision. -1 means an entry with the same
        // start, end, cost centre, text and category. 2 means the same start and end while any of
        // those differ. 3 means the same start with another end. 1 means an overlap that starts
        // elsewhere. The text compare is case-sensitive, so "review" gives 2.
        const TCase cases[] = {
            { "no collision", "12:00", "13:00", 1, "Review", 1, 0 },
            { "identical", "10:00", "12:00", 1, "Review", 1, -1 },
            { "other text", "10:00", "12:00", 1, "review", 1, 2 },
            { "other cost centre", "10:00", "12:00", 2, "Review", 1, 2 },
            { "other category", "10:00", "12:00", 1, "Review", -1, 2 },
            { "same start, other end", "10:00", "11:00", 1, "Review", 1, 3 },
            { "other start", "09:00", "11:00", 1, "Review", 1, 1 },
            { "inside an entry ending at midnight", "23:00", "23:30", 2, "Night", -1, 1 },
            { "identical entry ending at midnight", "22:00", "24:00", 2, "Night", -1, -1 },
            { "same start, ends before midnight", "22:00", "23:00", 2, "Night", -1, 3 },
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(store->SearchJournal2(day, T(c.start), T(c.end), 1, c.cost, QString::fromLatin1(c.text), c.cat),
                c.expected);
        }
        // Person 2 has no entries, so the span of entry 1 gives 0: only the given person's entries
        // count.
        EXPECT_EQ(store->SearchJournal2(day, T("10:00"), T("12:00"), 2, 1, QStringLiteral("Review"), 1), 0);
    }

    // ---------------------------------------------------------------- writes

    TEST_F(JournalStoreTest, FullDayEntryIsStoredWithMidnightAsZero)
    {
        const int day = D(2026, 3, 10);
        // The local overload takes a full day as 0 to kUnitsPerDay.
        ASSERT_TRUE(store->InsertInJournal(
            1, 1, day, 0, kUnitsPerDay, QStringLiteral("all day"), QStringLiteral("me"), -1, uaNone));
        const auto row = Stored(1, day, 0);
        ASSERT_TRUE(row);
        // Both ends are stored as 0, yet the duration is 24 hours, 240000 at 10000 per hour. A
        // zero end therefore means midnight, not the start of the day.
        EXPECT_EQ(row->StartTime, 0);
        EXPECT_EQ(row->EndTime, 0);
        EXPECT_EQ(row->Time100Min, 240000);

        // SetDateRange() without arguments loads the default period, which contains this day.
        store->SetDateRange();
        ASSERT_EQ(store->JournalRows().size(), 1u);
        const TJournalRow& r = store->JournalRows()[0];
        EXPECT_EQ(r.Calc, QStringLiteral("24:00"));
        EXPECT_EQ(r.StartTimeAsStr, QStringLiteral("00:00"));
        EXPECT_EQ(r.EndTimeAsStr, QStringLiteral("00:00"));
        // Switching to decimal hours changes the Calc text of rows already loaded without a
        // refresh, so 24:00 becomes 24.00.
        store->SetUseIndustrieMinutes(true);
        EXPECT_EQ(store->JournalRows()[0].Calc, QStringLiteral("24.00"));
    }

    TEST_F(JournalStoreTest, ReceivedEntryEndingAtMidnightKeepsAPositiveDuration)
    {
        const int day = D(2026, 3, 10);
        // Peers send midnight as it is stored: 0.
        ASSERT_TRUE(store->InsertInJournal(QStringLiteral("SP1"), QStringLiteral("SC1"), day, T("22:00"), 0,
            QStringLiteral("late"), QStringLiteral("doc1"), QString(), uaGUI));
        const auto row = Stored(1, day, T("22:00"));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->EndTime, 0);
        // 22:00 to a stored 0 counts as 2 hours, 20000, not as a negative span.
        EXPECT_EQ(row->Time100Min, 20000);
        EXPECT_EQ(row->CatId, -1);
    }

    TEST_F(JournalStoreTest, ReceivedEntryForUnknownPersonWritesNothing)
    {
        // An unknown person SID is reported, not thrown. The call returns false, nothing is
        // written, one error with trigger taDB is audited and nothing goes to the outbox.
        EXPECT_FALSE(store->InsertInJournal(QStringLiteral("nobody"), QStringLiteral("SC1"), D(2026, 3, 10), T("08:00"),
            T("09:00"), QStringLiteral("x"), QStringLiteral("doc1"), QString(), uaGUI));
        EXPECT_EQ(JournalCount(), 0);
        ASSERT_EQ(audit.Records.size(), 1);
        EXPECT_EQ(audit.Records[0].Trigger, taDB);
        EXPECT_EQ(audit.Records[0].Importancy, iError);
        EXPECT_EQ(audit.Records[0].Msg, QStringLiteral("Exception when insert into journal: Unknown PersonSID nobody"));
        EXPECT_TRUE(outbox.Sent.isEmpty());

        // An unknown category is refused the same way.
        EXPECT_FALSE(store->InsertInJournal(QStringLiteral("SP1"), QStringLiteral("SC1"), D(2026, 3, 10), T("08:00"),
            T("09:00"), QStringLiteral("x"), QStringLiteral("doc2"), QStringLiteral("nocat"), uaGUIDelayed));
        EXPECT_EQ(JournalCount(), 0);
        EXPECT_EQ(audit.Records.last().Msg, QStringLiteral("Exception when insert into journal: Unknown CatSID nocat"));
    }

    TEST_F(JournalStoreTest, ReceivedCollidingEntryIsRefusedWithAWarning)
    {
        const int day = D(2026, 3, 10);
        // The local entry from 08:00 to 12:00 with cost centre 1, which the received one must not
        // overlap.
        Put(1, 1, day, "08:00", "12:00", QStringLiteral("mine"));
        // Clearing leaves only the records of the call under test.
        audit.Records.clear();
        // 11:00 to 13:00 overlaps the local entry. The received insert is refused with a taCloud
        // warning, the stored row keeps its text and the window gets no update.
        EXPECT_FALSE(store->InsertInJournal(QStringLiteral("SP1"), QStringLiteral("SC2"), day, T("11:00"), T("13:00"),
            QStringLiteral("theirs"), QStringLiteral("doc7"), QString(), uaGUI));
        ASSERT_EQ(audit.Records.size(), 1);
        EXPECT_EQ(audit.Records[0].Trigger, taCloud);
        EXPECT_EQ(audit.Records[0].Importancy, iWarning);
        EXPECT_EQ(audit.Records[0].Msg,
            QStringLiteral("Journal already contains an entry for Anna Berg on 3/10/26 from 11:00:00 AM to "
                           "1:00:00 PM by doc7"));
        EXPECT_EQ(JournalCount(), 1);
        EXPECT_EQ(Stored(1, day, T("08:00"))->Text, QStringLiteral("mine"));
        EXPECT_EQ(win.JournalUpdates, 0);

        // The same times again replace the entry: that is an update from a peer.
        EXPECT_TRUE(store->InsertInJournal(QStringLiteral("SP1"), QStringLiteral("SC2"), day, T("08:00"), T("12:00"),
            QStringLiteral("theirs"), QStringLiteral("doc8"), QStringLiteral("SK1"), uaGUI));
        // The same key of person, day and start is replaced, not added. The count stays 1, and
        // cost centre SC2 and category SK1 become ids 2 and 1.
        EXPECT_EQ(JournalCount(), 1);
        const auto row = Stored(1, day, T("08:00"));
        EXPECT_EQ(row->Text, QStringLiteral("theirs"));
        EXPECT_EQ(row->CostId, 2);
        EXPECT_EQ(row->CatId, 1);
    }

    TEST_F(JournalStoreTest, LocalInsertReplacesTheKeyAuditsAndSends)
    {
        const int day = D(2026, 3, 10);
        // An existing entry with the same person, day and start, but cost centre 2.
        Put(1, 2, day, "08:00", "09:00", QStringLiteral("old"));
        audit.Records.clear();
        // Local changes are not checked here: their editors do that.
        ASSERT_TRUE(store->InsertInJournal(
            1, 1, day, T("08:00"), T("12:00"), QStringLiteral("new"), QStringLiteral("tester"), 1, uaCloudSynch));
        // The old row is overwritten by its key, whatever its cost centre.
        EXPECT_EQ(JournalCount(), 1);
        EXPECT_EQ(Stored(1, day, T("08:00"))->Text, QStringLiteral("new"));
        ASSERT_EQ(audit.Records.size(), 1);
        // uaCloudSynch marks a local change here, and it is audited as taUser with importance
        // iInfo.
        EXPECT_EQ(audit.Records[0].Trigger, taUser);
        EXPECT_EQ(audit.Records[0].Importancy, iInfo);
        EXPECT_EQ(audit.Records[0].Msg,
            QStringLiteral("Journal entry for Anna Berg in Alpha on 3/10/26 from 8:00:00 AM "
                           "to 12:00:00 PM by tester"));
        // A local change is sent once, with person, cost centre and category as SIDs and the day,
        // start and end in PI[0] to PI[2]. 08:00 and 12:00 travel as 80000 and 120000.
        ASSERT_EQ(outbox.Sent.size(), 1);
        const TSyncPayload& p = outbox.Sent[0];
        EXPECT_EQ(p.SyncOp, soInsertJournal);
        EXPECT_EQ(p.PersSID, QStringLiteral("SP1"));
        EXPECT_EQ(p.CostSID, QStringLiteral("SC1"));
        EXPECT_EQ(p.CatSID, QStringLiteral("SK1"));
        EXPECT_EQ(p.PI[0], day);
        EXPECT_EQ(p.PI[1], 80000);
        EXPECT_EQ(p.PI[2], 120000);
        EXPECT_EQ(p.PS[0], QStringLiteral("new"));
        // Local changes leave the window's journal update count at 0; the period test shows
        // received ones raising it.
        EXPECT_EQ(win.JournalUpdates, 0);

        // Midnight travels as 0; no category gives an empty SID.
        ASSERT_TRUE(store->InsertInJournal(
            2, 1, day, T("20:00"), kUnitsPerDay, QString(), QStringLiteral("tester"), -1, uaCloudSynch));
        // kUnitsPerDay as the end goes out as 0, the stored form.
        EXPECT_EQ(outbox.Sent.last().PI[2], 0);
        EXPECT_EQ(outbox.Sent.last().CatSID, QString());

        // Without synchronisation nothing is sent.
        store->SetSyncOutbox(nullptr);
        ASSERT_TRUE(store->InsertInJournal(
            3, 1, day, T("08:00"), T("09:00"), QString(), QStringLiteral("tester"), -1, uaCloudSynch));
        // Still 2: the third insert is written but not sent.
        EXPECT_EQ(outbox.Sent.size(), 2);
    }

    TEST_F(JournalStoreTest, ALocalChangeWithACategoryDeletedMeanwhileKeepsNone)
    {
        // Category 7 was deleted by a received change while the editor still offered it.
        const int day = D(2026, 3, 10);
        // Category 7 has no row in the fixture, and with uaCloudSynch the entry is stored without
        // category.
        ASSERT_TRUE(store->InsertInJournal(
            1, 1, day, T("08:00"), T("09:00"), QString(), QStringLiteral("tester"), 7, uaCloudSynch));
        EXPECT_EQ(Stored(1, day, T("08:00"))->CatId, -1);
        // The replace moves the entry from 08:00 to 10:00 and applies the same rule to the new
        // category.
        ASSERT_TRUE(store->ReplaceInJournal(1, day, T("08:00"), 1, 1, day, T("10:00"), T("11:00"), QString(),
            QStringLiteral("tester"), 7, uaCloudSynch));
        EXPECT_EQ(Stored(1, day, T("10:00"))->CatId, -1);
        // No payload names a category, since each change went out with none.
        for (const TSyncPayload& p : outbox.Sent)
            EXPECT_EQ(p.CatSID, QString());
        // A category that is here is kept; without synchronisation nothing is checked.
        ASSERT_TRUE(store->InsertInJournal(
            2, 1, day, T("08:00"), T("09:00"), QString(), QStringLiteral("tester"), 1, uaCloudSynch));
        EXPECT_EQ(Stored(2, day, T("08:00"))->CatId, 1);
        // With uaNone the category is written as given, although it has no row.
        ASSERT_TRUE(
            store->InsertInJournal(3, 1, day, T("08:00"), T("09:00"), QString(), QStringLiteral("seed"), 7, uaNone));
        EXPECT_EQ(Stored(3, day, T("08:00"))->CatId, 7);
    }

    TEST_F(JournalStoreTest, AuditTriggerFollowsTheAction)
    {
        // Maps each update action to the audit trigger the store records for it, for inserts and
        // deletes alike.
        const struct {
            TDBUpdateAction action;
            TAuditTrigger trigger;
        } cases[] = { { uaNone, taDB }, { uaCloudSynch, taUser }, { uaGUI, taCloud }, { uaGUIDelayed, taCloud } };
        int hour = 8;
        for (const auto& c : cases) {
            SCOPED_TRACE(static_cast<int>(c.action));
            audit.Records.clear();
            // Each case uses its own hour, 8 to 11, so no two inserts share a key; start + 5000
            // ends half an hour later.
            const int start = hour++ * kUnitsPerHour;
            ASSERT_TRUE(store->InsertInJournal(
                1, 1, D(2026, 3, 10), start, start + 5000, QString(), QStringLiteral("o"), -1, c.action));
            ASSERT_EQ(audit.Records.size(), 1);
            EXPECT_EQ(audit.Records[0].Trigger, c.trigger);
            // Deleting the same entry adds a second record with the same trigger.
            ASSERT_TRUE(store->DeleteFromJournal(1, D(2026, 3, 10), start, QStringLiteral("o"), c.action));
            ASSERT_EQ(audit.Records.size(), 2);
            EXPECT_EQ(audit.Records[1].Trigger, c.trigger);
        }
    }

    TEST_F(JournalStoreTest, ReceivedChangesRefreshOnlyWithinThePeriod)
    {
        // Loads the default period. RangeEndDate is the day after its last day, which the comment
        // below calls LastDay.
        store->SetDateRange();
        // LastDay (the day after the period) still counts, as the views test it
        // inclusively.
        struct {
            int day;
            bool inPeriod;
        } days[]
            = { { D(2026, 2, 28), false }, { D(2026, 3, 1), true }, { D(2026, 4, 1), true }, { D(2026, 4, 2), false } };
        for (const auto& d : days) {
            SCOPED_TRACE(d.day);
            win.JournalUpdates = 0;
            delayed.Marks.clear();
            // uaGUI refreshes the window at once, but only for a day the period covers.
            ASSERT_TRUE(store->InsertInJournal(
                1, 1, d.day, T("08:00"), T("09:00"), QString(), QStringLiteral("doc"), -1, uaGUI));
            EXPECT_EQ(win.JournalUpdates, d.inPeriod ? 1 : 0);
            // uaGUIDelayed instead marks duJournal for a later update, again only inside the
            // period.
            ASSERT_TRUE(store->InsertInJournal(
                1, 1, d.day, T("10:00"), T("11:00"), QString(), QStringLiteral("doc"), -1, uaGUIDelayed));
            EXPECT_EQ(delayed.Marks,
                d.inPeriod ? QList<TDelayedGUIUpdateSet> { DelayedSet(duJournal) } : QList<TDelayedGUIUpdateSet> {});
            // Received deletes follow the same rules, counting on from the insert's refresh.
            ASSERT_TRUE(
                store->DeleteFromJournal(QStringLiteral("SP1"), d.day, T("08:00"), QStringLiteral("doc"), uaGUI));
            EXPECT_EQ(win.JournalUpdates, d.inPeriod ? 2 : 0);
            ASSERT_TRUE(store->DeleteFromJournal(
                QStringLiteral("SP1"), d.day, T("10:00"), QStringLiteral("doc"), uaGUIDelayed));
            EXPECT_EQ(delayed.Marks.size(), d.inPeriod ? 2 : 0);
        }
        // Received changes are never sent back out.
        EXPECT_TRUE(outbox.Sent.isEmpty());
        // The rows shown follow a refreshing received change at once.
        ASSERT_TRUE(store->InsertInJournal(
            1, 1, D(2026, 3, 5), T("08:00"), T("09:00"), QStringLiteral("seen"), QStringLiteral("doc"), -1, uaGUI));
        // The refresh that the received insert triggers loads the new row without another
        // SetDateRange.
        EXPECT_EQ(Texts(), QStringList { QStringLiteral("seen") });
    }

    TEST_F(JournalStoreTest, DeleteKeepsTheValuesForAuditAndSync)
    {
        const int day = D(2026, 3, 10);
        // Deleting a missing entry returns false and leaves no audit record and no payload.
        EXPECT_FALSE(store->DeleteFromJournal(1, day, T("08:00"), QStringLiteral("tester"), uaCloudSynch));
        EXPECT_TRUE(audit.Records.isEmpty());
        EXPECT_TRUE(outbox.Sent.isEmpty());

        // Entry from 22:00 to midnight with cost centre 2 and category 1.
        Put(1, 2, day, "22:00", "24:00", QStringLiteral("night"), 1);
        audit.Records.clear();
        // The row's values are read before it is deleted. The audit names its cost centre, and the
        // payload carries the cost centre, category, end and text of the deleted entry.
        ASSERT_TRUE(store->DeleteFromJournal(1, day, T("22:00"), QStringLiteral("tester"), uaCloudSynch));
        EXPECT_EQ(JournalCount(), 0);
        ASSERT_EQ(audit.Records.size(), 1);
        // The delete message names only the start time.
        EXPECT_EQ(audit.Records[0].Msg,
            QStringLiteral("Journal delete for Anna Berg in Beta on 3/10/26 from 10:00:00 PM by tester"));
        ASSERT_EQ(outbox.Sent.size(), 1);
        const TSyncPayload& p = outbox.Sent[0];
        EXPECT_EQ(p.SyncOp, soDeleteJournal);
        EXPECT_EQ(p.PersSID, QStringLiteral("SP1"));
        EXPECT_EQ(p.CostSID, QStringLiteral("SC2"));
        EXPECT_EQ(p.CatSID, QStringLiteral("SK1"));
        EXPECT_EQ(p.PI[0], day);
        EXPECT_EQ(p.PI[1], 220000);
        // The midnight end goes out as 0.
        EXPECT_EQ(p.PI[2], 0);
        EXPECT_EQ(p.PS[0], QStringLiteral("night"));

        // An unknown person SID on a received delete is audited as an error, and the call returns
        // false.
        EXPECT_FALSE(store->DeleteFromJournal(QStringLiteral("ghost"), day, T("22:00"), QStringLiteral("doc"), uaGUI));
        EXPECT_EQ(
            audit.Records.last().Msg, QStringLiteral("Exception when delete from journal: Unknown PersonSID ghost"));
        EXPECT_EQ(audit.Records.last().Importancy, iError);
    }

    TEST_F(JournalStoreTest, ReplaceMovesTheEntryInOneStep)
    {
        const int day = D(2026, 3, 10);
        Put(1, 1, day, "08:00", "09:00", QStringLiteral("old"));
        audit.Records.clear();
        // Person, day and start all change, so the old row is deleted and a new one inserted. This
        // gives two audit records and two payloads, the delete first.
        ASSERT_TRUE(store->ReplaceInJournal(1, day, T("08:00"), 2, 2, day + 1, T("13:00"), T("14:00"),
            QStringLiteral("moved"), QStringLiteral("tester"), -1, uaCloudSynch));
        EXPECT_FALSE(Stored(1, day, T("08:00")));
        ASSERT_TRUE(Stored(2, day + 1, T("13:00")));
        EXPECT_EQ(audit.Messages(),
            (QStringList { QStringLiteral("Journal delete for Anna Berg in Alpha on 3/10/26 from 8:00:00 AM by tester"),
                QStringLiteral("Journal entry for Carl in Beta on 3/11/26 from 1:00:00 PM to 2:00:00 PM by "
                               "tester") }));
        ASSERT_EQ(outbox.Sent.size(), 2);
        EXPECT_EQ(outbox.Sent[0].SyncOp, soDeleteJournal);
        EXPECT_EQ(outbox.Sent[1].SyncOp, soInsertJournal);

        // Unchanged key: the entry is rewritten in place.
        ASSERT_TRUE(store->ReplaceInJournal(2, day + 1, T("13:00"), 2, 2, day + 1, T("13:00"), T("15:00"),
            QStringLiteral("longer"), QStringLiteral("tester"), -1, uaCloudSynch));
        // Person, day and start are unchanged, so one row remains, now with the end 15:00.
        EXPECT_EQ(JournalCount(), 1);
        EXPECT_EQ(Stored(2, day + 1, T("13:00"))->EndTime, T("15:00"));

        // Inside a caller's transaction it takes part in that transaction.
        {
            // The scope closes without a commit, and the test expects the replace to be undone
            // with that transaction.
            TTransaction tr(db);
            ASSERT_TRUE(store->ReplaceInJournal(2, day + 1, T("13:00"), 2, 2, day + 1, T("16:00"), T("17:00"),
                QStringLiteral("later"), QStringLiteral("tester"), -1, uaNone));
        }
        // The 13:00 row is back and the 16:00 row is gone, so the replace committed nothing by
        // itself.
        EXPECT_TRUE(Stored(2, day + 1, T("13:00")));
        EXPECT_FALSE(Stored(2, day + 1, T("16:00")));
    }

    TEST_F(JournalStoreTest, FailedReplaceKeepsTheOldEntry)
    {
        const int day = D(2026, 3, 10);
        Put(1, 1, day, "08:00", "09:00", QStringLiteral("old"));
        // The trigger aborts any insert with text 'boom'. The delete part of the replace can
        // succeed, but its insert part fails.
        db.execScript(QStringLiteral("CREATE TRIGGER JournalBoom BEFORE INSERT ON Journal WHEN NEW.Text = 'boom' "
                                     "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
        audit.Records.clear();
        // The error propagates as EDatabaseError rather than as a false return.
        EXPECT_THROW(store->ReplaceInJournal(1, day, T("08:00"), 1, 1, day, T("10:00"), T("11:00"),
                         QStringLiteral("boom"), QStringLiteral("tester"), -1, uaCloudSynch),
            EDatabaseError);
        // The old row survives and no transaction is left open, so the delete and insert were
        // undone together. Neither the audit log nor the outbox saw the failed step.
        const auto row = Stored(1, day, T("08:00"));
        ASSERT_TRUE(row);
        EXPECT_EQ(row->Text, QStringLiteral("old"));
        EXPECT_EQ(JournalCount(), 1);
        EXPECT_FALSE(db.inTransaction());
        EXPECT_TRUE(audit.Records.isEmpty());
        EXPECT_TRUE(outbox.Sent.isEmpty());
    }

    TEST_F(JournalStoreTest, LocalChangeForAPersonWithoutSidWritesNothing)
    {
        // Synchronisation is active: a change that could not be sent is not made.
        db.execScript(QStringLiteral("INSERT INTO Pers (PersID, FirstName, Style) VALUES (9, 'Eve', 0)"));
        // Person 9 has no SyncID, and with uaCloudSynch the call throws, leaving no row and no
        // audit record.
        EXPECT_ANY_THROW(store->InsertInJournal(
            9, 1, D(2026, 3, 10), T("08:00"), T("09:00"), QString(), QStringLiteral("tester"), -1, uaCloudSynch));
        EXPECT_EQ(JournalCount(), 0);
        EXPECT_TRUE(audit.Records.isEmpty());
    }

    // ---------------------------------------------------------------- period rows

    TEST_F(JournalStoreTest, PeriodRowsAreHalfOpenAndFilteredByPerson)
    {
        // Rows on the day before the period, its first day, its last day, a middle day and the day
        // after it.
        Put(1, 1, D(2026, 2, 28), "08:00", "09:00", QStringLiteral("before"));
        Put(1, 1, D(2026, 3, 1), "08:00", "09:00", QStringLiteral("first"));
        Put(2, 2, D(2026, 3, 31), "08:00", "09:30", QStringLiteral("last"), 1);
        Put(3, 1, D(2026, 3, 15), "08:00", "09:00", QStringLiteral("dora"));
        Put(1, 1, D(2026, 4, 1), "08:00", "09:00", QStringLiteral("after"));
        // A raw row in the period with person 7 and cost centre 5, which have no master data, and
        // no text.
        db.exec(QStringLiteral("INSERT INTO Journal (ActDate, StartTime, PersId, CostId, EndTime, Time100Min) "
                               "VALUES (?, 0, 7, 5, 10000, 10000)"),
            { D(2026, 3, 20) });

        // SetDateRange emits JournalAboutToReload and JournalReloaded once each around the reload.
        QSignalSpy about(store.get(), &TJournalStore::JournalAboutToReload);
        QSignalSpy done(store.get(), &TJournalStore::JournalReloaded);
        store->SetDateRange();
        EXPECT_EQ(about.count(), 1);
        EXPECT_EQ(done.count(), 1);
        EXPECT_EQ(store->RangeStartDate(), D(2026, 3, 1));
        // RangeEndDate is the first day after the period, and rows on that day are not loaded, so
        // the range is half-open.
        EXPECT_EQ(store->RangeEndDate(), D(2026, 4, 1));
        // Rows come in date order, and the raw row shows an empty text.
        EXPECT_EQ(Texts(),
            (QStringList { QStringLiteral("first"), QStringLiteral("dora"), QString(), QStringLiteral("last") }));
        // A fresh load puts the current row on the first one.
        EXPECT_EQ(store->JournalPos(), 0);

        const std::vector<TJournalRow>& rows = store->JournalRows();
        EXPECT_EQ(rows[0].PersName, QStringLiteral("Anna Berg"));
        EXPECT_EQ(rows[0].ActDateAsStr, QStringLiteral("3/1/26"));
        EXPECT_EQ(rows[0].CostName, QStringLiteral("Alpha"));
        EXPECT_EQ(rows[0].CatId, -1);
        EXPECT_EQ(rows[1].PersName, QStringLiteral("Dora"));
        // An entry of a person and cost centre that no longer exist is still shown.
        EXPECT_EQ(rows[2].PersName, QString());
        EXPECT_EQ(rows[2].CostName, QString());
        EXPECT_EQ(rows[3].PersName, QStringLiteral("Carl"));
        // ShortText is the category's short text, MT for category 1.
        EXPECT_EQ(rows[3].ShortText, QStringLiteral("MT"));
        EXPECT_EQ(rows[3].CatId, 1);
        EXPECT_EQ(rows[3].StartTimeAsStr, QStringLiteral("08:00"));
        EXPECT_EQ(rows[3].EndTimeAsStr, QStringLiteral("09:30"));
        EXPECT_EQ(rows[3].Calc, QStringLiteral("01:30"));
        // 08:00 to 09:30 gives 15000, 1.5 hours at 10000 per hour.
        EXPECT_EQ(rows[3].Time100Min, 15000);

        // SetJournalFilter(false, 1) restricts the list to person 1, but only records the filter.
        store->SetJournalFilter(false, 1);
        EXPECT_FALSE(store->JournalAllPersons());
        EXPECT_EQ(Texts().size(), 4); // takes effect at the next refresh
        store->RefreshJournal();
        EXPECT_EQ(Texts(), QStringList { QStringLiteral("first") });
        store->SetJournalFilter(true, 1);
        // SetDateRange with explicit bounds reloads with all persons and a wider range, so the
        // days before and after also appear, giving 6 rows.
        store->SetDateRange(D(2026, 2, 1), D(2026, 5, 1));
        EXPECT_EQ(Texts().size(), 6);
    }

    struct TOrderCase {
        TOrderTyp typ;
        bool dir;
        // Expected sequence of journal texts, one letter per row.
        const char* journal;
        const char* expenses;
    };

    // For each order type and direction, the expected text sequence of the journal and of the
    // expense list. Both lists hold the same four combinations A to D of person, cost centre and
    // day, so the letters show where the two lists sort alike and where their tie-breaking
    // differs.
    const TOrderCase kOrders[] = {
        { otDate, true, "ABCD", "ABCD" },
        { otDate, false, "DCAB", "CDAB" },
        { otPers, true, "ACBD", "ACBD" },
        { otPers, false, "BDAC", "CADB" },
        { otCost, true, "BCAD", "BCAD" },
        { otCost, false, "ADBC", "DACB" },
    };

    TEST_F(JournalStoreTest, OrdersOfBothLists)
    {
        const int d1 = D(2026, 3, 2);
        const int d2 = D(2026, 3, 3);
        // A: person 1, cost centre 2. B: person 2, cost centre 1. Both are on the first day at
        // 08:00. C: person 1, cost centre 1 at 07:00. D: person 2, cost centre 2 at 09:00. Both
        // are on the next day.
        Put(1, 2, d1, "08:00", "09:00", QStringLiteral("A"));
        Put(2, 1, d1, "08:00", "09:00", QStringLiteral("B"));
        Put(1, 1, d2, "07:00", "08:00", QStringLiteral("C"));
        Put(2, 2, d2, "09:00", "10:00", QStringLiteral("D"));
        const struct {
            int pers, cost, day, no;
            const char* text;
        } exps[] = { { 1, 2, d1, 1, "A" }, { 2, 1, d1, 2, "B" }, { 1, 1, d2, 3, "C" }, { 2, 2, d2, 4, "D" } };
        // One expense per journal row with the same person, cost centre, day and text, numbered 1
        // to 4.
        for (const auto& e : exps)
            ASSERT_TRUE(store->InsertOrUpdateExpense(e.day, 0, e.pers, e.cost, e.no, QString::fromLatin1(e.text), 100,
                0, 0, 0.0, QString(), QStringLiteral("seed"), uaNone));
        store->SetDateRange();
        // The default order is by date, ascending.
        EXPECT_EQ(Texts().join(QString()), QStringLiteral("ABCD"));
        for (const TOrderCase& c : kOrders) {
            SCOPED_TRACE(testing::Message() << c.typ << " " << c.dir);
            // SetOrder reorders both lists at once, without another SetDateRange.
            store->SetOrder(c.dir, c.typ);
            EXPECT_EQ(Texts().join(QString()), QString::fromLatin1(c.journal));
            QString exp;
            for (const TExpenseRow& r : store->ExpenseRows())
                exp += r.Text;
            EXPECT_EQ(exp, QString::fromLatin1(c.expenses));
        }
    }

    TEST_F(JournalStoreTest, PeriodQueriesSearchAnIndexForEveryFilterAndOrder)
    {
        // Runs SQLite's EXPLAIN QUERY PLAN on the given SQL and returns column 3, the readable
        // detail of each plan step.
        auto plan = [this](const QString& sql) {
            QStringList lines;
            TStatement st(db, QStringLiteral("EXPLAIN QUERY PLAN ") + sql);
            while (st.step())
                lines << st.text(3);
            return lines;
        };
        for (bool all : { true, false }) {
            for (const TOrderCase& c : kOrders) {
                SCOPED_TRACE(testing::Message() << all << " " << c.typ << " " << c.dir);
                // Every filter and order changes the SQL the store builds, so each combination is
                // checked for both lists.
                store->SetJournalFilter(all, 1);
                store->SetSpesenFilter(all, 1);
                store->SetOrder(c.dir, c.typ);
                for (const auto& [sql, table] : { std::pair { store->JournalSql(), QStringLiteral("Journal") },
                         std::pair { store->SpesenSql(), QStringLiteral("Expense") } }) {
                    const QStringList lines = plan(sql);
                    SCOPED_TRACE(lines.join(QStringLiteral(" | ")).toStdString());
                    bool searched = false;
                    for (const QString& l : lines) {
                        // No plan step may scan the whole table.
                        EXPECT_FALSE(l.startsWith(QStringLiteral("SCAN ") + table));
                        // At least one step must search the table through an index bounded on both
                        // sides of ActDate, which is how SQLite reports a range on that column.
                        if (l.startsWith(QStringLiteral("SEARCH ") + table + QStringLiteral(" USING"))
                            && l.contains(QStringLiteral("ActDate>? AND ActDate<?")))
                            searched = true;
                    }
                    EXPECT_TRUE(searched);
                }
            }
        }
    }

    TEST_F(JournalStoreTest, RefreshJournalPositionsOnDateTimeAndKey)
    {
        // Rows 0 to 3 in date and time order: two on one day and two on a later day.
        Put(1, 1, D(2026, 3, 2), "08:00", "09:00", QStringLiteral("0"));
        Put(2, 2, D(2026, 3, 2), "10:00", "11:00", QStringLiteral("1"));
        Put(1, 1, D(2026, 3, 5), "08:00", "09:00", QStringLiteral("2"));
        Put(2, 1, D(2026, 3, 5), "09:00", "10:00", QStringLiteral("3"));
        store->SetDateRange();
        struct {
            const char* name;
            int date, time, pers, cost, expected;
        } cases[] = {
            { "date then time", D(2026, 3, 5), T("08:30"), -1, -1, 3 },
            { "date only", D(2026, 3, 3), T("00:01"), -1, -1, 2 },
            { "person and cost centre", D(2026, 3, 2), T("08:00"), 2, 2, 1 },
            { "key not found goes to the end", D(2026, 3, 2), T("08:00"), 3, 1, 3 },
            { "one of person and cost negative", D(2026, 3, 2), T("08:00"), 2, -1, 0 },
            { "before the period", D(2026, 2, 27), T("09:00"), -1, -1, 0 },
            { "after the period", D(2026, 4, 2), T("09:00"), -1, -1, 0 },
            { "the period's end is inclusive", D(2026, 4, 1), T("09:00"), -1, -1, 3 },
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            // Each case starts from row 0, so a case that moves nothing shows 0.
            store->SetJournalPos(0);
            // Goes to the first row at or after the given day and time, and to the last row when
            // the day lies past the rows but not past the period's end. With person and cost
            // centre both at least 0, it looks for that key instead and falls back to the last
            // row. A day outside the period leaves the position unchanged.
            store->RefreshJournal(c.date, c.time, c.pers, c.cost);
            EXPECT_EQ(store->JournalPos(), c.expected);
        }
        // Zero date and time take the current row's.
        store->SetJournalPos(2);
        store->RefreshJournal();
        // Without arguments the current row's day and time are used, so the position stays on row
        // 2.
        EXPECT_EQ(store->JournalPos(), 2);
    }

    // ---------------------------------------------------------------- look-ups, range

    TEST_F(JournalStoreTest, LookUpsByName)
    {
        // Persons match on first and last name joined by a blank, ignoring case.
        EXPECT_EQ(store->SearchPers(QStringLiteral("anna BERG")), 1);
        EXPECT_EQ(store->SearchPers(QStringLiteral("Carl ")), 2); // empty last name keeps its blank
        // Without the trailing blank, "Carl" does not match.
        EXPECT_EQ(store->SearchPers(QStringLiteral("Carl")), -1);
        EXPECT_EQ(store->SearchWork(QStringLiteral("MT")), 1);
        // Category short texts match case-sensitively.
        EXPECT_EQ(store->SearchWork(QStringLiteral("mt")), -1);
        EXPECT_EQ(store->SearchCost(QStringLiteral("Beta")), 2);
        // A name with an apostrophe is looked up like any other and is simply not found.
        EXPECT_EQ(store->SearchCost(QStringLiteral("O'Neil")), -1);
    }

    TEST_F(JournalStoreTest, JournalRange)
    {
        TDateTime s = -1;
        TDateTime e = -1;
        // On an empty journal the call returns false, and both ends take the clock's current time.
        EXPECT_FALSE(store->GetJournalRange(s, e));
        EXPECT_DOUBLE_EQ(s, clock.NowDateTime());
        EXPECT_DOUBLE_EQ(e, clock.NowDateTime());
        Put(1, 1, D(2025, 12, 30), "08:00", "09:00");
        Put(2, 1, D(2026, 1, 4), "08:00", "09:00");
        EXPECT_TRUE(store->GetJournalRange(s, e));
        EXPECT_EQ(s, D(2025, 12, 30));
        // The start is the earliest entry's day and the end is the day after the latest entry.
        EXPECT_EQ(e, D(2026, 1, 5));
    }

} // namespace
} // namespace hl
