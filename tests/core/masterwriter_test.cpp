/*
 * Checks how TMasterData writes persons, categories and cost centres, whether the change is made
 * here or received. A table of TReconcileCase rows runs one write each against the same seeded
 * records and compares four things: the returned flag, every audit entry as Fmt text, the rows of
 * one table and the number of payloads sent. The MdWritesTest cases then follow single paths.
 * These are balance scaling and the sent payload, delayed updates and the SID maps, the group SID
 * and path a local cost centre carries, tree reloads, and the audit message when a write throws.
 */
#include "md_fixture.h"
#include "support/qt_printers.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

namespace hl::test {
namespace {

    // Trigger and importancy are written as integers, so expected and recorded entries compare as
    // plain text with the enum values as numbers.
    QString Fmt(TAuditTrigger trigger, TAuditImportancy importancy, const QString& msg)
    {
        return QStringLiteral("%1/%2/%3").arg(int(trigger)).arg(int(importancy)).arg(msg);
    }

    struct TReconcileCase {
        const char* Name;
        std::function<bool(TMasterData&)> Act;
        bool Result;
        QStringList Audit; // Fmt(...) of every entry, in order
        const char* Table; // the rows of this table afterwards
        // Each row is id|SID|text as Rows(Table) builds it, in id order.
        QStringList Rows;
        // How many payloads the outbox received.
        int Sent;
    };

    // kDoc is the sender named for received changes and kMe the local user; the helpers below
    // choose one by the action.
    const QString kDoc = QStringLiteral("doc1");
    const QString kMe = QStringLiteral("anna");

    QString S(const char* text) { return QString::fromUtf8(text); }

    // Received records by default; the local SID-less rows use uaCloudSynch.
    bool Pers(TMasterData& md, const char* sid, int id, const char* first, TDBUpdateAction action = uaGUI)
    {
        // Only the SID, first name, id and action vary; 45000 lands in SaldoDate and 0.5 in the
        // balance, in the same positions the scaling test below uses.
        return md.InsertOrUpdatePersonel(S(sid), S(first), S("Neu"), S("ID"), S("a1"), S("a2"), 45000, 0.5, 2, id,
            action == uaGUI ? kDoc : kMe, action);
    }
    bool Cat(TMasterData& md, const char* sid, int id, const char* text, TDBUpdateAction action = uaGUI)
    {
        return md.InsertOrUpdateCat(S(sid), S(text), S("T"), id, action == uaGUI ? kDoc : kMe, action);
    }
    bool Cost(TMasterData& md, const char* sid, const char* group, int id, const char* name)
    {
        // Always a received write from kDoc; group is a group SID, and an empty one places the
        // cost centre at GroupID 0, as CostAtRootLevel and CostOverwritten expect.
        return md.InsertOrUpdateCost(S(sid), S(group), S(name), 7, 0, id, S("ignored/path"), S("addr"), kDoc, uaGUI);
    }

    // These mirror ReconcileTest::SetUp; records added with a null SID show an empty middle field
    // through the COALESCE in Rows, and cost rows end with GroupID.
    const QStringList kPersRows = { S("1|P1|Ann"), S("2||Bob"), S("3|P3|Cid") };
    const QStringList kCatRows = { S("1|C1|Work"), S("2||Free"), S("3|C3|Meet") };
    const QStringList kCostRows = { S("1|K1|Alpha|5"), S("2||Bare|0"), S("3|K3|Gamma|5") };

    // Works on a copy, so the shared baselines stay unchanged; replace overwrites the item at the
    // index, otherwise the row is inserted before it.
    QStringList With(QStringList rows, int at, const QString& row, bool replace = true)
    {
        if (replace)
            rows[at] = row;
        else
            rows.insert(at, row);
        return rows;
    }
    QStringList Without(QStringList rows, int at)
    {
        rows.removeAt(at);
        return rows;
    }

    const TAuditTrigger C = taCloud;

