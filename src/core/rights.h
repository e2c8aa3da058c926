#pragma once
// A user's rights: the bits of the KeyBit mask, how they read, and what "all rights" means.

#include <cstdint>

namespace hl {

// Right n is bit n of the KeyBit mask. Bits 18 to 21 count inverted (the bit
// set withholds the right); HasRight hides that.
enum TRight : int {
    rtCostView = 0,
    rtPersView = 1,
    rtCalendarView = 2,
    rtUserAdmin = 3,
    rtJournalAll = 4,
    rtDeleteOwn = 5,
    rtNewDeleteAll = 6,
    rtSettings = 7,
    rtChangeAll = 8,
    rtExport = 9,
    rtImport = 10,
    rtChangeCost = 11,
    rtNewDeleteCost = 12,
    rtChangePers = 13,
    rtNewPers = 14,
    rtCategories = 15,
    rtWorkingHours = 16,
    rtPlanning = 17,
    rtPrint = 18, // inverted
    rtCalendarAll = 19, // inverted
    rtWorkingHoursAll = 20, // inverted
    rtPrintExportAll = 21, // inverted
    rtExpenseView = 22,
    rtExpenseAll = 23,
    rtExpenseEdit = 24,
    rtExpenseOthers = 25,
    rtLockOldEntries = 26, // a restriction: old entries are locked
};
inline constexpr int kRightCount = 27;

inline constexpr bool RightIsInverted(int right) { return right >= rtPrint && right <= rtPrintExportAll; }
inline constexpr bool HasRight(std::uint32_t keyLevel, int right)
{
    const bool set = (keyLevel >> right) & 1u;
    return RightIsInverted(right) ? !set : set;
}

// Full access: bits 0 to 17 and 22 to 25 set, the inverted bits and the lock
// of old entries clear (63176703). The service user has it, and the user
// editor's "Administrator with all rights" preset stores it.
inline constexpr std::uint32_t kAllRights = ((1u << rtPrint) - 1) | (0xFu << rtExpenseView);
static_assert(kAllRights == 63176703u);

// The administrator right alone (8).
inline constexpr int kAdminKeyBit = 1 << rtUserAdmin;

} // namespace hl
