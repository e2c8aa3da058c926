// Three installations of one account, with an account key, make random
// changes of the same persons, days and records (deleting records that
// entries use among them) through the Firestore emulator. One of them runs as
// a child process and is killed with SIGKILL in the middle of its changes;
// it is started again on its database and makes the rest. Afterwards all
// three hold the same rows with no entry naming a missing record, nothing
// waits in any outbox, and every entry an installation wrote last for its
// key and no longer holds stands in its audit trail.
#include "killruns_fixture.h"

#include <QFile>
#include <QSet>

using namespace hl;
using namespace hl::test;

namespace {

constexpr int kChanges = 500;
constexpr int kConvergeWaitMs = 240000;

QString StepsFile(const QString& folder) { return folder + QStringLiteral("/steps"); }

int StepsDone(const QString& folder)
{
    QFile f(StepsFile(folder));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed().toInt() : 0;
}

// The killed installation's first run, as a child process of the test below;
// it edits until it is killed. Skipped in an ordinary run.
TEST(KilledInstallationChild, EditsUntilKilled)
{
    const QString folder = KilledChildFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "runs only as the child of the kill test";
    const auto c = KilledChildInstallation();
    ASSERT_TRUE(c->Start());
    TOwnRecords own;
    TRandomEditor edit(*c, QStringLiteral("C"), 99, KillClock().Today(), own);
    for (int n = 0; n < 100 * kChanges; ++n) {
        edit.Step(n);
        QFile steps(StepsFile(folder));
        if (steps.open(QIODevice::WriteOnly | QIODevice::Truncate))
            steps.write(QByteArray::number(n + 1));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
}

class KillEmulatorTest : public TKilledChildTest {
protected:
    KillEmulatorTest()
        : TKilledChildTest({ "A", "B", "C" })
    {
    }

    static int Count(TInstallation& i, const QString& sql) { return i.Text(sql).toInt(); }
};

} // namespace

TEST_F(KillEmulatorTest, ThreeInstallationsOneKilledAndRestartedEndEqual)
{
    StartChild("KilledInstallationChild.EditsUntilKilled", Folder("C"));
    ASSERT_TRUE(child.waitForStarted(30000));
    TInstallation a(Folder("A"), key, KillClock());
    TInstallation b(Folder("B"), key, KillClock());
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    TOwnRecords own;
    TRandomEditor editA(a, QStringLiteral("A"), 4711, KillClock().Today(), own);
    TRandomEditor editB(b, QStringLiteral("B"), 815, KillClock().Today(), own);
    int killedAfter = -1;
    for (int n = 0; n < kChanges; ++n) {
        ASSERT_EQ(StepEach({ &editA, &editB }, n), QString());
        // In the middle, once the child is well under way: killed.
        if (killedAfter < 0 && n >= kChanges / 2) {
            ASSERT_TRUE(WaitFor([&] { return StepsDone(Folder("C")) >= kChanges / 4; }, kConvergeWaitMs))
                << "the child made no changes";
            ASSERT_TRUE(KillChild());
            EXPECT_EQ(child.exitStatus(), QProcess::CrashExit);
            killedAfter = StepsDone(Folder("C"));
        }
    }
    // Started again on the database the kill left, it makes the rest.
    TInstallation c(Folder("C"), key, KillClock());
    ASSERT_TRUE(c.Start());
    TRandomEditor editC(c, QStringLiteral("C2"), 1234, KillClock().Today(), own);
    for (int n = killedAfter; n < kChanges; ++n)
        ASSERT_EQ(StepEach({ &editC }, n), QString());

    QStringList lastA, lastB, lastC;
    const bool equal = WaitFor(
        [&] {
            if (!a.Settled() || !b.Settled() || !c.Settled())
                return false;
            lastA = Snapshot(a.DM->Db());
            lastB = Snapshot(b.DM->Db());
            lastC = Snapshot(c.DM->Db());
            return lastA == lastB && lastA == lastC;
        },
        kConvergeWaitMs);
    const auto only = [](const QStringList& x, const QStringList& y) {
        return QStringList(QSet<QString>(x.begin(), x.end()).subtract(QSet<QString>(y.begin(), y.end())).values())
            .join(QLatin1Char('\n'))
            .toStdString();
    };
    // What each installation's audit trail says about the rows that differ.
    const auto audits = [&](const QStringList& x, const QStringList& y) {
        std::string said;
        // A named set: the range of a for loop over subtract() of a temporary
        // would outlive the temporary.
        QSet<QString> differing(x.begin(), x.end());
        differing.subtract(QSet<QString>(y.begin(), y.end()));
        for (const QString& row : std::as_const(differing))
            for (TInstallation* inst : { &a, &b, &c }) {
                // By the row's text, and for an entry by its person's SID
                // (a refusal names the SID, not the text).
                TStatement st(inst->DM->Db(),
                    QStringLiteral(
                        "SELECT Message FROM AuditTrail WHERE Message LIKE ? OR (? <> '' AND Message LIKE ?)"));
                const QString person
                    = row.startsWith(QLatin1String("J|")) ? row.section(QLatin1Char('|'), 1, 1) : QString();
                st.bind(1, QStringLiteral("%") + row.section(QLatin1Char('|'), -1) + QStringLiteral("%"))
                    .bind(2, person)
                    .bind(3, QStringLiteral("%") + person + QStringLiteral("%"));
                while (st.step())
                    said += (inst == &a ? "A: " : inst == &b ? "B: " : "C: ") + st.text(0).toStdString() + "\n";
            }
        return said;
    };
    ASSERT_TRUE(equal) << audits(lastC, lastA) << audits(lastA, lastC) << "A only:\n"
                       << only(lastA, lastB) << "\nB only:\n"
                       << only(lastB, lastA) << "\nC only:\n"
                       << only(lastC, lastA) << "\nA not C:\n"
                       << only(lastA, lastC);
    EXPECT_TRUE(Dangling(lastA).isEmpty()) << Dangling(lastA).join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(Count(a, QStringLiteral("SELECT count(*) FROM Journal")), 0);
    for (auto [inst, edit] : { std::pair { &a, &editA }, std::pair { &b, &editB }, std::pair { &c, &editC } }) {
        for (auto it = edit->LastWritten.cbegin(); it != edit->LastWritten.cend(); ++it) {
            const QString text = it.value();
            if (Count(*inst, QStringLiteral("SELECT count(*) FROM Journal WHERE Text = '%1'").arg(text)) > 0)
                continue;
            EXPECT_GT(Count(*inst,
                          QStringLiteral("SELECT count(*) FROM AuditTrail WHERE Message LIKE '%\"%1\")%'").arg(text)),
                0)
                << text.toStdString();
        }
    }
}