    // PersRenumbered sends known SID P3 with id 9, so that row moves to id 9. PersIdTaken sends a
    // new SID with id 1, which P1 holds, so an error is logged and the person gets id 4, after the
    // existing 1 to 3. PersConflict and CatConflict send a known SID with another record's id and
    // change nothing. CatOverwritten, unlike persons, takes over row 1 with the new SID. In this
    // table Sent is 1 exactly for local writes of records that have a SID.
    const TReconcileCase kCases[] = {
        // persons
        { "PersUpdate", [](TMasterData& md) { return Pers(md, "P1", 1, "Ann2"); }, true,
            { Fmt(C, iInfo, S("Personel entry for Ann2 Neu (1) updated by doc1")) }, "Pers",
            With(kPersRows, 0, S("1|P1|Ann2")), 0 },
        { "PersNew", [](TMasterData& md) { return Pers(md, "P9", 9, "Nia"); }, true,
            { Fmt(C, iInfo, S("Personel entry for Nia Neu (9) created by doc1")) }, "Pers",
            kPersRows + QStringList { S("9|P9|Nia") }, 0 },
        { "PersRenumbered", [](TMasterData& md) { return Pers(md, "P3", 9, "Cid"); }, true,
            { Fmt(C, iInfo, S("Personel entry for Cid Neu (9 former 3) updated by doc1")) }, "Pers",
            kPersRows + QStringList { S("9|P3|Cid") }, 0 },
        { "PersIdTaken", [](TMasterData& md) { return Pers(md, "PX", 1, "Xia"); }, true,
            { Fmt(C, iError, S("Inconsistencies in personel SID PX ? 1 by 2.doc1")),
                Fmt(C, iInfo, S("Personel entry for Xia Neu (4) created by doc1")) },
            "Pers", kPersRows + QStringList { S("4|PX|Xia") }, 0 },
        { "PersConflict", [](TMasterData& md) { return Pers(md, "P3", 1, "Cid"); }, false,
            { Fmt(C, iFatal, S("Inconsistencies in personel SID P3 ? 1 by 3.doc1")) }, "Pers", kPersRows, 0 },
        { "PersReceivedEmptySid", [](TMasterData& md) { return Pers(md, "", 2, "Evil"); }, false,
            { Fmt(C, iError, S("Inconsistencies in personel SID  ? 2 by 1.doc1")) }, "Pers", kPersRows, 0 },
        { "PersLocalWithoutSid", [](TMasterData& md) { return Pers(md, "", 2, "Bob2", uaCloudSynch); }, true,
            { Fmt(taUser, iInfo, S("Personel entry for Bob2 Neu (2) updated by anna")) }, "Pers",
            With(kPersRows, 1, S("2||Bob2")), 0 },
        { "PersLocalWithSidIsSent", [](TMasterData& md) { return Pers(md, "P1", 1, "Ann3", uaCloudSynch); }, true,
            { Fmt(taUser, iInfo, S("Personel entry for Ann3 Neu (1) updated by anna")) }, "Pers",
            With(kPersRows, 0, S("1|P1|Ann3")), 1 },
        { "PersDelete", [](TMasterData& md) { return md.DeletePersonel(S("P3"), kDoc, uaGUI); }, true,
            { Fmt(C, iInfo, S("Personel entry for Cid Cold (P3) deleted by doc1")) }, "Pers", Without(kPersRows, 2),
            0 },
        { "PersDeleteUnknown", [](TMasterData& md) { return md.DeletePersonel(S("PZ"), kDoc, uaGUI); }, false,
            { Fmt(C, iWarning, S("Personel entry to delete not found PZ by doc1")) }, "Pers", kPersRows, 0 },
        { "PersDeleteReceivedEmptySid", [](TMasterData& md) { return md.DeletePersonel(S(""), kDoc, uaGUI, 2); }, false,
            { Fmt(C, iWarning, S("Personel entry to delete not found  by doc1")) }, "Pers", kPersRows, 0 },
        { "PersDeleteLocalWithoutSid", [](TMasterData& md) { return md.DeletePersonel(S(""), kMe, uaCloudSynch, 2); },
            true, { Fmt(taUser, iInfo, S("Personel entry for Bob Bare () deleted by anna")) }, "Pers",
            Without(kPersRows, 1), 0 },

        // categories
        { "CatUpdate", [](TMasterData& md) { return Cat(md, "C1", 1, "Work2"); }, true,
            { Fmt(C, iInfo, S("Category entry for Work2 > T (1) updated by doc1")) }, "Cat",
            With(kCatRows, 0, S("1|C1|Work2")), 0 },
        { "CatNew", [](TMasterData& md) { return Cat(md, "C7", 7, "Seven"); }, true,
            { Fmt(C, iInfo, S("Category entry for Seven > T (7) created by doc1")) }, "Cat",
            kCatRows + QStringList { S("7|C7|Seven") }, 0 },
        { "CatConflict", [](TMasterData& md) { return Cat(md, "C3", 1, "Meet"); }, false,
            { Fmt(C, iFatal, S("Inconsistencies in category SID C3 ? 1 by 3.doc1")) }, "Cat", kCatRows, 0 },
        { "CatOverwritten", [](TMasterData& md) { return Cat(md, "CX", 1, "Other"); }, true,
            { Fmt(C, iInfo, S("Category entry for Other > T (1 former -1) updated by doc1")) }, "Cat",
            With(kCatRows, 0, S("1|CX|Other")), 0 },
        { "CatReceivedEmptySid", [](TMasterData& md) { return Cat(md, "", 2, "Evil"); }, false,
            { Fmt(C, iError, S("Inconsistencies in category SID  ? 2 by 1.doc1")) }, "Cat", kCatRows, 0 },
        { "CatLocalWithoutSid", [](TMasterData& md) { return Cat(md, "", 2, "Free2", uaCloudSynch); }, true,
            { Fmt(taUser, iInfo, S("Category entry for Free2 > T (2) updated by anna")) }, "Cat",
            With(kCatRows, 1, S("2||Free2")), 0 },
        { "CatLocalWithSidIsSent", [](TMasterData& md) { return Cat(md, "C3", 3, "Meet2", uaCloudSynch); }, true,
            { Fmt(taUser, iInfo, S("Category entry for Meet2 > T (3) updated by anna")) }, "Cat",
            With(kCatRows, 2, S("3|C3|Meet2")), 1 },
        { "CatDelete", [](TMasterData& md) { return md.DeleteCat(S("C3"), kDoc, uaGUI); }, true,
            { Fmt(C, iInfo, S("Category entry for Meet (3 > C3) deleted by doc1")) }, "Cat", Without(kCatRows, 2), 0 },
        { "CatDeleteUnknown", [](TMasterData& md) { return md.DeleteCat(S("CZ"), kDoc, uaGUI); }, false,
            { Fmt(C, iWarning, S("Category entry to delete not found CZ by doc1")) }, "Cat", kCatRows, 0 },
        { "CatDeleteReceivedEmptySid", [](TMasterData& md) { return md.DeleteCat(S(""), kDoc, uaGUI, 2); }, false,
            { Fmt(C, iWarning, S("Category entry to delete not found  by doc1")) }, "Cat", kCatRows, 0 },
        { "CatDeleteLocalWithoutSid", [](TMasterData& md) { return md.DeleteCat(S(""), kMe, uaCloudSynch, 2); }, true,
            { Fmt(taUser, iInfo, S("Category entry for Free (2 > ) deleted by anna")) }, "Cat", Without(kCatRows, 1),
            0 },

        // received cost centres
        { "CostGroupMissing", [](TMasterData& md) { return Cost(md, "K9", "GZ", 9, "Nine"); }, false,
            { Fmt(C, iError, S("Missing cost center group GZ for cost center K9 referenced in docId doc1")) }, "Cost",
            kCostRows, 0 },
        { "CostAtRootLevel", [](TMasterData& md) { return Cost(md, "K9", "", 9, "Nine"); }, true,
            { Fmt(C, iInfo, S("Cost center entry for Nine (9 > K9) created by doc1")) }, "Cost",
            kCostRows + QStringList { S("9|K9|Nine|0") }, 0 },
        { "CostUpdate", [](TMasterData& md) { return Cost(md, "K1", "G5", 1, "Alpha2"); }, true,
            { Fmt(C, iInfo, S("Cost center entry for Alpha2 (1 > K1) updated by doc1")) }, "Cost",
            With(kCostRows, 0, S("1|K1|Alpha2|5")), 0 },
        { "CostNew", [](TMasterData& md) { return Cost(md, "K9", "G5", 9, "Nine"); }, true,
            { Fmt(C, iInfo, S("Cost center entry for Nine (9 > K9) created by doc1")) }, "Cost",
            kCostRows + QStringList { S("9|K9|Nine|5") }, 0 },
        { "CostOverwritten", [](TMasterData& md) { return Cost(md, "KX", "", 1, "Other"); }, true,
            { Fmt(C, iInfo, S("Cost center entry for Other (1 > KX) updated by doc1")) }, "Cost",
            With(kCostRows, 0, S("1|KX|Other|0")), 0 },
        { "CostRenumbered", [](TMasterData& md) { return Cost(md, "K3", "G5", 9, "Gamma"); }, true,
            { Fmt(C, iError, S("Inkonsistenz in cost center SID  ? 9 by 2.doc1")),
                Fmt(C, iInfo, S("Cost center entry for Gamma (4 > K3) created by doc1")) },
            "Cost", kCostRows + QStringList { S("4|K3|Gamma|5") }, 0 },
        { "CostConflict", [](TMasterData& md) { return Cost(md, "K3", "G5", 1, "Gamma"); }, false,
            { Fmt(C, iFatal, S("Inkonsistenz in cost center SID K1 ? 1 by 3.doc1")) }, "Cost", kCostRows, 0 },
        { "CostReceivedEmptySid", [](TMasterData& md) { return Cost(md, "", "", 2, "Evil"); }, false,
            { Fmt(C, iError, S("Inkonsistenz in cost center SID  ? 2 by 1.doc1")) }, "Cost", kCostRows, 0 },
        { "CostDeleteBySid", [](TMasterData& md) { return md.DeleteCost(S("K3"), kDoc, uaGUI); }, true,
            { Fmt(C, iInfo, S("Cost center entry for Gamma (3 > K3) deleted by doc1")) }, "Cost", Without(kCostRows, 2),
            0 },
        { "CostDeleteByEmptySid", [](TMasterData& md) { return md.DeleteCost(S(""), kDoc, uaGUI); }, false,
            { Fmt(taDB, iError, S("Missing cost center Id  referenced in docId doc1")) }, "Cost", kCostRows, 0 },
        { "CostDeleteLocalWithoutSid", [](TMasterData& md) { return md.DeleteCost(2, kMe, uaCloudSynch); }, true,
            { Fmt(taUser, iInfo, S("Cost center entry for Bare (2 > ) deleted by anna")) }, "Cost",
            Without(kCostRows, 1), 0 },
        { "CostDeleteLocalIsSent", [](TMasterData& md) { return md.DeleteCost(1, kMe, uaCloudSynch); }, true,
            { Fmt(taUser, iInfo, S("Cost center entry for Alpha (1 > K1) deleted by anna")) }, "Cost",
            Without(kCostRows, 0), 1 },
        { "CostEditorNewIsSent",
            [](TMasterData& md) {
                // The local overload takes the new id (8) and the group's numeric id (5) rather
                // than a group SID; the row keeps SID K8 and, being a local write, is sent.
                return md.InsertOrUpdateCost(S("K8"), S("Eight"), 1, 0, 8, 5, S("a"), kMe, true, false, uaCloudSynch);
            },
            true, { Fmt(taUser, iInfo, S("Cost center entry for Eight (8 > K8) created by anna")) }, "Cost",
            kCostRows + QStringList { S("8|K8|Eight|5") }, 1 },
    };

