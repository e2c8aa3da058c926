/*
 * Builds the working-time report. SetPers loads the persons and each cost centre's attribute.
 * SetDates loads the journal rows of the period, or every row, and sets StartD and EndeD.
 * BuildBands walks the reported persons and turns each day from StartD to before EndeD into a
 * TDayRow and then a detail band. Entries on cost centres whose attribute has bit 0 set count as
 * non-working time. Per-person sums in the Summe fields move into the Total fields in each group
 * footer. Balances come from the stored balance plus the working time minus the target time since
 * its day.
 */
#include "reports/repworkhour.h"

#include "core/clock.h"
#include "core/prompt.h"
#include "reports/reporttexts.h"
#include "reports/repworkhourtexts.h"

#include <QSet>

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace hl {

namespace {

    namespace T = WorkHourTexts;

    // Widths in report pixels for the start and end columns and the upper bound of each duration
    // column.
    constexpr double kTimeWidth = 80;
    constexpr double kDurWidth = 110;
    constexpr double kDurInset = 4;
    constexpr int kTitleHeight = 63;
    constexpr int kGroupHeaderHeight = 33;
    constexpr int kOneLine = 17;
    // The letter form: the address block right above the title.
    constexpr int kLetterHeight = 350;
    constexpr int kAddressTop = 100;
    constexpr int kAddressHeight = 180;
    constexpr int kAddressWidth = 255;
    constexpr int kLetterTitleTop = 280;
    // How many days pass between two progress reports.
    constexpr int kProgressDays = 64;

} // namespace

TFormRepWorkHour::TFormRepWorkHour(const TReportContext& context, QObject* parent)
    : TFormRepBasis(context, parent)
    , fSource(context.Source)
    , fPrompt(context.Prompt)
{
    fFont = DetailFont();
    fBold = DetailBoldFont();
}

QString TFormRepWorkHour::ReportName() const { return T::WorkingtimePrint(); }

void TFormRepWorkHour::SetPers(int PersId, bool UseSoll, bool MailFormat)
{
    Pers = PersId;
    SollUse = UseSoll;
    // The letter form needs a single person, so it is dropped when PersId is -1.
    MailForm = MailFormat && PersId >= 0;
    Counter = 0;
    SummeIst = SummeNIst = SummeSol = 0;
    fPersons.clear();
    fAttrib.clear();
    try {
        fPersons = fSource.Persons();
        for (const TRepCost& c : fSource.CostCentres())
            fAttrib.insert(c.CostId, c.Attrib);
    } catch (const std::exception&) {
        ShowError(FilterText());
    }
    // FindRange uses both fPersons and fRows; SetDates runs it again after reloading the rows.
    if (!fDated)
        FindRange();
}

void TFormRepWorkHour::SetDates(bool CheckOn, TDateTime S, TDateTime E)
{
    fDated = CheckOn;
    fFirstDay = static_cast<int>(Trunc(S));
    fLastDay = static_cast<int>(Trunc(E));
    StartD = fFirstDay;
    // EndeD is exclusive: a last day of 100 gives EndeD 101.
    EndeD = fLastDay + 1;
    if (CheckOn) {
        TitleStr = T::Worktime() + RepTexts::From()
            + ReportLocale().toString(DayNoToQDate(fFirstDay), QLocale::ShortFormat) + RepTexts::To()
            + ReportLocale().toString(DayNoToQDate(fLastDay), QLocale::ShortFormat);
    } else {
        TitleStr = T::Worktime();
    }
    LoadDetail();
    if (!CheckOn)
        FindRange();
}

void TFormRepWorkHour::LoadDetail()
{
    try {
        // If JournalRows throws, fRows keeps its previous content.
        fRows = fSource.JournalRows(fDated, fFirstDay, fLastDay);
    } catch (const std::exception&) {
        ShowError(FilterText());
    }
}

// Without period the days run from the first to the last entry of every
// reported person: the range of one person alone left the others' later
// entries unreached.
void TFormRepWorkHour::FindRange()
{
    QSet<int> known;
    for (const TRepPerson& p : fPersons)
        known.insert(p.PersID);
    int first = 0;
    int last = -1;
    for (const TRepJournalRow& r : fRows) {
        // Rows of persons who are not reported are skipped. When fPersons is empty, for example
        // after a failed load, the unknown-person test is switched off.
        if (!Reported(r.PersId) || (!known.isEmpty() && !known.contains(r.PersId)))
            continue;
        // Since first starts at 0 and last at -1, last < first marks that no row has been taken
        // yet.
        if (last < first) {
            first = last = r.ActDate;
        } else {
            first = std::min(first, r.ActDate);
            last = std::max(last, r.ActDate);
        }
    }
    if (last < first) {
        // With no rows both bounds are today, so the day loop in DayRows runs zero times.
        StartD = EndeD = Clock().Today();
        return;
    }
    StartD = first;
    // Rows on days 10 and 14 give StartD 10 and EndeD 15.
    EndeD = last + 1;
}

QString TFormRepWorkHour::FilterText() const
{
    // This text appears only in error messages.
    return fDated ? QStringLiteral("(ActDate>=%1) AND (ActDate<=%2)").arg(fFirstDay).arg(fLastDay) : QString();
}

void TFormRepWorkHour::ShowError(const QString& filterText)
{
    fPrompt.ShowMessage(RepTexts::ErrorIn() + filterText, TPromptKind::Error);
}

QString TFormRepWorkHour::Duration(std::int64_t value) const
{
    const QString text = Time100MinToStr(Layout().UseIndustrie4Prt, value);
    // The sign stands in front of the padding; next to the digits it reads.
    if (text.startsWith(QLatin1Char('-')))
        return QLatin1Char('-') + text.mid(1).trimmed();
    return text.trimmed();
}

QString TFormRepWorkHour::TimeText(int time100Min)
{
    // Texts are cached per time value; BuildBands clears the cache for each run.
    auto it = fTimes.find(time100Min);
    if (it == fTimes.end()) {
        // Times at or past a full day show the end-of-day text instead of a wrapped clock time.
        const QString text = time100Min >= kUnitsPerDay ? T::EndOfDay() : TimeOfDayToStr(Time100MinToTime(time100Min));
        it = fTimes.insert(time100Min, text);
    }
    return *it;
}

// ---------------------------------------------------------------------------

void TFormRepWorkHour::LayoutColumns()
{
    ResetDates();
    const double bw = BandWidth();
    TColumns c;
    c.DateW = DateColumnWidth();
    c.StartL = c.DateW + 4;
    c.StartW = kTimeWidth;
    c.EndL = c.StartL + c.StartW + 4;
    c.EndW = kTimeWidth;
    const double rest = bw - (c.EndL + c.EndW + 8);
    // The four duration columns share the room to the right of the end column, each at most
    // kDurWidth wide. With a band width of 700 and a date width of 80: StartL is 84, EndL is 168,
    // rest is 700 - 256 = 444, and DurW = min(110, 111) = 110.
    c.DurW = std::min(kDurWidth, std::floor(rest / 4));
    // The columns are placed right to left from the band edge. In the example above: NIstL 590,
    // DiffL 480, SolL 370, IstL 260.
    c.NIstL = bw - c.DurW;
    c.DiffL = c.NIstL - c.DurW;
    c.SolL = c.DiffL - c.DurW;
    c.IstL = c.SolL - c.DurW;
    fCols = c;
}

TBand TFormRepWorkHour::ColumnHeader(int /*pageNo*/)
{
    const TColumns& c = fCols;
    const double w = c.DurW - kDurInset;
    std::vector<TColumnText> cols = {
        { c.DateL + 2, c.DateW - 2, T::ColDate(), Qt::AlignLeft },
        { c.IstL, w, T::ColWorktime(), Qt::AlignRight },
        { c.NIstL, w, T::ColNonWorktime(), Qt::AlignRight },
    };
    // The start and end headers appear only when TimePrt is set, matching DetailBand.
    if (TimePrt) {
        cols.push_back({ c.StartL, c.StartW, T::ColWorkStart(), Qt::AlignLeft });
        cols.push_back({ c.EndL, c.EndW, T::ColWorkEnd(), Qt::AlignLeft });
    }
    if (SollUse) {
        cols.push_back({ c.SolL, w, T::ColTargetHours(), Qt::AlignRight });
        cols.push_back({ c.DiffL, w, T::ColDifference(), Qt::AlignRight });
    }
    return ColumnHeaderBand(cols);
}

TBand TFormRepWorkHour::Title()
{
    if (!MailForm) {
        TBand band = TFormRepBasis::Title();
        // The title band is at least kTitleHeight tall, even when the base title is shorter.
        band.Height = std::max<double>(band.Height, kTitleHeight);
        return band;
    }
    const double bw = BandWidth();
    TBand band(bw, kLetterHeight);
    QString address;
    try {
        // If the lookup fails, the address stays empty but the date still prints.
        address = fSource.GetPersAddr(Pers);
    } catch (const std::exception&) {
        ShowError(FilterText());
    }
    // Five line breaks separate the address block from the date.
    for (int i = 0; i < 5; ++i)
        address += QStringLiteral("\r\n");
    address += ReportLocale().toString(Clock().Now().date(), T::LetterDateFormat());
    band.MultiText(QRectF(bw - kAddressWidth, kAddressTop, kAddressWidth, kAddressHeight), address, fFont, Qt::black,
        Qt::AlignLeft);
    const QFont font = ReportFont(PtToPx(Layout().TitelSize), true);
    band.MultiText(
        QRectF(0, kLetterTitleTop, bw, TTextMeasure::LineHeight(font)), TitleStr, font, Qt::black, Qt::AlignLeft, true);
    return band;
}

bool TFormRepWorkHour::DayRows(
    int persId, const TEntries& entries, std::vector<TDayRow>& rows, int doneBefore, int total)
{
    rows.clear();
    std::vector<int> sol;
    // Target times are read once for the whole range; index d - StartD holds day d.
    if (SollUse)
        sol = fSource.GetSollDays(persId, StartD, EndeD);
    size_t next = 0;
    // This skip relies on the entries being ordered by day, as JournalRows returns them.
    while (next < entries.size() && entries[next]->ActDate < StartD)
        ++next;
    for (int d = StartD; d < EndeD; ++d) {
        // A true result from Step means cancelled; returning false makes BuildBands stop without a
        // summary. doneBefore carries progress on across persons.
        if ((d - StartD) % kProgressDays == 0 && Step(doneBefore + (d - StartD), total))
            return false;
        TDayRow r;
        r.Day = d;
        r.Start = r.Ende = T::NoTime();
        for (; next < entries.size() && entries[next]->ActDate == d; ++next) {
            const TRepJournalRow& e = *entries[next];
            // A cost centre that is not in fAttrib reads as 0, so it counts as working.
            const bool working = (fAttrib.value(e.CostId) & 1) == 0;
            // An EndTime of 0 is read as the end of the day.
            const int end = e.EndTime == 0 ? kUnitsPerDay : e.EndTime;
            if (!working) {
                r.NIst += e.Time100Min;
            } else {
                r.Ist += e.Time100Min;
                // Each later working entry overwrites the end time, so the day's last entry wins;
                // the start is set by the first entry only.
                r.Ende = TimeText(end);
                if (r.Start == T::NoTime())
                    r.Start = TimeText(e.StartTime);
            }
        }
        bool printed = r.Ist != 0 || r.NIst != 0;
        if (SollUse) {
            // Days past the end of a short target list count as a target of 0.
            r.Sol = sol.size() > static_cast<size_t>(d - StartD) ? sol[static_cast<size_t>(d - StartD)] : 0;
            printed = printed || r.Sol != 0;
        } else {
            // Without targets, an empty day still prints when it is a work day, with weekends
            // counted as non-work days.
            printed = printed || fSource.IsWorkDay(d, true);
        }
        if (printed)
            rows.push_back(std::move(r));
    }
    return true;
}

TBand TFormRepWorkHour::GroupHeaderBand(const TRepPerson& p)
{
    const double bw = BandWidth();
    TBand band(bw, kGroupHeaderHeight);
    band.Fill(QRectF(0, 0, bw, kGroupHeaderHeight), BgrToColor(Layout().ListBgndCol));
    band.Text(QRectF(2, 8, bw - 4, kGroupHeaderHeight - 10), p.FullName().trimmed(), ReportFont(13, true), Qt::black,
        Qt::AlignLeft | Qt::AlignTop);
    return band;
}

TBand TFormRepWorkHour::DetailBand(const TDayRow& row)
{
    const TColumns& c = fCols;
    // Counter picks the row colour and is reset at each group start and footer.
    TBand band = RowBand(RowColor(Counter));
    const int align = Qt::AlignTop;
    const double h = kOneLine - 2;
    const double w = c.DurW - kDurInset;
    band.Text(QRectF(c.DateL + 2, 1, c.DateW - 2, h), DateText(row.Day), fFont, Qt::black, Qt::AlignLeft | align);
    if (TimePrt) {
        band.Text(QRectF(c.StartL, 1, c.StartW, h), row.Start, fFont, Qt::black, Qt::AlignLeft | align);
        band.Text(QRectF(c.EndL, 1, c.EndW, h), row.Ende, fFont, Qt::black, Qt::AlignLeft | align);
    }
    band.Text(QRectF(c.IstL, 1, w, h), Duration(row.Ist), fFont, Qt::black, Qt::AlignRight | align);
    SummeIst += row.Ist;
    // Non-working time is printed only when it is positive.
    if (row.NIst >= 1)
        band.Text(QRectF(c.NIstL, 1, w, h), Duration(row.NIst), fFont, Qt::black, Qt::AlignRight | align);
    SummeNIst += row.NIst;
    if (SollUse) {
        band.Text(QRectF(c.SolL, 1, w, h), Duration(row.Sol), fFont, Qt::black, Qt::AlignRight | align);
        // The difference is negative when the working time falls short of the target.
        band.Text(QRectF(c.DiffL, 1, w, h), Duration(row.Ist - row.Sol), fFont, Qt::black, Qt::AlignRight | align);
        SummeSol += row.Sol;
    }
    ++Counter;
    return band;
}

void TFormRepWorkHour::SumTexts(
    TBand& band, double y, std::int64_t ist, std::int64_t sol, std::int64_t nist, bool withLine)
{
    const TColumns& c = fCols;
    const double bw = BandWidth();
    const double w = c.DurW - kDurInset;
    if (withLine)
        band.Line(QPointF(c.IstL, 1), QPointF(bw, 1), Qt::black);
    const int align = Qt::AlignRight | Qt::AlignTop;
    band.Text(QRectF(c.IstL, y, w, kOneLine - 2), Duration(ist), fBold, Qt::black, align);
    if (SollUse) {
        band.Text(QRectF(c.DiffL, y, w, kOneLine - 2), Duration(ist - sol), fBold, Qt::black, align);
        band.Text(QRectF(c.SolL, y, w, kOneLine - 2), Duration(sol), fBold, Qt::black, align);
    }
    if (nist >= 1)
        band.Text(QRectF(c.NIstL, y, w, kOneLine - 2), Duration(nist), fBold, Qt::black, align);
}

QString TFormRepWorkHour::Balance(const TRepPerson& p, int day)
{
    // A SaldoDate of 0 means the person has no stored balance.
    if (p.SaldoDate == 0)
        return T::NoBalance();
    // A balance dated on or after the asked day cannot be carried forward to it.
    if (p.SaldoDate >= day)
        return T::BalanceLater();
    const std::int64_t value
        = fSource.GetIstSum(p.PersID, p.SaldoDate, day) + p.SaldoTime - fSource.GetSollSum(p.PersID, p.SaldoDate, day);
    return Time100MinToStr(Layout().UseIndustrie4Prt, value);
}

QString TFormRepWorkHour::BalanceLine(const TRepPerson& p, int day, int shownDay)
{
    if (!SollUse)
        return QString();
    return T::BalanceAt() + DateText(shownDay) + T::BalanceSep() + Balance(p, day);
}

TBand TFormRepWorkHour::GroupFooterBand(const TRepPerson& p)
{
    const double bw = BandWidth();
    TBand band(bw, 0);
    SumTexts(band, 3, SummeIst, SummeSol, SummeNIst, true);
    band.Text(QRectF(2, 3, std::max(0.0, fCols.IstL - 8), kOneLine - 2), p.FullName().trimmed(), fBold, Qt::black,
        Qt::AlignLeft | Qt::AlignTop);
    // The person's sums move into the report totals and reset for the next person.
    TotalIst += SummeIst;
    SummeIst = 0;
    TotalSol += SummeSol;
    SummeSol = 0;
    if (SummeNIst >= 1) {
        TotalNIst += SummeNIst;
        SummeNIst = 0;
    }
    const double y = 3 + kOneLine + 2;
    // The left line shows the balance at the period's start; the right line shows the balance
    // after the period, dated its last day.
    band.Text(QRectF(2, y, bw / 2 - 4, kOneLine - 2), BalanceLine(p, StartD, StartD), fFont, Qt::black,
        Qt::AlignLeft | Qt::AlignTop);
    band.Text(QRectF(bw / 2, y, bw / 2, kOneLine - 2), BalanceLine(p, EndeD, EndeD - 1), fFont, Qt::black,
        Qt::AlignLeft | Qt::AlignTop);
    band.Height = y + kOneLine + 6;
    Counter = 0;
    return band;
}

TBand TFormRepWorkHour::SummaryBand(const TRepPerson* p)
{
    const double bw = BandWidth();
    TBand band(bw, 0);
    band.Line(QPointF(fCols.IstL, 2), QPointF(bw, 2), Qt::black);
    band.Line(QPointF(fCols.IstL, 4), QPointF(bw, 4), Qt::black);
    // For a single person no group footer runs, so the person's own sums are still in the Summe
    // fields.
    if (p)
        SumTexts(band, 6, SummeIst, SummeSol, SummeNIst, false);
    else
        SumTexts(band, 6, TotalIst, TotalSol, TotalNIst, false);
    // The Total label is right-aligned to end 6 pixels left of the working-time column.
    const double labelW = std::ceil(TTextMeasure::Width(fBold, T::Total())) + 4;
    band.Text(QRectF(fCols.IstL - 6 - labelW, 6, labelW, kOneLine - 2), T::Total(), fBold, Qt::black,
        Qt::AlignRight | Qt::AlignTop);
    double y = 6 + kOneLine + 4;
    if (p) {
        // The balance after the period is listed before the one at its start.
        QStringList lines = { BalanceLine(*p, EndeD, EndeD - 1), BalanceLine(*p, StartD, StartD) };
        // Day 0 is no balance date: a person never balanced has no last balance.
        if (p->SaldoDate != 0)
            lines << T::LastBalance().arg(DateText(p->SaldoDate), Duration(p->SaldoTime));
        for (const QString& line : lines) {
            band.Text(QRectF(2, y, bw - 4, kOneLine - 2), line, fFont, Qt::black, Qt::AlignLeft | Qt::AlignTop);
            y += kOneLine;
        }
    }
    band.Height = y + 4;
    return band;
}

void TFormRepWorkHour::BuildBands(TPaginator& pages)
{
    LayoutColumns();
    fTimes.clear();
    SummeIst = SummeNIst = SummeSol = 0;
    TotalIst = TotalNIst = TotalSol = 0;
    Counter = 0;
    const bool all = Pers == -1;

    // The lists hold pointers into fRows, so fRows must not change while the bands are built.
    std::unordered_map<int, TEntries> entries;
    for (const TRepJournalRow& r : fRows)
        if (Reported(r.PersId))
            entries[r.PersId].push_back(&r);

    std::vector<const TRepPerson*> persons;
    for (const TRepPerson& p : fPersons)
        if (Reported(p.PersID))
            persons.push_back(&p);
    // days is at least 1, so an empty range still gives each person one progress step.
    const int days = std::max(1, EndeD - StartD);
    const int total = static_cast<int>(persons.size()) * days;

    try {
        std::vector<TDayRow> rows;
        for (size_t i = 0; i < persons.size(); ++i) {
            const TRepPerson& p = *persons[i];
            const auto own = entries.find(p.PersID);
            const TEntries none;
            const TEntries& list = own == entries.end() ? none : own->second;
            // Persons without entries in the period are passed over.
            if (all && list.empty())
                continue;
            // Cancelling ends the build here, with no summary band.
            if (!DayRows(p.PersID, list, rows, static_cast<int>(i) * days, total))
                return;
            if (all) {
                pages.Add(GroupHeaderBand(p));
                Counter = 0;
            }
            for (const TDayRow& row : rows)
                pages.Add(DetailBand(row));
            if (all)
                pages.Add(GroupFooterBand(p));
        }
        // The summary shows one person's figures only for a single-person report; otherwise, or
        // with no persons, it shows the totals.
        pages.Add(SummaryBand(all || persons.empty() ? nullptr : persons.front()));
    } catch (const std::exception& e) {
        fPrompt.ShowMessage(RepTexts::ErrorIn() + QString::fromUtf8(e.what()), TPromptKind::Error);
    }
}

} // namespace hl
