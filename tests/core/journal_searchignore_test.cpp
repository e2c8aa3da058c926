/*
 * Checks the overlap search of the journal store against two entries of person 1 on one day,
 * 08:00–12:00 and 13:00–15:00. The last argument of SearchJournal names the start time of an entry
 * to leave out, and -1 leaves none out.
 */
#include "core/journal.h"
#include "journal_fixture.h"

#include <gtest/gtest.h>

namespace hl {
namespace {

    using test::JournalStoreFixture;

    // An entry being changed is checked against the other entries of its
    // person and day, never against its own old times.
    TEST_F(JournalStoreFixture, OverlapTestCanLeaveOutTheEntryBeingChanged)
    {
        const int day = D(2026, 3, 10);
        Put(1, 1, day, "08:00", "12:00");
        Put(1, 1, day, "13:00", "15:00");
        struct TCase {
            const char* name;
            const char* start;
            const char* end;
            int ignore;
            bool collides;
        };
        // 08:00–12:30 collides with the 08:00 entry unless that one is left out, and then it ends
        // before 13:00. Ending at 13:30 hits the second entry. Leaving out 13:00 or a start with
        // no entry, such as 07:00, keeps the 08:00 collision.
        const TCase cases[] = {
            { "longer, against itself", "08:00", "12:30", -1, true },
            { "longer, itself left out", "08:00", "12:30", T("08:00"), false },
            { "later start, itself left out", "09:00", "12:00", T("08:00"), false },
            { "onto the other entry", "08:00", "13:30", T("08:00"), true },
            { "the other one left out instead", "08:00", "12:30", T("13:00"), true },
            { "a start without entry left out", "08:00", "12:30", T("07:00"), true },
        };
        for (const TCase& c : cases) {
            SCOPED_TRACE(c.name);
            // Person 1. The result is true when the times collide with an entry that was not left
            // out.
            EXPECT_EQ(store->SearchJournal(day, T(c.start), T(c.end), 1, true, c.ignore), c.collides);
        }
    }

} // namespace
} // namespace hl
