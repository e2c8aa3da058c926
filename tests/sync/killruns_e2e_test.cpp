// The kill runs: a sending installation, run as a child process
// (killruns_child.cpp), is killed with SIGKILL again and again at a random
// moment of an import with synchronisation on, of the drain of its outbox
// after the restart, or of a clean close with unsent rows, each run on the
// database the last one left; a receiving installation here listens
// throughout. At the end the sender starts once more and everything
// settles: every line whose import commit returned is on the receiver
// exactly once, no Sync table holds a row, and no change stands in the
// cloud under two document ids.
//
// HL_KILLRUNS: the number of runs (a few in the ordinary suite; scripts/killruns
// runs a hundred); HL_KILLRUNS_SEED: the seed of the plans to repeat (where a
// kill lands depends on timing too);
// HL_KILLRUNS_LINES: the most lines of an import.
#include "killruns.h"
#include "killruns_fixture.h"

#include "cloud/firestoredatabase.h"
#include "cloud/firestoredocument.h"
#include "cloud/firestorequery.h"
#include "crypto/symcrypto.h"
#include "sync/syncdoc.h"

#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QSet>

#include <algorithm>
#include <iostream>

using namespace hl;
using namespace hl::test;

namespace {

constexpr int kDefaultRuns = 6;
constexpr int kDefaultMostLines = 600;
constexpr int kFewestLines = 200;
// Ceilings, not deadlines: a run ends with its own kill long before.
constexpr int kRunWaitMs = 600000;
constexpr int kSettleWaitMs = 1800000;

int EnvInt(const char* name, int fallback)
{
    bool ok = false;
    const int v = qEnvironmentVariable(name).toInt(&ok);
    return ok ? v : fallback;
}

// "name=value" lines of a file; a later value wins.
QHash<QString, QString> ReadReport(const QString& path)
{
    QHash<QString, QString> values;
    QFile f(path);
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n'))
            if (const qsizetype eq = line.indexOf('='); eq > 0)
                values.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    return values;
}

// Whole lines of a file (a kill can leave no partial one, but a partial one
// would not count).
QStringList ReadLines(const QString& path)
{
    QStringList lines;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return lines;
    const QByteArray all = f.readAll();
    for (const QByteArray& line : all.left(all.lastIndexOf('\n') + 1).split('\n'))
        if (!line.isEmpty())
            lines << QString::fromUtf8(line);
    return lines;
}

// One run as the figures list it.
std::string RunLine(const TKillPlan& plan, const QHash<QString, QString>& report)
{
    const auto value = [&report](const char* name) { return report.value(QLatin1String(name), QStringLiteral("?")); };
    QString line = QStringLiteral("run %1: %2, killed %3")
                       .arg(plan.Cycle)
                       .arg(QLatin1String(PhaseName(plan.Phase)),
                           QLatin1String(StageName(report.value(QStringLiteral("stage")).toInt())));
    if (plan.Phase != TKillPhase::Drain)
        line += QStringLiteral(", %1 of %2 lines handed to the store").arg(value("handed")).arg(plan.Lines);
    if (plan.Phase == TKillPhase::Import)
        line += QStringLiteral(" (the kill armed at line %1)").arg(plan.KillAt);
    if (plan.Phase == TKillPhase::Drain)
        line += QStringLiteral(", %1 of %2 rows waiting (the kill armed at %3 per thousand or after %4 ms)")
                    .arg(value("rows"), value("rows0"))
                    .arg(plan.KillAt)
                    .arg(plan.SendMs);
    if (plan.Phase == TKillPhase::Close)
        line += QStringLiteral(", %1 rows at the close, %2 us after it began (it took %3 us)")
                    .arg(value("rows0"))
                    .arg(plan.DelayUs)
                    .arg(value("closeus"));
    return line.toStdString();
}

// What the runs did, and what the end found.
struct TFigures {
    int Runs = 0;
    int Kills[3] {};
    // Import: kills inside the import, and while it sent afterwards. Close:
    // kills inside the close, and after it. Drain: kills with rows waiting.
    int Inside[3] {};
    int ByHarness = 0;
    qint64 LinesHanded = 0;
    qint64 LinesCommitted = 0;
    qint64 LinesLost = 0;
    qint64 LinesTwice = 0;
    qint64 DoubledChanges = 0;
    qint64 Documents = 0;
    qint64 SenderRowsLeft = -1;
    qint64 ReceiverRowsLeft = -1;
    qint64 Seconds = 0;

