/*
 * Writes the journal or the expenses as a comma-separated, tab-separated or HTML file.
 * TExportWriter::Write builds a TImpl for each request. Run picks Journal or Expenses, each of
 * which first collects the filtered rows through TDbExportRows. It then writes the HTML head, one
 * line per row, and the HTML total and tail. Lines are encoded as UTF-8 with CRLF and collected in
 * a buffer that is flushed to the device about every 64 KiB; a short write throws EExportWrite.
 * Formatted dates, times, durations and cost paths are cached by value, and progress is reported
 * at most once per whole percent.
 */
#include "reports/exportwriter.h"

#include "core/clock.h"
#include "core/journal_texts.h"

#include <QFileInfo>
#include <QHash>
#include <QIODevice>
#include <QLocale>
#include <QSet>

#include <cstdint>
#include <vector>

namespace hl {

// The order must match TExportFormat: ExportFormatOfFilter maps the filter at position i to format
// i + 1.
QStringList ExportFilters() { return { ExportTexts::FilterComma, ExportTexts::FilterTab, ExportTexts::FilterHtml }; }

TExportFormat ExportFormatOfFilter(const QString& filter)
{
    const int i = static_cast<int>(ExportFilters().indexOf(filter));
    // An unknown filter gives Comma. Example: the tab filter at index 1 gives format 2.
    return i < 0 ? TExportFormat::Comma : static_cast<TExportFormat>(i + 1);
}

QString ExportDefaultExtension(TExportFormat format)
{
    switch (format) {
    case TExportFormat::Tab:
        return QStringLiteral(".txt");
    case TExportFormat::Html:
        return QStringLiteral(".htm");
    default:
        return QStringLiteral(".csv");
    }
}

QString ExportFileName(const QString& chosen, TExportFormat format)
{
    // An empty name, or one that already has any suffix, is kept: "report" with Html becomes
    // "report.htm", while "report.csv" stays as it is even for Tab.
    if (chosen.isEmpty() || !QFileInfo(chosen).suffix().isEmpty())
        return chosen;
    return chosen + ExportDefaultExtension(format);
}

// Wraps the text in double quotes and doubles any quote inside it. CR, LF and CRLF each become one
// "|", and any other control character becomes a blank, so the field stays on one line. Example:
// a"b CRLF c becomes "a""b|c".
QString QuoteExportText(const QString& text)
{
    QString r;
    r.reserve(text.size() + 2);
    r += QLatin1Char('"');
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('"')) {
            r += QLatin1String("\"\"");
        } else if (c == QLatin1Char('\r')) {
            r += QLatin1Char('|');
            // Skipping the LF after a CR makes a CRLF pair give a single bar.
            if (i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else if (c == QLatin1Char('\n')) {
            r += QLatin1Char('|');
        } else if (c.unicode() < 32) {
            r += QLatin1Char(' ');
        } else {
            r += c;
        }
    }
    r += QLatin1Char('"');
    return r;
}

namespace {

    // The category text written for an entry that has none.
    const QString kNoCategory = QStringLiteral(" - ");
    const QString kPlainCell = QStringLiteral("<td><font face=\"Arial\">");
    const QString kGreyCell = QStringLiteral("<td bgcolor=\"#C0C0C0\"><font face=\"Arial\">");
    const QString kCellEnd = QStringLiteral("</font></td>");

    struct TJournalRow {
        int Date = 0;
        int Start = 0;
        int End = 0;
        int Duration = 0;
        int Pers = 0;
        int Cost = 0;
        QString Text;
        QString Person; // quoted already for the separated formats
        QString Category;
    };

    struct TExpenseRow {
        int Date = 0;
        int Typ = 0;
        int Pers = 0;
        int Cost = 0;
        std::int64_t Amount = 0;
        QString Text;
        QString Person;
        QString BelegNo;
        QString Param1;
        std::int64_t Param2 = 0;
        QString Param3;
        QString Param4;
    };

} // namespace

class TExportWriter::TImpl {
public:
    TImpl(TExportWriter& w, const TExportRequest& r, QIODevice& out)
        : fW(w)
        , fR(r)
        , fOut(out)
    {
        // Numbers formatted with fLocale carry no thousands separators.
        fLocale.setNumberOptions(QLocale::OmitGroupSeparator);
        fSep = r.Format == TExportFormat::Tab ? QStringLiteral("\t") : QStringLiteral(",");
        // The extra room holds the line that pushes the buffer past kChunk before the flush.
        fBuf.reserve(kChunk + 4096);
    }

