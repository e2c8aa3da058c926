#pragma once
// A change on its way to the cloud as plain data (core never sees sync documents), its builders, its outbox.

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>
#include <variant>

namespace hl {

// Stored as ordinals in the Sync table and in sync documents.
enum TSynchOp {
    soInsertJournal = 0,
    soDeleteJournal = 1,
    soInsertOrUpdateExpense = 2,
    soDeleteExpense = 3,
    soInsertOrUpdatePersonel = 4,
    soDeletePersonel = 5,
    soInsertOrUpdateCat = 6,
    soDeleteCat = 7,
    soInsertOrUpdateCost = 8,
    soDeleteCost = 9,
    soInsertOrUpdateCostGroup = 10,
    soDeleteCostGroup = 11,
    soExchangeCatIds = 12,
    soExchangePersIds = 13,
    soInsertOrUpdatePTime = 14,
    soDeletePTime = 15,
    soInsertUpdateDeleteSTime = 16,
    soUpdateControl = 17,
};

using TPI = std::array<std::int32_t, 6>;
using TPS = std::array<QString, 5>;

struct TSyncPayload {
    TSynchOp SyncOp = soInsertJournal;
    QString PersSID;
    QString CostSID;
    QString CatSID;
    TPI PI {};
    TPS PS {};
    double PF = 0.0;
    // The sender's own number for this change (its outbox row); the engine
    // reports it back once the change is committed in the cloud. 0: none.
    std::int64_t OutboxNo = 0;
    // The id of the change's document in the cloud, fixed when the change is
    // queued and kept with it until the cloud has committed it: a change sent
    // again writes the same document, so it can never count as a newer one,
    // and its return is recognised whatever happened in between. Empty: the
    // engine gives it one when it queues it.
    QString DocID;
    // A command of an earlier run sent again (not stored): its record holds
    // it, or what the order decided once its document had come back.
    bool SentBefore = false;
};

// Each operation's change with its fields named, as a receiver takes it:
// decoded from the payload's slots in one place (DecodeChange), so that the
// engine, the order rule, the receiver and the tests never read a slot. Each
// type names its operation and the operation's name in the document mapper's
// enumeration (documents carry the ordinal).
struct TJournalEntry {
    static constexpr TSynchOp Op = soInsertJournal;
    static constexpr const char* Name = "soInsertJournal";
    QString PersSID;
    QString CostSID;
    QString CatSID;
    int ActDate = 0;
    // 1/10000 hour; the start may carry days beyond its date.
    int StartTime = 0;
    int EndTime = 0;
    QString Text;
    bool operator==(const TJournalEntry&) const = default;
};
struct TJournalDelete {
    static constexpr TSynchOp Op = soDeleteJournal;
    static constexpr const char* Name = "soDeleteJournal";
    QString PersSID;
    int ActDate = 0;
    int StartTime = 0;
    bool operator==(const TJournalDelete&) const = default;
};
struct TExpenseChange {
    static constexpr TSynchOp Op = soInsertOrUpdateExpense;
    static constexpr const char* Name = "soInsertOrUpdateExpense";
    QString PersSID;
    QString CostSID;
    int ActDate = 0;
    int Typ = 0;
    int BelegNo = 0;
    QString Text;
    int Amount = 0;
    int Param1 = 0;
    int Param2 = 0;
    double Param3 = 0.0;
    QString Param4;
    bool operator==(const TExpenseChange&) const = default;
};
struct TExpenseDelete {
    static constexpr TSynchOp Op = soDeleteExpense;
    static constexpr const char* Name = "soDeleteExpense";
    QString PersSID;
    QString CostSID;
    int ActDate = 0;
    int Typ = 0;
    int BelegNo = 0;
    bool operator==(const TExpenseDelete&) const = default;
};
struct TPersonChange {
    static constexpr TSynchOp Op = soInsertOrUpdatePersonel;
    static constexpr const char* Name = "soInsertOrUpdatePersonel";
    QString PersSID;
    QString FirstName;
    QString LastName;
    QString ID;
    QString Address1;
    QString Address2;
    // A day number, 0 for none; the balance in 1/10000 hour.
    int SaldoDate = 0;
    int SaldoTime = 0;
    int Style = 0;
    int PersID = 0;
    bool operator==(const TPersonChange&) const = default;
};
struct TPersonDelete {
    static constexpr TSynchOp Op = soDeletePersonel;
    static constexpr const char* Name = "soDeletePersonel";
    QString PersSID;
    bool operator==(const TPersonDelete&) const = default;
};
struct TCategoryChange {
    static constexpr TSynchOp Op = soInsertOrUpdateCat;
    static constexpr const char* Name = "soInsertOrUpdateCat";
    QString CatSID;
    QString CatText;
    QString ShortText;
    int CatId = 0;
    bool operator==(const TCategoryChange&) const = default;
};
struct TCategoryDelete {
    static constexpr TSynchOp Op = soDeleteCat;
    static constexpr const char* Name = "soDeleteCat";
    QString CatSID;
    bool operator==(const TCategoryDelete&) const = default;
};
struct TCostChange {
    static constexpr TSynchOp Op = soInsertOrUpdateCost;
    static constexpr const char* Name = "soInsertOrUpdateCost";
    QString CostSID;
    // Empty: at the root.
    QString CGroupSID;
    QString CostName;
    int Color = 0;
    int Attribut = 0;
    int CostId = 0;
    QString GroupPath;
    QString Address;
    bool operator==(const TCostChange&) const = default;
};
struct TCostDelete {
    static constexpr TSynchOp Op = soDeleteCost;
    static constexpr const char* Name = "soDeleteCost";
    QString CostSID;
    bool operator==(const TCostDelete&) const = default;
};
struct TCostGroupChange {
    static constexpr TSynchOp Op = soInsertOrUpdateCostGroup;
    static constexpr const char* Name = "soInsertOrUpdateCostGroup";
    QString CGroupSID;
    QString GroupName;
    QString CGroupParentSID;
    QString GroupPath;
    int GroupId = 0;
    bool operator==(const TCostGroupChange&) const = default;
};
struct TCostGroupDelete {
    static constexpr TSynchOp Op = soDeleteCostGroup;
    static constexpr const char* Name = "soDeleteCostGroup";
    QString CGroupSID;
    QString GroupName;
    bool operator==(const TCostGroupDelete&) const = default;
};
struct TCatIdExchange {
    static constexpr TSynchOp Op = soExchangeCatIds;
    static constexpr const char* Name = "soExchangeCatIds";
    QString CatSID;
    QString SwapSID;
    int CatId = 0;
    int SwapId = 0;
    bool operator==(const TCatIdExchange&) const = default;
};
struct TPersIdExchange {
    static constexpr TSynchOp Op = soExchangePersIds;
    static constexpr const char* Name = "soExchangePersIds";
    QString PersSID;
    QString SwapSID;
    int PersId = 0;
    int SwapId = 0;
    bool operator==(const TPersIdExchange&) const = default;
};
struct TPlanChange {
    static constexpr TSynchOp Op = soInsertOrUpdatePTime;
    static constexpr const char* Name = "soInsertOrUpdatePTime";
    QString PersSID;
    // Monday (0) to Sunday (6).
    std::array<int, 7> Days {};
    bool operator==(const TPlanChange&) const = default;
};
struct TPlanDelete {
    static constexpr TSynchOp Op = soDeletePTime;
    static constexpr const char* Name = "soDeletePTime";
    QString PersSID;
    bool operator==(const TPlanDelete&) const = default;
};
struct TPlanDayChange {
    static constexpr TSynchOp Op = soInsertUpdateDeleteSTime;
    static constexpr const char* Name = "soInsertUpdateDeleteSTime";
    QString PersSID;
    int ActDate = 0;
    int Day = 0;
    bool operator==(const TPlanDayChange&) const = default;
};
struct TControlChange {
    static constexpr TSynchOp Op = soUpdateControl;
    static constexpr const char* Name = "soUpdateControl";
    QString CtrlName;
    QString UserName;
    QString CtrlValue;
    bool operator==(const TControlChange&) const = default;
};

// One alternative per operation, in the order of TSynchOp.
using TSyncChange = std::variant<TJournalEntry, TJournalDelete, TExpenseChange, TExpenseDelete, TPersonChange,
    TPersonDelete, TCategoryChange, TCategoryDelete, TCostChange, TCostDelete, TCostGroupChange, TCostGroupDelete,
    TCatIdExchange, TPersIdExchange, TPlanChange, TPlanDelete, TPlanDayChange, TControlChange>;

namespace detail {
    template <std::size_t... I> constexpr bool InOpOrder(std::index_sequence<I...>)
    {
        return ((std::variant_alternative_t<I, TSyncChange>::Op == static_cast<TSynchOp>(I)) && ...);
    }
} // namespace detail
static_assert(detail::InOpOrder(std::make_index_sequence<std::variant_size_v<TSyncChange>>()),
    "each change type stands at the position of its operation");

// The number of operations; an ordinal at or above it is none known here.
inline constexpr int kSyncOpCount = static_cast<int>(std::variant_size_v<TSyncChange>);

// One overload set of lambdas, for std::visit over a change: one that
// leaves out an operation does not compile.
template <class... F> struct TOverloaded : F... {
    using F::operator()...;
};
template <class... F> TOverloaded(F...) -> TOverloaded<F...>;

// Why a payload carries numbers that the program's own inputs never make
// for its operation (a date the program does not handle, a time beyond a
// day, a real that is no finite number or out of its range, a slot its
// operation leaves empty that is not); empty when it carries none.
QString PayloadRangeError(const TSyncPayload& payload);
// The change a payload carries; none for an operation not known here, or
// for numbers out of range (PayloadRangeError).
std::optional<TSyncChange> DecodeChange(const TSyncPayload& payload);
// The payload of a change, as its writer's builder makes it.
TSyncPayload EncodeChange(const TSyncChange& change);
// The operations' names in the document mapper's enumeration, by ordinal.
QStringList SyncOpNames();

// The engine as the data module sees it: commands are queued, never waited for.
class ISyncOutbox {
public:
    virtual ~ISyncOutbox() = default;
    virtual void SendCommand(const TSyncPayload& cmd) = 0;
    // Many commands written in one long transaction (an import) come between
    // these two calls: the outbox keeps of them in memory only the rows of a
    // statement's worth not written yet, and hands them on once the
    // transaction has committed, in bounded batches. EndBulk comes before the
    // commit (the rows still kept are written then, so it may fail like any
    // write) or the rollback (they are dropped, and nothing is written).
    enum class TBulkEnd { Commit, Rollback };
    virtual void BeginBulk() { }
    virtual void EndBulk(TBulkEnd) { }
};

// Payload builders, one per kind of change; slots as the sync documents carry them.
namespace SyncCmd {
    TSyncPayload DoJournal(const TJournalEntry& entry);
    // A delete carries the whole row that went: a receiver reads only its key
    // (TJournalDelete, TExpenseDelete), but peers of any version and the Sync
    // table's stored rows have always had the rest, so it stays. A change
    // with only the key given carries zeros and empty texts there.
    TSyncPayload DoJournalDelete(const TJournalEntry& gone);
    TSyncPayload DoExpense(const TExpenseChange& expense);
    TSyncPayload DoExpenseDelete(const TExpenseChange& gone);
    TSyncPayload DoPersonel(const QString& persSID, const QString& firstName, const QString& lastName,
        const QString& id, const QString& address1, const QString& address2, int saldoDate, int saldoTime, int style,
        int persID, bool toDelete);
    TSyncPayload DoCategory(
        const QString& catSID, const QString& catText, const QString& shortText, int catId, bool toDelete);
    TSyncPayload DoExchangeCatIds(const QString& catSID, const QString& swapSID, int catId, int swapId);
    TSyncPayload DoExchangePersIds(const QString& persSID, const QString& swapSID, int persId, int swapId);
    TSyncPayload DoCost(const QString& costSID, const QString& costName, const QString& address,
        const QString& cGroupSID, const QString& groupPath, int color, int attribut, int costId, bool toDelete);
    TSyncPayload DoCostGroup(const QString& cGroupSID, const QString& groupName, const QString& cGroupParentSID,
        const QString& groupPath, int groupId, bool toDelete);
    TSyncPayload DoPTime(const QString& persSID, const std::array<int, 7>& days, bool toDelete);
    TSyncPayload DoSTime(const QString& persSID, int actDate, int day);
    TSyncPayload DoControl(const QString& ctrlName, const QString& userName, const QString& ctrlValue);
} // namespace SyncCmd

} // namespace hl