    // One database for the whole table: each case runs inside a savepoint that
    // is rolled back afterwards, so every case starts from the same rows.
    class ReconcileTest : public MdTest {
    protected:
        // Bob, Free and Bare get no SID; they are the records the Local...WithoutSid cases address
        // by id. Group 5 with SID G5 holds cost centres 1 and 3, while 2 has group 0.
        void SetUp() override
        {
            MdTest::SetUp();
            AddPers(1, S("Ann"), S("Alt"), S("P1"));
            AddPers(2, S("Bob"), S("Bare"), QString());
            AddPers(3, S("Cid"), S("Cold"), S("P3"));
            AddCat(1, S("W"), S("Work"), S("C1"));
            AddCat(2, S("F"), S("Free"), QString());
            AddCat(3, S("M"), S("Meet"), S("C3"));
            AddGroup(5, S("G"), 0, S("G5"));
            AddCost(1, S("Alpha"), 5, 0, S("K1"));
            AddCost(2, S("Bare"), 0, 0, QString());
            AddCost(3, S("Gamma"), 5, 0, S("K3"));
        }

        // Each row becomes one text column joined with '|'; any table name other than Pers or Cat
        // reads Cost.
        QStringList Rows(const QString& table)
        {
            const QString sql = table == QLatin1String("Pers")
                ? S("SELECT PersId || '|' || COALESCE(SyncID, '') || '|' || FirstName FROM Pers ORDER BY PersId")
                : table == QLatin1String("Cat")
                ? S("SELECT CatId || '|' || COALESCE(SyncID, '') || '|' || CatText FROM Cat ORDER BY CatId")
                : S("SELECT CostId || '|' || COALESCE(SyncID, '') || '|' || CostName || '|' || GroupID FROM Cost "
                    "ORDER BY CostId");
            QStringList rows;
            TStatement st(db, sql);
            while (st.step())
                rows << st.text(0);
            return rows;
        }
    };

