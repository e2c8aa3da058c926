// Two installations of one account change the same persons and days at the
// same time (seeded random journal entries, expenses, persons, categories and
// cost centres) through the Firestore emulator; afterwards both hold the same
// rows, compared by SID, nothing waits in either outbox, and every entry that
// a received change replaced is in the audit trail of the installation that
// lost it. A second test stops an installation at an arbitrary point of a
// large receive (its database as a kill would leave it) and restarts it from
// its stored watermark.
#include "convergence.h"
#include "installation.h"
#include "synctest.h"

#include "core/datastores.h"
#include "core/db.h"
#include "crypto/symcrypto.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <sqlite3.h>

using namespace hl;
using namespace hl::test;

namespace {

constexpr int kConvergeWaitMs = 180000;

// Copies the database right after the commit in which the given number of
// journal rows have been inserted.
struct TMidReceiveCopy {
    TDatabase* Db;
    QString File;
    int After;
    int Inserted = 0;
    bool Asked = false;
    bool Taken = false;

    static void OnRowChange(void* self, int op, const char*, const char* table, sqlite3_int64)
    {
        auto* c = static_cast<TMidReceiveCopy*>(self);
        if (op != SQLITE_INSERT || qstrcmp(table, "Journal") != 0 || c->Asked || ++c->Inserted < c->After)
            return;
        // Only noted here: the hook runs inside the statement.
        c->Asked = true;
        c->Db->AfterCommit([c] {
            c->Db->exec(QStringLiteral("VACUUM INTO ?"), { c->File });
            c->Taken = true;
        });
    }
};

class ConvergenceEmulatorTest : public TTwoInstallationsTest<::testing::TestWithParam<bool>> {
protected:
    bool WithKey() const override { return GetParam(); }

