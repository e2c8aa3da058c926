/*
 * Computes a person's target working time per day from the PTime weekly plans, the STime seasonal
 * values and the holiday setting, sums it against the actual time booked in the journal, and
 * writes plans and seasonal values. Reads fall back from a person's own plan to the default plan,
 * which is stored under person id -1, and read seasonal values under whichever of the two ids
 * applies. Each write runs in its own transaction, which also holds its audit entry and, for
 * cloud-synch actions, its outbox command, and refreshes the views after the commit. TBatch nests
 * these transactions and holds the refresh back until the outermost batch commits.
 */
#include "core/targettime.h"

#include "core/db.h"
#include "core/encodings.h"
#include "core/sidlookup.h"
#include "platform/errortext.h"

#include <QLocale>

#include <exception>
#include <numeric>
#include <utility>

namespace hl {

namespace {

    // Texts of the target time, kept together.
    const QString kPlanSetup
        = QStringLiteral("Plan time for %1 (Mo:%2, Tu:%3, We:%4, Th:%5, Fr:%6, Sa:%7, Su:%8) setup by %9");
    const QString kDefaultPlanSetup
        = QStringLiteral("Default plan time (Mo:%1, Tu:%2, We:%3, Th:%4, Fr:%5, Sa:%6, Su:%7) setup by %8");
    const QString kPlanDeleted = QStringLiteral("Plan time deleted for %1 by %2");
    const QString kDefaultPlanDeleted = QStringLiteral("Default plan time deleted by %1");
    const QString kPlanException = QStringLiteral("Exception when setup time plan: %1");
    const QString kSeasonDeleted = QStringLiteral("Seasonal planned time on %1 for %2 deleted by %3");
    const QString kSeasonSet = QStringLiteral("Seasonal planned time on %1 for %2 set to %3 by %4");
    const QString kSeasonException = QStringLiteral("Exception when delete seasonal planned time: %1");
    // The workload of an own plan when the default plan is empty: there is no
    // full time to compare with.
    const QString kUnknownPens = QStringLiteral("? %");
    // Shown when the person has no plan of its own, because the default plan then applies in full.
    const QString kFullPens = QStringLiteral("100 %");

    // The person id under which the default plan and its seasonal values are stored. An empty
    // person SID maps to it.
    constexpr int kDefaultPlan = -1;

    // The weekly total in 1/10000 hour, the basis of the workload percentages.
    int WeekSum(const TWeekPlan& plan) { return std::accumulate(plan.begin(), plan.end(), 0); }

