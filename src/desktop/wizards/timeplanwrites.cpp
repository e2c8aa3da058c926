/*
 * Turns the planning dialog's choices into writes on the target-time store, each tagged with the
 * current user name as origin and with uaCloudSynch. The normal week is stored under person -1; a
 * person's workload becomes a week of their own, an all-zero week, or a deleted plan. A seasonal
 * write first clears the period's seasonal days for the chosen workload. Unless the choice is
 * Normal, it then writes every day for every concerned person, all inside one TBatch committed
 * only at the end.
 */
#include "desktop/wizards/timeplanwrites.h"

#include "core/datastores.h"
#include "core/encodings.h"
#include "core/pagequeries.h"

#include <QSet>

#include <optional>

namespace hl {

namespace {
    // "First Last" of the persons in id order; all of them, or those whose
    // ids are listed.
    QList<QPair<int, QString>> PersonNames(TDatabase& db, const std::optional<QSet<int>>& only = std::nullopt)
    {
        QList<QPair<int, QString>> out;
        // Keeps the order of LoadPersons; with only set, ids missing from the set are skipped.
        for (const TPersonRow& p : LoadPersons(db))
            if (!only || only->contains(p.PersID))
                out.append({ p.PersID, p.FirstName + QLatin1Char(' ') + p.LastName });
        return out;
    }
} // namespace

TTimePlanWriter::TTimePlanWriter(TDataStores& stores)
    : fStores(stores)
{
}

QList<QPair<int, QString>> TTimePlanWriter::Persons() const { return PersonNames(fStores.DataMain().Db()); }

QList<QPair<int, QString>> TTimePlanWriter::PersonsWithPlan() const
{
    QSet<int> withPlan;
    for (int id : fStores.TargetTime().PersonsWithPlan())
        withPlan.insert(id);
    return PersonNames(fStores.DataMain().Db(), withPlan);
}

QString TTimePlanWriter::Origin() const { return fStores.DataMain().CurrentUserName(); }

bool TTimePlanWriter::WriteNorm(const TWeekPlan& days)
{
    // Person -1 stands for the full workload, whose week is the normal one.
    return fStores.TargetTime().InsertOrUpdatePTimeOf(-1, days, Origin(), uaCloudSynch);
}

bool TTimePlanWriter::WritePart(int persId, TPartChoice choice, const TWeekPlan& days)
{
    TTargetTime& target = fStores.TargetTime();
    switch (choice) {
    case TPartChoice::None:
        // A value-initialised TWeekPlan is seven zeros, so the person keeps a plan with no hours.
        return target.InsertOrUpdatePTimeOf(persId, TWeekPlan {}, Origin(), uaCloudSynch);
    case TPartChoice::Part:
        return target.InsertOrUpdatePTimeOf(persId, days, Origin(), uaCloudSynch);
    case TPartChoice::Full:
        break;
    }
    // Full, and any value outside the enum, drops the person's own plan.
    return target.DeletePTimeOf(persId, Origin(), uaCloudSynch);
}

bool TTimePlanWriter::WriteSeason(
    int from, int to, int workload, TSeasonChoice choice, const TWeekPlan& days, const QList<int>& planPersons)
{
    TTargetTime& target = fStores.TargetTime();
    const QString origin = Origin();
    try {
        // Every return false below leaves before Commit, so the batch is never committed on those
        // paths.
        TTargetTime::TBatch batch(target);
        const std::vector<TTargetTime::TSeasonDay> old = target.SeasonDaysIn(
            from, to, workload == kAllWorkloads ? std::nullopt : std::optional<int>(workload < 0 ? -1 : workload));
        for (const TTargetTime::TSeasonDay& d : old)
            if (!target.InsertUpdateDeleteSTimeOf(d.PersId < 0 ? -1 : d.PersId, d.ActDate, 0, origin, uaCloudSynch))
                return false;
        // Normal stops after the clearing, which leaves the normal week in force for the period.
        if (choice != TSeasonChoice::Normal) {
            QList<int> concerned;
            if (workload == kAllWorkloads)
                concerned = QList<int> { -1 } + planPersons;
            else
                concerned = { workload < 0 ? -1 : workload };
            for (int d = from; d <= to; ++d) {
                // Qt numbers Monday 1 to Sunday 7, so dayOfWeek() - 1 indexes the Monday-first
                // week plan.
                const int planned = choice == TSeasonChoice::None
                    ? 0
                    : days[static_cast<std::size_t>(DayNoToQDate(d).dayOfWeek() - 1)];
                // A zero would delete the day, so it becomes kNoWorkingHoursDay; for example, None
                // or a Sunday planned at 0:00 stores 1.
                const int day = planned > 0 ? planned : kNoWorkingHoursDay;
                for (int pers : concerned)
                    if (!target.InsertUpdateDeleteSTimeOf(pers, d, day, origin, uaCloudSynch))
                        return false;
            }
        }
        batch.Commit();
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace hl
