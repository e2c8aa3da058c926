// Received journal entries and expenses end the same whatever the order in
// which they arrive: the change committed last wins, a local change still on
// its way counts as later than what has arrived, a held-back change that turns
// out to be later takes effect when the local one comes back, and entries of
// other starts that a received one overlaps stay beside it.
#include "core/syncorder.h"
#include "jr_fixture.h"

#include <algorithm>
#include <functional>
#include <vector>

using namespace hl;
using namespace hl::test;

namespace {

// One document as it arrives: a change of another installation, or the own
// document of a local change coming back. The time is its commit time.
struct TArrival {
    bool Own = false;
    TSyncPayload Change;
    double UTC = 0;
    QString DocID;
};

struct TOrderCase {
    const char* Name;
    std::vector<TSyncPayload> Local; // made here before anything arrives, in this order
    std::vector<TArrival> Arrivals;
    QStringList Expected; // journal rows "start-end text" and expense rows "no amount"
};

TSyncPayload Entry(int start, int end, const char* text)
{
    return SyncCmd::DoJournal(
        46100, start, end, QStringLiteral("SP1"), QStringLiteral("SC1"), {}, QString::fromLatin1(text), false);
}
TSyncPayload EntryGone(int start)
{
    return SyncCmd::DoJournal(46100, start, 0, QStringLiteral("SP1"), QStringLiteral("SC1"), {}, {}, true);
}
TSyncPayload Expense(int no, int amount)
{
    return SyncCmd::DoExpense(46100, QStringLiteral("SP1"), QStringLiteral("SC1"), QStringLiteral("taxi"), no, 0,
        amount, 0, 0, 0.0, {}, false);
}
TSyncPayload ExpenseGone(int no)
{
    return SyncCmd::DoExpense(46100, QStringLiteral("SP1"), QStringLiteral("SC1"), {}, no, 0, 0, 0, 0, 0.0, {}, true);
}
TArrival From(const TSyncPayload& c, double t) { return { false, c, t, QStringLiteral("D%1").arg(t) }; }
TArrival Back(const TSyncPayload& c, double t) { return { true, c, t, QStringLiteral("D%1").arg(t) }; }

class SyncOrderTest : public JournalStoreFixture {
protected:
    void Apply(const TSyncPayload& c, const QString& origin)
    {
        const TPI& pi = c.PI;
        switch (c.SyncOp) {
        case soInsertJournal:
            store->ReceiveJournal(c.PersSID, c.CostSID, pi[0], pi[1], pi[2], c.PS[0], origin, c.CatSID, uaNone);
            break;
        case soDeleteJournal:
            store->ReceiveJournalDelete(c.PersSID, pi[0], pi[1], origin, uaNone);
            break;
        case soInsertOrUpdateExpense:
            store->ReceiveExpense(
                c.PersSID, c.CostSID, pi[0], pi[2], pi[1], c.PS[0], pi[3], pi[4], pi[5], c.PF, c.PS[1], origin, uaNone);
            break;
        case soDeleteExpense:
            store->ReceiveExpenseDelete(c.PersSID, c.CostSID, pi[0], pi[2], pi[1], origin, uaNone);
            break;
        default:
            FAIL() << "not a journal change";
        }
    }

    // What the engine does with each arriving document.
    void Run(const TOrderCase& k, const std::vector<int>& order)
    {
        db.execScript(QStringLiteral("DELETE FROM Journal; DELETE FROM Expense;"));
        TChangeOrder changes;
        for (const TSyncPayload& c : k.Local) {
            Apply(c, QStringLiteral("local"));
            changes.NoteLocal(c);
        }
        for (int i : order) {
            const TArrival& a = k.Arrivals[static_cast<std::size_t>(i)];
            const TChangeVersion v { a.UTC, a.DocID };
            if (a.Own) {
                if (const auto r = changes.Returned(a.Change, v); r.Apply)
                    Apply(r.Apply->Change, r.Apply->Version.DocID);
            } else if (changes.Admit(a.Change, v) == TChangeOrder::TVerdict::Apply) {
                Apply(a.Change, a.DocID);
            }
        }
    }