    void Print(quint32 seed) const
    {
        std::cout << "kill runs: seed " << seed << "\n"
                  << "kill runs: runs " << Runs << "; kills in an import " << Kills[0] << " (" << Inside[0]
                  << " inside it, " << Kills[0] - Inside[0] << " while sending after it), in a drain " << Kills[1]
                  << " (" << Inside[1] << " with rows waiting), in a close " << Kills[2] << " (" << Inside[2]
                  << " inside it, " << Kills[2] - Inside[2] << " after it); by the harness " << ByHarness << "\n"
                  << "kill runs: lines imported " << LinesHanded << ", committed " << LinesCommitted << ", lost "
                  << LinesLost << ", on the receiver twice " << LinesTwice << "\n"
                  << "kill runs: sync documents " << Documents << ", changes with two document ids " << DoubledChanges
                  << "\n"
                  << "kill runs: Sync rows left: sender " << SenderRowsLeft << ", receiver " << ReceiverRowsLeft << "\n"
                  << "kill runs: time " << Seconds << " s" << std::endl;
    }
};

class KillRunsEmulatorTest : public TKilledChildTest {
protected:
    KillRunsEmulatorTest()
        : TKilledChildTest({ "A", "B" })
    {
    }
    QString Sender() const { return Folder("A"); }
    QString Receiver() const { return Folder("B"); }

    // One run of the sender, to its kill; false when it ended otherwise.
    bool RunSender(const TKillPlan& plan, QHash<QString, QString>& report)
    {
        QFile::remove(KillRunReportFile(Sender()));
        child.setStandardOutputFile(dir.filePath(QStringLiteral("child.log")));
        StartChild("KilledSenderChild.WorksUntilKilled", Sender(), { { kKillRunPlan, plan.ToText() } });
        if (!child.waitForStarted(60000))
            return false;
        // The receiver takes what comes meanwhile.
        if (!WaitFor([this] { return child.state() == QProcess::NotRunning; }, kRunWaitMs)) {
            ++figures.ByHarness;
            KillChild();
        }
        report = ReadReport(KillRunReportFile(Sender()));
        return child.exitStatus() == QProcess::CrashExit && child.exitCode() == SIGKILL;
    }

    // The plans of the runs: each three runs the three phases in a random
    // order, so that a few runs still meet each.
    std::vector<TKillPlan> Plans(int runs, int mostLines)
    {
        std::vector<TKillPlan> plans;
        TKillPhase order[3] = { TKillPhase::Import, TKillPhase::Drain, TKillPhase::Close };
        for (int n = 0; n < runs; ++n) {
            if (n % 3 == 0)
                for (int i = 2; i > 0; --i)
                    std::swap(order[i], order[random.bounded(i + 1)]);
            TKillPlan p;
            p.Phase = order[n % 3];
            p.Cycle = n;
            p.Lines = kFewestLines + static_cast<int>(random.bounded(qMax(1, mostLines - kFewestLines + 1)));
            p.Block = 20 + static_cast<int>(random.bounded(280));
            p.KillAt = p.Phase == TKillPhase::Drain ? static_cast<int>(random.bounded(1000))
                                                    : static_cast<int>(random.bounded(p.Lines));
            p.DelayUs = static_cast<int>(random.bounded(3000));
            p.SendMs = static_cast<int>(random.bounded(p.Phase == TKillPhase::Drain ? 5000 : 300));
            plans.push_back(p);
        }
        return plans;
    }

