/*
 * Turns each kind of sync change into a flat payload and back: six integer slots (PI), five text
 * slots (PS), one real (PF) and three SIDs. The SyncCmd builders fill the slots. EncodeChange
 * visits a typed change and calls the builder for its kind. DecodeChange reads the same slots back
 * into the typed change once PayloadRangeError has checked every number slot against what that
 * operation's builder writes there. SlotsOf holds this layout per operation, the two Fits
 * overloads judge one value against a slot kind, and SyncOpNames names the operations by ordinal
 * for the refusal texts.
 */
#include "core/syncpayload.h"

#include "core/encodings.h"
#include "core/inputlimits.h"

#include <cmath>

namespace hl::SyncCmd {

namespace {

    // Shared by insert and delete so both carry the same slots: PI0 date, PI1 start, PI2 end, PS0
    // text. PI3 to PI5 and PF stay 0, as SlotsOf requires for both journal operations.
    TSyncPayload JournalPayload(const TJournalEntry& e, TSynchOp op)
    {
        TSyncPayload p;
        p.SyncOp = op;
        p.PersSID = e.PersSID;
        p.CostSID = e.CostSID;
        p.CatSID = e.CatSID;
        p.PI[0] = e.ActDate;
        p.PI[1] = e.StartTime;
        p.PI[2] = e.EndTime;
        p.PS[0] = e.Text;
        return p;
    }