    QStringList Rows()
    {
        QStringList rows;
        TStatement j(db, QStringLiteral("SELECT StartTime, EndTime, Text FROM Journal ORDER BY StartTime"));
        while (j.step())
            rows << QStringLiteral("%1-%2 %3").arg(j.integer(0)).arg(j.integer(1)).arg(j.text(2));
        TStatement e(db, QStringLiteral("SELECT BelegNo, Amount FROM Expense ORDER BY BelegNo"));
        while (e.step())
            rows << QStringLiteral("no%1 %2").arg(e.integer(0)).arg(e.integer(1));
        return rows;
    }
};

TEST_F(SyncOrderTest, EveryArrivalOrderEndsWithTheChangeCommittedLast)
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
            { From(Entry(80000, 90000, "B"), 1), Back(Entry(80000, 120000, "mine"), 2) },
            { QStringLiteral("80000-120000 mine") } },
        { "a local entry committed before the received one", { Entry(80000, 120000, "mine") },
            { Back(Entry(80000, 120000, "mine"), 1), From(Entry(80000, 90000, "B"), 2) },
            { QStringLiteral("80000-90000 B") } },
        { "a local delete between two received entries", { EntryGone(80000) },
            { From(Entry(80000, 90000, "B"), 1), Back(EntryGone(80000), 2), From(Entry(80000, 95000, "C"), 3) },
            { QStringLiteral("80000-95000 C") } },
        { "entries of other starts that overlap stay side by side", { Entry(80000, 120000, "mine") },
            { Back(Entry(80000, 120000, "mine"), 1), From(Entry(90000, 100000, "B"), 2) },
            { QStringLiteral("80000-120000 mine"), QStringLiteral("90000-100000 B") } },
        { "expenses: the later amount and a later delete", {},
            { From(Expense(7, 100), 1), From(Expense(7, 250), 2), From(Expense(8, 5), 3), From(ExpenseGone(8), 4) },
            { QStringLiteral("no7 250") } },
        { "a local entry sent twice (kept in the outbox at a crash) after a later received one",
            { Entry(80000, 120000, "mine") },
            { Back(Entry(80000, 120000, "mine"), 1), From(Entry(80000, 90000, "B"), 2),
                Back(Entry(80000, 120000, "mine"), 3) },
            { QStringLiteral("80000-120000 mine") } },
        { "expenses: a local change committed last", { Expense(7, 999) },
            { From(Expense(7, 100), 1), Back(Expense(7, 999), 2) }, { QStringLiteral("no7 999") } },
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

TEST_F(SyncOrderTest, WhatAReceivedEntryReplacesOrDeletesIsInTheAuditTrailWhole)
{
    Put(1, 2, 46100, "08:00", "12:00", QStringLiteral("my own text"), 1);
    Put(1, 1, 46100, "13:00", "14:00", QStringLiteral("afternoon"));
    audit.Records.clear();
    ASSERT_TRUE(store->ReceiveJournal(QStringLiteral("SP1"), QStringLiteral("SC1"), 46100, 80000, 90000,
        QStringLiteral("theirs"), QStringLiteral("DOC1"), {}, uaNone));
    ASSERT_TRUE(store->ReceiveJournalDelete(QStringLiteral("SP1"), 46100, 130000, QStringLiteral("DOC2"), uaNone));
    const QString all = audit.Messages().join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral("(Beta, category SK1, \"my own text\") replaced by DOC1")))
        << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("(Alpha, category , \"afternoon\") deleted by DOC2"))) << all.toStdString();
}

TEST_F(SyncOrderTest, AReceivedEntryThatOverlapsAnotherIsKeptWithAWarning)
{
    Put(1, 1, 46100, "08:00", "12:00", QStringLiteral("mine"));
    audit.Records.clear();
    ASSERT_TRUE(store->ReceiveJournal(QStringLiteral("SP1"), QStringLiteral("SC2"), 46100, 100000, 140000,
        QStringLiteral("theirs"), QStringLiteral("DOC1"), {}, uaNone));
    EXPECT_EQ(JournalCount(), 2);
    bool warned = false;
    for (const auto& r : audit.Records)
        warned |= r.Importancy == iWarning && r.Msg.contains(QStringLiteral("both are kept (DOC1)"));
    EXPECT_TRUE(warned) << audit.Messages().join(QLatin1Char('\n')).toStdString();
}

TEST(ChangeOrderTest, KeysNameTheRecordAChangeWrites)
{
    EXPECT_EQ(TChangeOrder::Key(Entry(80000, 90000, "a")), TChangeOrder::Key(EntryGone(80000)));
    EXPECT_NE(TChangeOrder::Key(Entry(80000, 90000, "a")), TChangeOrder::Key(Entry(90000, 100000, "a")));
    EXPECT_EQ(TChangeOrder::Key(Expense(3, 1)), TChangeOrder::Key(ExpenseGone(3)));
    EXPECT_EQ(TChangeOrder::Key(SyncCmd::DoCategory(QStringLiteral("K1"), QStringLiteral("x"), {}, 4, false)),
        TChangeOrder::Key(SyncCmd::DoCategory(QStringLiteral("K1"), {}, {}, 0, true)));
    EXPECT_TRUE(TChangeOrder::Key(SyncCmd::DoExchangeCatIds(QStringLiteral("a"), QStringLiteral("b"), 1, 2)).isEmpty());
}

