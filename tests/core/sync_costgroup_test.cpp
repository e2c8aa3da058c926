// A deleted cost-centre group meets changes of another installation that
// still name it: a cost centre moved into it, one created in it with an
// entry. Whatever the order in which the documents arrive, and whether the
// delete was made here or received, every installation ends with the same
// rows: the group gone, its cost centres at the root with their entries,
// nothing waiting and no row naming a group that is not there.
#include "core/costtree.h"
#include "core/datastores.h"
#include "core/db.h"
#include "core/syncorder.h"
#include "core/syncreceive.h"
#include "support/demodb.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace hl::test {
namespace {

    const QString kGroup = QStringLiteral("GRP-GONE");
    const QString kCost = QStringLiteral("COST-NEW");

    // One installation's rows and its receiver.
    class TGroupRace {
    public:
        QString Value(const QString& sql)
        {
            const auto v = demo.DM().Db().scalar(sql);
            return v ? v->toString() : QStringLiteral("<none>");
        }
        QString PersSID() { return Value(QStringLiteral("SELECT SyncID FROM Pers WHERE PersID = 1")); }
        bool Receive(const TSyncPayload& p, const QString& doc)
        {
            const std::optional<TSyncChange> change = DecodeChange(p);
            return change && receiver.OnReceived(*change, doc, uaNone);
        }
        TSyncPayload Group(const QString& parent = {})
        {
            return SyncCmd::DoCostGroup(kGroup, "Gone", parent, {}, 40, false);
        }
        TSyncPayload GroupGone() { return SyncCmd::DoCostGroup(kGroup, "Gone", {}, {}, 40, true); }
        TSyncPayload CostIn(const QString& group, const char* name = "New")
        {
            return SyncCmd::DoCost(kCost, QString::fromLatin1(name), {}, group, {}, 7, 0, 60, false);
        }
        TSyncPayload EntryOfCost()
        {
            return SyncCmd::DoJournal({ .PersSID = PersSID(),
                .CostSID = kCost,
                .ActDate = 46100,
                .StartTime = 80000,
                .EndTime = 90000,
                .Text = QStringLiteral("in new") });
        }
        // Every cost centre and group names a group that is there (or none).
        int Dangling()
        {
            return Value(QStringLiteral("SELECT (SELECT count(*) FROM Cost WHERE GroupID > 0 AND GroupID NOT IN "
                                        "(SELECT GroupID FROM CostGrp)) + (SELECT count(*) FROM CostGrp WHERE "
                                        "Parent > 0 AND Parent NOT IN (SELECT GroupID FROM CostGrp))"))
                .toInt();
        }
        // The cost centre's group SID ("" at the root), name and entries.
        QString CostState()
        {
            return Value(QStringLiteral("SELECT COALESCE(g.SyncID, '') || '|' || c.CostName || '|' || "
                                        "(SELECT count(*) FROM Journal j WHERE j.CostId = c.CostId) FROM Cost c "
                                        "LEFT JOIN CostGrp g ON g.GroupID = c.GroupID WHERE c.SyncID = '%1'")
                             .arg(kCost));
        }
        QString Waiting()
        {
            return Value(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = 'Synch.Waiting'"));
        }
        bool NothingWaits()
        {
            const QString w = Waiting();
            return w == QStringLiteral("<none>") || w.isEmpty();
        }

        TDemoData demo;
        TSyncReceiver receiver { demo.Stores() };
    };

    class SyncCostGroupTest : public ::testing::Test, public TGroupRace { };

    // The receiving side of the race: the group, the cost centre made in it
    // with an entry elsewhere, and the group's delete, in every order.
    TEST(SyncCostGroupOrder, ACostCentreMadeInADeletedGroupEndsAtTheRootInEveryArrivalOrder)
    {
        std::vector<int> order { 0, 1, 2, 3 };
        int runs = 0;
        do {
            SCOPED_TRACE(testing::PrintToString(order));
            TGroupRace t;
            const std::vector<TSyncPayload> docs { t.Group(), t.CostIn(kGroup), t.EntryOfCost(), t.GroupGone() };
            for (int i : order)
                t.Receive(docs[static_cast<std::size_t>(i)], QStringLiteral("doc%1").arg(i));
            EXPECT_EQ(t.CostState(), QStringLiteral("|New|1"));
            EXPECT_EQ(t.Value(QStringLiteral("SELECT count(*) FROM CostGrp WHERE SyncID = '%1'").arg(kGroup)), "0");
            EXPECT_EQ(t.Dangling(), 0);
            EXPECT_TRUE(t.NothingWaits()) << t.Waiting().toStdString();
            ++runs;
        } while (std::next_permutation(order.begin(), order.end()));
        EXPECT_EQ(runs, 24);
    }

