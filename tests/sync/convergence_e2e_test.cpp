// Two installations of one account change the same persons and days at the
// same time (seeded random journal entries, expenses, persons, categories and
// cost centres) through the Firestore emulator; afterwards both hold the same
// rows, compared by SID, nothing waits in either outbox, and every entry that
// a received change replaced is in the audit trail of the installation that
// lost it. A second test stops an installation at an arbitrary point of a
// large receive (its database as a kill would leave it) and restarts it from
// its stored watermark.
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

using namespace hl;
using namespace hl::test;

namespace {

const QString kMe = QStringLiteral("tester");
constexpr int kConvergeWaitMs = 180000;

// The rows that must be equal, by SID; local ids left out.
QStringList Snapshot(TDatabase& db)
{
    const char* const queries[] = {
        "SELECT 'J', p.SyncID, j.ActDate, j.StartTime, j.EndTime, c.SyncID, COALESCE(k.SyncID, ''), j.Text "
        "FROM Journal j JOIN Pers p ON p.PersID = j.PersId LEFT JOIN Cost c ON c.CostId = j.CostId "
        "LEFT JOIN Cat k ON k.CatId = j.CatId",
        "SELECT 'E', p.SyncID, c.SyncID, e.ActDate, e.BelegNo, e.Typ, e.Amount, e.Text FROM Expense e "
        "JOIN Pers p ON p.PersID = e.PersId JOIN Cost c ON c.CostId = e.CostId",
        "SELECT 'P', SyncID, FirstName, LastName, ID, Style, Address1, Address2, SaldoTime, SaldoDate FROM Pers "
        "WHERE COALESCE(SyncID, '') <> ''",
        "SELECT 'C', SyncID, CatText, ShortText FROM Cat WHERE COALESCE(SyncID, '') <> ''",
        "SELECT 'K', c.SyncID, c.CostName, c.Color, c.Attrib, c.Address, COALESCE(g.SyncID, '') FROM Cost c "
        "LEFT JOIN CostGrp g ON g.GroupID = c.GroupID WHERE COALESCE(c.SyncID, '') <> ''",
    };
    QStringList rows;
    for (const char* sql : queries) {
        TStatement st(db, QString::fromLatin1(sql));
        while (st.step()) {
            QStringList cols;
            for (int i = 0; i < st.columnCount(); ++i)
                cols << st.text(i);
            rows << cols.join(QLatin1Char('|'));
        }
    }
    rows.sort();
    return rows;
}

// The SIDs of the persons, categories and cost centres the test made; both
// installations rename and delete them, so that they meet on the same records.
struct TOwnRecords {
    QStringList Persons;
    QStringList Cats;
    QStringList Costs;
};

// One installation's random local changes, and what it wrote last per key.
class TRandomEditor {
public:
    TRandomEditor(TInstallation& inst, const QString& name, quint32 seed, int day, TOwnRecords& own)
        : fInst(inst), fName(name), fRandom(seed), fDay(day), fOwn(own)
    {
        TMasterData& md = inst.Stores->Master();
        // Entries go to two persons, two cost centres and the categories of the
        // demo, which nobody deletes; persons, categories and cost centres of
        // the test itself come and go.
        fPersons = {md.PersIdTab().at(1), md.PersIdTab().at(2)};
        fCosts = md.CostSID().keys().mid(0, 2);
        fCats = md.CatSID().keys();
    }

    void Step(int n)
    {
        const QString text = QStringLiteral("%1-%2").arg(fName).arg(n);
        switch (fRandom.bounded(10)) {
        case 0:
        case 1:
        case 2:
            return WriteEntry(text);
        case 3:
            return DeleteEntry();
        case 4:
            return WriteExpense(text);
        case 5:
            return DeleteExpense();
        case 6:
            return Person(text);
        case 7:
            return Category(text);
        case 8:
            return CostCentre(text);
        default:
            return WriteEntry(text);
        }
    }

    // Texts of entries this installation wrote last for their key.
    QHash<QString, QString> LastWritten;

private:
    int Pick(const QList<int>& list) { return list.at(fRandom.bounded(static_cast<int>(list.size()))); }
    int Pers() { return fPersons.at(fRandom.bounded(2)); }
    int Start() { return 70000 + 10000 * fRandom.bounded(5); }
    QString Key(int pers, int day, int start) { return QStringLiteral("%1/%2/%3").arg(pers).arg(day).arg(start); }

