// What a receiver reads of a change is what its writer put in: the payload's
// slots are read in one place, and a slot read from the wrong place shows
// here for every operation.
#include "core/syncpayload.h"

#include <QFile>

#include <set>

#include <gtest/gtest.h>

using namespace hl;

namespace {

bool SameSlots(const TSyncPayload& a, const TSyncPayload& b)
{
    return a.SyncOp == b.SyncOp && a.PersSID == b.PersSID && a.CostSID == b.CostSID && a.CatSID == b.CatSID
        && a.PI == b.PI && a.PS == b.PS && a.PF == b.PF;
}

// Every slot in one line, in the Sync table's column order: SyncOp, the
// three SIDs, PI1..PI6, PS1..PS5, PF1.
QString SlotsText(const TSyncPayload& p)
{
    QStringList slots { QString::number(p.SyncOp), p.PersSID, p.CostSID, p.CatSID };
    for (const std::int32_t v : p.PI)
        slots << QString::number(v);
    for (const QString& t : p.PS)
        slots << t;
    slots << QString::number(p.PF, 'g', 17);
    return slots.join(QLatin1Char('|'));
}

// An entry and an expense with every value its own, so that two slots read
// or written the wrong way round show.
const TJournalEntry kEntry { .PersSID = "P",
    .CostSID = "K",
    .CatSID = "C",
    .ActDate = 46100,
    .StartTime = 100000,
    .EndTime = 120000,
    .Text = "text" };
const TExpenseChange kExpense { .PersSID = "P",
    .CostSID = "K",
    .ActDate = 46100,
    .Typ = 2,
    .BelegNo = 7,
    .Text = "text",
    .Amount = 1250,
    .Param1 = 3,
    .Param2 = -4,
    .Param3 = 5.5,
    .Param4 = "six" };

} // namespace

// Peers of every version and the outbox rows stored before an update read
// these slots: an entry's and an expense's builders put each field where it
// has always gone, the deletes the whole row that went.
TEST(SyncChangeTest, EntriesAndExpensesKeepTheirSlots)
{
    const struct {
        const char* Name;
        TSyncPayload Built;
        const char* Slots;
    } cases[] = {
        { "entry", SyncCmd::DoJournal(kEntry), "0|P|K|C|46100|100000|120000|0|0|0|text|||||0" },
        { "entry deleted", SyncCmd::DoJournalDelete(kEntry), "1|P|K|C|46100|100000|120000|0|0|0|text|||||0" },
        { "entry's key deleted", EncodeChange(TJournalDelete { "P", 46100, 100000 }),
            "1|P|||46100|100000|0|0|0|0||||||0" },
        { "expense", SyncCmd::DoExpense(kExpense), "2|P|K||46100|7|2|1250|3|-4|text|six||||5.5" },
        { "expense deleted", SyncCmd::DoExpenseDelete(kExpense), "3|P|K||46100|7|2|1250|3|-4|text|six||||5.5" },
        { "expense's key deleted", EncodeChange(TExpenseDelete { "P", "K", 46100, 2, 7 }),
            "3|P|K||46100|7|2|0|0|0||||||0" },
    };
    for (const auto& c : cases) {
        EXPECT_EQ(SlotsText(c.Built), QString::fromUtf8(c.Slots)) << c.Name;
        EXPECT_EQ(c.Built.OutboxNo, 0) << c.Name;
        EXPECT_TRUE(c.Built.DocID.isEmpty()) << c.Name;
    }
    // Slots the builders leave alone stay null.
    EXPECT_TRUE(SyncCmd::DoJournal(kEntry).PS[1].isNull());
    EXPECT_TRUE(SyncCmd::DoExpense(kExpense).PS[2].isNull());
}

