// Received changes and the database's own transactions: a change held back
// behind a local one outlives a kill of the program (it is decided again at
// the next start, with the commands left in the outbox), and a change that
// arrives while an import holds its transaction open waits for that
// transaction's end, commit or rollback, instead of sharing its fate.
#include "receiving.h"

#include "core/importstore.h"

using namespace hl;
using namespace hl::test;

namespace {

struct TRestartCase {
    const char* Name;
    bool Restart; // the program is killed while the change is held back
    bool OutboxFlushed; // the cloud had confirmed the local change before the kill
    bool EchoLater; // the local change was committed after the received one
};

void PrintTo(const TRestartCase& c, std::ostream* os) { *os << c.Name; }

class ReceiveHeldRestartTest : public TKillFixture<::testing::TestWithParam<TRestartCase>> { };

// Whatever the moment of the kill, the entry ends as the change the cloud
// committed last, as on every other installation.
TEST_P(ReceiveHeldRestartTest, AHeldBackChangeIsDecidedAgainAfterAKill)
{
    const TRestartCase& c = GetParam();
    auto first = std::make_unique<TReceivingInstallation>(demo.DM(), demo.Stores(), fake);
    ASSERT_NE(first->Engine, nullptr);
    ASSERT_TRUE(first->MakeLocalEntry(QStringLiteral("mine"), demo.Stores()));
    // The local change's document, fixed in its outbox row, committed before
    // or after the received one.
    const QString mineId = first->OwnDocID(0);
    ASSERT_FALSE(mineId.isEmpty());
    const double echoAt = c.EchoLater ? 3 : 1;
    first->Receive(first->Entry(Doc("D2theirs"), false, QStringLiteral("theirs"), 2));
    ASSERT_EQ(first->EntryText(), QStringLiteral("mine"));
    ASSERT_EQ(
        HeldChangesFromText(first->Text("SELECT CtrlVal FROM Control WHERE CtrlName = 'Synch.HeldBack'")).size(), 1);

    // The cloud's documents of the entry, in the order of their commits.
    QList<std::pair<double, QString>> committed { { 2, QStringLiteral("theirs") }, { echoAt, QStringLiteral("mine") } };
    std::unique_ptr<TRestartedInstallation> restarted;
    std::unique_ptr<TReceivingInstallation> second;
    TReceivingInstallation* now = first.get();
    if (c.Restart) {
        // The database as a kill leaves it.
        const QString folder = KilledFolder();
        first.reset();
        if (c.OutboxFlushed) {
            TDatabase db;
            db.open(folder + QStringLiteral("/Horalog.sdb"));
            db.exec(QStringLiteral("DELETE FROM Sync"));
        }
        restarted = std::make_unique<TRestartedInstallation>(folder, demo.Clock);
        second = std::make_unique<TReceivingInstallation>(restarted->DM(), restarted->Stores(), fake);
        ASSERT_NE(second->Engine, nullptr);
        now = second.get();
        // The subscription starts before the stored watermark: the received
        // document comes again.
        now->Receive(now->Entry(Doc("D2theirs"), false, QStringLiteral("theirs"), 2));
    }
    // Sent once more after the restart, the local change keeps its document:
    // it is committed once, whenever that was.
    now->Receive(now->Entry(mineId, true, QStringLiteral("mine"), echoAt));
    std::sort(committed.begin(), committed.end());
    EXPECT_EQ(now->EntryText(), committed.last().second);
    EXPECT_EQ(now->Text("SELECT COALESCE(CtrlVal, '') FROM Control WHERE CtrlName = 'Synch.HeldBack'"), QString());
}

// A local change v1 is committed (its row gone) but its echo has not come
// back when v2 of the same entry is made; the program is killed. After the
// restart v2 is sent again and v1's echo comes: v1 must not take the entry
// back, on this installation or by its return counting for v2.
class ReceiveOwnRestartTest : public TKillFixture<::testing::Test> { };

TEST_F(ReceiveOwnRestartTest, AnOwnOlderChangeComingBackAfterAKillNeverReplacesTheNewerOne)
{
    auto first = std::make_unique<TReceivingInstallation>(demo.DM(), demo.Stores(), fake);
    ASSERT_TRUE(first->MakeLocalEntry(QStringLiteral("v1"), demo.Stores()));
    const QString v1 = first->OwnDocID(0);
    demo.DM().Db().exec(QStringLiteral("DELETE FROM Sync"));
    ASSERT_TRUE(first->MakeLocalEntry(QStringLiteral("v2"), demo.Stores()));
    const QString v2 = first->OwnDocID(0);
    ASSERT_FALSE(v1.isEmpty());
    ASSERT_NE(v1, v2);
    const QString folder = KilledFolder();
    first.reset();

    TRestartedInstallation restarted(folder, demo.Clock);
    TReceivingInstallation second(restarted.DM(), restarted.Stores(), fake);
    ASSERT_EQ(second.OwnDocID(0), v2);
    // another installation changes the entry before v2 is committed
    second.Receive(second.Entry(Doc("D2theirs"), false, QStringLiteral("theirs"), 2));
    second.Receive(second.Entry(v1, true, QStringLiteral("v1"), 1));
    EXPECT_EQ(second.EntryText(), QStringLiteral("v2"));
    // v2 is committed last: it stays, the held change goes
    second.Receive(second.Entry(v2, true, QStringLiteral("v2"), 3));
    EXPECT_EQ(second.EntryText(), QStringLiteral("v2"));
    EXPECT_EQ(second.Text("SELECT COALESCE(CtrlVal, '') FROM Control WHERE CtrlName = 'Synch.HeldBack'"), QString());
}

// A local change came back from the cloud and a received change followed it,
// but the program was killed before the local change's outbox row left: the
// command is sent again after the restart, and its document comes once more
// (as its echo inside the subscription's margin, or found written already).
// That return closes the wait for it, so later changes of the record are not
// held back for good, and it never takes the record back from the later
// received change (as the other installations keep it).
struct TResentCase {
    const char* Name;
    // When the received change was committed, in seconds after the own one:
    // inside the margin its id is still known after the restart, beyond it
    // it is not.
    double TheirsAfter;
    // After the restart another installation changes the entry again.
    bool ChangedAgain;
};

void PrintTo(const TResentCase& c, std::ostream* os) { *os << c.Name; }

class ReceiveResentTest : public TKillFixture<::testing::TestWithParam<TResentCase>> { };

TEST_P(ReceiveResentTest, AResentCommandWhoseDocumentCameBackBeforeAKillDecidesNothingAgain)
{
    const TResentCase& c = GetParam();
    auto first = std::make_unique<TReceivingInstallation>(demo.DM(), demo.Stores(), fake);
    ASSERT_TRUE(first->MakeLocalEntry(QStringLiteral("mine"), demo.Stores()));
    const QString mine = first->OwnDocID(0);
    ASSERT_FALSE(mine.isEmpty());
    first->Receive(first->Entry(mine, true, QStringLiteral("mine"), 1));
    first->Receive(first->Entry(Doc("D2theirs"), false, QStringLiteral("theirs"), 1 + c.TheirsAfter));
    ASSERT_EQ(first->EntryText(), QStringLiteral("theirs"));
    // Killed with the outbox row still there.
    const QString folder = KilledFolder();
    first.reset();

    TRestartedInstallation restarted(folder, demo.Clock);
    TReceivingInstallation second(restarted.DM(), restarted.Stores(), fake);
    ASSERT_EQ(second.OwnDocID(0), mine);
    second.Receive(second.Entry(mine, true, QStringLiteral("mine"), 1));
    EXPECT_EQ(second.EntryText(), QStringLiteral("theirs"));
    second.Receive(second.Entry(Doc("D2theirs"), false, QStringLiteral("theirs"), 1 + c.TheirsAfter));
    EXPECT_EQ(second.EntryText(), QStringLiteral("theirs"));
    if (c.ChangedAgain) {
        second.Receive(second.Entry(Doc("D3later"), false, QStringLiteral("later"), 2 + c.TheirsAfter));
        EXPECT_EQ(second.EntryText(), QStringLiteral("later"));
    }
    EXPECT_EQ(
        second.Text("SELECT COALESCE(MAX(CtrlVal), '') FROM Control WHERE CtrlName = 'Synch.HeldBack'"), QString());
}

INSTANTIATE_TEST_SUITE_P(Kills, ReceiveResentTest,
    ::testing::Values(TResentCase { "InsideTheMargin", 1, false },
        TResentCase { "InsideTheMarginChangedAgain", 1, true }, TResentCase { "BeyondTheMargin", 120, false },
        TResentCase { "BeyondTheMarginChangedAgain", 120, true }),
    [](const testing::TestParamInfo<TResentCase>& info) { return std::string(info.param.Name); });

// The listen channel hands a backlog over in no particular order, so an entry
// or expense may come before the person or cost centre it names (both new).
// It waits for them, kept with the watermark, and takes effect once they are
// here; a delete of the record instead drops it. Either way every
// installation ends with the same rows.
struct TWaitCase {
    const char* Name;
    bool NewPerson; // else only the cost centre is new
    bool Expense; // else a journal entry
    bool RecordDeleted; // the record's delete comes instead of the record
    bool NewCategory = false; // the entry's category is the only new record
};

void PrintTo(const TWaitCase& c, std::ostream* os) { *os << c.Name; }

class ReceiveWaitingTest : public TKillFixture<::testing::TestWithParam<TWaitCase>> { };

TEST_P(ReceiveWaitingTest, AChangeNamingARecordNotHereYetWaitsForIt)
{
    const TWaitCase& c = GetParam();
    auto first = std::make_unique<TReceivingInstallation>(demo.DM(), demo.Stores(), fake);
    const QString pers = c.NewPerson ? QStringLiteral("PNEW0000000000000000001") : first->PersSID();
    const QString cost = c.NewCategory ? first->CostSID() : QStringLiteral("KNEW0000000000000000001");
    const QString cat = c.NewCategory ? QStringLiteral("CNEW0000000000000000001") : QString();
    const TSyncPayload change = c.Expense ? SyncCmd::DoExpense({ .PersSID = pers,
                                    .CostSID = cost,
                                    .ActDate = kDay,
                                    .Typ = 1,
                                    .BelegNo = 3,
                                    .Text = QStringLiteral("waits"),
                                    .Amount = 700 })
                                          : SyncCmd::DoJournal({ .PersSID = pers,
                                              .CostSID = cost,
                                              .CatSID = cat,
                                              .ActDate = kDay,
                                              .StartTime = kStart,
                                              .EndTime = kStart + 10000,
                                              .Text = QStringLiteral("waits") });
    const auto count = [&] {
        return first->Text(c.Expense ? "SELECT count(*) FROM Expense WHERE Text = 'waits'"
                                     : "SELECT count(*) FROM Journal WHERE Text = 'waits'");
    };
    first->Receive(first->Document(Doc("D3change"), false, change, 3));
    EXPECT_EQ(count(), QStringLiteral("0"));
    EXPECT_NE(
        first->Text("SELECT COALESCE(MAX(CtrlVal), '') FROM Control WHERE CtrlName = 'Synch.Waiting'"), QString());
    // Its records, committed before it, come after it.
    if (c.NewPerson)
        first->Receive(first->Document(Doc("D1person"), false,
            SyncCmd::DoPersonel(
                pers, QStringLiteral("New"), QStringLiteral("Person"), {}, {}, {}, 0, 0, 0, 77, c.RecordDeleted),
            1));
    if (c.NewCategory) {
        // A deleted category's entries keep their rows without it.
        first->Receive(first->Document(Doc("D2cat"), false,
            SyncCmd::DoCategory(cat, QStringLiteral("New"), QStringLiteral("N"), 77, c.RecordDeleted), 2));
        EXPECT_EQ(count(), QStringLiteral("1"));
        EXPECT_EQ(first->Text("SELECT count(*) FROM Journal j JOIN Cat k ON k.CatId = j.CatId WHERE j.Text = 'waits'"),
            c.RecordDeleted ? QStringLiteral("0") : QStringLiteral("1"));
    } else {
        first->Receive(first->Document(Doc("D2cost"), false,
            SyncCmd::DoCost(cost, QStringLiteral("New"), {}, {}, {}, 0, 0, 77, c.RecordDeleted), 2));
        EXPECT_EQ(count(), c.RecordDeleted ? QStringLiteral("0") : QStringLiteral("1"));
    }
    EXPECT_EQ(
        first->Text("SELECT COALESCE(MAX(CtrlVal), '') FROM Control WHERE CtrlName = 'Synch.Waiting'"), QString());
}

INSTANTIATE_TEST_SUITE_P(Backlog, ReceiveWaitingTest,
    ::testing::Values(TWaitCase { "EntryNewPersonAndCostCentre", true, false, false },
        TWaitCase { "EntryNewCostCentre", false, false, false },
        TWaitCase { "ExpenseNewPersonAndCostCentre", true, true, false },
        TWaitCase { "EntryRecordsDeleted", true, false, true },
        TWaitCase { "ExpenseCostCentreDeleted", false, true, true },
        TWaitCase { "EntryNewCategory", false, false, false, true },
        TWaitCase { "EntryCategoryDeleted", false, false, true, true }),
    [](const testing::TestParamInfo<TWaitCase>& info) { return std::string(info.param.Name); });

// A change that waits for its record is older than any change of the same
// entry that comes (or is made) after it: applied once its record came, it
// would put itself back over the later one, here only.
enum class TLater { LocalChange, ReceivedDelete, ReceivedChangeOfADeletedCostCentre };

struct TSupersedeCase {
    const char* Name;
    TLater Later;
    const char* Ends; // the entry's text at the end, <none> for no entry
};

void PrintTo(const TSupersedeCase& c, std::ostream* os) { *os << c.Name; }

class ReceiveWaitingSupersededTest : public TKillFixture<::testing::TestWithParam<TSupersedeCase>> { };

TEST_P(ReceiveWaitingSupersededTest, ALaterChangeOfTheEntryReplacesTheOneWaiting)
{
    const TSupersedeCase& c = GetParam();
    TReceivingInstallation inst(demo.DM(), demo.Stores(), fake);
    const QString pers = inst.PersSID();
    const QString cost = QStringLiteral("KNEW0000000000000000001");
    const QString other = QStringLiteral("KNEW0000000000000000002");
    const auto entry = [&](const QString& costSID, const QString& text) {
        return SyncCmd::DoJournal({ .PersSID = pers,
            .CostSID = costSID,
            .ActDate = kDay,
            .StartTime = kStart,
            .EndTime = kStart + 10000,
            .Text = text });
    };
    inst.Receive(inst.Document(Doc("D2waits"), false, entry(cost, QStringLiteral("waits")), 2));
    ASSERT_EQ(inst.EntryText(), QStringLiteral("<none>"));
    switch (c.Later) {
    case TLater::LocalChange:
        ASSERT_TRUE(inst.MakeLocalEntry(QStringLiteral("mine"), demo.Stores()));
        break;
    case TLater::ReceivedDelete:
        inst.Receive(inst.Document(Doc("D3delete"), false,
            SyncCmd::DoJournalDelete({ .PersSID = pers, .ActDate = kDay, .StartTime = kStart }), 3));
        break;
    case TLater::ReceivedChangeOfADeletedCostCentre:
        inst.Receive(inst.Document(Doc("D3later"), false, entry(other, QStringLiteral("later")), 3));
        inst.Receive(inst.Document(
            Doc("D4gone"), false, SyncCmd::DoCost(other, QStringLiteral("Gone"), {}, {}, {}, 0, 0, 78, true), 4));
        break;
    }
    // The record the first change waited for, committed before it.
    inst.Receive(inst.Document(
        Doc("D1cost"), false, SyncCmd::DoCost(cost, QStringLiteral("New"), {}, {}, {}, 0, 0, 77, false), 1));
    EXPECT_EQ(inst.EntryText().toStdString(), c.Ends);
    EXPECT_EQ(inst.Text("SELECT COALESCE(MAX(CtrlVal), '') FROM Control WHERE CtrlName = 'Synch.Waiting'"), QString());
}

INSTANTIATE_TEST_SUITE_P(Backlog, ReceiveWaitingSupersededTest,
    ::testing::Values(TSupersedeCase { "LocalChange", TLater::LocalChange, "mine" },
        TSupersedeCase { "ReceivedDelete", TLater::ReceivedDelete, "<none>" },
        TSupersedeCase { "ReceivedChangeOfADeletedCostCentre", TLater::ReceivedChangeOfADeletedCostCentre, "<none>" }),
    [](const testing::TestParamInfo<TSupersedeCase>& info) { return std::string(info.param.Name); });

// The outbox hands its rows on only as the engine's queue has room; a local
// change still in the table is made all the same, and a received change of
// its record is older than it.
class ReceiveBehindTheQueueTest : public TKillFixture<::testing::Test> { };

TEST_F(ReceiveBehindTheQueueTest, ALocalChangeStillInTheOutboxHoldsBackAReceivedOne)
{
    TReceivingInstallation inst(demo.DM(), demo.Stores(), fake);
    ASSERT_NE(inst.Engine, nullptr);
    TJournalStore& journal = demo.Stores().Journal();
    const int cost = demo.DM()
                         .Db()
                         .scalar(QStringLiteral("SELECT MIN(CostId) FROM Cost WHERE COALESCE(SyncID, '') <> ''"))
                         ->toInt();
    // Enough changes of other entries to fill the queue: the engine never
    // signs in, so none of them leaves it.
    const int filler = 600;
    for (int n = 0; n < filler; ++n)
        ASSERT_TRUE(journal.InsertInJournal(1, cost, kDay + 1 + n / 40, (n % 40) * 5000, (n % 40) * 5000 + 2500,
            QStringLiteral("fill"), kMail, -1, uaCloudSynch));
    ASSERT_TRUE(inst.MakeLocalEntry(QStringLiteral("mine"), demo.Stores()));
    ASSERT_TRUE(WaitFor([&] { return inst.Engine->PendingQueueCmd() > 0; }));
    ASSERT_LT(inst.Engine->PendingQueueCmd(), filler + 1) << "the queue took every row; the case is not shown";
    inst.Receive(inst.Entry(Doc("D2theirs"), false, QStringLiteral("theirs"), 2));
    EXPECT_EQ(inst.EntryText().toStdString(), "mine");
}

INSTANTIATE_TEST_SUITE_P(Kills, ReceiveHeldRestartTest,
    ::testing::Values(TRestartCase { "NeverStoppedEchoEarlier", false, false, false },
        TRestartCase { "NeverStoppedEchoLater", false, false, true },
        TRestartCase { "OutboxKeptEchoEarlier", true, false, false },
        TRestartCase { "OutboxKeptEchoLater", true, false, true },
        TRestartCase { "OutboxFlushedEchoEarlier", true, true, false },
        TRestartCase { "OutboxFlushedEchoLater", true, true, true }),
    [](const testing::TestParamInfo<TRestartCase>& info) { return std::string(info.param.Name); });

class ReceiveDuringImportTest : public TKillFixture<::testing::TestWithParam<bool>> { };

// The import holds one transaction for its lines; a change received meanwhile
// is applied, with its watermark, after the import has ended, whether the
// user let it commit or cancelled it.
TEST_P(ReceiveDuringImportTest, AChangeReceivedWhileAnImportRunsOutlivesItsEnd)
{
    const bool cancelled = GetParam();
    TReceivingInstallation inst(demo.DM(), demo.Stores(), fake);
    ASSERT_NE(inst.Engine, nullptr);
    TDataStores& s = demo.Stores();
    {
        TImportStore store(s.Context(), s.Journal(), s.Master(), s.CostTree(), QStringLiteral("importer"));
        const int cost = demo.DM().Db().scalar(QStringLiteral("SELECT MIN(CostId) FROM Cost"))->toInt();
        store.InsertJournal(1, cost, kDay + 3, 80000, 90000, QStringLiteral("imported"), -1);
        store.Flush();
        ASSERT_TRUE(demo.DM().Db().inTransaction());
        inst.Receive(inst.Entry(Doc("D5theirs"), false, QStringLiteral("theirs"), 5));
        if (cancelled)
            store.Rollback();
        else
            store.Commit();
    }
    ASSERT_TRUE(WaitFor([&] { return inst.EntryText() == QStringLiteral("theirs"); }))
        << inst.EntryText().toStdString();
    EXPECT_EQ(inst.Engine->WaitingDocuments(), 0);
    EXPECT_EQ(inst.Text("SELECT count(*) FROM Journal WHERE Text = 'imported'"),
        cancelled ? QStringLiteral("0") : QStringLiteral("1"));
    // The watermark that passed the change is stored with it.
    EXPECT_EQ(inst.Text("SELECT CtrlVal FROM Control WHERE CtrlName = 'Synch.LastJournalIds'"), Doc("D5theirs"));
    EXPECT_EQ(LastJournalIdFromText(inst.Text("SELECT CtrlVal FROM Control WHERE CtrlName = 'Synch.LastJournalId'")),
        inst.Engine->LastUTCSynch());
}

INSTANTIATE_TEST_SUITE_P(
    CommitOrCancel, ReceiveDuringImportTest, ::testing::Bool(), [](const testing::TestParamInfo<bool>& info) {
        return info.param ? std::string("Cancelled") : std::string("Committed");
    });

} // namespace
