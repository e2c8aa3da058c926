#pragma once
// What the convergence runs share: the rows that must end equal on every
// installation, compared by SID, and one installation's seeded random local
// changes of journal entries, expenses, persons, categories and cost centres
// on the same persons and days as the others.

#include "installation.h"

#include "core/datastores.h"
#include "core/db.h"
#include "crypto/symcrypto.h"

#include <QCoreApplication>
#include <QHash>
#include <QRandomGenerator>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace hl::test {

inline const QString kEditor = QStringLiteral("tester");

// An empty emulator with the test user, and a new account key.
inline QString FreshAccountWithKey()
{
    if (!TFirestoreEmulator::Shared().Clear())
        return {};
    EmulatorConfiguration()->Auth()->SignUpWithEmailAndPasswordSynchronous(kUserMail, kUserPwd);
    TSymmetricCrypto keys;
    keys.GenerateAESKeyAndIV(256);
    return keys.KeyAndIV();
}

// Two installations' folders with one demo database, on an empty emulator
// with the test user; WithKey: the account's changes are encrypted.
template <typename Base = ::testing::Test> class TTwoInstallationsTest : public Base {
protected:
    void SetUp() override
    {
        HL_REQUIRE_EMULATOR(TFirestoreEmulator::Shared());
        HL_REQUIRE_EMULATOR(TAuthEmulator::Shared());
        const QString fresh = FreshAccountWithKey();
        ASSERT_FALSE(fresh.isEmpty());
        if (WithKey())
            key = fresh;
        ASSERT_TRUE(dir.isValid());
        ASSERT_TRUE(PrepareTwoFolders(Folder("A"), Folder("B"), clock));
    }
    virtual bool WithKey() const { return false; }
    QString Folder(const char* name) const { return dir.filePath(QString::fromLatin1(name)); }

    QTemporaryDir dir;
    TFixedClock clock { QDateTime(QDate(2026, 3, 18), QTime(9, 0)) };
    QString key;
};

