// A received change with numbers that no input of the program makes (a
// member's own request, past rules of an older version) is reported and
// never applied; the same change with the program's numbers is. A change of
// an operation not known here is reported once, in its place among the
// documents received with it.
#include "synctest.h"

#include "cloud/firestoredatabase.h"
#include "crypto/symcrypto.h"
#include "sync/synccmd.h"

#include <limits>

using namespace hl;
using namespace hl::test;

namespace {

TSyncPayload Plan(double sunday)
{
    // Plan builds a week plan for P1 with fixed values for the other days and then overwrites the
    // real PF, which the cases treat as the Sunday target, so each case varies only that one
    // number.
    TSyncPayload p = SyncCmd::DoPTime(QStringLiteral("P1"), { 80000, 80000, 80000, 80000, 50000, 0, 0 }, false);
    p.PF = sunday;
    return p;
}

TSyncPayload Expense(int typ, double param3)
{
    // Only the kind Typ and the real Param3 vary. The cases read Param3 as a factor: NaN and 1e308
    // are refused, while kind 3 with -1e15 is applied. Kind 4 is refused as a kind the program
    // does not make.
    return SyncCmd::DoExpense({ .PersSID = "P1",
        .CostSID = "C1",
        .ActDate = 46100,
        .Typ = typ,
        .BelegNo = 17,
        .Text = "Hotel",
        .Amount = 12050,
        .Param1 = 1,
        .Param2 = -3,
        .Param3 = param3,
        .Param4 = "EUR" });
}

template <typename F> TSyncPayload With(TSyncPayload p, F change)
{
    // p is taken by value, so the lambda changes a copy and a shared base such as journal stays
    // intact for the next case.
    change(p);
    return p;
}

// Holds received documents back (as while an import's transaction is open)
// until told, so that they are applied together, and counts the commits.
class TGatheringReceiver : public TRecordingReceiver, public IHeldChangeStore {
public:
    // It starts true, so received documents pile up in the engine until the test clears it.
    // ReceiveMustWait reports it to the engine.
    bool Wait = true;
    int Commits = 0;
    void ReceiveInOneCommit(const TReceiveMark&, const std::function<void()>& apply) override
    {
        // Each commit is counted even when apply is empty. The first test expects a single commit
        // for all three documents that were held back together.
        ++Commits;
        if (apply)
            apply();
    }
    IHeldChangeStore* HeldChangeStore() override { return this; }
    // It hands back no held changes and ignores those stored, so nothing carries over between
    // receives in these tests.
    QList<THeldChange> LoadHeldChanges() override { return {}; }
    void StoreHeldChanges(const QList<THeldChange>&) override { }
    bool ReceiveMustWait() const override { return Wait; }
};

// An engine that is handed the documents of another installation directly.
struct TDirectEngine {
    explicit TDirectEngine(ISyncReceiver& receiver) { E.SetReceiver(&receiver); }
    void Receive(const TSyncPayload& change)
    {
        // Each document gets a fresh id: "-N" plus a running count, padded with zeros to 24
        // characters. For example, the third receive gives "-N3" followed by 21 zeros.
        const QString id = QStringLiteral("-N%1").arg(++N).leftJustified(24, QLatin1Char('0'));
        // The path names the sending user uid2 and the installation SYS-A, while the engine runs
        // as SYS-B. The document therefore counts as another installation's, and refusals name
        // uid2.
        auto cmd = TSyncCmd::FromPayload(
            change, { LicPathElement(kAccount), kDBID, QStringLiteral("uid2"), QStringLiteral("SYS-A") }, Cloud, id);
        cmd->SyncDoc().SetCrypto(TSymmetricCrypto::GetSingletonIfUsed());
        E.OnChangedDocument(cmd->SyncDoc().SaveObjectToDocument({ omSupressSaveDefVal }));
    }

