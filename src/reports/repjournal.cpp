/*
 * Implements what journal reports grouped by a master record share. OpenDataSets loads lookup
 * tables of persons, cost centres and categories, ReopenDetail loads the journal rows and applies
 * the person filter, and BuildBands groups those rows by the id from MasterOf, walks the ids from
 * MasterIds in order and emits header, detail, footer and summary bands through virtual hooks that
 * the subclasses decide. Summe collects the current group's durations and each group footer moves
 * it into Total, while CatSum collects per category and is folded into CatTotSum; all are reset at
 * the start of every build. fRowsLoaded makes the rows load once after each OpenDataSets.
 */
#include "reports/repjournal.h"

#include "core/clock.h"
#include "core/prompt.h"
#include "reports/reporttexts.h"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace hl {

namespace {

    constexpr double kTimeWidth = 45;
    constexpr double kCatWidth = 40;
    constexpr double kDurWidth = 60;
    constexpr int kGroupHeaderHeight = 33;
    constexpr int kGroupHeaderTallHeight = 63;

} // namespace

TRepJournalGroups::TRepJournalGroups(const TReportContext& context, QObject* parent)
    : TFormRepBasis(context, parent)
    , fSource(context.Source)
    , fPrompt(context.Prompt)
{
    // The time font starts as the detail font; LayoutColumns may switch it to a smaller one.
    fDetailFont = DetailFont();
    fBoldFont = DetailBoldFont();
    fTimeFont = fDetailFont;
}

void TRepJournalGroups::OpenDataSets()
{
    // The lookups are cleared first so nothing from an earlier load survives a reload.
    fPersons.clear();
    fCosts.clear();
    fCats.clear();
    fFullPaths.clear();
    try {
        for (const TRepPerson& p : fSource.Persons())
            fPersons.insert(p.PersID, p.FullName());
        for (const TRepCost& c : fSource.CostCentres())
            fCosts.insert(c.CostId, c);
        for (const TRepCategory& c : fSource.Categories())
            fCats.insert(c.CatId, c);
    } catch (const std::exception& e) {
        ShowDetailError(QString::fromUtf8(e.what()), FilterText());
    }
    // Marks the rows stale so the next BuildBands reloads them with the current filter.
    fRowsLoaded = false;
}

void TRepJournalGroups::ReopenDetail()
{
    try {
        // An invalid filter is turned into an exception so it is reported like a failed read and
        // the rows loaded before are kept.
        if (!fFilterValid)
            throw std::runtime_error("invalid person list");
        std::vector<TRepJournalRow> rows = fSource.JournalRows(fDated, fFirstDay, fLastDay);
        // With the own-person flag only rows of fOwnPerson remain; otherwise rows of every
        // suppressed id are removed; with neither the rows stay untouched.
        if (fOwnOnly || !fSuppressed.isEmpty()) {
            std::erase_if(rows, [this](const TRepJournalRow& r) {
                return fOwnOnly ? r.PersId != fOwnPerson : fSuppressed.contains(r.PersId);
            });
        }
        fRows = std::move(rows);
        fRowsLoaded = true;
    } catch (const std::exception& e) {
        ShowDetailError(QString::fromUtf8(e.what()), FilterText());
        fRowsLoaded = true; // the report shows the rows as last loaded
    }
}

void TRepJournalGroups::ShowDetailError(const QString& error, const QString& filterText)
{
    fPrompt.ShowMessage(RepTexts::ErrorIn() + error + QStringLiteral(" :") + filterText, TPromptKind::Error);
}

