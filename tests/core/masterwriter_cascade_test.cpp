// A deleted person or cost centre takes its journal entries and expenses with
// it, and a deleted category leaves its entries without category, whether the
// delete is made here or received: entries written elsewhere for the record
// while the delete was on its way end the same on every installation.
#include "md_fixture.h"

#include <gtest/gtest.h>

using namespace hl;
using namespace hl::test;

namespace {

// Seeds two persons, one group, cost centres 10 and 11 under it and category 5. It then adds four
// journal entries and three expenses; the entry of person 1 at 200 on cost 11 has no category and
// so stores -1.
class MdCascadeTest : public MdTest {
protected:
    void SetUp() override
    {
        MdTest::SetUp();
        AddPers(1, "Anna", "Ast", "SP1");
        AddPers(2, "Ben", "Birk", "SP2");
        AddGroup(1, "G", std::nullopt, "SG1");
        AddCost(10, "Alpha", 1, 0, "SC10");
        AddCost(11, "Beta", 1, 0, "SC11");
        AddCat(5, "K", "Kat", "SK5");
        // The three order calls run after the master rows are inserted; each case repeats them
        // before its delete.
        Reload();
        AddJournal(46100, 100, 1, 10, 50, 5);
        AddJournal(46100, 200, 1, 11, 50);
        AddJournal(46100, 100, 2, 10, 50, 5);
        AddJournal(46100, 200, 2, 11, 50, 5);
        db.exec(QStringLiteral("INSERT INTO Expense (ActDate, PersId, CostId, BelegNo, Typ, Amount) VALUES "
                               "(46100, 1, 11, 1, 0, 500), (46100, 2, 10, 2, 0, 700), (46100, 2, 11, 3, 0, 900)"));
    }
    void Reload()
    {
        md.SetPersOrder();
        md.SetCatOrder();
        md.SetCostOrder();
    }
    // Journal rows are ordered by person, then start time, and expenses by receipt number, so the
    // text is stable; person 1's uncategorised entry reads J1/11/200/-1.
    QString Rows()
    {
        QStringList rows;
        TStatement j(db, QStringLiteral("SELECT PersId, CostId, StartTime, CatId FROM Journal ORDER BY 1, 3"));
        while (j.step())
            rows << QStringLiteral("J%1/%2/%3/%4")
                        .arg(j.integer(0))
                        .arg(j.integer(1))
                        .arg(j.integer(2))
                        .arg(j.integer(3));
        TStatement e(db, QStringLiteral("SELECT PersId, CostId, BelegNo FROM Expense ORDER BY 3"));
        while (e.step())
            rows << QStringLiteral("E%1/%2/%3").arg(e.integer(0)).arg(e.integer(1)).arg(e.integer(2));
        return rows.join(' ');
    }
    // Counts messages containing the text, each at most once.
    int AuditCount(const QString& part)
    {
        int n = 0;
        for (const QString& m : audit.Messages())
            n += m.contains(part) ? 1 : 0;
        return n;
    }
};

} // namespace

TEST_F(MdCascadeTest, ADeletedRecordTakesItsEntriesWithItLocallyAndReceived)
{
    // Deleting person SP1 (id 1) removes its two entries and expense 1, three records in all.
    // Deleting cost 10 removes J1/10/100, J2/10/100 and expense 2, also three. DeleteCost is
    // called both by id and by SID.
    struct TCase {
        const char* Name;
        std::function<bool()> Delete;
        QString Left;
        int Audited; // entries and expenses written into the audit trail
    } cases[] = {
        { "person here", [this] { return md.DeletePersonel("SP1", "anna", uaCloudSynch); },
            "J2/10/100/5 J2/11/200/5 E2/10/2 E2/11/3", 3 },
        { "person received", [this] { return md.DeletePersonel("SP1", "doc1", uaGUIDelayed); },
            "J2/10/100/5 J2/11/200/5 E2/10/2 E2/11/3", 3 },
        { "cost centre here", [this] { return md.DeleteCost(10, "anna", uaCloudSynch); },
            "J1/11/200/-1 J2/11/200/5 E1/11/1 E2/11/3", 3 },
        { "cost centre received", [this] { return md.DeleteCost(QStringLiteral("SC10"), "doc1", uaGUI); },
            "J1/11/200/-1 J2/11/200/5 E1/11/1 E2/11/3", 3 },
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Reload();
        // The transaction lives for one pass of the loop, so it ends before the next Reload.
        TTransaction tr(db);
        // Cleared so the count sees only this case's messages.
        audit.Records.clear();
        ASSERT_TRUE(c.Delete());
        EXPECT_EQ(Rows(), c.Left);
        EXPECT_EQ(AuditCount(QStringLiteral("deleted with")), c.Audited) << audit.Messages().join('\n').toStdString();
        // rolled back: each case from the same start
    }
}

TEST_F(MdCascadeTest, ADeletedCategoryLeavesItsEntriesWithoutCategory)
{
    for (const TDBUpdateAction action : { uaCloudSynch, uaGUIDelayed }) {
        Reload();
        TTransaction tr(db);
        audit.Records.clear();
        ASSERT_TRUE(md.DeleteCat("SK5", "x", action));
        // All four entries end with -1, including the one that already had none, and the expenses
        // are untouched.
        EXPECT_EQ(Rows(), "J1/10/100/-1 J1/11/200/-1 J2/10/100/-1 J2/11/200/-1 E1/11/1 E2/10/2 E2/11/3");
        // Three entries carried category 5, yet one summary message is expected, not one per
        // entry.
        EXPECT_EQ(AuditCount(QStringLiteral("removed from 3 journal entries")), 1);
    }
}