    TEST_F(ReconcileTest, EveryCaseWritesItsRowsAndAuditEntries)
    {
        for (const TReconcileCase& c : kCases) {
            SCOPED_TRACE(c.Name);
            TSavepoint reconcileCase(db); // never released: each case starts from the same rows
            // The orders are rebuilt in every pass, after the previous case's changes were undone,
            // so they match the seeded rows.
            md.SetPersOrder();
            md.SetCatOrder();
            md.SetCostOrder();
            // Both recorders are cleared so the lists and counts cover this case only.
            audit.Records.clear();
            outbox.Sent.clear();

            EXPECT_EQ(c.Act(md), c.Result);
            QStringList entries;
            // Recorded entries go through the same Fmt as the expected ones, and the comparison
            // keeps their order.
            for (const auto& r : audit.Records)
                entries << Fmt(r.Trigger, r.Importancy, r.Msg);
            EXPECT_EQ(entries, c.Audit);
            EXPECT_EQ(Rows(S(c.Table)), c.Rows);
            EXPECT_EQ(outbox.Sent.size(), c.Sent);
        }
    }

    // Starts from the empty tables of MdTest; each test adds what it needs.
    class MdWritesTest : public MdTest { };

    TEST_F(MdWritesTest, ThirtyHoursOfBalanceAreStoredInTenThousandthsOfAnHour)
    {
        ASSERT_TRUE(md.InsertOrUpdatePersonel(
            S("P1"), S("Ann"), S("Alt"), S("7"), S("a1"), S("a2"), 45000, 1.25, 2, 1, kMe, uaCloudSynch));
        // A balance of 1.25 days is 30 hours, stored as 30 × 10000 = 300000.
        EXPECT_EQ(Int(S("SELECT SaldoTime FROM Pers WHERE PersId = 1")), 300000);
        EXPECT_EQ(Int(S("SELECT SaldoDate FROM Pers WHERE PersId = 1")), 45000);
        // A local write of a record with a SID sends exactly one payload.
        ASSERT_EQ(outbox.Sent.size(), 1);
        const TSyncPayload& p = outbox.Sent[0];
        EXPECT_EQ(p.SyncOp, soInsertOrUpdatePersonel);
        EXPECT_EQ(p.PersSID, S("P1"));
        // The payload carries the same scaled value, and PI[3] is checked against 1, the id
        // passed.
        EXPECT_EQ(p.PI[1], 300000);
        EXPECT_EQ(p.PI[3], 1);
        // A local change refreshes at once and rebuilds the order.
        EXPECT_EQ(md.PersPosition(1), 1);
        // The person table refresh and the date update both happen during the call.
        EXPECT_TRUE(views.Calls.contains(S("PersTable")));
        EXPECT_TRUE(mainWindow.Calls.contains(S("ActualiseDate")));
    }