    // PI holds date, BelegNo, Typ, amount and the two parameters in that order, so Typ sits in PI2
    // and BelegNo in PI1, against the field order. PF takes Param3 and PS1 takes Param4;
    // DecodeChange reads them back from the same places.
    TSyncPayload ExpensePayload(const TExpenseChange& e, TSynchOp op)
    {
        TSyncPayload p;
        p.SyncOp = op;
        p.PersSID = e.PersSID;
        p.CostSID = e.CostSID;
        p.PI = { e.ActDate, e.BelegNo, e.Typ, e.Amount, e.Param1, e.Param2 };
        p.PF = e.Param3;
        p.PS[0] = e.Text;
        p.PS[1] = e.Param4;
        return p;
    }

} // namespace

TSyncPayload DoJournal(const TJournalEntry& entry) { return JournalPayload(entry, soInsertJournal); }

TSyncPayload DoJournalDelete(const TJournalEntry& gone) { return JournalPayload(gone, soDeleteJournal); }

TSyncPayload DoExpense(const TExpenseChange& expense) { return ExpensePayload(expense, soInsertOrUpdateExpense); }

TSyncPayload DoExpenseDelete(const TExpenseChange& gone) { return ExpensePayload(gone, soDeleteExpense); }

TSyncPayload DoPersonel(const QString& persSID, const QString& firstName, const QString& lastName, const QString& id,
    const QString& address1, const QString& address2, int saldoDate, int saldoTime, int style, int persID,
    bool toDelete)
{
    TSyncPayload p;
    // The flag only picks the operation; a delete still carries whatever texts and numbers are
    // passed, and EncodeChange passes empty texts and zeros for one.
    p.SyncOp = toDelete ? soDeletePersonel : soInsertOrUpdatePersonel;
    p.PersSID = persSID;
    p.PS = { firstName, lastName, id, address1, address2 };
    // PayloadRangeError refuses the payload unless PI0 is a handled day or 0, PI1 lies within plus
    // or minus kMaxSaldoTime, and PI2 (style) and PI3 (persID) are not negative.
    p.PI[0] = saldoDate;
    p.PI[1] = saldoTime;
    p.PI[2] = style;
    p.PI[3] = persID;
    return p;
}

TSyncPayload DoCategory(
    const QString& catSID, const QString& catText, const QString& shortText, int catId, bool toDelete)
{
    TSyncPayload p;
    p.SyncOp = toDelete ? soDeleteCat : soInsertOrUpdateCat;
    p.CatSID = catSID;
    p.PS[0] = catText;
    p.PS[1] = shortText;
    p.PI[0] = catId;
    return p;
}

TSyncPayload DoExchangeCatIds(const QString& catSID, const QString& swapSID, int catId, int swapId)
{
    TSyncPayload p;
    p.SyncOp = soExchangeCatIds;
    p.CatSID = catSID;
    // The partner's SID travels in CostSID, as the payload has no second category SID;
    // DecodeChange reads the swap SID back from there.
    p.CostSID = swapSID;
    p.PI[0] = catId;
    p.PI[1] = swapId;
    return p;
}

TSyncPayload DoExchangePersIds(const QString& persSID, const QString& swapSID, int persId, int swapId)
{
    TSyncPayload p;
    p.SyncOp = soExchangePersIds;
    p.PersSID = persSID;
    p.CostSID = swapSID;
    // persId goes to PI3 and swapId to PI1, leaving PI0 and PI2 at 0; SlotsOf for
    // soExchangePersIds expects exactly this layout, and DecodeChange reads pi[3] and pi[1].
    p.PI[3] = persId;
    p.PI[1] = swapId;
    return p;
}

TSyncPayload DoCost(const QString& costSID, const QString& costName, const QString& address, const QString& cGroupSID,
    const QString& groupPath, int color, int attribut, int costId, bool toDelete)
{
    TSyncPayload p;
    p.SyncOp = toDelete ? soDeleteCost : soInsertOrUpdateCost;
    p.CostSID = costSID;
    // Slot order differs from parameter order: PS0 name, PS1 group SID, PS2 path, PS3 address; PI0
    // id, PI1 attribut, PI2 color. Only PI0 is checked as an id; attribut and color may be any
    // integer.
    p.PS[0] = costName;
    p.PS[1] = cGroupSID;
    p.PS[2] = groupPath;
    p.PS[3] = address;
    p.PI[0] = costId;
    p.PI[1] = attribut;
    p.PI[2] = color;
    return p;
}

TSyncPayload DoCostGroup(const QString& cGroupSID, const QString& groupName, const QString& cGroupParentSID,
    const QString& groupPath, int groupId, bool toDelete)
{
    TSyncPayload p;
    p.SyncOp = toDelete ? soDeleteCostGroup : soInsertOrUpdateCostGroup;
    // No SID field is set for a group: its own SID travels in PS1 and its parent's in PS3, so
    // PersSID, CostSID and CatSID stay empty.
    p.PS[0] = groupName;
    p.PS[1] = cGroupSID;
    p.PS[2] = groupPath;
    p.PS[3] = cGroupParentSID;
    p.PI[0] = groupId;
    return p;
}

TSyncPayload DoPTime(const QString& persSID, const std::array<int, 7>& days, bool toDelete)
{
    TSyncPayload p;
    p.SyncOp = toDelete ? soDeletePTime : soInsertOrUpdatePTime;
    p.PersSID = persSID;
    // Monday to Saturday fill all six integer slots, so Sunday (days[6]) goes to the real PF.
    // PayloadRangeError then requires PF to be a whole number within the time range. A delete
    // passes a zero array, so every slot is 0.
    for (int i = 0; i < 6; ++i)
        p.PI[i] = days[i];
    p.PF = days[6];
    return p;
}

TSyncPayload DoSTime(const QString& persSID, int actDate, int day)
{
    TSyncPayload p;
    p.SyncOp = soInsertUpdateDeleteSTime;
    p.PersSID = persSID;
    // actDate must be a handled day; day is checked as a time from 0 to kMaxDayTime.
    p.PI[0] = actDate;
    p.PI[1] = day;
    return p;
}

TSyncPayload DoControl(const QString& ctrlName, const QString& userName, const QString& ctrlValue)
{
    TSyncPayload p;
    // Uses text slots only, so every number slot must stay 0.
    p.SyncOp = soUpdateControl;
    p.PS[0] = ctrlName;
    p.PS[1] = userName;
    p.PS[2] = ctrlValue;
    return p;
}

} // namespace hl::SyncCmd

namespace hl {

namespace {

