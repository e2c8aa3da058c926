// A change keeps its document id for life: the outbox row holds it (in a
// table without a column of its own for it), the order knows an own change
// by it, and committed rows leave the table by their key in batches. The
// record key names exactly one record for every operation.
#include "core/db.h"
#include "core/schema.h"
#include "core/syncorder.h"
#include "core/syncstore.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace hl;

namespace {

TSyncPayload Entry(int start, const char* text, const char* docId = "")
{
    TSyncPayload p = SyncCmd::DoJournal({ .PersSID = QStringLiteral("SP1"),
        .CostSID = QStringLiteral("SC1"),
        .ActDate = 46100,
        .StartTime = start,
        .EndTime = start + 100,
        .Text = QString::fromLatin1(text) });
    p.DocID = QString::fromLatin1(docId);
    return p;
}

// A change as the engine hands it to the order: decoded once from its document.
TSyncChange Received(const TSyncPayload& p) { return DecodeChange(p).value(); }

TChangeVersion At(double utc, const char* docId) { return { utc, QString::fromLatin1(docId) }; }

class SyncTableTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        db.open(dir.filePath(QStringLiteral("t.db")), TDatabase::OpenMode::ReadWriteCreate);
        CreateSchema(db);
    }
    QTemporaryDir dir;
    TDatabase db;
};

} // namespace

// Case 1: the own document of v1 (committed before a crash, its row gone)
// comes back after the restart while v2 is sent again: v1 must not take the
// record back.
TEST(SyncDocIdOrderTest, AnOwnDocumentOfAnEarlierRunNeverTakesTheRecordFromAChangeStillOnItsWay)
{
    TChangeOrder order;
    order.NoteLocal(Entry(100, "v2", "D2"), false);
    const TChangeOrder::TReturn old = order.Returned(Received(Entry(100, "v1")), At(1.0, "D1"));
    EXPECT_FALSE(old.Apply);
    EXPECT_TRUE(order.IsPending(Received(Entry(100, "v2"))));
    // v2 itself decides when it comes back; the record holds it already
    EXPECT_TRUE(order.Awaits(Received(Entry(100, "v2")), "D2"));
    EXPECT_FALSE(order.Awaits(Received(Entry(100, "v2")), "D1"));
    const TChangeOrder::TReturn back = order.Returned(Received(Entry(100, "v2")), At(2.0, "D2"));
    EXPECT_FALSE(back.Apply);
    EXPECT_FALSE(order.IsPending(Received(Entry(100, "v2"))));
    EXPECT_FALSE(order.Awaits(Received(Entry(100, "v2")), "D2"));
}

TEST(SyncDocIdOrderTest, AHeldChangeWaitsForTheVeryDocumentOfTheLocalChange)
{
    TChangeOrder order;
    order.NoteLocal(Entry(100, "mine", "D5"));
    EXPECT_EQ(order.Admit(Received(Entry(100, "theirs")), At(3.0, "X3")), TChangeOrder::TVerdict::HeldBack);
    // an own copy of something older: still waiting
    const TChangeOrder::TReturn copy = order.Returned(Received(Entry(100, "old")), At(1.0, "D1"));
    EXPECT_FALSE(copy.Apply);
    EXPECT_FALSE(copy.Dropped);
    EXPECT_EQ(order.Held().size(), 1);
    // the local change returns later than the held one: the held one is older
    const TChangeOrder::TReturn mine = order.Returned(Received(Entry(100, "mine")), At(4.0, "D5"));
    ASSERT_TRUE(mine.Dropped);
    EXPECT_EQ(std::get<TJournalEntry>(mine.Dropped->Change).Text, "theirs");
    EXPECT_FALSE(mine.Apply);
}

TEST(SyncDocIdOrderTest, AnOwnDocumentNoChangeWaitsForTakesTheRecordOnlyFromAnOlderReceivedChange)
{
    TChangeOrder order;
    // nothing of the record on its way, nothing received: the record holds it
    EXPECT_FALSE(order.Returned(Received(Entry(100, "v1")), At(1.0, "D1")).Apply);
    // a received older change overwrote the record after a restart
    EXPECT_EQ(order.Admit(Received(Entry(200, "theirs")), At(1.0, "X1")), TChangeOrder::TVerdict::Apply);
    const TChangeOrder::TReturn back = order.Returned(Received(Entry(200, "mine")), At(2.0, "D2"));
    ASSERT_TRUE(back.Apply);
    EXPECT_EQ(std::get<TJournalEntry>(back.Apply->Change).Text, "mine");
}

