/*
 * Builds the combined report's pages. SetDates fixes the period and the title, and SetFilter
 * stores the filter and reads the person's journal rows of that period once. Each Prepare then
 * runs BuildBands over those rows: it lays out the columns, resets the caches and totals, and lets
 * AddRows test each row with RowPasses and print it with DetailBand, adding its duration to Summe
 * and CatSum. The run ends with SummaryBand unless it was cancelled. The column boxes live in
 * fCols and are read by ColumnHeader, DetailBand and SummaryBand, so LayoutColumns must run before
 * any of them.
 */
#include "reports/repcomb.h"

#include "reports/repcombtexts.h"
#include "reports/reporttexts.h"

#include <algorithm>

namespace hl {

namespace {

    constexpr double kTimeWidth = 45;
    constexpr double kCatWidth = 40;
    constexpr double kDurWidth = 60;
    // The summary keeps this much of the band's right side for the total.
    constexpr double kTotalWidth = 115;
    // Height of one line of category totals in the summary band.
    constexpr int kCatLineHeight = 20;

    // Used only to show the statement in the message of a failed read; the rows themselves come
    // from the source.
    const QString kOrder = QStringLiteral("ORDER BY ActDate,StartTime");

} // namespace

TFormRepComb::TFormRepComb(const TReportContext& context, QObject* parent)
    : TRepFilteredList(context, parent)
{
}

QString TFormRepComb::ReportName() const { return RepCombTexts::CombinedReport(); }

void TFormRepComb::SetDates(bool CheckOn, TDateTime S, TDateTime E)
{
    // SetPeriod also stores fDated and the first and last day that the read in SetFilter needs,
    // which is why SetDates must come first.
    TitleStr = RepCombTexts::Report() + SetPeriod(CheckOn, S, E);
}

void TFormRepComb::SetFilter(int Personal, int CostId, int GroupSel, const QString& SearchText, const TCatList& CatList,
    const std::vector<bool>& CbCatList, bool UseCat, bool UseLongCostNames, bool UseIndustrie)
{
    SetCommonFilter(Personal, CostId, GroupSel, UseLongCostNames);
    // Compared without case: upper-cased once, not for every row.
    FilterSearchText = SearchText.toUpper();
    FilterCatList = CatList;
    CheckListBoxCat = CbCatList;
    UseWCat = UseCat;
    UseIndustrieMin = UseIndustrie;
    try {
        fRows = Source().JournalRowsOf(Personal, fDated, fFirstDay, fLastDay);
    } catch (const std::exception& e) {
        // The report keeps the rows it read last.
        ShowError(QString::fromUtf8(e.what()), QueryText(QStringLiteral("Journal"), kOrder));
    }
    // An empty search text adds no line. Otherwise the line shows the upper-cased text, so a
    // search for abc reads Text filter: "ABC".
    fTextFilterLine = SearchText.isEmpty()
        ? QString()
        : RepCombTexts::TextFilter() + QLatin1Char('"') + FilterSearchText + QLatin1Char('"');
}

QStringList TFormRepComb::FilterLines() const
{
    QStringList out = TRepFilteredList::FilterLines();
    if (!fTextFilterLine.isEmpty())
        out << fTextFilterLine;
    return out;
}

bool TFormRepComb::RowPasses(const TRepJournalRow& row)
{
    if (!FilterSearchText.isEmpty() && !row.Text.toUpper().contains(FilterSearchText))
        return false;
    if (!CostPasses(row.CostId))
        return false;
    if (!UseWCat)
        return true;
    // A CatId outside FilterCatList, such as -1 for an entry without category, is decided by the
    // last check-list item.
    if (row.CatId < 0 || row.CatId >= static_cast<int>(FilterCatList.size()))
        return !CheckListBoxCat.empty() && CheckListBoxCat.back();
    // A mapped item of -1, or one beyond the check list, means the category has no row there, so
    // the entry is left out.
    const int item = FilterCatList[static_cast<size_t>(row.CatId)];
    return item >= 0 && item < static_cast<int>(CheckListBoxCat.size()) && CheckListBoxCat[static_cast<size_t>(item)];
}

QString TFormRepComb::Duration(std::int64_t value) const
{
    // The settings' UseIndustrie4Prt chooses the duration format; the start and end times in
    // DetailBand always pass false.
    return Time100MinToStr(Layout().UseIndustrie4Prt, value).trimmed();
}

QString TFormRepComb::WorkName(int catId, bool shortText)
{
    // Short and long names are cached separately because style 3 of CategoryTotals asks for both
    // for the same CatId. BuildBands empties both caches on each run.
    QHash<int, QString>& cache = shortText ? fShortNames : fLongNames;
    auto it = cache.find(catId);
    if (it == cache.end())
        it = cache.insert(catId, Source().GetWorkName(catId, shortText));
    return *it;
}

void TFormRepComb::LayoutColumns()
{
    const double bw = BandWidth();
    TColumns c;
    c.DateW = DateColumnWidth();
    // Without time columns, the cost column starts two pixels after the date column.
    double next = c.DateW + 2;
    if (TimePrt) {
        // With times, a DateW of 60 puts From at 61..106, To at 107..152 and the cost column at
        // 154.
        c.StartL = c.DateW + 1;
        c.StartW = kTimeWidth;
        c.EndL = c.DateW + 47;
        c.EndW = kTimeWidth;
        next = c.EndL + c.EndW + 2;
    }
    c.CostL = next;
    // A hidden column keeps its left edge but gets width 0, so the next column starts one pixel
    // after it and VisibleColumnHeader drops its header.
    c.CostW = CostColumnHidden() ? 0 : GetCostColWidth();
    c.PersL = c.CostL + c.CostW + 1;
    c.PersW = PersonColumnHidden() ? 0 : GetPersColWidth();
    c.DurW = kDurWidth;
    // The duration sits at the band's right edge and the category column one pixel left of it.
    // With bw 700, Dur covers 640..700 and Cat 599..639.
    c.DurL = bw - c.DurW;
    if (UseWCat) {
        c.CatW = kCatWidth;
        c.CatL = bw - c.DurW - c.CatW - 1;
    } else {
        // Without categories CatW stays 0, and the remark runs up to the duration column.
        c.CatL = c.DurL;
    }
    c.TextL = c.PersL + c.PersW + 1;
    // The remark takes what is left, four pixels short of the next column, and never drops below 0
    // on a narrow band.
    c.TextW = std::max(0.0, c.CatL - c.TextL - 4);
    fCols = c;
}

TBand TFormRepComb::ColumnHeader(int /*pageNo*/)
{
    const TColumns& c = fCols;
    std::vector<TColumnText> cols = {
        { c.DateL, c.DateW, RepTexts::ColDate(), Qt::AlignLeft },
        { c.StartL, c.StartW, RepTexts::ColFrom(), Qt::AlignLeft },
        { c.EndL, c.EndW, RepTexts::ColTo(), Qt::AlignLeft },
        { c.CostL, c.CostW, RepTexts::ColCostCenter(), Qt::AlignLeft },
        { c.PersL, c.PersW, RepTexts::ColPersonnel(), Qt::AlignLeft },
        { c.TextL, c.TextW, RepTexts::ColRemark(), Qt::AlignLeft },
        { c.CatL, c.CatW, RepTexts::ColCat(), Qt::AlignLeft },
        { c.DurL, c.DurW, RepTexts::ColTime(), Qt::AlignRight },
    };
    return VisibleColumnHeader(std::move(cols));
}

TBand TFormRepComb::DetailBand(const TRepJournalRow& row, const QColor& background)
{
    const TColumns& c = fCols;
    TBand band = RowBand(background);
    const auto line
        = [&](double left, double width, const QString& text, int align) { LineText(band, left, width, text, align); };
    line(c.DateL, c.DateW, DateText(row.ActDate), Qt::AlignLeft);
    if (TimePrt) {
        line(c.StartL, c.StartW, Time100MinToStr(false, row.StartTime).trimmed(), Qt::AlignLeft);
        // A stored end of 0 is midnight at the end of the day.
        const int end = row.EndTime == 0 ? kUnitsPerDay : row.EndTime;
        line(c.EndL, c.EndW, Time100MinToStr(false, end).trimmed(), Qt::AlignLeft);
    }
    RowText(band, c.CostL, c.CostW, CostText(row.CostId));
    RowText(band, c.PersL, c.PersW, PersonName(row.PersId));
    RowText(band, c.TextL, c.TextW, row.Text);
    // An entry without category leaves its cell empty.
    if (UseWCat && row.CatId >= 0)
        line(c.CatL, c.CatW, WorkName(row.CatId, true), Qt::AlignLeft);
    line(c.DurL, c.DurW, Duration(row.Time100Min), Qt::AlignRight);
    return band;
}

QString TFormRepComb::CategoryTotals(int& lines, int& align)
{
    QString text;
    lines = 0;
    align = Qt::AlignLeft;
    const int style = Layout().SumCat;
    if (style < 1 || style > 3)
        return text;
    for (size_t id = 0; id < CatSum.size(); ++id) {
        // Categories without time are left out.
        if (CatSum[id] == 0)
            continue;
        const int cat = static_cast<int>(id);
        if (style == 3) {
            // Short text first, unlike the cost-centre and personnel reports.
            text += WorkName(cat, true) + QStringLiteral(" ( ") + WorkName(cat, false) + QStringLiteral(" ) : ")
                + Duration(CatSum[id]) + QStringLiteral("\r\n");
            ++lines;
        } else {
            text += WorkName(cat, style == 1) + QStringLiteral(" : ") + Duration(CatSum[id]) + QStringLiteral("   ");
        }
    }
    // Style 3 counts its own lines. Styles 1 and 2 run on as one string, estimated at 80
    // characters a line, so 170 characters give 170 / 80 + 1 = 3 lines.
    if (style == 3)
        align = Qt::AlignRight;
    else
        lines = static_cast<int>(text.size()) / 80 + 1;
    return text;
}

TBand TFormRepComb::SummaryBand()
{
    const TColumns& c = fCols;
    const double bw = BandWidth();
    int lines = 0;
    int align = Qt::AlignLeft;
    const QString cats = CategoryTotals(lines, align);
    // At least one line is reserved, so the band is 52 pixels high without totals; three lines
    // give 3 x 20 + 32 = 92.
    const double catHeight = std::max(lines, 1) * kCatLineHeight;
    TBand band(bw, catHeight + 32);
    // A double rule over the duration column, above the total.
    band.Line(QPointF(c.DurL, 2), QPointF(bw, 2), Qt::black);
    band.Line(QPointF(c.DurL, 4), QPointF(bw, 4), Qt::black);
    band.Text(
        QRectF(c.DurL, 6, c.DurW, OneHeight - 2), Duration(Summe), fBoldFont, Qt::black, Qt::AlignRight | Qt::AlignTop);
    // The label box starts kTotalWidth from the right edge and is 115 - 60 - 4 = 51 wide, so it
    // ends four pixels left of the duration column.
    band.Text(QRectF(bw - kTotalWidth, 6, kTotalWidth - c.DurW - 4, OneHeight - 2), RepTexts::Total(), fBoldFont,
        Qt::black, Qt::AlignRight | Qt::AlignTop);
    if (!cats.isEmpty())
        band.MultiText(
            QRectF(0, 6, bw - kTotalWidth, catHeight), cats, fDetailFont, BgrToColor(Layout().ColumFontCol), align);
    return band;
}

void TFormRepComb::BuildBands(TPaginator& pages)
{
    // The columns depend on TimePrt, the filter and UseWCat, so they are laid out again on each
    // run before any band is built.
    LayoutColumns();
    StartRows();
    fShortNames.clear();
    fLongNames.clear();
    // Counter, Summe and the caches are reset here so that repeated Prepare calls start from the
    // same state.
    Counter = 0;
    Summe = 0;
    int catCount = 0;
    try {
        // GetFreeCatId's value bounds the CatIds that are summed; a negative value counts as 0.
        catCount = std::max(0, Source().GetFreeCatId());
    } catch (const std::exception&) {
        catCount = 0; // no category totals rather than no report
    }
    CatSum.assign(static_cast<size_t>(catCount), 0);
    const bool done = AddRows(
        pages, fRows, [this](const TRepJournalRow& row) { return RowPasses(row); },
        [this, catCount](const TRepJournalRow& row, const QColor& color) {
            // AddRows calls this only for rows that pass. A CatId at or above catCount counts in
            // Summe but not in CatSum.
            Summe += row.Time100Min;
            if (row.CatId >= 0 && row.CatId < catCount)
                CatSum[static_cast<size_t>(row.CatId)] += row.Time100Min;
            return DetailBand(row, color);
        });
    // A cancelled run adds no summary band.
    if (done)
        pages.Add(SummaryBand());
}

} // namespace hl