    // What one number slot may hold.
    enum TSlot {
        slEmpty, // 0: the operation does not use it
        slAny, // any 32-bit integer (amounts, colours, attributes)
        slDay, // a day number of the handled dates
        slDayOrNone, // the same, or 0
        slTime, // 0 .. a whole day in 1/10000 hour
        slStart, // a journal entry's start: a time that may carry whole days beyond its date
        slId, // a local id: not negative
        slSaldo, // a person's balance
        slExpenseType,
    };
    enum TReal { rlEmpty, rlExpenseFactor, rlDayTime };

    struct TSlots {
        std::array<TSlot, 6> PI;
        TReal PF;
    };

    // Deletes carry what their insert twins carry (the same builder).
    TSlots SlotsOf(TSynchOp op)
    {
        // Each case gives the kind of PI0 to PI5 and of PF as that operation's builder writes
        // them. Moving a value in a builder needs the same move here and in DecodeChange, or valid
        // payloads are refused or misread.
        switch (op) {
        case soInsertJournal:
        case soDeleteJournal:
            return { { slDay, slStart, slTime, slEmpty, slEmpty, slEmpty }, rlEmpty };
        case soInsertOrUpdateExpense:
        case soDeleteExpense:
            return { { slDay, slAny, slExpenseType, slAny, slAny, slAny }, rlExpenseFactor };
        case soInsertOrUpdatePersonel:
        case soDeletePersonel:
            return { { slDayOrNone, slSaldo, slId, slId, slEmpty, slEmpty }, rlEmpty };
        case soInsertOrUpdateCat:
        case soDeleteCat:
        case soInsertOrUpdateCostGroup:
        case soDeleteCostGroup:
            return { { slId, slEmpty, slEmpty, slEmpty, slEmpty, slEmpty }, rlEmpty };
        case soInsertOrUpdateCost:
        case soDeleteCost:
            return { { slId, slAny, slAny, slEmpty, slEmpty, slEmpty }, rlEmpty };
        case soExchangeCatIds:
            return { { slId, slId, slEmpty, slEmpty, slEmpty, slEmpty }, rlEmpty };
        case soExchangePersIds:
            return { { slEmpty, slId, slEmpty, slId, slEmpty, slEmpty }, rlEmpty };
        case soInsertOrUpdatePTime:
        case soDeletePTime:
            return { { slTime, slTime, slTime, slTime, slTime, slTime }, rlDayTime };
        case soInsertUpdateDeleteSTime:
            return { { slDay, slTime, slEmpty, slEmpty, slEmpty, slEmpty }, rlEmpty };
        case soUpdateControl:
            // soUpdateControl writes no numbers, so it shares the all-empty layout below and any
            // nonzero number refuses it.
            break;
        }
        return { { slEmpty, slEmpty, slEmpty, slEmpty, slEmpty, slEmpty }, rlEmpty };
    }

    bool Fits(TSlot slot, std::int32_t v)
    {
        // Function-local statics, computed once on the first call; slDay accepts day numbers from
        // the first to the last handled date inclusive.
        static const int firstDay = DateToDayNo(FirstHandledDate());
        static const int lastDay = DateToDayNo(LastHandledDate());
        switch (slot) {
        case slEmpty:
            // An unused slot must hold exactly 0.
            return v == 0;
        case slAny:
            return true;
        case slDayOrNone:
            // 0 means no date and passes; any other value falls through to the handled-day check.
            if (v == 0)
                return true;
            [[fallthrough]];
        case slDay:
            return v >= firstDay && v <= lastDay;
        case slTime:
            return v >= 0 && v <= kMaxDayTime;
        case slId:
        // A start may run whole days past its date, so it has no upper bound and only negatives
        // are refused.
        case slStart:
            return v >= 0;
        case slSaldo:
            return v >= -kMaxSaldoTime && v <= kMaxSaldoTime;
        case slExpenseType:
            return v >= 0 && v < kExpenseTypes;
        }
        return false;
    }

