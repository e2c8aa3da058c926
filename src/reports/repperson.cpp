/*
 * Implements the personnel report on top of TRepJournalGroups. SetPers stores the chosen person
 * and the display options, clears the sums, reopens the data and collects every PersID as a group
 * id. SetDates clears the suppression filter state, stores the period and the title, and reloads
 * the entries.
 */
#include "reports/repperson.h"

#include "core/prompt.h"
#include "reports/reporttexts.h"

namespace hl {

TFormRepPerson::TFormRepPerson(const TReportContext& context, QObject* parent)
    : TRepJournalGroups(context, parent)
{
}

QString TFormRepPerson::ReportName() const { return RepTexts::PersonnelPrint(); }

QString TFormRepPerson::NameHeader() const { return RepTexts::ColCostCenter(); }

void TFormRepPerson::SetPers(int CostId, bool UseCat, bool UseLongCostNames, bool UseIndMin)
{
    // CPos holds the chosen PersId; -1 prints every person.
    CPos = CostId;
    UseWCat = UseCat;
    UseLongC = UseLongCostNames;
    UseIndustrieMin = UseIndMin;
    Counter = 0;
    Summe = 0;
    Total = 0;
    OpenDataSets();
    fPersIds.clear();
    // If Persons throws, fPersIds stays empty because it was cleared above, and only the error
    // message appears.
    try {
        for (const TRepPerson& p : Source().Persons())
            fPersIds.push_back(p.PersID);
    } catch (const std::exception& e) {
        ShowDetailError(QString::fromUtf8(e.what()), FilterText());
    }
}

void TFormRepPerson::SetDates(bool CheckOn, TDateTime S, TDateTime E)
{
    fOwnOnly = false;
    fSuppressed.clear();
    fSuppressedText.clear();
    fFilterValid = true;
    fDated = CheckOn;
    // Trunc drops the time of day, leaving the day number.
    fFirstDay = static_cast<int>(Trunc(S));
    fLastDay = static_cast<int>(Trunc(E));
    TitleStr = JournalTitle(CheckOn, S, E);
    ReopenDetail();
}

std::vector<int> TFormRepPerson::MasterIds() { return fPersIds; }

QString TFormRepPerson::NameText(const TRepJournalRow& row)
{
    // With long names the row shows the cost centre's full group path instead of its bare name.
    return UseLongC ? CostFullPath(row.CostId) : CostName(row.CostId);
}

// The error detail is dropped; only the filter text is shown after the prefix.
void TFormRepPerson::ShowDetailError(const QString& /*error*/, const QString& filterText)
{
    Prompt().ShowMessage(RepTexts::ErrorIn() + filterText, TPromptKind::Error);
}

} // namespace hl
