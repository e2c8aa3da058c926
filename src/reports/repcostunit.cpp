/*
 * Supplies the cost-centre report's own parts to the journal-groups base: one group per cost
 * centre, with personnel as the name column. SetCost chooses a single cost centre or a folder,
 * resets the totals and loads the cost-centre ids in source order. SetDates sets the period, the
 * persons to leave out and the title. GroupPrinted and SummaryPrinted decide which groups appear
 * and whether the summary does, and SummaryAppendix adds the budget comparison for a folder.
 */
#include "reports/repcostunit.h"

#include "reports/reporttexts.h"

#include <QLocale>

namespace hl {

TFormRepCostUnit::TFormRepCostUnit(const TReportContext& context, QObject* parent)
    : TRepJournalGroups(context, parent)
{
}

QString TFormRepCostUnit::ReportName() const { return RepTexts::CostCenterPrint(); }

QString TFormRepCostUnit::NameHeader() const { return RepTexts::ColPersonnel(); }

void TFormRepCostUnit::SetCost(int Costid, int Group, bool UseCat, bool UseBudget, bool UseIndMin)
{
    CPos = Costid;
    GroupSel = Group;
    // A chosen folder (Group >= 0) overrides the single cost centre.
    if (Group >= 0)
        CPos = -1;
    UseIndustrieMin = UseIndMin;
    Counter = 0;
    Summe = 0;
    Total = 0;
    UseWCat = UseCat;
    // The budget is compared only when a folder is chosen.
    CalcBudget = UseBudget && Group >= 0;
    OpenDataSets();
    fCostIds.clear();
    try {
        for (const TRepCost& c : Source().CostCentres())
            fCostIds.push_back(c.CostId);
    } catch (const std::exception& e) {
        ShowDetailError(QString::fromUtf8(e.what()), FilterText());
    }
}

void TFormRepCostUnit::SetDates(
    bool CheckOn, TDateTime S, TDateTime E, bool OnlyOwnPerson, int PersonID, const QString& SuppressedPersons)
{
    fOwnOnly = OnlyOwnPerson;
    fOwnPerson = PersonID;
    // The suppressed list is ignored when only the own person is shown.
    fSuppressedText = OnlyOwnPerson ? QString() : SuppressedPersons;
    fSuppressed.clear();
    fFilterValid = true;
    if (!fSuppressedText.isEmpty()) {
        const QStringList items = fSuppressedText.split(QLatin1Char(','));
        for (const QString& item : items) {
            bool ok = false;
            const int id = item.trimmed().toInt(&ok);
            // Any item that is not a number, including an empty one between two commas, clears
            // fFilterValid.
            if (!ok)
                fFilterValid = false;
            fSuppressed.insert(id);
        }
    }
    fDated = CheckOn;
    if (CheckOn) {
        StartDate = Trunc(S);
        EndDate = Trunc(E);
        fFirstDay = static_cast<int>(StartDate);
        fLastDay = static_cast<int>(EndDate);
    } else {
        // Without a period the journal's range is used; if none is found, both dates fall on
        // Trunc(0).
        TDateTime s = 0;
        TDateTime e = 0;
        bool found = false;
        try {
            found = Source().GetJournalRange(s, e);
        } catch (const std::exception&) {
            found = false;
        }
        StartDate = Trunc(s);
        // The journal range ends the day after the last entry; the period
        // here ends on the last entry's day, as a dated period ends on E.
        EndDate = found ? Trunc(e) - 1 : StartDate;
    }
    TitleStr = JournalTitle(CheckOn, S, E);
    ReopenDetail();
}

std::vector<int> TFormRepCostUnit::MasterIds() { return fCostIds; }

bool TFormRepCostUnit::GroupPrinted(int id)
{
    // CPos is non-negative only when no folder was chosen, and then only its own group prints.
    if (CPos >= 0)
        return CPos == id;
    if (GroupSel == -1)
        return true;
    // Folder 0 is the whole cost-centre book.
    return GroupSel == 0 || Source().IfCostParent(GroupSel, id);
}

// The summary is left out only when one cost centre is chosen and GroupSel is -1.
bool TFormRepCostUnit::SummaryPrinted() const { return !(CPos != -1 && GroupSel == -1); }

QString TFormRepCostUnit::GroupHeaderText(int id) { return CostFullPath(id); }

QString TFormRepCostUnit::FooterName(int id)
{
    const QString path = Source().GetCostPosPath(id);
    const QString name = CostName(id);
    // An empty path gives the name alone; otherwise the path and the name are joined by a slash.
    return path.isEmpty() ? name : path + QLatin1Char('/') + name;
}

QString TFormRepCostUnit::SummaryAppendix(std::int64_t total, int& lines)
{
    if (!CalcBudget)
        return QString();
    // A folder whose pensum factor is not positive gets no budget text.
    const double factor = Source().GetCostGroupBudgetPensum(GroupSel);
    if (factor <= 0)
        return QString();
    // The end is passed as the day after EndDate, the same form GetJournalRange returns.
    const std::int64_t b = Source().CalcBudgetHours(factor, StartDate, EndDate + 1);
    const QString blank = QStringLiteral(" ");
    QString text = RepTexts::Budget() + blank + Duration(b) + QStringLiteral("    ");
    if (b < total)
        text += RepTexts::BudgetOverrun() + blank + Duration(total - b);
    else if (b == total)
        text += RepTexts::BudgetCompliant();
    else
        text += RepTexts::UnderBudget() + blank + Duration(b - total);
    // Usage is a percentage with one decimal: a total of 123456 against b of 400000 gives 308.64,
    // rounded to 309 and shown as 30.9 %. It is left out when b is 0 or equals the total.
    if (b > 0 && b != total) {
        const double usage = static_cast<double>(Round(static_cast<double>(total) / b * 1000)) / 10;
        text += QStringLiteral("    ") + RepTexts::BudgetUsage() + blank
            + QLocale().toString(usage, 'g', QLocale::FloatingPointShortest) + QStringLiteral(" %");
    }
    // The appendix starts on a new line, and two lines are added to the caller's count.
    lines += 2;
    return QStringLiteral("\r\n") + text;
}

} // namespace hl
