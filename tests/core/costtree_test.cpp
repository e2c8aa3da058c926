/*
 * Exercises TCostTree, which builds cost-centre trees and edits them, on top of the MdTest
 * fixture. That fixture supplies the database, the tree, recording audit and outbox, the view and
 * main-window recorders, and the AddGroup, AddCost, Int and Text helpers. Groups live in CostGrp,
 * linked by a Parent id, and cost centres live in Cost, linked by a GroupID. Local edits update
 * those tables, audit, and send a sync payload only when every SID involved is known. Changes
 * received from sync are matched by SID, are not sent back, and notify views according to their
 * update mode. Shape flattens a built tree into one string, so a single comparison checks its
 * whole structure.
 */
#include "md_fixture.h"

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    // "Text(children...)" of a node, children separated by blanks.
    QString Shape(const TCostTreeNode& node)
    {
        // Recursive: a leaf is just its text. A node with children adds them in order, in
        // brackets. For example, group Top holding cost c3 gives "Top(c3)".
        QString s = node.Text;
        if (!node.Children.empty()) {
            QStringList children;
            for (const auto& child : node.Children)
                children << Shape(*child);
            s += QLatin1Char('(') + children.join(QLatin1Char(' ')) + QLatin1Char(')');
        }
        return s;
    }

    class CostTreeTest : public MdTest {
    protected:
        // Groups in every awkward arrangement: a child with a lower id than its
        // parent, parents -1, 0, NULL and one that names no group, and a cycle.
        void AddAwkwardGroups()
        {
            // A has id 1 but its parent P has id 3. Top, P and N have parents -1, 0 and NULL.
            // Orphan points to a missing group 99, and X and Y are each other's parents.
            AddGroup(1, QStringLiteral("A"), 3);
            AddGroup(2, QStringLiteral("Top"), -1);
            AddGroup(3, QStringLiteral("P"), 0);
            AddGroup(4, QStringLiteral("N"), std::nullopt);
            AddGroup(5, QStringLiteral("Orphan"), 99);
            AddGroup(6, QStringLiteral("X"), 7);
            AddGroup(7, QStringLiteral("Y"), 6);
            // The fourth AddCost value is 0, 1, 2, 3 or NULL here. The active-tree test shows that
            // 0, 1 and NULL count as active, while 2 and 3 do not.
            AddCost(1, QStringLiteral("c0"), 1, 0);
            AddCost(2, QStringLiteral("c1"), 1, 1);
            AddCost(3, QStringLiteral("c2"), 3, 2);
            AddCost(4, QStringLiteral("c3"), 2, 3);
            AddCost(5, QStringLiteral("cnull"), 4, std::nullopt);
            // ccycle sits in group 6, which is inside the cycle, and cnogroup sits in group 42,
            // which does not exist.
            AddCost(6, QStringLiteral("ccycle"), 6, 0);
            AddCost(7, QStringLiteral("cnogroup"), 42, 0);
        }

        // 1 Root1 > 2 Child > 3 Grand, 4 NoSid below 1; a cost centre in Child.
        void AddSyncedGroups()
        {
            // The SIDs G1 to G3 let changes to these groups be sent. NoSid gets an empty SID, so
            // changes involving it are not sent.
            AddGroup(1, QStringLiteral("Root1"), 0, QStringLiteral("G1"));
            AddGroup(2, QStringLiteral("Child"), 1, QStringLiteral("G2"));
            AddGroup(3, QStringLiteral("Grand"), 2, QStringLiteral("G3"));
            AddGroup(4, QStringLiteral("NoSid"), 1, QString());
            // Cost centre 1 lies in Child, with SID K1 and colour 255.
            AddCost(1, QStringLiteral("c"), 2, 1, QStringLiteral("K1"), 255);
        }
    };

    TEST_F(CostTreeTest, FullTreePlacesEveryGroupItCan)
    {
        AddAwkwardGroups();
        // Groups whose parent is -1, 0, NULL or a missing id all land directly below the root. The
        // cycle groups X and Y are never placed, and their cost and the groupless cost are
        // appended to the root.
        const auto root = tree.FillGroupTree();
        EXPECT_EQ(
            Shape(*root), QStringLiteral("Cost Center Book(Top(c3) P(A(c0 c1) c2) N(cnull) Orphan ccycle cnogroup)"));
        EXPECT_EQ(root->Id, 0);
        EXPECT_TRUE(root->IsGroup);
        EXPECT_EQ(root->ImageIndex, 0);

        // The image pair follows the fourth AddCost value. The value 0 gives 2/3, 1 gives 4/5, 2
        // gives 6/7 and 3 gives 8/9, and NULL gives the same as 0.
        const struct {
            int cost;
            int image;
            int selected;
        } images[] = { { 1, 2, 3 }, { 2, 4, 5 }, { 3, 6, 7 }, { 4, 8, 9 }, { 5, 2, 3 } };
        for (const auto& c : images) {
            SCOPED_TRACE(c.cost);
            const TCostTreeNode* node = TCostTree::FindCostNode(*root, c.cost);
            ASSERT_NE(node, nullptr);
            EXPECT_FALSE(node->IsGroup);
            EXPECT_EQ(node->ImageIndex, c.image);
            EXPECT_EQ(node->SelectedIndex, c.selected);
        }
        // With true the lookup finds group 1, which is A with group image 1. Without it, id 1
        // would be cost c0.
        const TCostTreeNode* a = root->Find(1, true);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->ImageIndex, 1);
        EXPECT_EQ(a->Parent->Text, QStringLiteral("P"));
        EXPECT_EQ(TCostTree::FindCostNode(*root, 99), nullptr);
    }

    TEST_F(CostTreeTest, ActiveTreeHoldsOnlyGroupsWithActiveCostCentres)
    {
        AddAwkwardGroups();
        // Top drops because its only cost, c3, is inactive, and Orphan drops because it is empty.
        // P stays because A below it holds active costs, and the root-level costs stay.
        const auto root = tree.FillGroupTreeAct();
        EXPECT_EQ(Shape(*root), QStringLiteral("Cost Center Book(P(A(c0 c1)) N(cnull) ccycle cnogroup)"));
    }

    TEST_F(CostTreeTest, ActiveTreeAlwaysShowsTheFirstGroup)
    {
        AddGroup(1, QStringLiteral("Empty"), 0);
        AddGroup(2, QStringLiteral("AlsoEmpty"), 0);
        AddGroup(3, QStringLiteral("Full"), 0);
        AddCost(1, QStringLiteral("on"), 3, 0);
        AddCost(2, QStringLiteral("off"), 2, 2);
        // Empty is kept, though it holds nothing, because it is the first group. AlsoEmpty holds
        // only the inactive "off" and is dropped.
        EXPECT_EQ(Shape(*tree.FillGroupTreeAct()), QStringLiteral("Cost Center Book(Empty Full(on))"));
    }

    TEST_F(CostTreeTest, ChainInReverseIdOrderNeedsAPassPerLevel)
    {
        // Every child has a lower id than its parent, L4 under L3 under L2 under L1. Both builders
        // must still nest all four levels.
        AddGroup(1, QStringLiteral("L4"), 2);
        AddGroup(2, QStringLiteral("L3"), 3);
        AddGroup(3, QStringLiteral("L2"), 4);
        AddGroup(4, QStringLiteral("L1"), 0);
        AddCost(1, QStringLiteral("leaf"), 1, 0);
        EXPECT_EQ(Shape(*tree.FillGroupTree()), QStringLiteral("Cost Center Book(L1(L2(L3(L4(leaf)))))"));
        EXPECT_EQ(Shape(*tree.FillGroupTreeAct()), QStringLiteral("Cost Center Book(L1(L2(L3(L4(leaf)))))"));
    }

    TEST_F(CostTreeTest, WalksEndOnAParentCycle)
    {
        AddAwkwardGroups();
        // The walk up from X stops once the cycle comes back, giving "Y/X".
        EXPECT_EQ(tree.GetGroupPath(6, false), QStringLiteral("Y/X"));
        // The true form puts a blank after the separator.
        EXPECT_EQ(tree.GetGroupPath(1, true), QStringLiteral("P/ A"));
        EXPECT_EQ(tree.GetGroupPath(4, false), QStringLiteral("N"));
        // A NULL or missing parent ends the path at the group itself. An unknown group yields an
        // empty path.
        EXPECT_EQ(tree.GetGroupPath(5, false), QStringLiteral("Orphan"));
        EXPECT_EQ(tree.GetGroupPath(42, false), QString());
        EXPECT_FALSE(tree.IfParent(3, 6));
        // Group 7 is the parent of 6, so it counts as above 6 even inside the cycle.
        EXPECT_TRUE(tree.IfParent(7, 6));
        // A move next to the cycle is still decided.
        EXPECT_TRUE(tree.ChangeGroupParent(3, 6));
    }

    TEST_F(CostTreeTest, IfParentAndIfCostParent)
    {
        AddSyncedGroups();
        const struct {
            int parent;
            int id;
            bool result;
        } cases[] = { { 1, 3, true }, { 2, 3, true }, { 3, 3, true }, { 3, 1, false }, { 4, 3, false }, { 1, 4, true },
            { 9, 9, true } };
        for (const auto& c : cases) {
            SCOPED_TRACE(QStringLiteral("%1 above %2").arg(c.parent).arg(c.id).toStdString());
            EXPECT_EQ(tree.IfParent(c.parent, c.id), c.result);
        }
        // IfCostParent checks the cost's group and that group's ancestors. Cost 1 lies in group 2,
        // so groups 2 and 1 qualify, group 3 below it does not, and an unknown cost is false.
        EXPECT_TRUE(tree.IfCostParent(1, 1));
        EXPECT_TRUE(tree.IfCostParent(2, 1));
        EXPECT_FALSE(tree.IfCostParent(3, 1));
        EXPECT_FALSE(tree.IfCostParent(1, 77));
    }

    TEST_F(CostTreeTest, MoveIntoOwnSubtreeIsRefused)
    {
        AddSyncedGroups();
        // Moving a group below its own descendant or below itself returns false, and it changes,
        // audits and sends nothing.
        EXPECT_FALSE(tree.ChangeGroupParent(1, 3));
        EXPECT_FALSE(tree.ChangeGroupParent(2, 2));
        EXPECT_EQ(Int(QStringLiteral("SELECT Parent FROM CostGrp WHERE GroupID = 1")), 0);
        EXPECT_TRUE(audit.Records.isEmpty());
        EXPECT_TRUE(outbox.Sent.isEmpty());

        // A valid move writes one user-triggered audit naming the group, its SID and the new
        // parent's SID.
        EXPECT_TRUE(tree.ChangeGroupParent(3, 1));
        EXPECT_EQ(Int(QStringLiteral("SELECT Parent FROM CostGrp WHERE GroupID = 3")), 1);
        ASSERT_EQ(audit.Records.size(), 1);
        EXPECT_EQ(audit.Records[0].Trigger, taUser);
        EXPECT_EQ(audit.Records[0].Msg,
            QStringLiteral("Cost center group for Grand (3 > G3) in G1 updated by anna@example.org"));
        ASSERT_EQ(outbox.Sent.size(), 1);
        const TSyncPayload& p = outbox.Sent[0];
        // Payload layout: PS[0] is the group name, PS[1] its SID, PS[2] the parent's name and
        // PS[3] the parent's SID. PI[0] is the group id.
        EXPECT_EQ(p.SyncOp, soInsertOrUpdateCostGroup);
        EXPECT_EQ(p.PS[0], QStringLiteral("Grand"));
        EXPECT_EQ(p.PS[1], QStringLiteral("G3"));
        EXPECT_EQ(p.PS[2], QStringLiteral("Root1"));
        EXPECT_EQ(p.PS[3], QStringLiteral("G1"));
        EXPECT_EQ(p.PI[0], 3);

        // An unknown group makes the call return true, with no audit.
        EXPECT_TRUE(tree.ChangeGroupParent(99, 1)); // no such group: nothing to do
        EXPECT_EQ(audit.Records.size(), 1);
    }

    TEST_F(CostTreeTest, GroupsWithoutSidAreChangedButNotSent)
    {
        AddSyncedGroups();
        // The rename is stored, but the group has no SID. It is therefore audited as an error with
        // trigger taDB and not sent.
        tree.ChangeGroupName(4, QStringLiteral("Renamed"));
        EXPECT_EQ(Text(QStringLiteral("SELECT GroupName FROM CostGrp WHERE GroupID = 4")), QStringLiteral("Renamed"));
        ASSERT_EQ(audit.Records.size(), 1);
        EXPECT_EQ(audit.Records[0].Trigger, taDB);
        EXPECT_EQ(audit.Records[0].Importancy, iError);
        EXPECT_EQ(audit.Records[0].Msg,
            QStringLiteral("Failure while cost center group update for Renamed (4 > \"\" in "
                           "\"G1\") by anna@example.org"));
        // A parent without SID stops the sending too.
        EXPECT_TRUE(tree.ChangeGroupParent(3, 4));
        // Moving Grand below NoSid is stored, but it is an error audit with no payload, because
        // the parent has no SID.
        EXPECT_EQ(audit.Records.size(), 2);
        EXPECT_EQ(audit.Records[1].Importancy, iError);
        EXPECT_TRUE(outbox.Sent.isEmpty());

        // A group and parent that both have SIDs send normally.
        tree.ChangeGroupName(2, QStringLiteral("Kid"));
        EXPECT_EQ(audit.Records.last().Msg,
            QStringLiteral("Cost center group for Kid (2 > G2) in G1 updated by anna@example.org"));
        ASSERT_EQ(outbox.Sent.size(), 1);
        EXPECT_EQ(outbox.Sent[0].PS[0], QStringLiteral("Kid"));
    }

    TEST_F(CostTreeTest, CreateMoveAndDeleteLocally)
    {
        AddSyncedGroups();
        // The next free id is 5. The new group gets the SID the fixture hands out, and the audit
        // and payload name the parent's SID G1.
        const int id = tree.CreateNewGroup(1, QStringLiteral("New"));
        EXPECT_EQ(id, 5);
        EXPECT_EQ(Text(QStringLiteral("SELECT SyncID FROM CostGrp WHERE GroupID = 5")), QStringLiteral("NEWSID1"));
        EXPECT_EQ(audit.Records.last().Msg,
            QStringLiteral("Cost center group for New (5 > NEWSID1) below (1 > G1) created by anna@example.org"));
        ASSERT_EQ(outbox.Sent.size(), 1);
        EXPECT_EQ(outbox.Sent[0].PS[1], QStringLiteral("NEWSID1"));
        EXPECT_EQ(outbox.Sent[0].PS[3], QStringLiteral("G1"));

        // Moving a cost centre sends soInsertOrUpdateCost. Its PS fields carry the name, the
        // target group's SID, the full group path, and a field the fixture supplies. PI[2] is the
        // colour 255.
        tree.ChangeCostGroup(1, 3);
        EXPECT_EQ(Int(QStringLiteral("SELECT GroupID FROM Cost WHERE CostId = 1")), 3);
        EXPECT_EQ(
            audit.Records.last().Msg, QStringLiteral("Cost center entry for c (1 > K1) resorted by anna@example.org"));
        ASSERT_EQ(outbox.Sent.size(), 2);
        const TSyncPayload& cost = outbox.Sent[1];
        EXPECT_EQ(cost.SyncOp, soInsertOrUpdateCost);
        EXPECT_EQ(cost.CostSID, QStringLiteral("K1"));
        EXPECT_EQ(cost.PS[0], QStringLiteral("c"));
        EXPECT_EQ(cost.PS[1], QStringLiteral("G3"));
        EXPECT_EQ(cost.PS[2], QStringLiteral("Root1/Child/Grand"));
        EXPECT_EQ(cost.PS[3], QStringLiteral("addr"));
        EXPECT_EQ(cost.PI[0], 1);
        EXPECT_EQ(cost.PI[1], 1);
        EXPECT_EQ(cost.PI[2], 255);

        // Deleting Child leaves 4 of the 5 groups. Grand moves to the root (parent 0), and the
        // fixture records G2 as deleted.
        tree.DeleteGroup(2);
        EXPECT_EQ(md.CountCostGroup(), 4);
        // what it held goes to the root, and it stays deleted
        EXPECT_EQ(Int(QStringLiteral("SELECT Parent FROM CostGrp WHERE GroupID = 3")), 0);
        EXPECT_TRUE(ctx.WasDeleted(QStringLiteral("G2")));
        ASSERT_GE(audit.Records.size(), 2);
        EXPECT_EQ(audit.Records[audit.Records.size() - 2].Msg,
            QStringLiteral("Cost center group Child (2 > G2) deleted by anna@example.org"));
        // The deletion audit comes first, then the summary. Cost c was moved to Grand earlier, so
        // Child held 0 cost centres and 1 group.
        EXPECT_EQ(audit.Records.last().Msg,
            QStringLiteral("0 cost centers and 1 groups of deleted cost center group Child (G2) moved to the root by "
                           "anna@example.org"));
        ASSERT_EQ(outbox.Sent.size(), 3);
        EXPECT_EQ(outbox.Sent[2].SyncOp, soDeleteCostGroup);
        EXPECT_EQ(outbox.Sent[2].PS[1], QStringLiteral("G2"));

        // Without synchronisation nothing is sent.
        ctx.Outbox = nullptr;
        tree.CreateNewGroup(0, QStringLiteral("Quiet"));
        tree.DeleteGroup(1);
        EXPECT_EQ(outbox.Sent.size(), 3);
    }

    TEST_F(CostTreeTest, ReceivedGroupsAreMatchedBySid)
    {
        AddSyncedGroups();
        // The received group keeps the given name. Its id 1 is already taken, so it gets id 5 with
        // a warning, and an empty parent SID makes its parent -1.
        ASSERT_TRUE(tree.InsertOrUpdateCostGroup(
            QStringLiteral("R1"), QStringLiteral("Recv"), QString(), QString(), 1, QStringLiteral("doc1"), uaGUI));
        // The received id 1 is taken here: the group gets the next free id.
        EXPECT_EQ(Text(QStringLiteral("SELECT GroupName FROM CostGrp WHERE GroupID = 5")), QStringLiteral("Recv"));
        EXPECT_EQ(Int(QStringLiteral("SELECT Parent FROM CostGrp WHERE GroupID = 5")), -1);
        EXPECT_EQ(audit.Records.last().Trigger, taCloud);
        EXPECT_EQ(audit.Records.last().Importancy, iWarning);
        EXPECT_EQ(audit.Records.last().Msg,
            QStringLiteral("Id of cost center group for Recv already in use (1 > 5) by doc1"));
        // uaGUI refreshes the group table and cost editor and reloads the main window's tree and
        // date, in that order.
        EXPECT_EQ(views.Calls, (QStringList { QStringLiteral("GroupTable"), QStringLiteral("EditorCosts") }));
        EXPECT_EQ(
            mainWindow.Calls, (QStringList { QStringLiteral("ReloadCostTree"), QStringLiteral("ActualiseDate") }));
        // A top-level received group sits directly below the root in both trees.
        EXPECT_EQ(tree.FillGroupTree()->Find(5, true)->Parent->Id, 0);
        AddCost(2, QStringLiteral("r"), 5, 0);
        EXPECT_EQ(Shape(*tree.FillGroupTreeAct()), QStringLiteral("Cost Center Book(Root1(Child(c)) Recv(r))"));

        // The same SID R1 updates group 5 instead of inserting a new one, so the count stays 5.
        // The parent is resolved from SID G3 to id 3.
        ASSERT_TRUE(tree.InsertOrUpdateCostGroup(QStringLiteral("R1"), QStringLiteral("Recv2"), QStringLiteral("G3"),
            QStringLiteral("Root1/Child/Grand"), 77, QStringLiteral("doc2"), uaGUIDelayed));
        EXPECT_EQ(Int(QStringLiteral("SELECT Parent FROM CostGrp WHERE GroupID = 5")), 3);
        EXPECT_EQ(md.CountCostGroup(), 5);
        EXPECT_EQ(
            audit.Records.last().Msg, QStringLiteral("Cost center group for Recv2 (5 > R1) in G3 updated by doc2"));
        // uaGUIDelayed queues the cost-group and date updates instead of calling the views.
        EXPECT_EQ(delayed.Pending, DelayedSet(duCostGroup) | DelayedSet(duDate));

        const int before = audit.Records.size();
        // An unknown parent SID logs a missing-parent error. The group is still created, as id 6
        // with parent -1.
        ASSERT_TRUE(tree.InsertOrUpdateCostGroup(QStringLiteral("R2"), QStringLiteral("Lost"), QStringLiteral("GX"),
            QString(), 50, QStringLiteral("doc3"), uaNone));
        ASSERT_EQ(audit.Records.size(), before + 2);
        EXPECT_EQ(audit.Records[before].Msg,
            QStringLiteral("Missing parent group while cost center group update for Lost "
                           "(50) because of \"GX\" by doc3"));
        EXPECT_EQ(audit.Records[before + 1].Trigger, taCloud);
        EXPECT_EQ(audit.Records[before + 1].Msg,
            QStringLiteral("Cost center group for Lost (6 > R2) below (-1 > GX) created by doc3"));
        EXPECT_EQ(Int(QStringLiteral("SELECT Parent FROM CostGrp WHERE GroupID = 6")), -1);
        // Received changes are never sent back to the outbox.
        EXPECT_TRUE(outbox.Sent.isEmpty());
    }

    TEST_F(CostTreeTest, ReceivedDeletes)
    {
        AddSyncedGroups();
        // Deleting Child by SID leaves 3 of 4 groups. Its cost centre and its subgroup both move
        // to the root, hence "1 cost centers and 1 groups".
        ASSERT_TRUE(tree.DeleteCostGroup(QStringLiteral("G2"), QStringLiteral("Child"), QStringLiteral("doc4"), uaGUI));
        EXPECT_EQ(md.CountCostGroup(), 3);
        EXPECT_EQ(audit.Records[audit.Records.size() - 2].Msg,
            QStringLiteral("Cost center group Child (2 > G2) deleted by doc4"));
        EXPECT_EQ(audit.Records.last().Msg,
            QStringLiteral("1 cost centers and 1 groups of deleted cost center group Child (G2) moved to the root by "
                           "doc4"));
        EXPECT_EQ(Int(QStringLiteral("SELECT GroupID FROM Cost WHERE CostId = 1")), 0);
        EXPECT_EQ(Int(QStringLiteral("SELECT Parent FROM CostGrp WHERE GroupID = 3")), 0);
        EXPECT_EQ(
            mainWindow.Calls, (QStringList { QStringLiteral("ReloadCostTree"), QStringLiteral("ActualiseDate") }));

        // A second delete of the same SID finds nothing. It returns false with an error audit, as
        // does an empty SID.
        EXPECT_FALSE(
            tree.DeleteCostGroup(QStringLiteral("G2"), QStringLiteral("Child"), QStringLiteral("doc5"), uaGUI));
        EXPECT_EQ(audit.Records.last().Trigger, taCloud);
        EXPECT_EQ(audit.Records.last().Importancy, iError);
        EXPECT_EQ(audit.Records.last().Msg, QStringLiteral("Cost center group Child (G2) not found to delete by doc5"));
        EXPECT_FALSE(tree.DeleteCostGroup(QString(), QStringLiteral("Nameless"), QStringLiteral("doc6"), uaGUI));
        EXPECT_TRUE(outbox.Sent.isEmpty());

        // Without the CostGrp table, delete and insert/update catch the exception, audit it and
        // return false.
        db.exec(QStringLiteral("DROP TABLE CostGrp"));
        EXPECT_FALSE(
            tree.DeleteCostGroup(QStringLiteral("G1"), QStringLiteral("Root1"), QStringLiteral("doc7"), uaGUI));
        EXPECT_TRUE(audit.Records.last().Msg.startsWith(QStringLiteral("Exception when delete cost center group: ")));
        EXPECT_FALSE(tree.InsertOrUpdateCostGroup(
            QStringLiteral("G1"), QStringLiteral("Root1"), QString(), QString(), 1, QStringLiteral("doc8"), uaGUI));
        EXPECT_EQ(audit.Records.last().Importancy, iFatal);
        EXPECT_TRUE(
            audit.Records.last().Msg.startsWith(QStringLiteral("Exception when insert/update cost center group: ")));
    }

    TEST_F(CostTreeTest, GroupSidLookups)
    {
        AddSyncedGroups();
        int id = 0;
        QString sid;
        EXPECT_TRUE(tree.TryGetCostGroupIDBySID(QStringLiteral("G2"), id));
        EXPECT_EQ(id, 2);
        // An empty SID does not match the group whose SID is empty, and the id is set to -1 on
        // failure.
        EXPECT_FALSE(tree.TryGetCostGroupIDBySID(QString(), id)); // not the group without SID
        EXPECT_EQ(id, -1);
        EXPECT_TRUE(tree.TryGetCostGroupSIDByID(3, sid));
        EXPECT_EQ(sid, QStringLiteral("G3"));
        // The root id 0 has no SID, and unknown ids give an empty SID.
        EXPECT_FALSE(tree.TryGetCostGroupSIDByID(0, sid));
        EXPECT_EQ(tree.GetCostGroupSID(-1), QString());
        EXPECT_EQ(tree.GetCostGroupSID(9), QString());
        // The non-Try lookup returns -1 for an empty SID but throws for an unknown one.
        EXPECT_EQ(tree.GetCostGroupIDBySID(QString()), -1);
        EXPECT_EQ(tree.GetCostGroupIDBySID(QStringLiteral("G1")), 1);
        try {
            tree.GetCostGroupIDBySID(QStringLiteral("GZ"));
            ADD_FAILURE() << "no exception";
        } catch (const std::exception& e) {
            EXPECT_STREQ(e.what(), "Unknown GroupSID GZ");
        }
    }

    TEST_F(CostTreeTest, CostCentrePathsAndSearch)
    {
        AddGroup(1, QStringLiteral("A"), 0);
        AddGroup(2, QStringLiteral("B"), 1);
        AddCost(1, QStringLiteral("Task"), 2, 0, {}, 77);
        AddCost(2, QStringLiteral("task"), 1);
        AddCost(3, QStringLiteral("Task"), 0);
        AddCost(4, QStringLiteral("Lost"), 42);
        const struct {
            int id;
            const char* path;
            const char* full;
            int group;
        } cases[] = { { 1, "A/B", "A/B/Task", 2 }, { 2, "A", "A/task", 1 }, { 3, "", "Task", 0 }, { 4, "", "Lost", 42 },
            { 9, "?", "", -1 } };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.id);
            EXPECT_EQ(tree.GetCostPosPath(c.id), QString::fromUtf8(c.path));
            EXPECT_EQ(tree.GetCostPosFullPath(c.id), QString::fromUtf8(c.full));
            EXPECT_EQ(tree.GetCostPosGroup(c.id), c.group);
        }
        EXPECT_EQ(tree.GetCostPosName(2), QStringLiteral("task"));
        EXPECT_EQ(tree.GetCostPosName(9), QString());
        EXPECT_EQ(tree.GetCostColor(1), 77);
        EXPECT_EQ(tree.GetCostColor(9), 0);

        const struct {
            const char* text;
            int id;
        } searches[] = { { "a/b/Task", 1 }, { "A/B/TASK", -1 }, { "Task", 3 }, { "A/task", 2 }, { "A/Task", -1 },
            { "C/Task", -1 } };
        for (const auto& s : searches) {
            SCOPED_TRACE(s.text);
            EXPECT_EQ(tree.SearchCostWithPath(QString::fromUtf8(s.text)), s.id);
        }
    }

    TEST_F(CostTreeTest, CostCentreListsWithOffset)
    {
        AddGroup(1, QStringLiteral("A"), 0);
        AddGroup(2, QStringLiteral("B"), 1);
        AddCost(2, QStringLiteral("x"), 2, 0);
        AddCost(3, QStringLiteral("y"), 0, 2);
        AddCost(5, QStringLiteral("z"), 1, std::nullopt);
        TCostIndex indexes;
        TCostNames names;
        TCostIndex ids;

        // With offset 1, ids gets one leading slot and then the cost ids in list order. indexes
        // maps each cost id to its list position plus 1: id 2 to 1, id 3 to 2, id 5 to 3.
        QStringList all = tree.FillAllCostCenters(indexes, names, ids, 1);
        EXPECT_EQ(all, (QStringList { QStringLiteral("A/B/x"), QStringLiteral("y"), QStringLiteral("A/z") }));
        EXPECT_EQ(indexes, (TCostIndex { 0, 0, 1, 2, 0, 3, 0 }));
        EXPECT_EQ(ids, (TCostIndex { 0, 2, 3, 5 }));
        // Names are stored in upper case at positions 1 to 3, and the other slots hold "a".
        EXPECT_EQ(names,
            (TCostNames { QStringLiteral("a"), QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z"),
                QStringLiteral("a"), QStringLiteral("a"), QStringLiteral("a") }));

        // Cost y is inactive, so it is left out. id 5 now maps to 2, and slots no longer used are
        // reset to 0 or "a".
        QStringList active = tree.FillActiveCostCenters(indexes, names, ids, 1);
        EXPECT_EQ(active, (QStringList { QStringLiteral("A/B/x"), QStringLiteral("A/z") }));
        EXPECT_EQ(indexes, (TCostIndex { 0, 0, 1, 0, 0, 2, 0 }));
        EXPECT_EQ(ids, (TCostIndex { 0, 2, 5, 0 }));
        EXPECT_EQ(names[1], QStringLiteral("X"));
        EXPECT_EQ(names[2], QStringLiteral("Z"));
        EXPECT_EQ(names[3], QStringLiteral("a"));

        db.exec(QStringLiteral("DELETE FROM Cost"));
        // An empty table gives an empty list without an audit. The arrays are still sized for
        // offset 2.
        EXPECT_TRUE(tree.FillAllCostCenters(indexes, names, ids, 2).isEmpty());
        EXPECT_EQ(indexes.size(), 2);
        EXPECT_EQ(ids.size(), 2);
        EXPECT_TRUE(audit.Records.isEmpty());

        db.exec(QStringLiteral("DROP TABLE Cost"));
        // A missing table is caught and audited as fatal, and an empty list is returned.
        EXPECT_TRUE(tree.FillActiveCostCenters(indexes, names, ids, 0).isEmpty());
        ASSERT_EQ(audit.Records.size(), 1);
        EXPECT_EQ(audit.Records[0].Importancy, iFatal);
        EXPECT_TRUE(audit.Records[0].Msg.startsWith(QStringLiteral("Exception in FillActiveCostCenters: ")));
    }

    TEST_F(CostTreeTest, BudgetsAreStoredAsScaledItems)
    {
        EXPECT_EQ(tree.GetCostGroupBudgetPensum(7), 0.0);
        tree.SetCostGroupBudgetPensum(7, 0.5);
        // Budgets share one Control row named Budget, as "id=value" pairs. The value is pensum
        // times 100000, so 0.5 becomes 50000.
        EXPECT_EQ(
            Text(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = 'Budget'")), QStringLiteral("7=50000"));
        EXPECT_DOUBLE_EQ(tree.GetCostGroupBudgetPensum(7), 0.5);
        tree.SetCostGroupBudgetPensum(3, 1.25);
        tree.SetCostGroupBudgetPensum(7, 0.25);
        // Setting id 7 again replaces its pair in place. 0.25 becomes 25000 and stays before 3's
        // pair, which is 125000.
        EXPECT_EQ(Text(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = 'Budget'")),
            QStringLiteral("7=25000,3=125000"));
        EXPECT_DOUBLE_EQ(tree.GetCostGroupBudgetPensum(3), 1.25);
        EXPECT_EQ(tree.GetCostGroupBudgetPensum(9), 0.0);
        // 73 begins with the same digit as 7 but has no pair of its own, so it reads 0.0.
        EXPECT_EQ(tree.GetCostGroupBudgetPensum(73), 0.0);
    }

} // namespace
} // namespace hl::test