    // The account's sync documents, their texts decrypted.
    struct TCloudDocuments {
        // The ids of the documents of each change: a change under more than
        // one id was written twice.
        QHash<QString, QStringList> ByChange;
        // The texts of the journal entries written.
        QSet<QString> Lines;
    };
    TCloudDocuments CloudDocuments()
    {
        TCloudDocuments cloud;
        TFirestoreDatabase db(TFirestoreEmulator::Shared().ProjectID(), nullptr, QStringLiteral("(default)"),
            TFirestoreEmulator::Shared().BaseURL());
        const IFirestoreDocumentsPtr docs
            = db.RunQuerySynchronous({ QStringLiteral("licenses"), LicPathElement(kAccount) },
                TStructuredQuery::CreateForCollection(QStringLiteral("syncs")));
        TSymmetricCrypto crypto;
        crypto.SetKeyAndIV(key);
        for (int i = 0; docs && i < docs->Count(); ++i) {
            TSyncDoc doc;
            doc.SetCrypto(&crypto);
            doc.LoadObjectFromDocument(*docs->Document(i));
            QStringList change { QString::number(static_cast<int>(doc.SynchOp)), doc.Created, doc.Instance, doc.PersSID,
                doc.CostSID, doc.CatSID, QString::number(doc.PF, 'g', 17) };
            for (const auto v : doc.PI)
                change << QString::number(v);
            for (const QString& t : doc.GetPS())
                change << t;
            cloud.ByChange[change.join(QLatin1Char('|'))] << doc.SynclID();
            if (doc.SynchOp == soInsertJournal)
                cloud.Lines.insert(doc.GetPS()[0]);
        }
        return cloud;
    }

    QRandomGenerator random;
    TFigures figures;
};

} // namespace