TEST(SyncChangeTest, EachOperationReadsBackWhatItsWriterPutIn)
{
    // Every value its own, so that two slots read the wrong way round show.
    const std::vector<TSyncPayload> written {
        SyncCmd::DoJournal(kEntry),
        SyncCmd::DoExpense(kExpense),
        SyncCmd::DoPersonel("P", "First", "Last", "No", "Street", "Town", 46000, -24000, 9, 17, false),
        SyncCmd::DoCategory("C", "Travel", "TR", 12, false),
        SyncCmd::DoCost("K", "Name", "Address", "G", "/a/b", 255, 3, 41, false),
        SyncCmd::DoCostGroup("G", "Group", "G0", "/a", 5, false),
        SyncCmd::DoExchangeCatIds("C", "C2", 3, 4),
        SyncCmd::DoExchangePersIds("P", "P2", 5, 6),
        SyncCmd::DoPTime("P", { 1, 2, 3, 4, 5, 6, 7 }, false),
        SyncCmd::DoSTime("P", 46100, 8),
        SyncCmd::DoControl("Section.Name", "user", "value"),
    };
    for (const TSyncPayload& p : written) {
        SCOPED_TRACE(static_cast<int>(p.SyncOp));
        const std::optional<TSyncChange> change = DecodeChange(p);
        ASSERT_TRUE(change.has_value());
        EXPECT_EQ(static_cast<int>(change->index()), static_cast<int>(p.SyncOp));
        EXPECT_TRUE(SameSlots(EncodeChange(*change), p));
    }
    // A delete carries what names its record; written again it reads the same.
    const std::vector<TSyncPayload> deletes {
        SyncCmd::DoJournalDelete(kEntry),
        SyncCmd::DoExpenseDelete(kExpense),
        SyncCmd::DoPersonel("P", "First", "Last", "No", "Street", "Town", 46000, -24000, 9, 17, true),
        SyncCmd::DoCategory("C", "Travel", "TR", 12, true),
        SyncCmd::DoCost("K", "Name", "Address", "G", "/a/b", 255, 3, 41, true),
        SyncCmd::DoCostGroup("G", "Group", "G0", "/a", 5, true),
        SyncCmd::DoPTime("P", { 1, 2, 3, 4, 5, 6, 7 }, true),
    };
    for (const TSyncPayload& p : deletes) {
        SCOPED_TRACE(static_cast<int>(p.SyncOp));
        const std::optional<TSyncChange> change = DecodeChange(p);
        ASSERT_TRUE(change.has_value());
        EXPECT_EQ(static_cast<int>(change->index()), static_cast<int>(p.SyncOp));
        EXPECT_EQ(DecodeChange(EncodeChange(*change)), change);
    }
    // A new operation is not done until its writer's slots are read back here.
    std::set<int> covered;
    for (const auto* table : { &written, &deletes })
        for (const TSyncPayload& p : *table)
            covered.insert(static_cast<int>(p.SyncOp));
    for (int op = 0; op < kSyncOpCount; ++op)
        EXPECT_TRUE(covered.contains(op)) << SyncOpNames().value(op).toStdString() << " is not read back here";
    const auto entry = std::get<TJournalDelete>(*DecodeChange(deletes.front()));
    EXPECT_EQ(entry.PersSID, "P");
    EXPECT_EQ(entry.ActDate, 46100);
    EXPECT_EQ(entry.StartTime, 100000);
    EXPECT_EQ(std::get<TExpenseDelete>(*DecodeChange(deletes.at(1))).BelegNo, 7);
}

TEST(SyncChangeTest, AnOperationNotKnownHereDecodesToNone)
{
    TSyncPayload p;
    p.SyncOp = static_cast<TSynchOp>(kSyncOpCount);
    EXPECT_FALSE(DecodeChange(p).has_value());
}

// The names travel in sync documents between installations of any version.
TEST(SyncChangeTest, TheOperationsKeepTheirNamesInTheirOrder)
{
    QStringList names = SyncOpNames();
    ASSERT_EQ(names.size(), kSyncOpCount);
    EXPECT_EQ(names.at(soInsertJournal), "soInsertJournal");
    EXPECT_EQ(names.at(soInsertOrUpdateCostGroup), "soInsertOrUpdateCostGroup");
    EXPECT_EQ(names.at(soUpdateControl), "soUpdateControl");
    EXPECT_EQ(names.removeDuplicates(), 0);
}

// The service's rules accept the operations this program writes, and only
// those: their bound is kept beside the rules' other checks, by hand.
TEST(SyncChangeTest, TheRulesAcceptEveryOperationUpToTheLast)
{
    QFile rules(QStringLiteral(HL_TEST_DATA_DIR "/../../cloud/firestore.rules"));
    ASSERT_TRUE(rules.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(rules.readAll());
    EXPECT_TRUE(text.contains(QStringLiteral("data.SynchOp <= %1)").arg(kSyncOpCount - 1)))
        << "the rules' bound of SynchOp is not the last operation, " << kSyncOpCount - 1;
}