    // The deleting side: the group goes here with what it holds at the root;
    // the other installation's move into it, made before it heard of the
    // delete, lands at the root as well, and no later change brings the group
    // back.
    TEST_F(SyncCostGroupTest, ChangesNamingAGroupDeletedHereLandAtTheRoot)
    {
        ASSERT_TRUE(Receive(Group(), QStringLiteral("d1")));
        ASSERT_TRUE(Receive(CostIn({}), QStringLiteral("d2")));
        TCostTree& tree = demo.Stores().CostTree();
        int group = -1;
        ASSERT_TRUE(tree.TryGetCostGroupIDBySID(kGroup, group));
        const int below = tree.CreateNewGroup(group, QStringLiteral("Below"));
        tree.DeleteGroup(group);
        EXPECT_EQ(Value(QStringLiteral("SELECT Parent FROM CostGrp WHERE GroupID = %1").arg(below)), "0");

        EXPECT_TRUE(Receive(CostIn(kGroup, "Moved"), QStringLiteral("d3")));
        EXPECT_TRUE(Receive(EntryOfCost(), QStringLiteral("d4")));
        EXPECT_EQ(CostState(), QStringLiteral("|Moved|1"));
        EXPECT_FALSE(Receive(Group(), QStringLiteral("d5")));
        // a group received below it sits at the root too
        EXPECT_TRUE(Receive(
            SyncCmd::DoCostGroup(QStringLiteral("GRP-SUB"), "Sub", kGroup, {}, 41, false), QStringLiteral("d6")));
        EXPECT_EQ(Value(QStringLiteral("SELECT Parent FROM CostGrp WHERE SyncID = 'GRP-SUB'")), "0");
        EXPECT_EQ(Value(QStringLiteral("SELECT count(*) FROM CostGrp WHERE SyncID = '%1'").arg(kGroup)), "0");
        EXPECT_EQ(Dangling(), 0);
        EXPECT_TRUE(NothingWaits());
        EXPECT_EQ(Value(QStringLiteral("SELECT count(*) FROM AuditTrail WHERE Message = 'Cost center %1 placed at the "
                                       "root: its cost center group %2 was deleted (d3)'")
                            .arg(kCost, kGroup)),
            "1");
    }

    // A group that has not come waits for its parent as a cost centre does
    // for its group; a change of the same record made here meanwhile is later
    // and replaces what waits.
    TEST_F(SyncCostGroupTest, ARecordWaitsForItsGroupUntilALaterChangeOfItReplacesIt)
    {
        const TSyncPayload sub = SyncCmd::DoCostGroup(QStringLiteral("GRP-SUB"), "Sub", kGroup, {}, 41, false);
        EXPECT_FALSE(Receive(sub, QStringLiteral("d1")));
        EXPECT_FALSE(Receive(
            SyncCmd::DoCost(kCost, "New", {}, QStringLiteral("GRP-SUB"), {}, 7, 0, 60, false), QStringLiteral("d2")));
        EXPECT_EQ(Value(QStringLiteral("SELECT count(*) FROM CostGrp WHERE SyncID = 'GRP-SUB'")), "0");
        ASSERT_TRUE(Receive(Group(), QStringLiteral("d3")));
        EXPECT_EQ(CostState(), QStringLiteral("GRP-SUB|New|0"));
        EXPECT_EQ(Value(QStringLiteral("SELECT p.SyncID FROM CostGrp g JOIN CostGrp p ON p.GroupID = g.Parent "
                                       "WHERE g.SyncID = 'GRP-SUB'")),
            kGroup);
        EXPECT_TRUE(NothingWaits());

        // the cost centre waits for another group; here it is renamed meanwhile
        EXPECT_FALSE(Receive(CostIn(QStringLiteral("GRP-LATER"), "Theirs"), QStringLiteral("d4")));
        receiver.LocalChange(CostIn({}, "Mine"));
        EXPECT_TRUE(NothingWaits());
        EXPECT_TRUE(Receive(
            SyncCmd::DoCostGroup(QStringLiteral("GRP-LATER"), "Later", {}, {}, 42, false), QStringLiteral("d5")));
        EXPECT_EQ(CostState(), QStringLiteral("GRP-SUB|New|0"));
    }

    // A group's delete takes effect even while a change of the group made here
    // is on its way, as a delete of any other master record does.
    TEST(SyncCostGroupFinal, AGroupDeleteIsNotHeldBackBehindALocalChange)
    {
        TChangeOrder order;
        TSyncPayload rename = SyncCmd::DoCostGroup(kGroup, "Renamed", {}, {}, 40, false);
        rename.DocID = QStringLiteral("D1");
        order.NoteLocal(rename);
        const TSyncChange gone = TCostGroupDelete { kGroup, QStringLiteral("Gone") };
        EXPECT_TRUE(TChangeOrder::IsFinal(gone));
        EXPECT_EQ(order.Admit(gone, { 1.0, QStringLiteral("D0") }), TChangeOrder::TVerdict::Apply);
    }

} // namespace
} // namespace hl::test