    int Run()
    {
        // The result is the number of rows written.
        const int written = fR.Expenses ? Expenses() : Journal();
        Flush();
        // The final report of 1.0 always gets through, even for an empty export.
        Progress(1.0);
        return written;
    }

private:
    static constexpr int kChunk = 1 << 16;

    bool Html() const { return fR.Format == TExportFormat::Html; }

    void Line(const QString& text)
    {
        fBuf += text.toUtf8();
        fBuf += "\r\n";
        // A buffer is flushed once it reaches kChunk, so a single long line can carry it past that
        // size.
        if (fBuf.size() >= kChunk)
            Flush();
    }

    void Flush()
    {
        if (fBuf.isEmpty())
            return;
        // A partial write is treated as a failure.
        if (fOut.write(fBuf) != fBuf.size())
            throw EExportWrite(fOut.errorString().toStdString());
        fBuf.clear();
    }

    void Progress(double share)
    {
        if (!fW.OnProgress)
            return;
        // Often enough for a bar, rarely enough not to cost time.
        const int percent = static_cast<int>(share * 100);
        // Example: shares of 0.503 and 0.507 are both 50 percent, so the second is skipped; a
        // share of 1.0 always passes.
        if (percent == fLastPercent && share < 1.0)
            return;
        fLastPercent = percent;
        fW.OnProgress(share);
    }

    // This cache and the four after it format each value once. The reference returned points into
    // the hash, so use it before the next insert into the same hash.
    const QString& Date(int day)
    {
        auto it = fDates.constFind(day);
        if (it == fDates.constEnd())
            it = fDates.insert(day, jr::DateToStr(day));
        return *it;
    }
    const QString& Time(int time)
    {
        auto it = fTimes.constFind(time);
        if (it == fTimes.constEnd())
            it = fTimes.insert(time, jr::TimeToStr(time));
        return *it;
    }
    const QString& Path(int costId)
    {
        auto it = fPaths.constFind(costId);
        if (it == fPaths.constEnd())
            it = fPaths.insert(costId, fW.fSource.GetCostPosFullPath(costId));
        return *it;
    }
    const QString& QuotedPath(int costId)
    {
        auto it = fQuotedPaths.constFind(costId);
        if (it == fQuotedPaths.constEnd())
            it = fQuotedPaths.insert(costId, QuoteExportText(Path(costId)));
        return *it;
    }
    const QString& Duration(int value)
    {
        auto it = fDurations.constFind(value);
        if (it == fDurations.constEnd())
            it = fDurations.insert(value, Time100MinToStr(fR.UseIndustrieMinutes, value).trimmed());
        return *it;
    }
    // A field of the comma format that holds a comma stands in quotes.
    QString Number(const QString& text) const
    {
        // Only the comma format quotes here; for example "12,50" becomes "\"12,50\"", while the
        // tab format writes it bare.
        if (fR.Format == TExportFormat::Comma && text.contains(QLatin1Char(',')))
            return QuoteExportText(text);
        return text;
    }
    // A category short text is written bare, as older files have it, unless
    // it would break the line apart.
    QString Category(const QString& text) const
    {
        // The text is quoted when it holds the separator, a quote or a control character; "A,B"
        // stays bare in the tab format but is quoted in the comma format.
        for (const QChar c : text)
            if (c == fSep.at(0) || c == QLatin1Char('"') || c.unicode() < 32)
                return QuoteExportText(text);
        return text;
    }
    QString Title(const QString& name)
    {
        if (!fR.Dated)
            return name;
        // Both days are formatted with DateToStr, giving for example "Journal from <first day> to
        // <last day>".
        return name + QStringLiteral(" from ") + Date(fR.FirstDay) + QStringLiteral(" to ") + Date(fR.LastDay);
    }
    void HtmlHead(const QString& title)
    {
        Line(QStringLiteral("<html><head><meta http-equiv=\"Content-Type\" content=\"text/html; charset=utf-8\">"));
        Line(QStringLiteral("<title>") + title.toHtmlEscaped()
            + QStringLiteral("</title></head><body bgcolor=\"#FFFFFF\">"));
        Line(QStringLiteral("<h1 align=\"center\"><font face=\"Arial\">") + title.toHtmlEscaped()
            + QStringLiteral("</font></h1>"));
        Line(QStringLiteral("<table border=\"0\" width=\"100%\"><tr>"));
    }
    // The clock's time and the kind of export, and the page's end.
    void HtmlTail(const QString& kind)
    {
        // This line first closes the cell the caller opened, then starts the right-hand cell for
        // the kind.
        Line(fW.fClock.Now().toString(QStringLiteral("dd.MM.yy HH:mm:ss"))
            + QStringLiteral("</font></td><td align=\"right\">"));
        Line(QStringLiteral("<font face=\"Arial\">") + kind);
        Line(QStringLiteral("</font></td></tr></table></body></html>"));
    }
    static QString HeadCell(int width, const QString& text, bool blanks)
    {
        // With blanks set, the text gets one space on each side.
        const QString t = blanks ? QLatin1Char(' ') + text + QLatin1Char(' ') : text;
        return QStringLiteral("<td witdh=%1 bgcolor=\"#000000\"><font color=\"#FFFFFF\" face=\"Arial\">%2</font></td>")
            .arg(width)
            .arg(t);
    }