// Every operation names its record: two changes of one record share a key
// whatever they carry, two records never do, and an insert and a delete of a
// record are the same record.
TEST(SyncDocIdOrderTest, TheRecordKeyOfEveryOperation)
{
    const std::array<int, 7> days { 1, 2, 3, 4, 5, 6, 7 };
    struct TKeyCase {
        const char* Name;
        TSyncPayload Record;
        TSyncPayload SameRecord; // other values, or the delete
        TSyncPayload OtherRecord;
    };
    const QString p1 = QStringLiteral("P1");
    const QString p2 = QStringLiteral("P2");
    const QString c1 = QStringLiteral("C1");
    const QString c2 = QStringLiteral("C2");
    const std::vector<TKeyCase> cases {
        { "journal",
            SyncCmd::DoJournal(
                { .PersSID = p1, .CostSID = c1, .ActDate = 46100, .StartTime = 100, .EndTime = 200, .Text = "a" }),
            SyncCmd::DoJournalDelete({ .PersSID = p1, .CostSID = c2, .ActDate = 46100, .StartTime = 100 + 240000 }),
            SyncCmd::DoJournal(
                { .PersSID = p1, .CostSID = c1, .ActDate = 46100, .StartTime = 101, .EndTime = 200, .Text = "a" }) },
        { "journal other person",
            SyncCmd::DoJournal(
                { .PersSID = p1, .CostSID = c1, .ActDate = 46100, .StartTime = 100, .EndTime = 200, .Text = "a" }),
            SyncCmd::DoJournal({ .PersSID = p1,
                .CostSID = c1,
                .CatSID = "K",
                .ActDate = 46100,
                .StartTime = 100,
                .EndTime = 300,
                .Text = "b" }),
            SyncCmd::DoJournal(
                { .PersSID = p2, .CostSID = c1, .ActDate = 46100, .StartTime = 100, .EndTime = 200, .Text = "a" }) },
        { "expense",
            SyncCmd::DoExpense(
                { .PersSID = p1, .CostSID = c1, .ActDate = 46100, .BelegNo = 7, .Text = "t", .Amount = 10 }),
            SyncCmd::DoExpenseDelete({ .PersSID = p1, .CostSID = c1, .ActDate = 46100, .BelegNo = 7 }),
            SyncCmd::DoExpense(
                { .PersSID = p1, .CostSID = c2, .ActDate = 46100, .BelegNo = 7, .Text = "t", .Amount = 10 }) },
        { "expense number",
            SyncCmd::DoExpense(
                { .PersSID = p1, .CostSID = c1, .ActDate = 46100, .BelegNo = 7, .Text = "t", .Amount = 10 }),
            SyncCmd::DoExpense({ .PersSID = p1,
                .CostSID = c1,
                .ActDate = 46100,
                .Typ = 1,
                .BelegNo = 7,
                .Text = "u",
                .Amount = 20,
                .Param1 = 1,
                .Param2 = 1,
                .Param3 = 1.0,
                .Param4 = "x" }),
            SyncCmd::DoExpense(
                { .PersSID = p1, .CostSID = c1, .ActDate = 46100, .BelegNo = 8, .Text = "t", .Amount = 10 }) },
        { "person", SyncCmd::DoPersonel(p1, "A", "B", {}, {}, {}, 0, 0, 0, 1, false),
            SyncCmd::DoPersonel(p1, {}, {}, {}, {}, {}, 0, 0, 0, 0, true),
            SyncCmd::DoPersonel(p2, "A", "B", {}, {}, {}, 0, 0, 0, 1, false) },
        { "category", SyncCmd::DoCategory("K1", "x", "y", 1, false), SyncCmd::DoCategory("K1", {}, {}, 0, true),
            SyncCmd::DoCategory("K2", "x", "y", 1, false) },
        { "cost centre", SyncCmd::DoCost(c1, "n", {}, "G1", "/g", 0, 0, 1, false),
            SyncCmd::DoCost(c1, "n", {}, {}, {}, 0, 0, 1, true),
            SyncCmd::DoCost(c2, "n", {}, "G1", "/g", 0, 0, 1, false) },
        { "cost group", SyncCmd::DoCostGroup("G1", "g", {}, "/g", 1, false),
            SyncCmd::DoCostGroup("G1", "h", "G0", "/h", 2, true), SyncCmd::DoCostGroup("G2", "g", {}, "/g", 1, false) },
        { "plan", SyncCmd::DoPTime(p1, days, false), SyncCmd::DoPTime(p1, {}, true),
            SyncCmd::DoPTime(p2, days, false) },
        { "plan day", SyncCmd::DoSTime(p1, 46100, 3), SyncCmd::DoSTime(p1, 46100, 0), SyncCmd::DoSTime(p1, 46101, 3) },
        { "setting", SyncCmd::DoControl("Sec", "user", "1"), SyncCmd::DoControl("Sec", "user", "2"),
            SyncCmd::DoControl("Sec", "other", "1") },
    };
    QSet<TSynchOp> covered;
    for (const TKeyCase& k : cases) {
        SCOPED_TRACE(k.Name);
        EXPECT_FALSE(TChangeOrder::Key(k.Record).isEmpty());
        EXPECT_EQ(TChangeOrder::Key(k.Record), TChangeOrder::Key(k.SameRecord));
        EXPECT_NE(TChangeOrder::Key(k.Record), TChangeOrder::Key(k.OtherRecord));
        // A local command's record, read from its slots, is the record its
        // change names once received.
        for (const TSyncPayload& p : { k.Record, k.SameRecord, k.OtherRecord })
            EXPECT_EQ(TChangeOrder::Key(p), TChangeOrder::Key(Received(p)));
        TChangeOrder order;
        TSyncPayload local = k.Record;
        local.DocID = QStringLiteral("L1");
        order.NoteLocal(local);
        EXPECT_EQ(order.Admit(Received(k.Record), At(1.0, "X1")), TChangeOrder::TVerdict::HeldBack);
        EXPECT_EQ(order.Admit(Received(k.OtherRecord), At(1.0, "X2")), TChangeOrder::TVerdict::Apply);
        covered << k.Record.SyncOp << k.SameRecord.SyncOp;
    }
    // the id exchanges are orderings of this installation: no record of theirs
    EXPECT_TRUE(TChangeOrder::Key(SyncCmd::DoExchangeCatIds("K1", "K2", 1, 2)).isEmpty());
    EXPECT_TRUE(TChangeOrder::Key(SyncCmd::DoExchangePersIds(p1, p2, 1, 2)).isEmpty());
    EXPECT_TRUE(TChangeOrder::Key(Received(SyncCmd::DoExchangeCatIds("K1", "K2", 1, 2))).isEmpty());
    // A command whose numbers no input makes names no record.
    EXPECT_TRUE(TChangeOrder::Key(SyncCmd::DoSTime(p1, 0, 3)).isEmpty());
    covered << soExchangeCatIds << soExchangePersIds;
    for (int op = 0; op < kSyncOpCount; ++op)
        EXPECT_TRUE(covered.contains(static_cast<TSynchOp>(op))) << "operation " << op << " untested";
}

