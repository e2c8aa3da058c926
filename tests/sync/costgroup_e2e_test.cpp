// A deletes a cost-centre group while B, which has not heard of that yet,
// moves a cost centre into it and makes another one in it with an entry,
// through the Firestore emulator. Afterwards both hold the same rows with the
// group gone, both cost centres at the root, the entry on both, nothing in
// either outbox, nothing waiting for a record, and no row that names a group
// that is not there.
#include "convergence.h"
#include "installation.h"
#include "synctest.h"

#include "core/costtree.h"
#include "core/datastores.h"
#include "core/db.h"

using namespace hl;
using namespace hl::test;

namespace {

constexpr int kSettleMs = 180000;

class CostGroupEmulatorTest : public TTwoInstallationsTest<> {
protected:
    // What must be equal beyond the shared snapshot: the groups with their
    // parents, by SID, and every cost centre with its group's SID.
    static QStringList Rows(TInstallation& inst)
    {
        QStringList rows = Snapshot(inst.DM->Db());
        TStatement st(inst.DM->Db(),
            QStringLiteral("SELECT 'G', g.SyncID, g.GroupName, COALESCE(p.SyncID, '') FROM CostGrp g "
                           "LEFT JOIN CostGrp p ON p.GroupID = g.Parent WHERE COALESCE(g.SyncID, '') <> '' UNION ALL "
                           "SELECT 'KG', c.SyncID, COALESCE(g.SyncID, ''), '' FROM Cost c LEFT JOIN CostGrp g "
                           "ON g.GroupID = c.GroupID WHERE COALESCE(c.SyncID, '') <> ''"));
        while (st.step())
            rows << QStringLiteral("%1|%2|%3|%4").arg(st.text(0), st.text(1), st.text(2), st.text(3));
        rows.sort();
        return rows;
    }
    // Cost centres and groups naming a group that is not there.
    static int Dangling(TInstallation& inst)
    {
        return inst
            .Text(QStringLiteral(
                "SELECT (SELECT count(*) FROM Cost WHERE GroupID > 0 AND GroupID NOT IN (SELECT GroupID FROM CostGrp)) "
                "+ (SELECT count(*) FROM CostGrp WHERE Parent > 0 AND Parent NOT IN (SELECT GroupID FROM CostGrp))"))
            .toInt();
    }
    static bool NothingWaits(TInstallation& inst)
    {
        return inst.Text(QStringLiteral("SELECT COALESCE(CtrlVal, '') FROM Control WHERE CtrlName = 'Synch.Waiting'"))
                   .isEmpty()
            || inst.Text(QStringLiteral("SELECT count(*) FROM Control WHERE CtrlName = 'Synch.Waiting'")) == "0";
    }
};

TEST_F(CostGroupEmulatorTest, AGroupDeletedWhileAnotherInstallationFillsItEndsTheSameOnBoth)
{
    TInstallation a(Folder("A"), key, clock);
    TInstallation b(Folder("B"), key, clock);
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    TMasterData& mdA = a.Stores->Master();
    TMasterData& mdB = b.Stores->Master();
    TCostTree& treeA = a.Stores->CostTree();
    TCostTree& treeB = b.Stores->CostTree();
    const int groupA = treeA.CreateNewGroup(0, QStringLiteral("Gone soon"));
    const QString group = treeA.GetCostGroupSID(groupA);
    const QString moved = mdA.GenerateSID();
    ASSERT_TRUE(
        mdA.InsertOrUpdateCost(moved, "Moved", 3, 0, mdA.GetFreeCostId(), 0, {}, kEditor, true, false, uaCloudSynch));
    int groupB = -1, movedB = -1;
    ASSERT_TRUE(
        WaitFor([&] { return treeB.TryGetCostGroupIDBySID(group, groupB) && mdB.TryGetCostIDbySID(moved, movedB); }));

    treeA.DeleteGroup(groupA);
    // No event processed in between: B has not received the delete.
    treeB.ChangeCostGroup(movedB, groupB);
    const QString made = mdB.GenerateSID();
    const int madeB = mdB.GetFreeCostId();
    ASSERT_TRUE(mdB.InsertOrUpdateCost(made, "Made", 4, 0, madeB, groupB, {}, kEditor, true, false, uaCloudSynch));
    ASSERT_TRUE(b.Stores->Journal().InsertInJournal(
        mdB.PersIdTab().at(1), madeB, clock.Today(), 80000, 90000, "in made", kEditor, -1, uaCloudSynch));

    QStringList lastA, lastB;
    const bool equal = WaitFor(
        [&] {
            if (!a.Settled() || !b.Settled())
                return false;
            lastA = Rows(a);
            lastB = Rows(b);
            return lastA == lastB && Dangling(a) == 0 && Dangling(b) == 0 && NothingWaits(a) && NothingWaits(b);
        },
        kSettleMs);
    ASSERT_TRUE(equal) << a.State("A") << b.State("B") << Dangling(a) << "/" << Dangling(b) << " dangling\n"
                       << lastA.join('\n').toStdString() << "\n--\n"
                       << lastB.join('\n').toStdString();
    for (TInstallation* inst : { &a, &b }) {
        EXPECT_EQ(inst->Text(QStringLiteral("SELECT count(*) FROM CostGrp WHERE SyncID = '%1'").arg(group)), "0");
        EXPECT_EQ(inst->Text(QStringLiteral("SELECT count(*) FROM Cost WHERE SyncID IN ('%1', '%2') AND GroupID = 0")
                                 .arg(moved, made)),
            "2");
        EXPECT_EQ(inst->Text(QStringLiteral("SELECT count(*) FROM Journal WHERE Text = 'in made'")), "1");
    }
}

} // namespace
