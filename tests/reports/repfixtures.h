/*
 * Test doubles for the report code. TMemControlStore keeps control values by category and name; a
 * user-scoped write stamps the current user as owner, and a user-scoped read returns only that
 * user's row. TMemReportSource answers every report query from plain vectors and hashes that the
 * tests fill in. Group paths are built by walking parent ids. Setting FailJournal makes both
 * journal and expense reads throw, to exercise the reports' error handling. The free helpers
 * collect the texts of a prepared document's draw commands and run poppler tools on written PDF
 * files.
 */
#pragma once
// Fixtures of the report tests: a Control store in memory with the table's
// one-row-per-name rule, a report source over small in-memory tables, and
// helpers to read what a prepared report draws and what poppler reads back.

#include "core/controlif.h"
#include "reports/reportlayer.h"
#include "reports/reportsource.h"

#include <QHash>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QStringList>

#include <gtest/gtest.h>

#include <optional>

namespace hl::test {

// Control rows by name; user-scoped reads see only the row of their owner.
class TMemControlStore : public IControlStore {
public:
    struct TRow {
        // Write sets the owner for user scopes and clears it for every other scope.
        QString Owner; // empty: no owner
        QString Value;
    };
    QString CurrentUser = QStringLiteral("anna");
    // Keyed by "category.name". A write in any scope replaces the row for that key, so a
    // machine-wide write after a user write drops the owner.
    QMap<QString, TRow> Rows;
    // Keys in the order they were purged, recorded even when no row existed.
    QStringList Purged;

    static QString Key(const QString& c, const QString& n) { return c + QLatin1Char('.') + n; }

    // Returns nothing when the row is missing or, in a user scope, when another user owns it.
    // Every other scope sees the row whatever its owner.
    std::optional<QString> Read(const QString& c, const QString& n, TControlScope scope) const
    {
        const auto it = Rows.constFind(Key(c, n));
        if (it == Rows.constEnd())
            return std::nullopt;
        if ((scope == csCurrentUser || scope == csCurrentWindowsUser) && it->Owner != CurrentUser)
            return std::nullopt;
        return it->Value;
    }
    void Write(const QString& c, const QString& n, const QString& v, TControlScope scope)
    {
        const bool user = scope == csCurrentUser || scope == csCurrentWindowsUser;
        Rows.insert(Key(c, n), { user ? CurrentUser : QString(), v });
    }

    QString ReadControlString(const QString& c, const QString& n, const QString& def, TControlScope s) override
    {
        return Read(c, n, s).value_or(def);
    }
    int ReadControlInteger(const QString& c, const QString& n, int def, TControlScope s) override
    {
        // A missing row and a value that fails to parse both give def; for example, "abc" returns
        // def.
        bool ok = false;
        const int v = Read(c, n, s).value_or(QString::number(def)).toInt(&ok);
        return ok ? v : def;
    }
    std::int64_t ReadControlLargeInt(const QString& c, const QString& n, std::int64_t def, TControlScope s) override
    {
        bool ok = false;
        const qlonglong v = Read(c, n, s).value_or(QString::number(def)).toLongLong(&ok);
        return ok ? v : def;
    }
    bool ReadControlBool(const QString& c, const QString& n, bool def, TControlScope s) override
    {
        // Only "0" and "false" in any case read as false; any other text, the empty string
        // included, reads as true. A missing row falls back to def through "-1" or "0".
        const QString v = Read(c, n, s).value_or(def ? QStringLiteral("-1") : QStringLiteral("0"));
        return v != QLatin1String("0") && v.compare(QLatin1String("false"), Qt::CaseInsensitive) != 0;
    }
    void WriteControlString(const QString& c, const QString& n, const QString& v, TControlScope s) override
    {
        Write(c, n, v, s);
    }
    void WriteControlInteger(const QString& c, const QString& n, int v, TControlScope s) override
    {
        Write(c, n, QString::number(v), s);
    }
    void WriteControlLargeInt(const QString& c, const QString& n, std::int64_t v, TControlScope s) override
    {
        Write(c, n, QString::number(v), s);
    }
    void WriteControlBool(const QString& c, const QString& n, bool v, TControlScope s) override
    {
        Write(c, n, v ? QStringLiteral("-1") : QStringLiteral("0"), s);
    }
    void PurgeControlString(const QString& c, const QString& n) override
    {
        Rows.remove(Key(c, n));
        Purged << Key(c, n);
    }
    // Reports failure and changes nothing.
    bool UpdateControl(const QString&, const QString&, const QString&, const QString&, TDBUpdateAction) override
    {
        return false;
    }
};

// A report source over vectors. Groups: id -> (name, parent).
class TMemReportSource : public IReportSource {
public:
    struct TGroup {
        QString Name;
        // Lookups walk up through Parent until they reach an id with no entry, such as 0.
        int Parent;
    };
    std::vector<TRepPerson> PersonRows;
    std::vector<TRepCost> CostRows;
    std::vector<TRepCategory> CatRows;
    std::vector<TRepJournalRow> Journal;
    QHash<int, TGroup> Groups;
    QHash<int, double> Budgets;
    TDefaultSoll Soll = [](TDateTime d) {
        // Monday to Friday 8 hours.
        const int dow = TDateTimeToDate(d).dayOfWeek();
        return dow <= 5 ? 80000 : 0;
    };
    // Value returned by GetJournalRange when the journal is empty.
    TDateTime Now = 46098; // 17 March 2026
    // Counts every JournalRows call, including those that throw and those made through
    // JournalRowsOf.
    int JournalLoads = 0;
    // Makes JournalRows, JournalRowsOf and ExpenseRows throw a std::runtime_error naming the
    // table.
    bool FailJournal = false;