    void WriteEntry(const QString& text)
    {
        const int pers = Pers(), day = fDay + fRandom.bounded(2), start = Start();
        const int end = start + 5000 * (1 + fRandom.bounded(4));
        const int cat = fRandom.bounded(3) == 0 ? -1 : Pick(fCats);
        ASSERT_TRUE(fInst.Stores->Journal().InsertInJournal(pers, Pick(fCosts), day, start, end, text, kMe, cat,
                                                            uaCloudSynch));
        LastWritten.insert(Key(pers, day, start), text);
    }
    void DeleteEntry()
    {
        const int pers = Pers(), day = fDay + fRandom.bounded(2), start = Start();
        if (fInst.Stores->Journal().DeleteFromJournal(pers, day, start, kMe, uaCloudSynch))
            LastWritten.remove(Key(pers, day, start));
    }
    void WriteExpense(const QString& text)
    {
        ASSERT_TRUE(fInst.Stores->Journal().InsertOrUpdateExpense(fDay, 0, Pers(), fCosts.first(),
                                                                  1 + fRandom.bounded(4), text,
                                                                  100 * (1 + fRandom.bounded(50)), 0, 0, 0.0, {}, kMe,
                                                                  uaCloudSynch));
    }
    void DeleteExpense()
    {
        fInst.Stores->Journal().DeleteExpense(Pers(), fCosts.first(), 0, 1 + fRandom.bounded(4), fDay, kMe,
                                              uaCloudSynch);
    }
    // Creates, renames or deletes one of the test's own records; renamed and
    // deleted are only records this installation holds.
    template <typename Known, typename Write, typename Remove>
    void Own(QStringList& sids, Known known, Write write, Remove remove)
    {
        const int what = sids.isEmpty() ? 0 : fRandom.bounded(3);
        if (what == 0) {
            const QString sid = fInst.Stores->Master().GenerateSID();
            if (write(sid))
                sids << sid;
            return;
        }
        const QString sid = sids.at(fRandom.bounded(static_cast<int>(sids.size())));
        if (!known(sid))
            return;
        if (what == 1)
            write(sid);
        else
            remove(sid);
    }
    void Person(const QString& text)
    {
        TMasterData& md = fInst.Stores->Master();
        const auto write = [&](const QString& sid) {
            int id = -1;
            if (!md.TryGetPersonIDbySID(sid, id))
                id = md.GetFreePersId();
            return md.InsertOrUpdatePersonel(sid, text, QStringLiteral("Test"), {}, {}, {}, 0, 0.5, 1, id, kMe,
                                             uaCloudSynch);
        };
        const auto known = [&](const QString& sid) {
            int id = -1;
            return md.TryGetPersonIDbySID(sid, id);
        };
        Own(fOwn.Persons, known, write, [&](const QString& sid) { return md.DeletePersonel(sid, kMe, uaCloudSynch); });
    }
    void Category(const QString& text)
    {
        TMasterData& md = fInst.Stores->Master();
        const auto write = [&](const QString& sid) {
            int id = -1;
            if (!md.TryGetCatIDbySID(sid, id))
                id = md.GetFreeCatId();
            return md.InsertOrUpdateCat(sid, text, text.right(3), id, kMe, uaCloudSynch);
        };
        const auto known = [&](const QString& sid) {
            int id = -1;
            return md.TryGetCatIDbySID(sid, id);
        };
        Own(fOwn.Cats, known, write, [&](const QString& sid) { return md.DeleteCat(sid, kMe, uaCloudSynch); });
    }
    void CostCentre(const QString& text)
    {
        TMasterData& md = fInst.Stores->Master();
        const auto write = [&](const QString& sid) {
            int id = -1;
            const bool known = md.TryGetCostIDbySID(sid, id);
            if (!known)
                id = md.GetFreeCostId();
            return md.InsertOrUpdateCost(sid, text, 3, 0, id, 0, {}, kMe, !known, known, uaCloudSynch);
        };
        const auto known = [&](const QString& sid) {
            int id = -1;
            return md.TryGetCostIDbySID(sid, id);
        };
        Own(fOwn.Costs, known, write, [&](const QString& sid) {
            int id = -1;
            return md.TryGetCostIDbySID(sid, id) && md.DeleteCost(id, kMe, uaCloudSynch);
        });
    }