    TEST_F(MdWritesTest, DelayedChangesMarkTheViewsAndKeepTheMapsCurrent)
    {
        // Group G5 must exist for the cost centre's group SID to resolve; CostGroupMissing shows
        // the write failing otherwise.
        AddGroup(5, S("G"), 0, S("G5"));
        ASSERT_TRUE(md.InsertOrUpdatePersonel(S("P4"), S("Dan"), S("D"), {}, {}, {}, 0, 0, 0, 4, kDoc, uaGUIDelayed));
        ASSERT_TRUE(md.InsertOrUpdateCat(S("C4"), S("Cat"), S("K"), 4, kDoc, uaGUIDelayed));
        ASSERT_TRUE(md.InsertOrUpdateCost(S("K4"), S("G5"), S("Cost"), 0, 0, 4, {}, {}, kDoc, uaGUIDelayed));
        // A person change marks duDate as well as duPersonal, and ActualiseDate is not called,
        // unlike for the local write above.
        EXPECT_EQ(
            delayed.Pending, DelayedSet(duPersonal) | DelayedSet(duDate) | DelayedSet(duCat) | DelayedSet(duCost));
        EXPECT_FALSE(mainWindow.Calls.contains(S("ActualiseDate")));
        // A journal entry of the same burst finds all three without a rebuild.
        EXPECT_EQ(md.PersSIDRe().value(S("P4")), 4);
        EXPECT_EQ(md.CatSIDRe().value(S("C4")), 4);
        EXPECT_EQ(md.CostSIDRe().value(S("K4")), 4);

        // Deleting with uaGUIDelayed removes the entries from the maps at once, so both the SID
        // and the id lookups fail afterwards.
        ASSERT_TRUE(md.DeletePersonel(S("P4"), kDoc, uaGUIDelayed));
        ASSERT_TRUE(md.DeleteCat(S("C4"), kDoc, uaGUIDelayed));
        int id = -1;
        EXPECT_FALSE(md.TryGetPersonIDbySID(S("P4"), id));
        EXPECT_FALSE(md.TryGetCatIDbySID(S("C4"), id));
        QString sid;
        EXPECT_FALSE(md.TryGetPersonSIDbyID(4, sid));
        // Every write here is received, so nothing goes out.
        EXPECT_TRUE(outbox.Sent.isEmpty());
    }

