/*
 * Builds the expenses report as a list of bands. SetDates makes the title, SetFilter reads the
 * period's expenses of one person or all into fRows, and BuildBands lays out the columns, adds one
 * detail band per expense that passes the cost-centre filter and ends with a summary band. The
 * column boxes set in LayoutColumns are shared by the column header, detail and summary bands, so
 * they must be laid out before any band is made. NumBeleg and Summe are counted while rows are
 * added and are read by the summary.
 */
#include "reports/repexpens.h"

#include "core/journal.h"
#include "reports/repcombtexts.h"
#include "reports/reporttexts.h"

#include <algorithm>

namespace hl {

namespace {

    constexpr double kAmountWidth = 80;
    constexpr double kTotalWidth = 200;
    // Keeps right-aligned reference numbers off the cost centre beside them.
    constexpr double kRefGap = 6;

    // Used only for the text of the error message; the rows themselves come from ExpenseRows.
    const QString kOrder = QStringLiteral("ORDER BY ActDate, PersId, CostId, BelegNo");

} // namespace

TFormRepExpens::TFormRepExpens(const TReportContext& context, QObject* parent)
    : TRepFilteredList(context, parent)
{
}

QString TFormRepExpens::ReportName() const { return RepCombTexts::ExpensesReport(); }

void TFormRepExpens::SetDates(bool CheckOn, TDateTime S, TDateTime E)
{
    // With the default text the fixed report name is the title, else the layout's own title; the
    // period text is appended either way.
    const QString title = Layout().UseDefaultExpText ? RepCombTexts::ExpensesReport() : Layout().ExpRepTitle;
    TitleStr = title + SetPeriod(CheckOn, S, E);
}

void TFormRepExpens::SetFilter(int Personal, int CostId, int GroupSel, bool UseLongCostNames)
{
    SetCommonFilter(Personal, CostId, GroupSel, UseLongCostNames);
    try {
        // The period read here is the one stored by SetDates, which is why SetDates must come
        // first.
        fRows = Source().ExpenseRows(Personal, fDated, fFirstDay, fLastDay);
    } catch (const std::exception& e) {
        // The report keeps the rows it read last.
        ShowError(QString::fromUtf8(e.what()), QueryText(QStringLiteral("Expense"), kOrder));
    }
}

void TFormRepExpens::LayoutColumns()
{
    const double bw = BandWidth();
    TColumns c;
    // Columns run left to right with 2-pixel gaps, and a hidden column keeps width 0 but still its
    // gap; e.g. a date width of 60 with reference numbers (50) puts RefL at 62 and CostL at 114,
    // without them CostL at 64. The amount sits flush at the right edge and the remark takes what
    // is left, never less than 0.
    c.DateW = DateColumnWidth();
    c.RefL = c.DateW + 2;
    c.RefW = Layout().UseExpRefNo ? BelegWid : 0;
    c.CostL = c.RefL + c.RefW + 2;
    c.CostW = CostColumnHidden() ? 0 : GetCostColWidth();
    c.PersL = c.CostL + c.CostW + 2;
    c.PersW = PersonColumnHidden() ? 0 : GetPersColWidth();
    c.AmountW = kAmountWidth;
    c.AmountL = bw - c.AmountW;
    c.TextL = c.PersL + c.PersW + 2;
    c.TextW = std::max(0.0, c.AmountL - 2 - c.TextL);
    fCols = c;
}

TBand TFormRepExpens::ColumnHeader(int /*pageNo*/)
{
    const TColumns& c = fCols;
    // The calculation heading is used only when more than one text line per row is shown and
    // calculations are switched on.
    const QString remark
        = NoTextLine > 1 && Layout().UseExpCalc ? RepCombTexts::ColRemarkCalc() : RepTexts::ColRemark();
    std::vector<TColumnText> cols = {
        { c.DateL, c.DateW, RepTexts::ColDate(), Qt::AlignLeft },
        { c.RefL, c.RefW - kRefGap, RepCombTexts::ColRef(), Qt::AlignRight },
        { c.CostL, c.CostW, RepTexts::ColCostCenter(), Qt::AlignLeft },
        { c.PersL, c.PersW, RepTexts::ColPersonnel(), Qt::AlignLeft },
        { c.TextL, c.TextW, remark, Qt::AlignLeft },
        { c.AmountL, c.AmountW, RepCombTexts::ColAmount(), Qt::AlignRight },
    };
    return VisibleColumnHeader(std::move(cols));
}

TBand TFormRepExpens::DetailBand(const TRepExpenseRow& row, const QColor& background)
{
    const TColumns& c = fCols;
    TBand band = RowBand(background);
    const auto line
        = [&](double left, double width, const QString& text, int align) { LineText(band, left, width, text, align); };
    line(c.DateL, c.DateW, DateText(row.ActDate), Qt::AlignLeft);
    // The reference number is drawn only when its column is shown.
    if (c.RefW > 0)
        line(c.RefL, c.RefW - kRefGap, TJournalStore::GetBelegNoPlus(row.BelegNo) + QLatin1Char(' '), Qt::AlignRight);
    RowText(band, c.CostL, c.CostW, CostText(row.CostId));
    RowText(band, c.PersL, c.PersW, PersonName(row.PersId));
    QString text = row.Text;
    // The calculation text is appended below the remark after a line break.
    if (Layout().UseExpCalc)
        text += QStringLiteral("\r\n")
            + TJournalStore::GetSpesenCalc(row.Typ, row.Param1, row.Param2, row.Param3, row.Param4);
    RowText(band, c.TextL, c.TextW, text);
    line(c.AmountL, c.AmountW, AmountToStr(row.Amount), Qt::AlignRight);
    return band;
}

TBand TFormRepExpens::SummaryBand()
{
    const TColumns& c = fCols;
    const double bw = BandWidth();
    TBand band(bw, 6 + OneHeight + 6);
    // Two rules over the amount column mark the grand total; the count and total texts start below
    // them at 6.
    band.Line(QPointF(c.AmountL, 2), QPointF(bw, 2), Qt::black);
    band.Line(QPointF(c.AmountL, 4), QPointF(bw, 4), Qt::black);
    // With the default text the count is formatted into the translated pattern; otherwise the
    // layout's own label gets ": " and the number, e.g. "Trips: 12".
    const QString count = Layout().UseDefaultExpText
        ? QString::asprintf(qPrintable(RepCombTexts::TotalExpenseEntries()), NumBeleg)
        : Layout().ExpRepSummation + QStringLiteral(": ") + QString::number(NumBeleg);
    band.Text(
        QRectF(0, 6, bw - kTotalWidth - 4, OneHeight - 2), count, fBoldFont, Qt::black, Qt::AlignLeft | Qt::AlignTop);
    QString total = AmountToStr(Summe);
    const QString currency = Layout().CurrencyString();
    // The currency is appended only when one is set, so no stray space follows the total.
    if (!currency.isEmpty())
        total += QLatin1Char(' ') + currency;
    band.Text(QRectF(bw - kTotalWidth, 6, kTotalWidth, OneHeight - 2), total, fBoldFont, Qt::black,
        Qt::AlignRight | Qt::AlignTop);
    return band;
}

void TFormRepExpens::BuildBands(TPaginator& pages)
{
    LayoutColumns();
    StartRows();
    // The counters are reset here so that building the report again does not add to the previous
    // totals.
    Counter = 0;
    Summe = 0;
    NumBeleg = 0;
    const bool done = AddRows(
        pages, fRows, [this](const TRepExpenseRow& row) { return RowPasses(row); },
        [this](const TRepExpenseRow& row, const QColor& color) {
            ++NumBeleg;
            Summe += row.Amount;
            return DetailBand(row, color);
        });
    // The summary is added only when AddRows reports the rows finished; otherwise the report ends
    // without a total.
    if (done)
        pages.Add(SummaryBand());
}

} // namespace hl