    std::vector<TRepPerson> Persons() override { return PersonRows; }
    QHash<int, QString> Addresses;
    QString GetPersAddr(int persId) override { return Addresses.value(persId); }
    // One Soll value per day from first up to but not including end; the person is ignored.
    std::vector<int> GetSollDays(int, int first, int end) override
    {
        ++SollRangeReads;
        std::vector<int> out;
        for (int d = first; d < end; ++d)
            out.push_back(Soll(d));
        return out;
    }
    // Half-open range [start, ende). Rows whose cost centre has bit 1 of Attrib set are left out,
    // and rows with an unknown cost centre are counted.
    std::int64_t GetIstSum(int persId, int start, int ende) override
    {
        std::int64_t sum = 0;
        for (const auto& r : Journal) {
            const TRepCost* c = Cost(r.CostId);
            if (r.PersId == persId && r.ActDate >= start && r.ActDate < ende && !(c && (c->Attrib & 1)))
                sum += r.Time100Min;
        }
        return sum;
    }
    std::int64_t GetSollSum(int, int start, int ende) override
    {
        std::int64_t sum = 0;
        for (int d = start; d < ende; ++d)
            sum += Soll(d);
        return sum;
    }
    bool IsWorkDay(int day, bool withWeekend) override
    {
        // Weekend days count as non-work days only when withWeekend is true. Days in Holidays
        // never count as work days.
        return !(withWeekend && DayNoToQDate(day).dayOfWeek() > 5) && !Holidays.contains(day);
    }
    QSet<int> Holidays;
    int SollRangeReads = 0;
    std::vector<TRepCost> CostCentres() override { return CostRows; }
    std::vector<TRepCategory> Categories() override { return CatRows; }
    // Unlike the sums above, this range includes last. The stable sort orders rows by date, start
    // and person, and rows equal in all three keep their order in the vector.
    std::vector<TRepJournalRow> JournalRows(bool dated, int first, int last) override
    {
        ++JournalLoads;
        if (FailJournal)
            throw std::runtime_error("no such table: Journal");
        std::vector<TRepJournalRow> out;
        for (const auto& r : Journal) {
            if (!dated || (r.ActDate >= first && r.ActDate <= last))
                out.push_back(r);
        }
        std::stable_sort(out.begin(), out.end(), [](const TRepJournalRow& a, const TRepJournalRow& b) {
            return std::tie(a.ActDate, a.StartTime, a.PersId) < std::tie(b.ActDate, b.StartTime, b.PersId);
        });
        return out;
    }
    QString GroupPath(int id) const
    {
        QString path;
        // Builds the path from the leaf upwards, so the root comes first. For example, id 2 gives
        // "Projects/Web". The guard stops after 100 steps, so a parent cycle ends.
        for (int guard = 0; Groups.contains(id) && guard < 100; ++guard) {
            const TGroup& g = Groups[id];
            path = path.isEmpty() ? g.Name : g.Name + QLatin1Char('/') + path;
            id = g.Parent;
        }
        return path;
    }
    // Returns a pointer into CostRows, which is valid only until CostRows changes.
    const TRepCost* Cost(int id) const
    {
        for (const auto& c : CostRows)
            if (c.CostId == id)
                return &c;
        return nullptr;
    }
    QString GetCostPosFullPath(int id) override
    {
        const TRepCost* c = Cost(id);
        if (!c)
            return QString();
        const QString p = GroupPath(c->GroupID);
        // A cost centre without a group gives its bare name; an unknown id gives an empty string.
        return p.isEmpty() ? c->CostName : p + QLatin1Char('/') + c->CostName;
    }
    QString GetCostPosPath(int id) override
    {
        const TRepCost* c = Cost(id);
        // An unknown id gives "?".
        return c ? GroupPath(c->GroupID) : QStringLiteral("?");
    }
    bool IfCostParent(int parent, int id) override
    {
        const TRepCost* c = Cost(id);
        if (!c)
            return false;
        int g = c->GroupID;
        // The cost centre's own group is compared first, then each ancestor. Alpha (group 2)
        // matches parent 2, and then parent 1 through Web. Because the comparison comes before the
        // g == 0 check, parent 0 matches a top-level cost centre.
        for (int guard = 0; guard < 100; ++guard) {
            if (g == parent)
                return true;
            if (!Groups.contains(g) || g == 0)
                return false;
            g = Groups[g].Parent;
        }
        return false;
    }
    int GetFreeCatId() override
    {
        // One more than the highest id, so 1 when there are no categories.
        int m = 0;
        for (const auto& c : CatRows)
            m = std::max(m, c.CatId);
        return m + 1;
    }
    bool GetJournalRange(TDateTime& s, TDateTime& e) override
    {
        if (Journal.empty()) {
            s = e = Now;
            return false;
        }
        int lo = Journal.front().ActDate;
        int hi = lo;
        for (const auto& r : Journal) {
            lo = std::min(lo, r.ActDate);
            hi = std::max(hi, r.ActDate);
        }
        s = lo;
        // The end is the day after the latest row.
        e = hi + 1;
        return true;
    }
    // Cost groups without a budget give 0.
    double GetCostGroupBudgetPensum(int id) override { return Budgets.value(id, 0.0); }
    int CalcBudgetHours(double factor, TDateTime dat, TDateTime enddat) override
    {
        return hl::CalcBudgetHours(factor, dat, enddat, Soll);
    }