    TCloudFake Fake;
    TEngineLog Log;
    // Members are built in declaration order, so Fake and Log exist before E's constructor uses
    // them.
    TCloudSynchThread E { Log.Params(kAccount, kDBID, "SYS-B"), FakeConfiguration(Fake), TestTiming() };
    TFirestoreDatabase Cloud { QStringLiteral("p"), nullptr, QStringLiteral("(default)"), QStringLiteral("http://x") };
    int N = 0;
};

} // namespace

TEST(ReceiveNumbers, AnOperationNotKnownHereIsReportedOnceAndTheRestOfItsCommitApplied)
{
    TGatheringReceiver rec;
    TDirectEngine engine(rec);
    TCloudSynchThread& e = engine.E;
    const TEngineLog& log = engine.Log;
    TSyncPayload unknown = SyncCmd::DoControl("Name", "u", "?");
    // kSyncOpCount is an operation number the engine reports as unsupported. The rest of the
    // document is a valid control change.
    unknown.SyncOp = static_cast<TSynchOp>(kSyncOpCount);
    for (const TSyncPayload& change :
        { SyncCmd::DoControl("Name", "u", "1"), unknown, SyncCmd::DoControl("Name", "u", "2") })
        engine.Receive(change);
    // While Wait is true, all three documents, the unknown one included, stay queued in the
    // engine.
    ASSERT_EQ(e.WaitingDocuments(), 3);
    rec.Wait = false;
    // Polling waits for both an empty queue and at least one commit, since either alone may come
    // first.
    ASSERT_TRUE(WaitFor([&] { return e.WaitingDocuments() == 0 && rec.Commits > 0; }));
    EXPECT_EQ(rec.Commits, 1);
    // The unknown middle document stops neither the commit nor the order: the two known changes
    // are applied in arrival order within that one commit.
    EXPECT_EQ(rec.CallTexts(), (QStringList { "UpdateControl|Name|u|1", "UpdateControl|Name|u|2" }));
    // It is reported exactly once, and with an error category distinct from the refusals in the
    // next test.
    EXPECT_EQ(log.ErrorTexts(), QStringList { QStringLiteral("Unsupported SyncOp %1 received").arg(kSyncOpCount) });
    ASSERT_EQ(log.Errors.size(), 1);
    EXPECT_EQ(log.Errors[0].first, TSyncOpCategory::OnError);
    EXPECT_EQ(e.UpdatedControl(), 2);
    // All three documents count toward the GUI and delayed updates, but only two of them toward
    // the control updates.
    EXPECT_EQ(e.UpdatedGUI() + e.UpdatedDelayed(), 3);
}