    static int Count(TInstallation& i, const QString& sql) { return i.Text(sql).toInt(); }
    // Both settled with equal rows, waited for; the rows of the last look.
    static bool Converged(TInstallation& a, TInstallation& b, QStringList& lastA, QStringList& lastB)
    {
        return WaitFor(
            [&] {
                if (!a.Settled() || !b.Settled())
                    return false;
                lastA = Snapshot(a.DM->Db());
                lastB = Snapshot(b.DM->Db());
                return lastA == lastB;
            },
            kConvergeWaitMs);
    }
    static int Count(TInstallation& i, const char* sql) { return Count(i, QString::fromUtf8(sql)); }
};

TEST_P(ConvergenceEmulatorTest, ConcurrentChangesOfTheSameRecordsEndEqualOnBothInstallations)
{
    TInstallation a(Folder("A"), key, clock);
    TInstallation b(Folder("B"), key, clock);
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    TOwnRecords own;
    TRandomEditor editA(a, QStringLiteral("A"), 4711, clock.Today(), own);
    TRandomEditor editB(b, QStringLiteral("B"), 815, clock.Today(), own);
    constexpr int kChanges = 300;
    for (int n = 0; n < kChanges; ++n)
        ASSERT_EQ(StepEach({ &editA, &editB }, n), QString());
    QStringList lastA, lastB;
    const bool equal = Converged(a, b, lastA, lastB);
    ASSERT_TRUE(equal)
        << "A only:\n"
        << QStringList(
               QSet<QString>(lastA.begin(), lastA.end()).subtract(QSet<QString>(lastB.begin(), lastB.end())).values())
               .join(QLatin1Char('\n'))
               .toStdString();
    EXPECT_TRUE(Dangling(lastA).isEmpty()) << Dangling(lastA).join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(Count(a, QStringLiteral("SELECT count(*) FROM Journal")), 0);

    // What an installation wrote last for a key and no longer holds was taken
    // by a received change, and stands whole in its audit trail.
    for (auto [inst, edit] : { std::pair { &a, &editA }, std::pair { &b, &editB } }) {
        for (auto it = edit->LastWritten.cbegin(); it != edit->LastWritten.cend(); ++it) {
            const QString text = it.value();
            if (Count(*inst, QStringLiteral("SELECT count(*) FROM Journal WHERE Text = '%1'").arg(text)) > 0)
                continue;
            EXPECT_GT(Count(*inst,
                          QStringLiteral("SELECT count(*) FROM AuditTrail WHERE Message LIKE "
                                         "'%\"%1\")%'")
                              .arg(text)),
                0)
                << text.toStdString();
        }
    }
}

TEST_P(ConvergenceEmulatorTest, AnInstallationStoppedInALargeReceiveRestartsFromItsWatermark)
{
    TInstallation a(Folder("A"), key, clock);
    ASSERT_TRUE(a.Start());
    const QString snapshotFolder = Folder("B2");
    QDir().mkpath(snapshotFolder);
    constexpr int kEntries = 100;
    {
        TInstallation b(Folder("B"), key, clock);
        // Small commits, so that the receive has a middle whatever the
        // listener hands over at once.
        b.Timing.MaxReceivedPerCommit = kEntries / 10;
        ASSERT_TRUE(b.Start());
        TMasterData& md = a.Stores->Master();
        const int pers = md.PersIdTab().at(1);
        const int cost = md.CostSID().firstKey();
        // The database as a kill would leave it: right after the receive
        // commit that passes a third of the entries.
        TMidReceiveCopy copy { &b.DM->Db(), snapshotFolder + QStringLiteral("/Horalog.sdb"), kEntries / 3 };
        sqlite3_update_hook(b.DM->Db().handle(), &TMidReceiveCopy::OnRowChange, &copy);
        for (int n = 0; n < kEntries; ++n)
            ASSERT_TRUE(a.Stores->Journal().InsertInJournal(pers, cost, clock.Today() - n / 10, 60000 + 1000 * (n % 10),
                60500 + 1000 * (n % 10), QStringLiteral("bulk %1").arg(n), kEditor, -1, uaCloudSynch));
        const bool taken = WaitFor([&] { return copy.Taken; }, kConvergeWaitMs);
        sqlite3_update_hook(b.DM->Db().handle(), nullptr, nullptr);
        ASSERT_TRUE(taken);
    }
    TDatabase killed;
    killed.open(snapshotFolder + QStringLiteral("/Horalog.sdb"), TDatabase::OpenMode::ReadOnly);
    const int before = killed.scalar(QStringLiteral("SELECT count(*) FROM Journal WHERE Text LIKE 'bulk %'"))->toInt();
    const auto mark
        = killed.scalar(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = 'Synch.LastJournalId'"));
    killed.close();
    ASSERT_GT(before, 0);
    ASSERT_LT(before, kEntries);
    ASSERT_TRUE(mark.has_value() && !mark->toString().isEmpty());

    TInstallation b(snapshotFolder, key, clock);
    ASSERT_TRUE(b.Start());
    const QString bulk = QStringLiteral("SELECT count(*) FROM Journal WHERE Text LIKE 'bulk %'");
    ASSERT_TRUE(WaitFor([&] { return Count(b, bulk) == kEntries; }, kConvergeWaitMs)) << Count(b, bulk);
    // Only what the watermark did not cover came again (the subscription's
    // margin may repeat a few, which the stored ids skip).
    EXPECT_LE(b.Engine->UpdatedJournals(), kEntries - before);
    EXPECT_TRUE(WaitFor([&] { return Snapshot(a.DM->Db()) == Snapshot(b.DM->Db()); }, kConvergeWaitMs));
}

// A deletes a person, a cost centre and a category while B, which has not
// heard of that yet, writes an entry for each: the entries of the person and
// the cost centre go on both installations (with their audit entries), the
// one of the category stays on both without category.
TEST_P(ConvergenceEmulatorTest, EntriesWrittenForRecordsDeletedMeanwhileEndTheSameOnBoth)
{
    TInstallation a(Folder("A"), key, clock);
    TInstallation b(Folder("B"), key, clock);
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    TMasterData& mdA = a.Stores->Master();
    TMasterData& mdB = b.Stores->Master();
    const QString pers = mdA.GenerateSID(), cost = mdA.GenerateSID(), cat = mdA.GenerateSID();
    ASSERT_TRUE(mdA.InsertOrUpdatePersonel(
        pers, "Gone", "Soon", {}, {}, {}, 0, 0.0, 1, mdA.GetFreePersId(), kEditor, uaCloudSynch));
    ASSERT_TRUE(
        mdA.InsertOrUpdateCost(cost, "Gone", 3, 0, mdA.GetFreeCostId(), 0, {}, kEditor, true, false, uaCloudSynch));
    ASSERT_TRUE(mdA.InsertOrUpdateCat(cat, "Gone", "GON", mdA.GetFreeCatId(), kEditor, uaCloudSynch));
    int persB = -1, costB = -1, catB = -1;
    ASSERT_TRUE(WaitFor([&] {
        return mdB.TryGetPersonIDbySID(pers, persB) && mdB.TryGetCostIDbySID(cost, costB)
            && mdB.TryGetCatIDbySID(cat, catB);
    }));
    int costA = -1;
    ASSERT_TRUE(mdA.TryGetCostIDbySID(cost, costA));
    ASSERT_TRUE(mdA.DeletePersonel(pers, kEditor, uaCloudSynch));
    ASSERT_TRUE(mdA.DeleteCost(costA, kEditor, uaCloudSynch));
    ASSERT_TRUE(mdA.DeleteCat(cat, kEditor, uaCloudSynch));
    // No event processed in between: B has not received the deletes.
    TJournalStore& jB = b.Stores->Journal();
    const int day = clock.Today(), demoPers = mdB.PersIdTab().at(1), demoCost = mdB.CostSID().firstKey();
    ASSERT_TRUE(jB.InsertInJournal(persB, demoCost, day, 80000, 90000, "for person", kEditor, -1, uaCloudSynch));
    ASSERT_TRUE(jB.InsertInJournal(demoPers, costB, day, 80000, 90000, "for cost", kEditor, -1, uaCloudSynch));
    ASSERT_TRUE(
        jB.InsertInJournal(demoPers, demoCost, day, 100000, 110000, "for category", kEditor, catB, uaCloudSynch));

    QStringList lastA, lastB;
    ASSERT_TRUE(Converged(a, b, lastA, lastB)) << lastA.join('\n').toStdString() << "\n--\n"
                                               << lastB.join('\n').toStdString();
    EXPECT_TRUE(Dangling(lastA).isEmpty()) << Dangling(lastA).join('\n').toStdString();
    for (TInstallation* inst : { &a, &b }) {
        EXPECT_EQ(Count(*inst, "SELECT count(*) FROM Journal WHERE Text IN ('for person', 'for cost')"), 0);
        EXPECT_EQ(Count(*inst, "SELECT count(*) FROM Journal WHERE Text = 'for category' AND CatId = -1"), 1);
    }
    EXPECT_EQ(Count(b, "SELECT count(*) FROM AuditTrail WHERE Message LIKE '%\"for person\") deleted with%'"), 1);
    EXPECT_EQ(Count(b, "SELECT count(*) FROM AuditTrail WHERE Message LIKE '%\"for cost\") deleted with%'"), 1);
}

INSTANTIATE_TEST_SUITE_P(WithAndWithoutAccountKey, ConvergenceEmulatorTest, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool>& info) {
        return info.param ? std::string("WithKey") : std::string("WithoutKey");
    });

} // namespace
