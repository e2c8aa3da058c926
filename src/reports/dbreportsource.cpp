/*
 * Implements IReportSource over the program's database. The list queries run their own SQL through
 * TStatement. Cost paths, parents and budget shares are delegated to TCostTree. The working-time
 * queries go to TTargetTime, TMasterMaps and ITargetTimeSettings. The constructors delegate to
 * each other: the base one stores the daily target function that CalcBudgetHours sums and the
 * clock for GetJournalRange. The richer ones also set the three working-time pointers, and
 * Target() checks them, so the working-time members throw logic_error on an object built without
 * them.
 */
#include "reports/dbreportsource.h"

#include "core/costtree.h"
#include "core/datastores.h"
#include "core/db.h"
#include "core/masterdata.h"
#include "core/targettime.h"

#include <algorithm>
#include <stdexcept>

namespace hl {

// Sums the daily targets from the day of dat up to, but not including, enddat, then scales the sum
// and rounds it. Because this is a do-while loop, at least one day is counted even when enddat is
// not after dat. An empty soll counts every day as 0. Example: factor 0.5 over three days of 480
// gives 1440 × 0.5 = 720.
int CalcBudgetHours(double factor, TDateTime dat, TDateTime enddat, const TDefaultSoll& soll)
{
    std::int64_t sum = 0;
    TDateTime d = Trunc(dat);
    do {
        sum += soll ? soll(d) : 0;
        d += 1;
    } while (d < enddat);
    return static_cast<int>(Round(factor * static_cast<double>(sum)));
}

TDbReportSource::TDbReportSource(
    TDatabase& db, TCostTree& tree, TDefaultSoll defaultSoll, std::function<TDateTime()> now)
    : fDb(db)
    , fTree(tree)
    , fSoll(std::move(defaultSoll))
    , fNow(std::move(now))
{
}

TDbReportSource::TDbReportSource(
    TDatabase& db, TCostTree& tree, TTargetTime& targetTime, std::function<TDateTime()> now)
    : TDbReportSource(
        db, tree, [&targetTime](TDateTime day) { return targetTime.GetSoll(static_cast<int>(Trunc(day)), -1); },
        std::move(now))
{
}

TDbReportSource::TDbReportSource(TDatabase& db, TCostTree& tree, TMasterMaps& master, TTargetTime& targetTime,
    const ITargetTimeSettings& targetSettings, std::function<TDateTime()> now)
    : TDbReportSource(db, tree, targetTime, std::move(now))
{
    // These are set after the delegated constructor has run, which leaves them null.
    fMaster = &master;
    fTarget = &targetTime;
    fTargetSettings = &targetSettings;
}

TDbReportSource::TDbReportSource(TDataStores& stores, std::function<TDateTime()> now)
    : TDbReportSource(stores.DataMain().Db(), stores.CostTree(), stores.TargetTime(), std::move(now))
{
    fMaster = &stores.Master();
    fTarget = &stores.TargetTime();
    fTargetSettings = &stores.TargetSettings();
}

TDbReportSource::~TDbReportSource() = default;

std::vector<TRepPerson> TDbReportSource::Persons()
{
    std::vector<TRepPerson> out;
    TStatement st(
        fDb, QStringLiteral("SELECT PersID, FirstName, LastName, SaldoTime, SaldoDate FROM Pers ORDER BY PersID"));
    while (st.step()) {
        TRepPerson p { st.integer(0), st.text(1), st.text(2) };
        // A NULL balance time or balance date reads as 0.
        p.SaldoTime = st.isNull(3) ? 0 : st.int64(3);
        p.SaldoDate = st.isNull(4) ? 0 : st.integer(4);
        out.push_back(std::move(p));
    }
    return out;
}

TTargetTime& TDbReportSource::Target() const
{
    // All three pointers must be set, because the working-time members use all of them.
    if (!fTarget || !fMaster || !fTargetSettings)
        throw std::logic_error("report source without target time");
    return *fTarget;
}

QString TDbReportSource::GetPersAddr(int persId)
{
    // Called only for its check, which throws before fMaster could be used while null.
    Target();
    return fMaster->GetPersAddr(persId);
}

std::vector<int> TDbReportSource::GetSollDays(int persId, int first, int end)
{
    return Target().GetSollRange(persId, first, end);
}

std::int64_t TDbReportSource::GetIstSum(int persId, int start, int ende)
{
    return Target().GetIstSum(persId, start, ende);
}

std::int64_t TDbReportSource::GetSollSum(int persId, int start, int ende)
{
    return Target().GetSollSum(persId, start, ende);
}

bool TDbReportSource::IsWorkDay(int day, bool withWeekend)
{
    Target();
    return fTargetSettings->IsWorkDay(day, withWeekend);
}

std::vector<TRepCost> TDbReportSource::CostCentres()
{
    std::vector<TRepCost> out;
    TStatement st(fDb, QStringLiteral("SELECT CostId, CostName, GroupID, Attrib FROM Cost ORDER BY CostId"));
    while (st.step())
        out.push_back({ st.integer(0), st.text(1), st.integer(2), st.isNull(3) ? 0 : st.integer(3) });
    return out;
}

std::vector<TRepCategory> TDbReportSource::Categories()
{
    std::vector<TRepCategory> out;
    TStatement st(fDb, QStringLiteral("SELECT CatId, CatText, ShortText FROM Cat ORDER BY CatId"));
    while (st.step())
        out.push_back({ st.integer(0), st.text(1), st.text(2) });
    return out;
}

std::vector<TRepJournalRow> TDbReportSource::JournalRows(bool dated, int firstDay, int lastDay)
{
    std::vector<TRepJournalRow> out;
    const QString cols
        = QStringLiteral("SELECT ActDate, StartTime, EndTime, PersId, CostId, Time100Min, Text, CatId FROM Journal ");
    const QString order = QStringLiteral(" ORDER BY ActDate, StartTime, PersId");
    // When dated, both days are included, and the two placeholders are bound in the same order as
    // they appear in the text.
    TStatement st(fDb, dated ? cols + QStringLiteral("WHERE ActDate >= ? AND ActDate <= ?") + order : cols + order);
    if (dated) {
        st.bind(1, firstDay);
        st.bind(2, lastDay);
    }
    while (st.step())
        out.push_back(JournalRowAt(st));
    return out;
}

TRepJournalRow TDbReportSource::JournalRowAt(const TStatement& st)
{
    TRepJournalRow r;
    r.ActDate = st.integer(0);
    r.StartTime = st.integer(1);
    r.EndTime = st.integer(2);
    r.PersId = st.integer(3);
    r.CostId = st.integer(4);
    r.Time100Min = st.integer(5);
    r.Text = st.text(6);
    // A NULL category reads as -1, the same value the store writes for no category.
    r.CatId = st.isNull(7) ? -1 : st.integer(7);
    return r;
}

QString TDbReportSource::GetCostPosFullPath(int id) { return fTree.GetCostPosFullPath(id, false); }

QString TDbReportSource::GetCostPosPath(int id) { return fTree.GetCostPosPath(id, false); }

bool TDbReportSource::IfCostParent(int parent, int id) { return fTree.IfCostParent(parent, id); }

int TDbReportSource::GetFreeCatId()
{
    // COALESCE yields 0 for an empty table, so the first free id is 1; with a highest CatId of 7
    // the result is 8.
    const auto v = fDb.scalar(QStringLiteral("SELECT COALESCE(MAX(CatId), 0) FROM Cat"));
    return (v ? v->toInt() : 0) + 1;
}

bool TDbReportSource::GetJournalRange(TDateTime& s, TDateTime& e)
{
    TStatement st(fDb, QStringLiteral("SELECT min(ActDate), max(ActDate) FROM Journal"));
    if (st.step() && !st.isNull(0)) {
        // The end is one past the last day, so the range is half-open. Example: entries on days
        // 100 to 120 give s = 100 and e = 121.
        s = st.integer(0);
        e = st.integer(1) + 1;
        return true;
    }
    // With an empty journal, min is NULL; both ends are set to now, or to 0 without a clock, and
    // the result is false.
    s = e = fNow ? fNow() : 0;
    return false;
}

double TDbReportSource::GetCostGroupBudgetPensum(int id) { return fTree.GetCostGroupBudgetPensum(id); }

int TDbReportSource::CalcBudgetHours(double factor, TDateTime dat, TDateTime enddat)
{
    // The qualified name calls the free function above rather than this member.
    return hl::CalcBudgetHours(factor, dat, enddat, fSoll);
}

} // namespace hl
