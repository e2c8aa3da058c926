#include "desktop/wizards/timeplanwrites.h"

#include "core/datastores.h"
#include "core/db.h"
#include "core/encodings.h"

namespace hl {

namespace {
    QList<QPair<int, QString>> ReadPersons(TDatabase& db, const QString& sql)
    {
        QList<QPair<int, QString>> out;
        TStatement st(db, sql);
        while (st.step())
            out.append({ st.integer(2), st.text(0) + QLatin1Char(' ') + st.text(1) });
        return out;
    }
} // namespace

TTimePlanWriter::TTimePlanWriter(TDataStores& stores)
    : fStores(stores)
{
}

QList<QPair<int, QString>> TTimePlanWriter::Persons() const
{
    return ReadPersons(fStores.DataMain().Db(),
                       QStringLiteral("SELECT FirstName, LastName, PersId FROM Pers ORDER BY PersId"));
}

QList<QPair<int, QString>> TTimePlanWriter::PersonsWithPlan() const
{
    return ReadPersons(fStores.DataMain().Db(),
                       QStringLiteral("SELECT p.FirstName, p.LastName, p.PersId FROM Pers p "
                                      "WHERE EXISTS (SELECT 1 FROM PTime t WHERE t.PersId = p.PersId) "
                                      "ORDER BY p.PersId"));
}

QString TTimePlanWriter::Origin() const { return fStores.DataMain().CurrentUserName(); }

bool TTimePlanWriter::WriteNorm(const TWeekPlan& days)
{
    return fStores.TargetTime().InsertOrUpdatePTimeOf(-1, days, Origin(), uaCloudSynch);
}

bool TTimePlanWriter::WritePart(int persId, TPartChoice choice, const TWeekPlan& days)
{
    TTargetTime& target = fStores.TargetTime();
    switch (choice) {
    case TPartChoice::None:
        return target.InsertOrUpdatePTimeOf(persId, TWeekPlan{}, Origin(), uaCloudSynch);
    case TPartChoice::Part:
        return target.InsertOrUpdatePTimeOf(persId, days, Origin(), uaCloudSynch);
    case TPartChoice::Full:
        break;
    }
    return target.DeletePTimeOf(persId, Origin(), uaCloudSynch);
}

bool TTimePlanWriter::WriteSeason(int from, int to, int workload, TSeasonChoice choice, const TWeekPlan& days,
                                  const QList<int>& planPersons)
{
    TTargetTime& target = fStores.TargetTime();
    const QString origin = Origin();
    try {
        TTargetTime::TBatch batch(target);
        QList<QPair<int, int>> old; // date, person
        {
            QString sql = QStringLiteral("SELECT ActDate, PersId FROM STime WHERE (ActDate >= ?) AND (ActDate <= ?)");
            if (workload != kAllWorkloads)
                sql += QStringLiteral(" AND (PersId = ?)");
            TStatement st(fStores.DataMain().Db(), sql);
            st.bind(1, from).bind(2, to);
            if (workload != kAllWorkloads)
                st.bind(3, workload < 0 ? -1 : workload);
            while (st.step())
                old.append({ st.integer(0), st.integer(1) });
        }
        for (const auto& [date, pers] : old)
            if (!target.InsertUpdateDeleteSTimeOf(pers < 0 ? -1 : pers, date, 0, origin, uaCloudSynch))
                return false;
        if (choice != TSeasonChoice::Normal) {
            QList<int> concerned;
            if (workload == kAllWorkloads)
                concerned = QList<int>{ -1 } + planPersons;
            else
                concerned = { workload < 0 ? -1 : workload };
            for (int d = from; d <= to; ++d) {
                const int planned = choice == TSeasonChoice::None
                                        ? 0
                                        : days[static_cast<std::size_t>(DayNoToQDate(d).dayOfWeek() - 1)];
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