TEST(ReceiveNumbers, NumbersNoInputMakesAreReportedAndNotApplied)
{
    TRecordingReceiver rec;
    TDirectEngine engine(rec);
    const TEngineLog& log = engine.Log;
    const auto receive = [&engine](const TSyncPayload& change) { engine.Receive(change); };
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    const TSyncPayload journal = SyncCmd::DoJournal(
        { .PersSID = "P1", .CostSID = "C1", .ActDate = 46100, .StartTime = 80000, .EndTime = 90000, .Text = "Text" });
    struct TCase {
        const char* What;
        TSyncPayload Change;
    };
    // Each refused value sits just outside a limit that the applied list below accepts. Examples
    // are 240001 against 240000 for a time of day, 2958101 against 2958100 for a date, and 0
    // against 2.
    const TCase refused[] = {
        { "a Sunday target that is no number", Plan(kNaN) },
        { "an endless Sunday target", Plan(kInf) },
        { "a Sunday target beyond every int", Plan(3e9) },
        { "a Sunday target beyond a day", Plan(240001) },
        { "a Sunday target of half a unit", Plan(100.5) },
        { "a negative Sunday target", Plan(-1) },
        { "a Monday target beyond a day", With(Plan(0), [](auto& p) { p.PI[0] = 240001; }) },
        { "an expense factor that is no number", Expense(2, kNaN) },
        { "an expense factor of 1e308", Expense(2, 1e308) },
        { "an expense of a fifth kind", Expense(4, 0) },
        { "a journal entry on day 0", With(journal, [](auto& p) { p.PI[0] = 0; }) },
        { "a journal entry in the year 10000", With(journal, [](auto& p) { p.PI[0] = 2958101; }) },
        { "a journal entry ending after its day", With(journal, [](auto& p) { p.PI[2] = 240001; }) },
        { "a journal entry starting before its day", With(journal, [](auto& p) { p.PI[1] = -1; }) },
        { "a journal entry with a real", With(journal, [](auto& p) { p.PF = 1; }) },
        { "a journal entry with a fourth number", With(journal, [](auto& p) { p.PI[3] = 7; }) },
        { "a person's balance beyond 9999 hours",
            SyncCmd::DoPersonel("P2", "Eva", "M", "", "", "", 46100, 100000000, 1, 4, false) },
        { "a person of a negative id", SyncCmd::DoPersonel("P2", "Eva", "M", "", "", "", 46100, 0, 1, -4, false) },
        { "a category with a sixth number",
            With(SyncCmd::DoCategory("K1", "Reise", "R", 3, false), [](auto& p) { p.PI[5] = -1; }) },
        { "a season day beyond a day", SyncCmd::DoSTime("P1", 46100, 300000) },
        { "a setting with a number", With(SyncCmd::DoControl("N", "", "v"), [](auto& p) { p.PI[0] = 1; }) },
    };
    for (const TCase& c : refused) {
        SCOPED_TRACE(c.What);
        const int before = static_cast<int>(log.Errors.size());
        receive(c.Change);
        // Each refusal adds exactly one error, checked as a difference because the log keeps all
        // errors from the earlier cases.
        ASSERT_EQ(static_cast<int>(log.Errors.size()), before + 1);
        EXPECT_EQ(log.Errors.last().first, TSyncOpCategory::OnSyncDocReceive);
        EXPECT_TRUE(log.Errors.last().second.contains("never writes there")) << log.Errors.last().second.toStdString();
        EXPECT_TRUE(log.Errors.last().second.contains("uid2")) << log.Errors.last().second.toStdString();
        // The refused cases run before any applied one, so the receiver must not have seen a
        // single call yet.
        EXPECT_TRUE(rec.Calls.isEmpty());
    }

    // The same kinds with the program's own numbers, at their limits.
    const TSyncPayload applied[] = {
        Plan(240000),
        Plan(0),
        Expense(3, -1e15),
        SyncCmd::DoJournal({ .PersSID = "P1", .CostSID = "C1", .ActDate = 2, .EndTime = 240000, .Text = "first" }),
        SyncCmd::DoJournal(
            { .PersSID = "P1", .CostSID = "C1", .ActDate = 2958100, .StartTime = 230000, .Text = "last" }),
        // a delete's start may carry days beyond its date
        SyncCmd::DoJournalDelete({ .PersSID = "P1", .CostSID = "C1", .ActDate = 46101, .StartTime = 100 + 240000 }),
        SyncCmd::DoPersonel("P2", "Eva", "M", "", "", "", 0, -99999833, 5, 0, false),
        SyncCmd::DoSTime("P1", 46100, 240000),
        SyncCmd::DoControl("N", "", "v"),
    };
    // They run after the refusals, on the same engine and log.
    for (const TSyncPayload& change : applied)
        receive(change);
    // Each applied change must reach the receiver as one call. On a mismatch, the logged errors
    // are printed, joined with '|'.
    EXPECT_EQ(static_cast<int>(rec.Calls.size()), static_cast<int>(std::size(applied)))
        << log.ErrorTexts().join('|').toStdString();
    // The applied changes add no errors, so the total stays at one per refused case.
    EXPECT_EQ(static_cast<int>(log.Errors.size()), static_cast<int>(std::size(refused)));
}