    std::vector<TJournalRow> JournalRows();
    std::vector<TExpenseRow> ExpenseRows();
    int Journal();
    int Expenses();

    TExportWriter& fW;
    const TExportRequest& fR;
    QIODevice& fOut;
    QByteArray fBuf;
    QString fSep;
    QLocale fLocale;
    int fLastPercent = -1;
    QHash<int, QString> fDates;
    QHash<int, QString> fTimes;
    QHash<int, QString> fPaths;
    QHash<int, QString> fQuotedPaths;
    QHash<int, QString> fDurations;
};

std::vector<TJournalRow> TExportWriter::TImpl::JournalRows()
{
    // In a cost-tab export, rows are filtered by cost centre and the person column replaces the
    // cost path.
    const bool costTab = fR.FromCostTab;
    QSet<int> suppressed;
    // Suppressed persons apply only to a cost-tab export that is not limited to the user's own
    // entries.
    if (costTab && !fR.OnlyOwn)
        suppressed = QSet<int>(fR.Suppressed.begin(), fR.Suppressed.end());
    QHash<int, QString> names;
    std::vector<TJournalRow> rows;
    // OnlyOwn narrows the query itself to OwnPersonId; every other filter is applied in the
    // callback below.
    const TExportRange range { fR.Dated, fR.FirstDay, fR.LastDay, fR.OnlyOwn ? fR.OwnPersonId : -1 };
    fW.fRows.Journal(range, [&](const TExportJournalRecord& e) {
        if (suppressed.contains(e.PersId))
            return;
        // A cost-tab export keeps only CostId when it is 1 or above; otherwise only PersId is kept
        // when it is 0 or above.
        if (costTab ? (fR.CostId >= 1 && e.CostId != fR.CostId) : (fR.PersId >= 0 && e.PersId != fR.PersId))
            return;
        TJournalRow r;
        r.Date = e.ActDate;
        r.Start = e.StartTime;
        r.End = e.EndTime;
        r.Duration = e.Time100Min;
        r.Text = e.Text;
        r.Pers = e.PersId;
        r.Cost = e.CostId;
        auto name = names.constFind(e.PersId);
        if (name == names.constEnd()) {
            const QString full = e.FirstName + QLatin1Char(' ') + e.LastName;
            // The separated formats write the name quoted; quoted once per person.
            name = names.insert(e.PersId, Html() ? full : QuoteExportText(full));
        }
        r.Person = *name;
        // The short text is empty when the category row is gone.
        r.Category = e.CatId < 0 ? kNoCategory : e.CatShortText;
        rows.push_back(std::move(r));
    });
    return rows;
}

int TExportWriter::TImpl::Journal()
{
    // All rows are gathered first, so their count is known for the progress share.
    const std::vector<TJournalRow> rows = JournalRows();
    const bool cats = fR.UseWorkCat;
    const bool costTab = fR.FromCostTab;
    const bool ind = fR.UseIndustrieMinutes;
    const int n = static_cast<int>(rows.size());
    std::int64_t total = 0;
    if (Html()) {
        HtmlHead(Title(QStringLiteral("Journal")));
        Line(HeadCell(50, QStringLiteral("Date"), true) + HeadCell(40, QStringLiteral("From"), true)
            + HeadCell(40, QStringLiteral(" To"), true));
        Line(costTab ? HeadCell(100, QStringLiteral("Personnel"), true)
                     : HeadCell(100, QStringLiteral("Cost Center"), true));
        Line(QStringLiteral("<td bgcolor=\"#000000\"><font color=\"#FFFFFF\" face=\"Arial\">Remark</font></td>"));
        if (cats)
            Line(HeadCell(30, QStringLiteral("Cat."), true));
        Line(HeadCell(40, QStringLiteral("Time"), true));
        // The group row spans all the columns: 7 with categories (Date, From, To, person or cost
        // centre, Remark, Cat., Time), otherwise 6.
        Line(QStringLiteral("</tr><tr><td colspan=%1 bgcolor=\"#C0C0C0\"><font size=\"4\" face=\"Arial\">")
                 .arg(cats ? 7 : 6)
            + fR.GroupText.toHtmlEscaped() + QStringLiteral("</font></td></tr>"));
    }
    for (int i = 0; i < n; ++i) {
        const TJournalRow& r = rows[static_cast<size_t>(i)];
        const QString& duration = Duration(r.Duration);
        if (Html()) {
            // Even rows are plain and odd rows grey.
            const QString& open = i % 2 == 0 ? kPlainCell : kGreyCell;
            QString line = QStringLiteral("<tr>");
            line += open + Date(r.Date) + kCellEnd;
            line += open + Time(r.Start) + kCellEnd;
            line += open + Time(r.End) + kCellEnd;
            // In HTML the name is stored unquoted, so it can be escaped here.
            line += open + (costTab ? r.Person : Path(r.Cost)).toHtmlEscaped() + kCellEnd;
            line += open + r.Text.toHtmlEscaped() + kCellEnd;
            if (cats)
                line += open + r.Category.toHtmlEscaped() + kCellEnd;
            line += i % 2 == 0 ? QStringLiteral("<td align=\"right\"><font face=\"Arial\">")
                               : QStringLiteral("<td align=\"right\" bgcolor=\"#C0C0C0\"><font face=\"Arial\">");
            line += duration + QStringLiteral("</font></td></tr>");
            Line(line);
            // Only the HTML form writes a total, so only it adds up the durations.
            total += r.Duration;
        } else {
            QString line;
            line.reserve(160);
            line += Date(r.Date);
            line += fSep;
            line += Time(r.Start);
            line += fSep;
            line += Time(r.End);
            line += fSep;
            // The separated columns are date, from, to, duration, text, person, cost path and,
            // when categories are on, the category.
            line += Number(duration);
            line += fSep;
            line += QuoteExportText(r.Text);
            line += fSep;
            line += r.Person;
            line += fSep;
            line += QuotedPath(r.Cost);
            if (cats) {
                line += fSep;
                line += Category(r.Category);
            }
            Line(line);
        }
        // The loop runs only when n is at least 1, so the division never divides by zero.
        Progress(static_cast<double>(i + 1) / n);
    }
    if (Html()) {
        if (cats) {
            Line(QStringLiteral("<tr><td colspan=\"7\"><hr></td></tr>"));
            // The Total label spans every column but the last one, which holds the sum.
            Line(QStringLiteral("<tr><td colspan=\"6\"><font size=\"4\" face=\"Arial\">Total:</font></td>"));
        } else {
            Line(QStringLiteral("<tr><td colspan=\"6\"><hr></td></tr>"));
            Line(QStringLiteral("<tr><td colspan=\"5\"><font size=\"4\" face=\"Arial\">Total:</font></td>"));
        }
        Line(QStringLiteral("<td align=\"right\"><font size=\"4\" face=\"Arial\">") + Time100MinToStr(ind, total)
            + QStringLiteral("</font></td></tr>"));
        Line(QStringLiteral(
            "</table><table border=\"0\" width=\"100%\"><tr><td><font color=\"#000000\" face=\"Arial\">"));
        HtmlTail(costTab ? QStringLiteral("Cost Center Print") : QStringLiteral("Personnel Print"));
    }
    return n;
}

std::vector<TExpenseRow> TExportWriter::TImpl::ExpenseRows()
{
    std::vector<TExpenseRow> rows;
    // The query takes no person; both the cost centre and the person filters are applied in this
    // callback.
    fW.fRows.Expenses({ fR.Dated, fR.FirstDay, fR.LastDay, -1 }, [&](const TExportExpenseRecord& e) {
        if ((fR.CostId > 0 && e.CostId != fR.CostId) || (fR.PersId >= 0 && e.PersId != fR.PersId))
            return;
        TExpenseRow r;
        r.Pers = e.PersId;
        r.Cost = e.CostId;
        r.Date = e.ActDate;
        // A NULL receipt number becomes empty text, which the separated formats write as "".
        r.BelegNo = e.BelegNo ? QString::number(*e.BelegNo) : QString();
        r.Text = e.Text;
        r.Person = e.FirstName + QLatin1Char(' ') + e.LastName;
        r.Typ = e.Typ;
        r.Amount = e.Amount;
        r.Param1 = e.Param1 ? QString::number(*e.Param1) : QString();
        r.Param2 = e.Param2;
        // The locale's shortest form without group separators reads back
        // exactly as the locale's real.
        r.Param3 = e.Param3 ? fLocale.toString(*e.Param3, 'g', QLocale::FloatingPointShortest) : QString();
        r.Param4 = e.Param4;
        rows.push_back(std::move(r));
    });
    return rows;
}

int TExportWriter::TImpl::Expenses()
{
    const std::vector<TExpenseRow> rows = ExpenseRows();
    const int n = static_cast<int>(rows.size());
    std::int64_t total = 0;
    if (Html()) {
        HtmlHead(Title(QStringLiteral("Expenses Report")));
        Line(HeadCell(50, QStringLiteral("Date"), false));
        Line(HeadCell(40, QStringLiteral("Cost Center"), false));
        Line(HeadCell(40, QStringLiteral("Personnel"), false));
        Line(HeadCell(400, QStringLiteral("Remark"), false));
        Line(HeadCell(40, QStringLiteral("Amount"), false));
        Line(QStringLiteral("</tr>"));
    }
    for (int i = 0; i < n; ++i) {
        const TExpenseRow& r = rows[static_cast<size_t>(i)];
        if (Html()) {
            const QString& open = i % 2 == 0 ? kPlainCell : kGreyCell;
            QString line = QStringLiteral("<tr>");
            line += open + Date(r.Date) + kCellEnd;
            line += open + Path(r.Cost).toHtmlEscaped() + kCellEnd;
            line += open + r.Person.toHtmlEscaped() + kCellEnd;
            line += open + r.Text.toHtmlEscaped() + kCellEnd;
            // The amount cell also closes the row.
            line += open + AmountToStr(r.Amount) + QStringLiteral("</font></td></tr>");
            Line(line);
            total += r.Amount;
        } else {
            QString line;
            line.reserve(160);
            // The first field is "EXP" followed by the type; for example, Typ 2 gives "EXP2".
            line += QStringLiteral("EXP") + QString::number(r.Typ);
            line += fSep;
            line += Date(r.Date);
            line += fSep;
            line += QuoteExportText(r.Text);
            line += fSep;
            line += QuoteExportText(r.Person);
            line += fSep;
            line += QuotedPath(r.Cost);
            line += fSep;
            line += QuoteExportText(r.BelegNo);
            line += fSep;
            line += Number(AmountToStr(r.Amount));
            line += fSep;
            // Param1 is written bare and is empty when the column was NULL.
            line += r.Param1;
            line += fSep;
            // Param2 is formatted as an amount, and quoted in the comma format if that text holds
            // a comma.
            line += Number(AmountToStr(r.Param2));
            line += fSep;
            line += Number(r.Param3);
            line += fSep;
            line += QuoteExportText(r.Param4);
            Line(line);
        }
        Progress(static_cast<double>(i + 1) / n);
    }
    if (Html()) {
        Line(QStringLiteral("</table><table border=\"0\" width=\"100%\"><font color=\"#000000\" face=\"Arial\">"));
        Line(QStringLiteral("<tr><td colspan=\"6\"><hr></td></tr>"));
        Line(QStringLiteral("<tr><td colspan=\"5\"><font size=\"4\" face=\"Arial\">Total:</font></td>"));
        Line(QStringLiteral("<td align=\"right\"><font size=\"4\" face=\"Arial\">") + AmountToStr(total)
            + QStringLiteral("</font></td></tr>"));
        Line(QStringLiteral("<tr><td><font color=\"#000000\" face=\"Arial\">"));
        HtmlTail(QStringLiteral("Expenses Report"));
    }
    return n;
}

TExportWriter::TExportWriter(TDatabase& db, IReportSource& source, const IClock& clock)
    : fRows(db)
    , fSource(source)
    , fClock(clock)
{
}

int TExportWriter::Write(const TExportRequest& request, QIODevice& out)
{
    // TImpl keeps references to the request and the device, so it lives only for this call.
    TImpl impl(*this, request, out);
    return impl.Run();
}

} // namespace hl
