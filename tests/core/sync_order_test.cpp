// The order rule by itself (TChangeOrder) and what a received entry does to
// the rows it meets; the order of arrivals through the engine's own receive
// path is tested in tests/sync/receive_order_test.cpp.
#include "core/syncorder.h"
#include "journal_fixture.h"

using namespace hl;
using namespace hl::test;

namespace {

// A change as the engine hands it to the order: decoded once from its document.
TSyncChange Received(const TSyncPayload& p) { return DecodeChange(p).value(); }

TSyncPayload Entry(int start, int end, const char* text)
{
    return SyncCmd::DoJournal({ .PersSID = QStringLiteral("SP1"),
        .CostSID = QStringLiteral("SC1"),
        .ActDate = 46100,
        .StartTime = start,
        .EndTime = end,
        .Text = QString::fromLatin1(text) });
}
TSyncPayload EntryGone(int start)
{
    return SyncCmd::DoJournalDelete(
        { .PersSID = QStringLiteral("SP1"), .CostSID = QStringLiteral("SC1"), .ActDate = 46100, .StartTime = start });
}
TSyncPayload Expense(int no, int amount)
{
    return SyncCmd::DoExpense({ .PersSID = QStringLiteral("SP1"),
        .CostSID = QStringLiteral("SC1"),
        .ActDate = 46100,
        .BelegNo = no,
        .Text = QStringLiteral("taxi"),
        .Amount = amount });
}
TSyncPayload ExpenseGone(int no)
{
    return SyncCmd::DoExpenseDelete(
        { .PersSID = QStringLiteral("SP1"), .CostSID = QStringLiteral("SC1"), .ActDate = 46100, .BelegNo = no });
}
class SyncOrderTest : public JournalStoreFixture { };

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

TEST(ChangeOrderTest, KeysWriteTheirNumbersAsText)
{
    const QString sep(QChar(0x1f));
    EXPECT_EQ(TChangeOrder::Key(EntryGone(250007)), QStringList({ "J", "SP1", "46100", "10007" }).join(sep));
    EXPECT_EQ(
        TChangeOrder::Key(Expense(2147483647, 1)), QStringList({ "E", "SP1", "SC1", "46100", "2147483647" }).join(sep));
}

// Between versions of one commit time the document ids decide, as texts,
// whatever their length or characters.
TEST(ChangeOrderTest, VersionsOfOneTimeAreOrderedByTheirDocumentIds)
{
    const QString longId = QStringLiteral("b").repeated(40);
    const struct {
        QString Kept, Earlier, Later;
    } cases[] = {
        { QStringLiteral("b0000000000000000000"), QStringLiteral("a0000000000000000000"), QStringLiteral("c") },
        { longId, longId.left(39), longId + QLatin1Char('a') },
        { QStringLiteral("b\u00e9"), QStringLiteral("b\u00e8"), QStringLiteral("b\u00ea") },
        { QStringLiteral("b\u00e9"), QStringLiteral("b"), QStringLiteral("c") },
    };
    for (const auto& c : cases) {
        TChangeOrder order;
        ASSERT_EQ(order.Admit(Received(Entry(80000, 90000, "kept")), { 2, c.Kept }), TChangeOrder::TVerdict::Apply);
        EXPECT_EQ(order.Admit(Received(Entry(80000, 90000, "e")), { 2, c.Earlier }), TChangeOrder::TVerdict::Older)
            << c.Earlier.toStdString();
        EXPECT_EQ(order.Admit(Received(Entry(80000, 90000, "k")), { 2, c.Kept }), TChangeOrder::TVerdict::Apply);
        EXPECT_EQ(order.Admit(Received(Entry(80000, 90000, "l")), { 2, c.Later }), TChangeOrder::TVerdict::Apply)
            << c.Later.toStdString();
        EXPECT_EQ(order.Admit(Received(Entry(80000, 90000, "k")), { 2, c.Kept }), TChangeOrder::TVerdict::Older);
    }
}

TEST(ChangeOrderTest, ForgettingDropsOnlyVersionsOlderThanItsTimeWhateverTheirOrder)
{
    TChangeOrder order;
    const QString longId = QStringLiteral("L").repeated(30);
    ASSERT_EQ(
        order.Admit(Received(Entry(80000, 90000, "a")), { 10, QStringLiteral("A1") }), TChangeOrder::TVerdict::Apply);
    ASSERT_EQ(order.Admit(Received(Expense(1, 5)), { 20, longId }), TChangeOrder::TVerdict::Apply);
    // Taken again later: its first version no longer counts.
    ASSERT_EQ(
        order.Admit(Received(Entry(80000, 90000, "a2")), { 30, QStringLiteral("A2") }), TChangeOrder::TVerdict::Apply);
    ASSERT_EQ(order.Admit(Received(EntryGone(70000)), { 5, QStringLiteral("C1") }), TChangeOrder::TVerdict::Apply);
    order.ForgetBefore(25);
    EXPECT_EQ(
        order.Admit(Received(Entry(80000, 90000, "old")), { 15, QStringLiteral("A0") }), TChangeOrder::TVerdict::Older);
    EXPECT_EQ(order.Admit(Received(Expense(1, 6)), { 15, QStringLiteral("B0") }), TChangeOrder::TVerdict::Apply);
    EXPECT_EQ(order.Admit(Received(EntryGone(70000)), { 1, QStringLiteral("C0") }), TChangeOrder::TVerdict::Apply);
    order.ForgetBefore(31);
    EXPECT_EQ(
        order.Admit(Received(Entry(80000, 90000, "old")), { 15, QStringLiteral("A0") }), TChangeOrder::TVerdict::Apply);
}

TEST(ChangeOrderTest, AChangeSentTwiceComesBackTwiceWithoutHoldingTheRecordForEver)
{
    TChangeOrder order;
    const TSyncPayload mine = Entry(80000, 90000, "mine");
    order.NoteLocal(mine);
    EXPECT_FALSE(order.Returned(Received(mine), { 1, QStringLiteral("D1") }).Apply.has_value());
    EXPECT_FALSE(order.Returned(Received(mine), { 2, QStringLiteral("D2") }).Apply.has_value());
    EXPECT_FALSE(order.IsPending(Received(mine)));
    EXPECT_EQ(
        order.Admit(Received(Entry(80000, 95000, "B")), { 3, QStringLiteral("D3") }), TChangeOrder::TVerdict::Apply);
    EXPECT_EQ(order.Admit(Received(Entry(80000, 95000, "old")), { 1.5, QStringLiteral("D1.5") }),
        TChangeOrder::TVerdict::Older);
}

TEST(ChangeOrderTest, AHeldChangeDeliveredTwiceStillTakesEffectWhenItIsTheLaterOne)
{
    TChangeOrder order;
    const TSyncPayload mine = Entry(80000, 90000, "mine");
    const TSyncPayload theirs = Entry(80000, 95000, "theirs");
    order.NoteLocal(mine);
    EXPECT_EQ(order.Admit(Received(theirs), { 2, QStringLiteral("D2") }), TChangeOrder::TVerdict::HeldBack);
    // The listener hands it once more after a resumed session: by its id
    // (only its place counts) or as if new.
    order.Seen(Received(theirs), { 2, QStringLiteral("D2") });
    EXPECT_EQ(order.Admit(Received(theirs), { 2, QStringLiteral("D2") }), TChangeOrder::TVerdict::HeldBack);
    EXPECT_EQ(order.Held().size(), 1);
    const TChangeOrder::TReturn r = order.Returned(Received(mine), { 1, QStringLiteral("D1") });
    ASSERT_TRUE(r.Apply.has_value());
    EXPECT_EQ(r.Apply->Version.DocID, QStringLiteral("D2"));
    EXPECT_TRUE(order.Held().isEmpty());
    // And once more after it took effect: nothing changes.
    EXPECT_EQ(order.Admit(Received(theirs), { 2, QStringLiteral("D2") }), TChangeOrder::TVerdict::Apply);
    EXPECT_FALSE(order.Returned(Received(mine), { 1, QStringLiteral("D1") }).Apply.has_value());
}

TEST(ChangeOrderTest, AnOwnChangeCommittedLastTakesItsRecordBackFromAReceivedOne)
{
    const TSyncPayload mine = Entry(80000, 90000, "mine");
    const TSyncPayload theirs = Entry(80000, 95000, "theirs");
    {
        // Made in this run: the record holds it already.
        TChangeOrder order;
        order.NoteLocal(mine);
        const auto r = order.Returned(Received(mine), { 5, QStringLiteral("D5") });
        EXPECT_FALSE(r.Apply.has_value());
        EXPECT_FALSE(r.Dropped.has_value());
    }
    {
        // Sent again from the outbox of an earlier run: its record holds it,
        // or what the order decided before the restart.
        TChangeOrder order;
        order.NoteLocal(mine, false);
        EXPECT_FALSE(order.Returned(Received(mine), { 5, QStringLiteral("D5") }).Apply.has_value());
    }
    {
        // Sent again after a received change took the record in this run (a
        // held change of the last run, decided at the start): the later own
        // change takes the record back.
        TChangeOrder order;
        EXPECT_EQ(order.Admit(Received(theirs), { 2, QStringLiteral("D2") }), TChangeOrder::TVerdict::Apply);
        order.NoteLocal(mine, false);
        const auto r = order.Returned(Received(mine), { 5, QStringLiteral("D5") });
        ASSERT_TRUE(r.Apply.has_value());
        EXPECT_EQ(std::get<TJournalEntry>(r.Apply->Change).Text, QStringLiteral("mine"));
    }
    {
        // Held back and then older than the own change: dropped, and the
        // record keeps the own change.
        TChangeOrder order;
        order.NoteLocal(mine);
        EXPECT_EQ(order.Admit(Received(theirs), { 2, QStringLiteral("D2") }), TChangeOrder::TVerdict::HeldBack);
        const auto r = order.Returned(Received(mine), { 3, QStringLiteral("D3") });
        EXPECT_FALSE(r.Apply.has_value());
        ASSERT_TRUE(r.Dropped.has_value());
        EXPECT_EQ(r.Dropped->Version.DocID, QStringLiteral("D2"));
    }
}

// A change sent again under a new id (another document took its first):
// only the return of the new document decides for its record.
TEST(ChangeOrderTest, ARenamedChangeIsDecidedByItsNewDocument)
{
    TChangeOrder order;
    TSyncPayload mine = Entry(80000, 90000, "mine");
    mine.DocID = QStringLiteral("D1");
    order.NoteLocal(mine);
    EXPECT_EQ(order.Admit(Received(Entry(80000, 95000, "theirs")), { 2, QStringLiteral("D2") }),
        TChangeOrder::TVerdict::HeldBack);
    order.Renamed(mine, QStringLiteral("D1b"));
    EXPECT_TRUE(order.Awaits(Received(mine), QStringLiteral("D1b")));
    EXPECT_FALSE(order.Awaits(Received(mine), QStringLiteral("D1")));
    // The other member's document at the old id decides nothing.
    const auto atOld = order.Returned(Received(mine), { 1, QStringLiteral("D1") });
    EXPECT_FALSE(atOld.Apply.has_value());
    EXPECT_FALSE(atOld.Dropped.has_value());
    EXPECT_EQ(order.Held().size(), 1);
    const auto r = order.Returned(Received(mine), { 3, QStringLiteral("D1b") });
    EXPECT_FALSE(r.Apply.has_value());
    ASSERT_TRUE(r.Dropped.has_value());
    EXPECT_EQ(r.Dropped->Version.DocID, QStringLiteral("D2"));
    EXPECT_FALSE(order.IsPending(Received(mine)));
}

// A record changed three times here before any of its documents came back
// (one of them sent again under a new id): it waits until the last of them
// has come back, whatever their order, and only then decides for the held
// change.
TEST(ChangeOrderTest, ARecordChangedSeveralTimesWaitsForEachOfItsDocumentsInAnyOrder)
{
    const QStringList orders[] = {
        { "D1", "D2b", "D3" },
        { "D3", "D2b", "D1" },
        { "D2b", "D1", "D3" },
        { "D2b", "D3", "D1" },
    };
    for (const QStringList& returns : orders) {
        SCOPED_TRACE(returns.join(u',').toStdString());
        TChangeOrder order;
        TSyncPayload mine = Entry(80000, 90000, "mine");
        for (const char* id : { "D1", "D2", "D3" }) {
            mine.DocID = QString::fromLatin1(id);
            order.NoteLocal(mine);
        }
        mine.DocID = QStringLiteral("D2");
        order.Renamed(mine, QStringLiteral("D2b"));
        EXPECT_FALSE(order.Awaits(Received(mine), QStringLiteral("D2")));
        EXPECT_EQ(order.Admit(Received(Entry(80000, 95000, "theirs")), { 2, QStringLiteral("T") }),
            TChangeOrder::TVerdict::HeldBack);
        for (int i = 0; i < returns.size(); ++i) {
            EXPECT_TRUE(order.Awaits(Received(mine), returns[i]));
            const auto r = order.Returned(Received(mine), { 3.0 + i, returns[i] });
            EXPECT_FALSE(order.Awaits(Received(mine), returns[i]));
            EXPECT_FALSE(r.Apply.has_value());
            EXPECT_EQ(r.Dropped.has_value(), i == returns.size() - 1);
            EXPECT_EQ(order.IsPending(Received(mine)), i < returns.size() - 1);
        }
        EXPECT_TRUE(order.Held().isEmpty());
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
