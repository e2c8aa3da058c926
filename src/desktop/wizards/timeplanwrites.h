#pragma once
// The writes of the working-hours planning dialog: the normal week, a
// person's workload and the seasonal days of a period, each as one batch of
// the target-time store, so a failure keeps nothing and the views refresh
// once.

#include "core/targettime.h"

#include <QList>
#include <QPair>
#include <QString>

namespace hl {

class TDataStores;

enum class TPartChoice { Full, None, Part };
enum class TSeasonChoice { Normal, None, Week };

// The workload of the seasonal page: every workload, or a person (-1: the
// full workload).
inline constexpr int kAllWorkloads = -2;

// The target of a day without working hours: one ten-thousandth of an hour,
// shown as 0:00; a zero would delete the seasonal day and bring back the
// normal week.
inline constexpr int kNoWorkingHoursDay = 1;

class TTimePlanWriter {
public:
    explicit TTimePlanWriter(TDataStores& stores);

    // Persons in ascending id: id and "first last".
    QList<QPair<int, QString>> Persons() const;
    // Persons with an own plan, ascending id.
    QList<QPair<int, QString>> PersonsWithPlan() const;

    bool WriteNorm(const TWeekPlan& days);
    bool WritePart(int persId, TPartChoice choice, const TWeekPlan& days);
    // Days from..to (both included); planPersons are the persons "all
    // workloads" stands for besides the full workload.
    bool WriteSeason(
        int from, int to, int workload, TSeasonChoice choice, const TWeekPlan& days, const QList<int>& planPersons);

private:
    QString Origin() const;

    TDataStores& fStores;
};

} // namespace hl