QString TRepJournalGroups::FilterText() const
{
    QString f;
    // Built for the error message only; e.g. days 1000 to 1030 with own person 5 give "(ActDate>=
    // 1000) AND (ActDate<=1030) AND (PersId =5)", and a suppressed list "3,4" instead gives "...
    // AND NOT(PersId IN (3,4))". Either part alone is returned without AND.
    if (fDated)
        f = QStringLiteral("(ActDate>= %1) AND (ActDate<=%2)").arg(fFirstDay).arg(fLastDay);
    QString persons;
    if (fOwnOnly)
        persons = QStringLiteral("PersId =%1").arg(fOwnPerson);
    else if (!fSuppressedText.isEmpty())
        persons = QStringLiteral("NOT(PersId IN (%1))").arg(fSuppressedText);
    if (persons.isEmpty())
        return f;
    if (f.isEmpty())
        return persons;
    return f + (fOwnOnly ? QStringLiteral(" AND (%1)").arg(persons) : QStringLiteral(" AND ") + persons);
}

QString TRepJournalGroups::JournalTitle(bool dated, TDateTime s, TDateTime e)
{
    if (!dated)
        return RepTexts::Journal();
    // Dates are shown in the short format of the default locale.
    const QLocale loc;
    return RepTexts::Journal() + RepTexts::From() + loc.toString(TDateTimeToDate(s), QLocale::ShortFormat)
        + RepTexts::To() + loc.toString(TDateTimeToDate(e), QLocale::ShortFormat);
}

QString TRepJournalGroups::Duration(std::int64_t value) const { return Time100MinToStr(UseIndustrieMin, value); }

// An unknown id gives an empty name, since QHash::value returns a default string.
QString TRepJournalGroups::PersonName(int persId) const { return fPersons.value(persId).trimmed(); }

QString TRepJournalGroups::CostName(int costId) const { return fCosts.value(costId).CostName; }

QString TRepJournalGroups::CostFullPath(int costId)
{
    auto it = fFullPaths.find(costId);
    // A path is fetched once per id and cached until OpenDataSets or the next layout clears the
    // cache.
    if (it == fFullPaths.end())
        it = fFullPaths.insert(costId, fSource.GetCostPosFullPath(costId));
    return *it;
}

QString TRepJournalGroups::CategoryText(const std::vector<std::int64_t>& sums, int& lines, int& align) const
{
    QString text;
    lines = 0;
    align = Qt::AlignLeft;
    const int style = Layout().SumCat;
    // Styles outside 1 to 3 mean no category summary: empty text and zero lines.
    if (style < 1 || style > 3)
        return text;
    int count = 0;
    // The index into sums is the category id; zero sums and ids without a loaded category are
    // skipped.
    for (size_t id = 0; id < sums.size(); ++id) {
        if (sums[id] == 0)
            continue;
        const auto cat = fCats.constFind(static_cast<int>(id));
        if (cat == fCats.constEnd())
            continue;
        // Style 3 puts each category on its own line as long text, short text and duration; styles
        // 1 and 2 run the short or long names together, separated by three spaces.
        if (style == 3) {
            text += cat->CatText + QStringLiteral(" ( ") + cat->ShortText + QStringLiteral(" ) : ") + Duration(sums[id])
                + QStringLiteral("\r\n");
            ++count;
        } else {
            text += (style == 1 ? cat->ShortText : cat->CatText) + QStringLiteral(" : ") + Duration(sums[id])
                + QStringLiteral("   ");
        }
    }
    if (style == 3) {
        lines = count;
        align = Qt::AlignRight;
    } else {
        // The line count of the run-on text is estimated at 80 characters per line, e.g. 170
        // characters give 3 lines.
        lines = static_cast<int>(text.size()) / 80 + 1;
    }
    return text;
}

// ---------------------------------------------------------------------------

