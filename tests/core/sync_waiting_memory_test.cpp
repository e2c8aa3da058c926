// The receiver keeps the list of received changes waiting for their record
// in memory: a local write asks the database nothing for it, and a write of
// the list that is rolled back leaves memory as the database is.
#include "core/datastores.h"
#include "core/db.h"
#include "core/syncreceive.h"
#include "support/demodb.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

namespace hl::test {
namespace {

    const QString kCost = QStringLiteral("COST-NEW");
    const QString kGroup = QStringLiteral("GRP-LATER");

    class SyncWaitingMemoryTest : public ::testing::Test {
    protected:
        QString Value(const QString& sql)
        {
            const auto v = demo.DM().Db().scalar(sql);
            return v ? v->toString() : QStringLiteral("<none>");
        }
        bool Receive(const TSyncPayload& p, const QString& doc)
        {
            const std::optional<TSyncChange> change = DecodeChange(p);
            return change && receiver.OnReceived(*change, doc, uaNone);
        }
        // A cost centre in a group that has not come: it waits.
        TSyncPayload CostInGroup() { return SyncCmd::DoCost(kCost, "New", {}, kGroup, {}, 7, 0, 60, false); }
        TSyncPayload GroupComes() { return SyncCmd::DoCostGroup(kGroup, "Later", {}, {}, 42, false); }
        QString CostGroup()
        {
            return Value(QStringLiteral("SELECT COALESCE(g.SyncID, '') FROM Cost c LEFT JOIN CostGrp g ON "
                                        "g.GroupID = c.GroupID WHERE c.SyncID = '%1'")
                             .arg(kCost));
        }
        bool NothingWaits()
        {
            const QString w = Value(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = 'Synch.Waiting'"));
            return w == QStringLiteral("<none>") || w.isEmpty();
        }
        // The writes of an import: entries of the demo's first person.
        void LocalEntries(int count)
        {
            const QString pers = Value(QStringLiteral("SELECT SyncID FROM Pers WHERE PersID = 1"));
            TTransaction tr(demo.DM().Db());
            for (int n = 0; n < count; ++n)
                receiver.LocalChange(SyncCmd::DoJournal({ .PersSID = pers,
                    .CostSID = QStringLiteral("C1"),
                    .ActDate = 46100 + n,
                    .StartTime = 80000,
                    .EndTime = 90000,
                    .Text = QStringLiteral("line") }));
            tr.commit();
        }

        TDemoData demo;
        TSyncReceiver receiver { demo.Stores() };
    };

    TEST_F(SyncWaitingMemoryTest, LocalWritesDoNotReadTheListAgain)
    {
        LocalEntries(200);
        EXPECT_LE(receiver.WaitingReads(), 1);

        ASSERT_FALSE(Receive(CostInGroup(), QStringLiteral("d1")));
        const int reads = receiver.WaitingReads();
        LocalEntries(200);
        EXPECT_EQ(receiver.WaitingReads(), reads);
        // what waits is still applied once its record comes
        ASSERT_TRUE(Receive(GroupComes(), QStringLiteral("d2")));
        EXPECT_EQ(CostGroup(), kGroup);
        EXPECT_TRUE(NothingWaits());
    }

    // Among many waiting changes, a local change of the record one of them
    // changes replaces that one alone, whether the list is committed or
    // written in the local change's own transaction.
    TEST_F(SyncWaitingMemoryTest, ALocalChangeReplacesTheWaitingChangeOfItsRecordAlone)
    {
        for (const bool sameTransaction : { false, true }) {
            SCOPED_TRACE(sameTransaction);
            TDemoData fresh;
            TSyncReceiver r { fresh.Stores() };
            TDatabase& db = fresh.DM().Db();
            const auto waitingCost = [](int n) {
                return SyncCmd::DoCost(QStringLiteral("COST-%1").arg(n), "New", {}, kGroup, {}, 100 + n, 0, 60, false);
            };
            TTransaction tr(db);
            for (int n = 0; n < 50; ++n) {
                const std::optional<TSyncChange> change = DecodeChange(waitingCost(n));
                ASSERT_TRUE(change);
                ASSERT_FALSE(r.OnReceived(*change, QStringLiteral("d%1").arg(n), uaNone));
            }
            if (!sameTransaction) {
                tr.commit();
                db.execScript(QStringLiteral("BEGIN"));
            }
            r.LocalChange(SyncCmd::DoCost(QStringLiteral("COST-OTHER"), "Other", {}, {}, {}, 99, 0, 60, false));
            r.LocalChange(waitingCost(7));
            if (sameTransaction)
                tr.commit();
            else
                db.execScript(QStringLiteral("COMMIT"));
            const std::optional<TSyncChange> group = DecodeChange(GroupComes());
            ASSERT_TRUE(group);
            EXPECT_TRUE(r.OnReceived(*group, QStringLiteral("g"), uaNone));
            const auto applied
                = db.scalar(QStringLiteral("SELECT COUNT(*) FROM Cost c JOIN CostGrp g ON g.GroupID = c.GroupID "
                                           "WHERE g.SyncID = '%1' AND c.SyncID LIKE 'COST-%%'")
                                .arg(kGroup));
            EXPECT_EQ(applied ? applied->toInt() : -1, 49);
            const auto replaced = db.scalar(QStringLiteral("SELECT COUNT(*) FROM Cost WHERE SyncID = 'COST-7'"));
            EXPECT_EQ(replaced ? replaced->toInt() : -1, 0);
        }
    }

    // The change starts waiting inside a transaction that commits, that is
    // rolled back, or inside a savepoint rolled back within one that commits.
    TEST_F(SyncWaitingMemoryTest, ARolledBackWriteOfTheListLeavesMemoryAsTheDatabase)
    {
        enum TEnd { Commit, Rollback, InnerRollback };
        for (const TEnd end : { Commit, Rollback, InnerRollback }) {
            SCOPED_TRACE(static_cast<int>(end));
            TDemoData fresh;
            TSyncReceiver r { fresh.Stores() };
            TDatabase& db = fresh.DM().Db();
            // known to the receiver before the transaction
            r.LocalChange(SyncCmd::DoCost(QStringLiteral("OTHER"), "Other", {}, {}, {}, 8, 0, 60, false));
            {
                TTransaction outer(db);
                {
                    TTransaction tr(db);
                    const std::optional<TSyncChange> change = DecodeChange(CostInGroup());
                    ASSERT_TRUE(change);
                    EXPECT_FALSE(r.OnReceived(*change, QStringLiteral("d1"), uaNone));
                    if (end != InnerRollback)
                        tr.commit();
                }
                if (end != Rollback)
                    outer.commit();
            }
            const std::optional<TSyncChange> group = DecodeChange(GroupComes());
            ASSERT_TRUE(group);
            EXPECT_TRUE(r.OnReceived(*group, QStringLiteral("d2"), uaNone));
            const auto v = db.scalar(QStringLiteral("SELECT COALESCE(g.SyncID, '') FROM Cost c LEFT JOIN CostGrp g "
                                                    "ON g.GroupID = c.GroupID WHERE c.SyncID = '%1'")
                                         .arg(kCost));
            // only a change that waited in the database is applied now
            EXPECT_EQ(v ? v->toString() : QStringLiteral("<none>"), end == Commit ? kGroup : QStringLiteral("<none>"));
        }
    }

} // namespace
} // namespace hl::test
