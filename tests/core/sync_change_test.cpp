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

} // namespace

TEST(SyncChangeTest, EachOperationReadsBackWhatItsWriterPutIn)
{
    // Every value its own, so that two slots read the wrong way round show.
    const std::vector<TSyncPayload> written {
        SyncCmd::DoJournal(46100, 100000, 120000, "P", "K", "C", "text", false),
        SyncCmd::DoExpense(46100, "P", "K", "text", 7, 2, 1250, 3, 4, 5.5, "six", false),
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
        SyncCmd::DoJournal(46100, 100000, 120000, "P", "K", "C", "text", true),
        SyncCmd::DoExpense(46100, "P", "K", "text", 7, 2, 1250, 3, 4, 5.5, "six", true),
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