TEST_F(SyncTableTest, ARowKeepsItsDocumentIdBesideItsLastText)
{
    TSyncTable table(db);
    TSyncPayload person
        = SyncCmd::DoPersonel("P1", "A", "B", "7", "street", QString("a") + QChar(23) + "b", 0, 0, 0, 1, false);
    person.DocID = QStringLiteral("-Nabc_DEF");
    const std::int64_t id = table.AppendSync(person);
    // a row of an older program: no id
    db.exec(QStringLiteral("INSERT INTO Sync (SyncID, SyncOp, PS5) VALUES (9, 0, 'plain')"));
    const QList<TStoredSync> rows = table.LoadSyncs();
    ASSERT_EQ(rows.size(), 2);
    EXPECT_EQ(rows[0].Id, id);
    EXPECT_EQ(rows[0].Cmd.OutboxNo, id);
    EXPECT_EQ(rows[0].Cmd.DocID, "-Nabc_DEF");
    // the separator inside a text travels as a blank anyway
    EXPECT_EQ(rows[0].Cmd.PS[4], "a b");
    EXPECT_EQ(rows[0].Cmd.PS[3], "street");
    EXPECT_TRUE(rows[1].Cmd.DocID.isEmpty());
    EXPECT_EQ(rows[1].Cmd.PS[4], "plain");
    TSyncPayload later = rows[1].Cmd;
    later.DocID = QStringLiteral("-Nlater");
    table.SetDocId(9, later);
    EXPECT_EQ(table.LoadSyncsAfter(id, 10).value(0).Cmd.DocID, "-Nlater");
    EXPECT_EQ(table.LoadSyncsAfter(id, 10).value(0).Cmd.PS[4], "plain");
}

