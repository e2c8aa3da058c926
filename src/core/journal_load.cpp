// The journal and expense lists of the period: their queries, filters and
// order, the rows with their texts, and the current row kept across reloads.
#include "core/journal.h"

#include "core/audit.h"
#include "core/clock.h"
#include "core/db.h"
#include "core/journal_texts.h"
#include "core/mainwindowif.h"
#include "core/sidlookup.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <exception>
#include <limits>
#include <stdexcept>

namespace hl {

namespace {

    // Builds the ORDER BY of the journal list; dir true means ascending on the chosen key. Without
    // a chosen order, the list runs by date, start time, person and cost. Any typ outside the
    // three cases falls back to date alone.
    const char* JournalOrder(bool set, bool dir, TOrderTyp typ)
    {
        if (!set)
            return "ActDate, StartTime, Journal.PersID, Journal.CostId";
        switch (typ) {
        case otDate:
            return dir ? "ActDate, StartTime, Journal.PersId, Journal.CostId"
                       : "ActDate DESC, StartTime DESC, Journal.PersId, Journal.CostId";
        case otPers:
            return dir ? "Journal.PersId, ActDate, StartTime" : "Journal.PersID DESC, ActDate, StartTime";
        case otCost:
            // Cost order sorts by the joined cost name, not by the id.
            return dir ? "Cost.CostName ASC, ActDate ASC, StartTime" : "Cost.CostName DESC, ActDate, StartTime";
        }
        return "ActDate";
    }

    const char* SpesenOrder(bool set, bool dir, TOrderTyp typ)
    {
        // Without a chosen order, expenses sort by date only, so rows of one day come in whatever
        // order the database returns them.
        if (!set)
            return "ActDate";
        switch (typ) {
        case otDate:
            return dir ? "ActDate ASC, Expense.PersId, Expense.CostId, BelegNo"
                       : "ActDate DESC, Expense.PersId, Expense.CostId, BelegNo";
        // For person order the direction applies to the date within each person. The persons stay
        // ascending either way.
        case otPers:
            return dir ? "Expense.PersId, ActDate ASC, Expense.CostId, BelegNo"
                       : "Expense.PersID, ActDate DESC, Expense.CostId, BelegNo";
        case otCost:
            return dir ? "CostName, ActDate ASC, Expense.PersId, BelegNo"
                       : "CostName DESC, ActDate DESC, Expense.PersId, BelegNo";
        }
        return "ActDate";
    }

    QString FullNameOf(const QString& firstName, const QString& lastName)
    {
        // An empty last name gives the first name alone, without a trailing space.
        return lastName.isEmpty() ? firstName : firstName + QLatin1Char(' ') + lastName;
    }

    // An end time of 0 counts to the end of the day: a start of 100 gives kUnitsPerDay - 100.
    int DurationOf(int startTime, int endTime) { return endTime != 0 ? endTime - startTime : kUnitsPerDay - startTime; }

    QString DurationText(bool industrial, int duration)
    {
        return TimeOfDayToStrFmt(industrial, Time100MinToTime(duration));
    }

    // Texts that repeat from row to row (dates, times, durations, names) are made
    // once per load and then shared between the rows.
    template <class Make> const QString& Cached(QHash<int, QString>& cache, int key, Make make)
    {
        // make runs only on a miss. Callers copy the returned text into their row at once, before
        // a later insert can move the hash's entries.
        auto it = cache.find(key);
        if (it == cache.end())
            it = cache.insert(key, make());
        return *it;
    }