TEST(ChangeOrderTest, AChangeSentTwiceComesBackTwiceWithoutHoldingTheRecordForEver)
{
    TChangeOrder order;
    const TSyncPayload mine = Entry(80000, 90000, "mine");
    order.NoteLocal(mine);
    EXPECT_FALSE(order.Returned(mine, { 1, QStringLiteral("D1") }).Apply.has_value());
    EXPECT_FALSE(order.Returned(mine, { 2, QStringLiteral("D2") }).Apply.has_value());
    EXPECT_FALSE(order.IsPending(mine));
    EXPECT_EQ(order.Admit(Entry(80000, 95000, "B"), { 3, QStringLiteral("D3") }), TChangeOrder::TVerdict::Apply);
    EXPECT_EQ(order.Admit(Entry(80000, 95000, "old"), { 1.5, QStringLiteral("D1.5") }), TChangeOrder::TVerdict::Older);
}

TEST(ChangeOrderTest, AHeldChangeDeliveredTwiceStillTakesEffectWhenItIsTheLaterOne)
{
    TChangeOrder order;
    const TSyncPayload mine = Entry(80000, 90000, "mine");
    const TSyncPayload theirs = Entry(80000, 95000, "theirs");
    order.NoteLocal(mine);
    EXPECT_EQ(order.Admit(theirs, { 2, QStringLiteral("D2") }), TChangeOrder::TVerdict::HeldBack);
    // The listener hands it once more after a resumed session: by its id
    // (only its place counts) or as if new.
    order.Seen(theirs, { 2, QStringLiteral("D2") });
    EXPECT_EQ(order.Admit(theirs, { 2, QStringLiteral("D2") }), TChangeOrder::TVerdict::HeldBack);
    EXPECT_EQ(order.Held().size(), 1);
    const TChangeOrder::TReturn r = order.Returned(mine, { 1, QStringLiteral("D1") });
    ASSERT_TRUE(r.Apply.has_value());
    EXPECT_EQ(r.Apply->Version.DocID, QStringLiteral("D2"));
    EXPECT_TRUE(order.Held().isEmpty());
    // And once more after it took effect: nothing changes.
    EXPECT_EQ(order.Admit(theirs, { 2, QStringLiteral("D2") }), TChangeOrder::TVerdict::Apply);
    EXPECT_FALSE(order.Returned(mine, { 1, QStringLiteral("D1") }).Apply.has_value());
}

TEST(ChangeOrderTest, AnOwnChangeCommittedLastTakesItsRecordBackFromAReceivedOne)
{
    const TSyncPayload mine = Entry(80000, 90000, "mine");
    const TSyncPayload theirs = Entry(80000, 95000, "theirs");
    {
        // Made in this run: the record holds it already.
        TChangeOrder order;
        order.NoteLocal(mine);
        const auto r = order.Returned(mine, { 5, QStringLiteral("D5") });
        EXPECT_FALSE(r.Apply.has_value());
        EXPECT_FALSE(r.Dropped.has_value());
    }
    {
        // Sent again from the outbox of an earlier run: its record holds it,
        // or what the order decided before the restart.
        TChangeOrder order;
        order.NoteLocal(mine, false);
        EXPECT_FALSE(order.Returned(mine, { 5, QStringLiteral("D5") }).Apply.has_value());
    }
    {
        // Sent again after a received change took the record in this run (a
        // held change of the last run, decided at the start): the later own
        // change takes the record back.
        TChangeOrder order;
        EXPECT_EQ(order.Admit(theirs, { 2, QStringLiteral("D2") }), TChangeOrder::TVerdict::Apply);
        order.NoteLocal(mine, false);
        const auto r = order.Returned(mine, { 5, QStringLiteral("D5") });
        ASSERT_TRUE(r.Apply.has_value());
        EXPECT_EQ(r.Apply->Change.PS[0], QStringLiteral("mine"));
    }
    {
        // Held back and then older than the own change: dropped, and the
        // record keeps the own change.
        TChangeOrder order;
        order.NoteLocal(mine);
        EXPECT_EQ(order.Admit(theirs, { 2, QStringLiteral("D2") }), TChangeOrder::TVerdict::HeldBack);
        const auto r = order.Returned(mine, { 3, QStringLiteral("D3") });
        EXPECT_FALSE(r.Apply.has_value());
        ASSERT_TRUE(r.Dropped.has_value());
        EXPECT_EQ(r.Dropped->Version.DocID, QStringLiteral("D2"));
    }
}

} // namespace

// A change of an entry that names a cost centre deleted after it was made:
// where it arrived before the delete it replaced the entry and the delete
// took it, so here the entry of its key goes as well.
TEST_F(SyncOrderTest, AnEntryForADeletedCostCentreTakesTheEntryOfItsKeyWithIt)
{
    ASSERT_TRUE(store->ReceiveJournal(QStringLiteral("SP1"), QStringLiteral("SC1"), 46100, 100, 200,
        QStringLiteral("first"), QStringLiteral("d1"), {}, uaNone));
    ASSERT_EQ(JournalCount(), 1);
    EXPECT_FALSE(store->ReceiveJournal(QStringLiteral("SP1"), QStringLiteral("SC-gone"), 46100, 100, 300,
        QStringLiteral("second"), QStringLiteral("d2"), {}, uaNone));
    EXPECT_EQ(JournalCount(), 0);
}
