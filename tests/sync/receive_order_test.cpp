// Received journal entries and expenses end the same whatever the order in
// which their documents arrive, through the engine's own receive path: local
// changes are written by the stores and queued in the engine, documents are
// handed to the engine as its listener would, and the change the cloud
// committed last wins (a local change still on its way counts as later; a
// held-back change that turns out later takes effect when the local one
// comes back).
#include "receiving.h"

#include <algorithm>
#include <vector>

using namespace hl;
using namespace hl::test;

namespace {

// One document as it arrives: a change of another installation, or the own
// document of the local change Local (its index) coming back. UTC: seconds.
struct TArrival {
    int Local = -1;
    TSyncPayload Change;
    double UTC = 0;
};

struct TOrderCase {
    const char* Name;
    std::vector<TSyncPayload> Local; // made here before anything arrives, in this order
    std::vector<TArrival> Arrivals;
    QStringList Expected; // journal rows "start-end text" and expense rows "no amount"
};

// Person and cost centre are this installation's first ones, filled in when
// the change is made or sent.
TSyncPayload Entry(int start, int end, const char* text)
{
    return SyncCmd::DoJournal(
        { .ActDate = kDay, .StartTime = start, .EndTime = end, .Text = QString::fromLatin1(text) });
}
TSyncPayload EntryGone(int start) { return SyncCmd::DoJournalDelete({ .ActDate = kDay, .StartTime = start }); }
TSyncPayload Expense(int no, int amount)
{
    return SyncCmd::DoExpense({ .ActDate = kDay, .BelegNo = no, .Text = QStringLiteral("taxi"), .Amount = amount });
}
TSyncPayload ExpenseGone(int no) { return SyncCmd::DoExpenseDelete({ .ActDate = kDay, .BelegNo = no }); }
TArrival From(const TSyncPayload& c, double t) { return { -1, c, t }; }
TArrival Back(int local, double t) { return { local, {}, t }; }

class ReceiveOrderTest : public TKillFixture<::testing::Test> {
protected:
    int Cost()
    {
        return demo.DM()
            .Db()
            .scalar(QStringLiteral("SELECT MIN(CostId) FROM Cost WHERE COALESCE(SyncID, '') <> ''"))
            ->toInt();
    }
    // A local change through the stores' writers (a delete of a row that
    // is there, unsent).
    void Make(const TSyncPayload& c)
    {
        TJournalStore& jr = demo.Stores().Journal();
        const TPI& pi = c.PI;
        switch (c.SyncOp) {
        case soInsertJournal:
            ASSERT_TRUE(jr.InsertInJournal(1, Cost(), pi[0], pi[1], pi[2], c.PS[0], kMail, -1, uaCloudSynch));
            break;
        case soDeleteJournal:
            ASSERT_TRUE(jr.InsertInJournal(1, Cost(), pi[0], pi[1], pi[1] + 10000, "old", kMail, -1, uaNone));
            ASSERT_TRUE(jr.DeleteFromJournal(1, pi[0], pi[1], kMail, uaCloudSynch));
            break;
        case soInsertOrUpdateExpense:
            ASSERT_TRUE(jr.InsertOrUpdateExpense(
                pi[0], pi[2], 1, Cost(), pi[1], c.PS[0], pi[3], 0, 0, 0.0, {}, kMail, uaCloudSynch));
            break;
        case soDeleteExpense:
            ASSERT_TRUE(
                jr.InsertOrUpdateExpense(pi[0], pi[2], 1, Cost(), pi[1], "old", 1, 0, 0, 0.0, {}, kMail, uaNone));
            ASSERT_TRUE(jr.DeleteExpense(1, Cost(), pi[2], pi[1], pi[0], kMail, uaCloudSynch));
            break;
        default:
            FAIL() << "not a journal change";
        }
    }