    TEST_F(MdWritesTest, LocalCostCentreCarriesItsGroupSidAndPath)
    {
        AddGroup(5, S("Top"), 0, S("G5"));
        // A two-level group tree: Sub (6) under Top (5).
        AddGroup(6, S("Sub"), 5, S("G6"));
        // The sixth argument is the group id: 6 for K1, 0 for K2 at the root.
        ASSERT_TRUE(md.InsertOrUpdateCost(S("K1"), S("One"), 3, 1, 1, 6, S("addr"), kMe, true, false, uaCloudSynch));
        ASSERT_TRUE(md.InsertOrUpdateCost(S("K2"), S("Two"), 3, 1, 2, 0, S("addr"), kMe, true, false, uaCloudSynch));
        ASSERT_EQ(outbox.Sent.size(), 2);
        // The payload names the group by its SID G6, not by id 6, and PS[2] holds the tree's
        // position path of cost 1.
        EXPECT_EQ(outbox.Sent[0].PS[1], S("G6"));
        EXPECT_EQ(outbox.Sent[0].PS[2], tree.GetCostPosPath(1));
        EXPECT_FALSE(outbox.Sent[0].PS[2].isEmpty());
        // At the root: no group SID, which the receiver places at its root.
        EXPECT_EQ(outbox.Sent[1].PS[1], QString());
        // Copied before the delete so the payload can be replayed as a received create.
        const TSyncPayload root = outbox.Sent[1];
        ASSERT_TRUE(md.DeleteCost(2, kMe, uaNone));
        // Replays the payload through the received overload, taking SID, group SID, name and the
        // three numbers from where the local write put them.
        ASSERT_TRUE(md.InsertOrUpdateCost(root.CostSID, root.PS[1], root.PS[0], root.PI[2], root.PI[1], root.PI[0],
            root.PS[2], root.PS[3], kDoc, uaGUI));
        // The empty group SID puts the replayed cost centre at GroupID 0.
        EXPECT_EQ(Int(S("SELECT GroupID FROM Cost WHERE SyncID = 'K2'")), 0);
    }