    // Combined and expenses reports.
    std::vector<TRepExpenseRow> Expenses;
    std::vector<TRepJournalRow> JournalRowsOf(int persId, bool dated, int first, int last) override
    {
        std::vector<TRepJournalRow> out = JournalRows(dated, first, last);
        // A negative persId keeps every person's rows.
        std::erase_if(out, [persId](const TRepJournalRow& r) { return persId >= 0 && r.PersId != persId; });
        return out;
    }
    std::vector<TRepExpenseRow> ExpenseRows(int persId, bool dated, int first, int last) override
    {
        if (FailJournal)
            throw std::runtime_error("no such table: Expense");
        std::vector<TRepExpenseRow> out;
        // Rows keep the order of Expenses; nothing is sorted.
        for (const auto& r : Expenses)
            if ((!dated || (r.ActDate >= first && r.ActDate <= last)) && (persId < 0 || r.PersId == persId))
                out.push_back(r);
        return out;
    }
    QString GetWorkName(int id, bool shortText) override
    {
        for (const auto& c : CatRows)
            if (c.CatId == id)
                return shortText ? c.ShortText : c.CatText;
        // Unknown ids, including -1, give "-".
        return QStringLiteral("-");
    }
    QString GetGroupPath(int id) override { return GroupPath(id); }
};

// Every text a document draws, page by page, in drawing order.
inline QStringList PageTexts(const TReportDocument& doc, int page)
{
    QStringList out;
    // Only text commands; fills, lines and images are skipped.
    for (const TDrawCmd& c : doc.Pages[static_cast<size_t>(page)])
        if (c.Kind == TDrawKind::Text)
            out << c.Text;
    return out;
}

inline QStringList AllTexts(const TReportDocument& doc)
{
    QStringList out;
    for (int i = 0; i < doc.PageCount(); ++i)
        out << PageTexts(doc, i);
    return out;
}

// Runs a poppler tool; fails the test when it is missing.
inline QString RunPoppler(const QString& tool, const QStringList& args)
{
    QProcess p;
    p.start(tool, args);
    // The test is marked failed but continues with an empty string.
    if (!p.waitForStarted(10000)) {
        ADD_FAILURE() << tool.toStdString() << " is missing: install poppler-utils";
        return QString();
    }
    // The wait's result is not checked; whatever output has arrived is returned.
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

// A PDF file's text as pdftotext lays it out.
inline QString PdfLayout(const QString& file)
{
    // "-" as the output file makes pdftotext write to standard output.
    return RunPoppler(QStringLiteral("pdftotext"), { QStringLiteral("-layout"), file, QStringLiteral("-") });
}

} // namespace hl::test
