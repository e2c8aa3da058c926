#pragma once
// Target working time: what a person should work on a day by the weekly plans
// (PTime), the seasonal values (STime) and the holiday calendar; the sums of
// actual and target time; workloads; and the writes of plans and seasonal
// values.

#include "core/md_common.h"

#include <QList>
#include <QString>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

namespace hl {

class ISidLookup;
class TTransaction;

// What the target time needs of the program settings and the holiday calendar.
class ITargetTimeSettings {
public:
    virtual ~ITargetTimeSettings() = default;
    // No target time on holidays.
    virtual bool InhibtFDPlan() const = 0;
    // Seasonal values are in use.
    virtual bool SollSPlaner() const = 0;
    // Decimal hours instead of hours:minutes in texts.
    virtual bool UseIndustrieMinutes() const = 0;
    // The holiday calendar's work-day test for a day number.
    virtual bool IsWorkDay(int dayNo, bool withWeekend) const = 0;
};

using TWeekPlan = std::array<int, 7>; // Monday (Day0) .. Sunday (Day6), 1/10000 hour

class TTargetTime {
public:
    TTargetTime(TMasterDataContext& context, ISidLookup& sids, const ITargetTimeSettings& settings);

    // The plan of a person (-1: the default plan), when there is one.
    std::optional<TWeekPlan> GotoPTime(int persId);

    // Target of a day (day number) in 1/10000 hour.
    int GetSoll(int dayNo, int persId);
    int GetFullPens();
    int GetPersPens(int pId);
    QString CalcPartPens(int pId);
    // Actual and target time from start to before ende (day numbers).
    std::int64_t GetIstSum(int pId, int start, int ende);
    std::int64_t GetSollSum(int pId, int start, int ende);
    // The targets of the days start .. before ende, one per day, each the
    // same as GetSoll: the plan and the seasonal values are read once.
    std::vector<int> GetSollRange(int persId, int start, int ende);

    // The seasonal days of a person (-1: of the default plan) by date.
    struct TSeasonDay {
        int ActDate = 0;
        int PersId = -1;
        int Day = 0;
    };
    std::vector<TSeasonDay> SeasonDaysOf(int persId);
    // The seasonal days from .. to (both included) of one person (-1: the
    // default plan) or (nullopt) of every plan.
    std::vector<TSeasonDay> SeasonDaysIn(int from, int to, std::optional<int> onePerson);
    // The persons with a plan of their own.
    std::vector<int> PersonsWithPlan();

    // Hours that a budget workload stands for: Round(factor x the default
    // plan's targets of dat .. before enddat, at least dat).
    int CalcBudgetHours(double factor, int dat, int enddat);
    // The default plan's targets of the current calendar year.
    int CalcHoursThisYear();

    bool InsertOrUpdatePTime(
        const QString& personSID, const TWeekPlan& days, const QString& origin, TDBUpdateAction action);
    bool DeletePTime(const QString& personSID, const QString& origin, TDBUpdateAction action);
    bool InsertUpdateDeleteSTime(
        const QString& personSID, int actDate, int day, const QString& origin, TDBUpdateAction action);

    // The same writes addressed by person id (-1: the default plan). A person
    // without sync id keeps its plan and days under its own id, locally: an
    // empty sync id would address everyone's default plan.
    bool InsertOrUpdatePTimeOf(int persId, const TWeekPlan& days, const QString& origin, TDBUpdateAction action);
    bool DeletePTimeOf(int persId, const QString& origin, TDBUpdateAction action);
    bool InsertUpdateDeleteSTimeOf(int persId, int actDate, int day, const QString& origin, TDBUpdateAction action);

    // Many writes as one: a savepoint inside the caller's transaction (or a
    // transaction of its own) and the views refreshed once at its commit; the
    // changes leave only once the outermost transaction has committed,
    // without commit nothing is kept and nothing sent.
    class TBatch {
    public:
        explicit TBatch(TTargetTime& target);
        ~TBatch();
        TBatch(const TBatch&) = delete;
        TBatch& operator=(const TBatch&) = delete;
        void Commit();

    private:
        TTargetTime& fTarget;
        std::unique_ptr<TTransaction> fTransaction;
        bool fDone = false;
    };

private:
    bool WritePTime(
        int id, const QString& personSID, const TWeekPlan& days, const QString& origin, TDBUpdateAction action);
    bool RemovePTime(int id, const QString& personSID, const QString& origin, TDBUpdateAction action);
    bool WriteSTime(
        int id, const QString& personSID, int actDate, int day, const QString& origin, TDBUpdateAction action);
    void Send(TDBUpdateAction action, const TSyncPayload& cmd);
    // The person's sync id, or empty (and sending off) for a person without one.
    QString SidOfPerson(int persId, TDBUpdateAction& action);
    // The plan that applies to the person and the person id its seasonal
    // values are read under (-1 when the default plan applies).
    struct TEffectivePlan {
        std::optional<TWeekPlan> Plan;
        int SeasonPersId = -1;
    };
    TEffectivePlan EffectivePlan(int persId);
    std::int64_t SumSoll(int persId, int start, int ende);
    int PersIdOfSID(const QString& personSID);
    void RefreshAfterPlanWrite(TDBUpdateAction action);

    TMasterDataContext& fCtx;
    ISidLookup& fSids;
    const ITargetTimeSettings& fSettings;
    // Open batches and the refresh they owe.
    int fBatchDepth = 0;
    TDBUpdateAction fBatchRefresh = uaNone;
};

} // namespace hl