void TRepJournalGroups::LayoutColumns()
{
    ResetDates();
    // The path cache is cleared so each build reads the cost-centre paths afresh.
    fFullPaths.clear();
    // Long date and time formats need a wider date column and smaller times.
    fTimeFont = ReportLocale().timeFormat(QLocale::ShortFormat).size() > 5 ? ReportFont(PtToPx(6)) : fDetailFont;
    const double bw = BandWidth();
    TColumns c;
    c.DateW = DateColumnWidth();
    c.StartL = c.DateW + 2;
    // With times the start column follows the date and the end column starts 47 pixels later (the
    // start's 45 width plus a gap of 2); without times both have width 0 and the name follows the
    // date directly, e.g. a date width of 60 gives NameL 156 with times and 64 without.
    if (TimePrt) {
        c.StartW = kTimeWidth;
        c.EndL = c.DateW + 49;
        c.EndW = kTimeWidth;
    } else {
        c.EndL = c.StartL;
    }
    c.NameL = c.EndL + c.EndW + 2;
    c.NameW = NameWidth();
    c.DurW = kDurWidth;
    // The duration is flush right and the category column, when shown, sits 2 pixels left of it;
    // the remark takes the remaining width less 4 and never goes below 0.
    c.DurL = bw - c.DurW;
    c.CatW = UseWCat ? kCatWidth : 0;
    c.CatL = bw - c.DurW - c.CatW - 2;
    c.TextL = c.NameL + c.NameW + 2;
    c.TextW = std::max(0.0, (UseWCat ? c.CatL : c.DurL) - c.TextL - 4);
    fCols = c;
}

TRepJournalGroups::TColumns TRepJournalGroups::Columns() const { return fCols; }

TBand TRepJournalGroups::ColumnHeader(int /*pageNo*/)
{
    const TColumns& c = fCols;
    std::vector<TColumnText> cols = {
        { c.DateL, c.DateW, RepTexts::ColDate(), Qt::AlignLeft },
        { c.NameL, c.NameW, NameHeader(), Qt::AlignLeft },
        { c.TextL, c.TextW, RepTexts::ColRemark(), Qt::AlignLeft },
        { c.DurL, c.DurW, RepTexts::ColTime(), Qt::AlignRight },
    };
    // Time and category headings are added only for columns that are shown.
    if (TimePrt) {
        cols.push_back({ c.StartL, c.StartW, RepTexts::ColFrom(), Qt::AlignLeft });
        cols.push_back({ c.EndL, c.EndW, RepTexts::ColTo(), Qt::AlignLeft });
    }
    if (UseWCat)
        cols.push_back({ c.CatL, c.CatW, RepTexts::ColCat(), Qt::AlignLeft });
    return ColumnHeaderBand(cols);
}

TBand TRepJournalGroups::GroupHeaderBand(int id)
{
    const double bw = BandWidth();
    const QString text = GroupHeaderText(id);
    const QFont font = ReportFont(13, true);
    // A heading wider than the band gets the taller band so its wrapped text has room for a second
    // line.
    const bool tall = TTextMeasure::Width(font, text) > bw;
    TBand band(bw, tall ? kGroupHeaderTallHeight : kGroupHeaderHeight);
    band.Fill(QRectF(0, 0, bw, band.Height), BgrToColor(Layout().ListBgndCol));
    band.MultiText(QRectF(2, 8, bw - 4, band.Height - 10), text, font, Qt::black, Qt::AlignLeft);
    return band;
}