    // Day0 is Monday.
    int WeekdayIndex(int dayNo) { return DayNoToQDate(dayNo).dayOfWeek() - 1; }

} // namespace

// Holds references only, so the context, the SID lookup and the settings must outlive this object.
TTargetTime::TTargetTime(TMasterDataContext& context, ISidLookup& sids, const ITargetTimeSettings& settings)
    : fCtx(context)
    , fSids(sids)
    , fSettings(settings)
{
}

std::optional<TWeekPlan> TTargetTime::GotoPTime(int persId)
{
    TStatement st(
        fCtx.Db, QStringLiteral("SELECT Day0, Day1, Day2, Day3, Day4, Day5, Day6 FROM PTime WHERE PersId = ?"));
    st.bind(1, persId);
    // No row means the person has no plan of its own, which is told apart from a plan of zeros.
    if (!st.step())
        return std::nullopt;
    TWeekPlan plan {};
    // Columns Day0 to Day6 go to indexes 0 to 6, Monday to Sunday.
    for (int i = 0; i < 7; ++i)
        plan[static_cast<std::size_t>(i)] = st.integer(i);
    return plan;
}

TTargetTime::TEffectivePlan TTargetTime::EffectivePlan(int persId)
{
    TEffectivePlan eff;
    eff.Plan = GotoPTime(persId);
    eff.SeasonPersId = persId;
    // Without an own plan the default plan applies, and so do the default plan's seasonal values,
    // not the person's.
    if (!eff.Plan) {
        eff.Plan = GotoPTime(kDefaultPlan);
        eff.SeasonPersId = kDefaultPlan;
    }
    return eff;
}

int TTargetTime::GetSoll(int dayNo, int persId)
{
    // When holidays are inhibited, a day that fails the calendar's work-day test has no target,
    // not even a seasonal one.
    if (fSettings.InhibtFDPlan() && !fSettings.IsWorkDay(dayNo, false))
        return 0;
    const TEffectivePlan eff = EffectivePlan(persId);
    if (fSettings.SollSPlaner()) {
        // STime has no key; of duplicates the oldest row counts.
        const auto season = fCtx.Db.scalar(
            QStringLiteral("SELECT Day FROM STime WHERE ActDate = ? AND PersId = ? ORDER BY rowid LIMIT 1"),
            { dayNo, eff.SeasonPersId });
        // A seasonal value overrides the weekday entry. It is checked before the plan, so it also
        // counts when no plan exists at all.
        if (season)
            return season->toInt();
    }
    // With neither an own plan nor a default plan, the target is 0.
    if (!eff.Plan)
        return 0;
    // dayOfWeek is 1 for Monday, so Monday gives index 0 and Sunday gives index 6.
    return (*eff.Plan)[static_cast<std::size_t>(WeekdayIndex(dayNo))];
}

// The same as GetSoll day by day, with the plan and the seasonal values read
// once for the whole range: ranges since the first journal day span years.
std::vector<int> TTargetTime::GetSollRange(int persId, int start, int ende)
{
    std::vector<int> days;
    // An empty or reversed range returns no days.
    if (start >= ende)
        return days;
    // days[i] holds the target of day start + i. It stays 0 for days without a plan and for
    // inhibited days.
    days.resize(static_cast<std::size_t>(ende - start), 0);
    const TEffectivePlan eff = EffectivePlan(persId);
    const bool inhibit = fSettings.InhibtFDPlan();
    // The weekday is worked out once and then stepped modulo 7, instead of converting each day.
    // For example, a start on Saturday (5) goes on 6, 0, 1.
    int weekday = WeekdayIndex(start);
    for (int d = start; d < ende; ++d, weekday = (weekday + 1) % 7)
        if (eff.Plan && !(inhibit && !fSettings.IsWorkDay(d, false)))
            days[static_cast<std::size_t>(d - start)] = (*eff.Plan)[static_cast<std::size_t>(weekday)];
    if (fSettings.SollSPlaner()) {
        // STime has no key; of duplicates the oldest row counts.
        std::vector<bool> seen(days.size(), false);
        TStatement st(fCtx.Db,
            QStringLiteral("SELECT ActDate, Day FROM STime WHERE PersId = ? AND ActDate >= ? "
                           "AND ActDate < ? ORDER BY rowid"));
        st.bind(1, eff.SeasonPersId).bind(2, start).bind(3, ende);
        while (st.step()) {
            const int d = st.integer(0);
            // ActDate < ende and ActDate >= start in the query keep i inside days.
            const auto i = static_cast<std::size_t>(d - start);
            if (seen[i])
                continue;
            // Marked before the inhibit test, so a duplicate of an inhibited day is skipped too.
            seen[i] = true;
            // An inhibited day stays 0 even with a seasonal value, as in GetSoll. Otherwise the
            // seasonal value replaces the plan's value, even where the plan gave 0.
            if (!(inhibit && !fSettings.IsWorkDay(d, false)))
                days[i] = st.integer(1);
        }
    }
    return days;
}

std::vector<TTargetTime::TSeasonDay> TTargetTime::SeasonDaysOf(int persId)
{
    std::vector<TSeasonDay> rows;
    // Rows are returned as stored, so every row of a duplicated day appears.
    TStatement st(fCtx.Db, QStringLiteral("SELECT ActDate, Day FROM STime WHERE PersId = ? ORDER BY ActDate"));
    st.bind(1, persId);
    while (st.step())
        rows.push_back({ st.integer(0), persId, st.integer(1) });
    return rows;
}

std::vector<TTargetTime::TSeasonDay> TTargetTime::SeasonDaysIn(int from, int to, std::optional<int> onePerson)
{
    // Both bounds are inclusive, unlike the half-open ranges of the sums. There is no ORDER BY, so
    // the order of the rows is not fixed.
    QString sql = QStringLiteral("SELECT ActDate, PersId, Day FROM STime WHERE (ActDate >= ?) AND (ActDate <= ?)");
    if (onePerson)
        sql += QStringLiteral(" AND (PersId = ?)");
    TStatement st(fCtx.Db, sql);
    st.bind(1, from).bind(2, to);
    // The person filter is the third placeholder and is bound only when it was added to the text.
    if (onePerson)
        st.bind(3, *onePerson);
    std::vector<TSeasonDay> rows;
    while (st.step())
        rows.push_back({ st.integer(0), st.integer(1), st.integer(2) });
    return rows;
}

std::vector<int> TTargetTime::PersonsWithPlan()
{
    std::vector<int> ids;
    // Only ids found in Pers are listed, so a PTime row without a Pers row of the same id is left
    // out.
    TStatement st(fCtx.Db,
        QStringLiteral("SELECT p.PersId FROM Pers p "
                       "WHERE EXISTS (SELECT 1 FROM PTime t WHERE t.PersId = p.PersId) "
                       "ORDER BY p.PersId"));
    while (st.step())
        ids.push_back(st.integer(0));
    return ids;
}

std::int64_t TTargetTime::SumSoll(int persId, int start, int ende)
{
    // Summed in 64 bits, because ranges since the first journal day may span many years.
    std::int64_t sum = 0;
    for (const int t : GetSollRange(persId, start, ende))
        sum += t;
    return sum;
}

int TTargetTime::GetFullPens()
{
    const auto plan = GotoPTime(kDefaultPlan);
    // 0 when there is no default plan, which CalcPartPens shows as an unknown workload.
    return plan ? WeekSum(*plan) : 0;
}

int TTargetTime::GetPersPens(int pId)
{
    const auto plan = GotoPTime(pId);
    // -1 tells "no own plan" apart from an own plan whose total is 0.
    return plan ? WeekSum(*plan) : -1;
}

QString TTargetTime::CalcPartPens(int pId)
{
    const int own = GetPersPens(pId);
    if (own == -1)
        return kFullPens;
    const int full = GetFullPens();
    if (full == 0)
        return kUnknownPens;
    // Rounded half up by adding 0.5 before Trunc. For example, own 200000 of full 300000 gives
    // 66.67 + 0.5, truncated to 67 %.
    return QString::number(Trunc(own * 100.0 / full + 0.5)) + QStringLiteral(" %");
}

std::int64_t TTargetTime::GetIstSum(int pId, int start, int ende)
{
    // Only journal rows whose cost centre's Attrib is 0, 2 or NULL count. The inner join drops
    // journal rows without a matching Cost row.
    const auto sum = fCtx.Db.scalar(
        QStringLiteral("SELECT Sum(Time100Min) FROM Journal JOIN Cost ON (Journal.CostId = Cost.CostId) "
                       "WHERE ((Cost.Attrib = 0) OR (Cost.Attrib = 2) OR (Cost.Attrib IS NULL)) "
                       "AND (Journal.PersID = ?) AND (Journal.ActDate >= ?) AND (Journal.ActDate < ?)"),
        { pId, start, ende });
    // SUM over no rows gives NULL, which is read as 0.
    return (sum && !sum->isNull()) ? sum->toLongLong() : 0;
}

std::int64_t TTargetTime::GetSollSum(int pId, int start, int ende)
{
    // start 0 means from the beginning: the first journal day, else the main window's first day,
    // else ende, which makes the range empty and the sum 0.
    if (start == 0) {
        const auto first = fCtx.Db.scalar(QStringLiteral("SELECT min(ActDate) FROM Journal"));
        if (first && !first->isNull())
            start = first->toInt();
        else
            start = fCtx.MainWindow ? fCtx.MainWindow->FirstDay() : ende;
    }
    return SumSoll(pId, start, ende);
}

int TTargetTime::CalcBudgetHours(double factor, int dat, int enddat)
{
    // The first day counts even when the range is empty.
    const std::int64_t sum = SumSoll(kDefaultPlan, dat, qMax(enddat, dat + 1));
    // Round of the scaled sum. For example, factor 0.5 over a sum of 400000 gives 200000.
    return static_cast<int>(Round(factor * static_cast<double>(sum)));
}

int TTargetTime::CalcHoursThisYear()
{
    const int year = DayNoToQDate(fCtx.Clock.Today()).year();
    const int first = DateToDayNo(QDate(year, 1, 1));
    // From January 1 up to before the next January 1, so each day of the year counts once, leap
    // years included.
    const int next = DateToDayNo(QDate(year + 1, 1, 1));
    return static_cast<int>(SumSoll(kDefaultPlan, first, next));
}

// ---------------------------------------------------------------- writes

int TTargetTime::PersIdOfSID(const QString& personSID)
{
    // An empty SID addresses the default plan. Otherwise the lookup's id is used as it comes back.
    return personSID.isEmpty() ? kDefaultPlan : fSids.GetPersonIDbySID(personSID);
}

void TTargetTime::RefreshAfterPlanWrite(TDBUpdateAction action)
{
    if (fBatchDepth > 0) {
        // Inside a batch only the pending action is recorded. Once it is uaCloudSynch or uaGUI it
        // stays; otherwise any later action other than uaNone replaces it. For example,
        // uaGUIDelayed followed by uaGUI leaves uaGUI.
        if (action != uaNone && fBatchRefresh != uaCloudSynch && fBatchRefresh != uaGUI)
            fBatchRefresh = action;
        return;
    }
    // uaCloudSynch and uaGUI refresh the PTime view and the date at once. uaGUIDelayed only marks
    // both updates as delayed.
    switch (action) {
    case uaCloudSynch:
    case uaGUI:
        if (fCtx.Views)
            fCtx.Views->RefreshPTimeTable();
        fCtx.ActualiseDate();
        break;
    case uaGUIDelayed:
        fCtx.MarkDelayed(DelayedSet(duPTime) | DelayedSet(duDate));
        break;
    case uaNone:
        break;
    }
}

void TTargetTime::Send(TDBUpdateAction action, const TSyncPayload& cmd)
{
    // Inside the write's transaction: the outbox row commits with the change.
    if (action == uaCloudSynch && fCtx.Outbox)
        fCtx.Outbox->SendCommand(cmd);
}

QString TTargetTime::SidOfPerson(int persId, TDBUpdateAction& action)
{
    QString sid;
    // The default plan goes out with an empty SID, and a person with a non-empty SID goes out with
    // that SID.
    if (persId == kDefaultPlan || (fSids.TryGetPersonSIDbyID(persId, sid) && !sid.isEmpty()))
        return sid;
    // This is lowered to uaGUI through the reference, so Send skips the command while the views
    // still refresh. Other actions stay as they are.
    if (action == uaCloudSynch)
        action = uaGUI;
    return {};
}

bool TTargetTime::InsertOrUpdatePTime(
    const QString& personSID, const TWeekPlan& days, const QString& origin, TDBUpdateAction action)
{
    // This try also covers the lookup in PersIdOfSID, which runs before WritePTime's own try.
    try {
        return WritePTime(PersIdOfSID(personSID), personSID, days, origin, action);
    } catch (const std::exception& e) {
        fCtx.Audit.AuditTrail(taDB, iFatal, kPlanException.arg(ErrorText(e)));
        return false;
    }
}

bool TTargetTime::InsertOrUpdatePTimeOf(
    int persId, const TWeekPlan& days, const QString& origin, TDBUpdateAction action)
{
    const QString sid = SidOfPerson(persId, action);
    return WritePTime(persId, sid, days, origin, action);
}

bool TTargetTime::WritePTime(
    int id, const QString& personSID, const TWeekPlan& days, const QString& origin, TDBUpdateAction action)
{
    try {
        TTransaction tr(fCtx.Db);
        fCtx.Db.exec(QStringLiteral("INSERT OR REPLACE INTO PTime (PersId, Day0, Day1, Day2, Day3, Day4, Day5, Day6) "
                                    "VALUES (?, ?, ?, ?, ?, ?, ?, ?)"),
            { id, days[0], days[1], days[2], days[3], days[4], days[5], days[6] });
        const bool ind = fSettings.UseIndustrieMinutes();
        QString t[7];
        for (int i = 0; i < 7; ++i)
            t[i] = Time100MinToStr(ind, days[static_cast<std::size_t>(i)]);
        // A plan without a SID is named by its id in the audit text.
        const QString who = personSID.isEmpty() ? QString::number(id) : personSID;
        // The default plan's text names no person, so its placeholders start at %1.
        const QString msg = id == kDefaultPlan ? kDefaultPlanSetup.arg(t[0], t[1], t[2], t[3], t[4], t[5], t[6], origin)
                                               : kPlanSetup.arg(who, t[0], t[1], t[2], t[3], t[4], t[5], t[6], origin);
        // The audit entry and the send both come before the commit, so an exception from either
        // leaves the transaction uncommitted.
        fCtx.Audit.AuditTrail(TriggerOfAction(action), iInfo, msg);
        // false marks a write, where RemovePTime passes true. The SID is the caller's, empty for
        // the default plan.
        Send(action, SyncCmd::DoPTime(personSID, days, false));
        tr.commit();
        // The refresh runs only after the commit, and a failure skips it.
        RefreshAfterPlanWrite(action);
        return true;
    } catch (const std::exception& e) {
        fCtx.Audit.AuditTrail(taDB, iFatal, kPlanException.arg(ErrorText(e)));
        return false;
    }
}

bool TTargetTime::DeletePTime(const QString& personSID, const QString& origin, TDBUpdateAction action)
{
    try {
        return RemovePTime(PersIdOfSID(personSID), personSID, origin, action);
    } catch (const std::exception& e) {
        fCtx.Audit.AuditTrail(taDB, iFatal, kPlanException.arg(ErrorText(e)));
        return false;
    }
}

bool TTargetTime::DeletePTimeOf(int persId, const QString& origin, TDBUpdateAction action)
{
    const QString sid = SidOfPerson(persId, action);
    return RemovePTime(persId, sid, origin, action);
}

bool TTargetTime::RemovePTime(int id, const QString& personSID, const QString& origin, TDBUpdateAction action)
{
    try {
        TTransaction tr(fCtx.Db);
        // With its row gone, the person's reads fall back to the default plan.
        fCtx.Db.exec(QStringLiteral("DELETE FROM PTime WHERE PersId = ?"), { id });
        const QString who = personSID.isEmpty() ? QString::number(id) : personSID;
        fCtx.Audit.AuditTrail(TriggerOfAction(action), iInfo,
            id == kDefaultPlan ? kDefaultPlanDeleted.arg(origin) : kPlanDeleted.arg(who, origin));
        // The deletion is sent with an empty week plan and the deletion flag set.
        Send(action, SyncCmd::DoPTime(personSID, TWeekPlan {}, true));
        tr.commit();
        RefreshAfterPlanWrite(action);
        return true;
    } catch (const std::exception& e) {
        fCtx.Audit.AuditTrail(taDB, iFatal, kPlanException.arg(ErrorText(e)));
        return false;
    }
}

bool TTargetTime::InsertUpdateDeleteSTime(
    const QString& personSID, int actDate, int day, const QString& origin, TDBUpdateAction action)
{
    try {
        return WriteSTime(PersIdOfSID(personSID), personSID, actDate, day, origin, action);
    } catch (const std::exception& e) {
        fCtx.Audit.AuditTrail(taDB, iFatal, kSeasonException.arg(ErrorText(e)));
        return false;
    }
}

bool TTargetTime::InsertUpdateDeleteSTimeOf(
    int persId, int actDate, int day, const QString& origin, TDBUpdateAction action)
{
    const QString sid = SidOfPerson(persId, action);
    return WriteSTime(persId, sid, actDate, day, origin, action);
}

bool TTargetTime::WriteSTime(
    int id, const QString& personSID, int actDate, int day, const QString& origin, TDBUpdateAction action)
{
    try {
        // STime has no key: the day is cleared first, so that an older row
        // of the same day cannot hide the new value.
        TTransaction tr(fCtx.Db);
        fCtx.Db.exec(QStringLiteral("DELETE FROM STime WHERE (ActDate = ?) AND (PersId = ?)"), { actDate, id });
        // A day value of 0 or below only clears the date, which the audit reports as a deletion.
        // The command still carries the given value.
        if (day > 0)
            fCtx.Db.exec(
                QStringLiteral("INSERT INTO STime (ActDate, PersId, Day) VALUES (?, ?, ?)"), { actDate, id, day });
        // The date is written in the current locale's short format.
        const QString dateText = QLocale().toString(DayNoToQDate(actDate), QLocale::ShortFormat);
        // Unlike the plan writes, the default plan's seasonal entry is named by its empty SID, not
        // by -1.
        const QString who = personSID.isEmpty() && id != kDefaultPlan ? QString::number(id) : personSID;
        fCtx.Audit.AuditTrail(TriggerOfAction(action), iInfo,
            day <= 0 ? kSeasonDeleted.arg(dateText, who, origin)
                     : kSeasonSet.arg(dateText, who, Time100MinToStr(fSettings.UseIndustrieMinutes(), day), origin));
        Send(action, SyncCmd::DoSTime(personSID, actDate, day));
        tr.commit();
        RefreshAfterPlanWrite(action);
        return true;
    } catch (const std::exception& e) {
        fCtx.Audit.AuditTrail(taDB, iFatal, kSeasonException.arg(ErrorText(e)));
        return false;
    }
}

TTargetTime::TBatch::TBatch(TTargetTime& target)
    : fTarget(target)
    , fTransaction(std::make_unique<TTransaction>(target.fCtx.Db))
{
    // The count tells plan writes inside a batch to record their refresh instead of running it.
    ++fTarget.fBatchDepth;
}

TTargetTime::TBatch::~TBatch()
{
    // A committed batch has already given back its depth.
    if (fDone)
        return;
    // Destroying the uncommitted transaction rolls it back. The outermost batch then drops the
    // pending refresh, since nothing was kept.
    fTransaction.reset();
    if (--fTarget.fBatchDepth == 0)
        fTarget.fBatchRefresh = uaNone;
}

void TTargetTime::TBatch::Commit()
{
    if (fDone)
        return;
    // If the commit throws, fDone stays false and the destructor still gives back the depth.
    fTransaction->commit();
    fDone = true;
    if (--fTarget.fBatchDepth > 0)
        return;
    // Only the outermost commit refreshes. std::exchange resets the pending action to uaNone
    // before the refresh runs with depth 0.
    fTarget.RefreshAfterPlanWrite(std::exchange(fTarget.fBatchRefresh, uaNone));
}

} // namespace hl