TEST_F(KillRunsEmulatorTest, NothingCommittedIsLostAndNoChangeIsWrittenTwice)
{
    const int runs = EnvInt("HL_KILLRUNS", kDefaultRuns);
    const int mostLines = EnvInt("HL_KILLRUNS_LINES", kDefaultMostLines);
    const quint32 seed = static_cast<quint32>(
        EnvInt("HL_KILLRUNS_SEED", static_cast<int>(QRandomGenerator::global()->bounded(1u << 30))));
    std::cout << "kill runs: seed " << seed << " (HL_KILLRUNS_SEED repeats the runs)" << std::endl;
    RecordProperty("seed", static_cast<int>(seed));
    random.seed(seed);
    QElapsedTimer took;
    took.start();

    TInstallation b(Receiver(), key, KillClock());
    ASSERT_TRUE(b.Start());
    // A close waits for the commit in flight (up to seconds against the
    // emulator): its kill comes within twice the time the last one that ended
    // took, so that about half of them meet it.
    qint64 closeUs = 500000;
    for (const TKillPlan& planned : Plans(runs, mostLines)) {
        TKillPlan plan = planned;
        if (plan.Phase == TKillPhase::Close)
            plan.DelayUs = static_cast<int>(random.bounded(static_cast<quint32>(2 * closeUs)));
        QHash<QString, QString> report;
        const bool killed = RunSender(plan, report);
        ASSERT_TRUE(killed) << "run " << plan.Cycle << " (" << PhaseName(plan.Phase)
                            << ") did not end with its kill; its output is in "
                            << dir.filePath(QStringLiteral("child.log")).toStdString();
        ASSERT_FALSE(report.contains(QStringLiteral("error"))) << report.value(QStringLiteral("error")).toStdString();
        ++figures.Runs;
        const int phase = static_cast<int>(plan.Phase);
        ++figures.Kills[phase];
        const int stage = report.value(QStringLiteral("stage")).toInt();
        figures.LinesHanded += report.value(QStringLiteral("handed")).toInt();
        if (plan.Phase == TKillPhase::Import && stage == static_cast<int>(TKillStage::Importing))
            ++figures.Inside[phase];
        if (plan.Phase == TKillPhase::Drain && report.value(QStringLiteral("rows")).toInt() != 0)
            ++figures.Inside[phase];
        if (plan.Phase == TKillPhase::Close && stage == static_cast<int>(TKillStage::Closing))
            ++figures.Inside[phase];
        // A kill that always came before the end would never meet a close that is done.
        if (report.contains(QStringLiteral("closeus")))
            closeUs = qMax<qint64>(1000, report.value(QStringLiteral("closeus")).toLongLong());
        else if (plan.Phase == TKillPhase::Close)
            closeUs = qMin<qint64>(2 * closeUs, 10000000);
        std::cout << RunLine(plan, report) << std::endl;
    }

    // The sender once more, until everything has gone and come.
    const QStringList committed = ReadLines(KillRunCommittedFile(Sender()));
    figures.LinesCommitted = committed.size();
    TInstallation a(Sender(), key, KillClock());
    ASSERT_TRUE(a.Start());
    const auto lines = [](TInstallation& i) {
        QHash<QString, int> count;
        TStatement st(
            i.DM->Db(), QStringLiteral("SELECT Text, count(*) FROM Journal WHERE Text LIKE 'k%' GROUP BY Text"));
        while (st.step())
            count.insert(st.text(0), st.integer(1));
        return count;
    };
    // Once the sender's outbox is empty, the cloud holds all it will ever
    // hold; the receiver then gets all of it, and a line not there was lost.
    const bool sent = WaitFor([&] { return a.Settled() && b.Settled(); }, kSettleWaitMs);
    const TCloudDocuments cloud = CloudDocuments();
    QHash<QString, int> received;
    const bool settled = sent
        && WaitFor(
            [&] {
                received = lines(b);
                return b.Settled() && std::all_of(cloud.Lines.begin(), cloud.Lines.end(), [&](const QString& t) {
                    return received.contains(t);
                });
            },
            kSettleWaitMs);
    received = lines(b);
    const QHash<QString, int> kept = lines(a);
    QStringList lost, twice, lostHere;
    for (const QString& text : committed) {
        const int n = received.value(text);
        if (n == 0)
            lost << text;
        else if (n > 1)
            twice << text;
        if (!kept.contains(text))
            lostHere << text;
    }
    figures.LinesLost = lost.size();
    figures.LinesTwice = twice.size();
    figures.SenderRowsLeft = a.Text(QStringLiteral("SELECT count(*) FROM Sync")).toLongLong();
    figures.ReceiverRowsLeft = b.Text(QStringLiteral("SELECT count(*) FROM Sync")).toLongLong();
    QStringList doubled;
    for (auto it = cloud.ByChange.cbegin(); it != cloud.ByChange.cend(); ++it) {
        figures.Documents += it.value().size();
        if (it.value().size() > 1)
            doubled << it.value().join(QLatin1Char(' ')) + QStringLiteral(": ") + it.key();
    }
    figures.DoubledChanges = doubled.size();
    figures.Seconds = took.elapsed() / 1000;
    figures.Print(seed);

    EXPECT_TRUE(settled) << a.State("sender") << b.State("receiver");
    EXPECT_GT(figures.LinesCommitted, 0);
    EXPECT_TRUE(lostHere.isEmpty()) << "not on the sender: "
                                    << lostHere.mid(0, 20).join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(lost.isEmpty()) << "not on the receiver: " << lost.mid(0, 20).join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(twice.isEmpty()) << twice.mid(0, 20).join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(doubled.isEmpty()) << doubled.mid(0, 20).join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(figures.SenderRowsLeft, 0);
    EXPECT_EQ(figures.ReceiverRowsLeft, 0);
}