// An import writes its rows many to a statement: each row must hold what a
// row written alone holds, column for column (an empty text stays a text).
TEST_F(SyncTableTest, RowsWrittenManyToAStatementHoldWhatARowWrittenAloneHolds)
{
    QList<TSyncPayload> kinds;
    TSyncPayload person = SyncCmd::DoPersonel(
        "P1", QStringLiteral(u"Jürgen"), "B", "7", "street", QString("a") + QChar(23) + "b", 0, 0, 0, 1, false);
    person.DocID = QStringLiteral("-Nabc_DEF");
    kinds << person;
    kinds << SyncCmd::DoPersonel("P2", "", "", "", "", "", 0, 0, 0, 0, false); // no document id, empty texts
    kinds << Entry(100, "", "-Nx00000000000000000000");
    kinds << Entry(200, "\xf0\x9f\x98\x80 four bytes", "D2");
    TSyncPayload expense = SyncCmd::DoExpense({ .PersSID = QStringLiteral("SP1"),
        .CostSID = QStringLiteral("SC1"),
        .ActDate = 46100,
        .Typ = 2,
        .BelegNo = 7,
        .Text = QStringLiteral("taxi"),
        .Amount = 1250,
        .Param3 = 0.5 });
    expense.DocID = QStringLiteral("E1");
    kinds << expense;
    TSyncPayload negativeZero = kinds[2];
    negativeZero.PF = -0.0;
    kinds << negativeZero;
    // Mixed rows, more than one statement's worth and a remainder of every
    // size below it; then each kind alone, whose rows share their operation
    // and empty slots, which a statement writes without binding them.
    std::vector<std::vector<TSyncPayload>> runs(1);
    for (int i = 0; i < 300; ++i)
        runs[0].push_back(kinds[i % kinds.size()]);
    runs[0][3].PS[0] = QString::fromUtf8("\xf0\x9f\x98\x80 four bytes");
    for (const TSyncPayload& kind : kinds)
        runs.emplace_back(20, kind);
    const auto stored = [this] {
        QStringList all;
        TStatement st(db,
            QStringLiteral("SELECT quote(SyncOp), quote(PersSID), quote(CostSID), quote(CatSID), "
                           "quote(PI1), quote(PI2), quote(PI3), quote(PI4), quote(PI5), quote(PI6), "
                           "quote(PS1), quote(PS2), quote(PS3), quote(PS4), quote(PS5), quote(PF1) "
                           "FROM Sync ORDER BY SyncID"));
        while (st.step()) {
            QStringList row;
            for (int c = 0; c < st.columnCount(); ++c)
                row << st.text(c);
            all << row.join(QLatin1Char('|'));
        }
        return all;
    };
    TSyncTable table(db);
    for (const std::vector<TSyncPayload>& rows : runs) {
        SCOPED_TRACE(rows.size());
        db.exec(QStringLiteral("DELETE FROM Sync"));
        for (const TSyncPayload& p : rows)
            table.AppendSync(p);
        const QStringList alone = stored();
        db.exec(QStringLiteral("DELETE FROM Sync"));
        std::int64_t first = 0;
        {
            TTransaction tr(db);
            first = table.AppendSyncs(rows) - static_cast<std::int64_t>(rows.size()) + 1;
            tr.commit();
        }
        EXPECT_EQ(stored(), alone);
        const QList<TStoredSync> back = table.LoadSyncsAfter(first - 1, 400);
        ASSERT_EQ(back.size(), static_cast<qsizetype>(rows.size()));
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(back[static_cast<qsizetype>(i)].Id, first + static_cast<std::int64_t>(i));
            EXPECT_EQ(back[static_cast<qsizetype>(i)].Cmd.DocID, rows[i].DocID);
        }
    }
}

TEST_F(SyncTableTest, CommittedRowsLeaveByTheirKeyInBatches)
{
    // the key exists at creation
    EXPECT_TRUE(db.scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND tbl_name = 'Sync'")));
    TSyncTable table(db);
    {
        TTransaction tr(db);
        for (int i = 0; i < 1500; ++i)
            table.AppendSync(Entry(i, "x"));
        tr.commit();
    }
    QList<std::int64_t> gone;
    for (std::int64_t id = 1; id <= 1500; ++id)
        if (id % 3 != 0)
            gone << id;
    table.RemoveSyncs(gone);
    const QList<TStoredSync> left = table.LoadSyncs();
    ASSERT_EQ(left.size(), 500);
    EXPECT_EQ(left.first().Id, 3);
    EXPECT_EQ(left.last().Id, 1500);
    const QList<TStoredSync> some = table.LoadSyncsAfter(3, 2);
    ASSERT_EQ(some.size(), 2);
    EXPECT_EQ(some[0].Id, 6);
    EXPECT_EQ(some[1].Id, 9);
    EXPECT_EQ(table.LastSyncId(), 1500);
}