TBand TRepJournalGroups::DetailBand(const TRepJournalRow& row, const QColor& background)
{
    const TColumns& c = fCols;
    TBand band = RowBand(background);
    const int top = Qt::AlignTop;
    band.Text(
        QRectF(c.DateL, 1, c.DateW, OneHeight - 2), DateText(row.ActDate), fDetailFont, Qt::black, Qt::AlignLeft | top);
    if (TimePrt) {
        // Start and end are times of day: "8.50" would read as ten to nine,
        // so decimal hours are for the durations alone.
        band.Text(QRectF(c.StartL, 1, c.StartW, OneHeight - 2), Time100MinToStr(false, row.StartTime).trimmed(),
            fTimeFont, Qt::black, Qt::AlignLeft | top);
        // A stored end of 0 is midnight at the end of the day.
        const int end = row.EndTime == 0 ? kUnitsPerDay : row.EndTime;
        band.Text(QRectF(c.EndL, 1, c.EndW, OneHeight - 2), Time100MinToStr(false, end).trimmed(), fTimeFont, Qt::black,
            Qt::AlignLeft | top);
    }
    band.Text(QRectF(c.NameL, 1, c.NameW, OneHeight - 2), NameText(row), fDetailFont, Qt::black, Qt::AlignLeft | top);
    if (!row.Text.isEmpty()) {
        // With several text lines the remark is wrapped into the row height; with one line only
        // its first line is shown.
        if (NoTextLine > 1)
            band.MultiText(
                QRectF(c.TextL, 1, c.TextW, DetailRowHeight() - 1), row.Text, fDetailFont, Qt::black, Qt::AlignLeft);
        else
            band.Text(QRectF(c.TextL, 1, c.TextW, OneHeight - 2), FirstLine(row.Text), fDetailFont, Qt::black,
                Qt::AlignLeft | top);
    }
    // A row without a category (negative id) or with an unknown id leaves the category cell empty.
    if (UseWCat && row.CatId >= 0) {
        const auto cat = fCats.constFind(row.CatId);
        if (cat != fCats.constEnd())
            band.Text(
                QRectF(c.CatL, 1, c.CatW, OneHeight - 2), cat->ShortText, fDetailFont, Qt::black, Qt::AlignLeft | top);
    }
    band.Text(QRectF(c.DurL, 1, c.DurW, OneHeight - 2), Duration(row.Time100Min).trimmed(), fDetailFont, Qt::black,
        Qt::AlignRight | top);
    return band;
}

TBand TRepJournalGroups::GroupFooterBand(int id)
{
    const TColumns& c = fCols;
    const double bw = BandWidth();
    TBand band(bw, 0);
    band.Line(QPointF(c.DurL, 1), QPointF(bw, 1), Qt::black);
    band.Text(QRectF(c.DurL, 3, c.DurW, OneHeight - 2), Duration(Summe).trimmed(), fBoldFont, Qt::black,
        Qt::AlignRight | Qt::AlignTop);
    // The group's sum moves into the grand total here, so the footer must be built at most once
    // per group and before the summary.
    Total += Summe;
    Summe = 0;
    // The label's width is measured so the total label ends 6 pixels left of the duration column
    // whatever its translation.
    const double labelW = std::ceil(TTextMeasure::Width(fBoldFont, RepTexts::Total())) + 4;
    const double labelL = c.DurL - 6 - labelW;
    band.Text(QRectF(labelL, 3, labelW, OneHeight - 2), RepTexts::Total(), fBoldFont, Qt::black,
        Qt::AlignRight | Qt::AlignTop);

    int lines = 1;
    int align = Qt::AlignRight;
    QString text;
    // With a category summary the group's category sums are folded into CatTotSum and cleared;
    // without one the footer shows the subclass's FooterName text instead.
    if (Layout().SumCat >= 1 && Layout().SumCat <= 3) {
        text = CategoryText(CatSum, lines, align);
        for (size_t i = 0; i < CatSum.size(); ++i) {
            CatTotSum[i] += CatSum[i];
            CatSum[i] = 0;
        }
    } else {
        text = FooterName(id);
    }
    // The text area is at least one line high; the band grows to 3 above plus 4 below the text.
    const double h = std::max(lines, 1) * SumOneHeight;
    band.MultiText(QRectF(0, 3, std::max(0.0, labelL - 10), h), text, fDetailFont, Qt::black, align);
    band.Height = 3 + h + 4;
    return band;
}