// The rows that must be equal, by SID; local ids left out.
inline QStringList Snapshot(TDatabase& db)
{
    const char* const queries[] = {
        // Rows whose person, cost centre or category is not here show as
        // such: they never compare equal.
        "SELECT 'J', COALESCE(p.SyncID, 'orphan person ' || j.PersId), j.ActDate, j.StartTime, j.EndTime, "
        "COALESCE(c.SyncID, 'orphan cost center ' || j.CostId), "
        "CASE WHEN COALESCE(j.CatId, -1) < 0 THEN '' ELSE COALESCE(k.SyncID, 'dangling category ' || j.CatId) END, "
        "j.Text FROM Journal j LEFT JOIN Pers p ON p.PersID = j.PersId LEFT JOIN Cost c ON c.CostId = j.CostId "
        "LEFT JOIN Cat k ON k.CatId = j.CatId",
        "SELECT 'E', COALESCE(p.SyncID, 'orphan person ' || e.PersId), "
        "COALESCE(c.SyncID, 'orphan cost center ' || e.CostId), e.ActDate, e.BelegNo, e.Typ, e.Amount, e.Text "
        "FROM Expense e LEFT JOIN Pers p ON p.PersID = e.PersId LEFT JOIN Cost c ON c.CostId = e.CostId",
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

// Rows of the snapshot that name a person, cost centre or category that is
// not there.
inline QStringList Dangling(const QStringList& snapshot)
{
    QStringList rows;
    for (const QString& row : snapshot)
        if (row.contains(QStringLiteral("orphan ")) || row.contains(QStringLiteral("dangling ")))
            rows << row;
    return rows;
}

// The SIDs of the persons, categories and cost centres the test made; both
// installations rename and delete them, so that they meet on the same records.
struct TOwnRecords {
    QStringList Persons;
    QStringList Cats;
    QStringList Costs;
};

// What an editor changes besides the two shared days and the master data.
struct TEditMix {
    // A day of the installation's own, given half of its entries; none when negative.
    int OwnDay = -1;
    // A person, category or cost centre change is made only once in so many
    // times it comes up, an entry written instead the other times.
    int MasterOneIn = 1;
};

// One installation's random local changes, and what it wrote last per key.
class TRandomEditor {
public:
    TRandomEditor(TInstallation& inst, const QString& name, quint32 seed, int day, TOwnRecords& own, TEditMix mix = {})
        : fInst(inst)
        , fName(name)
        , fRandom(seed)
        , fDay(day)
        , fOwn(own)
        , fMix(mix)
    {
        TMasterData& md = inst.Stores->Master();
        // Entries go to two persons, two cost centres and the categories of the
        // demo, which nobody deletes; persons, categories and cost centres of
        // the test itself come and go.
        fPersons = { md.PersIdTab().at(1), md.PersIdTab().at(2) };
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
            return Master() ? Person(text) : WriteEntry(text);
        case 7:
            return Master() ? Category(text) : WriteEntry(text);
        case 8:
            return Master() ? CostCentre(text) : WriteEntry(text);
        default:
            return WriteEntry(text);
        }
    }

    // Texts of entries this installation wrote last for their key.
    QHash<QString, QString> LastWritten;
    // Writes the stores refused (each should have been taken).
    QStringList Failures;

private:
    int Pick(const QList<int>& list) { return list.at(fRandom.bounded(static_cast<int>(list.size()))); }
    int Pers() { return fPersons.at(fRandom.bounded(2)); }
    bool Master() { return fMix.MasterOneIn <= 1 || fRandom.bounded(fMix.MasterOneIn) == 0; }
    int Day() { return fMix.OwnDay >= 0 && fRandom.bounded(2) == 0 ? fMix.OwnDay : fDay + fRandom.bounded(2); }
    int Start() { return 70000 + 10000 * fRandom.bounded(5); }
    QString Key(int pers, int day, int start) { return QStringLiteral("%1/%2/%3").arg(pers).arg(day).arg(start); }

    // Now and then one of the test's own records that is here, so that
    // deleting it meets entries written for it (on either installation).
    int OwnOr(const QStringList& sids, int fallback, const std::function<bool(const QString&, int&)>& find)
    {
        if (sids.isEmpty() || fRandom.bounded(4) != 0)
            return fallback;
        int id = -1;
        return find(sids.at(fRandom.bounded(static_cast<int>(sids.size()))), id) ? id : fallback;
    }
    void WriteEntry(const QString& text)
    {
        TMasterData& md = fInst.Stores->Master();
        const int pers
            = OwnOr(fOwn.Persons, Pers(), [&md](const QString& s, int& id) { return md.TryGetPersonIDbySID(s, id); });
        const int day = Day(), start = Start();
        const int end = start + 5000 * (1 + fRandom.bounded(4));
        const int cost
            = OwnOr(fOwn.Costs, Pick(fCosts), [&md](const QString& s, int& id) { return md.TryGetCostIDbySID(s, id); });
        int cat = fRandom.bounded(3) == 0
            ? -1
            : OwnOr(fOwn.Cats, Pick(fCats), [&md](const QString& s, int& id) { return md.TryGetCatIDbySID(s, id); });
        // As the journal editor offers them: only categories that are here
        // now (an installation started again also knows the test's own ones
        // of that moment, which may be gone since).
        if (QString sid; cat >= 0 && !md.TryGetCatSIDbyID(cat, sid))
            cat = -1;
        if (!fInst.Stores->Journal().InsertInJournal(pers, cost, day, start, end, text, kEditor, cat, uaCloudSynch))
            Failures << text;
        LastWritten.insert(Key(pers, day, start), text);
    }
    void DeleteEntry()
    {
        const int pers = Pers(), day = Day(), start = Start();
        if (fInst.Stores->Journal().DeleteFromJournal(pers, day, start, kEditor, uaCloudSynch))
            LastWritten.remove(Key(pers, day, start));
    }
    void WriteExpense(const QString& text)
    {
        if (!fInst.Stores->Journal().InsertOrUpdateExpense(fDay, 0, Pers(), fCosts.first(), 1 + fRandom.bounded(4),
                text, 100 * (1 + fRandom.bounded(50)), 0, 0, 0.0, {}, kEditor, uaCloudSynch))
            Failures << text;
    }
    void DeleteExpense()
    {
        fInst.Stores->Journal().DeleteExpense(
            Pers(), fCosts.first(), 0, 1 + fRandom.bounded(4), fDay, kEditor, uaCloudSynch);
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
            return md.InsertOrUpdatePersonel(
                sid, text, QStringLiteral("Test"), {}, {}, {}, 0, 0.5, 1, id, kEditor, uaCloudSynch);
        };
        const auto known = [&](const QString& sid) {
            int id = -1;
            return md.TryGetPersonIDbySID(sid, id);
        };
        Own(fOwn.Persons, known, write,
            [&](const QString& sid) { return md.DeletePersonel(sid, kEditor, uaCloudSynch); });
    }
    void Category(const QString& text)
    {
        TMasterData& md = fInst.Stores->Master();
        const auto write = [&](const QString& sid) {
            int id = -1;
            if (!md.TryGetCatIDbySID(sid, id))
                id = md.GetFreeCatId();
            return md.InsertOrUpdateCat(sid, text, text.right(3), id, kEditor, uaCloudSynch);
        };
        const auto known = [&](const QString& sid) {
            int id = -1;
            return md.TryGetCatIDbySID(sid, id);
        };
        Own(fOwn.Cats, known, write, [&](const QString& sid) { return md.DeleteCat(sid, kEditor, uaCloudSynch); });
    }
    void CostCentre(const QString& text)
    {
        TMasterData& md = fInst.Stores->Master();
        const auto write = [&](const QString& sid) {
            int id = -1;
            const bool known = md.TryGetCostIDbySID(sid, id);
            if (!known)
                id = md.GetFreeCostId();
            return md.InsertOrUpdateCost(sid, text, 3, 0, id, 0, {}, kEditor, !known, known, uaCloudSynch);
        };
        const auto known = [&](const QString& sid) {
            int id = -1;
            return md.TryGetCostIDbySID(sid, id);
        };
        Own(fOwn.Costs, known, write, [&](const QString& sid) {
            int id = -1;
            return md.TryGetCostIDbySID(sid, id) && md.DeleteCost(id, kEditor, uaCloudSynch);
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
    TEditMix fMix;
};

// One change of each editor, then what has come meanwhile is received, as a
// running program does; the writes the stores refused, joined (none: empty).
inline QString StepEach(std::initializer_list<TRandomEditor*> editors, int n)
{
    QStringList failures;
    for (TRandomEditor* e : editors) {
        e->Step(n);
        failures += e->Failures;
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return failures.join(QLatin1Char(' '));
}

} // namespace hl::test