    // The three name texts of one person, taken from the first row on which that person appears.
    struct TPersTexts {
        QString First;
        QString Last;
        QString Full;
    };

} // namespace

// ---------------------------------------------------------------- period, filter, order

void TJournalStore::SetDateRange()
{
    // Without a main window there is no period, and nothing is reloaded.
    if (fMainWindow)
        SetDateRange(fMainWindow->FirstDay(), fMainWindow->LastDay());
}

// The queries use ActDate < :EDate, so the period includes firstDay and excludes lastDay.
void TJournalStore::SetDateRange(int firstDay, int lastDay)
{
    fRangeStartDate = firstDay;
    fRangeEndDate = lastDay;
    // Each list is reloaded between its own about-to and reloaded signals. Its current row is then
    // reset to the first row, or to -1 when the list is empty.
    Q_EMIT JournalAboutToReload();
    LoadJournal();
    fJournalPos = fJournal.empty() ? -1 : 0;
    Q_EMIT JournalReloaded();
    Q_EMIT SpesenAboutToReload();
    LoadSpesen();
    fSpesenPos = fExpenses.empty() ? -1 : 0;
    Q_EMIT SpesenReloaded();
}

void TJournalStore::SetJournalFilter(bool allPersons, int personId)
{
    // Only stores the filter; it takes effect at the next load through SetDateRange or a refresh.
    fJournalAll = allPersons;
    fJournalPers = personId;
}

void TJournalStore::SetSpesenFilter(bool allPersons, int personId)
{
    fSpesenAll = allPersons;
    fSpesenPers = personId;
}

void TJournalStore::SetOrder(bool dir, TOrderTyp typ)
{
    // Marks the order as chosen so the defaults no longer apply, then reloads both lists, which
    // also moves both current rows back to the first.
    fOrderSet = true;
    fOrderDir = dir;
    fOrderTyp = typ;
    SetDateRange(fRangeStartDate, fRangeEndDate);
}

void TJournalStore::SetUseIndustrieMinutes(bool industrial)
{
    // An unchanged setting returns without signals or rework.
    if (industrial == fIndustrial)
        return;
    fIndustrial = industrial;
    Q_EMIT JournalAboutToReload();
    QHash<int, QString> durations;
    // Only the duration texts depend on the setting, so the rows are updated in place without
    // querying again.
    for (TJournalRow& row : fJournal) {
        const int duration = DurationOf(row.StartTime, row.EndTime);
        row.Calc = Cached(durations, duration, [&] { return DurationText(fIndustrial, duration); });
    }
    Q_EMIT JournalReloaded();
}

void TJournalStore::SetJournalPos(int pos)
{
    // Clamps into the list: with 5 rows, 7 becomes 4 and -2 becomes 0.
    fJournalPos = fJournal.empty() ? -1 : std::clamp(pos, 0, static_cast<int>(fJournal.size()) - 1);
}

void TJournalStore::SetSpesenPos(int pos)
{
    fSpesenPos = fExpenses.empty() ? -1 : std::clamp(pos, 0, static_cast<int>(fExpenses.size()) - 1);
}

QString TJournalStore::JournalSql() const
{
    // The LEFT JOINs keep journal rows whose person, cost centre or category has no row; the
    // joined columns then come back NULL.
    QString sql = QStringLiteral(
        "SELECT Journal.CostId, Journal.PersId, ActDate, StartTime, EndTime, Time100Min, Pers.FirstName, "
        "Pers.LastName, Journal.Text, Cost.CostName, Cat.CatId, Cat.ShortText "
        "FROM Journal "
        "LEFT JOIN Pers ON Pers.PersId = Journal.PersId "
        "LEFT JOIN Cost ON Cost.CostId = Journal.CostId "
        "LEFT JOIN Cat ON Cat.CatId = Journal.CatId "
        "WHERE ");
    // The person condition is left out for all persons, so :PersId is bound only when the filter
    // is on.
    if (!fJournalAll)
        sql += QStringLiteral("(Pers.PersId = :PersId) AND ");
    sql += QStringLiteral("(ActDate >= :FDate) AND (ActDate < :EDate) ORDER BY ");
    sql += QLatin1String(JournalOrder(fOrderSet, fOrderDir, fOrderTyp));
    return sql;
}

QString TJournalStore::SpesenSql() const
{
    // With inner JOINs, an expense whose person or cost centre has no row is not listed.
    QString sql = QStringLiteral(
        "SELECT ActDate, Expense.PersId, Expense.CostId, FirstName, LastName, CostName, BelegNo, Typ, Text, Amount, "
        "Param1, Param2, Param3, Param4 "
        "FROM Expense "
        "JOIN Pers ON (Pers.PersId = Expense.PersId) "
        "JOIN Cost ON (Cost.CostId = Expense.CostId) "
        "WHERE ");
    if (!fSpesenAll)
        sql += QStringLiteral("(Pers.PersId = :PersId) AND ");
    sql += QStringLiteral("(Expense.ActDate >= :FDate) AND (Expense.ActDate < :EDate) ORDER BY ");
    sql += QLatin1String(SpesenOrder(fOrderSet, fOrderDir, fOrderTyp));
    return sql;
}

void TJournalStore::LoadJournal()
{
    fJournal.clear();
    TStatement st(fDb, JournalSql());
    if (!fJournalAll)
        st.bind(":PersId", fJournalPers);
    st.bind(":FDate", fRangeStartDate);
    st.bind(":EDate", fRangeEndDate);
    QHash<int, QString> dates;
    QHash<int, QString> times;
    QHash<int, QString> durations;
    QHash<int, QString> costs;
    QHash<int, QString> cats;
    QHash<int, TPersTexts> persons;
    while (st.step()) {
        TJournalRow row;
        row.CostId = st.integer(0);
        row.PersId = st.integer(1);
        row.ActDate = st.integer(2);
        row.StartTime = st.integer(3);
        row.EndTime = st.integer(4);
        row.Time100Min = st.integer(5);
        // Person texts are read once per PersId; later rows of that person reuse them.
        auto pers = persons.find(row.PersId);
        if (pers == persons.end()) {
            const QString first = st.text(6);
            const QString last = st.text(7);
            pers = persons.insert(row.PersId, { first, last, FullNameOf(first, last) });
        }
        row.FirstName = pers->First;
        row.LastName = pers->Last;
        row.PersName = pers->Full;
        row.Text = st.text(8);
        row.CostName = Cached(costs, row.CostId, [&] { return st.text(9); });
        // With no category (NULL from the LEFT JOIN), the row's CatId and ShortText are not set
        // here.
        if (!st.isNull(10)) {
            row.CatId = st.integer(10);
            row.ShortText = Cached(cats, row.CatId, [&] { return st.text(11); });
        }
        row.ActDateAsStr = Cached(dates, row.ActDate, [&] { return jr::DateToStr(row.ActDate); });
        // Start and end times share one cache, since both are formatted the same way.
        row.StartTimeAsStr
            = Cached(times, row.StartTime, [&] { return TimeOfDayToStr(Time100MinToTime(row.StartTime)); });
        row.EndTimeAsStr = Cached(times, row.EndTime, [&] { return TimeOfDayToStr(Time100MinToTime(row.EndTime)); });
        const int duration = DurationOf(row.StartTime, row.EndTime);
        row.Calc = Cached(durations, duration, [&] { return DurationText(fIndustrial, duration); });
        fJournal.push_back(std::move(row));
    }
}

void TJournalStore::LoadSpesen()
{
    fExpenses.clear();
    TStatement st(fDb, SpesenSql());
    if (!fSpesenAll)
        st.bind(":PersId", fSpesenPers);
    st.bind(":FDate", fRangeStartDate);
    st.bind(":EDate", fRangeEndDate);
    QHash<int, QString> dates;
    while (st.step()) {
        TExpenseRow row;
        row.ActDate = st.integer(0);
        row.PersId = st.integer(1);
        row.CostId = st.integer(2);
        row.FirstName = st.text(3);
        row.LastName = st.text(4);
        row.CostName = st.text(5);
        row.BelegNo = st.integer(6);
        row.Typ = st.integer(7);
        row.Text = st.text(8);
        row.Amount = st.integer(9);
        row.Param1 = st.integer(10);
        row.Param2 = st.integer(11);
        row.Param3 = st.real(12);
        row.Param4 = st.text(13);
        row.FullName = FullNameOf(row.FirstName, row.LastName);
        row.BelegNoPlus = GetBelegNoPlus(row.BelegNo);
        row.Calculation = GetSpesenCalc(row.Typ, row.Param1, row.Param2, row.Param3, row.Param4);
        row.ActDateAsStr = Cached(dates, row.ActDate, [&] { return jr::DateToStr(row.ActDate); });
        row.AmountAsStr = AmountToStr(row.Amount);
        fExpenses.push_back(std::move(row));
    }
}

bool TJournalStore::InPeriod(int actDate) const
{
    // Unlike the load queries, this counts LastDay itself as inside. It returns false without a
    // main window.
    return fMainWindow && actDate >= fMainWindow->FirstDay() && actDate <= fMainWindow->LastDay();
}

void TJournalStore::RefreshJournal(int curDate, int curTime, int curPers, int curCost)
{
    // A zero date or time means keep the current row's value. It is read before the reload
    // replaces the list.
    if (fJournalPos >= 0 && fJournalPos < static_cast<int>(fJournal.size())) {
        if (curDate == 0)
            curDate = fJournal[fJournalPos].ActDate;
        if (curTime == 0)
            curTime = fJournal[fJournalPos].StartTime;
    }
    Q_EMIT JournalAboutToReload();
    LoadJournal();
    const int n = static_cast<int>(fJournal.size());
    int pos = 0;
    // The bounds are the main window's days, both inclusive, or the stored range when there is no
    // main window.
    const int first = fMainWindow ? fMainWindow->FirstDay() : fRangeStartDate;
    const int last = fMainWindow ? fMainWindow->LastDay() : fRangeEndDate;
    // Walks forward past earlier dates, then past earlier start times, then to the first row of
    // the given person and cost. Rows (5, 800), (5, 900), (6, 700) with date 5 and time 850 stop
    // at the second row. A date outside the bounds leaves the first row current.
    if (n > 0 && curDate >= first && curDate <= last) {
        while (pos < n && fJournal[pos].ActDate < curDate)
            ++pos;
        while (pos < n && fJournal[pos].StartTime < curTime)
            ++pos;
        // A negative person or cost skips this match and keeps the date and time position.
        if (curPers >= 0 && curCost >= 0)
            while (pos < n && !(fJournal[pos].PersId == curPers && fJournal[pos].CostId == curCost))
                ++pos;
    }
    // Walking past the last row leaves the last row current.
    fJournalPos = n == 0 ? -1 : std::min(pos, n - 1);
    Q_EMIT JournalReloaded();
}

void TJournalStore::RefreshSpesen(int curDate, int curBeleg, int curPers, int curCost)
{
    // Only the date is taken from the current row; curBeleg is used as given.
    if (curDate == 0 && fSpesenPos >= 0 && fSpesenPos < static_cast<int>(fExpenses.size()))
        curDate = fExpenses[fSpesenPos].ActDate;
    Q_EMIT SpesenAboutToReload();
    LoadSpesen();
    const int n = static_cast<int>(fExpenses.size());
    int pos = 0;
    const int first = fMainWindow ? fMainWindow->FirstDay() : fRangeStartDate;
    const int last = fMainWindow ? fMainWindow->LastDay() : fRangeEndDate;
    if (n > 0 && curDate >= first && curDate <= last) {
        while (pos < n && fExpenses[pos].ActDate < curDate)
            ++pos;
        // The number must match along with person and cost, since one person and cost centre can
        // have several expenses on a day.
        if (curPers >= 0 && curCost >= 0)
            while (pos < n
                && !(fExpenses[pos].PersId == curPers && fExpenses[pos].CostId == curCost
                    && fExpenses[pos].BelegNo == curBeleg))
                ++pos;
    }
    fSpesenPos = n == 0 ? -1 : std::min(pos, n - 1);
    Q_EMIT SpesenReloaded();
}

} // namespace hl