    TInstallation& fInst;
    QString fName;
    QRandomGenerator fRandom;
    int fDay;
    QList<int> fPersons;
    QList<int> fCosts;
    QList<int> fCats;
    TOwnRecords& fOwn;
};

class ConvergenceEmulatorTest : public ::testing::TestWithParam<bool> {
protected:
    void SetUp() override
    {
        HL_REQUIRE_EMULATOR(TFirestoreEmulator::Shared());
        HL_REQUIRE_EMULATOR(TAuthEmulator::Shared());
        ASSERT_TRUE(TFirestoreEmulator::Shared().Clear());
        EmulatorConfiguration()->Auth()->SignUpWithEmailAndPasswordSynchronous(kUserMail, kUserPwd);
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(PrepareTwoFolders(Folder("A"), Folder("B"), clock));
        if (GetParam()) {
            TSymmetricCrypto keys;
            keys.GenerateAESKeyAndIV(256);
            key = keys.KeyAndIV();
        }
    }
    QString Folder(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    static int Count(TInstallation& i, const QString& sql) { return i.Text(sql).toInt(); }
    static bool Settled(TInstallation& i)
    {
        return Count(i, QStringLiteral("SELECT count(*) FROM Sync")) == 0 && i.Engine->PendingQueueCmd() == 0;
    }

    QTemporaryDir dir;
    TFixedClock clock{QDateTime(QDate(2026, 3, 18), QTime(9, 0))};
    QString key;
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
    constexpr int kChanges = 100;
    for (int n = 0; n < kChanges; ++n) {
        editA.Step(n);
        editB.Step(n);
        ASSERT_FALSE(HasFatalFailure());
        // Let each receive what has come meanwhile, as a running program does.
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    QStringList lastA, lastB;
    const bool equal = WaitFor(
        [&] {
            if (!Settled(a) || !Settled(b))
                return false;
            lastA = Snapshot(a.DM->Db());
            lastB = Snapshot(b.DM->Db());
            return lastA == lastB;
        },
        kConvergeWaitMs);
    ASSERT_TRUE(equal) << "A only:\n"
                       << QStringList(QSet<QString>(lastA.begin(), lastA.end())
                                          .subtract(QSet<QString>(lastB.begin(), lastB.end()))
                                          .values())
                              .join(QLatin1Char('\n'))
                              .toStdString();
    EXPECT_GT(Count(a, QStringLiteral("SELECT count(*) FROM Journal")), 0);

    // What an installation wrote last for a key and no longer holds was taken
    // by a received change, and stands whole in its audit trail.
    for (auto [inst, edit] : {std::pair{&a, &editA}, std::pair{&b, &editB}}) {
        for (auto it = edit->LastWritten.cbegin(); it != edit->LastWritten.cend(); ++it) {
            const QString text = it.value();
            if (Count(*inst, QStringLiteral("SELECT count(*) FROM Journal WHERE Text = '%1'").arg(text)) > 0)
                continue;
            EXPECT_GT(Count(*inst, QStringLiteral("SELECT count(*) FROM AuditTrail WHERE Message LIKE "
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
        ASSERT_TRUE(b.Start());
        TMasterData& md = a.Stores->Master();
        const int pers = md.PersIdTab().at(1);
        const int cost = md.CostSID().firstKey();
        for (int n = 0; n < kEntries; ++n)
            ASSERT_TRUE(a.Stores->Journal().InsertInJournal(pers, cost, clock.Today() - n / 10, 60000 + 1000 * (n % 10),
                                                            60500 + 1000 * (n % 10), QStringLiteral("bulk %1").arg(n),
                                                            kMe, -1, uaCloudSynch));
        // The database as a kill would leave it, somewhere in the middle.
        ASSERT_TRUE(WaitFor([&] { return b.Engine->UpdatedJournals() >= kEntries / 3; }, kConvergeWaitMs));
        b.DM->Db().exec(QStringLiteral("VACUUM INTO ?"), {snapshotFolder + QStringLiteral("/Horalog.sdb")});
    }
    TDatabase killed;
    killed.open(snapshotFolder + QStringLiteral("/Horalog.sdb"), TDatabase::OpenMode::ReadOnly);
    const int before = killed.scalar(QStringLiteral("SELECT count(*) FROM Journal WHERE Text LIKE 'bulk %'"))->toInt();
    const auto mark = killed.scalar(QStringLiteral("SELECT CtrlVal FROM Control WHERE CtrlName = 'Synch.LastJournalId'"));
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

INSTANTIATE_TEST_SUITE_P(WithAndWithoutAccountKey, ConvergenceEmulatorTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("WithKey") : std::string("WithoutKey");
                         });

} // namespace