    TEST_F(MdWritesTest, AReceivedCostCentreRenamesItsNodeAndReloadsTheTreeOnlyWhenAsked)
    {
        AddGroup(5, S("Top"), 0, S("G5"));
        for (const bool reload : { false, true }) {
            SCOPED_TRACE(reload ? "node asks for a reload" : "node renamed in place");
            mainWindow.Calls.clear();
            mainWindow.TreeNeedsReload = reload;
            // The same received update runs in both passes and must produce the node call for cost
            // 7 each time.
            ASSERT_TRUE(md.InsertOrUpdateCost(S("K7"), S("G5"), S("Seven"), 0, 3, 7, {}, {}, kDoc, uaGUI));
            const qsizetype node = mainWindow.Calls.indexOf(S("ReloadTreeView:7,5,Seven,3"));
            ASSERT_GE(node, 0) << mainWindow.Calls.join(S(" ")).toStdString();
            // When the window asks for a reload, ReloadCostTree must follow right after the node
            // call; otherwise it must not be called at all.
            EXPECT_EQ(mainWindow.Calls.indexOf(S("ReloadCostTree")), reload ? node + 1 : -1);
        }
        // A change of a burst only marks the tree for the delayed update.
        mainWindow.Calls.clear();
        ASSERT_TRUE(md.InsertOrUpdateCost(S("K7"), S("G5"), S("Seven"), 0, 3, 7, {}, {}, kDoc, uaGUIDelayed));
        // ReloadCostTree is not called during a delayed write, even though TreeNeedsReload is
        // still true from the last pass of the loop.
        EXPECT_FALSE(mainWindow.Calls.contains(S("ReloadCostTree")));
    }

    // Throws from the send so the failure comes after the SQL has run.
    class TThrowingOutbox : public ISyncOutbox {
    public:
        void SendCommand(const TSyncPayload&) override { throw std::runtime_error("queue gone"); }
    };

    TEST_F(MdWritesTest, AFailureAfterTheSqlNamesTheLastStepReached)
    {
        TThrowingOutbox broken;
        // Replaces the recording outbox in this test's context.
        ctx.Outbox = &broken;
        EXPECT_FALSE(md.InsertOrUpdateCost(S("K1"), S("One"), 0, 0, 1, 0, {}, kMe, true, false, uaCloudSynch));
        ASSERT_FALSE(audit.Records.isEmpty());
        // The local write reaches the send step, so the message ends with the step marker Before
        // SendCommand and the entry is fatal.
        EXPECT_EQ(audit.Records.back().Msg,
            S("Exception when insert/update cost center: queue gone, DbgInfo: Before SendCommand"));
        EXPECT_EQ(audit.Records.back().Importancy, iFatal);

        audit.Records.clear();
        // Without the Cost table the SQL itself fails on the received path, and only the message's
        // prefix and its final character are checked.
        db.exec(S("DROP TABLE Cost"));
        EXPECT_FALSE(md.InsertOrUpdateCost(S("K1"), QString(), S("One"), 0, 0, 1, {}, {}, kDoc, uaGUI));
        ASSERT_EQ(audit.Records.size(), 1);
        EXPECT_TRUE(audit.Records[0].Msg.startsWith(S("Exception when insert/update cost center: ")));
        EXPECT_TRUE(audit.Records[0].Msg.endsWith(S("2"))) << audit.Records[0].Msg.toStdString();
    }

} // namespace
} // namespace hl::test
