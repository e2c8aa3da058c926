// The decoder of a change refuses numbers the program's own inputs never
// make, and says which; the program's own changes pass at their limits.
#include "core/inputlimits.h"
#include "core/syncpayload.h"

#include <gtest/gtest.h>

#include <limits>

using namespace hl;

// Each change is built with the same SyncCmd helpers the program uses. So every case is a payload
// the program could send, with one field pushed to a limit or just past it.
TEST(SyncPayloadRange, NumbersBeyondTheInputsAreNotDecoded)
{
    // Only PF is overwritten. The last check shows that PF lands in Days[6], the Sunday of the
    // decoded plan.
    const auto plan = [](double sunday) {
        TSyncPayload p = SyncCmd::DoPTime("P1", { 80000, 0, 0, 0, 0, 0, 0 }, false);
        p.PF = sunday;
        return p;
    };
    // Only Param3, the factor, varies. The other fields hold ordinary values so that nothing else
    // trips the check.
    const auto expense = [](double factor) {
        return SyncCmd::DoExpense({ .PersSID = "P",
            .CostSID = "C",
            .ActDate = 46100,
            .Typ = 2,
            .Amount = 1,
            .Param1 = 1,
            .Param2 = 1,
            .Param3 = factor,
            .Param4 = "km" });
    };
    struct TCase {
        const char* What;
        TSyncPayload Change;
        bool Ok;
    };
    // Limits appear on both sides where they can: kMaxSaldoTime passes and one more fails, day
    // 2958100 passes and 2958101 fails. NaN, infinity and 3e9, which is beyond an int, all fail.
    const TCase cases[] = {
        { "a Sunday of a whole day", plan(kMaxDayTime), true },
        { "a Sunday that is no number", plan(std::numeric_limits<double>::quiet_NaN()), false },
        { "a Sunday beyond every int", plan(3e9), false },
        { "an expense factor", expense(kMaxExpenseFactor), true },
        { "an endless expense factor", expense(std::numeric_limits<double>::infinity()), false },
        { "a balance of 9999 hours 59 minutes",
            SyncCmd::DoPersonel("P", "", "", "", "", "", 0, kMaxSaldoTime, 0, 1, false), true },
        { "a balance beyond it", SyncCmd::DoPersonel("P", "", "", "", "", "", 0, kMaxSaldoTime + 1, 0, 1, false),
            false },
        { "an entry of the last handled day",
            SyncCmd::DoJournal({ .PersSID = "P", .CostSID = "C", .ActDate = 2958100 }), true },
        { "an entry after it", SyncCmd::DoJournal({ .PersSID = "P", .CostSID = "C", .ActDate = 2958101 }), false },
        { "a start that carries a day beyond its date",
            SyncCmd::DoJournalDelete(
                { .PersSID = "P", .CostSID = "C", .ActDate = 46100, .StartTime = 100 + kMaxDayTime }),
            true },
        { "a start before its day",
            SyncCmd::DoJournal({ .PersSID = "P", .CostSID = "C", .ActDate = 46100, .StartTime = -1 }), false },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        // DecodeChange must succeed exactly when PayloadRangeError is empty. On a failure, the
        // streamed text shows which reason was given.
        EXPECT_EQ(DecodeChange(c.Change).has_value(), c.Ok);
        EXPECT_EQ(PayloadRangeError(c.Change).isEmpty(), c.Ok) << PayloadRangeError(c.Change).toStdString();
    }
    EXPECT_EQ(std::get<TPlanChange>(*DecodeChange(plan(120))).Days[6], 120);
}