TBand TRepJournalGroups::SummaryBand()
{
    const TColumns& c = fCols;
    const double bw = BandWidth();
    TBand band(bw, 0);
    // With all masters selected the grand total is Total, which the group footers fill; with one
    // selected master Summe is used instead.
    const std::int64_t total = CPos == -1 ? Total : Summe;
    band.Line(QPointF(c.DurL, 2), QPointF(bw, 2), Qt::black);
    band.Line(QPointF(c.DurL, 4), QPointF(bw, 4), Qt::black);
    band.Text(QRectF(c.DurL, 6, c.DurW, OneHeight - 2), Duration(total).trimmed(), fBoldFont, Qt::black,
        Qt::AlignRight | Qt::AlignTop);
    const double labelW = std::ceil(TTextMeasure::Width(fBoldFont, RepTexts::Total())) + 4;
    const double labelL = c.DurL - 6 - labelW;
    band.Text(QRectF(labelL, 6, labelW, OneHeight - 2), RepTexts::Total(), fBoldFont, Qt::black,
        Qt::AlignRight | Qt::AlignTop);

    // For one selected master, whatever CatSum still holds is added to CatTotSum before the
    // category text is built.
    if (CPos >= 0) {
        for (size_t i = 0; i < CatSum.size(); ++i)
            CatTotSum[i] += CatSum[i];
    }
    int lines = 0;
    int align = Qt::AlignLeft;
    QString text = CategoryText(CatTotSum, lines, align);
    // Run-on styles end with a line break so the appendix starts on a new line; style 3 already
    // ends each line with one.
    if (Layout().SumCat == 1 || Layout().SumCat == 2)
        text += QStringLiteral("\r\n");
    text += SummaryAppendix(total, lines);
    // The lines of the category text plus any the appendix adds set the height; with none, no text
    // is drawn and the band keeps one line's height.
    const double h = lines * SummaryLineHeight();
    if (h > 0)
        band.MultiText(QRectF(0, 6, std::max(0.0, labelL - 10), h), text, fDetailFont, Qt::black, align);
    band.Height = std::max(6.0 + OneHeight, 6 + h) + 4;
    return band;
}

void TRepJournalGroups::BuildBands(TPaginator& pages)
{
    LayoutColumns();
    Summe = 0;
    Total = 0;
    Counter = 0;
    // Category sums are indexed by id below GetFreeCatId, clamped at 0; rows with ids outside that
    // range still print but are not summed.
    const int catCount = std::max(0, fSource.GetFreeCatId());
    CatSum.assign(static_cast<size_t>(catCount), 0);
    CatTotSum.assign(static_cast<size_t>(catCount), 0);
    // Rows are reloaded only after OpenDataSets marked them stale, so repeated builds reuse them.
    if (!fRowsLoaded)
        ReopenDetail();

    // Pointers into fRows keep each group's rows in load order; fRows must not change while the
    // map is in use.
    std::unordered_map<int, std::vector<const TRepJournalRow*>> groups;
    for (const TRepJournalRow& r : fRows)
        groups[MasterOf(r)].push_back(&r);

    const std::vector<int> ids = MasterIds();
    const int count = static_cast<int>(ids.size());
    for (int i = 0; i < count; ++i) {
        // When Step returns true the build stops at once, without the remaining groups, footers or
        // summary.
        if (Step(i, count))
            return;
        const int id = ids[static_cast<size_t>(i)];
        const auto g = groups.find(id);
        if (g == groups.end())
            continue; // nothing of this master in the period
        // Each group restarts the row colour alternation; SuprsFlg tells whether the group is
        // printed, and rows of an unprinted group are neither drawn nor summed.
        Counter = 0;
        SuprsFlg = GroupPrinted(id);
        if (SuprsFlg)
            pages.Add(GroupHeaderBand(id));
        for (const TRepJournalRow* row : g->second) {
            if (!SuprsFlg) {
                if (CountSuppressedRows())
                    ++Counter;
                continue;
            }
            pages.Add(DetailBand(*row, RowColor(Counter)));
            ++Counter;
            Summe += row->Time100Min;
            if (row->CatId >= 0 && row->CatId < catCount)
                CatSum[static_cast<size_t>(row->CatId)] += row->Time100Min;
        }
        // The footer is asked for every master that has rows, whether its group was printed or
        // not.
        if (FooterPrinted(id))
            pages.Add(GroupFooterBand(id));
    }
    if (SummaryPrinted())
        pages.Add(SummaryBand());
}

} // namespace hl