    bool Fits(TReal kind, double v)
    {
        switch (kind) {
        case rlEmpty:
            // Exactly 0.0; a NaN fails, as it compares unequal to everything.
            return v == 0.0;
        case rlExpenseFactor:
            return std::isfinite(v) && std::abs(v) <= kMaxExpenseFactor;
        case rlDayTime:
            // The value must also be integral, because DecodeChange rounds it back to an int: 12.0
            // passes, 12.5 is refused.
            return std::isfinite(v) && v >= 0.0 && v <= kMaxDayTime && v == std::nearbyint(v);
        }
        return false;
    }

} // namespace

QString PayloadRangeError(const TSyncPayload& p)
{
    // An ordinal outside the known operations gets no error text here; DecodeChange then matches
    // no case and returns none.
    if (static_cast<int>(p.SyncOp) < 0 || static_cast<int>(p.SyncOp) >= kSyncOpCount)
        return {};
    const TSlots slots = SlotsOf(p.SyncOp);
    // Every change is checked as it is noted and decoded: the name is made
    // only for the rare refusal.
    const auto op = [&p] { return SyncOpNames().value(static_cast<int>(p.SyncOp)); };
    // The first slot that does not fit ends the check, counting from 0. For example, a journal
    // payload with PI1 = -3 fails slStart and yields "soInsertJournal with the number -3 in PI1,
    // …".
    for (std::size_t i = 0; i < slots.PI.size(); ++i)
        if (!Fits(slots.PI[i], p.PI[i]))
            return QStringLiteral("%1 with the number %2 in PI%3, which the program never writes there")
                .arg(op())
                .arg(p.PI[i])
                .arg(i);
    // PF is printed with 17 significant digits, enough to tell any two doubles apart, so a
    // near-whole value refused by rlDayTime shows its fraction.
    if (!Fits(slots.PF, p.PF))
        return QStringLiteral("%1 with the number %2 in PF, which the program never writes there")
            .arg(op(), QString::number(p.PF, 'g', 17));
    return {};
}

std::optional<TSyncChange> DecodeChange(const TSyncPayload& p)
{
    // Every slot is checked first, so a payload with any refused number decodes to none rather
    // than to a change holding that number.
    if (!PayloadRangeError(p).isEmpty())
        return std::nullopt;
    const TPI& pi = p.PI;
    const TPS& ps = p.PS;
    // Each case reads the slots where its SyncCmd builder writes them, so for a change whose
    // numbers fit, DecodeChange(EncodeChange(c)) gives back c.
    switch (p.SyncOp) {
    case soInsertJournal:
        return TJournalEntry { p.PersSID, p.CostSID, p.CatSID, pi[0], pi[1], pi[2], ps[0] };
    case soDeleteJournal:
        // Only the key is taken: PersSID, date and start; the rest of the row that the payload
        // carries is dropped.
        return TJournalDelete { p.PersSID, pi[0], pi[1] };
    case soInsertOrUpdateExpense:
        return TExpenseChange { p.PersSID, p.CostSID, pi[0], pi[2], pi[1], ps[0], pi[3], pi[4], pi[5], p.PF, ps[1] };
    case soDeleteExpense:
        return TExpenseDelete { p.PersSID, p.CostSID, pi[0], pi[2], pi[1] };
    case soInsertOrUpdatePersonel:
        return TPersonChange { p.PersSID, ps[0], ps[1], ps[2], ps[3], ps[4], pi[0], pi[1], pi[2], pi[3] };
    case soDeletePersonel:
        return TPersonDelete { p.PersSID };
    case soInsertOrUpdateCat:
        return TCategoryChange { p.CatSID, ps[0], ps[1], pi[0] };
    case soDeleteCat:
        return TCategoryDelete { p.CatSID };
    case soInsertOrUpdateCost:
        return TCostChange { p.CostSID, ps[1], ps[0], pi[2], pi[1], pi[0], ps[2], ps[3] };
    case soDeleteCost:
        return TCostDelete { p.CostSID };
    case soInsertOrUpdateCostGroup:
        return TCostGroupChange { ps[1], ps[0], ps[3], ps[2], pi[0] };
    case soDeleteCostGroup:
        return TCostGroupDelete { ps[1], ps[0] };
    case soExchangeCatIds:
        return TCatIdExchange { p.CatSID, p.CostSID, pi[0], pi[1] };
    case soExchangePersIds:
        return TPersIdExchange { p.PersSID, p.CostSID, pi[3], pi[1] };
    case soInsertOrUpdatePTime:
        // Sunday travels in the real slot as a whole number.
        return TPlanChange { p.PersSID,
            { pi[0], pi[1], pi[2], pi[3], pi[4], pi[5], static_cast<int>(std::nearbyint(p.PF)) } };
    case soDeletePTime:
        return TPlanDelete { p.PersSID };
    case soInsertUpdateDeleteSTime:
        return TPlanDayChange { p.PersSID, pi[0], pi[1] };
    case soUpdateControl:
        return TControlChange { ps[0], ps[1], ps[2] };
    }
    return std::nullopt;
}

TSyncPayload EncodeChange(const TSyncChange& change)
{
    using namespace SyncCmd;
    return std::visit(
        TOverloaded {
            [](const TJournalEntry& c) { return DoJournal(c); },
            [](const TJournalDelete& c) {
                // A delete knows only the key, so the rest of the entry stays zero and empty; this
                // fits the journal slots, since an end of 0 is a valid time.
                return DoJournalDelete({ .PersSID = c.PersSID, .ActDate = c.ActDate, .StartTime = c.StartTime });
            },
            [](const TExpenseChange& c) { return DoExpense(c); },
            [](const TExpenseDelete& c) {
                // Amount, Param1, Param2 and Param3 stay 0 and the texts stay empty, all within
                // the expense slots.
                return DoExpenseDelete({ .PersSID = c.PersSID,
                    .CostSID = c.CostSID,
                    .ActDate = c.ActDate,
                    .Typ = c.Typ,
                    .BelegNo = c.BelegNo });
            },
            [](const TPersonChange& c) {
                return DoPersonel(c.PersSID, c.FirstName, c.LastName, c.ID, c.Address1, c.Address2, c.SaldoDate,
                    c.SaldoTime, c.Style, c.PersID, false);
            },
            [](const TPersonDelete& c) { return DoPersonel(c.PersSID, {}, {}, {}, {}, {}, 0, 0, 0, 0, true); },
            [](const TCategoryChange& c) { return DoCategory(c.CatSID, c.CatText, c.ShortText, c.CatId, false); },
            [](const TCategoryDelete& c) { return DoCategory(c.CatSID, {}, {}, 0, true); },
            [](const TCostChange& c) {
                return DoCost(
                    c.CostSID, c.CostName, c.Address, c.CGroupSID, c.GroupPath, c.Color, c.Attribut, c.CostId, false);
            },
            [](const TCostDelete& c) { return DoCost(c.CostSID, {}, {}, {}, {}, 0, 0, 0, true); },
            [](const TCostGroupChange& c) {
                return DoCostGroup(c.CGroupSID, c.GroupName, c.CGroupParentSID, c.GroupPath, c.GroupId, false);
            },
            [](const TCostGroupDelete& c) { return DoCostGroup(c.CGroupSID, c.GroupName, {}, {}, 0, true); },
            [](const TCatIdExchange& c) { return DoExchangeCatIds(c.CatSID, c.SwapSID, c.CatId, c.SwapId); },
            [](const TPersIdExchange& c) { return DoExchangePersIds(c.PersSID, c.SwapSID, c.PersId, c.SwapId); },
            [](const TPlanChange& c) { return DoPTime(c.PersSID, c.Days, false); },
            [](const TPlanDelete& c) { return DoPTime(c.PersSID, {}, true); },
            [](const TPlanDayChange& c) { return DoSTime(c.PersSID, c.ActDate, c.Day); },
            [](const TControlChange& c) { return DoControl(c.CtrlName, c.UserName, c.CtrlValue); },
        },
        change);
}

QStringList SyncOpNames()
{
    return []<std::size_t... I>(std::index_sequence<I...>)
    {
        return QStringList { QString::fromLatin1(std::variant_alternative_t<I, TSyncChange>::Name)... };
    }
    (std::make_index_sequence<kSyncOpCount>());
}

} // namespace hl