    // A fresh start of the installation on the same rows, the arrivals in
    // the given order.
    void Run(const TOrderCase& k, const std::vector<int>& order)
    {
        demo.DM().Db().execScript(QStringLiteral(
            "DELETE FROM Journal WHERE ActDate = 46100; DELETE FROM Expense WHERE ActDate = 46100; DELETE FROM Sync; "
            "DELETE FROM Control WHERE CtrlName IN ('Synch.HeldBack', 'Synch.Waiting', 'Synch.LastJournalId', "
            "'Synch.LastJournalIds');"));
        TReceivingInstallation inst(demo.DM(), demo.Stores(), fake);
        ASSERT_NE(inst.Engine, nullptr);
        for (const TSyncPayload& c : k.Local)
            Make(c);
        for (int i : order) {
            const TArrival& a = k.Arrivals[static_cast<std::size_t>(i)];
            const bool own = a.Local >= 0;
            TSyncPayload c = own ? k.Local[static_cast<std::size_t>(a.Local)] : a.Change;
            c.PersSID = inst.PersSID();
            c.CostSID = inst.CostSID();
            const QString id = own ? inst.OwnDocID(a.Local) : Doc("X") + QString::number(i);
            inst.Receive(inst.Document(id, own, c, a.UTC));
        }
    }

    QStringList Rows()
    {
        QStringList rows;
        TStatement j(demo.DM().Db(),
            QStringLiteral("SELECT StartTime, EndTime, Text FROM Journal WHERE ActDate = 46100 ORDER BY StartTime"));
        while (j.step())
            rows << QStringLiteral("%1-%2 %3").arg(j.integer(0)).arg(j.integer(1)).arg(j.text(2));
        TStatement e(demo.DM().Db(),
            QStringLiteral("SELECT BelegNo, Amount FROM Expense WHERE ActDate = 46100 ORDER BY BelegNo"));
        while (e.step())
            rows << QStringLiteral("no%1 %2").arg(e.integer(0)).arg(e.integer(1));
        return rows;
    }
};

} // namespace

TEST_F(ReceiveOrderTest, EveryArrivalOrderEndsWithTheChangeCommittedLast)
{
    const TOrderCase cases[] = {
        { "two received entries of one key", {},
            { From(Entry(80000, 90000, "B"), 1), From(Entry(80000, 100000, "C"), 2) },
            { QStringLiteral("80000-100000 C") } },
        { "a received entry and its later delete", {}, { From(Entry(80000, 90000, "B"), 1), From(EntryGone(80000), 2) },
            {} },
        { "a delete and a later entry", {}, { From(EntryGone(80000), 1), From(Entry(80000, 90000, "C"), 2) },
            { QStringLiteral("80000-90000 C") } },
        { "a local entry committed after the received one", { Entry(80000, 120000, "mine") },
            { From(Entry(80000, 90000, "B"), 1), Back(0, 2) }, { QStringLiteral("80000-120000 mine") } },
        { "a local entry committed before the received one", { Entry(80000, 120000, "mine") },
            { Back(0, 1), From(Entry(80000, 90000, "B"), 2) }, { QStringLiteral("80000-90000 B") } },
        { "a local delete between two received entries", { EntryGone(80000) },
            { From(Entry(80000, 90000, "B"), 1), Back(0, 2), From(Entry(80000, 95000, "C"), 3) },
            { QStringLiteral("80000-95000 C") } },
        { "entries of other starts that overlap stay side by side", { Entry(80000, 120000, "mine") },
            { Back(0, 1), From(Entry(90000, 100000, "B"), 2) },
            { QStringLiteral("80000-120000 mine"), QStringLiteral("90000-100000 B") } },
        { "expenses: the later amount and a later delete", {},
            { From(Expense(7, 100), 1), From(Expense(7, 250), 2), From(Expense(8, 5), 3), From(ExpenseGone(8), 4) },
            { QStringLiteral("no7 250") } },
        { "a local entry's document delivered twice around a later received one", { Entry(80000, 120000, "mine") },
            { Back(0, 1), From(Entry(80000, 90000, "B"), 2), Back(0, 1) }, { QStringLiteral("80000-90000 B") } },
        { "expenses: a local change committed last", { Expense(7, 999) }, { From(Expense(7, 100), 1), Back(0, 2) },
            { QStringLiteral("no7 999") } },
        { "expenses: a local delete committed first", { ExpenseGone(7) }, { Back(0, 1), From(Expense(7, 100), 2) },
            { QStringLiteral("no7 100") } },
    };
    for (const TOrderCase& k : cases) {
        SCOPED_TRACE(k.Name);
        std::vector<int> order(k.Arrivals.size());
        for (std::size_t i = 0; i < order.size(); ++i)
            order[i] = static_cast<int>(i);
        do {
            Run(k, order);
            EXPECT_EQ(Rows(), k.Expected) << "order " << ::testing::PrintToString(order);
        } while (std::next_permutation(order.begin(), order.end()));
    }
}
