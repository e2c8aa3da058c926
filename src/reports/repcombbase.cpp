/*
 * Implements what the filtered list reports share. SetPeriod and SetCommonFilter store the period
 * and the person, cost and folder filter, reload the person and cost names, and build the filter
 * lines that PageHeader prints under the base header. During a run, StartRows empties the per-run
 * caches, CostPasses tests each row's cost centre, and PersonName, CostText, LineText and RowText
 * fill the cells of a detail row. Read errors go to the context's prompt, together with a
 * statement built by QueryText.
 */
#include "reports/repcombbase.h"

#include "core/clock.h"
#include "core/prompt.h"
#include "reports/repcombtexts.h"
#include "reports/reporttexts.h"

namespace hl {

TRepFilteredList::TRepFilteredList(const TReportContext& context, QObject* parent)
    : TFormRepBasis(context, parent)
    , fSource(context.Source)
    , fPrompt(context.Prompt)
{
    // The fonts are fetched once and reused by every row element.
    fDetailFont = DetailFont();
    fBoldFont = DetailBoldFont();
}

QStringList TRepFilteredList::FilterLines() const
{
    QStringList out;
    // The cost line comes first, then the person line.
    for (const QString& line : { fCostFilterLine, fPersonalFilterLine })
        if (!line.isEmpty())
            out << line;
    return out;
}

QString TRepFilteredList::SetPeriod(bool CheckOn, TDateTime S, TDateTime E)
{
    fDated = CheckOn;
    if (!CheckOn)
        return QString();
    // Trunc drops the time part; the day numbers feed the row read and QueryText.
    fFirstDay = static_cast<int>(Trunc(S));
    fLastDay = static_cast<int>(Trunc(E));
    // The title's dates use the default QLocale's short format.
    const QLocale loc;
    return RepTexts::From() + loc.toString(TDateTimeToDate(S), QLocale::ShortFormat) + RepTexts::To()
        + loc.toString(TDateTimeToDate(E), QLocale::ShortFormat);
}

void TRepFilteredList::SetCommonFilter(int Personal, int CostId, int GroupSel, bool UseLongCostNames)
{
    FilterPersonal = Personal;
    FilterCostPos = CostId;
    FilterGroupSel = GroupSel;
    UseLongC = UseLongCostNames;
    // Lines and caches are cleared first, so a failed read leaves no filter line from an earlier
    // call.
    fPersonalFilterLine.clear();
    fCostFilterLine.clear();
    fPersons.clear();
    fCostNames.clear();
    fInFolder.clear();
    try {
        for (const TRepPerson& p : fSource.Persons())
            fPersons.insert(p.PersID, p.FullName());
        for (const TRepCost& c : fSource.CostCentres())
            fCostNames.insert(c.CostId, c.CostName);
        // An unknown PersId gives no personnel line, although FilterPersonal still holds it.
        if (Personal >= 0 && fPersons.contains(Personal))
            fPersonalFilterLine = RepCombTexts::PersonnelFilter() + fPersons.value(Personal);
        // A folder takes precedence over a single cost centre, as it does in CostPasses.
        if (GroupSel > 0)
            fCostFilterLine = RepCombTexts::CostGroupFilter() + fSource.GetGroupPath(GroupSel);
        else if (CostId > 0)
            fCostFilterLine = RepCombTexts::CostFilter() + fSource.GetCostPosFullPath(CostId);
    } catch (const std::exception& e) {
        // The message shows the same person statement whichever of the reads failed.
        ShowError(QString::fromUtf8(e.what()), QStringLiteral("SELECT * FROM Pers"));
    }
}

QString TRepFilteredList::QueryText(const QString& table, const QString& order) const
{
    QString text = QStringLiteral("SELECT * FROM %1 JOIN Pers ON (Pers.PersId = %1.PersId) "
                                  "JOIN Cost ON (Cost.CostId = %1.CostId) ")
                       .arg(table);
    QStringList conds;
    if (fDated)
        conds << QStringLiteral("(ActDate>=%1) AND (ActDate<=%2) ").arg(fFirstDay).arg(fLastDay);
    if (FilterPersonal >= 0)
        conds << QStringLiteral("(Pers.PersID = %1)").arg(FilterPersonal);
    if (!conds.isEmpty())
        text += QStringLiteral("WHERE ") + conds.join(QStringLiteral(" AND "));
    return text + order;
}

void TRepFilteredList::ShowError(const QString& error, const QString& query)
{
    fPrompt.ShowMessage(RepTexts::ErrorIn() + error + QStringLiteral(" :") + query, TPromptKind::Error);
}

bool TRepFilteredList::CostPasses(int costId)
{
    if (FilterGroupSel > 0) {
        // The folder test reads the tree; a year's rows share few cost centres.
        auto it = fInFolder.find(costId);
        if (it == fInFolder.end())
            it = fInFolder.insert(costId, fSource.IfCostParent(FilterGroupSel, costId));
        return *it;
    }
    // Without a folder, a positive CostId must match exactly; otherwise every row passes.
    if (FilterCostPos > 0)
        return costId == FilterCostPos;
    return true;
}

void TRepFilteredList::StartRows()
{
    ResetDates();
    fCostTexts.clear();
    fInFolder.clear();
}

// An unknown PersId yields an empty name.
QString TRepFilteredList::PersonName(int persId) const { return fPersons.value(persId).trimmed(); }

QString TRepFilteredList::CostText(int costId)
{
    // Short names come from the map loaded by SetCommonFilter. Long ones are full paths, fetched
    // once per cost centre per run.
    if (!UseLongC)
        return fCostNames.value(costId);
    auto it = fCostTexts.find(costId);
    if (it == fCostTexts.end())
        it = fCostTexts.insert(costId, fSource.GetCostPosFullPath(costId));
    return *it;
}

void TRepFilteredList::LineText(TBand& band, double left, double width, const QString& text, int align) const
{
    // The element is one line high and sits one pixel below the top of the row.
    band.Text(QRectF(left, 1, width, OneHeight - 2), text, fDetailFont, Qt::black, align | Qt::AlignTop);
}

TBand TRepFilteredList::VisibleColumnHeader(std::vector<TColumnText> columns) const
{
    std::erase_if(columns, [](const TColumnText& t) { return t.Width <= 0; });
    return ColumnHeaderBand(columns);
}

void TRepFilteredList::RowText(TBand& band, double left, double width, const QString& text, int align) const
{
    // Empty text or a hidden column adds nothing.
    if (text.isEmpty() || width <= 0)
        return;
    // With more than one text line the cell spans the row height; otherwise only the text up to
    // its first line break is shown.
    if (NoTextLine > 1)
        band.MultiText(QRectF(left, 1, width, DetailRowHeight() - 1), text, fDetailFont, Qt::black, align);
    else
        band.Text(QRectF(left, 1, width, OneHeight - 2), FirstLine(text), fDetailFont, Qt::black, align | Qt::AlignTop);
}

TBand TRepFilteredList::PageHeader(int pageNo)
{
    TBand band = TFormRepBasis::PageHeader(pageNo);
    const QStringList lines = FilterLines();
    // Each filter line adds OneHeight below the base header, plus a 4-pixel gap after the last.
    // With OneHeight at its default of 17, two lines add 2 x 17 + 4 = 38.
    for (const QString& line : lines) {
        band.Text(QRectF(0, band.Height, band.Width, OneHeight), line, fDetailFont, Qt::black,
            Qt::AlignLeft | Qt::AlignVCenter);
        band.Height += OneHeight;
    }
    if (!lines.isEmpty())
        band.Height += 4;
    return band;
}

} // namespace hl
